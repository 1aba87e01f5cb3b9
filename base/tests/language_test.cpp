/*
 * Checks small text helpers against fixed tables. Matching is exact: neither case nor stray blanks
 * are forgiven, and input outside the known set gives an empty text, false or TConnectResult::none
 * rather than an error. The caption test alone depends on an order of calls, as the table is
 * filled before it is read.
 */
#include "language.h"

#include "constants.h"

#include <gtest/gtest.h>

namespace {

TEST(Language, YesNoTexts)
{
    EXPECT_EQ(YesNoText(true), QStringLiteral("Yes"));
    EXPECT_EQ(YesNoText(false), QStringLiteral("No"));
    EXPECT_TRUE(IsYesText(QStringLiteral("Yes")));
    for (const char *text : {"yes", "YES", "Yes ", "", "No"})
        EXPECT_FALSE(IsYesText(QString::fromUtf8(text))) << text;
}

TEST(Language, WeekdayNames)
{
    // The index is the day number, 1 for Monday to 7 for Sunday; the empty texts at 0 and 8 cover
    // the values just outside.
    const char *names[] = {"",       "Monday",   "Tuesday", "Wednesday", "Thursday",
                           "Friday", "Saturday", "Sunday",  ""};
    for (int day = 0; day <= 8; ++day)
        EXPECT_EQ(WeekdayName(day), QString::fromUtf8(names[day])) << day;
    // Tested apart from the loop because -1 cannot index the array.
    EXPECT_EQ(WeekdayName(-1), QString());
}

TEST(Language, DigitsOnly)
{
    // A sign, a blank or a decimal point makes the text fail, and so does a digit outside ASCII.
    struct
    {
        const char *Text;
        bool Expected;
    } cases[] = {{"0123456789", true}, {"7", true},   {"", false},    {"12 3", false},
                 {"-5", false},        {"+5", false}, {"1.5", false}, {"\u0663", false}}; // Arabic-Indic 3
    for (const auto &c : cases)
        EXPECT_EQ(IsDigitsOnly(QString::fromUtf8(c.Text)), c.Expected) << c.Text;
}

TEST(Language, ConnectResultWords)
{
    struct
    {
        const char *Word;
        TConnectResult Expected;
    } cases[] = {{"none", TConnectResult::none},
                 {"error", TConnectResult::error},
                 {"connectionRefused", TConnectResult::connectionRefused},
                 {"protocolVersionNotSupported", TConnectResult::protocolVersionNotSupported},
                 {"maxConcurrentConn", TConnectResult::maxConcurrentConn},
                 {"unknownClient", TConnectResult::unknownClient},
                 {"Error", TConnectResult::none},
                 {"", TConnectResult::none},
                 {"error ", TConnectResult::none}};
    for (const auto &c : cases)
        EXPECT_EQ(ConnectResultFromText(QString::fromUtf8(c.Word)), c.Expected) << c.Word;
    // The numbers are fixed here because zero is a real result: a value set to 0 means
    // maxConcurrentConn, not none.
    EXPECT_EQ(int(TConnectResult::maxConcurrentConn), 0);
    EXPECT_EQ(int(TConnectResult::none), 5);
}

TEST(Language, DirectoryCaptionsFollowTheNames)
{
    FillDirAttributeCaptions();
    ASSERT_EQ(DirAttributeCaptionTable().size(), DirAttributeCount);
    EXPECT_EQ(DirAttributeCaptionAt(0), QStringLiteral("Activity"));
    EXPECT_EQ(DirAttributeCaptionAt(1), QStringLiteral("First name"));
    EXPECT_EQ(DirAttributeCaptionAt(30), QStringLiteral("SIP URI"));
    // Valid positions run from 0 to DirAttributeCount - 1; the neighbours on both sides give an
    // empty text.
    EXPECT_EQ(DirAttributeCaptionAt(-1), QString());
    EXPECT_EQ(DirAttributeCaptionAt(DirAttributeCount), QString());
}

} // namespace
