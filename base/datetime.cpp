/*
 * Converts points in time between a day count held in a double, Qt's date classes and text. The
 * whole part counts days from 1899-12-30 and the fraction is the time of day. Output goes through
 * DecodeDateTime, which rounds to milliseconds, into fixed layouts or the pattern-driven
 * AppendFormat; input is read by the fixed-layout parsers or by TDateTimeScanner, and
 * ComposeDateTime joins date and time. The default format settings and the replaceable clock are
 * shared by the whole process under one mutex, and the clock also decides the century of two-digit
 * years.
 */
#include "datetime.h"
#include "textutils.h"

#include <QMutex>
#include <QMutexLocker>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// The Julian day number of day zero; adding it to a day count gives what QDate expects. 1900-01-01
// is Julian day 2415021 and so has the value 2.
constexpr qint64 JulianDayOfZero = 2415019; // 1899-12-30
constexpr qint64 MSecsPerDayInt = 86400000;

// Guards both ClockSlot and DefaultSlot. QMutex is not recursive, so code that holds it must not
// call DefaultFormatSettings or the setters.
QMutex &StateMutex()
{
    static QMutex mutex;
    return mutex;
}

// Empty until SetDateTimeClock fills it, and an empty clock means the system time. The reference
// may only be used while StateMutex is held.
TDateTimeClock &ClockSlot()
{
    static TDateTimeClock clock;
    return clock;
}

// The optional tells "not asked for yet" from settings already built or set, so the locale is read
// only when it is needed.
std::optional<TFormatSettings> &DefaultSlot()
{
    static std::optional<TFormatSettings> settings;
    return settings;
}


QString Pad(int value, int width)
{
    // The sign is put before the padded digits and does not count towards the width: Pad(-5, 2)
    // gives "-05". Widening to qint64 first keeps the negation of the smallest int defined.
    // Numbers longer than the width are not cut.
    if (value < 0)
        return QLatin1Char('-') + QString::number(-qint64(value)).rightJustified(width, u'0');
    return QString::number(value).rightJustified(width, u'0');
}

// A run of 1 to maxLen decimal digits that makes up the whole text.
bool DigitsToInt(QStringView text, int &value)
{
    // Nine digits at most, since 999999999 still fits an int and a tenth digit could overflow it.
    if (text.isEmpty() || text.size() > 9)
        return false;
    int v = 0;
    // Only the ASCII digits pass, so signs, blanks and other scripts' digits are refused, which
    // QString::toInt would partly accept. The caller's value is written only when the whole text
    // has passed.
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
        v = v * 10 + (c.unicode() - '0');
    }
    value = v;
    return true;
}

// The three texts are substituted in one call to arg(), so a "%1" inside the user's text is not
// taken for another placeholder.
QString DateErrorText(const char *kind, const QString &text, const char *reason)
{
    // kind is "date-time", "date" or "time".
    return QStringLiteral("Invalid %1 '%2' (%3).").arg(QLatin1String(kind), text, QLatin1String(reason));
}

// Marked as not returning so that parsers can go on after a failed check without a return value of
// their own.
[[noreturn]] void ThrowDateError(const char *kind, const QString &text, const char *reason)
{
    throw EDateTimeError(DateErrorText(kind, text, reason));
}

// The fixed-layout parsers test the length first, then the separators, then digits and ranges, so
// the reason names the first of these that failed.
const char *const InvalidLength = "invalid length";
const char *const MissingChars = "missing formatting characters";
const char *const GenericError = "generic format error";

} // namespace

// --- Format settings ----------------------------------------------------------------------------------

TFormatSettings::TFormatSettings()
{
    // English names that do not depend on the locale. Month lists start with January at 0 and day
    // lists with Sunday at 0; AppendFormat indexes them with month - 1 and with dayOfWeek() % 7.
    ShortMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    LongMonthNames = {"January", "February", "March",     "April",   "May",      "June",
                      "July",    "August",   "September", "October", "November", "December"};
    ShortDayNames = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    LongDayNames = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
}

// Rewrites a Qt pattern in the letters AppendFormat and the scanner understand. Qt tells months
// (M) from minutes (m) by case; here case is ignored and minutes become n. With '.' as separator
// "dd.MM.yyyy" turns into "dd/mm/yyyy", and with ':' "HH:mm" turns into "hh:nn".
QString TFormatSettings::FromQtFormat(const QString &qtFormat, QChar separatorChar)
{
    QString out;
    const qsizetype n = qtFormat.size();
    qsizetype i = 0;
    auto runOf = [&](QChar c) {
        qsizetype j = i;
        while (j < n && qtFormat.at(j) == c)
            ++j;
        return j - i;
    };
    while (i < n) {
        const QChar c = qtFormat.at(i);
        if (c == u'\'') {
            // Quoted literal; '' is a literal quote.
            qsizetype j = i + 1;
            QString lit;
            while (j < n) {
                if (qtFormat.at(j) == u'\'') {
                    // A doubled quote inside quoted text stands for one quote and does not end the
                    // literal: 'o''clock' yields "o'clock" in double quotes.
                    if (j + 1 < n && qtFormat.at(j + 1) == u'\'') {
                        lit += u'\'';
                        j += 2;
                        continue;
                    }
                    break;
                }
                lit += qtFormat.at(j);
                ++j;
            }
            // Two quotes on their own mean a literal quote. It is written between double quotes,
            // because a bare one would open a quoted run when the result is used.
            if (i + 1 < n && qtFormat.at(i + 1) == u'\'' && lit.isEmpty()) {
                out += QStringLiteral("\"'\"");
                i += 2;
                continue;
            }
            if (!lit.isEmpty())
                out += u'"' + lit + u'"';
            // Steps over the closing quote. When the quote is not closed, j has reached n, so i
            // passes the end and the loop stops.
            i = j + 1;
            continue;
        }
        const qsizetype run = runOf(c);
        switch (c.unicode()) {
        case 'd':
        case 'y':
        case 's':
        case 'z':
            out += QString(run, c);
            break;
        case 'M':
            out += QString(run, u'm');
            break;
        case 'm':
            out += QString(run, u'n');
            break;
        // Qt's 12-hour and 24-hour letters fall together here; AppendFormat decides between them
        // by whether the format has an AM/PM token.
        case 'h':
        case 'H':
            out += QString(run, u'h');
            break;
        case 'A':
        case 'a':
            // "AP", "ap", "A" and "a" all name the locale's AM/PM text.
            out += QStringLiteral("ampm");
            if (i + 1 < n && (qtFormat.at(i + 1) == u'P' || qtFormat.at(i + 1) == u'p')) {
                i += 2;
                continue;
            }
            i += 1;
            continue;
        // Blanks already written before the zone are removed as well, so "HH:mm:ss t" becomes
        // "hh:nn:ss" with no space at the end.
        case 't':
            // Time zone: not part of a date-time value.
            while (!out.isEmpty() && out.back() == u' ')
                out.chop(1);
            break;
        default:
            if (c == separatorChar && !separatorChar.isNull()) {
                out += QString(run, separatorChar == u':' ? u':' : u'/');
            } else if (c.isLetter() || c == u'"' || c == u'/' || c == u':' || c == u'?') {
                // Left-over letters and '/', ':' or '?' would be read as tokens, separators or a
                // wildcard later, so they are quoted to stay plain text.
                out += u'"' + QString(run, c) + u'"';
            } else {
                out += QString(run, c);
            }
            break;
        }
        i += run;
    }
    return out;
}

