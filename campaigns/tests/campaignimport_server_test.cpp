// The record import against the test server: the stored import configuration read, saved and refused,
// the check before an import, lines turned into records, records added and closed with the results
// the server's state gives, and the limits of a file's reading.
#include "campaignbed_helper.h"
#include "importpython_helper.h"

#include "base/exceptions.h"
#include "campaigns/callrecord.h"
#include "campaigns/campaignimport.h"
#include "campaigns/importfiles.h"
#include "campaigns/importrecordtext.h"
#include "model/task.h"
#include "model/udata.h"
#include "model/valueset.h"
#include "shell/core/delimited.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

// The keys the import knows, made campaign keys of the area "nor" and keys of northSales.
const char *const ImportKeys[][2] = {
    {"phoneNumber1", "Phone number 1"}, {"phoneNumber2", "Second phone number"},
    {"phoneNumber3", "Phone number 3"}, {"outgoingAddress", "Outgoing address"},
    {"prio", "Priority"},                {"Errand", "Errand"},
    {"outboundRecordStatus", "Record status"}, {"dateTimeStart", "Start time"},
    {"storeTime", "Store time"},         {"customerId", "Customer id"},
    {"customerName", "Customer name"},   {"predefTargetAgentName", "Target agent"},
    {"dynamicDialingAllowed", "Dynamic dialing"},
};

// Runs the record import from the stored configuration to the records on the test server. A test
// writes a configuration row, loads it as a TCampaignImportConfig, turns lines or whole files into
// import records and sends or closes them; the outcome is a result code in the record, and SQL
// shows what the server kept. The configuration reads its row while it is loaded, so the row has
// to be stored first. A record keeps working with its configuration after it was built, so the
// configuration has to outlive it. Bed, the temporary directory and the loaded campaigns are
// shared by the helpers.
class CampaignImport : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Bed.Ready()) << Bed.Error().toStdString();
        ASSERT_TRUE(Dir.isValid());
        // INSERT OR IGNORE leaves a key that the server already has as it is, with its own
        // description, and adds the others. The rows go in before the campaigns are loaded below.
        for (const auto &key : ImportKeys) {
            const QVariantMap p{{QStringLiteral("k"), QString::fromLatin1(key[0])},
                                {QStringLiteral("d"), QString::fromLatin1(key[1])}};
            Bed.Exec(QStringLiteral("INSERT OR IGNORE INTO udata (udata_key, gui_description) VALUES (:k, :d)"), p);
            Bed.Exec(QStringLiteral("INSERT OR IGNORE INTO campaign_udata (orgarea_name, udata_key, valid_for_call_rec) "
                                    "VALUES ('nor', :k, 1)"),
                     p);
            // norOld needs the keys as well, because the add test reads a configuration of that
            // campaign too, with a phone number mapped.
            for (const char *campaign : {"northSales", "norOld"})
                Bed.Exec(QStringLiteral("INSERT OR IGNORE INTO campaign_udata_key (campaign_name, udata_key) VALUES "
                                        "(:c, :k)"),
                         {{QStringLiteral("c"), QString::fromLatin1(campaign)}, {QStringLiteral("k"), p.value("k")}});
        }
        // Campaigns and Sales point into the list that Bed returns and are not deleted here. They
        // are set after the key rows are in place.
        Campaigns = &Bed.Load(Bed.North());
        Sales = Campaigns->FindCampaign(QStringLiteral("northSales"));
        ASSERT_TRUE(Sales);
    }
    void TearDown() override { EXPECT_EQ(Bed.MalformedCalls(), QStringList()); }

    void Store(const QString &Campaign, const QString &Delim, int Skip, const QString &Status, const QString &Errand,
               int Prio, const QString &Mapping)
    {
        // The values go in by position, so their order has to follow the table's columns. OR
        // REPLACE lets a test store a configuration for the same campaign again and again, as the
        // loops over cases do.
        Bed.Exec(QStringLiteral("INSERT OR REPLACE INTO campaign_import_config VALUES (:c, :d, :s, :st, :e, :p, :m)"),
                 {{QStringLiteral("c"), Campaign}, {QStringLiteral("d"), Delim}, {QStringLiteral("s"), Skip},
                  {QStringLiteral("st"), Status}, {QStringLiteral("e"), Errand}, {QStringLiteral("p"), Prio},
                  {QStringLiteral("m"), Mapping}});
    }
    // The configuration of northSales as the server holds it.
    std::unique_ptr<TCampaignImportConfig> Load(TCampaign *Campaign = nullptr)
    {
        // Without a batch the constructor asks the server itself, so a failed load throws here and
        // leaves no object. Null stands for northSales; a default argument cannot name the member
        // Sales. Two calls give two independent objects, which the comparison after a save needs.
        return std::make_unique<TCampaignImportConfig>(Campaign ? Campaign : Sales);
    }
    // A ";" configuration of northSales with errand 5 and the mapping.
    std::unique_ptr<TCampaignImportConfig> Configured(const QString &Mapping, int Skip = 0)
    {
        // Replaces the row first and then reads it, so the result has passed through the server.
        // The mapping text is a list of key and column pairs with columns counted from 1:
        // "phoneNumber1~1~customerName~2" takes the number from the first field and the name from
        // the second.
        Store(QStringLiteral("northSales"), QStringLiteral(";"), Skip, QStringLiteral("open"), QStringLiteral("5"), 5,
              Mapping);
        return Load();
    }
    QString File(const QString &Name) const { return Dir.filePath(Name); }
    QString WriteCsv(const QString &Name, const QList<QStringList> &Rows, const QString &Encoding = "utf-8")
    {
        const QString path = File(Name);
        EXPECT_TRUE(WriteCsvWithPython(path, Rows, QStringLiteral(";"), Encoding));
        return path;
    }
    // Lines as they stand, written as bytes.
    QString WriteBytes(const QString &Name, const QByteArray &Bytes)
    {
        // Opened without text mode, so line ends and NUL bytes reach the disk as given. The file
        // is closed when f goes out of scope at the return, and the caller can read the whole
        // content at once.
        QFile f(File(Name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Bytes);
        return f.fileName();
    }
    std::unique_ptr<TCampaignImportRecord> Record(TCampaignImportConfig &Config, const QString &Line)
    {
        // The line number is 0 for these single lines. The record gets a pointer to Config, so
        // Config has to live as long as the record does.
        return std::make_unique<TCampaignImportRecord>(&Config, 0, Line);
    }
    QString StoredStatus(int Id)
    {
        return Bed.Value(QStringLiteral("SELECT record_status FROM campaign_record WHERE record_id = :id"),
                         {{QStringLiteral("id"), Id}});
    }
    int AddStored(const QString &Campaign, const QString &Phone, const QString &Status,
                  const QString &CustomerId = QString(), const QString &Feedback = QString())
    {
        // A null Feedback is stored as an empty text, not as NULL. The new record's id is then
        // read as the highest one in the table, which holds because nothing else inserts between
        // the two statements. The customer id is a row of its own in the value table and is
        // written just when there is one.
        Bed.Exec(QStringLiteral("INSERT INTO campaign_record (campaign_name, record_status, phone_number1, latest_feedback) "
                                "VALUES (:c, :s, :p, :f)"),
                 {{QStringLiteral("c"), Campaign}, {QStringLiteral("s"), Status}, {QStringLiteral("p"), Phone},
                  {QStringLiteral("f"), Feedback.isNull() ? QStringLiteral("") : Feedback}});
        const int id = Bed.Value(QStringLiteral("SELECT MAX(record_id) FROM campaign_record")).toInt();
        if (!CustomerId.isEmpty())
            Bed.Exec(QStringLiteral("INSERT INTO campaign_record_value VALUES (:id, 'customerId', :v)"),
                     {{QStringLiteral("id"), id}, {QStringLiteral("v"), CustomerId}});
        return id;
    }

    TCampaignBed Bed;
    QTemporaryDir Dir;
    TCampaignList *Campaigns = nullptr;
    TCampaign *Sales = nullptr;
};

// ---- The configuration ------------------------------------------------------------------------------------

struct TStoredCase
{
    // False means that the table stays empty for the case. Its other input fields are then without
    // effect, and the Want fields give the defaults of a campaign that was never configured.
    bool Stored;
    const char *Delim;
    int Skip;
    const char *Status;
    const char *Errand;
    int Prio;
    const char *Mapping;
    QChar WantDelim;
    int WantSkip;
    int WantPrio;
    const char *WantStatus;
    const char *WantMapping;
    int WantCheck; // without an input file
};

