// The flow list's catalogue readers against the test server: the phrase directory with its manuscripts,
// formats and change marks, the drop methods, and the call parameters each event distributes.
#include "callparam.h"
#include "flowcatalogues.h"
#include "flowtestbed_helper.h"
#include "objectrefs.h"
#include "phrase.h"

#include "model/callrows.h"

#include <QJsonArray>

#include <gtest/gtest.h>

namespace {

// Each test gets its own fixture and with it a new test bed, so rows inserted or saved in one test
// do not go through a shared bed object into the next. References obtained from Bed.Flows() must
// not outlive the test.
class FlowCatalogueTest : public ::testing::Test
{
protected:
    // A fatal failure here keeps the test body from running against a server that did not start,
    // and the server's error text goes into the message.
    void SetUp() override { ASSERT_TRUE(Bed.Ready()) << Bed.Server.Error().toStdString(); }
    // Counts how often the host was asked for a procedure. The tests use it to prove that a
    // catalogue is fetched once and then reused.
    int Calls(const char *Procedure) { return Bed.Server.Host().CallCount(QString::fromLatin1(Procedure)); }
    TFlowTestBed Bed;
};

// Rows in an order the server never gives (it sorts by event): a succeeded call carrying them.
class FlowCatalogueRowsCall : public IBatchCall, public IBatchCallRows
{
public:
    // Each inner list is an event id followed by a parameter id and must have both entries, as
    // they are read without a check. The pair {5, 1} becomes the row [5, "Event 5", 1], in the
    // order of the columns above it.
    explicit FlowCatalogueRowsCall(const QList<QList<int>> &Rows)
    {
        FColumns = QJsonArray{QStringLiteral("event_id"), QStringLiteral("event_name"),
                              QStringLiteral("call_parameter_id")};
        for (const QList<int> &r : Rows)
            FRows.append(QJsonArray{r[0], QStringLiteral("Event %1").arg(r[0]), r[1]});
    }
    QString Name() const override { return QStringLiteral("RQGetCPDistOrder_3"); }
    IBatchCallList *Batch() const override { return nullptr; }
    TRQObject *OwnerObject() const override { return nullptr; }
    bool HasCompletionHandler() const override { return false; }
    void SetCompletionHandler(TBatchCallHandler) override {}
    // Together with IsOk and HasData this presents the call as finished and successful, so LoadOK
    // can be given the rows directly without a server call.
    bool Succeeded() const override { return true; }
    qint32 ResultCode() const override { return 0; }
    QString ErrorText() const override { return QString(); }
    QList<qint32> OkCodes() const override { return {}; }
    bool IsOk() const override { return true; }
    // There are no output parameters: both getters return false and leave the caller's variable
    // untouched.
    bool GetOutParamInt(const QString &, qint64 &) const override { return false; }
    bool GetOutParamStr(const QString &, QString &) const override { return false; }
    bool HasData() const override { return true; }
    QJsonArray Columns() const override { return FColumns; }
    QJsonArray Rows() const override { return FRows; }

private:
    QJsonArray FColumns;
    QJsonArray FRows;
};

// Writes the list as "event:parameter,parameter" with blanks between events, keeping the stored
// order. One string comparison thus checks grouping, order and content together.
QString EventTexts(const TEventParamsList &List)
{
    QStringList texts;
    for (int i = 0; i < List.Count(); ++i) {
        const TEventParams *e = List.GetItem(i);
        QStringList ids;
        for (int k = 0; k < e->Params().Count(); ++k)
            ids << e->Params().GetItem(k)->DBName();
        texts << QStringLiteral("%1:%2").arg(e->EventId()).arg(ids.join(QLatin1Char(',')));
    }
    return texts.join(QLatin1Char(' '));
}

} // namespace

