#pragma once

#include "editing/cellrecord.h"

#include <QString>

// The HTML flavour of a copy, for other spreadsheets, word processors and browsers: a table of
// what the cells show (numbers through their formats), with their look: bold, italic, underline,
// strike-through, font, colours, background and alignment. A number also carries its value
// (sdval), so that LibreOffice takes a number, not its formatted text.
class HtmlCopy
{
public:
    static QString table(const CellBlock &block);
    // The inline CSS of one record's look; empty for the default look.
    static QString css(const CellRecord &record);
};
