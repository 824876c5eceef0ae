#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// Rewrites the references of a formula when rows or columns of a sheet are inserted or deleted,
// leaving every other character of the formula as it was written. References into other sheets
// stay; a reference whose cells are all deleted becomes #REF!, and a range loses the deleted
// part of it.
class ReferenceRewriter
{
public:
    // `formula`: a cell's formula, "=" first. `own_sheet`: the name of the sheet that holds it.
    // `sheet`: the sheet whose rows change, named ignoring letter case. `count` rows are inserted
    // before row `at` (from 0) when positive, deleted from row `at` on when negative. Nothing
    // when the formula is none of the language.
    static std::optional<QString>
    shift_rows(QStringView formula, QStringView own_sheet, QStringView sheet, int at, int count);
    // The same for columns.
    static std::optional<QString>
    shift_columns(QStringView formula, QStringView own_sheet, QStringView sheet, int at, int count);

private:
    static std::optional<QString> _shift(QStringView formula,
                                         QStringView own_sheet,
                                         QStringView sheet,
                                         int at,
                                         int count,
                                         bool rows);
};
