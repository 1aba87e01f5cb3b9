// Direct routing prefixes: the number and prefix rules, the row text and its area, and the list read and
// written as a whole against the test server's IVR database.
#include "directrouting.h"
#include "telephonybed_helper.h"

#include "base/exceptions.h"
#include "model/orgarea.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// The halves of an interval are checked for characters before length, so 468555100-0468555199
// fails on its leading 0. Equal halves are reported before short ones: the nine-digit pair is
// called identical, while a ten-digit half is already too short.
TEST(DirectRoutingRules, NumbersAndIntervals)
{
    struct Case
    {
        const char *Text;
        // In the interval row with a leading 0, position 1 counts within the second number, not
        // within the whole text.
        const char *Error; // empty: valid
    } cases[] = {
        {"468555100", ""},
        {"461234567801-461234567899", ""},
        {"461234567899-461234567801", "The numbers in the interval need to be in ascending order"},
        {"4612345678-46123456789", "Too short telephone number"},
        {"461234567-461234567", "The numbers are identical and need not be expressed as an interval"},
        {"460000000000-461999999999", "The interval is too large"},     // ten digits from the first difference
        {"461000000001-461999999999", ""},                              // nine
        {"46855", "Too short telephone number"},
        {"0468555100", "Character \"0\" at position 1 is not allowed."},
        {"468555100-0468555199", "Character \"0\" at position 1 is not allowed."},
    };
    for (const Case &c : cases) {
        QString err;
        const bool ok = TDirectRouting::ValidValue(QString::fromLatin1(c.Text), err);
        EXPECT_EQ(ok, *c.Error == 0) << c.Text;
        // A valid text must also leave the message empty, because the empty Error string is
        // compared here as well.
        EXPECT_EQ(err, QString::fromLatin1(c.Error)) << c.Text;
    }
    // The refused part of an interval is placed in the whole text.
    TSyntaxErrorInfo info;
    EXPECT_FALSE(TDirectRouting::ValidValue(QStringLiteral("461234567899-461234567801"), info));
    // Counted from zero, the second number starts at 13 and shares the ten digits 4612345678 with
    // the first, so the differing part begins at 13 + 10 = 23 and its two digits are 01.
    EXPECT_EQ(info.Index, 23);
    EXPECT_EQ(info.Count, 2);
}

// A prefix is 3 to 10 hexadecimal digits in either case. Ten digits pass and eleven fail, and
// spaces around the value do not count against it.
TEST(DirectRoutingRules, Prefixes)
{
    struct Case
    {
        const char *Text;
        bool Valid;
    } cases[] = {{"0aF", true}, {"0123456789", true}, {"ab", false}, {"0123456789a", false}, {"12G", false},
                 {" 1A2 ", true}};
    for (const Case &c : cases) {
        QString err;
        EXPECT_EQ(TDirectRouting::ValidGuiName(QString::fromLatin1(c.Text), err), c.Valid) << c.Text;
    }
    QString err;
    TDirectRouting::ValidGuiName(QStringLiteral("ab"), err);
    EXPECT_EQ(err, QStringLiteral("Value is too short; it must be at least 3 valid characters."));
    // Three characters satisfy the length rule, so this refusal can come from the G alone; its
    // position counts from one.
    TDirectRouting::ValidGuiName(QStringLiteral("12G"), err);
    EXPECT_EQ(err, QStringLiteral("Character \"G\" at position 3 is not allowed."));
}

class DirectRoutingListTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test works on a bed
        // that did not start.
        ASSERT_TRUE(Bed.Ready()) << Bed.Error().toStdString();
        Bed.Exec("INSERT INTO orgarea (orgarea_name, gui_description) SELECT 'east', 'East' WHERE NOT EXISTS "
                 "(SELECT 1 FROM orgarea WHERE orgarea_name = 'east')");
        // The rows cover three kinds of area: empty for all, a name padded with spaces, and a name
        // without a matching area. The gaps in the sequence numbers make it visible that the
        // stored number is read.
        Bed.Exec("INSERT INTO direct_routing (sequence_number, orgarea_name, description, number, prefix) VALUES "
                 "(5, '', 'everyone', '468555100', 'A01'), (7, ' east ', 'east line', '468555200-468555299', 'B02'), "
                 "(9, 'gone', 'an old area', '468555300', 'C03')");
    }
    TTelephonyBed Bed;
};

