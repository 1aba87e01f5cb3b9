/*
 * Looks up the supported countries by number, code or locale, fetches national holidays into a
 * cache per country, and keeps the one set of fetch settings together with the text that sums it
 * up. GetHolidays takes the cached list, decides from its first and last entry whether the server
 * must be asked, merges the new rows and hands the same list back sorted. Cache and settings each
 * sit in a file-local pointer that is filled on first use and emptied by its Free function, so
 * references handed out before that call end with it.
 */
#include "holidays.h"

#include "base/errortexts.h"
#include "base/exceptions.h"
#include "base/textutils.h"
#include "connection/vqconnection.h"
#include "model/callrows.h"
#include "model/modelsession.h"

#include <QDate>

#include <algorithm>

namespace {

// The row position is the country number that the settings hold, and HolidayCountryWords runs
// parallel to the first four rows. A row put in between would shift both.
const TCountryData HolidayCountryTable[HolidayCountryCount] = {
    {"DK", "DNK", 208, 45, "Danmark"},  {"NO", "NOR", 578, 47, "Norge"},   {"FI", "FIN", 246, 358, "Suomi"},
    {"SE", "SWE", 752, 46, "Sverige"},  {"LT", "LTU", 440, 370, "Lietuva"}, {"EE", "EST", 233, 372, "Eesti"},
    {"LV", "LVA", 428, 371, "Latvija"}};

const char *const HolidayCountryWords[4] = {"Danish", "Norwegian", "Finnish", "Swedish"};

std::unique_ptr<THolidayCache> HolidayCacheInstance;
std::unique_ptr<THolidayFetchSettings> HolidaySettingsInstance;

// Adds calendar months, not a number of days, and keeps the time of day. QDate cuts the day to the
// length of the month: 31 January plus 1 month gives 28 or 29 February.
TDateTime HolidayAddMonths(TDateTime Value, int Months)
{
    const QDateTime dt = DateTimeToQDateTime(Value);
    return QDateTimeToDateTime(QDateTime(dt.date().addMonths(Months), dt.time()));
}

} // namespace

const TCountryData &HolidayCountry(int Number)
{
    // Clamping keeps the index inside the table: -1 gives Danmark and 99 gives Latvija. A caller
    // that must tell "no country" apart tests the number first, as CountryCode does.
    return HolidayCountryTable[std::clamp(Number, 0, HolidayCountryCount - 1)];
}

QString HolidayCountryWord(int Number)
{
    // The numbers 4 to 6 are countries in the table but have no word here, so they get the empty
    // string too.
    if (Number < 0 || Number >= 4)
        return QString();
    return QString::fromLatin1(HolidayCountryWords[Number]);
}

int HolidayCountryOfCode(const QString &Code)
{
    for (int i = 0; i < HolidayCountryCount; ++i) {
        if (Code.size() == 2 && Code == QLatin1String(HolidayCountryTable[i].Alpha2))
            return i;
        if (Code.size() == 3 && Code == QLatin1String(HolidayCountryTable[i].Alpha3))
            return i;
    }
    return -1;
}

int HolidayCountryOfLocale(const QLocale &Locale)
{
    if (Locale.territory() == QLocale::AnyTerritory)
        return -1;
    return HolidayCountryOfCode(QLocale::territoryToCode(Locale.territory()));
}

// ---- TNamedDayList ---------------------------------------------------------------------------------

void TNamedDayList::Add(TDateTime Date, const QString &Name)
{
    FItems.push_back(std::make_unique<TNamedDay>(Date, Name));
    FSorted = false;
}

bool TNamedDayList::Contains(TDateTime Date, const QString &Name) const
{
    // Dates are cut to whole days, so a differing time of day makes no second entry. The name must
    // match exactly, which lets two holidays of one date both stay.
    return std::any_of(FItems.begin(), FItems.end(), [&](const std::unique_ptr<TNamedDay> &d) {
        return int(d->FDate) == int(Date) && d->FName == Name;
    });
}

