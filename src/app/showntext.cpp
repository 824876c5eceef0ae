#include "app/showntext.h"

#include "cells/cellstyles.h"
#include "formula/numbertext.h"
#include "formula/serialdate.h"
#include "formula/typedvalue.h"

#include <QHash>

#include <cmath>

namespace {
QString two(int value)
{
    return QString::number(value).rightJustified(2, QLatin1Char('0'));
}

// The sections of a code, split at semicolons outside quotes and brackets.
QStringList sections_of(const QString &code)
{
    QStringList sections;
    QString current;
    bool quoted = false;
    bool bracket = false;
    for (int i = 0; i < code.size(); ++i) {
        const QChar c = code.at(i);
        if (c == QLatin1Char('\\') && !quoted && i + 1 < code.size()) {
            current += c;
            current += code.at(++i);
            continue;
        }
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        else if (!quoted && c == QLatin1Char('['))
            bracket = true;
        else if (!quoted && c == QLatin1Char(']'))
            bracket = false;
        if (c == QLatin1Char(';') && !quoted && !bracket) {
            sections.append(current);
            current.clear();
        } else {
            current += c;
        }
    }
    sections.append(current);
    return sections;
}

QColor named_colour(const QString &name)
{
    static const QHash<QString, QColor> colours = {
        {QStringLiteral("black"), Qt::black},     {QStringLiteral("blue"), Qt::blue},
        {QStringLiteral("cyan"), Qt::cyan},       {QStringLiteral("green"), QColor(0, 128, 0)},
        {QStringLiteral("magenta"), Qt::magenta}, {QStringLiteral("red"), Qt::red},
        {QStringLiteral("white"), Qt::white},     {QStringLiteral("yellow"), Qt::yellow},
    };
    return colours.value(name.toLower());
}

QString grouped(const QString &digits)
{
    QString out;
    const int size = digits.size();
    for (int i = 0; i < size; ++i) {
        if (i > 0 && (size - i) % 3 == 0)
            out += QChar(0x00A0);
        out += digits.at(i);
    }
    return out;
}

// A plain reading of the common codes, until the number-format engine shows them all.
QString format_value(double value, const QString &code, QColor *colour)
{
    const QStringList sections = sections_of(code);
    QString section = sections.first();
    bool minus = value < 0;
    if (value < 0 && sections.size() >= 2) {
        section = sections.at(1);
        minus = false;
        value = -value;
    } else if (value == 0 && sections.size() >= 3) {
        section = sections.at(2);
    }
    if (minus)
        value = -value;
    const TypedValue::Kind kind = TypedValue::kind(section);
    QString out;
    QString pattern;
    QString prefix;
    QString suffix;
    bool in_digits = false;
    bool after_digits = false;
    // Literal text goes before or after the digits, dates and times in place.
    const auto literal = [&](const QString &text) {
        if (kind == TypedValue::Kind::date || kind == TypedValue::Kind::time
            || kind == TypedValue::Kind::date_time)
            out += text;
        else if (after_digits || in_digits)
            suffix += text;
        else
            prefix += text;
    };
    // Date and time parts.
    double whole = std::floor(value);
    long long seconds = std::llround((value - whole) * 86400);
    if (seconds >= 86400) {
        whole += 1;
        seconds -= 86400;
    }
    SerialDate::Date date{1899, 12, 30};
    if (kind == TypedValue::Kind::date || kind == TypedValue::Kind::date_time)
        if (!SerialDate::date(whole, &date))
            return NumberText::display(minus ? -value : value);
    const int size = section.size();
    bool last_was_hour = false;
    for (int i = 0; i < size; ++i) {
        const QChar c = section.at(i);
        const ushort u = c.toLower().unicode();
        if (c == QLatin1Char('"')) {
            const int close = section.indexOf(QLatin1Char('"'), i + 1);
            literal(section.mid(i + 1, (close < 0 ? size : close) - i - 1));
            i = close < 0 ? size : close;
            continue;
        }
        if (c == QLatin1Char('\\') && i + 1 < size) {
            literal(QString(section.at(++i)));
            continue;
        }
        if ((c == QLatin1Char('_') || c == QLatin1Char('*')) && i + 1 < size) {
            if (c == QLatin1Char('_'))
                literal(QStringLiteral(" "));
            ++i;
            continue;
        }
        if (c == QLatin1Char('[')) {
            const int close = section.indexOf(QLatin1Char(']'), i + 1);
            const QString inner = section.mid(i + 1, (close < 0 ? size : close) - i - 1);
            i = close < 0 ? size : close;
            if (inner.startsWith(QLatin1Char('$'))) {
                const int dash = inner.indexOf(QLatin1Char('-'));
                literal(inner.mid(1, dash < 0 ? -1 : dash - 1));
            } else if (colour && named_colour(inner).isValid()) {
                *colour = named_colour(inner);
            } else if (inner.toLower().startsWith(QLatin1Char('h'))) {
                out += QString::number(qint64(whole) * 24 + seconds / 3600);
                last_was_hour = true;
            }
            continue;
        }
        if (kind == TypedValue::Kind::date || kind == TypedValue::Kind::time
            || kind == TypedValue::Kind::date_time) {
            int run = 1;
            while (i + run < size && section.at(i + run).toLower() == c.toLower())
                ++run;
            if (u == 'y') {
                out += run <= 2 ? two(date.year % 100) : QString::number(date.year);
            } else if (u == 'd') {
                out += run == 1 ? QString::number(date.day) : two(date.day);
            } else if (u == 'h') {
                out += run == 1 ? QString::number(seconds / 3600) : two(int(seconds / 3600));
                last_was_hour = true;
            } else if (u == 's') {
                out += run == 1 ? QString::number(seconds % 60) : two(int(seconds % 60));
            } else if (u == 'm') {
                // Minutes next to hours or before seconds, months otherwise.
                int next = i + run;
                while (next < size && !QStringLiteral("dhmsy").contains(section.at(next).toLower()))
                    ++next;
                const bool minutes
                    = last_was_hour
                      || (next < size && section.at(next).toLower() == QLatin1Char('s'));
                const int shown = minutes ? int(seconds / 60 % 60) : date.month;
                out += run == 1 ? QString::number(shown) : two(shown);
            } else {
                out += section.mid(i, run);
                run = run;
            }
            if (u != 'h' && u != 'm')
                last_was_hour = u == 'h' ? true : (u == 's' ? false : last_was_hour);
            if (u == 'm')
                last_was_hour = false;
            i += run - 1;
            continue;
        }
        if (u == '0' || u == '#' || u == '?' || u == '.' || (u == ',' && in_digits)) {
            if (after_digits)
                return QString();
            in_digits = true;
            pattern += c;
            continue;
        }
        if (u == '%') {
            value *= 100;
            literal(QStringLiteral("%"));
            continue;
        }
        if (u == '@')
            continue;
        if (in_digits) {
            in_digits = false;
            after_digits = true;
        }
        literal(QString(c));
    }
    if (kind == TypedValue::Kind::date || kind == TypedValue::Kind::time
        || kind == TypedValue::Kind::date_time)
        return out;
    if (section.trimmed().compare(QLatin1String("General"), Qt::CaseInsensitive) == 0
        || pattern.isEmpty())
        return prefix + NumberText::display(minus ? -value : value) + suffix;
    const int point = pattern.indexOf(QLatin1Char('.'));
    const QString integer_part = point < 0 ? pattern : pattern.left(point);
    const QString fraction_part = point < 0 ? QString() : pattern.mid(point + 1);
    int decimals = 0;
    for (const QChar c : fraction_part)
        if (c != QLatin1Char(','))
            ++decimals;
    int min_integer = 0;
    for (const QChar c : integer_part)
        if (c == QLatin1Char('0'))
            ++min_integer;
    const bool grouping = integer_part.contains(QLatin1Char(','));
    QString digits = QString::number(value, 'f', std::min(decimals, 15));
    QString integer = digits.section(QLatin1Char('.'), 0, 0);
    QString fraction = digits.section(QLatin1Char('.'), 1);
    // Optional places (#) drop their trailing zeros.
    int required = 0;
    for (const QChar c : fraction_part)
        if (c == QLatin1Char('0'))
            ++required;
    while (fraction.size() > required && fraction.endsWith(QLatin1Char('0')))
        fraction.chop(1);
    if (integer == QLatin1String("0") && min_integer == 0)
        integer.clear();
    while (integer.size() < min_integer)
        integer.prepend(QLatin1Char('0'));
    if (grouping)
        integer = grouped(integer);
    QString number = integer;
    if (point >= 0 && (!fraction.isEmpty() || fraction_part.isEmpty()))
        number += QLatin1Char('.') + fraction;
    const bool negative
        = minus
          && (digits.count(QLatin1Char('0')) + digits.count(QLatin1Char('.')) != digits.size());
    return (negative ? QStringLiteral("-") : QString()) + prefix + number + suffix;
}
} // namespace

