#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <utility>
#include <vector>

// Per cell without a formula, what a recalculation has read of it: a byte saying what is kept
// (0 for nothing yet; the rest is the owner's), the number of the cell's value as its kind gives
// it, and the number it reads as in arithmetic. Kept per sheet and column, and only for the
// columns that formulas read. A column's storage is asked for all zero, which the system gives
// for a big block without writing it: its pages come only as cells are first kept, so that a few
// cells read in a long column cost a page, not the column, and a sheet that no formula reads
// costs nothing.
class PlainCellCache
{
public:
    class Column
    {
    public:
        std::uint8_t &kind(int row) { return _at(_kind, row); }
        double &number(int row) { return _at(_number, row); }
        double &arithmetic(int row) { return _at(_arithmetic, row); }

    private:
        friend class PlainCellCache;
        struct Free
        {
            void operator()(void *block) const { std::free(block); }
        };
        template <typename T> using Block = std::unique_ptr<T[], Free>;

        template <typename T> T &_at(Block<T> &block, int row)
        {
            if (!block) {
                // All bits zero is 0 and 0.0 for these types.
                void *zeros
                    = std::calloc(std::max<size_t>(static_cast<size_t>(_rows), 1), sizeof(T));
                if (!zeros)
                    throw std::bad_alloc();
                block.reset(static_cast<T *>(zeros));
            }
            return block[static_cast<size_t>(row)];
        }

        int _rows = 0;
        Block<std::uint8_t> _kind;
        Block<double> _number;
        Block<double> _arithmetic;
    };

    // Forgets every cell; `sizes` gives each sheet's rows and columns. A column of the same
    // length keeps its storage.
    void reset(const std::vector<std::pair<int, int>> &sizes);
    void clear() { _sheets.clear(); }

    Column &column(int sheet, int col)
    {
        return _sheets[static_cast<size_t>(sheet)][static_cast<size_t>(col)];
    }
    // The cell is read again when next asked for.
    void forget(int sheet, int row, int col)
    {
        const Column &entry = column(sheet, col);
        if (entry._kind)
            entry._kind[static_cast<size_t>(row)] = 0;
    }

private:
    std::vector<std::vector<Column>> _sheets;
};
