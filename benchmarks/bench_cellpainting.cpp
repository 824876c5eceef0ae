// Painting a screenful of a sheet whose 100,000 cells wrap their text, or flow it over empty
// neighbours, with borders and fonts of their own, at successive scroll positions: one iteration
// is one frame, drawn into an image as the screen would get it. Goal: under 16 ms a frame.
//
//   bench_cellpainting
#include "app/advancedgridoraapp.h"
#include "app/sheetwidget.h"
#include "app/wrappedrows.h"
#include "cells/styledformulawidgetitem.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>

#include <benchmark/benchmark.h>

namespace {

constexpr int sheet_rows = 10000;
constexpr int sheet_cols = 10;

struct PaintedWindow
{
    // wrapped: every cell wraps a text of several lines; otherwise every other cell holds a long
    // text that flows over its empty neighbour.
    explicit PaintedWindow(bool wrapped)
    {
        window.resize(1280, 800);
        window.show();
        sheet = window.current_sheet_widget();
        sheet->setRowCount(sheet_rows);
        sheet->setColumnCount(sheet_cols);
        CellStyles look = CellStyles::defaults();
        if (wrapped)
            look.set(CellStyles::wrap_key, true);
        look.set(CellStyles::border_bottom_key, QStringLiteral("thin #808080"));
        look.set(CellStyles::border_right_key, QStringLiteral("medium"));
        look.set(CellStyles::font_size_key, 10.0);
        look.set(CellStyles::v_align_key, QStringLiteral("top"));
        {
            const QSignalBlocker blocker(sheet);
            const QSignalBlocker model_blocker(sheet->model());
            for (int row = 0; row < sheet_rows; ++row) {
                for (int col = 0; col < sheet_cols; ++col) {
                    if (!wrapped && col % 2)
                        continue;
                    auto *item = new StyledFormulaWidgetItem(
                        QStringLiteral("Строка %1, столбец %2: текст, которому тесно в ячейке")
                            .arg(row)
                            .arg(col));
                    item->styles = look;
                    sheet->setItem(row, col, item);
                }
            }
        }
        if (wrapped) {
            QVector<int> rows;
            for (int row = 0; row < sheet_rows; ++row)
                rows.append(row);
            WrappedRows::fit(sheet, rows);
        }
        frame = QImage(sheet->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    }

    // The next screenful down, drawn whole.
    void paint_next()
    {
        QScrollBar *bar = sheet->verticalScrollBar();
        bar->setValue(bar->value() + 7 < bar->maximum() ? bar->value() + 7 : 0);
        sheet->viewport()->render(&frame);
    }

    AdvancedGridoraApp window;
    SheetWidget *sheet = nullptr;
    QImage frame;
};

void paint_wrapped_cells(benchmark::State &state)
{
    PaintedWindow book(true);
    for (auto _ : state)
        book.paint_next();
    state.counters["cells"] = sheet_rows * sheet_cols;
}
BENCHMARK(paint_wrapped_cells)->Unit(benchmark::kMillisecond);

void paint_flowing_text(benchmark::State &state)
{
    PaintedWindow book(false);
    for (auto _ : state)
        book.paint_next();
    state.counters["cells"] = sheet_rows * sheet_cols / 2;
}
BENCHMARK(paint_flowing_text)->Unit(benchmark::kMillisecond);

} // namespace
