// Query data tables and rows, and the external URLs, against the test server's IVR database: the label
// lists kept trimmed, the name and value rules, a new table with its rows, a delete that takes the rows
// with it, a refused row, an incomplete reply, and the address rules of the URLs.
#include "flowtestbed_helper.h"
#include "querydata.h"
#include "queryexturl.h"

#include "base/textutils.h"

#include <QJsonArray>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// A reply of a reader, as the road hands it over; for replies the server's procedures cannot give.
class TQdReplyCall : public IBatchCall, public IBatchCallRows
{
public:
    // Takes the column names and one row. The row is appended as a single element, so Rows()
    // returns an array that contains one array, the shape a reader expects for one record.
    TQdReplyCall(const QStringList &Columns, const QJsonArray &Row)
    {
        for (const QString &c : Columns)
            FColumns.append(c);
        FRows.append(Row);
    }
    QString Name() const override { return QStringLiteral("RQGetQueryDataKeys_2"); }
    IBatchCallList *Batch() const override { return nullptr; }
    TRQObject *OwnerObject() const override { return nullptr; }
    bool HasCompletionHandler() const override { return false; }
    void SetCompletionHandler(TBatchCallHandler) override {}
    // Together with the result code 0 and HasData, this presents the reply as a good one, so an
    // error in the test can only come from the columns.
    bool Succeeded() const override { return true; }
    qint32 ResultCode() const override { return 0; }
    QString ErrorText() const override { return QString(); }
    QList<qint32> OkCodes() const override { return {}; }
    bool IsOk() const override { return true; }
    bool GetOutParamInt(const QString &, qint64 &) const override { return false; }
    bool GetOutParamStr(const QString &, QString &) const override { return false; }
    bool HasData() const override { return true; }
    QJsonArray Columns() const override { return FColumns; }
    QJsonArray Rows() const override { return FRows; }

private:
    QJsonArray FColumns;
    QJsonArray FRows;
};

// Each test gets a fresh bed, and TearDown checks for all of them that no malformed call reached
// the server.
class QueryDataTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(Bed.Ready()) << Bed.Server.Error().toStdString(); }
    void TearDown() override { EXPECT_TRUE(Bed.Server.Host().MalformedCalls().isEmpty()); }
    // Looks the table up anew each time, so after the catalogue is dropped it returns the newly
    // read table and not the old pointer.
    TQueryDataTable *Tariffs() { return Bed.Flows().GetQueryDataTables().FindTable(1); }
    // The stored-procedure calls so far (the administration log's own calls left out).
    QStringList RqCalls() { return Bed.Server.Host().CallLog().filter(QRegularExpression(QStringLiteral("^RQ"))); }
    TFlowTestBed Bed;
};

} // namespace

TEST(QueryDataLabels, TheListsStayTrimmed)
{
    struct Case
    {
        const char *What;
        QStringList Before;
        QString Text;
        int Position;
        QStringList After;
        bool Changed;
    };
    // Labels sit at positions 1 to 20. Setting one past the end fills the gap with blanks, and
    // clearing the last one removes every blank that is then at the end: A, blank, C without C
    // becomes just A, not A and a blank.
    const QList<Case> cases = {
        {"a label beyond the end pads", {}, "Sum", 5, {"", "", "", "", "Sum"}, true},
        {"clearing the last trims", {"", "", "", "", "Sum"}, "", 5, {}, true},
        {"clearing inside keeps the place", {"A", "B", "C"}, "", 2, {"A", "", "C"}, true},
        {"clearing the last trims every empty end", {"A", "", "C"}, "", 3, {"A"}, true},
        {"the same text changes nothing", {"A", "B"}, "B", 2, {"A", "B"}, false},
        {"clearing beyond the end changes nothing", {"A"}, "", 4, {"A"}, false},
        {"position 21 is not one", {"A"}, "X", 21, {"A"}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.What);
        // Direction 1 is the input side and 2 the output side; both must follow the same rules.
        for (int direction : {1, 2}) {
            TQueryDataTable table;
            // Rebuilds the starting list through SetHeader itself. A blank past the end does
            // nothing at first, but the next real label pads up to its position, so A, blank, C
            // comes out as written.
            for (int i = 0; i < c.Before.size(); ++i)
                table.SetHeader(c.Before[i], i + 1, direction);
            // Clears the change mark left by the setup, so IsSelfChanged below speaks only of the
            // one call under test.
            table.SetSaved();
            table.SetHeader(c.Text, c.Position, direction);
            EXPECT_EQ(table.GetHeader(direction), c.After);
            // 3 - direction is the other side, 2 for 1 and 1 for 2, which must stay untouched.
            EXPECT_TRUE(table.GetHeader(3 - direction).isEmpty());
            EXPECT_EQ(table.IsSelfChanged(), c.Changed);
        }
    }
}

