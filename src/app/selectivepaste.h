#pragma once

#include "editing/cellrecord.h"

#include <QString>

#include <optional>
#include <utility>

class QMimeData;
class SheetWidget;

// "Специальная вставка…" (Ctrl+Alt+V): Gridora's own copied block pasted at the current cell with
// a choice of what comes along, turned rows into columns if asked, as one command. Formulas move
// their relative references by the step from where they were copied to where they land.
class SelectivePaste
{
public:
    enum class What {
        // Contents and styles, as paste gives them.
        All,
        // What the cells show, formulas replaced by their computed values; the target's styles
        // stay.
        Values,
        // Only the cells that hold formulas; every other target cell is left alone.
        Formulas,
        // Only the styles; the target's contents stay.
        Formats,
        // Contents with formulas, the target's styles staying.
        WithoutFormats,
    };

    struct Options
    {
        What what = What::All;
        bool transpose = false;
        // Empty copied cells (no text, no formula) leave their target cells alone.
        bool skip_empty = false;
    };

    // The clipboard flavour beside the block's JSON that says which cell the block was copied
    // from, "row col" counted from 0; copy writes it, so that a selective paste can move formulas.
    static const QString origin_format;
    static void set_origin(QMimeData *mime, int row, int col);
    static std::optional<std::pair<int, int>> origin(const QMimeData *mime);

    // Asks what to paste and pastes it; a clipboard without Gridora's block gets a message.
    static void paste(SheetWidget *sheet);
    // Pastes without asking.
    static bool paste(SheetWidget *sheet, const Options &options);

    // The records that `copied` (taken at `origin`, when known) makes in the cells from (row, col)
    // on; a missing record leaves its cell alone. The block is already turned when transposing.
    static CellBlock records(const SheetWidget *sheet,
                             int row,
                             int col,
                             const CellBlock &copied,
                             const std::optional<std::pair<int, int>> &origin,
                             const Options &options);
};
