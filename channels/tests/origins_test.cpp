// The allowed origins of one owner and area: joining, finding, duplicates and the origin check. The
// origins of an engine that is not saved yet load nothing, so these run without a server.
#include "chatengine.h"
#include "origins.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A new engine's origins of no area, with the texts added in order (the last added first).
struct TOriginsFixture
{
    // Engine has to be declared before Origins: members are initialised in this order, and Origins
    // is fetched from the engine.
    TChatEngine Engine{QStringLiteral("web"), QStringLiteral("Web")};
    // Not freed here: the engine hands out the same object on every request for no area.
    TChatOrigins *Origins = Engine.GetOrigins(nullptr);

    void Add(const std::vector<QString> &Texts)
    {
        for (const QString &t : Texts)
            Origins->AddOrigin(t);
    }
};

} // namespace

// The list is also newest first, so index 0 is the last text added. "~" joins the origins and is
// escaped, as is the backslash: "a~b" followed by "c\d" joins as "c\\d~a\~b".
TEST(Origins, JoinedNewestFirstAndEscaped)
{
    struct TCase
    {
        std::vector<QString> Added;
        std::vector<int> Deleted; // list indexes marked deleted
        QString Text;
    } cases[] = {
        {{}, {}, QString()},
        {{QStringLiteral("a~b"), QStringLiteral("c\\d")}, {}, QStringLiteral("c\\\\d~a\\~b")},
        {{QStringLiteral("https://a"), QStringLiteral("https://b"), QStringLiteral("https://c")},
         {1},
         QStringLiteral("https://c~https://a")},
        {{QStringLiteral("x")}, {0}, QString()},
        {{QStringLiteral("~~"), QStringLiteral("\\")}, {}, QStringLiteral("\\\\~\\~\\~")},
    };
    for (const TCase &c : cases) {
        TOriginsFixture fx;
        fx.Add(c.Added);
        for (int d : c.Deleted) {
            fx.Origins->GetItem(d)->SetSaved(); // a stored origin is marked, not dropped
            fx.Origins->GetItem(d)->SetDeleted();
        }
        EXPECT_EQ(fx.Origins->GetOriginsText(), c.Text) << c.Added.size();
        // The joined text skips a deleted origin, but the object stays in the list.
        EXPECT_EQ(fx.Origins->Count(), int(c.Added.size())) << "deleted origins stay in the list";
    }
}

// A deleted origin keeps its text taken. An object is left out of the search for its own
// duplicates, so one origin alone is no duplicate of itself.
TEST(Origins, DeletedOnesStillFoundAndCountAsDuplicates)
{
    TOriginsFixture fx;
    fx.Add({QStringLiteral("https://a"), QStringLiteral("https://b")});
    TOrigin *a = fx.Origins->GetItem(1);
    a->SetSaved();
    a->SetDeleted();
    ASSERT_TRUE(a->IsDeleted());
    EXPECT_EQ(fx.Origins->IndexOfOrigin(QStringLiteral("https://a")), 1);
    // The second argument is the origin to pass over; with it excluded nothing else matches.
    EXPECT_EQ(fx.Origins->IndexOfOrigin(QStringLiteral("https://a"), a), -1);
    EXPECT_EQ(fx.Origins->IndexOfOrigin(QStringLiteral("HTTPS://A")), -1) << "exact comparison";
    EXPECT_FALSE(a->IsDuplicate());

    const int i = fx.Origins->AddOrigin(QStringLiteral("https://a"));
    EXPECT_EQ(i, 0);
    EXPECT_TRUE(fx.Origins->GetItem(0)->IsDuplicate()) << "the deleted one counts";
    // The relation works both ways: the deleted origin, now at index 1 or later, is a duplicate as
    // well.
    EXPECT_TRUE(a->IsDuplicate());

    fx.Origins->AddOrigin(QStringLiteral("https://B"));
    EXPECT_FALSE(fx.Origins->GetItem(0)->IsDuplicate()) << "letter case makes them different";

    TOrigin loose(QStringLiteral("https://a"));
    EXPECT_FALSE(loose.IsDuplicate()) << "no TOrigins: no duplicate";
}

// Changes climb from the origins to the engine as child marks, never as a change of the engine
// itself. Engine and origins are set saved again before each step, so a mark seen afterwards comes
// from that step alone.
TEST(Origins, ChangesReachTheEngine)
{
    TOriginsFixture fx;
    fx.Engine.SetSaved();
    fx.Origins->SetSaved();
    EXPECT_FALSE(fx.Engine.IsChanged()) << "making and loading the origins marks nothing";

    fx.Origins->AddOrigin(QStringLiteral("https://a"));
    EXPECT_TRUE(fx.Origins->IsChildChanged());
    EXPECT_TRUE(fx.Engine.IsChildChanged());
    EXPECT_FALSE(fx.Engine.IsSelfChanged());

    fx.Engine.SetSaved();
    fx.Origins->SetSaved();
    // Taking an origin out marks the engine and passes ownership to the caller, who deletes it.
    TOrigin *taken = fx.Origins->ExtractOrigin(0);
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(fx.Origins->Count(), 0);
    EXPECT_TRUE(fx.Engine.IsChildChanged());
    delete taken;
    // An index outside the list, here 0 in an empty one, gives null.
    EXPECT_EQ(fx.Origins->ExtractOrigin(0), nullptr);

    fx.Engine.SetSaved();
    fx.Origins->SetSaved();
    // The flag starts as false, so this sets the value it already has.
    fx.Origins->SetAcceptNoOriginHeader(false);
    EXPECT_TRUE(fx.Origins->IsSaved()) << "an equal flag changes nothing";
    fx.Origins->SetAcceptNoOriginHeader(true);
    EXPECT_TRUE(fx.Origins->IsSelfChanged());
    EXPECT_TRUE(fx.Engine.IsChildChanged());
}

