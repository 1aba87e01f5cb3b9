/*
 * Checks how access rights are ranked, compared and merged, and what a copied role takes over. A
 * right name gives a level from 0 to 3, or -1 when the name is unknown, and the questions Allows
 * and HasLevel are answered from that ranking. Merging walks over rows of right and class and
 * keeps one function for each class, the one with the highest right. The tests need no server;
 * they build their objects directly and free or detach them by hand.
 */
#include "model/accessfunc.h"

#include <gtest/gtest.h>

namespace {

// The first four names stand in rising order, so their index equals their level: execute 0, view
// 1, modify 2, own 3. The last two have no level. The rows and columns of Allowed follow this
// order, so a change here needs the same change there.
const QString Rights[] = {QStringLiteral("execute"), QStringLiteral("view"),  QStringLiteral("modify"),
                          QStringLiteral("own"),     QStringLiteral("admin"), QString()};
// Has to equal the number of names in Rights, because the loops below index that array up to this
// bound.
constexpr int RightCount = 6;

// Allowed[held][asked]: held right (rows) against asked right (columns), in the order of Rights.
constexpr bool Allowed[RightCount][RightCount] = {
    // execute view   modify own    admin  ""
    {true, false, false, false, false, false},  // execute
    {true, true, false, false, false, false},   // view
    {true, true, true, false, false, false},    // modify
    {true, true, true, true, false, false},     // own
    {false, false, false, false, false, false}, // admin: no level
    {false, false, false, false, false, false}, // empty: no level
};

TEST(AccessFunction, AllowsByHeldAndAskedRight)
{
    // Runs through all 36 pairs. A held right covers itself and the lower ones: modify, level 2,
    // allows execute, view and modify but refuses own. Asking for a name without a level is
    // refused even when own is held.
    for (int held = 0; held < RightCount; ++held) {
        const TAccessFunction f(Rights[held], QStringLiteral("agent"), QStringLiteral("R"),
                                QStringLiteral("Users"));
        for (int asked = 0; asked < RightCount; ++asked)
            EXPECT_EQ(f.Allows(Rights[asked]), Allowed[held][asked])
                << "held " << Rights[held].toStdString() << " asked " << Rights[asked].toStdString();
    }
}

TEST(AccessFunction, AllowsComparesRightNamesExactly)
{
    // Holding the highest right makes the asked name the sole reason for a refusal: wrong case or
    // a leading blank is enough. On the held side "OWN" is unknown too, so it has level -1 and
    // does not even allow execute.
    const TAccessFunction f(QStringLiteral("own"), QStringLiteral("agent"));
    EXPECT_FALSE(f.Allows(QStringLiteral("View")));
    EXPECT_FALSE(f.Allows(QStringLiteral(" view")));
    const TAccessFunction upper(QStringLiteral("OWN"), QStringLiteral("agent"));
    EXPECT_EQ(upper.Level(), -1);
    EXPECT_FALSE(upper.Allows(QStringLiteral("execute")));
}

TEST(AccessFunction, HasLevelByRightAndLevel)
{
    // The held level must be at least the asked one, and the right must have a level at all. The
    // asked level -1 separates the two conditions: own passes it, whereas admin fails although its
    // own level is -1 as well.
    struct Case
    {
        QString Right;
        int Level;
        bool Expected;
    } cases[] = {
        {QStringLiteral("execute"), 0, true}, {QStringLiteral("execute"), 1, false},
        {QStringLiteral("view"), 0, true},    {QStringLiteral("view"), 1, true},
        {QStringLiteral("view"), 2, false},   {QStringLiteral("modify"), 2, true},
        {QStringLiteral("modify"), 3, false}, {QStringLiteral("own"), 3, true},
        {QStringLiteral("own"), -1, true},    {QStringLiteral("admin"), 0, false},
        {QStringLiteral("admin"), -1, false}, {QString(), 0, false},
    };
    for (const Case &c : cases) {
        const TAccessFunction f(c.Right, QStringLiteral("agent"));
        EXPECT_EQ(f.HasLevel(c.Level), c.Expected) << c.Right.toStdString() << " level " << c.Level;
    }
}

TEST(AccessFunction, LevelFollowsTheRightAndTheTextsMakeTheDisplayName)
{
    TAccessFunction f(QStringLiteral("view"), QStringLiteral("agent"), QStringLiteral("View"),
                      QStringLiteral("Users"));
    EXPECT_TRUE(f.IsSaved());
    EXPECT_EQ(f.Level(), 1);
    EXPECT_EQ(f.GuiName(), QStringLiteral("View Users"));
    // The level is derived from the right name, while the display name is put together from the
    // right's text and the class text. Changing a right therefore takes both setters; after them
    // the level goes from 1 to 3 and the text from "View Users" to "Own Users".
    f.SetRight(QStringLiteral("own"));
    f.SetGuiText(QStringLiteral("Own"));
    EXPECT_EQ(f.Level(), 3);
    EXPECT_EQ(f.GuiName(), QStringLiteral("Own Users"));
    f.SetRight(QStringLiteral("nonsense"));
    EXPECT_EQ(f.Level(), -1);
    // The last argument makes the function start as new. Without it the object counts as saved, as
    // the first check of this test shows.
    const TAccessFunction fresh(QStringLiteral("view"), QStringLiteral("agent"), {}, {}, true);
    EXPECT_EQ(fresh.Status(), TStatus(ssNew));
}

// The session keeps the highest right of every object class over all rows.
TEST(AccessFunction, MergeKeepsTheHighestRightPerClass)
{
    struct Row
    {
        QString Right;
        QString Class;
    };
    struct Case
    {
        QList<Row> Rows;
        QString Class;
        QString Expected;
    } cases[] = {
        {{{QStringLiteral("view"), QStringLiteral("agent")},
          {QStringLiteral("modify"), QStringLiteral("agent")}},
         QStringLiteral("agent"),
         QStringLiteral("modify")},
        {{{QStringLiteral("own"), QStringLiteral("agent")},
          {QStringLiteral("view"), QStringLiteral("agent")}},
         QStringLiteral("agent"),
         QStringLiteral("own")},
        {{{QStringLiteral("execute"), QStringLiteral("group")},
          {QStringLiteral("bogus"), QStringLiteral("group")}},
         QStringLiteral("group"),
         QStringLiteral("execute")},
        {{{QStringLiteral("view"), QStringLiteral("agent")},
          {QStringLiteral("own"), QStringLiteral("group")}},
         QStringLiteral("agent"),
         QStringLiteral("view")},
    };
    // The four cases cover a higher right after a lower one, a lower after a higher, an unknown
    // right that must not displace execute, and two classes that must not mix: own on group leaves
    // agent at view.
    for (const Case &c : cases) {
        TRQObjectList functions;
        // The upper-cased right serves as display text. If merging raised the right but kept the
        // old text, "modify" would still show "VIEW" and the check below would fail.
        for (const Row &r : c.Rows)
            MergeAccessFunction(functions, r.Right, r.Right.toUpper(), r.Class,
                                r.Class + QStringLiteral("s"));
        // Merged functions are looked up by class name, which is their database name in the list;
        // that is why a class can have just one.
        auto *f = dynamic_cast<TAccessFunction *>(functions.GetByDBName(c.Class));
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->Right(), c.Expected);
        EXPECT_EQ(f->RightGuiDescription(), c.Expected.toUpper());
        functions.FreeObjects();
    }
}

TEST(Role, CopyOfAPredefinedAdministratorRoleIsNeither)
{
    TRole source(QStringLiteral("1"), QStringLiteral("System administrator"), true, true, false);
    source.SetViewStatistics(true);
    // A local object, put into the source's list by pointer. The copy is expected to hold the same
    // pointer, not a clone.
    TAccessFunction f(QStringLiteral("own"), QStringLiteral("agent"));
    source.AccessFunctions().Add(&f);
    std::unique_ptr<TRole> copy(TRole::CreateCopy(source));
    EXPECT_TRUE(copy->IsNew());
    EXPECT_FALSE(copy->IsPredefined());
    EXPECT_FALSE(copy->IsSa());
    EXPECT_TRUE(copy->ViewStatistics());
    // The database name carries the identifier, "1" in the source. The copy has none until the
    // server gives it one.
    EXPECT_TRUE(copy->DBName().isEmpty());
    EXPECT_TRUE(copy->AccessFunctions().Contains(&f));
    // Both lists still point to the local function. They are emptied here because source is
    // destroyed after f and would otherwise be left with a pointer to a dead object.
    copy->AccessFunctions().Clear();
    source.AccessFunctions().Clear();
}

} // namespace
