#include "app/workbookfiles.h"

#include "app/advancedgridoraapp.h"
#include "app/sheetwidget.h"
#include "cells/styledformulawidgetitem.h"
#include "cells/tracing.h"
#include "files/workbookdata.h"
#include "files/xlsxerror.h"
#include "files/xlsxlimits.h"
#include "files/xlsxreader.h"
#include "files/xlsxwriter.h"
#include "gridoraversion.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTabWidget>
#include <QUndoStack>

#include <memory>
#include <new>
#include <vector>

namespace {
// Reading and writing hold the event loop; the cursor says so.
class BusyCursor
{
public:
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;
};

const QString out_of_memory = QStringLiteral("Не хватает памяти.");
} // namespace

void WorkbookFiles::fill_sheet(AdvancedGridoraApp &window,
                               SheetWidget *table,
                               const SheetData &data)
{
    // Our own writes are no user edits: the edit handler must not take them for one.
    const QSignalBlocker blocker(table);
    table->setRowCount(std::max(XlsxLimits::min_sheet_rows, data.row_count));
    table->setColumnCount(std::max(XlsxLimits::min_sheet_columns, data.column_count));
    window.update_headers(table);
    const QVector<QString> no_values;
    {
        // Placing an item makes the model report the change to the view, cell by cell; for a new
        // sheet one repaint afterwards does the same for a million cells at once.
        const QSignalBlocker model_blocker(table->model());
        // One item per distinct style shows it; the cells take its font and brushes, which they
        // then share instead of holding a copy each.
        std::vector<std::unique_ptr<StyledFormulaWidgetItem>> shown_styles;
        shown_styles.reserve(std::size_t(data.styles.size()));
        for (const CellStyles &styles : data.styles) {
            shown_styles.push_back(std::make_unique<StyledFormulaWidgetItem>());
            shown_styles.back()->styles = styles;
            window.apply_styles(shown_styles.back().get());
        }
        const QVector<int> no_styles;
        for (int row = 0; row < data.row_count; ++row) {
            const QVector<QString> &line = row < data.rows.size() ? data.rows.at(row) : no_values;
            const QVector<int> &styles
                = row < data.style_rows.size() ? data.style_rows.at(row) : no_styles;
            for (int col = 0; col < data.column_count; ++col) {
                auto *item
                    = new StyledFormulaWidgetItem(col < line.size() ? line.at(col) : QString());
                const int style = col < styles.size() ? styles.at(col) - 1 : -1;
                if (style >= 0 && style < int(shown_styles.size())) {
                    const StyledFormulaWidgetItem &shown = *shown_styles.at(std::size_t(style));
                    item->styles = shown.styles;
                    item->setFont(shown.font());
                    item->setForeground(shown.foreground());
                    item->setBackground(shown.background());
                }
                table->setItem(row, col, item);
            }
        }
    }
    table->viewport()->update();
}

void WorkbookFiles::open(AdvancedGridoraApp &window, const QString &path)
{
    QString failure;
    try {
        BusyCursor busy;
        WorkbookData workbook = XlsxReader::read(path);

        QElapsedTimer clock;
        clock.start();
        window.tab_widget->clear();
        // A cell editor left open commits when its sheet goes (or when the dialog took the
        // focus); that late edit belongs to the workbook being replaced, not to this one.
        window.undo_stack->clear();
        window.sheet_count = 0;
        for (SheetData &sheet : workbook.sheets) {
            SheetWidget *table = window.add_new_sheet(sheet.name);
            fill_sheet(window, table, sheet);
            // The items share the texts; the read copy is no longer needed.
            sheet.rows.clear();
            sheet.rows.squeeze();
            sheet.style_rows.clear();
            sheet.style_rows.squeeze();
        }
        Tracing::record("open.items", clock.nsecsElapsed());

        clock.restart();
        window.recalculate_all_sheets();
        Tracing::record("open.recalculation", clock.nsecsElapsed());

        window.current_file_path = path;
        window.setWindowTitle(path + QStringLiteral(" - Gridora v" GRIDORA_VERSION));
        return;
    } catch (const XlsxError &error) {
        failure = error.message();
    } catch (const std::bad_alloc &) {
        failure = out_of_memory;
    }
    QMessageBox::critical(&window, QStringLiteral("Ошибка"),
                          QStringLiteral("Не удалось открыть файл:\n") + failure);
}

void WorkbookFiles::save(AdvancedGridoraApp &window, const QString &path)
{
    QString failure;
    try {
        BusyCursor busy;
        QElapsedTimer clock;
        clock.start();
        QTabWidget *tabs = window.tab_widget;
        QStringList names;
        for (int index = 0; index < tabs->count(); ++index)
            names.append(tabs->tabText(index));
        {
            XlsxWriter writer(path, names);
            for (int index = 0; index < tabs->count(); ++index) {
                auto *sheet = qobject_cast<SheetWidget *>(tabs->widget(index));
                writer.add_sheet(names.at(index));
                if (!sheet)
                    continue;
                const int rows = sheet->rowCount();
                const int columns = sheet->columnCount();
                for (int row = 0; row < rows; ++row) {
                    for (int col = 0; col < columns; ++col) {
                        StyledFormulaWidgetItem *item
                            = window._get_or_create_styled_item(row, col, sheet);
                        if (!item->formula.isEmpty())
                            writer.write_formula(row, col, item->formula, item->text(),
                                                 item->styles);
                        else
                            writer.write_text(row, col, item->text(), item->styles);
                    }
                }
            }
            // Collecting the cells and handing them to the writer.
            Tracing::record("save.cells", clock.nsecsElapsed());
            writer.close();
        }
        window.current_file_path = path;
        window.status_bar->showMessage(QStringLiteral("Файл сохранен: ") + path, 5000);
        return;
    } catch (const XlsxError &error) {
        failure = error.message();
    } catch (const std::bad_alloc &) {
        failure = out_of_memory;
    }
    QMessageBox::critical(&window, QStringLiteral("Ошибка"),
                          QStringLiteral("Не удалось сохранить файл:\n") + failure);
}
