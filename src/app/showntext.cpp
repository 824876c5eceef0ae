#include "app/showntext.h"

#include "cells/cellstyles.h"
#include "formula/numberformat.h"
#include "formula/numbertext.h"
#include "formula/typedvalue.h"

#include <QHash>

#include <cmath>

namespace {
// Formats by code, each read once however often cells of it are painted. A workbook holds a
// handful of codes; a flood of distinct ones only costs reading them again.
const NumberFormat &format_of(const QString &code)
{
    static QHash<QString, NumberFormat> formats;
    auto found = formats.constFind(code);
    if (found == formats.constEnd()) {
        if (formats.size() >= 4096)
            formats.clear();
        found = formats.insert(code, NumberFormat(code));
    }
    return *found;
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
    const NumberFormat &shown_by = format_of(format);
    // A code that cannot be read shows the cell as General: as the text it holds.
    if (!shown_by.is_valid())
        return text;
    const std::optional<double> number
        = shown_by.kind() == NumberFormat::Kind::Text ? std::nullopt : NumberText::read(text);
    const NumberFormat::Shown shown
        = number && std::isfinite(*number) ? shown_by.format(*number) : shown_by.format_text(text);
    if (colour && shown.color > 0)
        *colour = QColor(QRgb(NumberFormat::palette_rgb(shown.color)));
    return shown.text;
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
    const QString format = styles.isEmpty() ? QString() : styles.number_format();
    return format.isEmpty() || format_of(format).kind() != NumberFormat::Kind::Text;
}
