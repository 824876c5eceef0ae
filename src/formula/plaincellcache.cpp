/*
 * Keeps per-sheet, per-column storage sized to the workbook. reset resizes it to the given rows
 * and columns of each sheet and keeps the buffers of columns whose row count is unchanged.
 */
#include "formula/plaincellcache.h"

#include <cstring>

void PlainCellCache::reset(const std::vector<std::pair<int, int>> &sizes)
{
    _sheets.resize(sizes.size());
    for (size_t s = 0; s < sizes.size(); ++s) {
        const int rows = sizes[s].first;
        std::vector<Column> &columns = _sheets[s];
        columns.resize(static_cast<size_t>(sizes[s].second));
        for (Column &column : columns) {
            // A column with a new row count starts over as an empty Column. One of the same size
            // keeps its buffers and only has its kinds zeroed.
            if (column._rows != rows) {
                column = Column();
                column._rows = rows;
            } else if (column._kind) {
                // The numbers count only where the kind says they are kept.
                std::memset(column._kind.get(), 0, static_cast<size_t>(rows));
            }
        }
    }
}
