// The current-contacts configuration of an area against the test server: the four construction steps
// (a width row outside the positions skipped and logged, a stored key that is no longer available left
// empty), the moves of keys between positions and the available keys, and the saved rows.
#include "agentapp/currentcontacts.h"
#include "agentappbed_helper.h"
#include "base/exceptions.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Tests the table of contact data keys that an area shows per contact type, from loading through
// editing to saving. The fixture replaces the server's keys with three known ones and allots two
// each to ivr and chat, with comment shared by both. Each test builds a TFieldList from the stored
// rows, moves keys through its TCurrentContactType entries, and compares short text forms of the
// positions with the entries or the saved rows. A key is either placed in a position or available,
// and positions count from 1.
class CurrentContacts : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Bed.Ready()) << Bed.Error().toStdString();
        ASSERT_TRUE(Bed.Require(QStringLiteral("agentapp_layouts"))) << Bed.Error().toStdString();
        East = Bed.AddArea(QStringLiteral("east"), QStringLiteral("East"));
        Bed.SetRight(QStringLiteral("clientGUI"), QStringLiteral("modify"));
        // Emptied first so that the available keys of a type are exactly those inserted below.
        Bed.Exec(QStringLiteral("DELETE FROM udata"));
        Bed.Exec(QStringLiteral("DELETE FROM udata_subset"));
        Bed.Exec(QStringLiteral("INSERT INTO udata (udata_key, gui_description, type, stat_mode, is_permanent) VALUES "
                                "('ani', 'Caller number', 'read', 'store', 0), ('comment', 'Comment', 'write', 'throw', 0), "
                                "('segment', 'Segment', 'write', 'store', 0)"));
        Bed.Exec(QStringLiteral("INSERT INTO udata_subset (contact_source_type, udata_key) VALUES ('ivr', 'ani'), "
                                "('ivr', 'comment'), ('chat', 'comment'), ('chat', 'segment')"));
    }
    void TearDown() override
    {
        EXPECT_TRUE(Bed.MalformedCalls().isEmpty()) << Bed.MalformedCalls().join(QLatin1Char('\n')).toStdString();
    }
    QStringList StoredKeys()
    {
        return Bed.Column(QStringLiteral("SELECT contact_source_type || ':' || pos || '=' || udata_key FROM rqa_current_key "
                                         "WHERE orgarea_name = 'east' ORDER BY contact_source_type, pos"));
    }
    QStringList StoredWidths()
    {
        return Bed.Column(QStringLiteral("SELECT pos || '=' || width FROM rqa_current_field WHERE orgarea_name = 'east' ORDER BY pos"));
    }

    TAgentAppBed Bed;
    TOrgArea *East = nullptr;
};

// Writes the positions as one text with a dash for an empty one, so -,-,comment means three
// positions with a key in the third. It starts at 1 because element 0 of the positions is the
// entry itself.
QString Keys(const TCurrentContactType &Entry)
{
    QStringList keys;
    for (int p = 1; p <= Entry.PositionCount(); ++p)
        keys << (IsEmptyPosition(Entry.KeyAt(p)) ? QStringLiteral("-") : Entry.KeyAt(p)->DBName());
    return keys.join(QLatin1Char(','));
}

// Leaves out the empty position, which is offered among the available keys too, and sorts the rest
// so that the comparison does not depend on their order.
QString AvailableKeys(const TCurrentContactType &Entry)
{
    QStringList keys;
    for (const TRQObject *k : Entry.Available())
        if (!IsEmptyPosition(k))
            keys << k->DBName();
    keys.sort();
    return keys.join(QLatin1Char(','));
}

} // namespace

