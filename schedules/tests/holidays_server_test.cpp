// National holidays against the test server's gateway: the summary texts of the fetch settings, the
// periods' last dates, what a fetch sends, repeated and failing fetches, the default country.
#include "holidays.h"
#include "scheduleserver_helper.h"

#include "base/exceptions.h"

#include <QDateTime>
#include <QLocale>

#include <gtest/gtest.h>

namespace {

// Wednesday 10 March 2027, 12:00.
const QDateTime HolidayTestNow(QDate(2027, 3, 10), QTime(12, 0));

// Runs each test with a fixed clock, fixed date format and empty holiday cache and settings. These
// are set through global functions, so a test that left them changed would affect the next.
// Members are built in declaration order: the default formats are copied before SetUp replaces
// them, and Scope needs Session to exist already.
class HolidayServer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here returns from SetUp and skips the test body, but googletest still
        // runs TearDown, so TearDown has to cope with a half-done setup.
        ASSERT_TRUE(Server.Ready()) << Server.Error().toStdString();
        SetDateTimeClock([] { return HolidayTestNow; });
        TFormatSettings f = DefaultFormatSettings();
        // The expected summary of a range spells 20.03.2027, so the short date format is fixed
        // here instead of coming from the machine's locale.
        f.ShortDateFormat = QStringLiteral("dd.mm.yyyy");
        SetDefaultFormatSettings(f);
        FreeHolidayCache();
        FreeHolidayFetchSettings();
    }
    void TearDown() override
    {
        FreeHolidayCache();
        FreeHolidayFetchSettings();
        SetDateTimeClock(nullptr);
        SetDefaultFormatSettings(FSavedFormats);
        // Adds a check to every test of the fixture: it also fails if the test server noted a
        // malformed call along the way.
        EXPECT_TRUE(Server.Host().MalformedCalls().isEmpty());
    }
    // Gives one text per request the server stored, such as "2027-03-10 2027-05-31 NO", oldest
    // first, so a test can check both the sent values and the number of fetches.
    QStringList Requests()
    {
        return Server.Column(QStringLiteral("SELECT start_date || ' ' || stop_date || ' ' || country_code FROM "
                                            "national_holiday_request ORDER BY request_id"));
    }
    TFormatSettings FSavedFormats = DefaultFormatSettings();
    TScheduleSession Session;
    TScheduleSessionScope Scope{Session};
    TScheduleServer Server;
};

// Country is the index that SetCountry takes, with -1 for none. Period is -1 for a range between
// two dates, 0 for the current year, otherwise a number of years.
struct TSummaryCase
{
    const char *Name;
    int Country;
    int Period;
    bool Overwrite;
    const char *Text;
};

TEST_F(HolidayServer, SummaryTexts)
{
    const char *open = "Open settings to select the country to fetch holidays for.";
    const TSummaryCase cases[] = {
        {"Norway, current year, preserving", 1, 0, false,
         "Add Norwegian holidays for the current year, preserving existing dates.\r\nRight-click for other options."},
        {"Denmark, one year, overwriting", 0, 1, true,
         "Add Danish holidays for one year, overwriting existing dates.\r\nRight-click for other options."},
        {"Sweden, three years", 3, 3, false,
         "Add Swedish holidays for 3 years, preserving existing dates.\r\nRight-click for other options."},
        {"Finland, a range", 2, -1, false,
         "Add Finnish holidays from 20.03.2027 to 31.05.2027, preserving existing dates.\r\nRight-click for other "
         "options."},
        {"Lietuva", 4, 0, false, open},
        {"Eesti", 5, 0, false, open},
        {"Latvija", 6, 2, true, open},
        {"no country", -1, 0, false, open},
    };
    for (const TSummaryCase &c : cases) {
        THolidayFetchSettings s;
        s.SetCountry(c.Country);
        s.SetPeriod(c.Period);
        s.SetOverwrite(c.Overwrite);
        // Both dates are set in every case, but they may show up only in the text for period -1;
        // the other texts prove that they are left out.
        s.SetFrom(EncodeDate(2027, 3, 20));
        s.SetUnto(EncodeDate(2027, 5, 31));
        EXPECT_EQ(HolidaySummary(s), QString::fromUtf8(c.Text)) << c.Name;
    }
}

TEST_F(HolidayServer, FirstAndLastDatesOfThePeriods)
{
    THolidayFetchSettings s;
    s.SetFrom(EncodeDate(2027, 3, 20));
    s.SetUnto(EncodeDate(2027, 5, 31));
    s.SetPeriod(-1);
    EXPECT_EQ(s.FirstDate(), EncodeDate(2027, 3, 20));
    EXPECT_EQ(s.LastDate(), EncodeDate(2027, 5, 31));
    s.SetPeriod(0);
    EXPECT_EQ(s.FirstDate(), EncodeDate(2027, 3, 10));
    // The current year ends on its last millisecond. The ISO text shows whole seconds only, so the
    // comparison after it checks that the end lies beyond 23:59:59.998.
    EXPECT_EQ(DateTimeToIsoStr(s.LastDate()), QStringLiteral("2027-12-31 23:59:59"));
    EXPECT_GT(s.LastDate(), EncodeDate(2027, 12, 31) + EncodeTime(23, 59, 59, 998));
    s.SetPeriod(2);
    // A period in years is counted from the current moment and keeps its time of day: 10 March
    // 2027 12:00 plus two years. The first date, in contrast, carries no time.
    EXPECT_EQ(DateTimeToIsoStr(s.LastDate()), QStringLiteral("2029-03-10 12:00:00"));
    EXPECT_EQ(s.FirstDate(), EncodeDate(2027, 3, 10));
}