void TNamedDayList::SortByDate()
{
    std::stable_sort(FItems.begin(), FItems.end(),
                     [](const std::unique_ptr<TNamedDay> &a, const std::unique_ptr<TNamedDay> &b) {
                         return a->FDate - b->FDate < 0;
                     });
    FSorted = true;
}

// ---- THolidayCache ---------------------------------------------------------------------------------

TNamedDayList &THolidayCache::List(const QString &CountryCode)
{
    // The index operator inserts a null pointer for an unknown code, and the next step fills it.
    // From then on Has answers true for that code, even while its list is empty.
    std::unique_ptr<TNamedDayList> &list = FCountries[CountryCode];
    if (!list)
        list = std::make_unique<TNamedDayList>();
    return *list;
}

THolidayCache &HolidayCache()
{
    if (!HolidayCacheInstance)
        HolidayCacheInstance = std::make_unique<THolidayCache>();
    return *HolidayCacheInstance;
}

void FreeHolidayCache()
{
    HolidayCacheInstance.reset();
}

TNamedDayList &GetHolidays(const QString &CountryCode, TDateTime Start, TDateTime Stop)
{
    TNamedDayList &list = HolidayCache().List(CountryCode);
    // Reads the first and last entry as the range held, which works because every earlier call
    // that returned had sorted the list. The ends are holidays, not the dates once asked for: with
    // a last entry of 26 December and a Stop of 31 December the server is asked again.
    const bool fetch = list.Count() == 0 || list.Get(0).FDate > Start || list.Get(list.Count() - 1).FDate < Stop;
    if (fetch) {
        const QString proc = QStringLiteral("NationalHolidaysGet");
        const QVariantList in = {QStringLiteral("start_date"), DateToIsoStr(std::min(Start, Now())),
                                 QStringLiteral("stop_date"),  DateToIsoStr(Stop),
                                 QStringLiteral("country_code"), CountryCode};
        TJSONHandle reply;
        int code = 0;
        try {
            code = ModelSession().CallSPOut(proc, in, {DBParam::FaultMessage}, reply);
        } catch (const ERQDatabaseException &) {
            // Passed on unchanged, with its own code and text; other exceptions are wrapped below
            // with the procedure name and the arguments.
            throw;
        } catch (const std::exception &e) {
            throw ERQDatabaseException::CreateFromException(e, QStringLiteral("THolidayCache"),
                                                            QStringLiteral("GetHolidays"), proc, ArgsToText(in));
        }
        // A call can return without raising and still report failure through its code. The
        // server's own fault message is preferred, and the text for the code stands in when it is
        // empty. No row has been added at this point.
        if (code != 0) {
            QString message = TVQConnection::GetFaultMessage(reply);
            if (message.isEmpty())
                message = ErrorCodeText(proc, code);
            throw ERQDatabaseException::CreateWithText(code, message, QStringLiteral("THolidayCache"),
                                                       QStringLiteral("GetHolidays"), proc, ArgsToText(in));
        }
        const TRowSet rows(reply.HasData, reply.Columns, reply.Rows);
        const int dateCol = rows.Column(QStringLiteral("holiday_date"));
        const int nameCol = rows.Column(QStringLiteral("holiday_name"));
        for (int r = 0; r < rows.RowCount(); ++r) {
            TDateTime date = DateTimeNotSet;
            try {
                date = DBStrToDate(rows.Str(r, dateCol));
            } catch (const std::exception &) {
                date = DateTimeNotSet;
            }
            const QString name = rows.Str(r, nameCol);
            // A range fetched again brings rows the list holds already.
            if (!list.Contains(date, name))
                list.Add(date, name);
        }
    }
    // Needed after a merge because Add appends at the end, and the range test of the next call
    // reads the two ends.
    list.SortByDate();
    return list;
}

// ---- THolidayFetchSettings -------------------------------------------------------------------------

THolidayFetchSettings::THolidayFetchSettings()
    : TRQObject(QString(), QStringLiteral("HolidayFetchSettings")), FCountry(HolidayCountryOfLocale(QLocale())),
      FFrom(Now()), FUnto(FFrom)
{
}