namespace {

// Finds the first character outside quotes that is not a letter, space or comma: "dd.MM.yyyy"
// gives '.'. A pattern such as "d MMMM yyyy" has none and gets the fallback. A doubled quote flips
// the flag twice and so changes nothing.
QChar FirstSeparator(const QString &format, QChar fallback)
{
    bool quoted = false;
    for (QChar c : format) {
        if (c == u'\'') {
            quoted = !quoted;
            continue;
        }
        if (!quoted && !c.isLetter() && !c.isSpace() && c != u',')
            return c;
    }
    return fallback;
}

} // namespace

TFormatSettings TFormatSettings::FromLocale(const QLocale &locale)
{
    TFormatSettings s;
    const QString shortDate = locale.dateFormat(QLocale::ShortFormat);
    const QString longDate = locale.dateFormat(QLocale::LongFormat);
    const QString shortTime = locale.timeFormat(QLocale::ShortFormat);
    const QString longTime = locale.timeFormat(QLocale::LongFormat);
    // The separators have to be known before the formats are converted, since FromQtFormat
    // replaces them by placeholders. They come from the short forms and are used for the long ones
    // too.
    s.DateSeparator = FirstSeparator(shortDate, u'/');
    s.TimeSeparator = FirstSeparator(shortTime, u':');
    s.ShortDateFormat = FromQtFormat(shortDate, s.DateSeparator);
    s.LongDateFormat = FromQtFormat(longDate, s.DateSeparator);
    s.ShortTimeFormat = FromQtFormat(shortTime, s.TimeSeparator);
    s.LongTimeFormat = FromQtFormat(longTime, s.TimeSeparator);
    const QString dec = locale.decimalPoint();
    const QString group = locale.groupSeparator();
    // Qt gives these as strings; only the first character is kept, and an empty string leaves the
    // setting's initial value.
    if (!dec.isEmpty())
        s.DecimalSeparator = dec.at(0);
    if (!group.isEmpty())
        s.ThousandSeparator = group.at(0);
    s.TimeAMString = locale.amText();
    s.TimePMString = locale.pmText();
    // Writing by index relies on the constructor having filled the lists with twelve and seven
    // names.
    for (int m = 1; m <= 12; ++m) {
        s.ShortMonthNames[m - 1] = locale.monthName(m, QLocale::ShortFormat);
        s.LongMonthNames[m - 1] = locale.monthName(m, QLocale::LongFormat);
    }
    for (int d = 0; d < 7; ++d) {
        const int qtDay = d == 0 ? 7 : d; // Qt counts Monday as 1, Sunday as 7
        s.ShortDayNames[d] = locale.dayName(qtDay, QLocale::ShortFormat);
        s.LongDayNames[d] = locale.dayName(qtDay, QLocale::LongFormat);
    }
    return s;
}

// The first call builds the settings from QLocale() and keeps them, so a later change of the
// default locale has no effect until SetDefaultFormatSettings is called. The caller gets a copy
// and can use it without the lock.
TFormatSettings DefaultFormatSettings()
{
    QMutexLocker lock(&StateMutex());
    auto &slot = DefaultSlot();
    if (!slot)
        slot = TFormatSettings::FromLocale(QLocale());
    return *slot;
}

void SetDefaultFormatSettings(const TFormatSettings &settings)
{
    QMutexLocker lock(&StateMutex());
    DefaultSlot() = settings;
}

// Passing an empty function brings the system clock back.
void SetDateTimeClock(TDateTimeClock clock)
{
    QMutexLocker lock(&StateMutex());
    ClockSlot() = std::move(clock);
}

namespace {

QDateTime CurrentQDateTime()
{
    TDateTimeClock clock;
    {
        // The clock is copied under the lock and called after the lock is released; a clock that
        // itself asked for the default settings would otherwise block on the same mutex.
        QMutexLocker lock(&StateMutex());
        clock = ClockSlot();
    }
    return clock ? clock() : QDateTime::currentDateTime();
}

} // namespace

TDateTime Now()
{
    return QDateTimeToDateTime(CurrentQDateTime());
}

// Uses the same clock as Now, so a replaced clock also moves the pivot for two-digit years.
int CurrentYear()
{
    return CurrentQDateTime().date().year();
}

// --- Encoding and decoding ----------------------------------------------------------------------------

bool IsValidDateTime(TDateTime value)
{
    // The fraction counts away from zero on both sides, so -0.5 would name the same moment as 0.5,
    // noon on 1899-12-30. Values strictly between -1 and 0 are therefore not dates; -1.0 itself is
    // 1899-12-29.
    return !(value > -1.0 && value < 0.0) && !std::isnan(value);
}

bool TryEncodeDate(int year, int month, int day, TDateTime &value)
{
    if (year < 1 || year > 9999)
        return false;
    // QDate does the calendar check, leap years included: 2024-02-29 passes and 2023-02-29 does
    // not. On failure the caller's value stays as it was.
    const QDate d(year, month, day);
    if (!d.isValid())
        return false;
    value = TDateTime(d.toJulianDay() - JulianDayOfZero);
    return true;
}

bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime &value)
{
    // Hour 24 is refused here, so parsers that accept "24:00" must handle it before they call
    // this.
    if (hour < 0 || hour > 23 || min < 0 || min > 59 || sec < 0 || sec > 59 || msec < 0 || msec > 999)
        return false;
    // The sum is made in whole milliseconds and divided once: 18:00 is 64,800,000 of 86,400,000
    // ms, which is 0.75.
    value = double(((qint64(hour) * 60 + min) * 60 + sec) * 1000 + msec) / MSecsPerDay;
    return true;
}

TDateTime EncodeDate(int year, int month, int day)
{
    TDateTime v;
    if (!TryEncodeDate(year, month, day, v))
        throw EConvertError(QStringLiteral("Invalid argument to date encode"));
    return v;
}

TDateTime EncodeTime(int hour, int min, int sec, int msec)
{
    TDateTime v;
    if (!TryEncodeTime(hour, min, sec, msec, v))
        throw EConvertError(QStringLiteral("Invalid argument to time encode"));
    return v;
}

// Joins a day and a time of day, either of which may come from a parser. Whole days in the time
// move to the date first, so day 2 with time 1.0 ("24:00") gives 3.0. Before day zero the time is
// subtracted, because the fraction's size is the time: day -1 at 06:00 is -1.25. The carry must
// come before the sign test, as it can lift the date to zero.
TDateTime ComposeDateTime(TDateTime date, TDateTime time)
{
    double days = std::trunc(date);
    double t = time;
    if (t >= 1.0) {
        const double whole = std::floor(t);
        days += whole;
        t -= whole;
    }
    return days >= 0 ? days + t : days - t;
}

namespace {

// Day count and milliseconds of the day, the milliseconds rounded and carried into the day.
void SplitValue(TDateTime value, qint64 &day, qint64 &msec)
{
    // Far outside 0001-9999 the text is meaningless anyway; the clamp keeps the conversion defined.
    if (std::isnan(value))
        value = 0;
    value = std::clamp(value, -1e8, 1e8);
    // Truncating, not rounding down, keeps the day right for negative values: -1.25 splits into
    // day -1 and 21,600,000 ms, which is 06:00.
    const double whole = std::trunc(value);
    day = qint64(whole);
    msec = qint64(std::llround(std::fabs(value - whole) * MSecsPerDay));
    // Rounding can reach a full day: 2.9999999999 rounds to 86,400,000 ms. It then becomes day 3
    // at 0 ms, so the time stays below 24:00 and hours stay within 0 to 23.
    if (msec >= MSecsPerDayInt) {
        msec -= MSecsPerDayInt;
        day += 1;
    }
}

} // namespace

// Date and time come from one split, so they agree after rounding: 2.9999999999 gives 1900-01-02
// 00:00:00.000. Validity is not tested; NaN decodes as day zero at midnight.
void DecodeDateTime(TDateTime value, int &year, int &month, int &day, int &hour, int &min, int &sec,
                    int &msec)
{
    qint64 d, ms;
    SplitValue(value, d, ms);
    const QDate date = QDate::fromJulianDay(d + JulianDayOfZero);
    year = date.year();
    month = date.month();
    day = date.day();
    // For 45,296,789 ms these lines give 12, 34, 56 and 789.
    hour = int(ms / 3600000);
    min = int(ms / 60000 % 60);
    sec = int(ms / 1000 % 60);
    msec = int(ms % 1000);
}

void DecodeDate(TDateTime value, int &year, int &month, int &day)
{
    int h, n, s, z;
    DecodeDateTime(value, year, month, day, h, n, s, z);
}

void DecodeTime(TDateTime value, int &hour, int &min, int &sec, int &msec)
{
    int y, m, d;
    DecodeDateTime(value, y, m, d, hour, min, sec, msec);
}

TDateTime DateOf(TDateTime value)
{
    // No rounding takes place here: 2.9999999999 stays at day 2, while DecodeDate, which rounds to
    // milliseconds, reports day 3.
    return std::trunc(value);
}

TDateTime TimeOf(TDateTime value)
{
    // The absolute value makes -1.25 give 0.25, the same 06:00 that 1.25 gives.
    return std::fabs(value - std::trunc(value));
}

QDateTime DateTimeToQDateTime(TDateTime value)
{
    if (!IsValidDateTime(value))
        return QDateTime();
    // Both halves go through SplitValue, so a rounding carry moves the date and resets the time
    // together.
    return QDateTime(DateTimeToQDate(value), DateTimeToQTime(value));
}

TDateTime QDateTimeToDateTime(const QDateTime &dt)
{
    if (!dt.isValid())
        return DateTimeNotSet;
    // Takes the date and clock time as dt shows them, without converting between time zones.
    return ComposeDateTime(QDateToDateTime(dt.date()), QTimeToDateTime(dt.time()));
}

QDate DateTimeToQDate(TDateTime value)
{
    if (!IsValidDateTime(value))
        return QDate();
    qint64 d, ms;
    SplitValue(value, d, ms);
    return QDate::fromJulianDay(d + JulianDayOfZero);
}

TDateTime QDateToDateTime(const QDate &date)
{
    if (!date.isValid())
        return DateTimeNotSet;
    // Unlike TryEncodeDate this does not limit the year to 1 to 9999; any valid QDate is
    // converted.
    return TDateTime(date.toJulianDay() - JulianDayOfZero);
}

// Does not test validity: NaN gives midnight. SplitValue keeps the milliseconds below a full day,
// which QTime needs.
QTime DateTimeToQTime(TDateTime value)
{
    qint64 d, ms;
    SplitValue(value, d, ms);
    return QTime::fromMSecsSinceStartOfDay(int(ms));
}

TDateTime QTimeToDateTime(const QTime &time)
{
    // An invalid time counts as midnight, not as "not set", so joining it to a date still gives
    // that date.
    if (!time.isValid())
        return 0;
    return double(time.msecsSinceStartOfDay()) / MSecsPerDay;
}

// --- Formatting -----------------------------------------------------------------------------------------

namespace {

bool StartsWithCI(QStringView text, qsizetype pos, QStringView what)
{
    return text.mid(pos).startsWith(what, Qt::CaseInsensitive);
}

// Whether the format (outside quotes) holds an AM/PM token, which makes hours 12-hour.
bool HasMeridiem(QStringView format)
{
    // Remembers which quote character opened the text, so an apostrophe inside double quotes does
    // not end it.
    QChar quote;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == u'"' || c == u'\'') {
            quote = c;
            continue;
        }
        if ((c == u'a' || c == u'A') && (StartsWithCI(format, i, u"am/pm") ||
                                         StartsWithCI(format, i, u"a/p") || StartsWithCI(format, i, u"ampm")))
            return true;
    }
    return false;
}

