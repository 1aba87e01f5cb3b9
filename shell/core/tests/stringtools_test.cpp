/*
 * Tests three text helpers with tables: a weighted edit distance, the search for the closest entry
 * in a list, and the split of a file name from its extension.
 */
#include "shell/core/stringtools.h"

#include "qtprint_helper.h"

#include <gtest/gtest.h>

TEST(StringToolsTest, EditDistanceWithCosts)
{
    struct Case
    {
        const char *s, *t;
        // "kitten" to "sitting" costs two replacements and one insertion, 3 in all. Letters that
        // differ only in case are charged caseCost instead of replace.
        int insert, caseCost, replace, del;
        int expected;
    } cases[] = {
        {"abc", "ABD", 1, 1, 1, 1, 3}, // two case differences and one replacement
        {"abc", "ABD", 1, 0, 1, 1, 1},
        {"", "abcd", 2, 1, 1, 1, 8},  // InsertCost x |T|
        {"abcd", "", 1, 1, 1, 3, 12}, // DeleteCost x |S|
        {"kitten", "sitting", 1, 1, 1, 1, 3},
        {"abc", "abc", 5, 5, 5, 5, 0},
        {"abc", "axc", 1, 1, 5, 1, 2},           // a delete and an insert beat a dear replacement
        {"\xc3\xa4", "\xc3\x84", 1, 0, 1, 1, 1}, // case cost applies to a-z only
    };
    for (const Case &c : cases) {
        EXPECT_EQ(EditDistance(QString::fromUtf8(c.s), QString::fromUtf8(c.t), c.insert, c.caseCost,
                               c.replace, c.del),
                  c.expected)
            << c.s << " -> " << c.t;
    }
}

TEST(StringToolsTest, ClosestMatch)
{
    const QStringList list = {"Alcatel", "Avaya", "Cisco", "avaya", "Avaya"};
    EXPECT_EQ(ClosestMatch("Avaya", list, false), 1); // first occurrence
    EXPECT_EQ(ClosestMatch("avaya", list, false), 3);
    // Without regard to case, entries 1, 3 and 4 are all equally close, and the lowest index wins.
    EXPECT_EQ(ClosestMatch("AVAYA", list, true), 1);
    EXPECT_EQ(ClosestMatch("Cisko", list, false), 2);
    // An empty list has no closest entry, which is told by -1.
    EXPECT_EQ(ClosestMatch("x", {}, false), -1);
}

TEST(StringToolsTest, SplitFileName)
{
    struct Case
    {
        // The extension starts at the last dot after the last slash or backslash and keeps that
        // dot, so name and extension joined give the file name again.
        const char *file, *name, *ext;
    } cases[] = {
        {"report.xlsx", "report", ".xlsx"},
        {"archive.tar.gz", "archive.tar", ".gz"},
        {"noext", "noext", ""},
        {"dir.d/file", "dir.d/file", ""},
        {"C:\\dir.d\\file", "C:\\dir.d\\file", ""},
        {"trailing.", "trailing", "."},
        {"", "", ""},
    };
    for (const Case &c : cases) {
        QString name, ext;
        SplitFileName(c.file, name, ext);
        EXPECT_EQ(name, QString(c.name)) << c.file;
        EXPECT_EQ(ext, QString(c.ext)) << c.file;
    }
}
