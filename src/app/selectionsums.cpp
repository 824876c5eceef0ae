#include "app/selectionsums.h"

#include "app/showntext.h"
#include "cells/celladdress.h"
#include "cells/styledformulawidgetitem.h"
#include "formula/numbertext.h"

#include <QTableWidget>

#include <charconv>
#include <cmath>
#include <optional>

SelectionSums::SelectionSums(const QTableWidget *sheet)
{
    const QList<QTableWidgetSelectionRange> ranges = sheet->selectedRanges();
    for (const QTableWidgetSelectionRange &range : ranges)
        _selected += qint64(range.rowCount()) * range.columnCount();
    if (_selected < 2)
        return;
    // A lookup per selected position, the sheet bounded by the workbook's cell limit.
    for (const QTableWidgetSelectionRange &range : ranges) {
        for (int row = range.topRow(); row <= range.bottomRow(); ++row) {
            for (int col = range.leftColumn(); col <= range.rightColumn(); ++col) {
                const QTableWidgetItem *item = sheet->item(row, col);
                if (!item)
                    continue;
                const QString text = item->text();
                if (text.isEmpty())
                    continue;
                if (const std::optional<double> value = NumberText::read(text)) {
                    _sum += *value;
                    ++_count;
                }
            }
        }
    }
}

QString SelectionSums::status(const QTableWidget *sheet)
{
    const int current_row = sheet->currentRow();
    const int current_col = sheet->currentColumn();
    QString message = QStringLiteral("Ячейка: ") + CellAddress::name(current_row, current_col);
    const SelectionSums sums(sheet);
    if (sums.selected() < 2)
        return message;
    const QString gap = QStringLiteral("    ");
    if (sums.count() > 0) {
        // Shown as the current cell shows its number, as spreadsheets do: a sum of money in
        // roubles, an average of dates as a date.
        const auto *current
            = dynamic_cast<const StyledFormulaWidgetItem *>(sheet->item(current_row, current_col));
        const CellStyles styles = current ? current->styles : CellStyles();
        message += gap + QStringLiteral("Сумма: ") + ShownText::shown(figure(sums.sum()), styles)
                   + gap + QStringLiteral("Среднее: ")
                   + ShownText::shown(figure(sums.sum() / double(sums.count())), styles);
    }
    message += gap + QStringLiteral("Количество: ") + QString::number(sums.count());
    return message;
}

// Enough digits to read, where the shortest exact digits would show the noise of binary fractions
// (3068.8333333333335). Digits before the point are never given up, though: a total of
// 12345678902 that read 12345678900 would be a different number, so a figure of more than ten
// whole digits only loses its fraction (up to where doubles still hold every whole number).
QString SelectionSums::figure(double value)
{
    if (!std::isfinite(value))
        return NumberText::display(value);
    if (std::abs(value) >= 1e10 && std::abs(value) < 1e15)
        return NumberText::display(std::round(value));
    char digits[NumberText::max_text_length];
    const auto written
        = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::scientific, 9);
    double rounded = value;
    std::from_chars(digits, written.ptr, rounded);
    return NumberText::display(rounded);
}
