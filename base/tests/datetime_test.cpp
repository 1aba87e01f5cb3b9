/*
 * Checks date-times held as a double that counts days from 1899-12-30, with the time of day as the
 * fraction. The tests start with encoding and decoding, go on to the fixed server and ISO texts
 * and the messages for refused ones, and end with the TRQDateTime holder, pattern formatting,
 * pattern scanning and locale settings. Expected values are mostly composed by At or written as
 * literal day numbers. Tests that depend on the current year or on the default settings use the
 * FixedClock fixture, because both are process-wide.
 */
#include "datetime.h"

#include "textprint_helper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

// A day is 1.0, so a second is 1/86400, about 1.16e-5. The tolerances used below (1e-6 and
// smaller) stay well under it, so a result that is off by a whole second fails.
constexpr double OneSecond = 1.0 / 86400.0;

// Builds an expected value from calendar parts. It goes through ComposeDateTime instead of adding
// date and time, because before the epoch the fraction has to be subtracted: day -1 at 06:00 is
// -1.25, not -0.75.
TDateTime At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return ComposeDateTime(EncodeDate(y, mo, d), EncodeTime(h, mi, s));
}

// The message of the EDateTimeError that f throws, or "no error".
QString DateErrorOf(const std::function<void()> &f)
{
    // The handler for EDateTimeError has to stay first, or a handler for a base class would take
    // the exception. The prefix in the second handler makes a test fail when the message is right
    // but the exception type is not.
    try {
        f();
    } catch (const EDateTimeError &e) {
        return e.Message();
    } catch (const EConvertError &e) {
        return "other conversion error: " + e.Message();
    }
    return "no error";
}

// The message of any EConvertError that f throws, or "no error". Unlike DateErrorOf it does not
// tell the exception types apart, which suits the scanner tests, where errors come from the scan
// as well as from encoding the date.
QString ConvertErrorOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const EConvertError &e) {
        return e.Message();
    }
    return "no error";
}

// Sets a fixed clock and default settings, restored afterwards.
class FixedClock : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The year matters to the scanner: two-digit years are resolved from 2025. The
        // default-constructed settings keep the results independent of the locale of the machine.
        SetDateTimeClock([] { return QDateTime(QDate(2025, 6, 1), QTime(8, 0)); });
        SetDefaultFormatSettings(TFormatSettings());
    }
    void TearDown() override
    {
        SetDateTimeClock(nullptr);
        // The defaults are built anew from the current QLocale, so settings a test installs
        // itself, as DateStrUsesDefaultSettings does, do not reach later tests.
        SetDefaultFormatSettings(TFormatSettings::FromLocale(QLocale()));
    }
};

// --- Day counts ----------------------------------------------------------------------------------------

TEST(DayCount, AnchorsAndNegativeDays)
{
    // Day numbers from Python's datetime: (date - date(1899, 12, 30)).days.
    struct
    {
        int Y, M, D;
        double Days;
    } anchors[] = {{2024, 1, 31, 45322},    {2024, 2, 29, 45351}, {1899, 12, 30, 0},
                   {1899, 12, 29, -1},      {1800, 1, 1, -36522}, {1, 1, 1, -693593},
                   {9999, 12, 31, 2958465}, {1850, 6, 15, -18095}};
    for (const auto &a : anchors) {
        SCOPED_TRACE(a.Days);
        // Exact comparison is fine here, since whole day numbers of this size are represented
        // exactly in a double.
        EXPECT_EQ(EncodeDate(a.Y, a.M, a.D), a.Days);
        int y, m, d;
        DecodeDate(a.Days, y, m, d);
        EXPECT_EQ(QDate(y, m, d), QDate(a.Y, a.M, a.D));
        EXPECT_EQ(DateTimeToQDate(a.Days), QDate(a.Y, a.M, a.D));
        EXPECT_EQ(QDateToDateTime(QDate(a.Y, a.M, a.D)), a.Days);
    }
    // Before the epoch the fraction still counts forward from midnight.
    EXPECT_DOUBLE_EQ(At(1899, 12, 29, 6), -1.25);
    EXPECT_EQ(DateTimeToQDateTime(-1.25), QDateTime(QDate(1899, 12, 29), QTime(6, 0)));
    // The whole part -18095 is 15 June 1850 and .75 is 18:00 of that day. Before the epoch a later
    // time therefore gives a smaller number, and comparing two such values does not give their
    // order in time.
    EXPECT_DOUBLE_EQ(QDateTimeToDateTime(QDateTime(QDate(1850, 6, 15), QTime(18, 0))), -18095.75);
    EXPECT_DOUBLE_EQ(TimeOf(-18095.75), 0.75);
    EXPECT_DOUBLE_EQ(DateOf(-18095.75), -18095);
    // 24:00 of a day before the epoch is the next day's midnight.
    EXPECT_DOUBLE_EQ(ComposeDateTime(-2, 1.0), -1.0);
    // A time of 1.0 has to carry into the day. Subtracting it like an ordinary fraction would give
    // -2, a day too early instead of a day later.
    EXPECT_DOUBLE_EQ(ComposeDateTime(-1, 1.0), 0.0);
}

