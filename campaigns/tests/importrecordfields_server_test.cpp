// The records a file becomes, read back field by field: quoted fields with delimiters and doubled
// quotes, blanks around fields, quotes inside a field, short and empty lines, texts beyond Latin-1, a
// line longer than 65,535 characters, keys mapped twice, skipped rows and pairs set after reading.
#include "campaignbed_helper.h"

#include "campaigns/campaignimport.h"
#include "campaigns/importfiles.h"
#include "model/task.h"
#include "model/valueset.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Writes small delimited files to a temporary folder, lets the import turn them into records and
// compares each record, flattened to one line of text, with an expected text. The fixture first
// makes the campaign accept the mapped keys, since the campaign is loaded once and the mappings
// refer to them. For each case the mapping is stored before the import configuration is built from
// the campaign; the configuration and an input handler for the file then go into ReadFile, and
// Described renders the resulting records. At the end of a case the first record is changed, to
// show that added pairs leave the fields read from the line alone.
const char *const FieldKeys[] = {"phoneNumber1", "phoneNumber2", "phoneNumber3",         "outgoingAddress",
                                 "prio",         "Errand",       "outboundRecordStatus", "dateTimeStart",
                                 "customerId",   "customerName", "predefTargetAgentName"};

class ImportRecordFields : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Bed.Ready()) << Bed.Error().toStdString();
        ASSERT_TRUE(Dir.isValid());
        // OR IGNORE skips a key the bed already holds, so the list may overlap with the bed's own
        // data. The inserts run before the campaign is loaded below, so that it can be read with
        // these keys in place.
        for (const char *key : FieldKeys) {
            const QVariantMap p{{QStringLiteral("k"), QString::fromLatin1(key)}};
            Bed.Exec(
                QStringLiteral("INSERT OR IGNORE INTO udata (udata_key, gui_description) VALUES (:k, :k)"),
                p);
            Bed.Exec(QStringLiteral(
                         "INSERT OR IGNORE INTO campaign_udata (orgarea_name, udata_key, valid_for_call_rec) "
                         "VALUES ('nor', :k, 1)"),
                     p);
            Bed.Exec(
                QStringLiteral("INSERT OR IGNORE INTO campaign_udata_key (campaign_name, udata_key) VALUES "
                               "('northSales', :k)"),
                p);
        }
        Sales = Bed.Load(Bed.North()).FindCampaign(QStringLiteral("northSales"));
        ASSERT_TRUE(Sales);
    }

    // Stores the mapping and the number of rows to skip, then builds the configuration, in that
    // order. REPLACE lets a later case take over the campaign's row. The fixed values show up in
    // the expected records as fallbacks: a line without a usable status, priority or errand comes
    // out as open, 5 and 5.
    std::unique_ptr<TCampaignImportConfig> Configured(const QString &Mapping, int Skip)
    {
        Bed.Exec(QStringLiteral("INSERT OR REPLACE INTO campaign_import_config VALUES "
                                "('northSales', ';', :s, 'open', '5', 5, :m)"),
                 {{QStringLiteral("s"), Skip}, {QStringLiteral("m"), Mapping}});
        return std::make_unique<TCampaignImportConfig>(Sales);
    }

    TCampaignBed Bed;
    QTemporaryDir Dir;
    // Points into what Bed loaded and is not owned here.
    TCampaign *Sales = nullptr;
};

// A record in one line: result and failing mapping, line number, the four addresses, the start time and
// whether it is valid, priority, errand, status, the pairs and the key-value text.
QString Described(const TCampaignImportRecord &R)
{
    // Errand and status may be null; both are then shown as "-" instead of being dereferenced.
    const TTask *errand = R.GetErrand();
    const TValueSetValue *status = R.GetStatus();
    // The order of the parts matters: the test compares parts 0 to 3 again after adding pairs, and
    // the two parts that such a change affects, the pairs and the key-value text, come last.
    return QStringList{
        QStringLiteral("%1/%2 @%3").arg(R.Result()).arg(R.FailingMapping()).arg(R.LineNumber()),
        R.GetPhone(0) + u',' + R.GetPhone(1) + u',' + R.GetPhone(2) + u',' + R.GetPhone(3),
        R.GetStartTimeText() + (R.StartValid() ? QStringLiteral(" valid") : QStringLiteral(" invalid")),
        QStringLiteral("prio %1 errand %2 status %3")
            .arg(R.GetPrioText(), errand ? errand->DBName() : QStringLiteral("-"),
                 status ? status->DBName() : QStringLiteral("-")),
        R.Pairs().join(u'^'),
        R.GetKeyValueText()}
        .join(QStringLiteral(" | "));
}

