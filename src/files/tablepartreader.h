#pragma once

#include "cells/tabledefinition.h"

#include <QString>

#include <optional>

class XlsxPackage;

// Reads one table part (xl/tables/tableN.xml): its names, rectangle, header and totals rows,
// columns with their formulas and totals, and its style. A part that is broken, or describes no
// sound table (no name, a rectangle off the grid, columns that do not fill it, texts beyond the
// format's bounds), gives nothing: the sheet and the rest of the workbook stay.
class TablePartReader
{
public:
    // The format's bounds on a table's and a column's name.
    static constexpr int max_name = 255;

    static std::optional<TableDefinition> read(XlsxPackage &package, const QString &part);
    // The table a part's text describes, by the same rules.
    static std::optional<TableDefinition> read_xml(const QByteArray &xml);
};
