// National holidays: the seven countries whose holidays the server knows, the cache that fetches a
// country's holidays once (NationalHolidaysGet) and keeps them for the run of the program, and the one
// set of fetch settings of the run (country, period, overwrite or preserve, template day) that the
// schedule, callback-appointment and opening-hours editors share.
#pragma once

#include "base/datetime.h"
#include "base/rqobject.h"

#include <QLocale>
#include <QString>

#include <map>
#include <memory>
#include <vector>

class TTemplateDay;

// One supported country.
struct TCountryData
{
    const char *Alpha2;  // ISO 3166 two letters, what the server takes as country_code
    const char *Alpha3;  // ISO 3166 three letters
    quint16 Numeric;     // ISO 3166 number
    qint32 CallingCode;  // international calling code
    const char *Name;    // in the country's own language
};

constexpr int HolidayCountryCount = 7;
// Danmark, Norge, Suomi, Sverige, Lietuva, Eesti, Latvija: the index is the country number.
const TCountryData &HolidayCountry(int Number);
// "Danish", "Norwegian", "Finnish", "Swedish"; empty for the others.
QString HolidayCountryWord(int Number);
// The country number of a two- or three-letter code (case counts as the table has it), -1.
int HolidayCountryOfCode(const QString &Code);
// The country of the locale's territory, -1 when it is none of the seven.
int HolidayCountryOfLocale(const QLocale &Locale);

// A holiday: a whole day and its name.
class TNamedDay
{
public:
    TNamedDay(TDateTime Date, const QString &Name) : FDate(Date), FName(Name) {}
    TDateTime FDate;
    QString FName;
};

// The holidays of one country; owns its entries.
class TNamedDayList
{
public:
    int Count() const { return int(FItems.size()); }
    const TNamedDay &Get(int Index) const { return *FItems.at(size_t(Index)); }
    void Add(TDateTime Date, const QString &Name);
    bool Contains(TDateTime Date, const QString &Name) const;
    // By date ascending (entries of one date keep their order).
    void SortByDate();
    bool Sorted() const { return FSorted; }

private:
    std::vector<std::unique_ptr<TNamedDay>> FItems;
    bool FSorted = false;
};

// The lists by two-letter country code; owns them.
class THolidayCache
{
public:
    // The country's list, created empty when missing.
    TNamedDayList &List(const QString &CountryCode);
    bool Has(const QString &CountryCode) const { return FCountries.count(CountryCode) > 0; }

private:
    std::map<QString, std::unique_ptr<TNamedDayList>> FCountries;
};

// The country's holidays (two-letter code) covering Start to Stop, fetched first when the list is empty,
// begins after Start or ends before Stop. The fetch asks from the earlier of Start and now; its rows join
// the list unless the list has that date and name already. The list belongs to the cache. A failed fetch
// raises ERQDatabaseException and leaves the list as it was.
TNamedDayList &GetHolidays(const QString &CountryCode, TDateTime Start, TDateTime Stop);
// The program's cache (created on first use) and its end (program end, tests).
THolidayCache &HolidayCache();
void FreeHolidayCache();

// The settings of a holiday fetch; never stored on a server.
class THolidayFetchSettings : public TRQObject
{
public:
    // The country from the default locale; the range from now to now.
    THolidayFetchSettings();

    QString ClassName() const override { return QStringLiteral("THolidayFetchSettings"); }

    // -1 the range From to Unto; 0 the current year; 1 to 10 that many years from today.
    int FPeriod = 0;
    bool FOverwrite = false;
    int FCountry = -1;
    TDateTime FFrom = 0;
    TDateTime FUnto = 0;
    TTemplateDay *FTemplateDay = nullptr;

    // Each stores the value and marks the object changed when it differs.
    void SetPeriod(int Value);
    void SetOverwrite(bool Value);
    void SetCountry(int Value);
    void SetFrom(TDateTime Value);
    void SetUnto(TDateTime Value);
    void SetTemplateDay(TTemplateDay *Value);

    // From for the range, else today.
    TDateTime FirstDate() const;
    // Unto for the range; the last moment of the year for the current year; now plus 12 x N months.
    TDateTime LastDate() const;
    // The two letters of the country; empty without one.
    QString CountryCode() const;
};

// The program's settings, created on first use, and their end (program end, tests).
THolidayFetchSettings &GetHolidayFetchSettings();
void FreeHolidayFetchSettings();

// The hint of a holiday button: "Add %s holidays %s.\r\nRight-click for other options.", or the text
// that asks to choose a country.
QString HolidaySummary(const THolidayFetchSettings &Settings);