struct TFileCase
{
    const char *Name;
    // Key and column in turn, separated by "~", with columns counted from 1: "prio~3" takes the
    // third field. A key may occur twice with different columns.
    const char *Mapping;
    int Skip;
    // The file's lines (UTF-8, each ended by CR LF).
    QStringList Lines;
    // Each record as Described gives it, in order; a record's line is the file's line it came from.
    QStringList Records;
};

TEST_F(ImportRecordFields, EachFileGivesTheSameRecords)
{
    // Longer than a 16-bit length can hold: 70,000 would wrap to 4,464 and cut the name. The
    // expected texts contain %1 twice, and one arg call fills both places.
    const QString longName(70000, u'n');
    // A quote opens a quoted field only as its first character: "a"b gives ab, while a blank
    // before "x" keeps the quotes in the value. An unended quote takes the rest of the line,
    // delimiters included. With a key mapped twice, the first usable field wins: priorities 0 and
    // 4 give 4, 7 and x give 7, and Gone;Paused gives paused. Other keys keep both pairs, as
    // customerId shows. In the key-value text "~" and "\" inside a value get a backslash; the
    // pairs hold the value unescaped.
    const QList<TFileCase> cases{
        {"quotes, blanks and short lines",
         "phoneNumber1~1~phoneNumber2~2~prio~3~Errand~4~outboundRecordStatus~5~dateTimeStart~6~customerName~"
         "7~"
         "customerId~8",
         0,
         {QStringLiteral(
              "0701000001;0801000001;3;Complaint;Paused;20270101 08:00:00;\"Name;1\";\"said \"\"yes\"\"\""),
          QStringLiteral("  0701000002 ;;x;7;open;20270230 08:00:00;  Ann  ;\"a\"b"),
          QStringLiteral("12;;;;;;;"), QStringLiteral("0701000004"),
          QStringLiteral("0701000005;; 9 ;Nothing;Gone;; \"x\";ab\"c\"d"),
          QStringLiteral("\"0701000006\";\"\";\"\"\"\";;;;\"unended;still; one"),
          QStringLiteral("0701000007;;1;5;;;Δημήτρης;x ~ \\ ~ 😀")},
         {QStringLiteral(
              "29/-1 @0 | ,0701000001,0801000001, | 20270101 08:00:00 valid | prio 3 errand 7 status "
              "paused | customerName=Name;1^customerId=said \"yes\" | customerName~Name;1~customerId~said "
              "\"yes\""),
          QStringLiteral(
              "29/-1 @1 | ,0701000002,, | 20270230 08:00:00 invalid | prio 5 errand 7 status open | "
              "customerName=Ann^customerId=ab | customerName~Ann~customerId~ab"),
          QStringLiteral(
              "7/1 @2 | ,12,, |  invalid | prio 5 errand 5 status open | customerName=^customerId= | "
              "customerName~~customerId~"),
          QStringLiteral("7/1 @3 | ,0701000004,, |  invalid | prio 5 errand 5 status open | "
                         "customerName=^customerId= | customerName~~customerId~"),
          QStringLiteral("29/-1 @4 | ,0701000005,, |  invalid | prio 9 errand 5 status open | "
                         "customerName=\"x\"^customerId=ab\"c\"d | customerName~\"x\"~customerId~ab\"c\"d"),
          QStringLiteral(
              "29/-1 @5 | ,0701000006,, |  invalid | prio 5 errand 5 status open | "
              "customerName=unended;still; one^customerId= | customerName~unended;still; one~customerId~"),
          QStringLiteral(
              "29/-1 @6 | ,0701000007,, |  invalid | prio 1 errand 5 status open | "
              "customerName=Δημήτρης^customerId=x ~ \\ ~ 😀 | customerName~Δημήτρης~customerId~x \\~ "
              "\\\\ \\~ 😀")}},
        {"keys mapped twice, skipped rows, an empty line",
         "phoneNumber3~1~outgoingAddress~2~prio~3~prio~4~Errand~5~Errand~6~dateTimeStart~7~dateTimeStart~8~"
         "outboundRecordStatus~9~outboundRecordStatus~10~customerId~11~customerId~12",
         2,
         {QStringLiteral("p3;out;prio;prio2"), QStringLiteral("second header"),
          QStringLiteral("0701000010;out1;0;4;Nothing;Complaint;;20270102 09:00:00;Gone;Paused;first;second"),
          QStringLiteral("0701000011;;7;x;7;5;20270103 10:00:00;20270104 11:00:00;Open;Paused;;"), QString(),
          QStringLiteral("0701000013")},
         {QStringLiteral(
              "29/-1 @2 | out1,,,0701000010 | 20270102 09:00:00 valid | prio 4 errand 7 status paused | "
              "customerId=first^customerId=second | customerId~first~customerId~second"),
          QStringLiteral("29/-1 @3 | ,,,0701000011 | 20270103 10:00:00 valid | prio 7 errand 7 status open | "
                         "customerId=^customerId= | customerId~~customerId~"),
          QStringLiteral("7/0 @4 | ,,, |  invalid | prio 5 errand 5 status open | customerId=^customerId= | "
                         "customerId~~customerId~"),
          QStringLiteral("29/-1 @5 | ,,,0701000013 |  invalid | prio 5 errand 5 status open | "
                         "customerId=^customerId= | customerId~~customerId~")}},
        {"a line of more than 65,535 characters",
         "customerName~1~phoneNumber1~2~customerId~3",
         0,
         {longName + QStringLiteral(";0701000020;\"after \"\"it\"\"\""),
          QStringLiteral("\"") + longName + QStringLiteral("\"\"\";0701000021")},
         {QStringLiteral(
              "29/-1 @0 | ,0701000020,, |  invalid | prio 5 errand 5 status open | customerName=%1^"
              "customerId=after \"it\" | customerName~%1~customerId~after \"it\"")
              .arg(longName),
          QStringLiteral(
              "29/-1 @1 | ,0701000021,, |  invalid | prio 5 errand 5 status open | customerName=%1\"^"
              "customerId= | customerName~%1\"~customerId~")
              .arg(longName)}},
    };
    for (const TFileCase &c : cases) {
        SCOPED_TRACE(c.Name);
        auto config = Configured(QString::fromLatin1(c.Mapping), c.Skip);
        // Named after the first six characters of the case, such as "quotes.csv".
        const QString path = Dir.filePath(QString::fromLatin1(c.Name).left(6) + QStringLiteral(".csv"));
        {
            // The inner block closes the file, so that its buffered bytes are on disk before the
            // input handler opens it.
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            for (const QString &line : c.Lines)
                f.write(line.toUtf8() + "\r\n");
        }
        TInputFileHandler input(path);
        TCampaignImportRecordList records;
        // The configuration is passed as a plain pointer; it is declared before the records and so
        // outlives them.
        records.ReadFile(config.get(), &input, 50000);
        EXPECT_EQ(records.Counter(irReadError), 0);
        QStringList described;
        for (int i = 0; i < records.Count(); ++i) {
            const TCampaignImportRecord &r = *records.GetItem(i);
            described << Described(r);
            // Line numbers count from 0 and include the skipped rows: with two rows skipped, the
            // first record has number 2. An empty line gives a record too, so the numbers run on
            // without a gap.
            EXPECT_EQ(r.Line(), c.Lines.value(r.LineNumber())) << i;
        }
        // Not fatal, so that the loop below still shows which records differ; the shorter length
        // keeps it within both lists.
        EXPECT_EQ(described.size(), c.Records.size());
        for (qsizetype i = 0; i < std::min(described.size(), c.Records.size()); ++i)
            EXPECT_EQ(described.at(i), c.Records.at(i)) << i;
        // Pairs set after reading come after the line's own, and the line's fields stay as they were.
        if (records.Count() > 0) {
            TCampaignImportRecord &first = *records.GetItem(0);
            const QStringList before = first.Pairs();
            // The value holds both separators, "~" and "=", and must come back whole; a pair's key
            // ends at its first "=". The null text below becomes a pair with an empty value.
            first.SetField(QStringLiteral("note"), QStringLiteral("x~y=z"));
            first.SetField(QStringLiteral("empty"), QString());
            EXPECT_EQ(first.Pairs(),
                      (before + QStringList{QStringLiteral("note=x~y=z"), QStringLiteral("empty=")}));
            EXPECT_EQ(first.GetKeyValue(QStringLiteral("note")), QStringLiteral("x~y=z"));
            EXPECT_EQ(first.Line(), c.Lines.value(first.LineNumber()));
            // Leaves out the pairs and the key-value text, which the two new fields have just
            // changed.
            EXPECT_EQ(Described(first).section(QStringLiteral(" | "), 0, 3),
                      c.Records.value(0).section(QStringLiteral(" | "), 0, 3));
        }
    }
}

} // namespace