// Values strictly between -1 and 0 denote no moment: day 0 runs upwards from 0, and day -1 runs
// from -1 down towards -2. This gap is what makes -0.5 invalid while -1 and -1.5 are valid.
TEST(DayCount, NotSet)
{
    struct
    {
        double Value;
        bool Valid;
    } cases[] = {{-0.5, false}, {-0.0001, false}, {-0.9999, false},  {0, true},       {-1, true},
                 {-1.5, true},  {1.0, true},      {2958465.5, true}, {-693593, true}, {NAN, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Value);
        EXPECT_EQ(IsValidDateTime(c.Value), c.Valid);
    }
    EXPECT_FALSE(DateTimeToQDateTime(DateTimeNotSet).isValid());
    EXPECT_EQ(QDateTimeToDateTime(QDateTime()), DateTimeNotSet);
    EXPECT_EQ(QDateToDateTime(QDate()), DateTimeNotSet);
    EXPECT_TRUE(DateTimeToDBStr(DateTimeNotSet).isEmpty());
    EXPECT_TRUE(DateToDBStr(DateTimeNotSet).isEmpty());
    EXPECT_TRUE(DateTimeToIsoStr(DateTimeNotSet).isEmpty());
    // The odd one out: this function writes the epoch date for a value that is not set, where the
    // three above return an empty text. TRQDateTime::GetIsoDateStr returns an empty text in that
    // case.
    EXPECT_EQ(DateToIsoStr(DateTimeNotSet), "1899-12-30");
    EXPECT_EQ(DBStrToDateTime(""), DateTimeNotSet);
    EXPECT_EQ(DBStrToDateTime("   "), DateTimeNotSet);
    EXPECT_EQ(DBStrToDate(" "), DateTimeNotSet);
    EXPECT_EQ(DBStrToTime(""), DateTimeNotSet);
    // Starts at 7 so that the check below shows the failed call overwriting the variable with
    // DateTimeNotSet, not leaving it alone.
    TDateTime v = 7;
    EXPECT_FALSE(TryDBStrToDateTime("", v));
    EXPECT_EQ(v, DateTimeNotSet);
    EXPECT_TRUE(DBStrToIsoStr("").isEmpty());
}

TEST(DayCount, EncodeRefusesInvalidParts)
{
    TDateTime v;
    // 2023 is no leap year, and the years 0 and 10000 lie just outside the accepted range of 1 to
    // 9999.
    EXPECT_FALSE(TryEncodeDate(2023, 2, 29, v));
    EXPECT_FALSE(TryEncodeDate(0, 1, 1, v));
    EXPECT_FALSE(TryEncodeDate(10000, 1, 1, v));
    // Hour 24 is refused here although the text readers accept 24:00:00 as the end of a day.
    EXPECT_FALSE(TryEncodeTime(24, 0, 0, 0, v));
    EXPECT_FALSE(TryEncodeTime(0, 60, 0, 0, v));
    EXPECT_THROW(EncodeDate(2024, 13, 1), EConvertError);
    // Milliseconds that round up to the next second carry into the day.
    int h, n, s, z;
    // 1e-12 of a day is about 0.00009 milliseconds, so the time rounds up to 24:00:00.000 and has
    // to come out as 0:00:00, not as second 60 or hour 24.
    DecodeTime(1.0 - 1e-12, h, n, s, z);
    // Packs the three parts into one number, which is 0 only if hour, minute and second are all 0,
    // as none of them is negative.
    EXPECT_EQ(h * 10000 + n * 100 + s, 0);
    EXPECT_EQ(DateTimeToDBStr(45322.0 - 1e-12), "20240131 00:00:00");
    // Values far outside the calendar still give a text, without undefined conversions.
    EXPECT_FALSE(DateTimeToDBStr(1e300).isEmpty());
    EXPECT_FALSE(DateToIsoStr(-1e300).isEmpty());
}

