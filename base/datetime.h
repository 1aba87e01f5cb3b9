// Date-time values and their text forms: the server forms "yyyymmdd hh:nn:ss" and "yyyymmdd", the ISO-like
// forms, hour-minute texts, a small holder with a "not set" state and a scanner that reads a text against a
// date-time pattern.
//
// A date-time value is the day count since 30 December 1899 as a double, the fraction being the time of
// day. Before that day the whole part counts backwards and the fraction still counts forwards from
// midnight: -1.25 is 29 December 1899, 06:00. A time of day alone lies in 0 to 1, exactly 1.0 being 24:00.
// -0.5 means "not set"; every value greater than -1 and less than 0 counts as not set.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QTime>

#include <exception>
#include <functional>

using TDateTime = double;
constexpr TDateTime DateTimeNotSet = -0.5;
constexpr TDateTime MinDateTime = -693593.0;        // 0001-01-01
constexpr TDateTime MaxDateTime = 2958465.99999999; // 9999-12-31 23:59:59.999
constexpr double MSecsPerDay = 86400000.0;

// A text that cannot be converted.
class EConvertError : public std::exception
{
public:
    explicit EConvertError(const QString &message) : FMessage(message), FWhat(message.toUtf8()) {}
    QString Message() const { return FMessage; }
    const char *what() const noexcept override { return FWhat.constData(); }

private:
    QString FMessage;
    QByteArray FWhat;
};

// A date or time text in one of the fixed forms that cannot be read.
class EDateTimeError : public EConvertError
{
public:
    using EConvertError::EConvertError;
};

// Format settings in the style of date-time format strings: d dd ddd dddd ddddd dddddd, m mm mmm mmmm
// (minutes right after h), yy yyyy, h hh, n nn, s ss, z zzz, t tt, c, am/pm a/p ampm, "/" the date separator,
// ":" the time separator, quoted literals.
struct TFormatSettings
{
    QChar DateSeparator = u'/';
    QChar TimeSeparator = u':';
    QChar DecimalSeparator = u'.';
    QChar ThousandSeparator = u',';
    QString ShortDateFormat = QStringLiteral("dd/mm/yyyy");
    QString LongDateFormat = QStringLiteral("dddd, d mmmm yyyy");
    QString ShortTimeFormat = QStringLiteral("hh:nn");
    QString LongTimeFormat = QStringLiteral("hh:nn:ss");
    QString TimeAMString = QStringLiteral("AM");
    QString TimePMString = QStringLiteral("PM");
    QStringList ShortMonthNames; // 12 entries, January first
    QStringList LongMonthNames;
    QStringList ShortDayNames; // 7 entries, Sunday first
    QStringList LongDayNames;
    int TwoDigitYearCenturyWindow = 50;

    // English names, the formats above.
    TFormatSettings();
    // The locale's separators, formats (converted from Qt's notation) and names.
    static TFormatSettings FromLocale(const QLocale &locale);
    // Converts a Qt date/time format ("dd.MM.yyyy", "h:mm AP") into the notation above, with sep standing
    // for the first separator found ("dd/mm/yyyy" and '.').
    static QString FromQtFormat(const QString &qtFormat, QChar separatorChar);
};

// The process's default settings, from the default locale (QLocale()) at first use.
TFormatSettings DefaultFormatSettings();
void SetDefaultFormatSettings(const TFormatSettings &settings);

// The clock behind Now() and the two-digit-year window; replaceable for tests (nullptr restores the system
// clock).
using TDateTimeClock = std::function<QDateTime()>;
void SetDateTimeClock(TDateTimeClock clock);
TDateTime Now();
int CurrentYear();

// --- Encoding and decoding --------------------------------------------------------------------------

bool IsValidDateTime(TDateTime value);
bool TryEncodeDate(int year, int month, int day, TDateTime &value);
bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime &value); // 0 <= value < 1
TDateTime EncodeDate(int year, int month, int day);                         // throws EConvertError
TDateTime EncodeTime(int hour, int min, int sec, int msec = 0);             // throws EConvertError
// The moment of a date plus a time of day (time may be 1.0 for 24:00), also before 1899-12-30.
TDateTime ComposeDateTime(TDateTime date, TDateTime time);
void DecodeDate(TDateTime value, int &year, int &month, int &day);
void DecodeTime(TDateTime value, int &hour, int &min, int &sec, int &msec);
void DecodeDateTime(TDateTime value, int &year, int &month, int &day, int &hour, int &min, int &sec,
                    int &msec);
TDateTime DateOf(TDateTime value); // the day, truncated toward zero
TDateTime TimeOf(TDateTime value); // the time of day, 0 <= t < 1

// The converters to and from Qt. Not set is an invalid QDate/QDateTime and back. The QDateTime is local
// time; a QDateTime's own date and time are taken as they stand.
QDateTime DateTimeToQDateTime(TDateTime value);
TDateTime QDateTimeToDateTime(const QDateTime &dt);
QDate DateTimeToQDate(TDateTime value);
TDateTime QDateToDateTime(const QDate &date);
QTime DateTimeToQTime(TDateTime value);
TDateTime QTimeToDateTime(const QTime &time);

// Text of a value by a format string in the notation of TFormatSettings.
QString FormatDateTime(const QString &format, TDateTime value,
                       const TFormatSettings &settings = DefaultFormatSettings());

// --- Fixed text forms -------------------------------------------------------------------------------

QString DateTimeToDBStr(TDateTime value);  // "yyyymmdd hh:nn:ss"; empty when not valid
QString DateToDBStr(TDateTime value);      // "yyyymmdd"; empty when not valid
QString DateTimeToIsoStr(TDateTime value); // "yyyy-mm-dd hh:nn:ss"; empty when not valid
QString DateToIsoStr(TDateTime value);     // "yyyy-mm-dd", also for a value that is not valid

// Readers trim blanks; an empty text gives -0.5 without an error; errors raise EDateTimeError.
TDateTime DBStrToDateTime(const QString &text);
bool TryDBStrToDateTime(const QString &text, TDateTime &value);
TDateTime DBStrToDate(const QString &text);
TDateTime DBStrToTime(const QString &text);
QString DBStrToIsoStr(const QString &text);
TDateTime IsoStrToDateTime(const QString &text);
TDateTime IsoStrToDate(const QString &text);
TDateTime HourMinStrToTime(const QString &text);

QString MinutesToTimeStr(int minutes);     // "%.2d:%.2d"
int TimeStrToMinutes(const QString &text); // throws EConvertError

// Reads text against a pattern from a 1-based start position; throws EConvertError.
TDateTime ScanDateTimeFmt(const QString &pattern, const QString &text, const TFormatSettings &settings,
                          int startPos = 1);
TDateTime ScanDateTime(const QString &pattern, const QString &text);

// --- Holder -----------------------------------------------------------------------------------------

class TRQDateTime
{
public:
    TRQDateTime() = default;
    explicit TRQDateTime(TDateTime value) : FValue(value) {}
    virtual ~TRQDateTime() = default;

    TDateTime Value() const { return FValue; }
    void SetValue(TDateTime value) { FValue = value; }

    bool IsSet() const { return IsValidDateTime(FValue); }
    TDateTime GetDate() const;
    TDateTime GetTime() const;
    void SetDate(TDateTime date);
    QString GetDateStr() const;
    QString GetIsoDateStr() const;
    QString GetTimeStr() const;

protected:
    TDateTime FValue = DateTimeNotSet;
};