// Walks the format once and appends to out. Letters are tokens in either case, counted by run
// length; '/' and ':' print the separators of the settings, and other characters are copied. With
// '/' and ':' set, 2.75 under "dd/mm/yyyy hh:nn" prints "01/01/1900 18:00". Tokens that stand for
// a whole format call this method again with level + 1, and below level 2 they print nothing, so a
// short date format that contains "c" cannot recurse endlessly.
void AppendFormat(QString &out, QStringView format, TDateTime value, const TFormatSettings &s, int level)
{
    int year, month, day, hour, min, sec, msec;
    DecodeDateTime(value, year, month, day, hour, min, sec, msec);
    // Settled before the walk because the AM/PM token usually follows the hours it affects. A
    // nested format is examined on its own.
    const bool twelveHour = HasMeridiem(format);
    // Qt counts Monday as 1 and Sunday as 7; the remainder makes Sunday 0, as the name lists need.
    // A value with no valid QDate takes the weekday of 1899-12-30.
    const int dow = DateTimeToQDate(value).isValid() ? DateTimeToQDate(value).dayOfWeek() % 7
                                                     : QDate::fromJulianDay(JulianDayOfZero).dayOfWeek() % 7;
    QChar lastToken = u' ';
    const qsizetype n = format.size();
    qsizetype i = 0;
    auto runOf = [&](QChar c) {
        qsizetype j = i;
        while (j < n && format.at(j).toUpper() == c)
            ++j;
        return j - i;
    };
    while (i < n) {
        const QChar ch = format.at(i);
        QChar token = ch.toUpper().unicode() < 128 ? ch.toUpper() : ch;
        if (token >= u'A' && token <= u'Z') {
            // An m run after hours means minutes, so "dd/mm hh:mm" prints the month first and the
            // minutes second. Only letters update lastToken, so the colon between does not matter.
            // The token is stored as N, which makes a further m run mean the month again.
            if (token == u'M' && lastToken == u'H')
                token = u'N';
            lastToken = token;
        }
        switch (token.unicode()) {
        case '"':
        case '\'': {
            qsizetype j = i + 1;
            // A quote that is not closed takes the rest of the format as text; i then passes the
            // end and the loop stops.
            while (j < n && format.at(j) != ch)
                ++j;
            out += format.mid(i + 1, j - i - 1);
            i = j + 1;
            continue;
        }
        // For "am/pm" and "a/p" the case of the first letter chooses the case of the output;
        // "ampm" prints the texts of the settings. An 'a' that starts none of these is plain text.
        case 'A':
            if (StartsWithCI(format, i, u"am/pm")) {
                const bool lower = ch == u'a';
                out += hour >= 12 ? (lower ? u"pm" : u"PM") : (lower ? u"am" : u"AM");
                i += 5;
            } else if (StartsWithCI(format, i, u"a/p")) {
                const bool lower = ch == u'a';
                out += hour >= 12 ? (lower ? u'p' : u'P') : (lower ? u'a' : u'A');
                i += 3;
            } else if (StartsWithCI(format, i, u"ampm")) {
                out += hour >= 12 ? s.TimePMString : s.TimeAMString;
                i += 4;
            } else {
                out += ch;
                i += 1;
            }
            continue;
        case 'C':
            if (level < 2) {
                AppendFormat(out, s.ShortDateFormat, value, s, level + 1);
                // Midnight is left out, so a pure date prints without a time. The scanner's "c"
                // accepts that shorter form as well.
                if (hour != 0 || min != 0 || sec != 0 || msec != 0) {
                    out += u' ';
                    AppendFormat(out, s.LongTimeFormat, value, s, level + 1);
                }
            }
            i += 1;
            continue;
        case 'D': {
            // One to four letters give the day number or name, five the short date format, six or
            // more the long one.
            const qsizetype run = runOf(u'D');
            if (run == 1)
                out += QString::number(day);
            else if (run == 2)
                out += Pad(day, 2);
            else if (run == 3)
                out += s.ShortDayNames.value(dow);
            else if (run == 4)
                out += s.LongDayNames.value(dow);
            else if (level < 2)
                AppendFormat(out, run == 5 ? s.ShortDateFormat : s.LongDateFormat, value, s, level + 1);
            i += run;
            continue;
        }
        case 'M': {
            const qsizetype run = runOf(u'M');
            if (run == 1)
                out += QString::number(month);
            else if (run == 2)
                out += Pad(month, 2);
            else if (run == 3)
                out += s.ShortMonthNames.value(month - 1);
            else
                out += s.LongMonthNames.value(month - 1);
            i += run;
            continue;
        }
        case 'N': {
            // This case is reached with n or with m, so the run of the letter actually present is
            // counted. Counting only N would give 0 for "mm" and the loop would stand still.
            const qsizetype run = runOf(ch.toUpper());
            out += run == 1 ? QString::number(min) : Pad(min, 2);
            i += run;
            continue;
        }
        case 'H': {
            const qsizetype run = runOf(u'H');
            int h = hour;
            // Hour 0 and hour 12 both show as 12, and 13 shows as 1.
            if (twelveHour) {
                h = hour % 12;
                if (h == 0)
                    h = 12;
            }
            out += run == 1 ? QString::number(h) : Pad(h, 2);
            i += run;
            continue;
        }
        case 'S': {
            const qsizetype run = runOf(u'S');
            out += run == 1 ? QString::number(sec) : Pad(sec, 2);
            i += run;
            continue;
        }
        case 'Z': {
            const qsizetype run = runOf(u'Z');
            out += run == 1 ? QString::number(msec) : Pad(msec, 3);
            i += run;
            continue;
        }
        case 'Y': {
            const qsizetype run = runOf(u'Y');
            // One or two letters print the last two digits, so 1900 gives "00"; three or more
            // print four digits.
            out += run <= 2 ? Pad(year % 100, 2) : Pad(year, 4);
            i += run;
            continue;
        }
        case 'T': {
            const qsizetype run = runOf(u'T');
            if (level < 2)
                AppendFormat(out, run == 1 ? s.ShortTimeFormat : s.LongTimeFormat, value, s, level + 1);
            i += run;
            continue;
        }
        case '/':
            out += s.DateSeparator;
            break;
        case ':':
            out += s.TimeSeparator;
            break;
        default:
            out += ch;
            break;
        }
        i += 1;
    }
}

} // namespace