void THolidayFetchSettings::SetPeriod(int Value)
{
    if (Value != FPeriod) {
        FPeriod = Value;
        SetChanged();
    }
}

void THolidayFetchSettings::SetOverwrite(bool Value)
{
    if (Value != FOverwrite) {
        FOverwrite = Value;
        SetChanged();
    }
}

void THolidayFetchSettings::SetCountry(int Value)
{
    if (Value != FCountry) {
        FCountry = Value;
        SetChanged();
    }
}

void THolidayFetchSettings::SetFrom(TDateTime Value)
{
    if (Value != FFrom) {
        FFrom = Value;
        SetChanged();
    }
}

void THolidayFetchSettings::SetUnto(TDateTime Value)
{
    if (Value != FUnto) {
        FUnto = Value;
        SetChanged();
    }
}

void THolidayFetchSettings::SetTemplateDay(TTemplateDay *Value)
{
    if (Value != FTemplateDay) {
        FTemplateDay = Value;
        SetChanged();
    }
}

TDateTime THolidayFetchSettings::FirstDate() const
{
    // Only -1 uses the stored start, with the time of day it carries; the other periods begin
    // today at midnight.
    return FPeriod == -1 ? FFrom : DateOf(Now());
}

TDateTime THolidayFetchSettings::LastDate() const
{
    if (FPeriod == -1)
        return FUnto;
    if (FPeriod == 0) {
        int y = 0, m = 0, d = 0;
        DecodeDate(Now(), y, m, d);
        // The last millisecond of the year keeps 31 December inside the range whatever the time of
        // day compared with it.
        return EncodeDate(y, 12, 31) + EncodeTime(23, 59, 59, 999);
    }
    // A period of 3 adds 36 months. From 29 February 2024 a period of 1 ends on 28 February 2025,
    // at the present time of day.
    return HolidayAddMonths(Now(), 12 * FPeriod);
}

QString THolidayFetchSettings::CountryCode() const
{
    // Must come before HolidayCountry, whose clamping would turn -1 into "DK".
    if (FCountry < 0 || FCountry >= HolidayCountryCount)
        return QString();
    return QString::fromLatin1(HolidayCountry(FCountry).Alpha2);
}

THolidayFetchSettings &GetHolidayFetchSettings()
{
    if (!HolidaySettingsInstance)
        HolidaySettingsInstance = std::make_unique<THolidayFetchSettings>();
    return *HolidaySettingsInstance;
}

void FreeHolidayFetchSettings()
{
    HolidaySettingsInstance.reset();
}

QString HolidaySummary(const THolidayFetchSettings &Settings)
{
    const QString word = HolidayCountryWord(Settings.FCountry);
    // Besides a missing country, the countries 4 to 6 end here as well, because they have no word.
    if (word.isEmpty())
        return QStringLiteral("Open settings to select the country to fetch holidays for.");
    QString period;
    if (Settings.FPeriod < 0) {
        const QString format = DefaultFormatSettings().ShortDateFormat;
        period = QStringLiteral("from %1 to %2")
                     .arg(FormatDateTime(format, Settings.FirstDate()), FormatDateTime(format, Settings.LastDate()));
    } else if (Settings.FPeriod == 0) {
        period = QStringLiteral("for the current year");
    } else if (Settings.FPeriod == 1) {
        period = QStringLiteral("for one year");
    } else {
        period = QStringLiteral("for %1 years").arg(Settings.FPeriod);
    }
    period += Settings.FOverwrite ? QStringLiteral(", overwriting existing dates")
                                  : QStringLiteral(", preserving existing dates");
    // Both values go in with one arg call, so a percent sign inside the period text is not taken
    // for a place marker. Denmark with period 3 and no overwriting gives "Add Danish holidays for
    // 3 years, preserving existing dates."
    return QStringLiteral("Add %1 holidays %2.\r\nRight-click for other options.").arg(word, period);
}
