#pragma once

#include "editing/cellrecord.h"
#include "editing/commandbase.h"

// Writes a block of records into a sheet from a start cell, and puts the old contents back.
// Paste makes it with the clipboard's block, cut with a block of blank records.
class PasteCommand : public CommandBase
{
public:
    PasteCommand(WorkbookSheet *sheet,
                 int start_row,
                 int start_col,
                 const CellBlock &clipboard_data);

    void _execute() override;
    void _unexecute() override;

    // The records of the cells that the block covers, read without touching them; null for the
    // elements that fall outside the sheet. Same shape as the block.
    CellBlock _capture_old_data() const;
    // Applies every record of the block whose cell lies inside the sheet; null elements leave
    // their cells alone.
    void _apply_data(const CellBlock &block);

    int start_row;
    int start_col;
    CellBlock clipboard_data;
    CellBlock old_data;
};