TEST(QueryDataRules, TableNamesAndRowValues)
{
    struct Case
    {
        const char *What;
        QString Text;
        bool Name, Value;
    };
    // The two rules differ on purpose of these cases: a name is limited to 50 characters and must
    // not be blank but may hold a semicolon, brackets or an equals sign, while a value may be
    // longer or blank but may not hold those characters. Both accept Latin-1 and refuse the euro
    // sign.
    const QList<Case> cases = {
        {"50 characters", QString(50, QLatin1Char('n')), true, true},
        {"51 characters", QString(51, QLatin1Char('n')), false, true},
        {"blanks only", QStringLiteral("   "), false, true},
        {"empty", QString(), false, true},
        {"a semicolon", QStringLiteral("a;b"), true, false},
        {"brackets", QStringLiteral("[x]"), true, false},
        {"an equals sign", QStringLiteral("a=b"), true, false},
        {"Latin-1 letters and a tab", QStringLiteral("Z\u00fcrich\tnord"), true, true},
        {"a character outside Latin-1", QStringLiteral("\u20ac 5"), false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.What);
        TSyntaxErrorInfo err;
        EXPECT_EQ(TQueryDataTable::ValidGuiName(c.Text, err), c.Name) << err.Msg.toStdString();
        // Runs after the name check because both share err: the message tested next has to be the
        // one from the value check.
        EXPECT_EQ(TQueryData::ValidValue(c.Text, err), c.Value) << err.Msg.toStdString();
        if (!c.Value) {
            EXPECT_FALSE(err.Msg.isEmpty());
        }
    }
}

TEST_F(QueryDataTest, TheCataloguesLinkRowsToTables)
{
    TQueryDataTable *tariffs = Tariffs();
    ASSERT_TRUE(tariffs);
    EXPECT_EQ(tariffs->GuiName(), QStringLiteral("Tariffs"));
    EXPECT_EQ(tariffs->GetHeader(1), QStringList({"Zone", "Hour"}));
    EXPECT_EQ(tariffs->GetHeader(2), QStringList({"Price", "", "Currency"}));
    EXPECT_TRUE(tariffs->IsSaved());
    // Loads the rows and links them; the tables' row lists are checked only after this.
    TQueryDataList &rows = Bed.Flows().GetQueryData();
    ASSERT_EQ(rows.Count(), 3);
    ASSERT_EQ(tariffs->Rows().size(), 3);
    // Get takes direction and position, so this is the second input of the second row and the next
    // line its third output.
    EXPECT_EQ(tariffs->Rows().at(1)->Get(1, 2), QStringLiteral("night"));
    EXPECT_EQ(tariffs->Rows().at(1)->Get(2, 3), QStringLiteral("EUR"));
    EXPECT_TRUE(Bed.Flows().GetQueryDataTables().FindTable(2)->Rows().isEmpty());
    // Dropped and read again: no row keeps a freed table.
    Bed.Flows().DropQueryDataTables();
    // The rows point to their tables, so dropping the tables has to drop the rows as well.
    EXPECT_FALSE(Bed.Flows().HasQueryData());
    // Both sides are fetched again through the flow list, because the pointers and references
    // taken before the drop are no longer valid.
    EXPECT_EQ(Bed.Flows().GetQueryData().GetItem(0)->Table(), Tariffs());
}

