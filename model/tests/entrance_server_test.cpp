// Entrances and menu choices against the test server: read through the
// application server's named requests, written through its methods.
#include "base/exceptions.h"
#include "model/entrance.h"
#include "model/orgarea.h"
#include "modeltestbed_helper.h"

#include <gtest/gtest.h>

namespace {

// Checks the name rule shared by entrances and menus, then reads and writes both kinds of object
// on a test server. The rule tests need no server. The fixture loads the catalogue, attaches the
// fake session and makes one saved area, from which the lists are read. Writes go through
// SaveToDB, which acts on the object's state (new, changed or deleted), and the outcome is checked
// both in the object and by SQL on the server's tables.
struct TNameCase
{
    const char *Label;
    QString Name;
    bool Valid;
    // Null means that the text and position of the error are not compared, only the refusal
    // itself.
    const char *Msg;
    // Where the error starts and how many characters it covers: "  Sales" gives 1 and 2, so the
    // position counts from 1.
    int Index;
    int Count;
};

class EntranceNameRule : public ::testing::TestWithParam<TNameCase>
{
};

TEST_P(EntranceNameRule, EntranceAndMenuNamesFollowTheSameRule)
{
    const TNameCase &c = GetParam();
    // The four kinds are the screen name and the database name, first of an entrance and then of a
    // menu. Each gets a fresh error record, so nothing is carried over from the kind before.
    for (int kind = 0; kind < 4; ++kind) {
        TSyntaxErrorInfo err;
        const bool ok = kind == 0   ? TEntrance::ValidGuiName(c.Name, err)
                        : kind == 1 ? TEntrance::ValidDBName(c.Name, err)
                        : kind == 2 ? TMenu::ValidGuiName(c.Name, err)
                                    : TMenu::ValidDBName(c.Name, err);
        EXPECT_EQ(ok, c.Valid) << c.Label << " rule " << kind << ": " << err.Msg.toStdString();
        if (!c.Valid && c.Msg) {
            EXPECT_EQ(err.Msg.toStdString(), c.Msg) << c.Label;
            EXPECT_EQ(err.Index, c.Index) << c.Label;
            EXPECT_EQ(err.Count, c.Count) << c.Label;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Names, EntranceNameRule,
    ::testing::Values(TNameCase{"80 characters", QString(80, u'a'), true, nullptr, 0, 0},
                      TNameCase{"81 characters", QString(81, u'a'), false, nullptr, 0, 0},
                      TNameCase{"trailing space", QStringLiteral("Sales "), true, nullptr, 0, 0},
                      TNameCase{"two leading spaces", QStringLiteral("  Sales"), false,
                                "Initial spaces are not allowed", 1, 2},
                      TNameCase{"Latin-1 letter", QStringLiteral("K\u00e4ytt\u00f6"), true, nullptr, 0, 0},
                      TNameCase{"beyond Latin-1", QStringLiteral("\u20ac sales"), false, nullptr, 0, 0},
                      TNameCase{"tab", QStringLiteral("a\tb"), false, nullptr, 0, 0},
                      TNameCase{"empty", QString(), false, nullptr, 0, 0}),
    [](const auto &info) {
        // A gtest name may hold only letters, digits and underscores, so "Latin-1 letter" becomes
        // "Latin_1_letter". Another sign in a Label would need its own replacement.
        QString n = QString::fromLatin1(info.param.Label);
        n.replace(u' ', u'_').replace(u'-', u'_');
        return n.toStdString();
    });

TEST(EntranceNameRule, CharacterSetTexts)
{
    EXPECT_EQ(TEntrance::DBNameChars(), "ISO 8859-1 (Latin1)");
    EXPECT_EQ(TEntrance::GuiNameChars(), "ISO 8859-1 (Latin1)");
    EXPECT_EQ(TMenu::DBNameChars(), "ISO 8859-1 (Latin1)");
    EXPECT_EQ(TMenu::GuiNameChars(), "ISO 8859-1 (Latin1)");
    EXPECT_EQ(TEntrance().GetLogClassName(), "entrance");
    EXPECT_EQ(TMenu().GetLogClassName(), "menu");
}

class EntranceServer : public ::testing::Test
{
protected:
    // The catalogue is loaded before the session is attached, and a failed ASSERT here keeps the
    // test body from running. The area is marked saved because it stands for one the server
    // already has.
    void SetUp() override
    {
        ASSERT_TRUE(Server.Ready()) << Server.Error().toStdString();
        QString error;
        ASSERT_TRUE(Server.Host().LoadCatalogue(ModelCataloguePath(QStringLiteral("entrances.json")), &error))
            << error.toStdString();
        Server.Attach(Session);
        North = std::make_unique<TOrgArea>(QStringLiteral("nor"), QStringLiteral("North"), false);
        North->SetSaved();
    }
    QStringList Rows(const QString &Sql) { return Server.Column(Sql); }

    // Members are destroyed from the last to the first, so the area goes before the scope, the
    // scope before the session it refers to, and the server last.
    TModelServer Server;
    TFakeSession Session;
    TSessionScope Scope{Session};
    std::unique_ptr<TOrgArea> North;
};

TEST_F(EntranceServer, EntrancesAreReadWithStatusAndFlags)
{
    TEntranceList list(North.get());
    // The constructor itself reads the area's entrances; no separate load is needed.
    ASSERT_EQ(list.Count(), 3);
    struct
    {
        const char *Name, *Status;
        bool Email, Chat;
    } want[] = {{"Sales entrance", "open", false, false},
                {"Support entrance", "open", true, false},
                {"Web entrance", "closed", false, true}};
    for (int i = 0; i < 3; ++i) {
        TEntrance *e = list.GetItem(i);
        EXPECT_EQ(e->DBName(), want[i].Name);
        EXPECT_EQ(e->GuiName(), want[i].Name);
        EXPECT_EQ(e->Status(), want[i].Status);
        EXPECT_EQ(e->EmailEntrance(), want[i].Email) << want[i].Name;
        EXPECT_EQ(e->ChatEntrance(), want[i].Chat) << want[i].Name;
        EXPECT_FALSE(e->UsedInCallFlow());
        EXPECT_TRUE(e->IsSaved());
        EXPECT_EQ(e->OrgArea(), North.get());
    }
    // The count stays 3 instead of growing to 6. Pointers taken from the list before this call
    // must not be used after it.
    list.LoadFromDB(North.get());
    EXPECT_EQ(list.Count(), 3) << "reading again frees the old entrances first";
}

TEST_F(EntranceServer, EntranceAddKeepsTheServersStatusChangeSavesDeleteRemoves)
{
    // The entrance is created with an empty status, so "closed" below can only have come back from
    // the save. It belongs to no list, and the test deletes it itself.
    auto *added = new TEntrance(North.get(), QStringLiteral("Chat entrance"), QString());
    added->SaveToDB(true);
    EXPECT_EQ(added->Status(), "closed") << "the status the server gives back stays in the entrance";
    EXPECT_EQ(Rows("SELECT status FROM entrance WHERE entrance_desc = 'Chat entrance'"),
              QStringList{"closed"});
    ASSERT_FALSE(Session.Logged.isEmpty());
    EXPECT_EQ(Session.Logged.last().ClassName, "entrance");
    delete added;

    // Read after the add, so it holds four entrances in name order: Chat, Sales, Support, Web.
    // That is why Sales is item 1 and Web item 3 below.
    TEntranceList list(North.get());
    TEntrance *sales = list.GetItem(1);
    ASSERT_EQ(sales->DBName(), "Sales entrance");
    ASSERT_NE(sales, nullptr);
    sales->SetStatus(QStringLiteral("closed"));
    sales->SetChanged();
    sales->SaveToDB(true);
    EXPECT_EQ(Rows("SELECT status FROM entrance WHERE entrance_desc = 'Sales entrance'"),
              QStringList{"closed"});

    TEntrance *web = list.GetItem(3);
    ASSERT_EQ(web->DBName(), "Web entrance");
    web->SetDeleted();
    web->SaveToDB(true);
    EXPECT_TRUE(Rows("SELECT entrance_desc FROM entrance WHERE entrance_desc = 'Web entrance'").isEmpty());

    // SetSaved first makes the object look stored, so the delete is really sent and the server can
    // answer that it has no such entrance. The try block is used because the code and the
    // procedure name are checked as well.
    TEntrance gone(North.get(), QStringLiteral("Never stored"), QStringLiteral("open"));
    gone.SetSaved();
    gone.SetDeleted();
    try {
        gone.SaveToDB(true);
        FAIL() << "deleting an entrance the server lacks must raise";
    } catch (const ERQDatabaseException &e) {
        EXPECT_EQ(e.ErrorCode(), 2);
        EXPECT_EQ(e.SPName(), "AEntranceDel");
    }

    TEntrance foreign(North.get(), QStringLiteral("South entrance"), QStringLiteral("open"));
    EXPECT_THROW(foreign.SaveToDB(true), ERQDatabaseException) << "a name of another area is refused";
    // A refused add leaves the entrance new, so it is not taken for one that is stored.
    EXPECT_TRUE(foreign.IsNew());
}

TEST_F(EntranceServer, MenuChoicesAreReadAddedChangedAndDeleted)
{
    TMenuList list(North.get());
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.GetItem(0)->DBName(), "Sales menu");
    EXPECT_EQ(list.GetItem(0)->Status(), "open");
    EXPECT_EQ(list.GetItem(1)->Status(), "closed");

    // This menu is not put into the list, so items 0 and 1 below are still the Sales and Support
    // menus.
    TMenu added(North.get(), QStringLiteral("Night menu"), QStringLiteral("open"));
    added.SaveToDB(true);
    EXPECT_EQ(added.Status(), "open");
    EXPECT_TRUE(added.IsSaved());
    EXPECT_EQ(Session.Logged.last().ClassName, "menu");

    TMenu *support = list.GetItem(1);
    support->SetStatus(QStringLiteral("open"));
    support->SetChanged();
    support->SaveToDB(true);
    EXPECT_EQ(Rows("SELECT status FROM menu WHERE menu_desc = 'Support menu'"), QStringList{"open"});

    list.GetItem(0)->SetDeleted();
    list.GetItem(0)->SaveToDB(true);
    // Both earlier writes show here: Night menu was added, Sales menu is gone, and the changed
    // Support menu is still one row.
    EXPECT_EQ(Rows("SELECT menu_desc FROM menu WHERE orgarea_name = 'nor' ORDER BY menu_desc"),
              QStringList({"Night menu", "Support menu"}));
}

} // namespace
