#include "files/numberformats.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <cmath>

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