TEST_F(QueryDataTest, ANewTableIsInsertedBeforeItsRows)
{
    TQueryDataTableList &tables = Bed.Flows().GetQueryDataTables();
    auto *table = new TQueryDataTable(&tables);
    tables.Add(table);
    table->SetGuiName(QStringLiteral("Zones"));
    table->SetHeader(QStringLiteral("Prefix"), 1, 1);
    table->SetHeader(QStringLiteral("Zone"), 2, 2);
    for (const char *prefix : {"040", "050"}) {
        // The constructor attaches the row to the table, which is why nothing else keeps the
        // pointer.
        auto *row = new TQueryData(table);
        row->Put(1, 1, QString::fromLatin1(prefix));
        row->Put(2, 2, QStringLiteral("north"));
    }
    // Forgets the calls that read the catalogues, so that the comparison below sees only those of
    // the save.
    Bed.Server.Host().ClearCallLog();
    ASSERT_NO_THROW(table->SaveToDB());
    // The table goes first because its id is not known until the insert replies, and each row is
    // stored under that id.
    EXPECT_EQ(RqCalls(),
              QStringList({"RQInsQueryDataKeys_2", "RQInsQueryData_3", "RQInsQueryData_3"}));
    EXPECT_GT(table->Id(), 2);
    EXPECT_EQ(Bed.Server.Column(QStringLiteral("SELECT in_parameter_1 || '|' || out_parameter_2 FROM query_data "
                                               "WHERE query_data_key_id = :k ORDER BY query_data_id"),
                                {{QStringLiteral("k"), table->Id()}}),
              QStringList({"040|north", "050|north"}));
    // Only output position 2 was given a label, so position 1 is stored as a blank between the
    // bars and Zone keeps its place.
    EXPECT_EQ(Bed.Server.Value(QStringLiteral("SELECT heading_in_1 || '|' || heading_out_1 || '|' || heading_out_2 "
                                              "FROM query_data_key WHERE query_data_key_id = :k"),
                               {{QStringLiteral("k"), table->Id()}}),
              QStringLiteral("Prefix||Zone"));
    EXPECT_TRUE(table->IsSaved());
    for (TQueryData *row : table->Rows())
        EXPECT_TRUE(row->IsSaved());
    EXPECT_EQ(Bed.LoggedChanges().filter(QStringLiteral("new")).size(), 3); // the table and its two rows
    EXPECT_TRUE(Bed.LoggedChanges().contains(QStringLiteral("new dialogueFlow %1").arg(table->Id())));
}

TEST_F(QueryDataTest, ADeleteSendsOnlyTheTablesCallAndTheRowsGoWithIt)
{
    TQueryDataTable *tariffs = Tariffs();
    ASSERT_TRUE(tariffs);
    // Loads the rows before the delete, so the test can follow them through the marking and the
    // removal.
    TQueryDataList &rows = Bed.Flows().GetQueryData();
    ASSERT_EQ(tariffs->Rows().size(), 3);
    tariffs->SetDeleted();
    // Marking the table marks its rows at once, before anything is sent.
    for (TQueryData *row : tariffs->Rows())
        EXPECT_TRUE(row->IsDeleted());
    Bed.Server.Host().ClearCallLog();
    ASSERT_NO_THROW(tariffs->SaveToDB());
    // No delete is sent for the three rows, though all are marked: the table's call removes them
    // on the server, as the count at the end confirms.
    EXPECT_EQ(RqCalls(), QStringList({"RQDelQueryDataKeys_2"}));
    EXPECT_TRUE(tariffs->IsRemoved());
    EXPECT_TRUE(tariffs->Rows().isEmpty());
    // The common row list must shrink too, not only the table's own list.
    EXPECT_EQ(rows.Count(), 0);
    EXPECT_EQ(Bed.Server.Count(QStringLiteral("SELECT COUNT(*) FROM query_data")), 0);
}

