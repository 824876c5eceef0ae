#include "app/advancedgridoraapp.h"
#include "app/sheetwidget.h"
#include "cells/definedname.h"
#include "cells/styledformulawidgetitem.h"

#include <QApplication>
#include <QSignalBlocker>
#include <QTabWidget>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

AdvancedGridoraApp *window = nullptr;
SheetWidget *first = nullptr;

void put(SheetWidget *sheet, int row, int col, const QString &text)
{
    const QSignalBlocker blocker(sheet);
    sheet->setItem(row, col, new StyledFormulaWidgetItem(text));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Lives until the process ends; tearing it down at exit would outlive the window's fonts.
    new QApplication(*argc, *argv);
    window = new AdvancedGridoraApp;
    first = window->current_sheet_widget();
    put(first, 0, 0, QStringLiteral("1"));
    put(first, 1, 0, QStringLiteral("2"));
    put(first, 0, 1, QStringLiteral("3"));
    put(first, 1, 1, QStringLiteral("4"));
    put(first, 0, 3, QStringLiteral("=5"));
    put(first, 0, 4, QStringLiteral("=A1+D1"));
    SheetWidget *second = window->add_new_sheet(QStringLiteral("Лист 2"));
    put(second, 0, 0, QStringLiteral("7"));
    put(second, 1, 0, QStringLiteral("=Лист1!E1*2"));
    // Names of each kind, one of them coming back to itself, one a sheet's own.
    window->set_defined_names(
        {{QStringLiteral("rate"), QStringLiteral("0.05"), QString(), false},
         {QStringLiteral("Span"), QStringLiteral("Лист1!$A$1:$B$2"), QString(), false},
         {QStringLiteral("Loop"), QStringLiteral("Loop+SUM(Span)"), QString(), false},
         {QStringLiteral("Own"), QStringLiteral("'Лист 2'!$A$1"), QStringLiteral("Лист 2"),
          false}});
    window->tab_widget->setCurrentIndex(0);
    return 0;
}

// A formula from anywhere is evaluated on its own and inside a recalculation of the workbook,
// where it takes part in the dependencies of the other formulas. Neither may crash or hang.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text
        = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<int>(size));
    const QString formula = QLatin1Char('=') + text;
    const QString value = window->evaluate_formula(formula, first);
    if (value.isNull())
        std::abort();
    put(first, 2, 2, formula);
    window->recalculate_all_sheets();
    delete first->takeItem(2, 2);
    return 0;
}
