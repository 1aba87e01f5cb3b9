// Every result code the test server answers against the client's tables: the registry holds each
// text the operations' tables give, and each code a catalogue's check step can give names the case
// it answers in its operation's table (a case whose text is another code's is a wrong number). The
// cases that only a reader can place are listed, each with what the reading decided.
#include "codemeaning.h"

#include "gatewaytestbed.h"
#include "sphost.h"

#include "base/errortexts.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <iostream>

namespace CatalogueCodesTest {

QDir SourceRoot()
{
    const QString root = qEnvironmentVariable("QUOR_TEST_SOURCE_DIR");
    return QDir(root.isEmpty() ? QFileInfo(QStringLiteral(__FILE__)).dir().filePath(QStringLiteral("../.."))
                               : root);
}

QStringList CatalogueFiles()
{
    const QDir dir(SourceRoot().filePath(QStringLiteral("testserver/catalogue")));
    QStringList files;
    for (const QString &name : dir.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name))
        files << dir.filePath(name);
    return files;
}

QJsonArray DataFile(const char *name)
{
    QFile f(SourceRoot().filePath(QStringLiteral("testserver/tests/data/") + QLatin1String(name)));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(f.readAll()).array();
}

QString Key(const QString &procedure, int code)
{
    return procedure.toLower() + QLatin1Char(' ') + QString::number(code);
}

// The registry against the operations' tables: each code a table gives reads that table's text, and
// every registered operation is one the tables name.
TEST(CatalogueCodes, RegistryHoldsTheTablesTexts)
{
    const QJsonArray rows = DataFile("operation_codes.json");
    ASSERT_GT(rows.size(), 650);
    QSet<QString> named;
    for (const QJsonValue &v : rows) {
        const QJsonObject row = v.toObject();
        if (!row.contains(QLatin1String("text")))
            continue; // a code the caller reads by number, with no text of the table's
        const QString operation = row.value(QLatin1String("operation")).toString();
        const int code = row.value(QLatin1String("code")).toInt();
        named.insert(operation.toLower());
        EXPECT_TRUE(HasErrorTexts(operation)) << operation.toStdString();
        EXPECT_EQ(ErrorTextOf(operation, code), row.value(QLatin1String("text")).toString())
            << operation.toStdString() << " " << code;
    }
    // AEmailGetAccount3 is the call the e-mail and work-item accounts read themselves with; it answers
    // the codes of the call it stands for, AEmailGetAccount2, and so shows that call's texts.
    for (const QString &operation : ErrorTextOperations()) {
        if (operation != QLatin1String("aemailgetaccount3"))
            EXPECT_TRUE(named.contains(operation)) << operation.toStdString() << " is in no table";
    }
    EXPECT_EQ(ErrorTextsOf(QStringLiteral("AEmailGetAccount3")),
              ErrorTextsOf(QStringLiteral("AEmailGetAccount2")));
}