TEST_F(QueryDataTest, ARefusedRowStaysPendingAndIsSentAgain)
{
    TQueryDataTable *tariffs = Tariffs();
    ASSERT_TRUE(tariffs);
    // Called for its effect alone: without the rows loaded, Rows() below would have nothing at
    // positions 0 and 1.
    Bed.Flows().GetQueryData();
    TQueryData *first = tariffs->Rows().at(0);
    TQueryData *second = tariffs->Rows().at(1);
    first->Put(2, 1, QStringLiteral("0.22"));
    second->Put(2, 1, QStringLiteral("0.11"));
    TSpFault fault;
    fault.ResultCode = 140662;
    fault.FaultMessage = QStringLiteral("gone");
    fault.Skip = 1; // the first row's update passes, the second's is refused
    fault.Times = 1;
    Bed.Server.Host().InjectFault(QStringLiteral("RQUpdQueryData_3"), fault);
    // The save stops with an exception at the second row, but what was already accepted stays
    // accepted: the first row is saved and only the second is still open.
    EXPECT_ANY_THROW(tariffs->SaveToDB());
    EXPECT_TRUE(first->IsSaved());
    EXPECT_FALSE(second->IsSaved());
    // The table's own fields did not change; it counts as unsaved because one of its rows is.
    EXPECT_FALSE(tariffs->IsSaved());
    Bed.Server.Host().ClearCallLog();
    ASSERT_NO_THROW(tariffs->SaveToDB());
    // One update, not two: the first row is not sent again, and neither is the table itself.
    EXPECT_EQ(RqCalls(), QStringList({"RQUpdQueryData_3"}));
    EXPECT_TRUE(second->IsSaved());
    EXPECT_TRUE(tariffs->IsSaved());
    // The third value, 0.25, was not edited and shows that the two saves left the other row alone.
    EXPECT_EQ(Bed.Server.Column(QStringLiteral("SELECT out_parameter_1 FROM query_data WHERE query_data_key_id = 1 "
                                               "ORDER BY query_data_id")),
              QStringList({"0.22", "0.11", "0.25"}));
}

TEST(QueryDataReply, AReplyWithoutALabelColumnRaisesOnce)
{
    // Names and row values are extended in step, so each value stays under its column. Skipping
    // output 7 skips both and leaves 3 + 20 + 19 = 42 columns.
    QStringList columns = {"query_data_key_id", "query_data_key_name", "description"};
    QJsonArray row = {1, "Tariffs", ""};
    for (const char *direction : {"in", "out"}) {
        for (int pos = 1; pos <= 20; ++pos) {
            if (QLatin1String(direction) == QLatin1String("out") && pos == 7)
                continue;
            columns << QStringLiteral("heading_%1_%2").arg(QLatin1String(direction)).arg(pos);
            row.append(QString());
        }
    }
    TQdReplyCall reply(columns, row);
    TQueryDataTableList tables;
    // Does not throw for the missing column; the error is kept until RaiseReadError is called.
    tables.ReadTables(reply);
    // A reply that cannot be read in full adds no table, not even a partly filled one.
    EXPECT_EQ(tables.Count(), 0);
    try {
        tables.RaiseReadError();
        // Records a failure when nothing was thrown; without it the test would pass silently.
        ADD_FAILURE() << "no error";
    } catch (const std::exception &e) {
        EXPECT_NE(QString::fromUtf8(e.what()).indexOf(QStringLiteral("Missing heading_out_7")), -1) << e.what();
    }
    // Raising the error also clears it, so a second call is quiet.
    EXPECT_NO_THROW(tables.RaiseReadError());
}

