#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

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

private:
    static std::optional<QString> _shift(QStringView formula,
                                         QStringView own_sheet,
                                         QStringView sheet,
                                         const RowChange &change,
                                         bool rows,
                                         const QStringList &sheet_order);
};
