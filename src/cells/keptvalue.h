#pragma once

#include <QString>
#include <QStringView>

#include <optional>

class QTableWidgetItem;

// The value a file cached for a formula that this editor keeps but does not compute: one that
// reads another workbook ([1]Sheet1!A1, '[book.xlsx]Sheet0'!A1, [1]!Name). The cell shows that
// value and every recalculation keeps it. Like an array part, the mark counts only while the item
// holds the formula it was read with.
struct KeptValue
{
    enum class Kind : char { number = 'n', text = 's', boolean = 'b', error = 'e' };
    Kind kind = Kind::number;
    // The value as the cell shows it: a number's text, the text, TRUE or FALSE, an error code.
    QString text;

    // Whether a formula (with or without its "=") names a cell or a name of another workbook.
    static bool names_other_workbook(QStringView formula);

    static std::optional<KeptValue> of(const QTableWidgetItem *item, const QString &formula);
    static void set(QTableWidgetItem *item, const QString &formula, const KeptValue &value);
    static void clear(QTableWidgetItem *item);
    // Keeps the mark of an item whose formula `before` is rewritten to `after` (references moved
    // by inserted or deleted rows or columns), so that it still counts beside the new formula.
    static void carry(QTableWidgetItem *item, const QString &before, const QString &after);
    // The item data role that holds the mark, for copying it along with a cell's content.
    static int role();
};