QString FormatDateTime(const QString &format, TDateTime value, const TFormatSettings &settings)
{
    // Validity is not tested here: NaN would print as 1899-12-30, so callers sort out unset values
    // first.
    QString out;
    AppendFormat(out, format, value, settings, 0);
    return out;
}

// --- Fixed text forms -----------------------------------------------------------------------------------

namespace {

QString DatePart(TDateTime value, const QString &sep)
{
    int y, m, d;
    DecodeDate(value, y, m, d);
    // An empty separator gives the server form "19000101", a hyphen the form "1900-01-01".
    return Pad(y, 4) + sep + Pad(m, 2) + sep + Pad(d, 2);
}

QString TimePart(TDateTime value)
{
    int h, n, s, z;
    DecodeTime(value, h, n, s, z);
    // Milliseconds are dropped, not rounded: 12:34:56.789 gives "12:34:56". The colons are fixed,
    // so the text does not follow the user's settings.
    return Pad(h, 2) + u':' + Pad(n, 2) + u':' + Pad(s, 2);
}

} // namespace

// 2.75 gives "19000101 18:00:00", the 17 characters DBStrToDateTime insists on. An invalid value
// gives an empty text.
QString DateTimeToDBStr(TDateTime value)
{
    if (!IsValidDateTime(value))
        return QString();
    return DatePart(value, QString()) + u' ' + TimePart(value);
}

QString DateToDBStr(TDateTime value)
{
    if (!IsValidDateTime(value))
        return QString();
    return DatePart(value, QString());
}

QString DateTimeToIsoStr(TDateTime value)
{
    if (!IsValidDateTime(value))
        return QString();
    return DatePart(value, QStringLiteral("-")) + u' ' + TimePart(value);
}

QString DateToIsoStr(TDateTime value)
{
    // No test for an invalid value is made here, unlike in DateTimeToIsoStr, so a caller checks
    // first, as GetIsoDateStr does with IsSet.
    return DatePart(value, QStringLiteral("-"));
}

TDateTime DBStrToDate(const QString &text)
{
    const QString t = TrimBlanks(text);
    if (t.isEmpty())
        return DateTimeNotSet;
    if (t.size() != 8)
        ThrowDateError("date", text, InvalidLength);
    int y, m, d;
    TDateTime v;
    // The order of the tests matters: y, m and d have values only once their digits were read, and
    // TryEncodeDate runs last.
    if (!DigitsToInt(QStringView(t).mid(0, 4), y) || !DigitsToInt(QStringView(t).mid(4, 2), m) ||
        !DigitsToInt(QStringView(t).mid(6, 2), d) || !TryEncodeDate(y, m, d, v))
        ThrowDateError("date", text, GenericError);
    return v;
}

// Reads hours and minutes at fixed places and seconds if there are any, so "08:15" means 08:15:00.
// The characters between the numbers are not compared with ':'; DBStrToDateTime does that before
// it calls.
TDateTime DBStrToTime(const QString &text)
{
    const QString t = TrimBlanks(text);
    if (t.isEmpty())
        return DateTimeNotSet;
    int h, n, s = 0;
    if (!DigitsToInt(QStringView(t).mid(0, 2), h) || !DigitsToInt(QStringView(t).mid(3, 2), n))
        ThrowDateError("time", text, GenericError);
    if (t.size() > 6 && !DigitsToInt(QStringView(t).mid(6, 2), s))
        s = 0;
    // Has to come before TryEncodeTime, which refuses hour 24. The result 1.0 makes
    // ComposeDateTime turn "20240131 24:00:00" into 2024-02-01 at midnight.
    if (h == 24 && n == 0 && s == 0)
        return 1.0;
    TDateTime v;
    if (!TryEncodeTime(h, n, s, 0, v))
        ThrowDateError("time", text, GenericError);
    return v;
}

TDateTime DBStrToDateTime(const QString &text)
{
    const QString t = TrimBlanks(text);
    if (t.isEmpty())
        return DateTimeNotSet;
    if (t.size() != 17)
        ThrowDateError("date-time", text, InvalidLength);
    if (t.at(8) != u' ' || t.at(11) != u':' || t.at(14) != u':')
        ThrowDateError("date-time", text, MissingChars);
    // A failure in either half is raised again with the complete text and the kind "date-time", so
    // the message shows what was passed in and not a fragment.
    try {
        return ComposeDateTime(DBStrToDate(t.left(8)), DBStrToTime(t.mid(9, 8)));
    } catch (const EConvertError &) {
        ThrowDateError("date-time", text, GenericError);
    }
}

// On a parse error value keeps its old content. When the text parses but gives a value that
// IsValidDateTime refuses, the answer is also false although value has been written.
bool TryDBStrToDateTime(const QString &text, TDateTime &value)
{
    try {
        value = DBStrToDateTime(text);
    } catch (const EConvertError &) {
        return false;
    }
    return IsValidDateTime(value);
}

QString DBStrToIsoStr(const QString &text)
{
    // "20240131 08:15:00" becomes "2024-01-31 08:15:00"; a text in another layout raises the error
    // of DBStrToDateTime.
    return DateTimeToIsoStr(DBStrToDateTime(text));
}

TDateTime IsoStrToDate(const QString &text)
{
    const QString t = TrimBlanks(text);
    // Exactly ten characters are needed, so an empty text raises an error here, whereas
    // DBStrToDate takes it as "not set".
    if (t.size() != 10)
        ThrowDateError("date", text, InvalidLength);
    if (t.at(4) != u'-' || t.at(7) != u'-')
        ThrowDateError("date", text, MissingChars);
    int y, m, d;
    TDateTime v;
    if (!DigitsToInt(QStringView(t).mid(0, 4), y) || !DigitsToInt(QStringView(t).mid(5, 2), m) ||
        !DigitsToInt(QStringView(t).mid(8, 2), d) || !TryEncodeDate(y, m, d, v))
        ThrowDateError("date", text, GenericError);
    return v;
}