// --- Round trips of the fixed forms -------------------------------------------------------------------

struct FormCase
{
    // One text and the value it stands for. The tests use a pair in both directions, so the text
    // must be exactly what the writer produces.
    QString Text;
    TDateTime Value;
};

TEST(TextForms, RoundTripServerDateTime)
{
    const FormCase cases[] = {
        {"20240131 23:59:59", At(2024, 1, 31, 23, 59, 59)},
        {"18991230 00:00:00", 0},
        {"18991229 06:00:00", -1.25},
        {"18500615 18:00:00", -18095.75},
        {"00010101 00:00:00", -693593},
        {"99991231 23:59:59", At(9999, 12, 31, 23, 59, 59)},
        {"20240229 12:00:00", 45351.5},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Text.toStdString());
        // 1e-9 of a day is about 0.09 milliseconds, which leaves room for rounding in the fraction
        // only.
        EXPECT_NEAR(DBStrToDateTime(c.Text), c.Value, 1e-9);
        EXPECT_EQ(DateTimeToDBStr(c.Value), c.Text);
        TDateTime v = 0;
        EXPECT_TRUE(TryDBStrToDateTime(c.Text, v));
        EXPECT_NEAR(v, c.Value, 1e-9);
        // The direct conversion from server to ISO text must agree with the way through the value.
        EXPECT_EQ(DBStrToIsoStr(c.Text), DateTimeToIsoStr(c.Value));
    }
    // 24:00:00 is the next day's midnight.
    EXPECT_DOUBLE_EQ(DBStrToDateTime("20240131 24:00:00"), EncodeDate(2024, 2, 1));
    // Day -2 plus a full day is -1, so the carry works before the epoch too.
    EXPECT_DOUBLE_EQ(DBStrToDateTime("18991228 24:00:00"), -1.0);
    // Blanks around the text are trimmed.
    EXPECT_NEAR(DBStrToDateTime("  20240131 23:59:59 "), At(2024, 1, 31, 23, 59, 59), 1e-9);
}

TEST(TextForms, RoundTripDatesAndIsoForms)
{
    const FormCase dates[] = {
        {"20240229", 45351}, {"18991229", -1}, {"18000101", -36522}, {"99991231", 2958465}};
    for (const auto &c : dates) {
        SCOPED_TRACE(c.Text.toStdString());
        EXPECT_EQ(DBStrToDate(c.Text), c.Value);
        EXPECT_EQ(DateToDBStr(c.Value), c.Text);
        // Derives the ISO text from the eight digits, 20240229 becoming 2024-02-29, so one table
        // serves both forms.
        const QString iso = c.Text.left(4) + "-" + c.Text.mid(4, 2) + "-" + c.Text.mid(6, 2);
        EXPECT_EQ(DateToIsoStr(c.Value), iso);
        EXPECT_EQ(IsoStrToDate(iso), c.Value);
        EXPECT_EQ(TRQDateTime(c.Value).GetIsoDateStr(), iso);
    }
    const FormCase isoDateTimes[] = {{"2024-01-31 23:59:59", At(2024, 1, 31, 23, 59, 59)},
                                     {"1850-06-15 18:00:00", -18095.75},
                                     {"1899-12-30 00:00:00", 0}};
    for (const auto &c : isoDateTimes) {
        SCOPED_TRACE(c.Text.toStdString());
        EXPECT_NEAR(IsoStrToDateTime(c.Text), c.Value, 1e-9);
        EXPECT_EQ(DateTimeToIsoStr(c.Value), c.Text);
    }
    // The ISO date-time reader also takes a date alone and a time without seconds.
    EXPECT_EQ(IsoStrToDateTime("2024-02-29"), 45351);
    // 06:30 is 6.5 hours, hence 6.5 / 24 of a day.
    EXPECT_NEAR(IsoStrToDateTime("2024-02-29 06:30"), 45351.0 + 6.5 / 24, 1e-9);
}