QString ShownText::shown(const QString &text, const CellStyles &styles, QColor *colour)
{
    if (colour)
        *colour = QColor();
    // Most cells have the shared default styles, which hold no format.
    if (styles.isEmpty() || text.isEmpty())
        return text;
    const QVariant format = styles.value(CellStyles::number_format_key);
    if (format.type() != QVariant::String)
        return text;
    return shown(text, format.toString(), colour);
}

QString ShownText::shown(const QString &text, const QString &format, QColor *colour)
{
    if (colour)
        *colour = QColor();
    if (format.isEmpty() || text.isEmpty())
        return text;
    // The text format shows the text as it is, a number's text too.
    if (TypedValue::kind(format) == TypedValue::Kind::text)
        return text;
    const std::optional<double> number = NumberText::read(text);
    if (!number || !std::isfinite(*number))
        return text;
    const QString shown = format_value(*number, format, colour);
    return shown.isEmpty() ? text : shown;
}

QString ShownText::edit_text(const QString &text, const CellStyles &styles)
{
    if (styles.isEmpty() || text.isEmpty())
        return text;
    return TypedValue::edit_text(text, styles.number_format());
}

bool ShownText::shows_number(const QString &text, const CellStyles &styles)
{
    if (text.isEmpty() || !NumberText::read(text))
        return false;
    return styles.isEmpty() || TypedValue::kind(styles.number_format()) != TypedValue::Kind::text;
}
