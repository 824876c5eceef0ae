// Painting a screenful of a sheet whose 100,000 numbers lie under conditional formats: a
// three-colour scale, an expression rule read relative to each cell, a rule on values and a data
// bar, at successive scroll positions. One iteration is one frame, drawn into an image as the
// screen would get it. Goal: under 16 ms a frame. The second measure is the frame after a value
// changed, when what the rules need from their whole range is gathered again.
//
//   bench_conditionalformats
#include "app/advancedgridoraapp.h"
#include "app/sheetlayoutview.h"
#include "app/sheetwidget.h"
#include "cells/styledformulawidgetitem.h"

#include <QImage>
#include <QScrollBar>
#include <QSignalBlocker>

#include <benchmark/benchmark.h>

namespace {

constexpr int sheet_rows = 10000;
constexpr int sheet_cols = 10;

struct RuledWindow
{
    RuledWindow()
    {
        window.resize(1280, 800);
        window.show();
        sheet = window.current_sheet_widget();
        sheet->setRowCount(sheet_rows);
        sheet->setColumnCount(sheet_cols);
        {
            const QSignalBlocker blocker(sheet);
            const QSignalBlocker model_blocker(sheet->model());
            for (int row = 0; row < sheet_rows; ++row)
                for (int col = 0; col < sheet_cols; ++col)
                    sheet->setItem(row, col,
                                   new StyledFormulaWidgetItem(
                                       QString::number((row * 7919 + col * 104729) % 1000)));
        }
        SheetLayout layout;
        SheetLayout::ConditionalRule scale;
        scale.ranges = QStringLiteral("A1:H10000");
        scale.type = QStringLiteral("colorScale");
        scale.priority = 3;
        scale.thresholds
            = {{"min", QString(), true}, {"percentile", "50", true}, {"max", QString(), true}};
        scale.colors = QStringList{"FFF8696B", "FFFFEB84", "FF63BE7B"};
        SheetLayout::ConditionalRule expression;
        expression.ranges = QStringLiteral("A1:J10000");
        expression.type = QStringLiteral("expression");
        expression.priority = 1;
        expression.formula = QStringLiteral("MOD($A1,3)=0");
        expression.bold = true;
        expression.font_color = QStringLiteral("9C0006");
        SheetLayout::ConditionalRule values;
        values.ranges = QStringLiteral("A1:J10000");
        values.type = QStringLiteral("cellIs");
        values.operator_name = QStringLiteral("greaterThan");
        values.formula = QStringLiteral("900");
        values.priority = 2;
        values.fill_color = QStringLiteral("FFC7CE");
        SheetLayout::ConditionalRule bar;
        bar.ranges = QStringLiteral("I1:J10000");
        bar.type = QStringLiteral("dataBar");
        bar.priority = 4;
        bar.thresholds = {{"min", QString(), true}, {"max", QString(), true}};
        bar.colors = QStringList{"FF638EC6"};
        layout.conditional_rules = {scale, expression, values, bar};
        SheetLayoutView::apply(sheet, layout);
        frame = QImage(sheet->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    }

    // The next screenful down, drawn whole.
    void paint_next()
    {
        QScrollBar *scroll = sheet->verticalScrollBar();
        scroll->setValue(scroll->value() + 7 < scroll->maximum() ? scroll->value() + 7 : 0);
        sheet->viewport()->render(&frame);
    }

    AdvancedGridoraApp window;
    SheetWidget *sheet = nullptr;
    QImage frame;
};

void paint_cells_under_rules(benchmark::State &state)
{
    RuledWindow book;
    book.paint_next();
    for (auto _ : state)
        book.paint_next();
    state.counters["cells"] = sheet_rows * sheet_cols;
}
BENCHMARK(paint_cells_under_rules)->Unit(benchmark::kMillisecond);

void paint_after_a_changed_value(benchmark::State &state)
{
    RuledWindow book;
    int value = 0;
    for (auto _ : state) {
        book.sheet->item(0, 0)->setText(QString::number(++value % 1000));
        book.sheet->viewport()->render(&book.frame);
    }
    state.counters["cells"] = sheet_rows * sheet_cols;
}
BENCHMARK(paint_after_a_changed_value)->Unit(benchmark::kMillisecond);

} // namespace