// The judge on its own: which code of a table names a case.
TEST(CatalogueCodes, CasesAgainstTexts)
{
    const QStringList group{QString(), QStringLiteral("The organisation area does not exist."),
                            QStringLiteral("The group already exists."),
                            QStringLiteral("The name of the group is not unique in the organisation area.")};
    const QStringList engine{QString(), QStringLiteral("The user does not exist ("),
                             QStringLiteral("The chat engine does not exist."),
                             QStringLiteral("The chat engine is in use and cannot be deleted.")};
    const QStringList entranceCopy{QString(), QStringLiteral("The user does not exist ("),
                                   QStringLiteral("The chat entrance does not exist."),
                                   QStringLiteral("The name already exists.")};
    struct Case
    {
        const char *What;
        const QStringList &Texts;
        const char *CheckSql;
        int Code;
        TCodeJudgement::TVerdict Verdict;
        int Better;
    } cases[] = {
        {"the message is the code's text", group,
         "SELECT CASE WHEN EXISTS (SELECT 1 FROM orgarea WHERE orgarea_name = :o) THEN 0 ELSE 2 END, "
         "'The organisation area does not exist.'",
         2, TCodeJudgement::Fits, 0},
        {"the message is another code's text", group,
         "SELECT CASE WHEN EXISTS (SELECT 1 FROM orgarea WHERE orgarea_name = :o) THEN 0 ELSE 1 END, "
         "'The organisation area does not exist.'",
         1, TCodeJudgement::OtherCode, 2},
        {"a missing row without a message", engine,
         "SELECT CASE WHEN EXISTS (SELECT 1 FROM chat_engine WHERE chat_engine_name = :n) THEN 0 ELSE 2 END",
         2, TCodeJudgement::OtherCode, 3},
        {"a row still referred to, one branch of several", engine,
         "SELECT CASE WHEN NOT EXISTS (SELECT 1 FROM chat_engine WHERE chat_engine_name = :n) THEN 3\n"
         "  WHEN EXISTS (SELECT 1 FROM chat_entrance WHERE chat_engine_name = :n) THEN 4 ELSE 0 END",
         4, TCodeJudgement::Fits, 0},
        {"the missing row of that check", engine,
         "SELECT CASE WHEN NOT EXISTS (SELECT 1 FROM chat_engine WHERE chat_engine_name = :n) THEN 3\n"
         "  WHEN EXISTS (SELECT 1 FROM chat_entrance WHERE chat_engine_name = :n) THEN 4 ELSE 0 END",
         3, TCodeJudgement::Fits, 0},
        {"a taken name answered as a missing entrance", entranceCopy,
         "SELECT CASE WHEN EXISTS (SELECT 1 FROM chat_entrance WHERE entrance_desc = :n) THEN 3 ELSE 0 END",
         3, TCodeJudgement::OtherCode, 4},
        {"a refusal no text names", group, "SELECT CASE WHEN :n = '' THEN 4 ELSE 0 END, 'The name is empty'",
         4, TCodeJudgement::NoFit, 0},
        {"a condition that is no EXISTS", group, "SELECT CASE WHEN :n = '' THEN 2 ELSE 0 END", 2,
         TCodeJudgement::NoFit, 0},
        {"a code past the texts", group,
         "SELECT CASE WHEN EXISTS (SELECT 1 FROM agent_group WHERE group_name = :n) THEN 7 ELSE 0 END, "
         "'The group already exists.'",
         7, TCodeJudgement::OtherCode, 3},
    };
    for (const Case &c : cases) {
        const QList<TCheckCase> found = CheckCases(QString::fromLatin1(c.CheckSql));
        const auto it =
            std::find_if(found.begin(), found.end(), [&](const TCheckCase &k) { return k.Code == c.Code; });
        ASSERT_NE(it, found.end()) << c.What;
        const TCodeJudgement j = JudgeCode(c.Texts, c.Code, it->Meaning);
        EXPECT_EQ(j.Verdict, c.Verdict) << c.What;
        EXPECT_EQ(j.Better, c.Better) << c.What;
    }
}