TEST_F(CampaignImport, TheStoredConfigurationIsRead)
{
    // An empty delimiter becomes a tab and an empty status "open". "abc" is no import key, so
    // "prio~3~abc~4~phoneNumber1~2" loses that pair together with its column and keeps the others
    // in order. The first case lacks both a phone column and an errand and answers 4, so the phone
    // column is asked for before the errand; the last lacks the errand alone and answers 5.
    const TStoredCase cases[] = {
        // Never configured: every out-parameter null.
        {false, "", 0, "", "", 0, "", u'\t', 0, 5, "open", "", 4},
        {true, ";", 2, "paused", "5", 3, "prio~3~abc~4~phoneNumber1~2", u';', 2, 3, "paused", "prio~3~phoneNumber1~2", 0},
        {true, "", 1, "", "7", 9, "phoneNumber2~1", u'\t', 1, 9, "open", "phoneNumber2~1", 0},
        {true, ",", 0, "open", "", 5, "phoneNumber1~1", u',', 0, 5, "open", "phoneNumber1~1", 5},
    };
    for (const TStoredCase &c : cases) {
        SCOPED_TRACE(c.Mapping);
        // Clears the row of the case before, without which the case that has no stored row would
        // read that one.
        Bed.Exec(QStringLiteral("DELETE FROM campaign_import_config"));
        if (c.Stored)
            Store(QStringLiteral("northSales"), QString::fromLatin1(c.Delim), c.Skip, QString::fromLatin1(c.Status),
                  QString::fromLatin1(c.Errand), c.Prio, QString::fromLatin1(c.Mapping));
        auto config = Load();
        EXPECT_EQ(config->DBName(), QStringLiteral("northSales"));
        EXPECT_EQ(config->GuiName(), QStringLiteral("North sales"));
        EXPECT_EQ(config->Owner(), Sales);
        EXPECT_EQ(config->Delimiter(), c.WantDelim);
        EXPECT_EQ(config->SkipRows(), c.WantSkip);
        EXPECT_EQ(config->DefaultPrio(), c.WantPrio);
        EXPECT_EQ(config->DefaultStatus(), QString::fromLatin1(c.WantStatus));
        EXPECT_EQ(config->DefaultErrand(), c.Stored ? QString::fromLatin1(c.Errand) : QString());
        EXPECT_EQ(config->Mappings().GetMappingText(), QString::fromLatin1(c.WantMapping));
        EXPECT_TRUE(config->IsSaved());
        TCampaignImportRecordList records;
        QString names;
        // With a null input the check looks at the configuration alone and reads no lines.
        EXPECT_EQ(config->Check(nullptr, TCampaignImportConfig::ImportLineLimit, records, names), c.WantCheck);
    }
    auto config = Load();
    // The server lists storeTime; the client never imports it.
    EXPECT_TRUE(config->ImportKeys().FindKey(QStringLiteral("customerId")));
    EXPECT_FALSE(config->ImportKeys().FindKey(QStringLiteral("storeTime")));
    EXPECT_TRUE(config->ImportKeys().IsSaved());
    // The status values and the area's errands.
    ASSERT_TRUE(config->StatusValues());
    EXPECT_EQ(config->FindStatus(QStringLiteral("paused"))->GuiName(), QStringLiteral("Paused"));
    EXPECT_EQ(config->FindStatus(QStringLiteral("open"))->GuiName(), QStringLiteral("Open"));
    EXPECT_EQ(config->Errands().Count(), 2);
    EXPECT_EQ(config->FindErrand(QStringLiteral("7"))->GuiName(), QStringLiteral("Complaint"));
    // The load is a single request of four calls. The stored configuration comes last in it,
    // behind the keys and the errands that its mapping and its default errand refer to.
    EXPECT_EQ(Bed.Requests().last(), QStringLiteral("v1/batch: CampaignUdataGetForImport2, GetAllErrands, "
                                                     "SubareaObjectGet, CampaignImportConfigGet2"));
}

TEST_F(CampaignImport, AFailedLoadRaisesAndLeavesTheSkipRowsUnset)
{
    // A column that is no number.
    Store(QStringLiteral("northSales"), QStringLiteral(";"), 2, QStringLiteral("open"), QStringLiteral("5"), 5,
          QStringLiteral("phoneNumber1~2~prio~x"));
    {
        // Given a batch, the constructor sends nothing yet. The failure comes out of Execute, so
        // the object still exists afterwards and its state can be looked at; with a load in the
        // constructor there would be nothing left to ask.
        std::unique_ptr<IBatchCallList> batch = NewBatchCallList();
        TCampaignImportConfig config(Sales, batch.get());
        try {
            batch->Execute(bmBatch, false);
            ADD_FAILURE() << "no exception";
        } catch (const ERQDatabaseException &e) {
            EXPECT_EQ(e.ProcedureName(), QStringLiteral("LoadOK"));
            EXPECT_EQ(e.SPName(), QStringLiteral("CampaignImportConfigGet2"));
            EXPECT_EQ(e.ParamText(), QStringLiteral("campaign_name=northSales"));
            EXPECT_EQ(e.Module(), QStringLiteral("TCampaignImportConfig"));
        }
        // -1 marks a configuration whose load did not succeed. The check answers it with 3, the
        // code for the skip rows, so an import cannot start from it.
        EXPECT_EQ(config.SkipRows(), -1);
        TCampaignImportRecordList records;
        QString names;
        EXPECT_EQ(config.Check(nullptr, TCampaignImportConfig::ImportLineLimit, records, names), 3);
    }
    // The status key missing among the campaign's keys.
    Bed.Exec(QStringLiteral("DELETE FROM campaign_udata_key WHERE campaign_name = 'northSales' AND "
                            "udata_key = 'outboundRecordStatus'"));
    // The campaigns are loaded again after the key was deleted, and the configuration is built
    // from the fresh campaign rather than from Sales, which was loaded while the key was still
    // there.
    TCampaignList &fresh = Bed.Load(Bed.North());
    try {
        TCampaignImportConfig config(fresh.FindCampaign(QStringLiteral("northSales")));
        ADD_FAILURE() << "no exception";
    } catch (const ERQDatabaseException &e) {
        ADD_FAILURE() << e.Message().toStdString();
    } catch (const ERQException &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("northSales: outboundRecordStatus key not present in Udata list"));
        EXPECT_EQ(e.ProcedureName(), QStringLiteral("CampaignImportConfigGet2"));
        EXPECT_EQ(e.Module(), QStringLiteral("TCampaignImportConfig"));
    }
}

TEST_F(CampaignImport, ASavedConfigurationReadsBackEqual)
{
    // Nothing is stored for northSales at this point, so the object starts from the defaults and
    // the save has to create the row.
    auto config = Load();
    config->SetDelimiter(u'|');
    config->SetSkipRows(3);
    config->SetDefaultPrio(2);
    config->SetDefaultStatus(QStringLiteral("paused"));
    config->SetDefaultErrand(QStringLiteral("7"));
    config->Mappings().SetMappingText(QStringLiteral("phoneNumber1~1~customerId~4~Errand~2"));
    EXPECT_TRUE(config->IsChanged());
    config->SaveToDB(true);
    EXPECT_TRUE(config->IsSaved());
    auto again = Load();
    EXPECT_TRUE(again->Equals(config.get()));
    EXPECT_EQ(again->Mappings().GetMappingText(), QStringLiteral("phoneNumber1~1~customerId~4~Errand~2"));
    // Item 1 is the second mapping, customerId. Its column goes from 4 to 5, which is enough to
    // make the two configurations differ, and the second save has to bring that 5 to the server.
    again->Mappings().GetItem(1)->SetColumn(5);
    EXPECT_FALSE(again->Equals(config.get()));
    // Saved again without a change mark: the call is sent all the same.
    Bed.ClearCalls();
    again->SaveToDB(true);
    EXPECT_EQ(Bed.Calls(), QStringList{QStringLiteral("CampaignImportConfigChange2")});
    EXPECT_EQ(Bed.Value(QStringLiteral("SELECT mapping_list FROM campaign_import_config")),
              QStringLiteral("phoneNumber1~1~customerId~5~Errand~2"));
}