TEST_F(CurrentContacts, BuiltInFourStepsFromTheStoredRows)
{
    Bed.Exec(QStringLiteral("INSERT INTO rqa_current_field (orgarea_name, pos, width) VALUES ('east', 1, 120), "
                            "('east', 2, 3), ('east', 0, 50)"));
    Bed.Exec(QStringLiteral("INSERT INTO rqa_current_key (orgarea_name, contact_source_type, pos, udata_key) VALUES "
                            "('east', 'ivr', 1, 'ani'), ('east', 'ivr', 2, 'segment'), ('east', 'chat', 3, 'comment')"));
    // Has to exist before the list is built, because the skipped row is logged during
    // construction.
    TModelLogCapture log;
    TFieldList list(East);
    // Three rows make three positions; the row of position 0 is skipped and logged.
    ASSERT_EQ(list.PositionCount(), 3);
    // The number of rows sets the number of positions, even though one row is unusable. Position 3
    // therefore exists without a width of its own and reads 0, and position 4, beyond the end,
    // reads 0 as well.
    EXPECT_EQ(list.GetWidth(1), 120);
    EXPECT_EQ(list.GetWidth(2), 3);
    EXPECT_EQ(list.GetWidth(3), 0);
    EXPECT_EQ(list.GetWidth(4), 0);
    EXPECT_TRUE(log.Text().contains(QStringLiteral("Erroneous data from db!"))) << log.Text().toStdString();
    EXPECT_TRUE(log.Text().contains(QStringLiteral("GetFieldWidthsFromDB")));
    // One entry per contact type in the types' order; the key outside the ivr subset leaves position 2 empty.
    ASSERT_EQ(list.Count(), 10);
    EXPECT_EQ(list.GetItem(0)->GuiName(), QStringLiteral("Callback"));
    // The stored segment is a valid key but is not allotted to ivr, so position 2 stays empty and
    // comment is the one key left to choose.
    EXPECT_EQ(Keys(*list.FindType(QStringLiteral("ivr"))), QStringLiteral("ani,-"));
    EXPECT_EQ(AvailableKeys(*list.FindType(QStringLiteral("ivr"))), QStringLiteral("comment"));
    EXPECT_EQ(Keys(*list.FindType(QStringLiteral("chat"))), QStringLiteral("-,-,comment"));
    // Counted over the entries together: ivr ends at position 1, but chat has a key at position 3.
    EXPECT_EQ(list.LastUsedPosition(), 3);
    EXPECT_TRUE(list.FindType(QStringLiteral("chat"))->Positions().GetRQObject(0) == list.FindType(QStringLiteral("chat")))
        << "element 0 of the positions is the entry itself";

    // Without an area there is still one position, 90 wide, but no contact types.
    TFieldList none(nullptr);
    EXPECT_EQ(none.PositionCount(), 1);
    EXPECT_EQ(none.GetWidth(1), 90);
    EXPECT_EQ(none.Count(), 0);
}

