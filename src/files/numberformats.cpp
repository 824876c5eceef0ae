/*
 * Classifies number formats and turns ISO date text into serial numbers, keeping no state between
 * calls. Built-in ids are classified by fixed ranges. Format codes are scanned in their first
 * section only, skipping quoted text, escapes and brackets. Locale-specific built-in ids become a
 * placeholder code that locale_id reads back only in the exact form locale_id_code writes.
 */
#include "files/numberformats.h"

#include "cells/builtinformatcodes.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <cmath>

namespace {
// One past the largest serial number a date can have (9999-12-31 23:59:59).
constexpr double serial_limit = 2958466.0;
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
        // Only the section before the first ";" is looked at.
        if (c == QLatin1Char(';'))
            break;
        if (c == QLatin1Char('"')) {
            const int close = code.indexOf(QLatin1Char('"'), i + 1);
            i = close < 0 ? size : close;
            continue;
        }
        // These take the next character literally, so "\d" adds nothing.
        if (c == QLatin1Char('\\') || c == QLatin1Char('_') || c == QLatin1Char('*')) {
            ++i;
            continue;
        }
        if (c == QLatin1Char('[')) {
            const int close = code.indexOf(QLatin1Char(']'), i + 1);
            const QString inner = code.mid(i + 1, (close < 0 ? size : close) - i - 1).toLower();
            // A bracket holding one repeated letter, like [h], [mm] or [ss], is elapsed time;
            // others, such as [Red], are skipped.
            if (!inner.isEmpty()
                && (inner.count(QLatin1Char('h')) == inner.size()
                    || inner.count(QLatin1Char('m')) == inner.size()
                    || inner.count(QLatin1Char('s')) == inner.size()))
                time = true;
            i = close < 0 ? size : close;
            continue;
        }
        // Stepped over so the M is not taken for a month.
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
    // An m counts as a month unless h or s appears: "mm:ss" gives time_only, "mmm yyyy" date_only,
    // "d.m.yy h:mm" date_and_time, and "General" not_a_date.
    if (month_or_minute && !time)
        date = true;
    if (date && time)
        return DateKind::date_and_time;
    return date ? DateKind::date_only : time ? DateKind::time_only : DateKind::not_a_date;
}

QString NumberFormats::builtin_code(int id)
{
    // General is what a cell shows that has no code of its own.
    const char *code = id == 0 ? nullptr : BuiltinFormatCodes::code(id);
    return code ? QString::fromLatin1(code) : QString();
}

namespace {
const QLatin1String locale_id_prefix("[numFmtId=");

bool is_locale_specific(int id)
{
    return (id >= 5 && id <= 8) || (id >= 23 && id <= 36) || (id >= 41 && id <= 44)
           || (id >= 50 && id <= 81);
}
} // namespace

QString NumberFormats::locale_id_code(int id)
{
    return is_locale_specific(id) ? locale_id_prefix + QString::number(id) + QLatin1Char(']')
                                  : QString();
}

int NumberFormats::locale_id(const QString &code)
{
    // "[numFmtId=05]" reads as 5 but fails the round trip below, and "[numFmtId=14]" fails as 14
    // is not locale-specific.
    if (!code.startsWith(locale_id_prefix) || !code.endsWith(QLatin1Char(']')))
        return -1;
    bool ok = false;
    const int id = code.midRef(locale_id_prefix.size(), code.size() - locale_id_prefix.size() - 1)
                       .toInt(&ok);
    // Only the exact form this class makes: "[numFmtId=+5]" is some other, unreadable code.
    return ok && is_locale_specific(id) && code == locale_id_code(id) ? id : -1;
}

bool NumberFormats::is_text_code(const QString &code)
{
    bool text = false;
    const int size = code.size();
    for (int i = 0; i < size; ++i) {
        const QChar c = code.at(i);
        if (c == QLatin1Char(';'))
            break;
        if (c == QLatin1Char('"')) {
            const int close = code.indexOf(QLatin1Char('"'), i + 1);
            i = close < 0 ? size : close;
        } else if (c == QLatin1Char('\\') || c == QLatin1Char('_') || c == QLatin1Char('*')) {
            ++i;
        } else if (c == QLatin1Char('[')) {
            const int close = code.indexOf(QLatin1Char(']'), i + 1);
            i = close < 0 ? size : close;
        } else if (c == QLatin1Char('@')) {
            text = true;
        } else if (c == QLatin1Char('0') || c == QLatin1Char('#') || c == QLatin1Char('?')) {
            // A digit placeholder means a number shows, so "0;@" is false at once, while "@" or
            // "\"No. \"@" is true.
            return false;
        }
    }
    return text;
}

QString NumberFormats::code_for(DateKind kind)
{
    switch (kind) {
    case DateKind::date_only:
        return QStringLiteral("dd.mm.yyyy");
    case DateKind::time_only:
        return QStringLiteral("hh:mm:ss");
    case DateKind::date_and_time:
        return QStringLiteral("dd.mm.yyyy hh:mm:ss");
    case DateKind::not_a_date:
        break;
    }
    return QString();
}

bool NumberFormats::iso_serial(const QString &text, double *serial, DateKind *kind)
{
    const QString trimmed = text.trimmed();
    const QTime clock_only = QTime::fromString(trimmed, Qt::ISODateWithMs);
    // A bare clock time such as "12:00" gives 0.5; the "-" test keeps dates out of this branch.
    if (clock_only.isValid() && !trimmed.contains(QLatin1Char('-'))) {
        *serial = clock_only.msecsSinceStartOfDay() / 86400000.0;
        *kind = DateKind::time_only;
        return true;
    }
    QDate day;
    QTime clock(0, 0);
    const QDateTime when = QDateTime::fromString(trimmed, Qt::ISODateWithMs);
    if (when.isValid()) {
        day = when.date();
        clock = when.time();
    } else {
        day = QDate::fromString(trimmed, Qt::ISODate);
    }
    if (!day.isValid() || day < QDate(1899, 12, 31))
        return false;
    // Day 60 of the 1900 calendar is a 29 February 1900 that never was: days from March 1900 on
    // count from 1899-12-30, earlier ones from 1899-12-31.
    const qint64 late = QDate(1899, 12, 30).daysTo(day);
    // Worked: 1900-02-28 has late 60 and counts from 1899-12-31, giving 59; 1900-03-01 has late 61
    // and keeps it, so 60 never occurs; 1899-12-31 gives 0.
    const qint64 days = late > 60 ? late : QDate(1899, 12, 31).daysTo(day);
    *serial = double(days) + clock.msecsSinceStartOfDay() / 86400000.0;
    if (*serial >= serial_limit)
        return false;
    *kind = clock == QTime(0, 0) ? DateKind::date_only : DateKind::date_and_time;
    return true;
}
