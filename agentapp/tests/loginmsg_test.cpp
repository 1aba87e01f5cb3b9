// Login messages against the test server: the three kinds read, the area names each sends, the save rule
// that deletes stored disabled empty messages, a deletion answered 6, and the two rights.
#include "agentapp/loginmsg.h"
#include "agentappbed_helper.h"
#include "base/exceptions.h"

#include <gtest/gtest.h>

namespace {

// Loads messages into a list, edits them by key and saves the list, then compares the whole table
// with the expected rows. The two name columns tell the kinds apart: both empty for the global
// message, only the area name for an area's message, only the sub area name for a sub area's.
// LoadFromDB with an area brings that area's message and those of its sub areas, and with a null
// area the global one alone. Each test starts from the same four rows and both rights, and changes
// them as it needs.
class LoginMessages : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Bed.Ready()) << Bed.Error().toStdString();
        ASSERT_TRUE(Bed.Require(QStringLiteral("agentapp_loginmsg"))) << Bed.Error().toStdString();
        East = Bed.AddArea(QStringLiteral("east"), QStringLiteral("East"));
        Bed.Exec(QStringLiteral("INSERT INTO subarea (subarea_name, orgarea_name, gui_description) VALUES "
                                "('east_a', 'east', 'East A'), ('east_b', 'east', 'East B')"));
        // One row of each kind, plus east_b, which is empty and disabled and so meets the
        // condition for being deleted by a save.
        Bed.Exec(QStringLiteral("INSERT INTO login_message (orgarea_name, subarea_name, login_message, enabled) VALUES "
                                "('', '', 'Global', 1), ('east', '', 'Area', 0), ('', 'east_a', 'Sub A', 1), "
                                "('', 'east_b', '', 0)"));
        Bed.SetRight(QStringLiteral("loginMsg"), QStringLiteral("modify"));
        Bed.SetRight(QStringLiteral("loginMsgGlobal"), QStringLiteral("modify"));
    }
    // Checked after each test, so a badly formed call is a failure even where the stored rows come
    // out right.
    void TearDown() override
    {
        EXPECT_TRUE(Bed.MalformedCalls().isEmpty()) << Bed.MalformedCalls().join(QLatin1Char('\n')).toStdString();
    }
    // Gives a row as "area/subarea=text:enabled". The global row reads "/=Global:1", the area's
    // "east/=Area:0" and a sub area's "/east_a=Sub A:1". Rows with an empty area name sort first.
    QStringList Stored()
    {
        return Bed.Column(QStringLiteral("SELECT orgarea_name || '/' || subarea_name || '=' || login_message || ':' || "
                                         "enabled FROM login_message ORDER BY orgarea_name, subarea_name"));
    }

    TAgentAppBed Bed;
    TOrgArea *East = nullptr;
};

// Joins key, display name, sub area name, text and flag into one line per message. Sorting makes
// the comparison independent of the order in which the list was loaded.
QStringList Keys(const TLoginMsgList &List)
{
    QStringList keys;
    for (int i = 0; i < List.Count(); ++i) {
        const TLoginMsg *m = List.GetItem(i);
        keys << m->DBName() + QLatin1Char('|') + m->GuiName() + QLatin1Char('|') + m->SubAreaName() + QLatin1Char('|') +
                    m->Message() + QLatin1Char('|') + (m->Enabled() ? QLatin1Char('1') : QLatin1Char('0'));
    }
    keys.sort();
    return keys;
}

} // namespace