TEST(QueryCallUrls, TheAddressRule)
{
    struct Case
    {
        const char *What;
        QString Address;
        QString Message; // empty: accepted
        int Position;
    };
    // The checks run from left to right through the address: protocol, host, path. Each refusal
    // reports position 1, the start of the text, whatever part is wrong.
    const QList<Case> cases = {
        {"https with host and path", "https://credit.example.com/v1/check", "", 0},
        {"the protocol without case", "HTTPS://credit.example.com/v1", "", 0},
        {"http", "http://credit.example.com/v1/check", "Invalid protocol. Must be \"https\".", 1},
        {"no host", "https:///v1/check", "Missing or invalid host in URL.", 1},
        {"no path", "https://credit.example.com", "Missing or invalid path in URL.", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.What);
        TSyntaxErrorInfo err;
        EXPECT_EQ(TQueryCallExtUrl::ValidValue(c.Address, err), c.Message.isEmpty());
        EXPECT_EQ(err.Msg, c.Message);
        if (!c.Message.isEmpty()) {
            EXPECT_EQ(err.Index, c.Position);
        }
    }
    // The common text check first: its message and position.
    struct TextCase
    {
        const char *What;
        QString Address;
        int Position;
    };
    const QList<TextCase> texts = {{"7 characters", "https:/", 0},
                                   {"a blank", "https://credit.example.com/v1 check", 30},
                                   {"blank", "", 0},
                                   {"a hash", "https://credit.example.com/v1#top", 30}};
    for (const TextCase &c : texts) {
        SCOPED_TRACE(c.What);
        TSyntaxErrorInfo common;
        // Runs the common check directly with a minimum of 8 characters, one more than "https:/"
        // has, to learn which message it gives.
        ValidateText(c.Address, common, 8, 20127, TCharSet(), false, 2038);
        TSyntaxErrorInfo err;
        EXPECT_FALSE(TQueryCallExtUrl::ValidValue(c.Address, err));
        EXPECT_FALSE(err.Msg.isEmpty());
        // The protocol message would mean that the address rules ran before the text check.
        EXPECT_NE(err.Msg, QStringLiteral("Invalid protocol. Must be \"https\"."));
        if (c.Position > 0) {
            EXPECT_EQ(err.Index, c.Position);
        } else if (!common.Msg.isEmpty()) {
            EXPECT_EQ(err.Msg, common.Msg); // too short: the same message as any text that is
        }
    }
}

TEST(QueryCallUrls, TheDescriptionRule)
{
    QString message;
    // Exactly 512 characters are the longest description accepted; the next line tries one more.
    EXPECT_TRUE(TQueryCallExtUrl::CheckDescription(QString(512, QLatin1Char('d')), message));
    EXPECT_FALSE(TQueryCallExtUrl::CheckDescription(QString(513, QLatin1Char('d')), message));
    // Looked at before the next call, because message is reused.
    EXPECT_FALSE(message.isEmpty());
    EXPECT_TRUE(TQueryCallExtUrl::CheckDescription(QString(), message));
    // A tab is refused here, although the values of query data rows may contain one.
    EXPECT_FALSE(TQueryCallExtUrl::CheckDescription(QStringLiteral("tab\there"), message));
}

TEST_F(QueryDataTest, UrlsAreReadAndAnInsertTakesItsId)
{
    TQueryCallExtUrlList &urls = Bed.Flows().GetQueryCallExtUrls();
    ASSERT_EQ(urls.Count(), 2);
    EXPECT_EQ(urls.FindUrl(1)->Address(), QStringLiteral("https://credit.example.com/v1/check"));
    // A URL has no separate display name; its address is shown.
    EXPECT_EQ(urls.FindUrl(1)->GuiName(), urls.FindUrl(1)->Address());
    EXPECT_EQ(urls.FindUrl(1)->Description(), QStringLiteral("Credit bureau"));
    // The id is 0 until the insert returns one, and the description comes before the address.
    auto *url = new TQueryCallExtUrl(0, QStringLiteral("Order status"), QStringLiteral("https://o.example.com/s"));
    urls.Add(url);
    ASSERT_NO_THROW(url->SaveToDB());
    EXPECT_EQ(url->Id(), 3);
    EXPECT_TRUE(url->IsSaved());
    url->SetDescription(QStringLiteral("Orders"));
    ASSERT_NO_THROW(url->SaveToDB());
    // Both fields are read back under id 3: the second save updated the inserted row and kept the
    // address while replacing the description.
    EXPECT_EQ(Bed.Server.Value(QStringLiteral("SELECT url_address || '|' || url_description FROM "
                                              "query_call_ext_url WHERE url_id = 3")),
              QStringLiteral("https://o.example.com/s|Orders"));
}
