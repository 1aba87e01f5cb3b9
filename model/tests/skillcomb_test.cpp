// The skill-combination text: the grammar's edge cases, round trips through a
// combination, and the names a combination cannot carry.
#include "base/exceptions.h"
#include "model/groupskill.h"
#include "modeltestbed_helper.h"

#include <gtest/gtest.h>

namespace {

// One row of the grammar table. A null Error means the text must parse and List is compared in
// full; otherwise List stays empty and Error is compared with the whole message.
struct TParseCase
{
    // Becomes the last part of the generated test name, so it must be unique among the rows and
    // hold no spaces or punctuation.
    const char *Name;
    const char *Text;
    QStringList List;  // when it parses
    const char *Error; // else the error text
};

class SkillCombParse : public ::testing::TestWithParam<TParseCase>
{
};

TEST_P(SkillCombParse, TextGivesTheListOrTheError)
{
    const TParseCase &c = GetParam();
    // The list starts with a stray entry, so the comparisons below also prove that ParseSkillComb
    // drops old content instead of appending to it.
    QStringList list{QStringLiteral("left over")};
    if (!c.Error) {
        EXPECT_TRUE(ParseSkillComb(QString::fromUtf8(c.Text), list));
        EXPECT_EQ(list, c.List);
        return;
    }
    try {
        ParseSkillComb(QString::fromUtf8(c.Text), list);
        // FAIL() returns from the test body, so the check after the catch block runs only when the
        // parse threw.
        FAIL() << "parsed";
    } catch (const ERQException &e) {
        EXPECT_EQ(e.Message(), QString::fromUtf8(c.Error));
    }
    // A failed parse hands back nothing, not even terms read before the error: in
    // "{OR,{A,1},{B,x}}" the message names B, yet A is not left in the list.
    EXPECT_TRUE(list.isEmpty());
}

// Expected where the braces do not match up, as in "{AND,{Sales,1}" with two opening and one
// closing, and also for an empty text, which has none at all.
const char *const WrongBraces = "PARSE ERROR - Wrong number of { or }";

// The brace check compares totals, not nesting: "{}}{" has two of each, so it gets past that check
// and fails on the operator, read as "}}{". The operator runs up to the first comma, so "{AND}"
// reports "AND}" with its brace. Operators are case-sensitive here, and a priority is exactly one
// digit, so both "10" and an empty one are refused. "{}" is the valid text of an empty
// combination.
INSTANTIATE_TEST_SUITE_P(
    Grammar, SkillCombParse,
    ::testing::Values(
        TParseCase{"Empty", "{}", {}, nullptr},
        TParseCase{
            "GroupAndSkill", "{AND,{Support,0},{Sales,5}}", {"AND", "Support", "0", "Sales", "5"}, nullptr},
        TParseCase{"Or", "{OR,{A b,9}}", {"OR", "A b", "9"}, nullptr},
        TParseCase{"TwoDigitPriority",
                   "{AND,{Sales,10}}",
                   {},
                   "PARSE ERROR - Wrong priority value!\r\nType name :\"Sales\" Priority value:\"10\""},
        TParseCase{"EmptyPriority",
                   "{AND,{Sales,}}",
                   {},
                   "PARSE ERROR - Wrong priority value!\r\nType name :\"Sales\" Priority value:\"\""},
        TParseCase{"SecondTermFails",
                   "{OR,{A,1},{B,x}}",
                   {},
                   "PARSE ERROR - Wrong priority value!\r\nType name :\"B\" Priority value:\"x\""},
        TParseCase{
            "UnknownOperator", "{XOR,{Sales,1}}", {}, "PARSE ERROR - Unknown type of logic operator:XOR"},
        TParseCase{
            "LowerCaseOperator", "{and,{Sales,1}}", {}, "PARSE ERROR - Unknown type of logic operator:and"},
        TParseCase{"OperatorAlone", "{AND}", {}, "PARSE ERROR - Unknown type of logic operator:AND}"},
        TParseCase{"BalancedOnlyAtTheEnd", "{}}{", {}, "PARSE ERROR - Unknown type of logic operator:}}{"},
        TParseCase{"MissingBrace", "{AND,{Sales,1}", {}, WrongBraces},
        TParseCase{"EmptyText", "", {}, WrongBraces},
        TParseCase{"NoOpeningBrace", "AND,{Sales,1}}", {}, WrongBraces}),
    [](const ::testing::TestParamInfo<TParseCase> &info) { return std::string(info.param.Name); });

TEST(SkillCombText, RoundTripsThroughACombination)
{
    // The area holds no groups or skills, so the names in these texts match nothing in it and must
    // still come back unchanged.
    TOrgArea area(QStringLiteral("nor"), QStringLiteral("North"), false);
    for (const char *text :
         {"{}", "{AND,{Support,0},{Sales,5}}", "{OR,{Alpha,0},{Beta,0},{Gamma,3}}", "{OR,{Finnish,9}}"}) {
        // Adds the current text to the output of a failure, as the checks are the same on each
        // pass of the loop.
        SCOPED_TRACE(text);
        TGroupSkillList comb(&area);
        EXPECT_TRUE(comb.SetFromText(QString::fromUtf8(text), true));
        EXPECT_TRUE(comb.IsSaved()) << "read terms are what the server holds";
        EXPECT_EQ(comb.GetSkillCombText(), QString::fromUtf8(text));
    }
}

// A text names its terms by display name; an older one by key. Either way the term is the area's group
// (skill) and is written back by its display name; a display name wins over a key; a name that is
// neither stays as it is.
TEST(SkillCombText, NamesAreDisplayNamesOrOlderKeys)
{
    TOrgArea area(QStringLiteral("nor"), QStringLiteral("North"), false);
    TGroup sales(QStringLiteral("nsales"), &area, QStringLiteral("North sales"), false);
    TGroup service(QStringLiteral("nserv"), &area, QStringLiteral("North service"), false);
    // The display name of this group equals the key of the one before it. The text
    // "{AND,{nserv,0}}" could therefore mean either, and the expected key "nsup" shows that the
    // display name is tried first.
    TGroup support(QStringLiteral("nsup"), &area, QStringLiteral("nserv"), false);
    // A group without a display name can be named only by its key, and is written back by that
    // key.
    TGroup unnamed(QStringLiteral("nbare"), &area, QString(), false);
    TSkill finnish(QStringLiteral("nfin"), &area, QStringLiteral("Finnish"), false);
    for (TRQObject *g : {static_cast<TRQObject *>(&sales), static_cast<TRQObject *>(&service),
                         static_cast<TRQObject *>(&support), static_cast<TRQObject *>(&unnamed)})
        area.AllSubArea()->Objects(otGroup).Add(g);
    area.AllSubArea()->Objects(otSkill).Add(&finnish);
    struct TCase
    {
        const char *Text, *Written, *Keys;
    };
    // Priority 0 makes a term a group and a higher one a skill. In the last row, "Nobody" with 0
    // and "nobody" with 3 match nothing in the area, so one becomes a group and the other a skill,
    // each with its own name as key and its letter case kept.
    for (const TCase &c :
         {TCase{"{OR,{North sales,0},{Finnish,2}}", "{OR,{North sales,0},{Finnish,2}}", "nsales nfin"},
          TCase{"{OR,{nsales,0},{nfin,2}}", "{OR,{North sales,0},{Finnish,2}}", "nsales nfin"},
          TCase{"{AND,{nserv,0}}", "{AND,{nserv,0}}", "nsup"},
          TCase{"{AND,{nbare,0}}", "{AND,{nbare,0}}", "nbare"},
          TCase{"{AND,{Nobody,0},{nobody,3}}", "{AND,{Nobody,0},{nobody,3}}", "Nobody nobody"}}) {
        SCOPED_TRACE(c.Text);
        TGroupSkillList comb(&area);
        EXPECT_TRUE(comb.SetFromText(QString::fromUtf8(c.Text), true));
        EXPECT_EQ(comb.GetSkillCombText(), QString::fromUtf8(c.Written));
        QStringList keys;
        // Groups are listed before skills, so the Keys column has to name them in that order:
        // "nsales" and then "nfin".
        for (TRQObject *o : comb.CurrentGroups() + comb.CurrentSkills())
            keys << o->DBName();
        EXPECT_EQ(keys.join(u' '), QString::fromUtf8(c.Keys));
    }
    // The area's lists hold pointers to locals of this test. Those locals are destroyed before the
    // area, which was declared first, so the lists are emptied while the pointers are still valid.
    area.AllSubArea()->Objects(otGroup).Clear();
    area.AllSubArea()->Objects(otSkill).Clear();
}

TEST(SkillCombText, ATextThatDoesNotParseLeavesTheCombination)
{
    TOrgArea area(QStringLiteral("nor"), QStringLiteral("North"), false);
    TGroupSkillList comb(&area);
    comb.SetFromText(QStringLiteral("{OR,{Support,0},{Sales,5}}"), true);
    // Two opening braces against one closing make this throw. The text read before must survive
    // whole, so parsing has to succeed before any term is replaced.
    EXPECT_THROW(comb.SetFromText(QStringLiteral("{OR,{Support,0}"), true), ERQException);
    EXPECT_EQ(comb.GetSkillCombText(), QStringLiteral("{OR,{Support,0},{Sales,5}}"));
    EXPECT_EQ(comb.Logic(), TGroupSkillList::LogicOr);
}

TEST(SkillCombText, NamesWithCommasOrBracesAreRefused)
{
    // The flat list is the operator followed by name and level in turn. A comma parts name from
    // level and braces bound a term, so "North, east" written as "{North, east,0}" could not be
    // read back as the same name.
    EXPECT_THROW(SkillCombToText({QStringLiteral("AND"), QStringLiteral("North, east"), QStringLiteral("0")}),
                 ERQException);
    try {
        SkillCombToText({QStringLiteral("OR"), QStringLiteral("x{y}"), QStringLiteral("2")});
        FAIL();
    } catch (const ERQException &e) {
        EXPECT_TRUE(e.Message().startsWith(
            QStringLiteral("Could not interpret/translate the skills combination string.")));
        EXPECT_TRUE(e.Message().contains(QStringLiteral("x{y}")));
    }
    // One name for each of the three characters the grammar reserves. Spaces and round brackets
    // have no meaning in it and stay allowed, as the next check shows.
    for (const char *name : {"a,b", "{x", "y}"})
        EXPECT_FALSE(TGroupSkill::ValidGuiName(QString::fromUtf8(name))) << name;
    EXPECT_TRUE(TGroupSkill::ValidGuiName(QStringLiteral("Sales (north)")));
    // A stored name with a comma still loads; only writing it into a combination is refused.
    TOrgArea area(QStringLiteral("nor"), QStringLiteral("North"), false);
    TGroupSkillList comb(&area);
    comb.AddGroupSaved(QStringLiteral("g1"), QStringLiteral("North, east"));
    EXPECT_THROW(comb.GetSkillCombText(), ERQException);
}

TEST(SkillCombText, LogicNamesAndLevels)
{
    // The second argument is the fallback for an unknown name. In the first two calls it is the
    // opposite of the expected result, so a pass cannot come from the fallback. Unlike
    // ParseSkillComb, this lookup ignores letter case: "And" gives 0.
    EXPECT_EQ(TGroupSkillList::LogicFromName(QStringLiteral("or"), 0), 1);
    EXPECT_EQ(TGroupSkillList::LogicFromName(QStringLiteral("And"), 1), 0);
    EXPECT_EQ(TGroupSkillList::LogicFromName(QStringLiteral("xor"), 1), 1);
    TOrgArea area(QStringLiteral("nor"), QStringLiteral("North"), false);
    TSkill skill(QStringLiteral("s"), &area, QStringLiteral("Sales"), false);
    EXPECT_EQ(skill.DisplayText(), QStringLiteral("Sales"));
    // A skill shows its level in brackets only once it has one. The stored form joins key and
    // level with a tilde, giving "s~3".
    skill.SetValue(QStringLiteral("3"));
    EXPECT_EQ(skill.DisplayText(), QStringLiteral("Sales (3)"));
    EXPECT_EQ(skill.DBItemString(), QStringLiteral("s~3"));
    EXPECT_EQ(skill.GetLogClassName(), QStringLiteral("groupSkill"));
}

TEST(SkillCombText, SharedCombinationKeepsTheMastersLevels)
{
    TOrgArea area(QStringLiteral("nor"), QStringLiteral("North"), false);
    TGroupSkillList master(&area);
    master.SetFromText(QStringLiteral("{AND,{Support,0},{Sales,5}}"), true);
    TGroupSkillList shared(&area);
    // Terms are looked up in the master by name. "Nobody" is not there, so it is dropped and only
    // Sales is left, under this text's own operator and level.
    shared.SetFromTextShared(QStringLiteral("{OR,{Sales,2},{Nobody,0}}"), master);
    // The shared list borrows the master's objects, so the master must outlive it. Here it does,
    // because it is declared first and destroyed last.
    EXPECT_FALSE(shared.OwnsObjects());
    EXPECT_EQ(shared.GetSkillCombText(), QStringLiteral("{OR,{Sales,2}}"));
    // Both lists point to this one skill object. Its own value stays "5", while LevelOf answers
    // per list: 5 from the master and 2 from the shared one.
    TSkill *sales = master.Skills().GetItem(0);
    EXPECT_EQ(sales->Value(), QStringLiteral("5")) << "the level is the shared combination's own";
    EXPECT_EQ(master.LevelOf(sales), 5);
    EXPECT_EQ(shared.LevelOf(sales), 2);
}

} // namespace

