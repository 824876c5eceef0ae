/*
 * Packs the UTF-16 text of each entry into fixed blocks of 2^20 units. Each entry records a start,
 * with the block index in the high bits and the offset below, and a 16-bit length. at() makes an
 * entry's QString on first request and caches it, and truncate() rolls the blocks and fill point
 * back to just past the last entry kept.
 */
#include "files/sharedstringtable.h"

#include "files/xlsxlimits.h"

#include <algorithm>

namespace {
constexpr std::uint32_t block_size(std::uint32_t bits)
{
    return std::uint32_t(1) << bits;
}

static_assert(XlsxLimits::max_cell_text <= 0xffff, "an entry's length fits 16 bits");
static_assert(XlsxLimits::max_cell_text < (1 << 20), "an entry fits one block");
} // namespace

void SharedStringTable::append(QStringView text)
{
    // Longer text is cut to max_cell_text, so its length fits 16 bits and always fits a fresh
    // block.
    const auto length = std::uint32_t(std::min<qsizetype>(text.size(), XlsxLimits::max_cell_text));
    const std::uint32_t size = block_size(block_bits);
    if (_blocks.empty() || _used + length > size) {
        // Left uninitialised: only the pages the entries fill are ever touched.
        _blocks.emplace_back(new char16_t[size]);
        _used = 0;
    }
    std::copy_n(reinterpret_cast<const char16_t *>(text.utf16()), length,
                _blocks.back().get() + _used);
    // An entry at offset 5 of the third block has start (2 << 20) + 5 = 2097157.
    _starts.push_back(std::uint32_t((_blocks.size() - 1) << block_bits) + _used);
    _lengths.push_back(std::uint16_t(length));
    _used += length;
}

void SharedStringTable::truncate(int size)
{
    if (size >= this->size())
        return;
    _starts.resize(std::size_t(size));
    _lengths.resize(std::size_t(size));
    _made.clear();
    // Later entries go after the last one kept.
    const std::size_t blocks = _starts.empty() ? 0 : (_starts.back() >> block_bits) + 1;
    _blocks.resize(blocks);
    // A last kept entry at offset 300 with length 20 leaves _used at 320.
    _used = _starts.empty() ? 0 : (_starts.back() & (block_size(block_bits) - 1)) + _lengths.back();
}

const QString &SharedStringTable::at(int index) const
{
    if (_made.size() != _starts.size())
        _made.resize(_starts.size());
    QString &made = _made[std::size_t(index)];
    const std::uint16_t length = _lengths[std::size_t(index)];
    // An empty entry stays a null QString.
    if (made.isNull() && length > 0) {
        const std::uint32_t start = _starts[std::size_t(index)];
        const char16_t *text
            = _blocks[start >> block_bits].get() + (start & (block_size(block_bits) - 1));
        made = QString(reinterpret_cast<const QChar *>(text), length);
    }
    return made;
}