struct TRefusalCase
{
    const char *Mapping;
    int Code;
    // Counts the elements of the mapping text from 0, keys and columns alike. In
    // "phoneNumber1~2~nokey~3" the key "nokey" is element 2, in the second case the repeated
    // phoneNumber1 is element 4, and in the last the column "0" is element 3.
    int FailingElement;
};

TEST_F(CampaignImport, ARefusedSaveRaisesAndStaysUnsaved)
{
    // The stored row has 0 skip rows while the saves below try 7 and then 4. A 0 read back
    // afterwards shows that a refused save left the row alone.
    Store(QStringLiteral("northSales"), QStringLiteral(";"), 0, QStringLiteral("open"), QStringLiteral("5"), 5,
          QStringLiteral("phoneNumber1~1"));
    const TRefusalCase cases[] = {
        {"phoneNumber1~2~nokey~3", 4, 2}, // no import key of the campaign
        {"phoneNumber1~2~prio~3~phoneNumber1~4", 5, 4},
        {"phoneNumber1~2~prio~0", 6, 3},
    };
    for (const TRefusalCase &c : cases) {
        SCOPED_TRACE(c.Mapping);
        auto config = Load();
        config->SetSkipRows(7);
        // The mapping goes out as it stands, whatever keys it names.
        config->Mappings().Clear();
        const QStringList items = QString::fromLatin1(c.Mapping).split(u'~');
        // Walks the text in steps of two, a key and its column, and adds them directly. Going
        // through a load would not do, because that drops a key the campaign does not have, and
        // the server would have nothing to refuse.
        for (qsizetype i = 0; i + 1 < items.size(); i += 2)
            config->Mappings().AddMapping(TUdata(QString(), items[i], items[i]), items[i + 1].toInt());
        try {
            config->SaveToDB(true);
            ADD_FAILURE() << "no exception";
        } catch (const ERQDatabaseException &e) {
            EXPECT_EQ(e.ErrorCode(), c.Code);
            EXPECT_EQ(e.ProcedureName(), QStringLiteral("BatchMod"));
            EXPECT_EQ(e.SPName(), QStringLiteral("CampaignImportConfigChange2"));
            EXPECT_TRUE(e.ParamText().contains(QStringLiteral("Error index=%1").arg(c.FailingElement)))
                << e.ParamText().toStdString();
            EXPECT_TRUE(e.ParamText().startsWith(QStringLiteral("campaign_name=\"northSales\", Delimiter=\";\", "
                                                                "SkipRows=7")))
                << e.ParamText().toStdString();
        }
        // After a refusal the object keeps its change mark and its values, so they are not taken
        // for stored ones.
        EXPECT_TRUE(config->IsChanged());
        EXPECT_EQ(Bed.Value(QStringLiteral("SELECT import_skip_rows FROM campaign_import_config")), QStringLiteral("0"));
    }
    // Another refusal of the server raises too, and nothing is stored.
    auto config = Load();
    config->SetSkipRows(4);
    // The injected fault makes the server answer code 1 to a configuration that is in order. This
    // shows that the exception does not depend on one of the three mapping codes.
    Bed.Host().InjectFault(QStringLiteral("CampaignImportConfigChange2"),
                           TSpFault{1, false, QStringLiteral("refused"), 0, 1});
    EXPECT_THROW(config->SaveToDB(true), ERQDatabaseException);
    EXPECT_TRUE(config->IsChanged());
    EXPECT_EQ(Bed.Value(QStringLiteral("SELECT import_skip_rows FROM campaign_import_config")), QStringLiteral("0"));
}

// ---- The check --------------------------------------------------------------------------------------------

struct TCheckCase
{
    const char *Name;
    // Runs on the configuration after it was read from the server, so it can set states the stored
    // row does not have, such as a null delimiter or -1 skip rows.
    std::function<void(TCampaignImportConfig &)> Change;
    const char *File; // none, "missing", or a file of the fixture
    int Limit;
    int Code;
    const char *Names;
};

TEST_F(CampaignImport, TheCheckAnswersTheFirstFailingTest)
{
    // One valid number in two lines is enough for the check to pass. In the file below neither
    // "12" nor "abc" is a valid number, and the answer is 6.
    const QString good = WriteCsv(QStringLiteral("good.csv"), {{"0701234567", "Anna"}, {"x", "Bo"}});
    const QString invalid = WriteCsv(QStringLiteral("invalid.csv"), {{"12", "Anna"}, {"abc", "Bo"}});
    const QString empty = WriteBytes(QStringLiteral("empty.csv"), QByteArray());
    QByteArray many;
    // One line more than the limit, the smallest file that counts as too large. With the limit of
    // 20 the same file passes.
    for (int i = 0; i < TCampaignImportConfig::ImportLineLimit + 1; ++i)
        many += "0701234567;n\r\n";
    const QString large = WriteBytes(QStringLiteral("large.csv"), many);
    // The length has to be given, since a QByteArray made from the literal alone would end at the
    // NUL. The first line has 14 bytes and the second, with the NUL, 16, which makes the 30.
    const QString nul = WriteBytes(QStringLiteral("nul.csv"), QByteArray("0701234567;a\r\n0701234568;b\0c\r\n", 30));
    // Gives back a function that puts Text in place of the stored mapping. It keeps the pointer
    // alone, which is enough for the string literals passed here.
    const auto mapping = [](const char *Text) {
        return [Text](TCampaignImportConfig &c) { c.Mappings().SetMappingText(QString::fromLatin1(Text)); };
    };
    const auto keep = [](TCampaignImportConfig &) {};
    // In the case "duplicates" phoneNumber1 stands in the mapping three times and customerName
    // twice, and the answer names each of them once, by display name and separated by a comma. The
    // column 0 of "column unset" stands for a mapping without a column. The cases without a file
    // name test the configuration alone.
    const TCheckCase cases[] = {
        {"no phone", mapping("outgoingAddress~1~prio~2"), nullptr, 50000, 4, ""},
        {"duplicates", mapping("phoneNumber1~1~phoneNumber1~2~customerName~3~phoneNumber1~4~customerName~5"), nullptr,
         50000, 1, "Phone number 1,Customer name"},
        {"no delimiter", [](TCampaignImportConfig &c) { c.SetDelimiter(QChar()); }, nullptr, 50000, 2, ""},
        {"skip rows", [](TCampaignImportConfig &c) { c.SetSkipRows(-1); }, nullptr, 50000, 3, ""},
        {"column unset", mapping("phoneNumber1~1~customerName~0"), nullptr, 50000, 8, ""},
        {"no errand", [](TCampaignImportConfig &c) { c.SetDefaultErrand(QString()); }, nullptr, 50000, 5, ""},
        {"no file", keep, nullptr, 50000, 0, ""},
        {"file missing", keep, "missing", 50000, 7, ""},
        {"too large", keep, "large", 50000, 9, ""},
        {"read error", keep, "nul", 50000, 10, ""},
        {"fit", keep, "good", 50000, 0, ""},
        // A phone column that gives no valid number asks for another mapping, not for a phone column.
        {"no valid number", keep, "invalid", 50000, 6, ""},
        {"no lines", keep, "empty", 50000, 6, ""},
        {"large at the preview", keep, "large", 20, 0, ""},
    };
    for (const TCheckCase &c : cases) {
        SCOPED_TRACE(c.Name);
        auto config = Configured(QStringLiteral("phoneNumber1~1~customerName~2"));
        c.Change(*config);
        std::unique_ptr<TInputFileHandler> input;
        if (c.File) {
            const QString which = QString::fromLatin1(c.File);
            // "missing" is a path in the fixture's directory that is not written, so opening it
            // has to fail. A name that none of the comparisons knows falls through to the empty
            // file.
            input = std::make_unique<TInputFileHandler>(which == "missing" ? File(QStringLiteral("none.csv"))
                                                        : which == "large" ? large
                                                        : which == "nul"   ? nul
                                                        : which == "good"  ? good
                                                        : which == "invalid" ? invalid
                                                                             : empty);
        }
        TCampaignImportRecordList records;
        QString names;
        EXPECT_EQ(config->Check(input.get(), c.Limit, records, names), c.Code);
        EXPECT_EQ(names, QString::fromLatin1(c.Names));
        if (c.Limit == 20) {
            EXPECT_EQ(records.Count(), 20);
        }
    }
    // A code has two texts: the plain one for the configuration and the one for an import, which
    // puts "File format: " in front. The codes 9 and 10 use the texts of the import results 30 and
    // 31, so both ways of reporting read the same. Code 0 has no text.
    EXPECT_EQ(ImportCheckFormatText(3), QStringLiteral("Skip row count must be larger than 0"));
    EXPECT_EQ(ImportCheckImportText(3), QStringLiteral("File format: Skip row count must be larger than 0"));
    EXPECT_EQ(ImportCheckImportText(9), ImportResultText(30));
    EXPECT_EQ(ImportCheckImportText(10), ImportResultText(31));
    EXPECT_EQ(ImportCheckFormatText(0), QString());
}

