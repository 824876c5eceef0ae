/*
 * Builds and keeps exact-match indexes over one row or one column of a sheet rectangle. Each index
 * is keyed by the sheet, the bounds and the direction. `index` returns the stored Index when the
 * same key was asked for before; otherwise it reads the cells through CellSource once, builds an
 * Index and stores it. Each Index maps numbers, case-folded texts and the two booleans to the
 * earliest position at which they occur.
 */
#include "formula/lookupcache.h"

#include "formula/cellsource.h"

#include <algorithm>

LookupCache::Index::Index(const std::vector<FormulaValue> &values)
{
    for (int i = static_cast<int>(values.size()) - 1; i >= 0; --i) {
        const FormulaValue &value = values[static_cast<size_t>(i)];
        // Walking backwards, the first position of each value is the one kept.
        switch (value.kind()) {
        case FormulaValue::Kind::Number:
            // Adding 0.0 turns -0.0 into +0.0, so both zeros share one key.
            _numbers[value.as_number() + 0.0] = i;
            break;
        case FormulaValue::Kind::Text:
            // Case folding gives "ABC" and "abc" one key. A later insert overwrites, and the
            // backward walk makes the earliest position the last one written.
            _texts.insert(value.as_text().toCaseFolded(), i);
            break;
        case FormulaValue::Kind::Boolean:
            (value.as_boolean() ? _true : _false) = i;
            break;
        // Empty cells and errors are not indexed, so `find` never matches them.
        default:
            break;
        }
    }
}

int LookupCache::Index::find(const FormulaValue &value) const
{
    switch (value.kind()) {
    case FormulaValue::Kind::Number: {
        const auto it = _numbers.find(value.as_number() + 0.0);
        return it == _numbers.end() ? -1 : it->second;
    }
    case FormulaValue::Kind::Text:
        return _texts.value(value.as_text().toCaseFolded(), -1);
    case FormulaValue::Kind::Boolean:
        // A boolean that never occurred is still -1 here.
        return value.as_boolean() ? _true : _false;
    default:
        return -1;
    }
}

// The key includes `by_column`, so the same rectangle asked for by row and by column yields two
// separate indexes.
const LookupCache::Index &LookupCache::index(
    CellSource &source, int sheet, int top, int left, int bottom, int right, bool by_column)
{
    const Key key{sheet, top, left, bottom, right, by_column};
    auto it = _indexes.find(key);
    if (it != _indexes.end())
        return *it->second;
    std::vector<FormulaValue> values;
    // Cells beyond the sheet are empty and match nothing: they are not read.
    if (by_column) {
        // Only rows that exist on the sheet are read. If `top` lies past the sheet, the loop reads
        // nothing and the index matches nothing.
        const int last = std::min(bottom, source.sheet_rows(sheet) - 1);
        for (int row = top; row <= last; ++row)
            values.push_back(source.cell(sheet, row, left));
    } else {
        const int last = std::min(right, source.sheet_columns(sheet) - 1);
        for (int col = left; col <= last; ++col)
            values.push_back(source.cell(sheet, top, col));
    }
    auto index = std::make_unique<Index>(values);
    // The reference is taken before the owning pointer moves into the map. The Index itself stays
    // in place, so the reference remains valid until `clear`.
    const Index &result = *index;
    _indexes.emplace(key, std::move(index));
    return result;
}
