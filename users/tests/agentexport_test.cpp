// The user export's text rules and its files, read back with Python's csv module.
#include "agentexport.h"

#include "base/textutils.h"
#include "exportcsv_helper.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(AgentExport, TextRules)
{
    // The quoted form wraps digits a spreadsheet would alter: 0123 would lose its zero and a
    // 16-digit number its last digit, while the ten digits of 4687500301 stay bare. Text that
    // could start a formula gets an apostrophe in both forms, but -5 is a plain number and stays
    // as it is.
    const struct
    {
        const char *In, *Quoted, *Plain;
    } cases[] = {
        {"0123", "=\"0123\"", "0123"},
        {"4687500301", "4687500301", "4687500301"},
        {"1234567890123456", "=\"1234567890123456\"", "1234567890123456"},
        {"=HYPERLINK(1)", "'=HYPERLINK(1)", "'=HYPERLINK(1)"},
        {"-x", "'-x", "'-x"},
        {"-5", "-5", "-5"},
        {"+46 8", "'+46 8", "'+46 8"},
        {"@home", "'@home", "'@home"},
        {"\tx", "'\tx", "'\tx"},
        {"North", "North", "North"},
        {"", "", ""},
        {"0.5", "=\"0.5\"", "0.5"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(AgentExportQuoted(QString::fromUtf8(c.In)), QString::fromUtf8(c.Quoted)) << c.In;
        EXPECT_EQ(AgentExportText(QString::fromUtf8(c.In)), QString::fromUtf8(c.Plain)) << c.In;
        // The import takes the apostrophe away again.
        EXPECT_EQ(AgentImportText(AgentExportText(QString::fromUtf8(c.In))), QString::fromUtf8(c.In)) << c.In;
    }
    // The import drops an apostrophe only where the export would have set one; before a "q" it
    // belongs to the text.
    EXPECT_EQ(AgentImportText(QStringLiteral("'quoted")), QStringLiteral("'quoted"));
    // A comma or a quote puts the whole name=value pair in quotes, with inner quotes doubled. An
    // empty value keeps its name and the equals sign.
    EXPECT_EQ(AgentExportPairs({{QStringLiteral("DTMF sequence"), QStringLiteral("*1,2#")},
                                {QStringLiteral("Tag"), QStringLiteral("a\"b")},
                                {QStringLiteral("Notify"), QString()}}),
              QStringLiteral("\"DTMF sequence=*1,2#\",\"Tag=a\"\"b\",Notify="));
    // The suffix goes between the base name and the extension.
    EXPECT_EQ(AgentExportFileName(QStringLiteral("/tmp/x/users_nor.txt"), QStringLiteral("_groups")),
              QStringLiteral("/tmp/x/users_nor_groups.txt"));
}


// A file that cannot be created ends the export with its message; the main file stands before the
// separate ones, which carry the main cells and their block's fields.
TEST(AgentExport, FilesAndTheirFailure)
{
    QTemporaryDir dir;
    TAgentExport e;
    e.ExportTime = QStringLiteral("17.12.26 10:00");
    e.AreaName = QStringLiteral("North");
    e.SubAreaName = QStringLiteral("[All]");
    e.RoleFilter = QStringLiteral("[All]");
    e.CodePage = CodePageLatin1;
    e.MainCaptions = {QStringLiteral("ID"), QStringLiteral("Username")};
    // The o with diaeresis is one byte in Latin-1 but two in UTF-8, so reading the caption back
    // also checks the code page.
    e.Blocks = {{QStringLiteral("Groups"), QStringLiteral("_groups"), aemFile, {QStringLiteral("S\u00f6der")}, true}};
    TAgentExportRow row;
    // The cell is given raw; the apostrophe expected in the file below has to come from the
    // writer.
    row.Main = {QStringLiteral("7"), QStringLiteral("-x")};
    row.Fields = {{QStringLiteral("X")}};
    row.Lists = {{}};
    e.Rows = {row};
    const QString main = dir.filePath(QStringLiteral("users.txt"));
    QString error;
    ASSERT_TRUE(WriteAgentExport(e, main, &error)) << error.toStdString();
    const QList<QStringList> groups = ReadTabFileWithPython(dir.filePath(QStringLiteral("users_groups.txt")), QStringLiteral("iso-8859-1"));
    // Stops the test here, since the at() calls below reach index 6. An empty result, as when
    // Python fails, ends here too.
    ASSERT_EQ(groups.size(), 7);
    EXPECT_EQ(groups.at(0), QStringList{QStringLiteral("users_groups.txt")});
    EXPECT_EQ(groups.at(2), QStringList{QStringLiteral("Organisation area: North")});
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(groups.at(5), (QStringList{QStringLiteral("ID"), QStringLiteral("Username"), QStringLiteral("S\u00f6der")}));
    EXPECT_EQ(groups.at(6), (QStringList{QStringLiteral("7"), QStringLiteral("'-x"), QStringLiteral("X")}));
    QFile raw(main);
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    // Opened without text mode, so the line ends are compared as written. The line break right
    // after Username also shows that the block's caption is not in the main file.
    EXPECT_TRUE(raw.readAll().contains("\r\nID\tUsername\r\n"));

    // The folder "missing" does not exist in the temporary directory, so the file cannot be
    // created.
    EXPECT_FALSE(WriteAgentExport(e, dir.filePath(QStringLiteral("missing/users.txt")), &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("Cannot create file "))) << error.toStdString();
}