// ---- Lines to records ---------------------------------------------------------------------------------------

struct TSplitCase
{
    const char *Line;
    char16_t Delimiter;
    QStringList Fields;
};

TEST(CampaignImportLines, SplittingALine)
{
    // A quote opens a quoted field just as the field's first character. In "a; \"b;c\";d" a blank
    // comes first, so the quotes are plain text and the line has four fields. Inside a quoted
    // field a doubled quote gives one, an unclosed one runs to the end of the line, and text after
    // the closing quote is appended. Blanks and control characters at the ends are cut off, inside
    // quotes too. An empty line has no field, while ";" has two.
    const TSplitCase cases[] = {
        {"a;\"b;c\";d", u';', {"a", "b;c", "d"}},
        {"\"x\"\"y\";z", u';', {"x\"y", "z"}},
        {"ab\"c;d", u';', {"ab\"c", "d"}},
        {";", u';', {"", ""}},
        {"a; \"b;c\";d", u';', {"a", "\"b", "c\"", "d"}},
        {"", u';', {}},
        {"\"  a  \";b", u';', {"a", "b"}},
        {"\"a;b", u';', {"a;b"}},
        {"\"ab\"cd;e", u';', {"abcd", "e"}},
        {"a\t\tb\t", u'\t', {"a", "", "b", ""}},
        {" x \x01; y", u';', {"x", "y"}},
    };
    for (const TSplitCase &c : cases) {
        // Starts with an old entry, because the function has to replace the content of the list
        // and not append to it.
        QStringList fields{"left over"};
        SplitRecordImportLine(QString::fromLatin1(c.Line), QChar(c.Delimiter), fields);
        EXPECT_EQ(fields, c.Fields) << c.Line;
    }
    QString text = "x";
    // Columns count from 1. Column 0 and column 3 of two fields give false, and the text is
    // emptied so that a value from an earlier call cannot pass for this column's.
    EXPECT_FALSE(GetImportColumn({"a", "b"}, 0, text));
    EXPECT_EQ(text, QString());
    EXPECT_FALSE(GetImportColumn({"a", "b"}, 3, text));
    EXPECT_TRUE(GetImportColumn({"a", "b"}, 2, text));
    EXPECT_EQ(text, QStringLiteral("b"));
}

TEST_F(CampaignImport, LinesBecomeRecords)
{
    auto config = Configured(QStringLiteral("phoneNumber1~1~phoneNumber2~5~prio~2~Errand~3~dateTimeStart~4~"
                                            "dateTimeStart~6~customerId~7~outboundRecordStatus~8"));
    // A phone column beyond the line: 7, that mapping's line error, and every mapping still stored.
    {
        // Four fields for a mapping that reaches to column 8. The second number is mapped to
        // column 5, so its mapping, item 1, fails with 7. The fields that are there are stored in
        // spite of that, and customerId from column 7 becomes a pair with an empty value.
        auto r = Record(*config, QStringLiteral("0701234567;3;Order;20270101 08:00:00"));
        EXPECT_EQ(r->Result(), irInvalidPhone);
        EXPECT_EQ(r->FailingMapping(), 1);
        EXPECT_EQ(config->Mappings().GetItem(1)->LineError(), 7);
        EXPECT_EQ(config->Mappings().GetItem(0)->LineError(), 0);
        EXPECT_EQ(r->GetPhone(1), QStringLiteral("0701234567"));
        EXPECT_EQ(r->GetPrioText(), QStringLiteral("3"));
        EXPECT_EQ(r->GetStartTimeText(), QStringLiteral("20270101 08:00:00"));
        EXPECT_TRUE(r->StartValid());
        EXPECT_EQ(r->Pairs(), QStringList{QStringLiteral("customerId=")});
    }
    // The next line clears the line errors.
    auto fit = Record(*config, QStringLiteral("0701234567;9;7;;x;20270230 08:00:00;id;Paused"));
    EXPECT_EQ(fit->Result(), irLineOk);
    EXPECT_EQ(config->Mappings().GetItem(1)->LineError(), 0);
    // The errand by its key, the status by its display name, the second start time (no valid date).
    EXPECT_EQ(fit->GetErrand()->DBName(), QStringLiteral("7"));
    EXPECT_EQ(fit->GetStatus()->DBName(), QStringLiteral("paused"));
    EXPECT_EQ(fit->GetStartTimeText(), QStringLiteral("20270230 08:00:00"));
    EXPECT_FALSE(fit->StartValid());
    EXPECT_EQ(fit->GetPrioText(), QStringLiteral("9"));
    struct TNumbersCase
    {
        const char *Line;
        int Result;
    };
    // The numbers of columns 1 and 5 are judged together. Two empty ones, "12" with "0701", or
    // "abc" give 7. An empty first number with 0701234567 as the second gives 29, so one valid
    // number in either column is enough.
    for (const TNumbersCase &c : {TNumbersCase{";1;;;;", 7}, TNumbersCase{"12;1;;;0701;", 7},
                                  TNumbersCase{"abc;1;;;;", 7}, TNumbersCase{";1;;;0701234567;", 29}}) {
        EXPECT_EQ(Record(*config, QString::fromLatin1(c.Line))->Result(), c.Result) << c.Line;
    }
    // Priorities outside 1..9 and texts fall back to the default; the errand by display name, the default
    // errand and status without one.
    struct TPrioCase
    {
        const char *Prio;
        const char *Sent;
    };
    for (const TPrioCase &c : {TPrioCase{"0", "5"}, TPrioCase{"10", "5"}, TPrioCase{"x", "5"}, TPrioCase{"9", "9"}}) {
        // The line ends before column 5, so the record fails for its second number. The other
        // fields are filled all the same, which is what the checks here rely on.
        auto r = Record(*config, QStringLiteral("0701234567;%1;Complaint").arg(QString::fromLatin1(c.Prio)));
        EXPECT_EQ(r->GetPrioText(), QString::fromLatin1(c.Sent)) << c.Prio;
        EXPECT_EQ(r->GetErrand()->DBName(), QStringLiteral("7"));
        EXPECT_EQ(r->GetStatus()->DBName(), QStringLiteral("open"));
    }
    EXPECT_EQ(Record(*config, QStringLiteral("0701234567;1;Nothing"))->GetErrand()->DBName(), QStringLiteral("5"));
    // The first non-empty start time wins.
    auto second = Record(*config, QStringLiteral("0701234567;1;;;;20270102 09:00:00"));
    EXPECT_EQ(second->GetStartTimeText(), QStringLiteral("20270102 09:00:00"));
    EXPECT_TRUE(second->StartValid());
    // Escaped in the list, raw in the pairs.
    auto escaped = Record(*config, QStringLiteral("0701234567;1;;;;;A~1\\b"));
    EXPECT_EQ(escaped->GetKeyValueText(), QStringLiteral("customerId~A\\~1\\\\b"));
    EXPECT_EQ(escaped->GetKeyValue(QStringLiteral("customerId")), QStringLiteral("A~1\\b"));
    // More pairs set later: each read back whole and in order, each value escaped on its own.
    escaped->SetField(QStringLiteral("note"), QStringLiteral("x~y=z"));
    // An empty value keeps its place as "empty~" at the end of the text, or the number of keys and
    // values would no longer match. GetKeyValue compares whole keys: "customer" does not find
    // customerId.
    escaped->SetField(QStringLiteral("empty"), QString());
    EXPECT_EQ(escaped->Pairs(), (QStringList{"customerId=A~1\\b", "note=x~y=z", "empty="}));
    EXPECT_EQ(escaped->GetKeyValueText(), QStringLiteral("customerId~A\\~1\\\\b~note~x\\~y=z~empty~"));
    EXPECT_EQ(escaped->GetKeyValue(QStringLiteral("note")), QStringLiteral("x~y=z"));
    EXPECT_EQ(escaped->GetKeyValue(QStringLiteral("empty")), QString());
    EXPECT_EQ(escaped->GetKeyValue(QStringLiteral("customer")), QString());
    // S and D stand in for the store time and the default start time. This line has no start time
    // of its own and gets D; the record "second" keeps its 20270102 09:00:00. Both times come
    // before the line's own pairs.
    auto example = Record(*config, QStringLiteral("0701234567;1;;;;;A~1"));
    EXPECT_EQ(example->GetKeyValueList(QStringLiteral("S"), QStringLiteral("D")),
              QStringLiteral("storeTime~S~dateTimeStart~D~customerId~A\\~1"));
    EXPECT_EQ(second->GetKeyValueList(QStringLiteral("S"), QStringLiteral("D")),
              QStringLiteral("storeTime~S~dateTimeStart~20270102 09:00:00~customerId~"));

    // Sent, the record on the server holds the raw value.
    example->Send(false, QStringLiteral("20261217 10:00:00"), QStringLiteral("20261218 08:00:00"));
    EXPECT_EQ(example->Result(), irImported);
    TCallRecordList list(Bed.North(), Bed.Keys());
    ASSERT_EQ(list.SearchCampaignRecords(Sales, QStringLiteral("open"), QString(), QStringLiteral("AND"), 10), 1);
    EXPECT_EQ(list.GetItem(0)->GetStatusText(), QStringLiteral("open"));
    EXPECT_EQ(Bed.Value(QStringLiteral("SELECT udata_value FROM campaign_record_value WHERE udata_key = 'customerId' "
                                       "AND record_id = :id"),
                        {{QStringLiteral("id"), list.GetItem(0)->GetId()}}),
              QStringLiteral("A~1"));
    // Read without a record id, so it relies on the record just sent being the one in the table.
    // The errand 5 is the configuration's default, the priority 1 comes from column 2 of the line,
    // and the pointer 1 names the first number.
    EXPECT_EQ(Bed.Value(QStringLiteral("SELECT errand || ' ' || prio || ' ' || phone_number1 || ' ' || "
                                       "phone_number_pointer FROM campaign_record")),
              QStringLiteral("5 1 0701234567 1"));
}