TEST(TextForms, RoundTripTimeForms)
{
    const FormCase hourMin[] = {
        {"00:00", 0}, {"10:05", EncodeTime(10, 5, 0)}, {"12:00", 0.5}, {"23:59", EncodeTime(23, 59, 0)}};
    for (const auto &c : hourMin) {
        SCOPED_TRACE(c.Text.toStdString());
        EXPECT_NEAR(HourMinStrToTime(c.Text), c.Value, 1e-12);
        EXPECT_EQ(TRQDateTime(c.Value).GetTimeStr(), c.Text);
        // Goes through whole minutes: 10:05 gives 605, and 605 gives 10:05 again.
        EXPECT_EQ(MinutesToTimeStr(TimeStrToMinutes(c.Text)), c.Text);
        EXPECT_NEAR(DBStrToTime(c.Text), c.Value, 1e-12);
        EXPECT_NEAR(DBStrToTime(c.Text + ":00"), c.Value, 1e-12);
    }
    // The end of the day is 1.0 and stays distinct from 0, so that 24:00 can be written back as
    // 24:00 and does not turn into 00:00.
    EXPECT_EQ(HourMinStrToTime("24:00"), 1.0);
    EXPECT_EQ(DBStrToTime("24:00:00"), 1.0);
    EXPECT_EQ(TRQDateTime(1.0).GetTimeStr(), "24:00");
    EXPECT_NEAR(DBStrToTime("10:05:30"), EncodeTime(10, 5, 30), 1e-12);
    // Seconds that are not a number read as 0; there is no length check.
    EXPECT_NEAR(DBStrToTime("10:05:xx"), EncodeTime(10, 5, 0), 1e-12);
    EXPECT_EQ(MinutesToTimeStr(605), "10:05");
    // Hours do not wrap at 24: 1500 minutes are 25 hours, as a duration needs it.
    EXPECT_EQ(MinutesToTimeStr(1500), "25:00");
    EXPECT_EQ(TimeStrToMinutes("10:05"), 605);
    EXPECT_NE(ConvertErrorOf([] { TimeStrToMinutes("ab:05"); }), "no error");
}

TEST(TextForms, ManyValuesRoundTrip)
{
    // Whole seconds over the whole range, on both sides of the epoch.
    quint64 seed = 42;
    // The seed is fixed, so each run tests the same values and a failure can be repeated. The
    // multiplication overflows on purpose; unsigned arithmetic wraps modulo 2^64.
    for (int i = 0; i < 5000; ++i) {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        // 3652059 is the number of days from -693593 (0001-01-01) to 2958465 (9999-12-31), both
        // included, so the remainder shifted by -693593 covers exactly that range.
        const double day = double(qint64(seed >> 33) % 3652059) - 693593.0;
        const int sec = int((seed >> 7) % 86400);
        const TDateTime v = ComposeDateTime(day, sec * OneSecond);
        if (!IsValidDateTime(v))
            continue;
        const QString db = DateTimeToDBStr(v);
        // Eight digits, a blank and hh:mm:ss make 17 characters. The checks in this loop are
        // assertions, so the first bad value ends the test instead of flooding the output.
        ASSERT_EQ(db.size(), 17) << day;
        ASSERT_NEAR(DBStrToDateTime(db), v, 1e-6) << db.toStdString();
        const QString iso = DateTimeToIsoStr(v);
        ASSERT_EQ(iso, DBStrToIsoStr(db));
        ASSERT_NEAR(IsoStrToDateTime(iso), v, 1e-6) << iso.toStdString();
        ASSERT_EQ(DateToDBStr(v), db.left(8));
        const QDateTime q = DateTimeToQDateTime(v);
        // Qt formats the converted value on its own here, a check that does not rest on the
        // project's writer and reader agreeing with each other.
        ASSERT_EQ(q.toString("yyyyMMdd HH:mm:ss"), db);
        ASSERT_NEAR(QDateTimeToDateTime(q), v, 1e-6);
    }
}

// --- Refused texts -------------------------------------------------------------------------------------

