/*
 * Recognizes what a user types into a cell as a percentage, a clock time, or a date in dd.mm.yyyy
 * or ISO form with an optional time, and yields the number's text with a kind and a display
 * format. kind() classifies a format code, and format_for() gives the default code for a kind.
 * edit_text() runs the other way, turning a stored number back into a typed form under its format;
 * it keeps that form only when read() gives the same number back. with_decimals() adds or removes
 * one decimal place in each section of a format code.
 */
#include "formula/typedvalue.h"

#include "formula/numberformat.h"
#include "formula/numbertext.h"
#include "formula/serialdate.h"

#include <QDate>
#include <QRegularExpression>

#include <cmath>

namespace {
// A time is the fraction of a day, so 12:00 is 43200 / 86400 = 0.5.
constexpr int seconds_per_day = 86400;

// A clock time as seconds of the day, or -1: hours 0 to 23, minutes and seconds 0 to 59.
int clock_seconds(const QString &hours, const QString &minutes, const QString &seconds)
{
    // The regular expressions capture only digits, so no part is negative. Omitted seconds count
    // as 0, so 14:30 gives 14 × 3600 + 30 × 60 = 52200.
    const int h = hours.toInt();
    const int m = minutes.toInt();
    const int s = seconds.isEmpty() ? 0 : seconds.toInt();
    if (h > 23 || m > 59 || s > 59)
        return -1;
    return h * 3600 + m * 60 + s;
}

// The serial of a calendar date, or -1 for a day the calendar lacks.
double date_serial(int year, int month, int day)
{
    // QDate rejects days such as 30.02, years before 1900 are refused, and a serial below 1 is
    // refused too.
    if (!QDate(year, month, day).isValid() || year < 1900)
        return -1;
    double serial = 0;
    return SerialDate::serial(year, month, day, &serial) && serial >= 1 ? serial : -1;
}

QString two(int value)
{
    // Pads to two digits, so 5 becomes "05", while wider numbers are kept whole.
    return QString::number(value).rightJustified(2, QLatin1Char('0'));
}

} // namespace

std::optional<TypedValue::Reading> TypedValue::read(const QString &typed)
{
    static const QRegularExpression percent(QStringLiteral("^([+-]?[0-9]+)(?:\\.([0-9]+))?%$"));
    static const QRegularExpression dotted(
        QStringLiteral("^([0-9]{1,2})\\.([0-9]{1,2})\\.([0-9]{4}|[0-9]{2})(?: "
                       "+([0-9]{1,2}):([0-9]{2})(?::([0-9]{2}))?)?$"));
    static const QRegularExpression iso(QStringLiteral(
        "^([0-9]{4})-([0-9]{2})-([0-9]{2})(?: +([0-9]{1,2}):([0-9]{2})(?::([0-9]{2}))?)?$"));
    static const QRegularExpression clock(
        QStringLiteral("^([0-9]{1,2}):([0-9]{2})(?::([0-9]{2}))?$"));

    // The order of the tests matters: percent first, then a bare clock time, then the dotted date,
    // then ISO. Text over 40 characters is never read.
    const QString text = typed.trimmed();
    if (text.isEmpty() || text.size() > 40)
        return std::nullopt;
    Reading reading;
    QRegularExpressionMatch match = percent.match(text);
    if (match.hasMatch()) {
        // Only '.' decimals match the pattern. Their count is kept in the format, so "12.5%" gives
        // 0.125 shown as "0.0%".
        const int decimals = match.captured(2).size();
        const std::optional<double> number = NumberText::read(text.left(text.size() - 1));
        if (!number || decimals > 15)
            return std::nullopt;
        reading.text = NumberText::display(*number / 100);
        reading.kind = Kind::percent;
        reading.format = format_for(Kind::percent, decimals);
        return reading;
    }
    match = clock.match(text);
    if (match.hasMatch()) {
        const int seconds = clock_seconds(match.captured(1), match.captured(2), match.captured(3));
        if (seconds < 0)
            return std::nullopt;
        reading.text = NumberText::display(double(seconds) / seconds_per_day);
        reading.kind = Kind::time;
        // Seconds in the typed text decide whether the format shows them.
        reading.format
            = match.captured(3).isEmpty() ? QStringLiteral("hh:mm") : QStringLiteral("hh:mm:ss");
        return reading;
    }
    int year = 0;
    int month = 0;
    int day = 0;
    match = dotted.match(text);
    if (match.hasMatch()) {
        day = match.captured(1).toInt();
        month = match.captured(2).toInt();
        year = match.captured(3).toInt();
        // Two digits name a year from 1930 to 2029, as spreadsheets read them.
        if (match.captured(3).size() == 2)
            year += year < 30 ? 2000 : 1900;
    } else {
        // `match` now holds whichever date form matched; both expressions put the hours, minutes
        // and seconds in groups 4 to 6, so the code below serves either form.
        match = iso.match(text);
        if (!match.hasMatch())
            return std::nullopt;
        year = match.captured(1).toInt();
        month = match.captured(2).toInt();
        day = match.captured(3).toInt();
    }
    const double serial = date_serial(year, month, day);
    if (serial < 0)
        return std::nullopt;
    if (match.captured(4).isEmpty()) {
        reading.text = NumberText::display(serial);
        reading.kind = Kind::date;
        reading.format = format_for(Kind::date);
        return reading;
    }
    const int seconds = clock_seconds(match.captured(4), match.captured(5), match.captured(6));
    if (seconds < 0)
        return std::nullopt;
    reading.text = NumberText::display(serial + double(seconds) / seconds_per_day);
    reading.kind = Kind::date_time;
    reading.format = match.captured(6).isEmpty() ? QStringLiteral("dd.mm.yyyy hh:mm")
                                                 : QStringLiteral("dd.mm.yyyy hh:mm:ss");
    return reading;
}