// Every code the catalogues answer through a table names its case there, or has been read and
// placed; a reading no code needs any more is dropped from the list.
TEST(CatalogueCodes, EveryAnsweredCodeNamesItsCase)
{
    auto app = EnsureCoreApplication();
    TSpHost host(QString(), false);
    host.LoadCatalogues(CatalogueFiles(), true);
    ASSERT_TRUE(host.LoadErrors().isEmpty());
    // The codes the callers read by number, as the tables give them.
    QSet<QPair<QString, int>> readByCaller;
    for (const QJsonValue &v : DataFile("operation_codes.json")) {
        const QJsonObject row = v.toObject();
        if (row.value(QLatin1String("read_by_caller")).toBool())
            readByCaller.insert({row.value(QLatin1String("operation")).toString().toLower(),
                                 row.value(QLatin1String("code")).toInt()});
    }
    ASSERT_GT(readByCaller.size(), 60);
    int unread = 0;
    const QList<TAnsweredCode> answered = AnsweredCodes(host, readByCaller, &unread);
    // The survey's size: a walk that found nothing would pass.
    EXPECT_GT(answered.size(), 500);
    EXPECT_GT(unread, 300);

    QHash<QString, QString> readings;
    for (const QJsonValue &v : DataFile("code_readings.json")) {
        const QJsonObject r = v.toObject();
        readings.insert(
            Key(r.value(QLatin1String("procedure")).toString(), r.value(QLatin1String("code")).toInt()),
            r.value(QLatin1String("reading")).toString());
    }
    QStringList wrong;
    QStringList unplaced;
    QSet<QString> needed;
    int fits = 0;
    for (const TAnsweredCode &a : answered) {
        if (a.Judgement.Verdict == TCodeJudgement::Fits) {
            ++fits;
            continue;
        }
        const QString key = Key(a.Procedure, a.Code);
        needed.insert(key);
        if (readings.contains(key))
            continue;
        (a.Judgement.Verdict == TCodeJudgement::OtherCode ? wrong : unplaced) << Describe(a);
    }
    EXPECT_TRUE(wrong.isEmpty()) << wrong.size() << " wrong numbers:\n"
                                 << wrong.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(unplaced.isEmpty()) << unplaced.size() << " to read:\n"
                                    << unplaced.join(QLatin1Char('\n')).toStdString();
    QStringList stale;
    for (auto it = readings.begin(); it != readings.end(); ++it) {
        if (!needed.contains(it.key()))
            stale << it.key();
    }
    EXPECT_TRUE(stale.isEmpty()) << "readings no code needs: "
                                 << stale.join(QStringLiteral(", ")).toStdString();
    EXPECT_GT(fits, 0);
    // The survey, for whoever reads the test's output.
    std::cout << answered.size() << " codes answered through a table: " << fits
              << " named by their own text, " << needed.size() << " read by hand; " << unread
              << " not read through a table\n";
}

// A catalogue that answers a taken name with the code of a missing row is caught, and so is one whose
// message belongs to another code.
TEST(CatalogueCodes, SeededWrongNumbersAreCaught)
{
    auto app = EnsureCoreApplication();
    QTemporaryDir dir;
    QFile f(dir.filePath(QStringLiteral("seeded.json")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(R"({"procedures": [
      {"name": "SeedGroupAdd", "error_texts": "AGroupAdd", "params": {"orgarea_name": "string", "n": "string"},
       "steps": [
         {"check": "SELECT CASE WHEN EXISTS (SELECT 1 FROM orgarea WHERE orgarea_name = :orgarea_name) THEN 0 ELSE 3 END, 'The organisation area does not exist.'"},
         {"check": "SELECT CASE WHEN EXISTS (SELECT 1 FROM orgarea WHERE orgarea_name = :n) THEN 2 ELSE 0 END, 'The group already exists.'"}]}]})");
    f.close();
    TSpHost host(QString(), false);
    host.LoadCatalogues(
        {SourceRoot().filePath(QStringLiteral("testserver/catalogue/base.json")), f.fileName()}, true);
    ASSERT_TRUE(host.LoadErrors().isEmpty()) << host.LoadErrors().join(QLatin1Char('\n')).toStdString();
    QMap<int, int> better;
    for (const TAnsweredCode &a : AnsweredCodes(host)) {
        if (a.Procedure == QLatin1String("SeedGroupAdd") && a.Judgement.Verdict == TCodeJudgement::OtherCode)
            better.insert(a.Code, a.Judgement.Better);
    }
    EXPECT_EQ(better, (QMap<int, int>{{3, 2}, {2, 3}}));

    // Where the caller reads the better code by number, the case is left to a reader.
    QMap<int, TCodeJudgement::TVerdict> verdicts;
    for (const TAnsweredCode &a : AnsweredCodes(host, {{QStringLiteral("seedgroupadd"), 2}})) {
        if (a.Procedure == QLatin1String("SeedGroupAdd"))
            verdicts.insert(a.Code, a.Judgement.Verdict);
    }
    EXPECT_EQ(verdicts, (QMap<int, TCodeJudgement::TVerdict>{{3, TCodeJudgement::NoFit}}));
}

} // namespace CatalogueCodesTest