TEST_F(HolidayServer, SettersMarkOnlyChanges)
{
    THolidayFetchSettings s;
    s.SetSaved();
    // Fresh settings already hold period 0 and no overwriting, so setting these values again must
    // not mark them as changed.
    s.SetPeriod(0);
    s.SetOverwrite(false);
    EXPECT_TRUE(s.IsSaved());
    s.SetPeriod(4);
    EXPECT_FALSE(s.IsSaved());
}

// A range that starts after today asks from today (the earlier of the two); only the list's dates are
// fetched, in date order.
TEST_F(HolidayServer, FetchSendsTheEarlierStart)
{
    TNamedDayList &list = GetHolidays(QStringLiteral("NO"), EncodeDate(2027, 3, 20), EncodeDate(2027, 5, 31));
    EXPECT_EQ(Requests(), QStringList{QStringLiteral("2027-03-10 2027-05-31 NO")});
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(DateToIsoStr(list.Get(0).FDate), QStringLiteral("2027-05-01"));
    EXPECT_EQ(list.Get(0).FName, QStringLiteral("Arbeidernes dag"));
    EXPECT_EQ(DateToIsoStr(list.Get(1).FDate), QStringLiteral("2027-05-17"));
    EXPECT_TRUE(list.Sorted());
}

// The last cached holiday lies before the stop, so the same range is fetched again; the rows it brings
// again join no second time.
TEST_F(HolidayServer, RepeatedOverlappingFetchAddsNoCopies)
{
    const TDateTime stop = EncodeDate(2027, 12, 31) + EncodeTime(23, 59, 59, 999);
    // The count is copied out as a number, because GetHolidays returns a reference and the list
    // behind it may grow with the next fetch.
    const int first = GetHolidays(QStringLiteral("SE"), EncodeDate(2027, 3, 10), stop).Count();
    EXPECT_EQ(first, 6); // 1 May, 6 June, 24, 25, 26 and 31 December
    TNamedDayList &again = GetHolidays(QStringLiteral("SE"), EncodeDate(2027, 3, 10), stop);
    EXPECT_EQ(Requests().size(), 2);
    EXPECT_EQ(again.Count(), first);
    // A wider range adds only what is new.
    TNamedDayList &wider = GetHolidays(QStringLiteral("SE"), EncodeDate(2027, 3, 10), EncodeDate(2028, 1, 6));
    // 6 + 2 = 8: the two new days lie after 31 December 2027 and no later than 6 January 2028.
    EXPECT_EQ(wider.Count(), first + 2);
    for (int i = 1; i < wider.Count(); ++i)
        EXPECT_LE(wider.Get(i - 1).FDate, wider.Get(i).FDate);
}

TEST_F(HolidayServer, FailedFetchKeepsTheListAndAsksAgain)
{
    TSpFault fault;
    fault.ResultCode = 2000;
    // The fault hits a single call, so the first fetch throws and the same fetch further down gets
    // through. Both count as calls, hence 2 at the end.
    fault.Times = 1;
    Server.Host().InjectFault(QStringLiteral("NationalHolidaysGet"), fault);
    EXPECT_THROW(GetHolidays(QStringLiteral("DK"), EncodeDate(2027, 3, 10), EncodeDate(2027, 12, 31)),
                 ERQDatabaseException);
    EXPECT_EQ(HolidayCache().List(QStringLiteral("DK")).Count(), 0);
    EXPECT_EQ(GetHolidays(QStringLiteral("DK"), EncodeDate(2027, 3, 10), EncodeDate(2027, 12, 31)).Count(), 4);
    EXPECT_EQ(Server.Host().CallCount(QStringLiteral("NationalHolidaysGet")), 2);
}

TEST_F(HolidayServer, UnreadableDateIsNotSet)
{
    // April has no 31st, so the date can't be converted. The row is still expected in the list
    // under its name, at the front, with DateTimeNotSet as its date.
    Server.Host().Exec("INSERT INTO national_holiday (country_code, holiday_date, holiday_name) VALUES ('DK', "
                       "'20270431', 'Broken')");
    TNamedDayList &list = GetHolidays(QStringLiteral("DK"), EncodeDate(2027, 3, 10), EncodeDate(2027, 12, 31));
    ASSERT_GT(list.Count(), 0);
    EXPECT_EQ(list.Get(0).FDate, DateTimeNotSet);
    EXPECT_EQ(list.Get(0).FName, QStringLiteral("Broken"));
}

TEST_F(HolidayServer, DefaultCountryFromTheLocale)
{
    EXPECT_EQ(HolidayCountryOfLocale(QLocale(QLocale::Swedish, QLocale::Sweden)), 3);
    EXPECT_EQ(HolidayCountryOfLocale(QLocale(QLocale::English, QLocale::UnitedStates)), -1);
    EXPECT_EQ(HolidayCountryOfLocale(QLocale(QLocale::Estonian, QLocale::Estonia)), 5);
    EXPECT_EQ(HolidayCountryOfCode(QStringLiteral("SWE")), 3);
    EXPECT_EQ(HolidayCountryOfCode(QStringLiteral("USA")), -1);
    // A default-constructed QLocale copies the current default, which is put back at the end so
    // that later tests don't run with a changed locale.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::Swedish, QLocale::Sweden));
    EXPECT_EQ(GetHolidayFetchSettings().FCountry, 3);
    EXPECT_EQ(GetHolidayFetchSettings().CountryCode(), QStringLiteral("SE"));
    // The settings are kept after the first call, country included. Without freeing them the next
    // call would still answer 3 for Sweden, whatever the new default locale.
    FreeHolidayFetchSettings();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(GetHolidayFetchSettings().FCountry, -1);
    EXPECT_EQ(GetHolidayFetchSettings().CountryCode(), QString());
    QLocale::setDefault(saved);
}

} // namespace