// ---- Adding and closing -------------------------------------------------------------------------------------

TEST_F(CampaignImport, AddResultsAsTheServerGivesThem)
{
    auto config = Configured(QStringLiteral("phoneNumber1~1~phoneNumber2~2"));
    // The pointer names the first number there is.
    auto second = Record(*config, QStringLiteral(";0709999999"));
    second->Send(false, QStringLiteral("20261217 10:00:00"), QStringLiteral("20261218 08:00:00"));
    EXPECT_EQ(second->Result(), 0);
    EXPECT_EQ(Bed.Value(QStringLiteral("SELECT phone_number_pointer FROM campaign_record")), QStringLiteral("2"));

    TCampaignImportRecordList records;
    const QString file = WriteCsv(QStringLiteral("dup.csv"), {{"0701234567", ""}, {"0701234567", ""}, {"0701234567", ""}});
    TInputFileHandler input(file);
    records.ReadFile(config.get(), &input, 50000);
    ASSERT_EQ(records.Count(), 3);
    EXPECT_EQ(records.Counter(irLineOk), 3);
    // The parameters hold for the SendRecord calls that follow, not for the records. The first two
    // lines are sent without duplicates, and the third, with the same number, is accepted after
    // the switch to true.
    records.SetRunParameters(false, QStringLiteral("20261217 10:00:00"), QStringLiteral("20261218 08:00:00"));
    records.SendRecord(0);
    records.SendRecord(1); // a duplicate number: the server's 15 (first number)
    records.SetRunParameters(true, QStringLiteral("20261217 10:00:00"), QStringLiteral("20261218 08:00:00"));
    records.SendRecord(2);
    EXPECT_EQ(records.GetItem(0)->Result(), 0);
    EXPECT_EQ(records.GetItem(1)->Result(), 15);
    EXPECT_EQ(records.GetItem(2)->Result(), 0);
    // Sending moves a record from one counter to another. The three lines start under irLineOk;
    // two go to 0 and one to 15, which leaves irLineOk at 0 and the sum at 3.
    EXPECT_EQ(records.Counter(0), 2);
    EXPECT_EQ(records.Counter(15), 1);
    EXPECT_EQ(records.Counter(irLineOk), 0);

    // A terminated campaign and one the server does not know.
    TCampaign *old = Campaigns->FindCampaign(QStringLiteral("norOld"));
    ASSERT_TRUE(old);
    Store(QStringLiteral("norOld"), QStringLiteral(";"), 0, QStringLiteral("open"), QStringLiteral("5"), 5,
          QStringLiteral("phoneNumber1~1"));
    auto oldConfig = Load(old);
    auto terminated = Record(*oldConfig, QStringLiteral("0701111111"));
    // The default start and store times are empty here. The server answers for the campaign's
    // state: 12 while norOld is there but terminated, and 2 once its row is deleted, although the
    // client's object of the campaign is still the same.
    terminated->Send(false, QString(), QString());
    EXPECT_EQ(terminated->Result(), 12);
    Bed.Exec(QStringLiteral("DELETE FROM campaign WHERE campaign_name = 'norOld'"));
    terminated->Send(false, QString(), QString());
    EXPECT_EQ(terminated->Result(), 2);

    // The codes the test server does not give for a line of the import (its status is always one of the
    // configuration's two, its pointer names a number there is; which keys count as the campaign's
    // configuration, as permanent or as duplicate values the server's own data decides) are kept as well;
    // 22 raises; a request without result gives 28.
    auto r = Record(*config, QStringLiteral("0702222222"));
    // The same record is sent again and again. A record can be repeated, and each answer takes the
    // place of the one before.
    for (int code : {3, 9, 11, 19, 21}) {
        Bed.Host().InjectFault(QStringLiteral("OutboundCampaignAddRecord"), TSpFault{code, false, QString(), 0, 1});
        r->Send(false, QString(), QString());
        EXPECT_EQ(r->Result(), code);
    }
    Bed.Host().InjectFault(QStringLiteral("OutboundCampaignAddRecord"), TSpFault{22, false, QString(), 0, 1});
    EXPECT_THROW(r->Send(false, QString(), QString()), ERQDatabaseException);
    // The code -1 stands for a request that brought no result. It does not throw but becomes
    // irServerException, unlike 22 above, which leaves Send as an exception.
    Bed.Host().InjectFault(QStringLiteral("OutboundCampaignAddRecord"), TSpFault{-1, false, QString(), 0, 1});
    r->Send(false, QString(), QString());
    EXPECT_EQ(r->Result(), irServerException);
    // Through the list a raised call counts as 28.
    Bed.Host().InjectFault(QStringLiteral("OutboundCampaignAddRecord"), TSpFault{22, false, QString(), 0, 1});
    // The exception still reaches the caller, but the list has already noted the outcome for the
    // record. A caller that goes on with the next line therefore finds the failed one counted.
    EXPECT_THROW(records.SendRecord(1), ERQDatabaseException);
    EXPECT_EQ(records.Counter(4), 0);
    EXPECT_EQ(records.Counter(irServerException), 1);
    // An errand the configuration cannot resolve raises before any call.
    config->SetDefaultErrand(QStringLiteral("99"));
    const int calls = Bed.Host().CallCount(QStringLiteral("OutboundCampaignAddRecord"));
    try {
        r->Send(false, QString(), QString());
        ADD_FAILURE() << "no exception";
    } catch (const ERQException &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Task type \"99\" was not found"));
    }
    EXPECT_EQ(Bed.Host().CallCount(QStringLiteral("OutboundCampaignAddRecord")), calls);
}

struct TAddCase
{
    const char *Name;
    const char *Mapping;
    QStringList Fields;
    int Result;
    // The members from here on have defaults, so a case can end after its result. One that needs a
    // later member has to spell out those before it, which is why some cases repeat the two times.
    bool AllowDuplicates = false;
    const char *StoreTime = "20261217 10:00:00";
    const char *StartTime = "20261218 08:00:00";
    std::function<void(TCampaignImportConfig &)> Before = nullptr; // after the configuration was read
    std::function<void()> After = nullptr;                         // puts the server back
};

