/*
 * Defines the style keys and the ordered key/value map that holds a cell's styles. Every lookup
 * walks the entries in order. The typed getters go through value() and check the QVariant's type,
 * so a value of the wrong kind reads as empty, false or 0 rather than being converted. Border
 * values are "style" or "style colour" strings, built and split by two helpers that both check the
 * style against border_styles(). defaults() builds its map once and hands out copies of it.
 */
#include "cells/cellstyles.h"

const QString CellStyles::bold_key = QStringLiteral("bold");
const QString CellStyles::italic_key = QStringLiteral("italic");
const QString CellStyles::text_color_key = QStringLiteral("text_color");
const QString CellStyles::bg_color_key = QStringLiteral("bg_color");
const QString CellStyles::number_format_key = QStringLiteral("number_format");
const QString CellStyles::h_align_key = QStringLiteral("h_align");
const QString CellStyles::v_align_key = QStringLiteral("v_align");
const QString CellStyles::wrap_key = QStringLiteral("wrap");
const QString CellStyles::indent_key = QStringLiteral("indent");
const QString CellStyles::rotation_key = QStringLiteral("rotation");
const QString CellStyles::font_name_key = QStringLiteral("font_name");
const QString CellStyles::font_size_key = QStringLiteral("font_size");
const QString CellStyles::underline_key = QStringLiteral("underline");
const QString CellStyles::strike_key = QStringLiteral("strike");
const QString CellStyles::border_left_key = QStringLiteral("border_left");
const QString CellStyles::border_right_key = QStringLiteral("border_right");
const QString CellStyles::border_top_key = QStringLiteral("border_top");
const QString CellStyles::border_bottom_key = QStringLiteral("border_bottom");
const QString CellStyles::border_diagonal_key = QStringLiteral("border_diagonal");
const QString CellStyles::diagonal_key = QStringLiteral("diagonal");

const QVector<QString> &CellStyles::border_keys()
{
    // A function-local static, built on the first call; it copies the key strings defined above.
    static const QVector<QString> keys = {border_left_key, border_right_key, border_top_key,
                                          border_bottom_key, border_diagonal_key};
    return keys;
}

const QVector<QString> &CellStyles::border_styles()
{
    static const QVector<QString> styles
        = {QStringLiteral("thin"),        QStringLiteral("medium"),
           QStringLiteral("thick"),       QStringLiteral("dashed"),
           QStringLiteral("dotted"),      QStringLiteral("double"),
           QStringLiteral("hair"),        QStringLiteral("mediumDashed"),
           QStringLiteral("dashDot"),     QStringLiteral("mediumDashDot"),
           QStringLiteral("dashDotDot"),  QStringLiteral("mediumDashDotDot"),
           QStringLiteral("slantDashDot")};
    return styles;
}

QString CellStyles::border_value(const QString &style, const QString &color)
{
    // An unknown style, "none" included, yields an empty value. Example: ("thin", "#ff0000") gives
    // "thin #ff0000", and ("thin", "") gives "thin".
    if (!border_styles().contains(style))
        return QString();
    return color.isEmpty() ? style : style + QLatin1Char(' ') + color;
}

bool CellStyles::split_border(const QString &value, QString *style, QString *color)
{
    // Splits at the first space only. "dashed #00ff00" gives style "dashed" and colour "#00ff00",
    // while "thin" gives an empty colour. Both out-parameters are written even when the result is
    // false, and neither may be null.
    const int space = value.indexOf(QLatin1Char(' '));
    *style = space < 0 ? value : value.left(space);
    *color = space < 0 ? QString() : value.mid(space + 1);
    return border_styles().contains(*style);
}

CellStyles CellStyles::defaults()
{
    // Built once; every copy shares its storage until written to.
    static const CellStyles shared_defaults = [] {
        CellStyles styles;
        styles._entries = {{bold_key, QVariant(false)},
                           {italic_key, QVariant(false)},
                           {text_color_key, QVariant()},
                           {bg_color_key, QVariant()}};
        return styles;
    }();
    return shared_defaults;
}

bool CellStyles::contains(const QString &key) const
{
    // A linear scan is enough for a map of a few keys. Entry order matters elsewhere: operator==
    // compares the vectors, so the same keys set in another order compare unequal.
    for (const CellStyleEntry &entry : _entries) {
        if (entry.key == key)
            return true;
    }
    return false;
}

QVariant CellStyles::value(const QString &key) const
{
    for (const CellStyleEntry &entry : _entries) {
        if (entry.key == key)
            return entry.value;
    }
    // A missing key and a key set to a null QVariant both return null here; only contains() tells
    // them apart.
    return QVariant();
}

void CellStyles::set(const QString &key, const QVariant &value)
{
    for (CellStyleEntry &entry : _entries) {
        if (entry.key == key) {
            entry.value = value;
            return;
        }
    }
    // A new key goes to the end. Setting an existing key keeps its place, so the order stays that
    // of first setting.
    _entries.append({key, value});
}

bool CellStyles::bold() const
{
    const QVariant v = value(bold_key);
    // Only a real bool counts, so a string value such as "true" reads as false.
    return v.type() == QVariant::Bool && v.toBool();
}

bool CellStyles::italic() const
{
    const QVariant v = value(italic_key);
    return v.type() == QVariant::Bool && v.toBool();
}

QString CellStyles::text_color() const
{
    const QVariant v = value(text_color_key);
    return v.type() == QVariant::String ? v.toString() : QString();
}

QString CellStyles::bg_color() const
{
    const QVariant v = value(bg_color_key);
    return v.type() == QVariant::String ? v.toString() : QString();
}

QString CellStyles::number_format() const
{
    const QVariant v = value(number_format_key);
    return v.type() == QVariant::String ? v.toString() : QString();
}

QString CellStyles::text_value(const QString &key) const
{
    const QVariant v = value(key);
    return v.type() == QVariant::String ? v.toString() : QString();
}

bool CellStyles::flag(const QString &key) const
{
    const QVariant v = value(key);
    return v.type() == QVariant::Bool && v.toBool();
}

int CellStyles::int_value(const QString &key) const
{
    const QVariant v = value(key);
    // Accepts an Int or a Double, so a font size or rotation read from a file as a double still
    // yields an int. Any other type gives 0.
    return v.type() == QVariant::Int || v.type() == QVariant::Double ? v.toInt() : 0;
}

double CellStyles::font_size() const
{
    const QVariant v = value(font_size_key);
    // The value is returned as stored, without holding it within min_font_size and max_font_size.
    return v.type() == QVariant::Int || v.type() == QVariant::Double ? v.toDouble() : 0;
}

bool CellStyles::has_layout() const
{
    for (const CellStyleEntry &entry : _entries) {
        // Null values are skipped, so a layout key that was cleared to null does not count.
        // Example: {bold true, wrap false} returns true, because wrap false is a non-null value.
        if (entry.value.isNull() || entry.key == bold_key || entry.key == italic_key
            || entry.key == text_color_key || entry.key == bg_color_key
            || entry.key == number_format_key)
            continue;
        return true;
    }
    return false;
}
