#include "app/advancedgridoraapp.h"
#include "app/sheetwidget.h"
#include "cells/styledformulawidgetitem.h"

#include <QApplication>
#include <QKeyEvent>
#include <QSignalBlocker>

#include <benchmark/benchmark.h>

namespace {

constexpr int sheet_rows = 190000;
constexpr int filled_cols = 5;

// A window whose sheet has 190,000 rows with the first five of its 26 columns filled, as a large
// opened file leaves it.
struct NavigationWindow
{
    NavigationWindow()
    {
        sheet = window.current_sheet_widget();
        sheet->setRowCount(sheet_rows);
        const QSignalBlocker blocker(sheet);
        const QSignalBlocker model_blocker(sheet->model());
        for (int row = 0; row < sheet_rows; ++row) {
            for (int col = 0; col < filled_cols; ++col)
                sheet->setItem(row, col, new StyledFormulaWidgetItem(QString::number(row + col)));
        }
        sheet->setCurrentCell(0, 0);
    }

    void press(Qt::Key key)
    {
        QKeyEvent event(QEvent::KeyPress, key, Qt::ControlModifier);
        QApplication::sendEvent(sheet, &event);
    }

    AdvancedGridoraApp window;
    SheetWidget *sheet = nullptr;
};

// Ctrl+Down from the top of a filled column to its bottom and Ctrl+Up back: each walks the
// whole column, the longest jump such a sheet has.
void jump_through_a_column(benchmark::State &state)
{
    NavigationWindow book;
    for (auto _ : state) {
        book.press(Qt::Key_Down);
        book.press(Qt::Key_Up);
    }
    if (book.sheet->currentRow() != 0)
        state.SkipWithError("the jumps did not come back to the top");
    state.SetItemsProcessed(state.iterations() * 2 * sheet_rows);
}
BENCHMARK(jump_through_a_column)->Unit(benchmark::kMillisecond);

// Ctrl+End after the last used cell was emptied: the sheet is read again from the bottom up.
void ctrl_end_after_a_change(benchmark::State &state)
{
    NavigationWindow book;
    QTableWidgetItem *last = book.sheet->item(sheet_rows - 1, filled_cols - 1);
    for (auto _ : state) {
        last->setText(QString());
        book.press(Qt::Key_End);
        last->setText(QStringLiteral("1"));
    }
    state.SetItemsProcessed(state.iterations() * sheet_rows * 26);
}
BENCHMARK(ctrl_end_after_a_change)->Unit(benchmark::kMillisecond);

// Ctrl+End and Ctrl+Home again with nothing changed: the last used cell is known.
void ctrl_end_unchanged(benchmark::State &state)
{
    NavigationWindow book;
    for (auto _ : state) {
        book.press(Qt::Key_End);
        book.press(Qt::Key_Home);
    }
}
BENCHMARK(ctrl_end_unchanged)->Unit(benchmark::kMicrosecond);

} // namespace