// Four hex digits make one character, low byte first, so "4800" is 0x0048, "H". In "4800690" the
// odd last digit goes first, then the byte 69 that has no partner, which leaves just "H". The
// "zz00" case yields one character with code 0, not an empty text.
TEST(FlowCatalogueUnits, HexToText)
{
    const QList<QPair<QString, QString>> cases = {
        {"48006900", "Hi"},
        {"480069000", "Hi"},   // an odd last digit is dropped
        {"4800690", "H"},      // and a lone byte after it
        {"4a004B00", "JK"},    // both letter cases
        {"", ""},
        {"E400", QString(QChar(0xE4))},
        {"zz00", QString(QChar(0))}, // any other character counts as 0
    };
    for (const auto &c : cases)
        EXPECT_EQ(HexToText(c.first), c.second) << c.first.toStdString();
}

TEST_F(FlowCatalogueTest, ThePhraseDirectoryWithManuscriptsFormatsAndChangeMarks)
{
    // A manuscript longer than the first column, and texts padded with blanks.
    QString longHex;
    // Each piece holds the two characters "AB", so 1500 of them make 12000 hex digits and a
    // manuscript of 3000 characters, the size checked below.
    for (int i = 0; i < 1500; ++i)
        longHex += QStringLiteral("41004200");
    // The row has to be inserted before the directory is first asked for, as it is meant to be
    // part of that single load. Its format and source are texts the reader does not know, and both
    // change marks are empty.
    Bed.Server.Host().Exec(
        QStringLiteral("INSERT INTO phrase_directory (phrase_id, phrase_name, description, source_phrase_file, "
                       "target_phrase_file, manuscript_hex, source_phrase_file_format, source_phrase_file_source, "
                       "changed_by_agent, changed_by_ivr, changed_time) VALUES (7, 'Long', '  padded  ', ' long.vox ', "
                       "'ph00007', '%1', 'OGG', 'radio', '', '', '')")
            .arg(longHex));
    TIvrItemList &directory = Bed.Flows().GetPhraseDirectory();
    EXPECT_EQ(Calls("RQGetPhraseDirectory_2"), 1);
    ASSERT_EQ(directory.Count(), 7);
    struct Case
    {
        int Id;
        QString Manuscript; // its start
        TPhraseFormat Format;
        TPhraseSource Source;
        QString ChangedBy;
        TPhraseChangedBy Kind;
    };
    const QList<Case> cases = {
        {1, "Welcome to Quor.", pffVox, pfsUpload, "admin", pcbAgent},
        {2, "Press one", pffVox, pfsIvr, "ivr-node-1", pcbIvr},
        {3, "We are closed.", pffWav, pfsUpload, "admin", pcbAgent},
        {4, "", pffMp3, pfsTts, "", pcbNone},
        {7, "ABAB", pffVox, pfsUnknown, "", pcbNone}, // unknown format and source texts
    };
    // The kind of change follows from who is recorded: an agent, an IVR node or nobody. An unknown
    // format text falls back to pffVox, while an unknown source gets its own value, pfsUnknown.
    for (const Case &c : cases) {
        TIvrItem *item = directory.FindItem(c.Id);
        // Stops the test on a missing phrase, because the lines below use the pointer.
        ASSERT_NE(item, nullptr) << c.Id;
        EXPECT_TRUE(item->Manuscript().startsWith(c.Manuscript)) << item->Manuscript().left(20).toStdString();
        EXPECT_EQ(item->Format(), c.Format) << c.Id;
        EXPECT_EQ(item->Source(), c.Source) << c.Id;
        EXPECT_EQ(item->ChangedBy(), c.ChangedBy);
        EXPECT_EQ(item->ChangedByKind(), c.Kind) << c.Id;
        // Filling an item from a row must not leave it marked as changed.
        EXPECT_TRUE(item->IsSaved()) << c.Id;
        EXPECT_EQ(item->List(), &directory);
    }
    TIvrItem *longItem = directory.FindItem(7);
    EXPECT_EQ(longItem->Manuscript().size(), 3000) << "both manuscript columns joined";
    // Blanks around the description and the file name are removed on reading.
    EXPECT_EQ(longItem->Description(), QStringLiteral("padded"));
    EXPECT_EQ(longItem->SourcePhraseFile(), QStringLiteral("long.vox"));
    EXPECT_EQ(directory.FindItem(1)->ChangedTime(), QDateTime(QDate(2026, 11, 1), QTime(9, 30)));
    // A phrase without a text-to-speech template reports 0; phrase 4, whose source is pfsTts,
    // carries template 2.
    EXPECT_EQ(directory.FindItem(1)->TtsTemplateId(), 0);
    EXPECT_EQ(directory.FindItem(4)->TtsTemplateId(), 2);
}

