#pragma once

#include "formula/formulavalue.h"

#include <QHash>
#include <QString>

#include <memory>
#include <unordered_map>
#include <vector>

class CellSource;

// Exact-match indexes of lookup tables, each built once per recalculation run on first use, so
// that ten thousand lookups into one table read the table once and not ten thousand times.
class LookupCache
{
public:
    // The position of the first value of a line of cells equal to a value: numbers by value,
    // texts ignoring letter case, booleans by value.
    class Index
    {
    public:
        explicit Index(const std::vector<FormulaValue> &values);
        // -1 when no value matches.
        int find(const FormulaValue &value) const;

    private:
        std::unordered_map<double, int> _numbers;
        QHash<QString, int> _texts;
        int _true = -1;
        int _false = -1;
    };

    // The index of one column (by_column) or one row of a rectangle of a sheet (sheet -1 never:
    // callers pass the resolved index). `source` reads the cells when the index is first built.
    const Index &
    index(CellSource &source, int sheet, int top, int left, int bottom, int right, bool by_column);

    void clear() { _indexes.clear(); }

private:
    struct Key
    {
        int sheet, top, left, bottom, right;
        bool by_column;
        bool operator==(const Key &o) const
        {
            return sheet == o.sheet && top == o.top && left == o.left && bottom == o.bottom
                   && right == o.right && by_column == o.by_column;
        }
    };
    struct KeyHash
    {
        size_t operator()(const Key &k) const
        {
            size_t h = static_cast<size_t>(k.sheet) * 0x9e3779b97f4a7c15ULL;
            for (int v : {k.top, k.left, k.bottom, k.right, k.by_column ? 1 : 0})
                h = (h ^ static_cast<size_t>(v)) * 0x100000001b3ULL;
            return h;
        }
    };
    std::unordered_map<Key, std::unique_ptr<Index>, KeyHash> _indexes;
};
