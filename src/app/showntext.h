#pragma once

#include <QColor>
#include <QString>

class CellStyles;

// The one place where a cell's text becomes what the user sees of it: the number a cell holds,
// shown through its number format (16.12.2025 for 46007 under dd.mm.yyyy, 25% for 0.25 under 0%),
// and the form in which it is edited. A cell without a format, and a format that cannot be read,
// show the text as it is.
class ShownText
{
public:
    // What a cell holding `text` shows under its styles; `colour`, when given, becomes the colour
    // the format names ([Red]), or an invalid colour when it names none.
    static QString shown(const QString &text, const CellStyles &styles, QColor *colour = nullptr);
    static QString shown(const QString &text, const QString &format, QColor *colour = nullptr);
    // The text that the formula bar and the cell's editor start from for a cell without a formula.
    static QString edit_text(const QString &text, const CellStyles &styles);
    // Whether the cell stands at the right, as numbers do: a number not held as text.
    static bool shows_number(const QString &text, const CellStyles &styles);
};