TypedValue::Kind TypedValue::kind(const QString &format)
{
    // An empty or invalid code counts as other.
    if (format.isEmpty())
        return Kind::other;
    const NumberFormat read(format);
    if (!read.is_valid())
        return Kind::other;
    switch (read.kind()) {
    case NumberFormat::Kind::Date:
        return Kind::date;
    case NumberFormat::Kind::Time:
        return Kind::time;
    case NumberFormat::Kind::DateTime:
        return Kind::date_time;
    case NumberFormat::Kind::Percent:
        return Kind::percent;
    case NumberFormat::Kind::Text:
        return Kind::text;
    default:
        return Kind::other;
    }
}

QString TypedValue::format_for(Kind kind, int decimals)
{
    switch (kind) {
    case Kind::date:
        return QStringLiteral("dd.mm.yyyy");
    case Kind::time:
        return QStringLiteral("hh:mm:ss");
    case Kind::date_time:
        return QStringLiteral("dd.mm.yyyy hh:mm");
    case Kind::percent:
        // Only percentages use `decimals`: 2 gives "0.00%". The kind other gives empty text.
        return decimals > 0
                   ? QStringLiteral("0.") + QString(decimals, QLatin1Char('0')) + QLatin1Char('%')
                   : QStringLiteral("0%");
    case Kind::text:
        return QStringLiteral("@");
    case Kind::other:
        break;
    }
    return QString();
}

QString TypedValue::edit_text(const QString &text, const QString &format)
{
    const Kind shows = kind(format);
    // Text and other formats edit the stored text as it is, and so does text that is not a finite
    // number.
    if (shows == Kind::other || shows == Kind::text)
        return text;
    const std::optional<double> number = NumberText::read(text);
    if (!number || !std::isfinite(*number))
        return text;
    const double value = *number;
    QString edit;
    if (shows == Kind::percent) {
        // The fewest digits that give the number back once read as a percentage.
        for (int precision = 1; precision <= 17 && edit.isEmpty(); ++precision) {
            // Exponent forms are skipped because read() does not accept them. 0.125 gives "12.5%"
            // at precision 3. If no precision works, `edit` stays empty and the check at the end
            // returns the text.
            const QString digits = QString::number(value * 100, 'g', precision);
            const std::optional<double> back = NumberText::read(digits);
            if (back && *back / 100 == value && !digits.contains(QLatin1Char('e')))
                edit = digits + QLatin1Char('%');
        }
    } else {
        if (value < 0)
            return text;
        // The fraction is rounded to whole seconds, and a rounding up to a full day carries into
        // the next day.
        double whole = std::floor(value);
        long long seconds = std::llround((value - whole) * seconds_per_day);
        if (seconds == seconds_per_day) {
            whole += 1;
            seconds = 0;
        }
        QString clock;
        // A date shows a clock only when seconds are nonzero. Seconds appear when nonzero or under
        // a time format, so 0.5 under "hh:mm" becomes "12:00:00".
        if (seconds != 0 || shows != Kind::date) {
            clock = two(int(seconds / 3600)) + QLatin1Char(':') + two(int(seconds / 60 % 60));
            if (seconds % 60 != 0 || shows == Kind::time)
                clock += QLatin1Char(':') + two(int(seconds % 60));
        }
        // A time with no whole days shows only the clock; otherwise the date comes first in
        // dd.mm.yyyy form.
        if (shows == Kind::time && whole == 0) {
            edit = clock;
        } else {
            SerialDate::Date date{};
            if (whole < 1 || !SerialDate::date(whole, &date))
                return text;
            edit = two(date.day) + QLatin1Char('.') + two(date.month) + QLatin1Char('.')
                   + QString::number(date.year);
            if (!clock.isEmpty())
                edit += QLatin1Char(' ') + clock;
        }
    }
    // Only a form that reads back exactly: otherwise the cell is edited as its number.
    const std::optional<Reading> back = read(edit);
    // Rounding to seconds can change the value, and then the number's own text is returned.
    if (!back || NumberText::read(back->text) != number)
        return text;
    return edit;
}