// Each add result as the server's own checks give it, for a line read from a file and sent through the
// record list; one stored record holds the numbers 0701111111, 0702222222 and 0703333333.
TEST_F(CampaignImport, EachAddResultFromTheServersChecks)
{
    // Makes a function that runs Sql later. It keeps the pointer and does not copy the text, so
    // the text has to live until the case has run: string literals do, and a composed text needs a
    // variable of its own.
    auto exec = [this](const char *Sql) { return [this, Sql] { Bed.Exec(QString::fromLatin1(Sql)); }; };
    QString manyKeys = QStringLiteral("phoneNumber1~1");
    // Gives 44 pairs of customerId. With the store time and the start time that makes 46 keys,
    // while the phone number is not one of them. The server answers 13 and not the 10 of a key
    // mapped twice, so it counts the keys before it looks for repeated ones.
    for (int i = 0; i < 44; ++i)
        manyKeys += QStringLiteral("~customerId~2");
    const QString status = Bed.Value(QStringLiteral("SELECT campaign_status FROM campaign WHERE campaign_name = "
                                                    "'northSales'"));
    // The cases take a plain pointer from this array and from the one below. Both are named
    // variables declared before the cases, because a temporary's text would be gone by the time
    // the case uses it.
    const QByteArray manyKeysText = manyKeys.toLatin1();
    const QByteArray restoreStatus =
        QStringLiteral("UPDATE campaign SET campaign_status = '%1' WHERE campaign_name = 'northSales'")
            .arg(status)
            .toLatin1();
    const TAddCase cases[] = {
        {"fit", "phoneNumber1~1~customerId~2", {"0709000001", "C1"}, 0},
        {"a default start the server cannot read", "phoneNumber1~1", {"0709000002"}, 4, false, "20261217 10:00:00",
         "soon"},
        {"an errand gone from the server", "phoneNumber1~1", {"0709000003"}, 5, false, "20261217 10:00:00",
         "20261218 08:00:00",
         [&](TCampaignImportConfig &) { Bed.Exec(QStringLiteral("DELETE FROM errand WHERE errand_id = '5'")); },
         exec("INSERT INTO errand (errand_id, orgarea_name, errand_desc, vdr_data_storage_days, "
              "vdr_media_storage_days) VALUES ('5', 'nor', 'Order', 30, 10)")},
        {"a default priority out of range", "phoneNumber1~1", {"0709000004"}, 6, false, "20261217 10:00:00",
         "20261218 08:00:00", [](TCampaignImportConfig &c) { c.SetDefaultPrio(0); }},
        {"a second number with letters", "phoneNumber1~1~phoneNumber2~2", {"0709000005", "07-CALL-ME"}, 7},
        {"a target agent there is", "phoneNumber1~1~predefTargetAgentName~2", {"0709000006", "agent1"}, 0},
        {"a target agent nobody is", "phoneNumber1~1~predefTargetAgentName~2", {"0709000007", "nobody"}, 8},
        {"a key mapped twice", "phoneNumber1~1~customerId~2~customerId~3", {"0709000009", "a", "b"}, 10},
        {"a terminated campaign", "phoneNumber1~1", {"0709000010"}, 12, false, "20261217 10:00:00",
         "20261218 08:00:00",
         [&](TCampaignImportConfig &) {
             // The campaign's status is changed on the server, and the client's configuration and
             // campaign stay as loaded. The refusal thus has to come from the server. The status
             // read at the start of the test is written back afterwards for the cases that follow.
             Bed.Exec(QStringLiteral("UPDATE campaign SET campaign_status = 'terminated' WHERE campaign_name = "
                                     "'northSales'"));
         },
         exec(restoreStatus.constData())},
        {"46 keys with the store and start times", manyKeysText.constData(), {"0709000011", "x"}, 13},
        {"a dialling flag other than 0 or 1", "phoneNumber1~1~dynamicDialingAllowed~2", {"0709000012", "2"}, 14},
        {"a dialling flag of 1", "phoneNumber1~1~dynamicDialingAllowed~2", {"0709000013", "1"}, 0},
        {"number 1 stored already", "phoneNumber1~1", {"0701111111"}, 15},
        {"number 1 stored already, duplicates allowed", "phoneNumber1~1", {"0701111111"}, 0, true},
        {"a store time the server cannot read", "phoneNumber1~1", {"0709000014"}, 16, false, "now"},
        {"number 2 stored already", "phoneNumber1~1~phoneNumber2~2", {"0709000015", "0702222222"}, 17},
        {"number 2 stored already, duplicates allowed", "phoneNumber1~1~phoneNumber2~2", {"0709000015", "0702222222"},
         0, true},
        {"number 3 stored already", "phoneNumber1~1~phoneNumber2~2~phoneNumber3~3",
         {"0709000016", "0709000017", "0703333333"}, 18},
        {"number 3 stored already, duplicates allowed", "phoneNumber1~1~phoneNumber2~2~phoneNumber3~3",
         {"0709000016", "0709000017", "0703333333"}, 0, true},
        {"no number at all", "phoneNumber1~1~customerId~2", {"", "C20"}, 20},
    };
    int n = 0;
    for (const TAddCase &c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case starts from one stored record with the same three numbers. Records added by an
        // earlier case would otherwise turn a fit line into a duplicate and change the count at
        // the end.
        Bed.Exec(QStringLiteral("DELETE FROM campaign_record"));
        Bed.Exec(QStringLiteral("DELETE FROM campaign_record_value"));
        Bed.Exec(QStringLiteral("INSERT INTO campaign_record (campaign_name, record_status, phone_number1, "
                                "phone_number2, phone_number3) VALUES ('northSales', 'open', '0701111111', "
                                "'0702222222', '0703333333')"));
        auto config = Configured(QString::fromLatin1(c.Mapping));
        if (c.Before)
            c.Before(*config);
        // The running number gives each case a file of its own in the shared directory.
        const QString file = WriteCsv(QStringLiteral("add%1.csv").arg(++n), {c.Fields});
        TInputFileHandler input(file);
        TCampaignImportRecordList records;
        records.ReadFile(config.get(), &input, TCampaignImportConfig::ImportLineLimit);
        // Also holds for the lines with a number the server refuses: the reading keeps the record,
        // and the refusal comes with the sending. SendRecord(0) below needs the record to be
        // there.
        ASSERT_EQ(records.Count(), 1);
        records.SetRunParameters(c.AllowDuplicates, QString::fromLatin1(c.StoreTime), QString::fromLatin1(c.StartTime));
        records.SendRecord(0);
        // Puts the server back before the results are compared, so the count of records is taken
        // with the errand and the campaign status as they were.
        if (c.After)
            c.After();
        EXPECT_EQ(records.GetItem(0)->Result(), c.Result);
        EXPECT_EQ(records.Counter(c.Result), 1);
        // The stored record is 1 and an accepted line makes it 2. A refused line must not leave a
        // record behind.
        EXPECT_EQ(Bed.Value(QStringLiteral("SELECT COUNT(*) FROM campaign_record")),
                  QString::fromLatin1(c.Result == 0 ? "2" : "1"));
    }
}

struct TCloseCase
{
    const char *Name;
    const char *Line;
    bool ByKey;
    // True leaves records open whose latest feedback is "Reestablish later". The record of K5 is
    // the one that has it, and the result is 0 whether it is closed or kept.
    bool ExceptReestablishLater;
    int Result;
    const char *StatusesAfter; // of the stored records a, b, c, d, e in order
};