TDateTime HourMinStrToTime(const QString &text)
{
    const QString t = TrimBlanks(text);
    if (t.size() != 5)
        ThrowDateError("time", text, InvalidLength);
    if (t.at(2) != u':')
        ThrowDateError("time", text, MissingChars);
    int h, n;
    if (!DigitsToInt(QStringView(t).mid(0, 2), h) || !DigitsToInt(QStringView(t).mid(3, 2), n))
        ThrowDateError("time", text, GenericError);
    // The end of the day is kept as 1.0, apart from 0 for "00:00"; TRQDateTime::GetTimeStr writes
    // 1.0 as "24:00" again.
    if (h == 24 && n == 0)
        return 1.0;
    TDateTime v;
    if (!TryEncodeTime(h, n, 0, 0, v))
        ThrowDateError("time", text, GenericError);
    return v;
}

namespace {

// Reads a run of digits at pos (0-based), advancing pos; false when there is none.
bool ReadNumber(QStringView t, qsizetype &pos, int &value, int maxDigits)
{
    maxDigits = qMin(maxDigits, 9); // stays within int
    qsizetype start = pos;
    int v = 0;
    // Stops after maxDigits and leaves further digits to the caller: from "123" with a limit of 2
    // it reads 12 and pos points at the '3'.
    while (pos < t.size() && pos - start < maxDigits && t.at(pos) >= u'0' && t.at(pos) <= u'9') {
        v = v * 10 + (t.at(pos).unicode() - '0');
        ++pos;
    }
    if (pos == start)
        return false;
    value = v;
    return true;
}

} // namespace

// Reads from left to right with pos as the cursor; each step needs the one before it to have
// advanced pos. Numbers may be shorter than their field, so "2024-1-5 8:05 pm" gives 2024-01-05
// 20:05. An empty text raises an error.
TDateTime IsoStrToDateTime(const QString &text)
{
    // Date as year-month-day, then optionally blanks and a time h:n[:s[.z]] with an optional AM/PM.
    const QString t = TrimBlanks(text);
    QStringView v(t);
    qsizetype pos = 0;
    int y, m, d;
    auto fail = [&]() { ThrowDateError("date-time", text, GenericError); };
    if (!ReadNumber(v, pos, y, 4) || pos >= v.size() || v.at(pos) != u'-')
        fail();
    // pos started at 0, so here it equals the number of digits in the year.
    const qsizetype yearDigits = pos;
    ++pos;
    if (!ReadNumber(v, pos, m, 2) || pos >= v.size() || v.at(pos) != u'-')
        fail();
    ++pos;
    if (!ReadNumber(v, pos, d, 2))
        fail();
    // Years of one or two digits are placed in the hundred years that start at the pivot. In 2024
    // with a window of 50 the pivot is 1974: 80 becomes 1980, while 70 first becomes 1970, lies
    // below the pivot and ends as 2070. A window of 0 keeps the pivot's century.
    if (yearDigits <= 2) {
        const int pivot = CurrentYear() - DefaultFormatSettings().TwoDigitYearCenturyWindow;
        y += pivot / 100 * 100;
        if (DefaultFormatSettings().TwoDigitYearCenturyWindow != 0 && y < pivot)
            y += 100;
    }
    TDateTime date;
    if (!TryEncodeDate(y, m, d, date))
        fail();
    if (pos == v.size())
        return date;
    // At least one blank must separate date and time; a 'T' in that place raises an error.
    if (v.at(pos) != u' ')
        fail();
    while (pos < v.size() && v.at(pos) == u' ')
        ++pos;
    int h, n, s = 0, z = 0;
    if (!ReadNumber(v, pos, h, 2) || pos >= v.size() || v.at(pos) != u':')
        fail();
    ++pos;
    if (!ReadNumber(v, pos, n, 2))
        fail();
    if (pos < v.size() && v.at(pos) == u':') {
        ++pos;
        if (!ReadNumber(v, pos, s, 2))
            fail();
        if (pos < v.size() && v.at(pos) == u'.') {
            ++pos;
            if (!ReadNumber(v, pos, z, 3))
                fail();
        }
    }
    while (pos < v.size() && v.at(pos) == u' ')
        ++pos;
    if (pos < v.size()) {
        const QStringView rest = v.mid(pos);
        const bool am = rest.compare(u"AM", Qt::CaseInsensitive) == 0;
        const bool pm = rest.compare(u"PM", Qt::CaseInsensitive) == 0;
        // What is left must be exactly AM or PM in any case, and the hour must fit a 12-hour
        // clock, so "13:00 PM" is refused.
        if ((!am && !pm) || h < 1 || h > 12)
            fail();
        // 12 AM becomes 0, 12 PM stays 12 and 1 PM becomes 13.
        if (am && h == 12)
            h = 0;
        else if (pm && h < 12)
            h += 12;
    }
    // Checks the ranges after the AM/PM change. Hour 24 is refused here, unlike in DBStrToTime.
    TDateTime time;
    if (!TryEncodeTime(h, n, s, z, time))
        fail();
    return ComposeDateTime(date, time);
}

QString MinutesToTimeStr(int minutes)
{
    // 510 gives "08:30" and 1440 gives "24:00"; the hours are not wrapped at a day.
    return Pad(minutes / 60, 2) + u':' + Pad(minutes % 60, 2);
}

// Reads characters 1 to 2 and 4 to 5 as numbers, blanks allowed, so " 8:30" gives 510. Neither the
// ranges nor the character between them are checked; the caller has to pass text in that form.
int TimeStrToMinutes(const QString &text)
{
    bool okH = false;
    bool okM = false;
    const int h = text.mid(0, 2).trimmed().toInt(&okH);
    const int m = text.mid(3, 2).trimmed().toInt(&okM);
    if (!okH)
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text.mid(0, 2)));
    if (!okM)
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text.mid(3, 2)));
    return h * 60 + m;
}

// --- Pattern scanner ------------------------------------------------------------------------------------

namespace {

// Reads a text along a pattern with the same letters AppendFormat uses. Scan moves through pattern
// and text together and stores the parts in fields; Run then turns the fields into a value. The
// fields add up over a scan, so an object serves for one Run, and it holds only references to the
// text and settings, which must outlive it.
class TDateTimeScanner
{
public:
    TDateTimeScanner(const QString &text, const TFormatSettings &s, int startPos) : FText(text), FSettings(s)
    {
        // Positions below 1 count as 1. A start behind the end of the text leaves nothing to read.
        FTextPos = qMax(1, startPos);
    }