TEST_F(CurrentContacts, KeysMoveBetweenPositionsAndTheAvailableOnes)
{
    TFieldList list(East);
    TCurrentContactType *chat = list.FindType(QStringLiteral("chat"));
    ASSERT_TRUE(chat);
    struct TStep
    {
        const char *Name;
        std::function<TRQObject *()> Do;
        QString Positions, Available, Returned;
    };
    // The steps share one entry and each starts where the last one stopped, so their order
    // matters. PutByName takes the key name, as in comment, while PutChosen takes the displayed
    // text, as in Segment. Placing a key removes it from the available ones, and the key it
    // replaces goes back there.
    const QList<TStep> steps{
        {"put beyond the end pads with empty positions", [&] { return chat->PutByName(3, QStringLiteral("comment")); },
         QStringLiteral("-,-,comment"), QStringLiteral("segment"), QString()},
        {"a key that is not available puts the empty position", [&] { return chat->PutByName(1, QStringLiteral("ani")); },
         QStringLiteral("-,-,comment"), QStringLiteral("segment"), QString()},
        {"replacing returns the old key", [&] { return chat->PutChosen(3, QStringLiteral("Segment")); },
         QStringLiteral("-,-,segment"), QStringLiteral("comment"), QStringLiteral("comment")},
        {"the empty text empties the position", [&] { return chat->PutChosen(3, QString()); },
         QStringLiteral("-,-,-"), QStringLiteral("comment,segment"), QStringLiteral("segment")},
        {"cutting returns the keys beyond", [&] {
             chat->PutByName(1, QStringLiteral("comment"));
             chat->PutByName(2, QStringLiteral("segment"));
             // Three positions are cut to one: comment stays in the first, and segment from the
             // second becomes available again.
             chat->CutTo(1);
             return static_cast<TRQObject *>(nullptr);
         },
         QStringLiteral("comment"), QStringLiteral("segment"), QString()},
    };
    for (const TStep &s : steps) {
        TRQObject *returned = s.Do();
        EXPECT_EQ(Keys(*chat), s.Positions) << s.Name;
        EXPECT_EQ(AvailableKeys(*chat), s.Available) << s.Name;
        EXPECT_EQ(TRQObject::SafeDBName(returned), s.Returned) << s.Name;
    }
    EXPECT_EQ(chat->LastUsedPosition(), 1);
    // The argument counts the type's name as well: 3 gives the name, the text of position 1 and an
    // empty text for position 2, which no longer exists.
    EXPECT_EQ(chat->RowTexts(3), (QStringList{QStringLiteral("Chat"), QStringLiteral("Comment"), QString()}));
}

TEST_F(CurrentContacts, SavedInOneTransactionWithTheParametersOfAFailure)
{
    Bed.Exec(QStringLiteral("INSERT INTO rqa_current_field (orgarea_name, pos, width) VALUES ('east', 1, 120), ('east', 2, 60), "
                            "('east', 3, 70)"));
    Bed.Exec(QStringLiteral("INSERT INTO rqa_current_key (orgarea_name, contact_source_type, pos, udata_key) VALUES "
                            "('east', 'ivr', 3, 'ani')"));
    TFieldList list(East);
    // A null key empties the position, which leaves ivr with nothing beyond position 1 once
    // comment is placed there.
    list.FindType(QStringLiteral("ivr"))->PutAt(3, nullptr);
    list.FindType(QStringLiteral("ivr"))->PutByName(1, QStringLiteral("comment"));
    list.FindType(QStringLiteral("chat"))->PutByName(2, QStringLiteral("segment"));
    list.SetWidth(2, 65);
    // Error code 3 on the second call: the key for chat is accepted and the one for ivr refused,
    // so the save breaks off with part of its work already sent.
    Bed.Fail(QStringLiteral("AUdataAddRQACurrentKey"), 3, 1, 1);
    try {
        list.SaveToDB();
        ADD_FAILURE() << "the refused key did not fail the save";
    } catch (const ERQDatabaseException &e) {
        EXPECT_EQ(e.SPName(), QStringLiteral("AUdataAddRQACurrentKey"));
        EXPECT_EQ(e.ProcedureName(), QStringLiteral("AddToDB"));
        EXPECT_EQ(e.Message(), QStringLiteral("The contact data key does not exist."));
        // The second key placed (ivr comes after chat): the parameters under the names of the failure list.
        EXPECT_EQ(e.ParamText(), QStringLiteral(R"(active_user="admin", orgarea_name="east", i=1, DBName="ivr", udata_key="comment")"));
    }
    // Width 2 is back at 60 instead of the new 65, and the old ani row is still there, so the
    // accepted key for chat was undone too.
    EXPECT_EQ(StoredWidths(), (QStringList{"1=120", "2=60", "3=70"})) << "rolled back";
    EXPECT_EQ(StoredKeys(), (QStringList{"ivr:3=ani"}));
    Bed.ClearFaults();
    list.SaveToDB();
    // Trailing positions without a key are not stored.
    EXPECT_EQ(StoredWidths(), (QStringList{"1=120", "2=65"}));
    EXPECT_EQ(StoredKeys(), (QStringList{"chat:2=segment", "ivr:1=comment"}));
}