TEST_F(CampaignImport, ClosingRecordsByKeyOrPhoneNumber)
{
    auto config = Configured(QStringLiteral("phoneNumber1~1~customerId~2"));
    // Item 1 of the mapping, customerId, serves as the close key. Passing null in its place closes
    // by the line's phone numbers.
    const TKeyIndex *key = config->Mappings().GetItem(1);
    const TCloseCase cases[] = {
        {"by key", "0700000000;K1", true, true, 0, "closed paused closed active open"},
        {"none matched", "0700000000;K9", true, true, 24, "open paused closed active open"},
        {"some already closed", "0700000000;K3", true, true, 25, "open paused closed active open"},
        {"some active", "0700000000;K4", true, true, 26, "open paused closed active open"},
        {"reestablish later kept", "0700000000;K5", true, true, 0, "open paused closed active open"},
        {"reestablish later closed", "0700000000;K5", true, false, 0, "open paused closed active closed"},
        {"by phone number", "0702000000;", false, true, 0, "open closed closed active open"},
        {"no number matched", "0709999999;", false, true, 24, "open paused closed active open"},
    };
    for (const TCloseCase &c : cases) {
        SCOPED_TRACE(c.Name);
        Bed.Exec(QStringLiteral("DELETE FROM campaign_record"));
        // The five records stand for the positions of StatusesAfter. "0702000000;" closed by phone
        // number finds the second, and "paused" becomes "closed" there while the other four stay
        // as they are.
        const int ids[] = {AddStored("northSales", "0701000000", "open", "K1"),
                           AddStored("northSales", "0702000000", "paused", "K2"),
                           AddStored("northSales", "0703000000", "closed", "K3"),
                           AddStored("northSales", "0704000000", "active", "K4"),
                           AddStored("northSales", "0705000000", "open", "K5", "Reestablish later")};
        // K3 and K4 get a second record each, so these keys match two closed and two active ones.
        // Their statuses are not part of the comparison. The value is attached through the highest
        // record id, which is that of the record inserted just before.
        Bed.Exec(QStringLiteral("INSERT INTO campaign_record (campaign_name, record_status) VALUES ('northSales', "
                                "'closed')"));
        Bed.Exec(QStringLiteral("INSERT INTO campaign_record_value SELECT MAX(record_id), 'customerId', 'K3' FROM "
                                "campaign_record"));
        Bed.Exec(QStringLiteral("INSERT INTO campaign_record (campaign_name, record_status) VALUES ('northSales', "
                                "'active')"));
        Bed.Exec(QStringLiteral("INSERT INTO campaign_record_value SELECT MAX(record_id), 'customerId', 'K4' FROM "
                                "campaign_record"));
        auto r = Record(*config, QString::fromLatin1(c.Line));
        r->Close(c.ByKey ? key : nullptr, c.ExceptReestablishLater);
        EXPECT_EQ(r->Result(), c.Result);
        QStringList statuses;
        for (int id : ids)
            statuses << StoredStatus(id);
        EXPECT_EQ(statuses.join(u' '), QString::fromLatin1(c.StatusesAfter));
    }
    // An empty key value asks nothing.
    const int calls = Bed.Host().CallCount(QStringLiteral("OutboundCampaignCloseRecordByKey"));
    auto empty = Record(*config, QStringLiteral("0701000000;"));
    empty->Close(key, true);
    EXPECT_EQ(empty->Result(), irNoCloseKeyValue);
    EXPECT_EQ(Bed.Host().CallCount(QStringLiteral("OutboundCampaignCloseRecordByKey")), calls);
    EXPECT_EQ(ImportResultText(irNoCloseKeyValue), QStringLiteral("The line has no value for the close key"));
    // A key the campaign does not carry, and the server's other codes as the record's results.
    TUdata language(QString(), QStringLiteral("language2"), QStringLiteral("Language"));
    // A mapping list of its own, because the key language2 is not among those of the
    // configuration. The mapping it returns is used as the close key of a line that was read with
    // the configuration's mapping.
    TKeyIndexList other(nullptr);
    TKeyIndex *foreign = other.AddMapping(language, 2);
    auto withForeign = Record(*config, QStringLiteral("0701000000;K1"));
    // The pair is read under the mapping's own key: give it the foreign key's value.
    withForeign->SetField(QStringLiteral("language2"), QStringLiteral("x"));
    withForeign->Close(foreign, true);
    EXPECT_EQ(withForeign->Result(), irAtLeastOneKey);
    struct TCodeCase
    {
        int Server;
        int Result;
    };
    // The codes 1 and 2 mean the same as for an add and are kept. From 3 on a close has codes of
    // its own, and 20 is added so that they do not meet those of an add: 3 becomes 23 and 7
    // becomes 27. The -1 of a request without result becomes 28.
    for (const TCodeCase &c : {TCodeCase{1, 1}, TCodeCase{2, 2}, TCodeCase{3, 23}, TCodeCase{7, 27}, TCodeCase{-1, 28}}) {
        Bed.Host().InjectFault(QStringLiteral("OutboundCampaignCloseMatchingRecords"),
                               TSpFault{c.Server, false, QString(), 0, 1});
        auto r = Record(*config, QStringLiteral("0701000000;K1"));
        r->Close(nullptr, true);
        EXPECT_EQ(r->Result(), c.Result) << c.Server;
    }
    // The code 8 is not turned into a result: it leaves Close as an exception, as 22 does for an
    // add.
    Bed.Host().InjectFault(QStringLiteral("OutboundCampaignCloseMatchingRecords"), TSpFault{8, false, QString(), 0, 1});
    EXPECT_THROW(Record(*config, QStringLiteral("0701000000;K1"))->Close(nullptr, true), ERQDatabaseException);
    // A terminated campaign.
    Bed.Exec(QStringLiteral("UPDATE campaign SET campaign_status = 'terminated' WHERE campaign_name = 'northSales'"));
    auto closed = Record(*config, QStringLiteral("0701000000;K1"));
    // Closing by key in a terminated campaign gives 23, the same result that the injected code 3
    // gave when closing by phone number.
    closed->Close(key, true);
    EXPECT_EQ(closed->Result(), 23);
}

// ---- Reading a file --------------------------------------------------------------------------------------------

TEST_F(CampaignImport, TheLimitsOfAFile)
{
    auto config = Configured(QStringLiteral("phoneNumber1~1~customerName~2"), 2);
    // Puts two header rows in front of Count data rows. The row for 5 has the number 0700000005,
    // the index filled up to eight digits behind "07", and the name "n;5". The ";" in the name is
    // the file's delimiter, so the field arrives whole just when its quoting is read properly.
    const auto lines = [](int Count) {
        QList<QStringList> rows{{"header", "x"}, {"second", "header"}};
        for (int i = 0; i < Count; ++i)
            rows << QStringList{QStringLiteral("07%1").arg(i, 8, 10, QLatin1Char('0')), QStringLiteral("n;%1").arg(i)};
        return rows;
    };
    // The two files lie on either side of the limit: 50000 data rows still fit and 50001 do not.
    // The two skipped header rows are not counted, or the first file would be too large already.
    const QString whole = WriteCsv(QStringLiteral("whole.csv"), lines(50000));
    const QString over = WriteCsv(QStringLiteral("over.csv"), lines(50001));
    TCampaignImportRecordList records;
    int progress = 0;
    // The index counts from 0, so the last call gives 49999 and the variable ends at 50000.
    records.OnProgress = [&progress](int Index) { progress = Index + 1; };
    TInputFileHandler wholeInput(whole);
    records.ReadFile(config.get(), &wholeInput, 50000);
    EXPECT_EQ(records.Count(), 50000);
    EXPECT_EQ(records.LineCount(), 50000);
    EXPECT_EQ(progress, 50000);
    EXPECT_EQ(records.Counter(irLineOk), 50000);
    EXPECT_EQ(records.Counter(irTooLarge), 0);
    // Line numbers count from 0 and include the skipped rows: the first record after two header
    // rows has number 2.
    EXPECT_EQ(records.GetItem(0)->LineNumber(), 2);
    EXPECT_EQ(records.GetItem(49999)->Pairs(), QStringList{QStringLiteral("customerName=n;49999")});
    // The mapping has no start time column, and a record without a start time does not count as
    // one with a valid start.
    EXPECT_FALSE(records.AllStartsValid());

    TInputFileHandler overInput(over);
    // The same list is read into again. The 50000 records and their counters have to be gone
    // first, and a file over the limit leaves no records at all, just one entry under irTooLarge.
    records.ReadFile(config.get(), &overInput, 50000);
    EXPECT_EQ(records.Count(), 0);
    EXPECT_EQ(records.Counter(irTooLarge), 1);
    EXPECT_EQ(records.Counter(irLineOk), 0);
    // The preview reads its 20 lines and never says too large.
    records.ReadFile(config.get(), &overInput, 20);
    EXPECT_EQ(records.Count(), 20);
    EXPECT_EQ(records.Counter(irTooLarge), 0);

    // A NUL byte: a read error with its line, the records before it kept.
    const QString nul = WriteBytes(QStringLiteral("nul.csv"),
                                   QByteArray("h\r\nh\r\n0701234567;a\r\n0701234568;b\0c\r\n0701234569;d\r\n", 47));
    TInputFileHandler nulInput(nul);
    records.ReadFile(config.get(), &nulInput, 50000);
    EXPECT_EQ(records.Counter(irReadError), 1);
    EXPECT_EQ(records.Count(), 1);
    // Counted from 0 with the two skipped rows: the headers are 0 and 1, the good line is 2 and
    // the one with the NUL is 3. The reading ends there, so the line behind it gives no record.
    EXPECT_EQ(records.ReadErrorLine(), 3);
    EXPECT_FALSE(records.ReadErrorText().isEmpty());
}