TEST_F(FlowCatalogueTest, DropMethodsById)
{
    TDropMethodList &methods = Bed.Flows().GetDropMethods();
    ASSERT_EQ(methods.Count(), 3);
    const QList<QPair<int, QString>> cases = {{1, "Hang up"}, {2, "Busy tone"}, {3, "Transfer back"}, {4, ""}};
    // Id 4 is not among the three methods, and looking up its name still gives an empty text, so
    // callers can show the name of an unknown id.
    for (const auto &c : cases)
        EXPECT_EQ(TNamedObject::GetName(methods.GetById(c.first)), c.second) << c.first;
    EXPECT_EQ(methods.GetById(2)->Value(), 0);
    // A second request returns the same list object, and the call count stays at 1.
    EXPECT_EQ(&Bed.Flows().GetDropMethods(), &methods);
    EXPECT_EQ(Calls("RQGetDisconnectMethods_2"), 1);
}

TEST_F(FlowCatalogueTest, EventsGroupConsecutiveRowsAndSaveWithoutDeletedParameters)
{
    TCallParamStore &store = Bed.Flows().CallParams();
    // With false the list takes all distributed parameters; with true, further down, it keeps only
    // the protected ones. That leaves parameter 8 of event 3123, and events without such a
    // parameter do not appear.
    TEventParamsList events(store, false, nullptr);
    // The events of the automatic services and route requests follow the call events.
    EXPECT_EQ(EventTexts(events), QStringLiteral("3123:4,1,8 3124:4 3801:4,1 3802:2 3803:4 3804:6,2 3805:1,5 3806:4"));
    EXPECT_EQ(events.GetItem(0)->GuiName(), QStringLiteral("Call offered"));
    TEventParamsList protectedOnly(store, true, nullptr);
    EXPECT_EQ(EventTexts(protectedOnly), QStringLiteral("3123:8"));

    // Orders the server cannot give: only a run of one event makes one event; unknown parameters skipped.
    const QList<QPair<QList<QList<int>>, QString>> cases = {
        {{{5, 1}, {5, 2}, {7, 4}}, "5:1,2 7:4"},
        {{{5, 1}, {7, 2}, {5, 4}}, "5:1 7:2 5:4"},
        {{{5, 1}, {5, 999}, {5, 2}}, "5:1,2"},
    };
    for (const auto &c : cases) {
        // The constructor already fills the list from the server, so FreeItems empties it before
        // the made-up rows are loaded. Otherwise the server's events would show up in the result.
        TEventParamsList list(store, false, nullptr);
        list.FreeItems();
        FlowCatalogueRowsCall call(c.first);
        // Rows are grouped by comparing neighbours: 5, 7, 5 gives three events, the first and last
        // both with id 5. The unknown parameter 999 is left out without breaking the run, so 1 and
        // 2 stay in one event.
        list.LoadOK(call, store);
        EXPECT_EQ(EventTexts(list), c.second);
    }

    TEventParams *offered = events.GetItem(0);
    // Index 1 is parameter 1, since the event's order is 4, 1, 8. The parameter is marked as
    // deleted and the event as changed before the save.
    offered->Params().GetItem(1)->SetDeleted();
    offered->SetChanged();
    offered->SaveToDB();
    // After the save the deleted parameter is gone from the list in memory as well, and the other
    // events are unchanged.
    EXPECT_EQ(EventTexts(events), QStringLiteral("3123:4,8 3124:4 3801:4,1 3802:2 3803:4 3804:6,2 3805:1,5 3806:4"));
    // Reads the table itself, ordered by position, to show that the remaining parameters were
    // stored in their old order.
    EXPECT_EQ(Bed.Server.Column(QStringLiteral("SELECT call_parameter_id FROM server_event_param WHERE event_id = "
                                               "3123 ORDER BY position")),
              QStringList({"4", "8"}));
    EXPECT_TRUE(offered->IsSaved());
}