namespace {

TEST(SkillCombText, CopiesKeepEachTermsStateAndLevel)
{
    TOrgArea area(QStringLiteral("nor"), QStringLiteral("North"), false);
    TGroupSkillList source(&area);
    source.AddGroupSaved(QStringLiteral("g1"), QStringLiteral("Support"));
    TSkill *sales = source.AddSkillSaved(QStringLiteral("s1"), QStringLiteral("Sales"), 4);
    // Unlike the two terms above, this one is not added as saved, so it counts as new. With the
    // level change from 4 to 7 below, the source holds a saved, a new and a changed term.
    source.AddGroup(QStringLiteral("g2"), QStringLiteral("Sales team"));
    source.SetLevel(sales, 7);
    source.SetLogic(TGroupSkillList::LogicOr);
    // CreateCopy returns an object that the caller owns.
    std::unique_ptr<TGroupSkillList> copy(TGroupSkillList::CreateCopy(source));
    EXPECT_EQ(copy->GetSkillCombText(), source.GetSkillCombText());
    EXPECT_EQ(copy->Logic(), TGroupSkillList::LogicOr);
    TGroup *g2 = copy->FindGroup(QStringLiteral("g2"));
    // Fatal on null, because g2 is used for the term lookup further down.
    ASSERT_NE(g2, nullptr);
    EXPECT_NE(g2, source.FindGroup(QStringLiteral("g2"))) << "a copy of its own";
    // New and changed are asked of the term that wraps the group or skill, so a copy has to carry
    // over the terms' state as well as the objects.
    EXPECT_TRUE(copy->GroupTerms().Find(g2)->IsNew());
    EXPECT_TRUE(copy->SkillTerms().Find(copy->FindSkill(QStringLiteral("s1")))->IsChanged());
    EXPECT_EQ(copy->LevelOf(copy->FindSkill(QStringLiteral("s1"))), 7);
}

} // namespace