TEST_F(CampaignImport, ALineOfManyFieldsGivesItsMappedFields)
{
    // The fields after the last mapped column are passed over, quoted ones with delimiters inside among
    // them; a line's own text is kept whole for the error file.
    QList<qsizetype> counts;
    for (const char *line : {"a;\"b;c\";d;\"e;f\"\"g\";h", "a;b", ""}) {
        // Starts at a value that is no count, so that the 0 for the empty line has to come from
        // the function.
        qsizetype count = -1;
        // Keeps at most two fields but counts them all. The first line has five, since "b;c" and
        // "e;f\"\"g" are one field each. The count has to agree with that of the full split, which
        // shows that quotes behind the last kept field are still followed.
        const std::vector<TImportFieldText> kept = SplitImportLineInPlace(QString::fromLatin1(line), u';', 2, &count);
        counts << count;
        QStringList all;
        SplitRecordImportLine(QString::fromLatin1(line), u';', all);
        EXPECT_EQ(qsizetype(kept.size()), std::min<qsizetype>(2, all.size())) << line;
        EXPECT_EQ(count, all.size()) << line;
    }
    EXPECT_EQ(counts, (QList<qsizetype>{5, 2, 0}));

    auto config = Configured(QStringLiteral("phoneNumber1~1~customerName~3~phoneNumber2~5~customerId~7"));
    // The last mapped column is 7, and this tail adds 300000 empty fields behind it. The quoted
    // tail below has delimiters and doubled quotes inside its fields, so a passing over that just
    // looked for ";" would lose its place.
    const QByteArray tail = QByteArray(";").repeated(300000);
    const QByteArray quotedTail = QByteArray(";\"a;b\"\"c\";x").repeated(50000);
    const QByteArray lines[] = {
        "0701234567;;n;;;;id" + tail,
        "12;x;name;y",
        "\"0701234568\";x;\"n;1\";x;;x;\"i\"\"d\"" + quotedTail,
        "0701234569;;m;;0701234570;;" + tail,
    };
    // One character above what the reader accepts for a record. The line stands fifth in the file,
    // with a good line behind it that must not become a record.
    const QByteArray tooLong = QByteArray(";").repeated(TDelimitedReader::DefaultMaxRecordChars + 1);
    QByteArray bytes;
    for (const QByteArray &line : lines)
        bytes += line + "\r\n";
    bytes += tooLong + "\r\n0701234571;;after\r\n";
    TInputFileHandler input(WriteBytes(QStringLiteral("wide.csv"), bytes));
    TCampaignImportRecordList records;
    records.ReadFile(config.get(), &input, 50000);
    ASSERT_EQ(records.Count(), 4);
    struct TWideCase
    {
        int Result;
        QStringList Pairs;
    };
    const TWideCase cases[] = {
        {irLineOk, {"customerName=n", "customerId=id"}},
        {irInvalidPhone, {"customerName=name", "customerId="}},
        {irLineOk, {"customerName=n;1", "customerId=i\"d"}},
        {irLineOk, {"customerName=m", "customerId="}},
    };
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const TCampaignImportRecord *r = records.GetItem(i);
        EXPECT_EQ(r->Result(), cases[i].Result);
        EXPECT_EQ(r->Pairs(), cases[i].Pairs);
        EXPECT_EQ(r->Line(), QString::fromLatin1(lines[i]));
    }
    // The second line has no fifth column: its second number's mapping fails.
    EXPECT_EQ(records.GetItem(1)->FailingMapping(), 2);
    EXPECT_EQ(records.GetItem(3)->GetPhone(2), QStringLiteral("0701234570"));
    EXPECT_EQ(records.Counter(irLineOk), 3);
    // The line over the limit stops the reading with its line.
    EXPECT_EQ(records.Counter(irReadError), 1);
    // The lines count from 0 and none is skipped, so the fifth line is 4. The four records read
    // before it are kept.
    EXPECT_EQ(records.ReadErrorLine(), 4);
    EXPECT_FALSE(records.ReadErrorText().isEmpty());
}

TEST_F(CampaignImport, EveryEncodingGivesTheSameRecords)
{
    auto config = Configured(QStringLiteral("phoneNumber1~1~customerName~2~customerId~3"));
    // The accented letters are ones that iso-8859-1 has as well, so the same rows can be written
    // in all four encodings. The number "12" makes the second line fail, which gives the error
    // file below something to hold.
    const QList<QStringList> rows{{"0701234567", "José", "Zürich"}, {"12", "Åsa", "Malmö"}, {"0707654321", "Ann", "x"}};
    const char *encodings[] = {"utf-8", "utf-8-sig", "utf-16", "iso-8859-1"};
    for (const char *encoding : encodings) {
        SCOPED_TRACE(encoding);
        const QString path = WriteCsv(QStringLiteral("enc-%1.csv").arg(QString::fromLatin1(encoding)), rows,
                                      QString::fromLatin1(encoding));
        TInputFileHandler input(path);
        TCampaignImportRecordList records;
        records.ReadFile(config.get(), &input, 50000);
        ASSERT_EQ(records.Count(), 3);
        EXPECT_EQ(records.Counter(irReadError), 0);
        EXPECT_EQ(records.GetItem(0)->Pairs(), (QStringList{"customerName=José", "customerId=Zürich"}));
        EXPECT_EQ(records.GetItem(1)->Result(), irInvalidPhone);
        // The failed line goes to an error file that Python reads back as the source line.
        TOutputFileHandler err(path, QStringLiteral("20261217 10.00.00"), QStringLiteral("err"));
        ASSERT_TRUE(err.IsOpen()) << FileErrorText(err).toStdString();
        // Writes the line's own text and not its mapped fields, so the line can be corrected and
        // imported again with the same columns.
        err.WriteLine(records.GetItem(1)->Line());
        err.CloseFile();
        EXPECT_EQ(ReadLinesWithPython(err.DBName()), (QStringList{"12;Åsa;Malmö", ""}));
    }
}

} // namespace

namespace {

TEST(CampaignImportDemo, TheDemoConfigurationPassesTheReaders)
{
    // The test has a Bed of its own and no fixture, so the keys the fixture adds are not there.
    // What the configuration finds has to come from the demo files loaded below.
    TCampaignBed bed;
    ASSERT_TRUE(bed.Ready()) << bed.Error().toStdString();
    QString error;
    for (const char *file : {"demo.json", "demo_orgareas.json", "demo_udata.json", "demo_entrmenutask.json",
                             "demo_campaigns.json", "demo_campaignimport.json"})
        ASSERT_TRUE(bed.Host().LoadCatalogue(ModelCataloguePath(QString::fromLatin1(file)), &error))
            << file << ": " << error.toStdString();
    QStringList boxes;
    // The handler writes into the local list by reference. It is replaced by an empty one at the
    // end, because a later error text would otherwise go to a list that no longer exists.
    SetRestErrorBox([&boxes](const QString &Text) { boxes << Text; });
    TCampaign *spring = bed.Load(bed.North()).FindCampaign(QStringLiteral("norSpring"));
    ASSERT_TRUE(spring);
    TCampaignImportConfig config(spring);
    EXPECT_EQ(boxes, QStringList());
    EXPECT_EQ(config.SkipRows(), 1);
    EXPECT_EQ(config.Delimiter(), QChar(u';'));
    // Every stored mapping names an import key of the campaign.
    EXPECT_EQ(config.Mappings().GetMappingText(),
              QStringLiteral("phoneNumber1~1~customerName~2~prio~3~Errand~4~dateTimeStart~5~comment~6~phoneNumber2~7"));
    EXPECT_TRUE(config.FindErrand(config.DefaultErrand()));
    TCampaignImportRecordList records;
    QString names;
    EXPECT_EQ(config.Check(nullptr, TCampaignImportConfig::ImportLineLimit, records, names), 0);
    EXPECT_EQ(bed.MalformedCalls(), QStringList());
    SetRestErrorBox([](const QString &) {});
}

} // namespace
