#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>
#include <utility>
#include <vector>

struct RowChange;

// Rewrites the references of a formula when rows or columns of a sheet are inserted or deleted,
// leaving every other character of the formula as it was written. A reference is found the way
// evaluation finds it: one without a sheet points into the formula's own sheet, one with a sheet
// into that sheet, and only references into the changed sheet move, absolute or not. A reference
// that moves is printed anew; one whose cells are all deleted becomes #REF!, and a range loses
// the deleted part of it and grows by what is inserted inside it.
class ReferenceRewriter
{
public:
    // `formula`: a cell's formula, "=" first. `own_sheet`: the name of the sheet that holds it.
    // `sheet`: the sheet whose rows change, named ignoring letter case. Nothing when the formula
    // is none of the language.
    // `sheet_order`: the workbook's sheets in tab order. A span of sheets (Лист1:Лист3!A1) moves
    // when the changed sheet lies inside it in that order; without the order no span moves.
    static std::optional<QString> shift_rows(QStringView formula,
                                             QStringView own_sheet,
                                             QStringView sheet,
                                             const RowChange &change,
                                             const QStringList &sheet_order = {});
    // The same for columns: `count` columns are inserted before column `at` (from 0) when
    // positive, deleted from column `at` on when negative.
    static std::optional<QString>
    shift_columns(QStringView formula, QStringView own_sheet, QStringView sheet, int at, int count);
    // Columns inserted or deleted, deleted ones not necessarily next to each other.
    static std::optional<QString> shift_columns(QStringView formula,
                                                QStringView own_sheet,
                                                QStringView sheet,
                                                const RowChange &change,
                                                const QStringList &sheet_order = {});

    // The formula copied `rows` rows down and `columns` columns right (negative: up, left), as
    // fill and copy move it: every relative row or column of a reference moves, absolute ($)
    // ones stay, and a reference moved off the sheet becomes #REF!. Every reference moves,
    // whichever sheet it names. Nothing when the formula is none of the language.
    static std::optional<QString> move_relative(QStringView formula, int rows, int columns);
    // The formula moved by each of the steps (rows, columns), read once for all of them: what
    // move_relative gives for each step, in their order.
    static std::vector<std::optional<QString>>
    move_relative_steps(QStringView formula, const std::vector<std::pair<int, int>> &steps);

    // The formula of the cell (from_row, from_col) pasted transposed, rows becoming columns, into
    // (to_row, to_col): a reference whose every end is relative points across as the block turns
    // (one row down of the old cell becomes one column right of the new); a reference with an
    // absolute ($) end, and a whole-column or whole-row one, moves as copy moves it, by the step
    // from the old cell to the new. A reference turned or moved off the sheet becomes #REF!.
    static std::optional<QString>
    transpose_relative(QStringView formula, int from_row, int from_col, int to_row, int to_col);

private:
    static std::optional<QString> _shift(QStringView formula,
                                         QStringView own_sheet,
                                         QStringView sheet,
                                         const RowChange &change,
                                         bool rows,
                                         const QStringList &sheet_order);
};