    TDateTime Run(const QString &pattern)
    {
        Scan(pattern, 0);
        int hours = FHours;
        // Applied after the scan, because the AM/PM mark may stand before or after the hours.
        if (FMeridiem == 1 && hours == 12)
            hours = 0;
        else if (FMeridiem == 2 && hours < 12)
            hours += 12;
        // The parts are not limited to a clock's range: 30 hours give 1.25, which ComposeDateTime
        // turns into 06:00 on the next day.
        const TDateTime time =
            (double(hours) * 3600000.0 + double(FMinutes) * 60000.0 + double(FSeconds) * 1000.0 + FMSecs) /
            MSecsPerDay;
        // A date counts only when year, month and day were all found; otherwise the time alone is
        // returned. EncodeDate raises an error for a day such as 31 April.
        if (FYear > 0 && FMonth > 0 && FDay > 0)
            return ComposeDateTime(EncodeDate(FYear, FMonth, FDay), time);
        return time;
    }

private:
    const QString &FText;
    const TFormatSettings &FSettings;
    int FTextPos = 1; // 1-based
    int FYear = 0, FMonth = 0, FDay = 0;
    qint64 FHours = 0, FMinutes = 0, FSeconds = 0, FMSecs = 0;
    int FMeridiem = 0; // 1 AM, 2 PM
    // Kept as a field, not local to Scan, so the rule for minutes after hours also holds across
    // nested formats.
    QChar FLastToken = u' ';
    int FDepth = 0;

    bool TextLeft() const { return FTextPos <= FText.size(); }
    // May be called only while TextLeft() is true, since at() needs a valid index. Scan's loop
    // checks this before each token.
    QChar TextChar() const { return FText.at(FTextPos - 1); }

    [[noreturn]] void Mismatch(QChar expected, int patPos)
    {
        throw EConvertError(
            QStringLiteral("Mismatch char \"%1\" <> \"%2\" at pattern position %3, string position %4.")
                .arg(QString(TextChar()), QString(expected), QString::number(patPos),
                     QString::number(FTextPos)));
    }

    [[noreturn]] void NoMatch(int patPos)
    {
        throw EConvertError(
            QStringLiteral("Can't match any allowed value at pattern position %1, string position %2.")
                .arg(QString::number(patPos), QString::number(FTextPos)));
    }

    void Literal(QChar expected, int patPos)
    {
        // The comparison is exact, so literal letters in a pattern must match in case too.
        if (TextChar() != expected)
            Mismatch(expected, patPos);
        ++FTextPos;
    }

    // Takes one up to maxDigits digits whatever the length of the pattern's run, so "hh" accepts
    // "8" and "h" accepts "12".
    int FixedInt(QChar letter, int maxDigits)
    {
        qsizetype pos = FTextPos - 1;
        int v = 0;
        if (!ReadNumber(FText, pos, v, maxDigits))
            throw EConvertError(QStringLiteral("Pattern mismatch char \"%1\" at position %2.")
                                    .arg(QString(letter), QString::number(FTextPos)));
        FTextPos = int(pos) + 1;
        return v;
    }

    // Index of the first name that the text begins with (any case), -1 when none.
    int MatchName(const QStringList &names, int patPos)
    {
        // Names are tried in list order and the first one that fits wins. Empty names are skipped,
        // because every text begins with an empty one and the cursor would not move.
        const QStringView rest = QStringView(FText).mid(FTextPos - 1);
        for (int i = 0; i < names.size(); ++i) {
            if (!names.at(i).isEmpty() && rest.startsWith(names.at(i), Qt::CaseInsensitive)) {
                FTextPos += int(names.at(i).size());
                return i;
            }
        }
        NoMatch(patPos);
    }

    void Nested(const QString &pattern, int offset)
    {
        // Limits formats that refer to each other or to themselves; beyond three levels the token
        // is passed over without reading text.
        if (FDepth >= 3)
            return;
        ++FDepth;
        Scan(pattern, offset);
        --FDepth;
    }

