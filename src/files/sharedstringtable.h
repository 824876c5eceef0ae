#pragma once

#include <QString>
#include <QStringView>

#include <cstdint>
#include <memory>
#include <vector>

// The shared strings of a workbook, kept as runs of text and where each entry lies in them. A
// table may hold millions of short entries, and a QString for each, made whether a cell shows it
// or not, would cost an allocation and some forty bytes apiece. An entry becomes a QString when a
// cell first shows it, and every later cell that shows it shares that string.
class SharedStringTable
{
public:
    int size() const { return int(_starts.size()); }
    // An entry of at most max_cell_text characters.
    void append(QStringView text);
    // Drops the entries from `size` on.
    void truncate(int size);
    // The entry at `index`, 0 <= index < size(). The table is complete by then: an append
    // afterwards may move the strings made so far.
    const QString &at(int index) const;

private:
    // Blocks of text that are never moved once made, so that a growing table copies nothing;
    // an entry lies within one block.
    static constexpr std::uint32_t block_bits = 20;
    std::vector<std::unique_ptr<char16_t[]>> _blocks;
    std::uint32_t _used = 0;
    std::vector<std::uint32_t> _starts;
    std::vector<std::uint16_t> _lengths;
    mutable std::vector<QString> _made;
};