QString TypedValue::with_decimals(const QString &format, int step)
{
    const Kind shows = kind(format);
    // Date, time and text formats have no decimal places to change.
    if (shows == Kind::date || shows == Kind::time || shows == Kind::date_time
        || shows == Kind::text)
        return format;
    const NumberFormat read(format);
    // An empty or General format becomes "0.0" for a positive step and "0" otherwise.
    if (format.isEmpty() || (read.is_valid() && read.kind() == NumberFormat::Kind::General))
        return step > 0 ? QStringLiteral("0.0") : QStringLiteral("0");
    QString out;
    // Where in `out` the current section's decimal point and last digit placeholder stand.
    int point = -1;
    int last_digit = -1;
    // Runs at each ';' and at the end, so each section changes on its own. A positive step adds a
    // '0' after the last placeholder, or ".0" where there is no point, so "0%" becomes "0.0%". A
    // negative step removes the last placeholder after the point: "0.00" becomes "0.0", and "0.0"
    // becomes "0.", which the next test turns into "0". A step of 0 changes nothing.
    const auto finish_section = [&] {
        if (step > 0 && point >= 0)
            out.insert(last_digit + 1, QLatin1Char('0'));
        else if (step > 0 && last_digit >= 0)
            out.insert(last_digit + 1, QStringLiteral(".0"));
        else if (step < 0 && point >= 0 && last_digit > point)
            out.remove(last_digit, 1);
        // The point goes with the last of its places.
        if (step < 0 && point >= 0 && (last_digit == point + 1 || last_digit < point))
            out.remove(point, 1);
        point = -1;
        last_digit = -1;
    };
    const int size = format.size();
    for (int i = 0; i < size; ++i) {
        const QChar c = format.at(i);
        // Quoted text, bracketed parts and the character after '\', '_' or '*' are copied
        // untouched, so a '0' or '.' inside them is never taken for a placeholder.
        if (c == QLatin1Char('"')) {
            const int close = format.indexOf(QLatin1Char('"'), i + 1);
            const int end = close < 0 ? size : close + 1;
            out += format.mid(i, end - i);
            i = end - 1;
        } else if (c == QLatin1Char('[')) {
            const int close = format.indexOf(QLatin1Char(']'), i + 1);
            const int end = close < 0 ? size : close + 1;
            out += format.mid(i, end - i);
            i = end - 1;
        } else if ((c == QLatin1Char('\\') || c == QLatin1Char('_') || c == QLatin1Char('*'))
                   && i + 1 < size) {
            out += format.mid(i, 2);
            ++i;
        } else if (c == QLatin1Char(';')) {
            finish_section();
            out += c;
        } else {
            // Only the first '.' of a section counts as its point.
            if (c == QLatin1Char('.') && point < 0)
                point = out.size();
            else if (c == QLatin1Char('0') || c == QLatin1Char('#') || c == QLatin1Char('?'))
                last_digit = out.size();
            out += c;
        }
    }
    finish_section();
    return out;
}