    // The offset is added to positions in error messages, so that a nested format reports places
    // counted from the outer pattern.
    void Scan(const QString &pattern, int offset)
    {
        const int n = int(pattern.size());
        int p = 1; // 1-based pattern position
        QChar quote;
        auto at = [&](int pos) { return pattern.at(pos - 1); };
        auto runOf = [&](QChar upper) {
            int j = p;
            while (j <= n && at(j).toUpper() == upper)
                ++j;
            return j - p;
        };
        // Ends when pattern or text runs out. Text left over is accepted, while pattern left over
        // is judged after the loop.
        while (p <= n && TextLeft()) {
            const QChar ch = at(p);
            if (!quote.isNull()) {
                if (ch == quote) {
                    quote = QChar();
                } else {
                    Literal(ch, offset + p);
                }
                ++p;
                continue;
            }
            QChar token = (ch >= u'a' && ch <= u'z') ? ch.toUpper() : ch;
            // Must be worked out before FLastToken is overwritten with the M itself. Afterwards a
            // further m run means the month.
            const bool minutesAfterHours = token == u'M' && FLastToken == u'H';
            if (token >= u'A' && token <= u'Z')
                FLastToken = token;
            if (minutesAfterHours) {
                const int run = runOf(u'M');
                // One or two letters are minutes; three or more would ask for a month name right
                // after hours, which is refused instead of guessed.
                if (run > 2)
                    throw EConvertError(QStringLiteral("mm in a sequence hh:mm is interpreted as minutes. No "
                                                       "longer versions allowed! (Position : %1).")
                                            .arg(offset + p));
                p += run;
                FMinutes += FixedInt(ch, 2);
                continue;
            }
            switch (token.unicode()) {
            case 'H':
                p += runOf(u'H');
                FHours += FixedInt(ch, 2);
                continue;
            case 'N':
                p += runOf(u'N');
                FMinutes += FixedInt(ch, 2);
                continue;
            case 'S':
                p += runOf(u'S');
                FSeconds += FixedInt(ch, 2);
                continue;
            case 'Z':
                p += runOf(u'Z');
                FMSecs += FixedInt(ch, 3);
                continue;
            case 'D': {
                const int run = runOf(u'D');
                // The position is saved before p moves on, so messages point at the start of the
                // run.
                const int at0 = offset + p;
                p += run;
                // The number sets the day. A weekday name must only be one of the list; it is
                // skipped and not compared with the date.
                if (run <= 2)
                    FDay = FixedInt(ch, 2);
                else if (run == 3)
                    MatchName(FSettings.ShortDayNames, at0);
                else if (run == 4)
                    MatchName(FSettings.LongDayNames, at0);
                else
                    Nested(run == 5 ? FSettings.ShortDateFormat : FSettings.LongDateFormat, at0 - 1);
                continue;
            }
            case 'M': {
                const int run = runOf(u'M');
                const int at0 = offset + p;
                p += run;
                if (run <= 2)
                    FMonth = FixedInt(ch, 2);
                else
                    FMonth =
                        MatchName(run == 3 ? FSettings.ShortMonthNames : FSettings.LongMonthNames, at0) + 1;
                continue;
            }
            case 'Y': {
                const int run = runOf(u'Y');
                p += run;
                int year = FixedInt(ch, run);
                // The century is supplied according to the length of the pattern's run, not of the
                // text, by the same pivot rule as in IsoStrToDateTime.
                if (run <= 2) {
                    const int window = FSettings.TwoDigitYearCenturyWindow;
                    const int pivot = CurrentYear() - window;
                    year += pivot / 100 * 100;
                    if (window != 0 && year < pivot)
                        year += 100;
                }
                FYear = year;
                continue;
            }
            case 'T': {
                const int run = runOf(u'T');
                const int at0 = offset + p;
                p += run;
                Nested(run == 1 ? FSettings.ShortTimeFormat : FSettings.LongTimeFormat, at0 - 1);
                continue;
            }
            case 'C': {
                const int at0 = offset + p;
                p += 1;
                Nested(FSettings.ShortDateFormat, at0 - 1);
                // The date and the time stand apart by blanks, as the "c" format writes them.
                while (TextLeft() && TextChar() == u' ')
                    ++FTextPos;
                // A text with only a date is complete here, since "c" leaves midnight out when it
                // writes.
                if (TextLeft())
                    Nested(FSettings.LongTimeFormat, at0 - 1);
                continue;
            }
            case 'A': {
                const QStringView rest = QStringView(pattern).mid(p - 1);
                const QStringView textRest = QStringView(FText).mid(FTextPos - 1);
                if (rest.startsWith(u"am/pm", Qt::CaseInsensitive)) {
                    if (textRest.startsWith(u"AM", Qt::CaseInsensitive))
                        FMeridiem = 1;
                    else if (textRest.startsWith(u"PM", Qt::CaseInsensitive))
                        FMeridiem = 2;
                    else
                        NoMatch(offset + p);
                    // Pattern and text advance by different amounts: the token has five characters
                    // and the text two.
                    p += 5;
                    FTextPos += 2;
                } else if (rest.startsWith(u"a/p", Qt::CaseInsensitive)) {
                    const QChar c = TextChar().toUpper();
                    if (c == u'A')
                        FMeridiem = 1;
                    else if (c == u'P')
                        FMeridiem = 2;
                    else
                        NoMatch(offset + p);
                    p += 3;
                    FTextPos += 1;
                } else if (rest.startsWith(u"ampm", Qt::CaseInsensitive)) {
                    const int which = MatchName({FSettings.TimeAMString, FSettings.TimePMString}, offset + p);
                    // The AM text is at index 0 and the PM text at 1, which gives the 1 and 2 that
                    // Run tests.
                    FMeridiem = which + 1;
                    p += 4;
                } else {
                    Literal(ch, offset + p);
                    p += 1;
                }
                continue;
            }
            case '/':
                Literal(FSettings.DateSeparator, offset + p);
                break;
            case ':':
                Literal(FSettings.TimeSeparator, offset + p);
                break;
            case '"':
            case '\'':
                quote = ch;
                break;
            case '?':
                // Stands for any one character of the text.
                ++FTextPos;
                break;
            // A tab in the pattern skips blanks and line breaks in the text, however many there
            // are, including none.
            case '\t':
                while (TextLeft() && (TextChar() == u'\r' || TextChar() == u'\n' || TextChar() == u' '))
                    ++FTextPos;
                break;
            default:
                Literal(ch, offset + p);
                break;
            }
            ++p;
        }
        // A quote closed right at the end of the text still matches.
        if (!quote.isNull() && p <= n && at(p) == quote)
            ++p;
        // Pattern left over means the text was too short. A tab at the end is exempt, because it
        // may match nothing: "hh:nn" plus a tab accepts "08:15".
        if (p <= n && at(n) != u'\t')
            throw EConvertError(
                QStringLiteral(
                    "Couldn't match entire pattern string. Input too short at pattern position %1.")
                    .arg(offset + p));
    }
};

} // namespace

TDateTime ScanDateTimeFmt(const QString &pattern, const QString &text, const TFormatSettings &settings,
                          int startPos)
{
    TDateTimeScanner scanner(text, settings, startPos);
    return scanner.Run(pattern);
}

TDateTime ScanDateTime(const QString &pattern, const QString &text)
{
    return ScanDateTimeFmt(pattern, text, DefaultFormatSettings(), 1);
}

// --- Holder ---------------------------------------------------------------------------------------------

TDateTime TRQDateTime::GetDate() const
{
    return std::trunc(FValue);
}

TDateTime TRQDateTime::GetTime() const
{
    // 1.0 is returned as it is, so "24:00" survives; TimeOf would make it 0.
    if (FValue >= 0.0 && FValue <= 1.0)
        return FValue;
    return TimeOf(FValue);
}

void TRQDateTime::SetDate(TDateTime date)
{
    // Keeps the time of day when there already is a value; an unset holder gets the bare date at
    // midnight.
    if (IsSet())
        FValue = ComposeDateTime(std::trunc(date), TimeOf(FValue));
    else
        FValue = std::trunc(date);
}

QString TRQDateTime::GetDateStr() const
{
    if (!IsSet())
        return QString();
    // One copy serves for both the format and its separators, so a change of the defaults in
    // between cannot mix two settings.
    const TFormatSettings s = DefaultFormatSettings();
    return FormatDateTime(s.ShortDateFormat, FValue, s);
}

QString TRQDateTime::GetIsoDateStr() const
{
    if (!IsSet())
        return QString();
    return DateToIsoStr(FValue);
}

QString TRQDateTime::GetTimeStr() const
{
    // Tested first, because formatting 1.0 would give "00:00". An unset value gives "00:00" too,
    // not the empty text of the date methods.
    if (FValue == 1.0)
        return QStringLiteral("24:00");
    if (!IsSet())
        return QStringLiteral("00:00");
    // Uses newly constructed settings in place of the process defaults, so the text does not
    // follow the user's locale.
    return FormatDateTime(QStringLiteral("hh:nn"), FValue, TFormatSettings());
}
