#include "app/advancedgridoraapp.h"
#include "app/sheetwidget.h"
#include "editing/clipboardcodec.h"
#include "editing/pastecommand.h"

#include <QApplication>
#include <QUndoStack>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {
AdvancedGridoraApp *window = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Lives until the process ends; tearing it down at exit would outlive the window's fonts.
    new QApplication(*argc, *argv);
    window = new AdvancedGridoraApp;
    return 0;
}

// Clipboard text from any program is examined as a whole; a block that passes is applied near the
// sheet's corner, undone and redone, and what copy would write of it reads back as a block.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<int>(size));
    const auto block = ClipboardCodec::read_block(bytes);
    if (!block)
        return 0;
    const QString written = ClipboardCodec::write_block(*block);
    const auto again = ClipboardCodec::read_block(written);
    if (!again || ClipboardCodec::write_block(*again) != written)
        std::abort();
    ClipboardCodec::write_html(*block);

    SheetWidget *sheet = window->current_sheet_widget();
    const int start_row = size % 2 ? 0 : sheet->rowCount() - 2;
    const int start_col = size % 3 ? 0 : sheet->columnCount() - 2;
    window->undo_stack->push(new PasteCommand(sheet, start_row, start_col, *block));
    window->undo_stack->undo();
    window->undo_stack->redo();
    window->undo_stack->clear();
    return 0;
}