// In contrast to ExtractOrigin, this takes the object out without marking anything. The list does
// not free it, so the test deletes it; the second call returns false because it is no longer
// there.
TEST(Origins, RemoveOriginTellsNobody)
{
    TOriginsFixture fx;
    fx.Add({QStringLiteral("https://a")});
    fx.Engine.SetSaved();
    fx.Origins->SetSaved();
    TOrigin *a = fx.Origins->GetItem(0);
    EXPECT_TRUE(fx.Origins->RemoveOrigin(a));
    EXPECT_FALSE(fx.Origins->RemoveOrigin(a));
    EXPECT_TRUE(fx.Engine.IsSaved());
    EXPECT_EQ(fx.Origins->IndexOfObject(a), -1);
    delete a;
}

TEST(Origins, SetSavedRevivesDeletedOrigins)
{
    TOriginsFixture fx;
    fx.Add({QStringLiteral("https://a")});
    fx.Origins->SetSaved();
    fx.Origins->GetItem(0)->SetDeleted();
    // SetSaved clears the delete mark and drops nothing, so the origin appears in the joined text
    // again. A save therefore has to remove deleted origins before it marks the list saved.
    fx.Origins->SetSaved();
    EXPECT_TRUE(fx.Origins->GetItem(0)->IsSaved());
    EXPECT_EQ(fx.Origins->GetOriginsText(), QStringLiteral("https://a"));
}

TEST(Origins, OneAreaOneOriginsObject)
{
    TChatEngine engine(QStringLiteral("web"), QString());
    TRQObject north(QString(), QStringLiteral("nor"), nullptr, QStringLiteral("North"));
    // Same names as north but another object, to show that areas are matched by pointer.
    TRQObject twin(QString(), QStringLiteral("nor"), nullptr, QStringLiteral("North"));
    TChatOrigins *none = engine.GetOrigins(nullptr);
    TChatOrigins *n = engine.GetOrigins(&north);
    EXPECT_NE(none, n);
    EXPECT_EQ(engine.GetOrigins(&north), n);
    // Asking for an area must not replace the object for no area.
    EXPECT_EQ(engine.GetOrigins(nullptr), none);
    EXPECT_EQ(engine.Origins().IndexOfOrgArea(&twin), -1) << "the area object itself, not its name";
    EXPECT_EQ(n->DBName(), QStringLiteral("nor"));
    EXPECT_EQ(n->GuiName(), QStringLiteral("North"));
    EXPECT_EQ(n->OrgArea(), &north);
    EXPECT_TRUE(n->IsNew()) << "an unsaved engine's origins load nothing";
    EXPECT_FALSE(n->IsChanged()) << "attaching the area is no change of the flag";
    EXPECT_TRUE(engine.IsNew());
    EXPECT_FALSE(engine.IsChanged());
}

TEST(Origins, CheckedCharacterByCharacter)
{
    struct TCase
    {
        QString Text;
        QString Msg; // empty: accepted
    } cases[] = {
        {QStringLiteral("https://a.example"), QString()},
        {QStringLiteral("x"), QString()},
        {QStringLiteral("https://b.e;x"), QStringLiteral("Character \";\" at position 12 is not allowed.")},
        {QStringLiteral("https://a b"), QStringLiteral("Character \" \" at position 10 is not allowed.")},
        {QStringLiteral(" "), QStringLiteral("Character \" \" at position 1 is not allowed.")},
        {QString(), QStringLiteral("Value is too short; it must be at least 1 valid characters.")},
        // A control character exists in the code page: refused by the character set.
        {QStringLiteral("a\x01"), QStringLiteral("Character \"\x01\" at position 2 is not allowed.")},
        {QStringLiteral("a\u20ac"),
         QStringLiteral("Character at position 2 (\"\u20ac\" - U+20AC) is invalid in code page 28591.")},
        {QStringLiteral("caf\u00e9"), QString()},
        {QStringLiteral("a\u00a0"), QStringLiteral("Character \"\u00a0\" at position 2 is not allowed.")},
        {QStringLiteral("a\u007f"), QStringLiteral("Character \"\u007f\" at position 2 is not allowed.")},
        {QStringLiteral("a\u2028b"),
         QStringLiteral("Character at position 2 (whitespace character U+2028) is invalid in code page 28591.")},
    };
    for (const TCase &c : cases) {
        QString err;
        EXPECT_EQ(TOrigin::ValidValue(c.Text, err), c.Msg.isEmpty()) << c.Text.toStdString();
        // For accepted texts this also checks that no message is left in err.
        EXPECT_EQ(err.toStdString(), c.Msg.toStdString()) << c.Text.toStdString();
    }
}
