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
#include "formula/formulaparser.h"
#include "formula/formulavalue.h"
#include "formula/numbertext.h"
#include "formula/recalculator.h"
#include "gridoraversion.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTabWidget>
#include <QUndoStack>

#include <cmath>
#include <memory>
#include <new>
#include <optional>
#include <vector>

namespace {

// The longest formula workbook files hold, in characters.
constexpr int max_formula_length = 8192;

// The formula's last value in its own kind; where no run computed it, what the cell shows.
XlsxWriter::FormulaResult cached_result(
    const AdvancedGridoraApp &window, SheetWidget *sheet, int row, int col, const QString &shown)
{
    using Kind = XlsxWriter::FormulaResult::Kind;
    XlsxWriter::FormulaResult result;
    std::optional<FormulaValue> value;
    if (window._recalculator)
        value = window._recalculator->last_value(sheet, row, col);
    if (!value) {
        if (const auto number = NumberText::read(shown))
            value = FormulaValue::number(*number);
        else if (shown == QLatin1String("#ERROR!"))
            value = FormulaValue::error(FormulaValue::Error::Value);
        else
            value = FormulaValue::text(shown);
    }
    switch (value->kind()) {
    case FormulaValue::Kind::Number:
        result.number = std::isfinite(value->as_number()) ? value->as_number() : 0.0;
        break;
    case FormulaValue::Kind::Text:
        result.kind = Kind::Text;
        result.text = value->as_text();
        break;
    case FormulaValue::Kind::Boolean:
        result.kind = Kind::Boolean;
        result.number = value->as_boolean() ? 1 : 0;
        break;
    case FormulaValue::Kind::Error:
        result.kind = Kind::Error;
        result.text = FormulaValue::error_text(value->error_code());
        break;
    default:
        break;
    }
    return result;
}

// A formula of the language goes into the file as a formula, in the form files write it; any
// other "=" text stays a text. So does a formula naming a sheet the workbook lacks, or one longer
// than files hold, since other programs would take the file for damaged.
void write_formula(const AdvancedGridoraApp &window,
                   XlsxWriter &writer,
                   const QStringList &names,
                   SheetWidget *sheet,
                   int row,
                   int col,
                   const StyledFormulaWidgetItem *item)
{
    const auto tree = FormulaParser::parse_formula(item->formula);
    bool storable = tree.has_value();
    if (storable) {
        for (const FormulaTree::Reference &reference : tree->references) {
            if (!reference.has_sheet)
                continue;
            bool known = false;
            for (const QString &name : names)
                known = known || name.compare(reference.sheet, Qt::CaseInsensitive) == 0;
            storable = storable && known;
        }
    }
    const QString body = storable ? tree->print(true) : QString();
    if (!storable || body.isEmpty() || body.size() > max_formula_length) {
        writer.write_text(row, col, item->formula, item->styles);
        return;
    }
    writer.write_formula(row, col, body, cached_result(window, sheet, row, col, item->text()),
                         item->styles);
}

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

bool WorkbookFiles::open(AdvancedGridoraApp &window, const QString &path)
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
        return true;
    } catch (const XlsxError &error) {
        failure = error.message();
    } catch (const std::bad_alloc &) {
        failure = out_of_memory;
    }
    QMessageBox::critical(&window, QStringLiteral("Ошибка"),
                          QStringLiteral("Не удалось открыть файл:\n") + failure);
    return false;
}

bool WorkbookFiles::save(AdvancedGridoraApp &window, const QString &path)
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
                            write_formula(window, writer, names, sheet, row, col, item);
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
        return true;
    } catch (const XlsxError &error) {
        failure = error.message();
    } catch (const std::bad_alloc &) {
        failure = out_of_memory;
    }
    QMessageBox::critical(&window, QStringLiteral("Ошибка"),
                          QStringLiteral("Не удалось сохранить файл:\n") + failure);
    return false;
}