TEST_F(DirectRoutingListTest, RowsKeepTheirAreasAndTexts)
{
    std::unique_ptr<TDirectRoutingList> list(TDirectRoutingList::Create());
    ASSERT_EQ(list->Count(), 3);
    const TDirectRouting *all = list->GetItem(0);
    EXPECT_EQ(all->SequenceNumber(), 5);
    EXPECT_EQ(all->AreaText(), QStringLiteral("[All]"));
    // The row text keeps the raw empty area before the first separator; [All] is for display only.
    EXPECT_EQ(all->DBItemString(), QStringLiteral("~everyone~468555100~A01"));
    // The padded ' east ' still resolves to the bed's own area object, and the row text below
    // carries the name without spaces.
    EXPECT_EQ(list->GetItem(1)->OrgArea(), Bed.East());
    EXPECT_EQ(list->GetItem(1)->DBItemString(), QStringLiteral("east~east line~468555200-468555299~B02"));
    EXPECT_EQ(list->GetItem(2)->AreaText(), QStringLiteral("gone"));
    EXPECT_EQ(list->GetItem(2)->AreaName(), QStringLiteral("gone"));
    EXPECT_TRUE(list->GetItem(2)->IsSaved());
}

TEST_F(DirectRoutingListTest, TheListIsWrittenInItsOrderWithoutTheDeleted)
{
    // A row with an unmatched area makes the server refuse the whole list, so it has to go before
    // a save can succeed.
    Bed.Exec("DELETE FROM direct_routing WHERE orgarea_name = 'gone'");
    std::unique_ptr<TDirectRoutingList> list(TDirectRoutingList::Create());
    // The list goes from A01, B02 to B02, A01. D04 is then added last, and deleting index 1 takes
    // out A01, which leaves B02, D04 to be written.
    list->Move(1, 0);
    // The sequence number 0 passed here does not decide the stored order: D04 still comes after
    // B02, following its place in the list.
    list->Add(TDirectRouting::Create(0, list.get(), QStringLiteral("west line"), QStringLiteral("D04"),
                                     QStringLiteral("468555400"), Bed.West()));
    list->GetItem(1)->SetDeleted();
    list->SaveToDB();
    EXPECT_EQ(Bed.Column("SELECT orgarea_name || '|' || number || '|' || prefix FROM direct_routing ORDER BY "
                         "sequence_number"),
              QStringList({"east|468555200-468555299|B02", "west|468555400|D04"}));
    // A deleted row stays in the list as removed after the save, so the indexes hold until
    // FreeRemoved drops it.
    EXPECT_TRUE(list->GetItem(1)->IsRemoved());
    EXPECT_TRUE(list->GetItem(2)->IsSaved());
    list->FreeRemoved();
    EXPECT_EQ(list->Count(), 2);
    // The list is one administrative action: one log row for the save, not one per prefix.
    EXPECT_EQ(Bed.AdminLogRows().size(), 1);

    // Every row deleted: an empty list is written.
    for (int i = 0; i < list->Count(); ++i)
        list->GetItem(i)->SetDeleted();
    list->SaveToDB();
    EXPECT_EQ(Bed.Count("SELECT COUNT(*) FROM direct_routing"), 0);
}

TEST_F(DirectRoutingListTest, ARefusalRaisesWithItsCodeAndKeepsTheRows)
{
    std::unique_ptr<TDirectRoutingList> list(TDirectRoutingList::Create());
    list->GetItem(0)->SetDescription(QStringLiteral("changed"));
    // The unknown area of the third row is refused by the server.
    try {
        list->SaveToDB();
        FAIL() << "no refusal";
    } catch (const ERQDatabaseException &e) {
        EXPECT_EQ(e.ErrorCode(), 41302);
        EXPECT_EQ(e.Message(), QStringLiteral("The organisation area is unknown [41302]"));
    }
    // A refused save leaves the row states alone, so the pending change can be saved again, and
    // the stored rows are not lost although the list is written as a whole.
    EXPECT_TRUE(list->GetItem(0)->IsChanged());
    EXPECT_TRUE(list->GetItem(1)->IsSaved());
    EXPECT_EQ(Bed.Count("SELECT COUNT(*) FROM direct_routing"), 3);

    TSpFault fault;
    // The code 100007 reaches the caller as 7, in the exception and in its message, while 41302
    // above came through unaltered.
    fault.ResultCode = 100007;
    fault.FaultMessage = QStringLiteral("Busy");
    // The injected fault takes the place of the area refusal, which this same list would otherwise
    // meet again.
    Bed.Host().InjectFault(QStringLiteral("RQSetDirectRoutingPrefix"), fault);
    try {
        list->SaveToDB();
        FAIL() << "no refusal";
    } catch (const ERQDatabaseException &e) {
        EXPECT_EQ(e.ErrorCode(), 7);
        EXPECT_EQ(e.Message(), QStringLiteral("Busy [7]"));
    }
}

} // namespace