TEST_F(LoginMessages, ReadsTheThreeKinds)
{
    TLoginMsgList area;
    area.LoadFromDB(East);
    // "east_a|..." sorts before "east|..." because the underscore has a lower character code than
    // the bar, so the area's own message comes last.
    EXPECT_EQ(Keys(area), (QStringList{QStringLiteral("east_a|East A|east_a|Sub A|1"),
                                       QStringLiteral("east_b|East B|east_b||0"), QStringLiteral("east|East||Area|0")}));
    for (TRQObject *m : area)
        EXPECT_TRUE(m->IsSaved());
    TLoginMsgList global;
    global.LoadFromDB(nullptr);
    EXPECT_EQ(Keys(global), QStringList{QStringLiteral("globalMsg|globalMsg||Global|1")});
    // The caller limited to one sub area of the area sees only that one's message beside the area's.
    Bed.Exec(QStringLiteral("INSERT INTO appsrv_user_area (agent_name, orgarea_name, org_gui_description, subarea_name, "
                            "subarea_gui_description) VALUES ('admin', 'east', 'East', 'east_a', 'East A')"));
    // The list is emptied before it is loaded again, so that the count of 2 is that of the second
    // load alone: east and east_a, without east_b.
    area.FreeObjects();
    area.LoadFromDB(East);
    EXPECT_EQ(area.Count(), 2);
    EXPECT_NE(area.FindKey(QStringLiteral("east_a")), nullptr);
}

TEST_F(LoginMessages, SavingSendsTheAreaNamesOfEachKind)
{
    TLoginMsgList area;
    area.LoadFromDB(East);
    area.FindKey(QStringLiteral("east"))->SetMessage(QStringLiteral("Area 2"));
    // Disabled but not empty, so the delete rule does not apply and the row stays as "/east_a=Sub
    // A:0".
    area.FindKey(QStringLiteral("east_a"))->SetEnabled(false);
    // east_b is stored, disabled and empty: deleted by the save without an edit.
    area.SaveMessages();
    TLoginMsgList global;
    global.LoadFromDB(nullptr);
    global.FindKey(TLoginMsg::GlobalKey())->SetMessage(QString());
    // The global message is deleted explicitly here, while east_b goes by the rule alone. Both are
    // missing from the rows expected below.
    global.FindKey(TLoginMsg::GlobalKey())->SetDeleted();
    global.SaveMessages();
    EXPECT_EQ(Stored(), (QStringList{QStringLiteral("/east_a=Sub A:0"), QStringLiteral("east/=Area 2:0")}));

    // A new message and a deletion of one already gone (6) both count as saved.
    auto *fresh = new TLoginMsg(QStringLiteral("east_b"), QStringLiteral("East B"), East, QStringLiteral("  New  "),
                                false, QStringLiteral("east_b"), true);
    // The text has blanks around it and they must be stored as typed. The message is disabled, but
    // its text keeps it from being deleted.
    area.Add(fresh);
    // The row is removed behind the list's back, so the list still holds a stored message and its
    // deletion finds nothing on the server.
    Bed.Exec(QStringLiteral("DELETE FROM login_message WHERE subarea_name = 'east_a'"));
    area.FindKey(QStringLiteral("east_a"))->SetDeleted();
    EXPECT_NO_THROW(area.SaveMessages());
    EXPECT_EQ(Stored(), (QStringList{QStringLiteral("/east_b=  New  :0"), QStringLiteral("east/=Area 2:0")}));
}

TEST_F(LoginMessages, EachKindNeedsItsRight)
{
    // Only the global right is taken away. The area's right stays, which the second half of the
    // test depends on.
    Bed.SetRight(QStringLiteral("loginMsgGlobal"), QString());
    TLoginMsgList global;
    global.LoadFromDB(nullptr);
    global.FindKey(TLoginMsg::GlobalKey())->SetMessage(QStringLiteral("Refused"));
    try {
        global.SaveMessages();
        // The exception is caught by hand because its text is checked too. Without this line a
        // save that went through would pass unnoticed.
        ADD_FAILURE() << "no exception";
    } catch (const ERQException &e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("not authorized"))) << e.Message().toStdString();
    }
    TLoginMsgList area;
    area.LoadFromDB(East);
    area.FindKey(QStringLiteral("east"))->SetMessage(QStringLiteral("Allowed"));
    EXPECT_NO_THROW(area.SaveMessages());
    EXPECT_TRUE(Stored().contains(QStringLiteral("east/=Allowed:0")));
    // The refused text must not have reached the table: the global row still has its first text,
    // while the area's row has changed.
    EXPECT_TRUE(Stored().contains(QStringLiteral("/=Global:1")));
}
