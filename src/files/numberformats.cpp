#include "files/numberformats.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <cmath>

namespace {
// One past the largest serial number a date can have (9999-12-31 23:59:59).
constexpr double serial_limit = 2958466.0;

// In the 1900 calendar day 0 is 1900-01-00 (shown as 1899-12-31 here) and day 60 is the
// 29 February 1900 that never was; every later day is counted one too many.
const QDate early_base(1899, 12, 31);
const QDate late_base(1899, 12, 30);
const QString leap_day = QStringLiteral("1900-02-29");

// Two digits at `at`, or -1.
int two_digits(const QString &text, int at)
{
    const ushort high = text.at(at).unicode();
    const ushort low = text.at(at + 1).unicode();
    if (high < '0' || high > '9' || low < '0' || low > '9')
        return -1;
    return (high - '0') * 10 + (low - '0');
}

// Seconds of the day of hh:mm:ss at `at`, or -1.
int clock_seconds(const QString &text, int at)
{
    if (text.at(at + 2) != QLatin1Char(':') || text.at(at + 5) != QLatin1Char(':'))
        return -1;
    const int hours = two_digits(text, at);
    const int minutes = two_digits(text, at + 3);
    const int seconds = two_digits(text, at + 6);
    if (hours < 0 || hours > 23 || minutes < 0 || minutes > 59 || seconds < 0 || seconds > 59)
        return -1;
    return hours * 3600 + minutes * 60 + seconds;
}

// Day number of yyyy-mm-dd at the start of the text, or -1.
qint64 day_number(const QString &text)
{
    if (text.at(4) != QLatin1Char('-') || text.at(7) != QLatin1Char('-'))
        return -1;
    for (const int at : {0, 2, 5, 8})
        if (two_digits(text, at) < 0)
            return -1;
    if (text.leftRef(10) == leap_day)
        return 60;
    const QDate day(two_digits(text, 0) * 100 + two_digits(text, 2), two_digits(text, 5),
                    two_digits(text, 8));
    if (!day.isValid())
        return -1;
    // QDate writes years before 1000 with four digits too, so each valid text has one day.
    const qint64 early = early_base.daysTo(day);
    if (early >= 0 && early < 60)
        return early;
    const qint64 late = late_base.daysTo(day);
    return late > 60 ? late : -1;
}
} // namespace

NumberFormats::DateKind NumberFormats::builtin_kind(int id)
{
    if (id >= 14 && id <= 17)
        return DateKind::date_only;
    if ((id >= 18 && id <= 21) || (id >= 45 && id <= 47))
        return DateKind::time_only;
    if (id == 22)
        return DateKind::date_and_time;
    return DateKind::not_a_date;
}

NumberFormats::DateKind NumberFormats::code_kind(const QString &code)
{
    bool date = false;
    bool time = false;
    bool month_or_minute = false;
    const int size = code.size();
    for (int i = 0; i < size; ++i) {
        const QChar c = code.at(i);
        if (c == QLatin1Char(';'))
            break;
        if (c == QLatin1Char('"')) {
            const int close = code.indexOf(QLatin1Char('"'), i + 1);
            i = close < 0 ? size : close;
            continue;
        }
        if (c == QLatin1Char('\\') || c == QLatin1Char('_') || c == QLatin1Char('*')) {
            ++i;
            continue;
        }
        if (c == QLatin1Char('[')) {
            const int close = code.indexOf(QLatin1Char(']'), i + 1);
            const QString inner = code.mid(i + 1, (close < 0 ? size : close) - i - 1).toLower();
            if (!inner.isEmpty()
                && (inner.count(QLatin1Char('h')) == inner.size()
                    || inner.count(QLatin1Char('m')) == inner.size()
                    || inner.count(QLatin1Char('s')) == inner.size()))
                time = true;
            i = close < 0 ? size : close;
            continue;
        }
        if (code.midRef(i, 5).compare(QLatin1String("AM/PM"), Qt::CaseInsensitive) == 0) {
            i += 4;
            continue;
        }
        if (code.midRef(i, 3).compare(QLatin1String("A/P"), Qt::CaseInsensitive) == 0) {
            i += 2;
            continue;
        }
        const ushort lower = c.toLower().unicode();
        if (lower == 'd' || lower == 'y')
            date = true;
        else if (lower == 'h' || lower == 's')
            time = true;
        else if (lower == 'm')
            month_or_minute = true;
    }
    if (month_or_minute && !time)
        date = true;
    if (date && time)
        return DateKind::date_and_time;
    return date ? DateKind::date_only : time ? DateKind::time_only : DateKind::not_a_date;
}

QString NumberFormats::date_text(double serial, DateKind kind, bool date1904)
{
    if (!std::isfinite(serial) || serial < 0 || serial >= 2958466.0)
        return QString();
    const qint64 total_seconds = std::llround(serial * 86400.0);
    const qint64 days = total_seconds / 86400;
    const int seconds = int(total_seconds % 86400);
    const QString clock = QTime(0, 0).addSecs(seconds).toString(QStringLiteral("HH:mm:ss"));
    if (kind == DateKind::time_only && days == 0)
        return clock;
    QString day;
    if (date1904) {
        day = QDate(1904, 1, 1).addDays(days).toString(Qt::ISODate);
    } else if (days == 60) {
        // The format's calendar holds a 29 February 1900 that never was.
        day = QStringLiteral("1900-02-29");
    } else {
        const QDate base = days < 60 ? QDate(1899, 12, 31) : QDate(1899, 12, 30);
        day = base.addDays(days).toString(Qt::ISODate);
    }
    if (kind == DateKind::date_only && seconds == 0)
        return day;
    return day + QLatin1Char(' ') + clock;
}

QString NumberFormats::iso_date(const QString &text)
{
    QDateTime when = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!when.isValid()) {
        const QDate day = QDate::fromString(text, Qt::ISODate);
        return day.isValid() ? day.toString(Qt::ISODate) : text;
    }
    const QTime clock = when.time();
    if (clock == QTime(0, 0))
        return when.date().toString(Qt::ISODate);
    return when.date().toString(Qt::ISODate) + QLatin1Char(' ')
           + clock.toString(QStringLiteral("HH:mm:ss"));
}

bool NumberFormats::serial(const QString &text, double *serial, DateKind *kind)
{
    const int size = text.size();
    if (size == 8) {
        const int seconds = clock_seconds(text, 0);
        if (seconds < 0)
            return false;
        *serial = seconds / 86400.0;
        *kind = DateKind::time_only;
        return true;
    }
    if (size != 10 && size != 19)
        return false;
    const qint64 days = day_number(text);
    if (days < 0 || days >= qint64(serial_limit))
        return false;
    if (size == 10) {
        *serial = double(days);
        *kind = DateKind::date_only;
        return true;
    }
    const int seconds = text.at(10) == QLatin1Char(' ') ? clock_seconds(text, 11) : -1;
    if (seconds < 0)
        return false;
    *serial = double(days) + seconds / 86400.0;
    *kind = DateKind::date_and_time;
    return true;
}

const char *NumberFormats::format_code(DateKind kind)
{
    switch (kind) {
    case DateKind::date_only:
        return "yyyy-mm-dd";
    case DateKind::time_only:
        return "hh:mm:ss";
    case DateKind::date_and_time:
        return "yyyy-mm-dd hh:mm:ss";
    case DateKind::not_a_date:
        break;
    }
    return "General";
}
