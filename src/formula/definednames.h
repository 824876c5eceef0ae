#pragma once

#include "cells/definedname.h"
#include "formula/formulatree.h"

#include <QHash>
#include <QString>
#include <QStringView>
#include <QVector>

#include <memory>
#include <vector>

// The workbook's defined names as formulas find them: by name ignoring letter case, a sheet's
// own name before the workbook's, each name's formula read once.
class DefinedNames
{
public:
    // Names nest at most this deep (a name whose formula uses a name...): a deeper chain, or one
    // that comes back to itself, gives #NAME?.
    static constexpr int max_depth = 32;

    DefinedNames() = default;
    explicit DefinedNames(QVector<DefinedName> names);

    const QVector<DefinedName> &names() const { return _names; }
    bool isEmpty() const { return _names.isEmpty(); }

    // The index of the name that a formula means by `name` on the sheet `sheet` (empty for none):
    // that sheet's own name, else the workbook's; -1 when there is none.
    int find(QStringView name, QStringView sheet) const;
    // Whether any sheet or the workbook defines the name.
    bool defines(QStringView name) const;
    // Every name spelt so, whatever its sheet: their indexes.
    std::vector<int> spelt(QStringView name) const;
    // The name's formula read by the language; null when it is none of it.
    const FormulaTree *tree(int index) const;

    // Why `name` cannot be a defined name, as a sentence for the user; empty when it can. A name
    // starts with a letter, an underscore or a backslash, goes on with letters, digits, dots and
    // underscores, and is neither a cell (A1, R1C1, XFD1), TRUE or FALSE, nor a function's name.
    static QString refusal(const QString &name);

private:
    QVector<DefinedName> _names;
    QHash<QString, std::vector<int>> _by_name;
    std::vector<std::unique_ptr<const FormulaTree>> _trees;
};