TEST(TextForms, InvalidTextsRaiseDateTimeError)
{
    // Three reasons are told apart: wrong length, wrong separators, and parts that are no valid
    // date or time. HourMinStrToTime("1005") fails on both of the first two and reports the
    // length. An empty text is an error for IsoStrToDate, whereas DBStrToDate reads it as not set.
    struct
    {
        const char *Name;
        std::function<void()> Call;
        QString Message;
    } cases[] = {
        {"T instead of the blank", [] { DBStrToDateTime("20240131T23:59:59"); },
         "Invalid date-time '20240131T23:59:59' (missing formatting characters)."},
        {"dots instead of colons", [] { DBStrToDateTime("20240131 23.59.59"); },
         "Invalid date-time '20240131 23.59.59' (missing formatting characters)."},
        {"16 characters", [] { DBStrToDateTime("20240131 23:59:5"); },
         "Invalid date-time '20240131 23:59:5' (invalid length)."},
        {"message keeps the untrimmed text", [] { DBStrToDateTime(" 20240131 23:59 "); },
         "Invalid date-time ' 20240131 23:59 ' (invalid length)."},
        {"month 13", [] { DBStrToDateTime("20241331 10:00:00"); },
         "Invalid date-time '20241331 10:00:00' (generic format error)."},
        {"30 February", [] { DBStrToDateTime("20240230 10:00:00"); },
         "Invalid date-time '20240230 10:00:00' (generic format error)."},
        {"hour 25", [] { DBStrToDateTime("20240131 25:00:00"); },
         "Invalid date-time '20240131 25:00:00' (generic format error)."},
        {"24 with seconds", [] { DBStrToDateTime("20240131 24:00:01"); },
         "Invalid date-time '20240131 24:00:01' (generic format error)."},
        {"letters in the date", [] { DBStrToDateTime("2024ab31 10:00:00"); },
         "Invalid date-time '2024ab31 10:00:00' (generic format error)."},
        {"server date length", [] { DBStrToDate("2024013"); }, "Invalid date '2024013' (invalid length)."},
        {"server date 30 February", [] { DBStrToDate("20240230"); },
         "Invalid date '20240230' (generic format error)."},
        {"server date with a sign", [] { DBStrToDate("+2024011"); },
         "Invalid date '+2024011' (generic format error)."},
        {"server time letters", [] { DBStrToTime("ab:cd"); }, "Invalid time 'ab:cd' (generic format error)."},
        {"server time minute 60", [] { DBStrToTime("10:60"); },
         "Invalid time '10:60' (generic format error)."},
        {"ISO date with slashes", [] { IsoStrToDate("2024/01/31"); },
         "Invalid date '2024/01/31' (missing formatting characters)."},
        {"ISO date 30 February", [] { IsoStrToDate("2024-02-30"); },
         "Invalid date '2024-02-30' (generic format error)."},
        {"ISO date short", [] { IsoStrToDate("2024-1-31"); }, "Invalid date '2024-1-31' (invalid length)."},
        {"ISO date empty", [] { IsoStrToDate(""); }, "Invalid date '' (invalid length)."},
        {"hour-minute length", [] { HourMinStrToTime("1005"); }, "Invalid time '1005' (invalid length)."},
        {"hour-minute separator", [] { HourMinStrToTime("10-05"); },
         "Invalid time '10-05' (missing formatting characters)."},
        {"hour-minute 25:00", [] { HourMinStrToTime("25:00"); },
         "Invalid time '25:00' (generic format error)."},
        {"ISO date-time month 13", [] { IsoStrToDateTime("2024-13-01 10:00:00"); },
         "Invalid date-time '2024-13-01 10:00:00' (generic format error)."},
        {"ISO date-time trailing text", [] { IsoStrToDateTime("2024-01-01 10:00:00 x"); },
         "Invalid date-time '2024-01-01 10:00:00 x' (generic format error)."},
        {"ISO date-time in the server form", [] { IsoStrToDateTime("20240101 10:00:00"); },
         "Invalid date-time '20240101 10:00:00' (generic format error)."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        // Compares the whole message, so the quoted input and the reason in brackets are both
        // fixed, and through DateErrorOf the exception type as well.
        EXPECT_EQ(DateErrorOf(c.Call), c.Message);
    }
    TDateTime v = 0;
    EXPECT_FALSE(TryDBStrToDateTime("20241331 10:00:00", v));
    EXPECT_FALSE(TryDBStrToDateTime("garbage", v));
    try {
        DBStrToDate("x");
        // Without this the test would pass if the reader did not throw at all.
        FAIL();
    } catch (const std::exception &e) {
        // what() has to carry the same text as Message(), for handlers that know only
        // std::exception.
        EXPECT_STREQ(e.what(), "Invalid date 'x' (invalid length).");
    }
}

// --- Holder --------------------------------------------------------------------------------------------

TEST(RQDateTime, Parts)
{
    TRQDateTime empty;
    EXPECT_FALSE(empty.IsSet());
    EXPECT_EQ(empty.Value(), DateTimeNotSet);
    // A holder that is not set still gives a time text, but empty date texts.
    EXPECT_EQ(empty.GetTimeStr(), "00:00");
    EXPECT_TRUE(empty.GetDateStr().isEmpty());
    EXPECT_TRUE(empty.GetIsoDateStr().isEmpty());
    EXPECT_EQ(TRQDateTime(0.5).GetTimeStr(), "12:00");
    // A value of exactly 1.0 counts as the time 24:00, so GetTime does not reduce it to 0. Other
    // values give their fraction, always counted forward: -1.25 has the time 0.25 on day -1.
    EXPECT_EQ(TRQDateTime(1.0).GetTime(), 1.0);
    EXPECT_EQ(TRQDateTime(2.25).GetTime(), 0.25);
    EXPECT_EQ(TRQDateTime(-1.25).GetTime(), 0.25);
    EXPECT_EQ(TRQDateTime(2.25).GetDate(), 2.0);
    EXPECT_EQ(TRQDateTime(-1.25).GetDate(), -1.0);

    TRQDateTime t(45322.75);
    // Only the day of the argument is used: the .2 is dropped and the holder's own .75 is kept.
    t.SetDate(45351.2);
    EXPECT_DOUBLE_EQ(t.Value(), 45351.75);
    // The kept time is put on the other side of the number, giving -5.75. Plain addition would
    // give -4.25, which is 06:00 of day -4.
    t.SetDate(-5);
    EXPECT_DOUBLE_EQ(t.Value(), -5.75);
    EXPECT_EQ(t.GetTimeStr(), "18:00");
    TRQDateTime u;
    // There is no time to keep in a holder that is not set, so the result is midnight of the day.
    u.SetDate(45351.9);
    EXPECT_EQ(u.Value(), 45351.0);
}

TEST_F(FixedClock, DateStrUsesDefaultSettings)
{
    TFormatSettings s;
    s.ShortDateFormat = "dd/mm/yyyy";
    // The slash in a date format is a placeholder for this separator, so dd/mm/yyyy writes
    // 31.01.2024.
    s.DateSeparator = u'.';
    SetDefaultFormatSettings(s);
    EXPECT_EQ(TRQDateTime(45322.5).GetDateStr(), "31.01.2024");
    EXPECT_EQ(Now(), At(2025, 6, 1, 8));
    EXPECT_EQ(CurrentYear(), 2025);
}

// --- Formatting ----------------------------------------------------------------------------------------

TEST(FormatDateTime, Tokens)
{
    const TFormatSettings s;
    const TDateTime v = ComposeDateTime(EncodeDate(2024, 3, 5), EncodeTime(14, 7, 9, 45));
    // The letter m means minutes after an hour and the month elsewhere, so h:m gives 14:7 but
    // d/m/yy gives 5/3/24. Quoted text is copied without being read as tokens.
    struct
    {
        QString Format, Expected;
    } cases[] = {
        {"yyyy-mm-dd hh:nn:ss.zzz", "2024-03-05 14:07:09.045"},
        {"d/m/yy", "5/3/24"},
        {"ddd dddd mmm mmmm", "Tue Tuesday Mar March"},
        {"h:m", "14:7"},
        {"hh:mm am/pm", "02:07 pm"},
        {"h a/p", "2 p"},
        {"h ampm", "2 PM"},
        {"'d' \"m\" d", "d m 5"},
        {"ddddd", "05/03/2024"},
        {"t", "14:07"},
        {"c", "05/03/2024 14:07:09"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Format.toStdString());
        EXPECT_EQ(FormatDateTime(c.Format, v, s), c.Expected);
    }
    EXPECT_EQ(FormatDateTime("hh am/pm", EncodeTime(0, 30, 0), s), "12 am");
    // The format c leaves out the time when it is midnight, in contrast to the last case of the
    // table.
    EXPECT_EQ(FormatDateTime("c", EncodeDate(2024, 3, 5), s), "05/03/2024");
}

// --- Pattern scanner -----------------------------------------------------------------------------------

TEST_F(FixedClock, ScanReadsPatterns)
{
    TFormatSettings s;
    // A question mark in a pattern accepts any one character, and a tab accepts a run of white
    // space, even an empty one, so hh\tnn also reads 1030. Names are matched without regard to
    // case. For two-digit years the pivot itself belongs to the window: 75 is 1975, while 70 lies
    // before it and becomes 2070.
    struct
    {
        QString Pattern, Text;
        TDateTime Expected;
    } cases[] = {
        {"yyyy-MM-dd HH:mm:ss", "2024-01-31 23:59:59", At(2024, 1, 31, 23, 59, 59)},
        {"yyyy-MM-dd HH:mm:ss", "1850-06-15 18:00:00", -18095.75},
        {"dd/mm/yyyy", "05/03/2024", EncodeDate(2024, 3, 5)},
        {"d mmm yyyy", "5 mar 2024", EncodeDate(2024, 3, 5)},
        {"ddd, d mmmm yyyy", "Tue, 5 March 2024", EncodeDate(2024, 3, 5)},
        {"dddd, d mmmm yyyy", "tuesday, 5 MARCH 2024", EncodeDate(2024, 3, 5)},
        {"hh:nn", "07:30", EncodeTime(7, 30, 0)},
        {"hh:nn:ss.zzz", "07:30:05.250", EncodeTime(7, 30, 5, 250)},
        {"hh'h'nn", "10h30", EncodeTime(10, 30, 0)},
        {"hh?nn", "10x30", EncodeTime(10, 30, 0)},
        {"hh\tnn", "10 \r\n30", EncodeTime(10, 30, 0)},
        {"hh\tnn", "1030", EncodeTime(10, 30, 0)},
        {"hh:nn\t", "10:30", EncodeTime(10, 30, 0)},
        {"t", "09:15", EncodeTime(9, 15, 0)},
        {"tt", "09:15:20", EncodeTime(9, 15, 20)},
        {"ddddd", "05/03/2024", EncodeDate(2024, 3, 5)},
        {"c", "05/03/2024 09:15:20", At(2024, 3, 5, 9, 15, 20)},
        // Two-digit years: the clock says 2025 and the window is 50, so the pivot is 1975.
        {"dd.mm.yy", "01.02.80", EncodeDate(1980, 2, 1)},
        {"dd.mm.yy", "01.02.70", EncodeDate(2070, 2, 1)},
        {"dd.mm.yy", "01.02.75", EncodeDate(1975, 2, 1)},
        // Noon and midnight with AM/PM.
        {"hh:nn am/pm", "12:30 AM", EncodeTime(0, 30, 0)},
        {"hh:nn am/pm", "12:30 PM", EncodeTime(12, 30, 0)},
        {"hh:nn am/pm", "01:15 pm", EncodeTime(13, 15, 0)},
        {"hh:nn am/pm", "11:00 am", EncodeTime(11, 0, 0)},
        {"hh:nn a/p", "12:00 p", 0.5},
        {"hh:nn a/p", "12:00 a", 0},
        {"hh:nn ampm", "05:00 pm", EncodeTime(17, 0, 0)},
        // Start position and a time after the date.
        {"hh:nn", "at 07:30", EncodeTime(7, 30, 0)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE((c.Pattern + " | " + c.Text).toStdString());
        // Start positions count from 1, so 4 is the first digit in "at 07:30".
        const int start = c.Text.startsWith("at ") ? 4 : 1;
        try {
            EXPECT_NEAR(ScanDateTimeFmt(c.Pattern, c.Text, s, start), c.Expected, 1e-9);
        } catch (const EConvertError &e) {
            // Reported here so that one refused text does not end the loop and hide the cases
            // after it.
            ADD_FAILURE() << e.Message().toStdString();
        }
    }
    EXPECT_NEAR(ScanDateTime("yyyy-MM-dd HH:mm:ss", "2024-01-31 23:59:59"), At(2024, 1, 31, 23, 59, 59),
                1e-9);
}

TEST_F(FixedClock, ScanErrors)
{
    TFormatSettings s;
    s.TwoDigitYearCenturyWindow = 0;
    // Positions count from 1. In a shorthand such as ddddd the pattern position refers to the
    // expanded format: position 3 is the slash of dd/mm/yyyy. 30 February gets through the scan
    // and is refused only when the date is encoded.
    struct
    {
        QString Pattern, Text, Message;
    } cases[] = {
        {"hh:mmm", "10:300",
         "mm in a sequence hh:mm is interpreted as minutes. No longer versions allowed! (Position : 4)."},
        {"yyyy-mm-dd", "2024x01-02",
         "Mismatch char \"x\" <> \"-\" at pattern position 5, string position 5."},
        {"yyyy-mm-dd", "2024-ab-02", "Pattern mismatch char \"m\" at position 6."},
        {"hh:nn", "10", "Couldn't match entire pattern string. Input too short at pattern position 3."},
        {"d mmm", "5 xyz", "Can't match any allowed value at pattern position 3, string position 3."},
        {"hh:nn am/pm", "10:00 xm",
         "Can't match any allowed value at pattern position 7, string position 7."},
        {"yyyy-mm-dd", "2024-02-30", "Invalid argument to date encode"},
        {"ddddd", "05-03-2024", "Mismatch char \"-\" <> \"/\" at pattern position 3, string position 3."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE((c.Pattern + " | " + c.Text).toStdString());
        EXPECT_EQ(ConvertErrorOf([&] { ScanDateTimeFmt(c.Pattern, c.Text, s, 1); }), c.Message);
    }
    // A long digit run stops within range; a year alone gives no date.
    EXPECT_EQ(ScanDateTimeFmt("yyyyyyyyyyyy", "999999999999", s, 1), 0.0);
    // With month and day present the long year has to be encoded, and then it is refused as out of
    // range.
    EXPECT_EQ(ConvertErrorOf([&] { ScanDateTimeFmt("yyyyyyyyyyyymmdd", "9999999999990101", s, 1); }),
              "Invalid argument to date encode");
    // Without a century window two-digit years are taken in the pivot's century.
    EXPECT_EQ(ScanDateTimeFmt("dd.mm.yy", "01.02.70", s, 1), EncodeDate(2070, 2, 1));
}

// --- Locale settings -----------------------------------------------------------------------------------

TEST_F(FixedClock, LocaleFormatsReadBackWhatTheyWrite)
{
    const TDateTime v = At(2024, 3, 5, 14, 7, 9);
    for (const char *name : {"en_US", "de_DE", "fr_FR", "en_GB", "nl_NL", "pl_PL", "ja_JP"}) {
        SCOPED_TRACE(name);
        const TFormatSettings s = TFormatSettings::FromLocale(QLocale(QString::fromLatin1(name)));
        ASSERT_EQ(s.LongMonthNames.size(), 12);
        ASSERT_EQ(s.ShortDayNames.size(), 7);
        // Each format keeps a different part of the value: the first pair date and time to the
        // second, the long date only the day, the short time only hour and minute. The comparison
        // below is chosen accordingly.
        for (const QString &format :
             {s.ShortDateFormat + " " + s.LongTimeFormat, s.LongDateFormat, s.ShortTimeFormat}) {
            SCOPED_TRACE(format.toStdString());
            const QString text = FormatDateTime(format, v, s);
            TDateTime back = -1;
            try {
                back = ScanDateTimeFmt(format, text, s, 1);
            } catch (const EConvertError &e) {
                ADD_FAILURE() << text.toStdString() << ": " << e.Message().toStdString();
                // Nothing was read, so comparing would only add a second, misleading failure.
                continue;
            }
            if (format == s.ShortTimeFormat)
                EXPECT_NEAR(back, EncodeTime(14, 7, 0), 1e-9) << text.toStdString();
            else if (format == s.LongDateFormat)
                EXPECT_NEAR(back, EncodeDate(2024, 3, 5), 1e-9) << text.toStdString();
            else
                EXPECT_NEAR(back, v, 1e-9) << text.toStdString();
        }
    }
    const TFormatSettings de = TFormatSettings::FromLocale(QLocale("de_DE"));
    EXPECT_EQ(de.DateSeparator, u'.');
    EXPECT_EQ(de.DecimalSeparator, u',');
    // Month names count from 0, so 2 is March; day names start with Sunday at 0.
    EXPECT_EQ(de.LongMonthNames.at(2), QString::fromUtf8("M\u00E4rz"));
    EXPECT_EQ(de.LongDayNames.at(0), "Sonntag");
    // Qt's MM for months becomes mm and its mm for minutes becomes nn. The locale's own separator
    // becomes the placeholder slash, which formatting turns back into DateSeparator.
    EXPECT_EQ(TFormatSettings::FromQtFormat("dd.MM.yyyy", u'.'), "dd/mm/yyyy");
    EXPECT_EQ(TFormatSettings::FromQtFormat("h:mm:ss AP", u':'), "h:nn:ss ampm");
    EXPECT_EQ(TFormatSettings::FromQtFormat("HH 'Uhr' mm", u':'), "hh \"Uhr\" nn");
}

} // namespace
