#include "app/workbookfiles.h"

#include "app/advancedgridoraapp.h"
#include "app/arrayformulas.h"
#include "app/fileprogress.h"
#include "app/importtextdialog.h"
#include "app/sheetitemfill.h"
#include "app/sheetlayoutview.h"
#include "app/sheettabs.h"
#include "app/sheetwidget.h"
#include "app/showntext.h"
#include "app/textfilefill.h"
#include "app/wrappedrows.h"
#include "cells/arraypart.h"
#include "cells/keptvalue.h"
#include "cells/sheetlimits.h"
#include "cells/styledformulawidgetitem.h"
#include "cells/tracing.h"
#include "files/csvformat.h"
#include "files/csvreader.h"
#include "files/csvsniffer.h"
#include "files/csvwriter.h"
#include "files/workbookdata.h"
#include "files/xlsmessages.h"
#include "files/xlsreader.h"
#include "files/xlsxerror.h"
#include "files/xlsxlimits.h"
#include "files/xlsxmessages.h"
#include "files/xlsxreader.h"
#include "files/xlsxwriter.h"
#include "formula/definednames.h"
#include "formula/formulaparser.h"
#include "formula/formulavalue.h"
#include "formula/numbertext.h"
#include "formula/recalculator.h"
#include "formula/sheetdirectory.h"
#include "formula/typedvalue.h"
#include "formula/workbooktables.h"
#include "gridoraversion.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QMessageBox>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTabWidget>

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <optional>
#include <vector>

namespace {

// The formula's last value in its own kind; where no run computed it, what the cell shows.
XlsxWriter::FormulaResult cached_result(
    const AdvancedGridoraApp &window, SheetWidget *sheet, int row, int col, const QString &shown)
{
    using Kind = XlsxWriter::FormulaResult::Kind;
    XlsxWriter::FormulaResult result;
    std::optional<FormulaValue> value;
    if (window.recalculator())
        value = window.recalculator()->last_value(sheet, row, col);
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
                   const StyledFormulaWidgetItem *item,
                   const ArrayPart *array = nullptr)
{
    const auto tree = FormulaParser::parse_formula(item->formula);
    bool storable = tree.has_value();
    if (storable) {
        for (const FormulaTree::Reference &reference : tree->references) {
            if (!reference.has_sheet)
                continue;
            bool known = false;
            bool last_known = reference.last_sheet.isEmpty();
            for (const QString &name : names) {
                known = known || name.compare(reference.sheet, Qt::CaseInsensitive) == 0;
                last_known
                    = last_known || name.compare(reference.last_sheet, Qt::CaseInsensitive) == 0;
            }
            storable = storable && known && last_known;
        }
    }
    // As written: only the spelling of functions changes where the format wants another.
    const QStringView trimmed = NumberText::trimmed(item->formula);
    QString own_table;
    if (storable && !tree->structured.empty()) {
        for (const TableDefinition &table : sheet->layout.tables) {
            if (table.contains(row, col))
                own_table = table.name;
        }
    }
    const QString body = storable ? tree->file_text(trimmed.mid(1), own_table) : QString();
    if (!storable || body.isEmpty() || body.size() > SheetLimits::max_formula_length) {
        writer.write_text(row, col, item->formula, item->styles);
        return;
    }
    if (array) {
        writer.write_array_formula(row, col, row + array->rows - 1, col + array->columns - 1, body,
                                   cached_result(window, sheet, row, col, item->text()),
                                   item->styles);
        return;
    }
    writer.write_formula(row, col, body, cached_result(window, sheet, row, col, item->text()),
                         item->styles);
}

// The value a file cached for a formula kept uncomputed, in its own kind.
XlsxWriter::FormulaResult kept_result(const KeptValue &kept)
{
    using Kind = XlsxWriter::FormulaResult::Kind;
    XlsxWriter::FormulaResult result;
    result.text = kept.text;
    switch (kept.kind) {
    case KeptValue::Kind::number:
        result.number = NumberText::read(kept.text).value_or(0.0);
        break;
    case KeptValue::Kind::boolean:
        result.kind = Kind::Boolean;
        result.number = kept.text == QLatin1String("TRUE") ? 1 : 0;
        break;
    case KeptValue::Kind::error:
        result.kind = Kind::Error;
        break;
    case KeptValue::Kind::text:
        result.kind = Kind::Text;
        break;
    }
    return result;
}

// A formula that reads another workbook: the library cannot write the parts that link to it,
// and a file naming a workbook it does not list is damaged to other programs. Its value goes in
// its place; an error stays one, as a formula of that error alone.
void write_kept_value(XlsxWriter &writer,
                      int row,
                      int col,
                      const StyledFormulaWidgetItem *item,
                      const KeptValue &kept)
{
    const XlsxWriter::FormulaResult result = kept_result(kept);
    FormulaValue::Error code;
    if (result.kind == XlsxWriter::FormulaResult::Kind::Error
        && FormulaValue::error_from_text(kept.text, &code))
        writer.write_formula(row, col, kept.text, result, item->styles);
    else
        writer.write_value(row, col, result, item->styles);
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

// The user pressed Cancel: no failure, nothing to report.
struct Cancelled
{
};

const QString out_of_memory = QStringLiteral("Не хватает памяти.");

void check_fault(WorkbookFiles::OpenStage stage)
{
    if (const auto &fault = WorkbookFiles::open_fault_for_tests())
        fault(stage);
}

std::int64_t cells_of(const WorkbookData &workbook)
{
    std::int64_t cells = 0;
    for (const SheetData &sheet : workbook.sheets)
        cells += std::int64_t(sheet.row_count) * sheet.column_count;
    return cells;
}
} // namespace

std::function<void(WorkbookFiles::OpenStage)> &WorkbookFiles::open_fault_for_tests()
{
    static std::function<void(OpenStage)> fault;
    return fault;
}

void WorkbookFiles::fill_sheet(AdvancedGridoraApp &window,
                               SheetWidget *table,
                               const SheetData &data,
                               FileProgress *progress)
{
    // Our own writes are no user edits: the edit handler must not take them for one.
    const QSignalBlocker blocker(table);
    // Columns first: Qt widens a table row by row, moving every later cell each time, so widening
    // after the rows are there takes time that grows with the square of the rows.
    table->setColumnCount(std::max(XlsxLimits::min_sheet_columns, data.column_count));
    table->setRowCount(std::max(XlsxLimits::min_sheet_rows, data.row_count));
    window.update_headers(table);
    SheetLayoutView::apply(table, data.layout);
    const QVector<QString> no_values;
    {
        // Placing an item makes the model report the change to the view, cell by cell; for a new
        // sheet one repaint afterwards does the same for a million cells at once.
        const QSignalBlocker model_blocker(table->model());
        SheetItemFill fill(window, table);
        fill.set_styles(data.styles);
        const QVector<int> no_styles;
        for (int row = 0; row < data.row_count; ++row) {
            fill.fill_row(row,
                          SheetItemFill::Row::of(
                              row < data.rows.size() ? data.rows.at(row) : no_values,
                              row < data.style_rows.size() ? data.style_rows.at(row) : no_styles));
            if (progress && !progress->add(data.column_count))
                throw Cancelled();
        }
        fill.finish();
    }
    table->viewport()->update();
}

QString WorkbookFiles::kept_values_note()
{
    return QStringLiteral("Формулы со ссылками на другие книги сохранены как значения, потому что "
                          "связи с другими книгами не записываются.");
}

bool WorkbookFiles::is_legacy_file(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && XlsReader::is_xls(file.read(8));
}

bool WorkbookFiles::is_text_file(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == QLatin1String("csv") || suffix == QLatin1String("tsv")
           || suffix == QLatin1String("txt");
}

bool WorkbookFiles::open_quietly(AdvancedGridoraApp &window,
                                 const QString &path,
                                 QString *failure,
                                 QString *skipped,
                                 const CsvFormat *text_format)
{
    failure->clear();
    if (skipped)
        skipped->clear();
    // Sheets made for the new workbook; until they replace the old ones they belong to no tab,
    // and a failure deletes them.
    std::vector<std::unique_ptr<SheetWidget>> made;
    FileProgress progress(&window, QStringLiteral("Открытие книги…"));
    try {
        BusyCursor busy;
        // A legacy .xls workbook goes by its first bytes, whatever its name; a text file by its
        // suffix, since any bytes may start one.
        XlsExtras legacy;
        const bool is_legacy = is_legacy_file(path);
        const bool text = !is_legacy && is_text_file(path);
        bool reading = false;
        // A text file's cells are made while it is read, so its reading is the whole filling.
        const int read_end = text ? 950 : 600;
        const auto read_progress
            = [&progress, &reading, read_end](std::int64_t done, std::int64_t total) {
                  if (!reading)
                      progress.begin_phase(read_end, total);
                  reading = true;
                  return progress.advance(done);
              };
        const auto make_sheet = [&made, &window](const WorkbookData &workbook) {
            made.emplace_back(window._make_sheet());
            QFont font(workbook.default_font_name);
            font.setPointSizeF(workbook.default_font_size);
            made.back()->setFont(font);
        };
        QElapsedTimer clock;
        WorkbookData workbook;
        bool text_formulas = true;
        if (text) {
            const CsvFormat format
                = text_format ? *text_format
                              : CsvSniffer::guess(CsvReader::head(path, CsvSniffer::head_size),
                                                  QFileInfo(path).suffix());
            make_sheet(WorkbookData());
            clock.start();
            workbook = TextFileFill::fill(window, made.back().get(), path, format, read_progress,
                                          &text_formulas);
        } else {
            workbook = is_legacy ? XlsReader::read(path, &legacy)
                                 : XlsxReader::read(path, nullptr,
                                                    XlsxReader::SheetReading::plain_short_way,
                                                    read_progress);
            progress.begin_phase(600, 1);
            progress.advance(1);
            clock.start();
        }
        check_fault(OpenStage::read);

        progress.begin_phase(950, cells_of(workbook));
        made.reserve(std::size_t(workbook.sheets.size()));
        SheetDirectory directory;
        for (int index = 0; index < workbook.sheets.size(); ++index) {
            SheetData &sheet = workbook.sheets[index];
            // A text file's one sheet is filled already.
            if (index >= int(made.size())) {
                make_sheet(workbook);
                fill_sheet(window, made.back().get(), sheet, &progress);
            }
            SheetWidget *table = made[std::size_t(index)].get();
            {
                const QSignalBlocker blocker(table);
                ArrayFormulas::mark_read(table, sheet);
            }
            // A text file's cells were all seen as they were made: without a formula among them,
            // the first recalculation need not look for one.
            if (text && !text_formulas)
                directory.add_without_formulas(table, sheet.name);
            else
                directory.add(table, sheet.name);
            // The items share the texts; the read copy is no longer needed.
            sheet.rows.clear();
            sheet.rows.squeeze();
            sheet.style_rows.clear();
            sheet.style_rows.squeeze();
            check_fault(OpenStage::items);
            // A new sheet's widgets post events to themselves (polish, layout) and start timers
            // that only the event loop delivers, and every widget or timer made or dropped later
            // goes through the whole list of them. Delivered sheet by sheet, the lists stay
            // short, and a sheet costs the same whatever the number made before it. The user's
            // input waits, as it does for the progress dialog.
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
        Tracing::record("open.items", clock.nsecsElapsed());

        const auto names = std::make_shared<const DefinedNames>(workbook.defined_names);
        directory.set_defined_names(names);
        QVector<QVector<TableDefinition>> read_tables;
        for (const SheetData &sheet : workbook.sheets)
            read_tables.append(sheet.layout.tables);
        const auto tables = WorkbookTables::current(nullptr, read_tables);
        directory.set_tables(tables);
        clock.restart();
        progress.begin_phase(1000, 1000);
        auto recalculator = std::make_unique<Recalculator>();
        recalculator->set_progress([&progress](std::int64_t done, std::int64_t total) {
            if (!progress.advance(done * 1000 / std::max<std::int64_t>(total, 1)))
                throw Cancelled();
        });
        {
            // Its writes are no edits; the flag is back as it was however the run ends.
            const QScopedValueRollback<bool> recalculating(window._is_recalculating, true);
            recalculator->run(directory);
            check_fault(OpenStage::recalculation);
        }
        Tracing::record("open.recalculation", clock.nsecsElapsed());
        recalculator->set_progress(nullptr);
        if (!progress.advance(1000))
            throw Cancelled();

        QVector<std::pair<SheetWidget *, QString>> sheets;
        sheets.reserve(workbook.sheets.size());
        for (int i = 0; i < workbook.sheets.size(); ++i)
            sheets.append({made[std::size_t(i)].get(), workbook.sheets.at(i).name});
        window._replace_sheets(sheets, std::move(recalculator));
        // The same set the run used, so that the next run finds its formulas read already.
        window._defined_names = names;
        window._tables = tables;
        SheetTabs::show_read_tabs(window.tab_widget, workbook);
        window.default_font_name = workbook.default_font_name;
        window.default_font_size = workbook.default_font_size;
        // The tabs own them now.
        for (auto &sheet : made)
            sheet.release();
        window.current_file_path = text ? QString() : path;
        window.imported_file_path = text ? path : QString();
        if (skipped) {
            *skipped = XlsxMessages::skipped_sheets(workbook.skipped_sheets);
            const QString unread = XlsMessages::unread_formulas(legacy);
            if (!unread.isEmpty())
                *skipped += (skipped->isEmpty() ? QString() : QStringLiteral("\n\n")) + unread;
        }
        return true;
    } catch (const Cancelled &) {
        return false;
    } catch (const XlsxError &error) {
        if (progress.cancelled())
            return false;
        *failure = error.message();
    } catch (const std::bad_alloc &) {
        *failure = out_of_memory;
    }
    return false;
}

bool WorkbookFiles::open(AdvancedGridoraApp &window, const QString &path)
{
    QString failure;
    QString skipped;
    std::optional<CsvFormat> text_format;
    if (is_text_file(path)) {
        try {
            // One byte more than the guesses take says whether the head is the whole file.
            QByteArray head = CsvReader::head(path, CsvSniffer::head_size + 1);
            const bool whole = head.size() <= CsvSniffer::head_size;
            head.truncate(CsvSniffer::head_size);
            ImportTextDialog dialog(head, whole, CsvSniffer::guess(head, QFileInfo(path).suffix()),
                                    &window);
            if (dialog.exec() != QDialog::Accepted)
                return false;
            text_format = dialog.format();
        } catch (const XlsxError &error) {
            failure = error.message();
        }
    }
    if (failure.isEmpty()
        && open_quietly(window, path, &failure, &skipped, text_format ? &*text_format : nullptr)) {
        if (!skipped.isEmpty())
            QMessageBox::warning(&window, QStringLiteral("Внимание"), skipped);
        return true;
    }
    if (failure.isEmpty())
        return false;
    QMessageBox::critical(&window, QStringLiteral("Ошибка"),
                          QStringLiteral("Не удалось открыть файл:\n") + failure);
    return false;
}

bool WorkbookFiles::save_quietly(AdvancedGridoraApp &window,
                                 const QString &path,
                                 QString *failure,
                                 SavedCells saved)
{
    failure->clear();
    FileProgress progress(&window, QStringLiteral("Сохранение книги…"));
    try {
        BusyCursor busy;
        QElapsedTimer clock;
        clock.start();
        QTabWidget *tabs = window.tab_widget;
        QStringList names;
        std::int64_t total = 0;
        for (int index = 0; index < tabs->count(); ++index) {
            names.append(tabs->tabText(index));
            if (auto *sheet = qobject_cast<SheetWidget *>(tabs->widget(index)))
                total += std::int64_t(sheet->rowCount()) * sheet->columnCount();
        }
        progress.begin_phase(800, total);
        bool any_kept = false;
        {
            XlsxWriter writer(path, names);
            writer.set_defined_names(window.defined_names());
            if (!window.default_font_name.isEmpty())
                writer.set_default_font(window.default_font_name, window.default_font_size);
            std::int64_t done = 0;
            for (int index = 0; index < tabs->count(); ++index) {
                auto *sheet = qobject_cast<SheetWidget *>(tabs->widget(index));
                writer.add_sheet(names.at(index));
                if (!sheet)
                    continue;
                writer.set_layout(SheetTabs::layout_to_save(tabs, index));
                if (index == tabs->currentIndex())
                    writer.activate_sheet();
                const int rows = sheet->rowCount();
                const int columns = sheet->columnCount();
                // Nobody looks at a sheet whose cells go: its views and the recalculation are
                // not told.
                std::optional<QSignalBlocker> quiet;
                if (saved == SavedCells::released)
                    quiet.emplace(sheet->model());
                for (int row = 0; row < rows; ++row) {
                    for (int col = 0; col < columns; ++col) {
                        // A position without an item is an empty cell of the default styles,
                        // which the file leaves out; an item made for it would only hold memory
                        // (a sheet of a few values has 1,300 positions).
                        if (!sheet->item(row, col))
                            continue;
                        StyledFormulaWidgetItem *item
                            = window._get_or_create_styled_item(row, col, sheet);
                        const auto kept = item->formula.isEmpty()
                                              ? std::nullopt
                                              : KeptValue::of(item, item->formula);
                        const auto array = item->formula.isEmpty() || kept
                                               ? std::nullopt
                                               : ArrayPart::of(item, item->formula);
                        if (kept) {
                            write_kept_value(writer, row, col, item, *kept);
                            any_kept = true;
                        } else if (array && !array->is_anchor()) {
                            // The block's formula is its top left cell's; the others hold values.
                            writer.write_value(row, col,
                                               cached_result(window, sheet, row, col, item->text()),
                                               item->styles);
                        } else if (array) {
                            write_formula(window, writer, names, sheet, row, col, item, &*array);
                        } else if (!item->formula.isEmpty())
                            write_formula(window, writer, names, sheet, row, col, item);
                        else
                            writer.write_text(row, col, item->shown_text(), item->styles);
                    }
                    // The writer's records of the row take the memory its items held, so the
                    // peak is that of the workbook plus one row rather than of two workbooks.
                    if (saved == SavedCells::released) {
                        for (int col = 0; col < columns; ++col)
                            delete sheet->takeItem(row, col);
                    }
                    done += columns;
                    // The writer goes without closing: the old file stays as it was.
                    if (!progress.advance(done))
                        throw Cancelled();
                }
            }
            // Collecting the cells and handing them to the writer.
            Tracing::record("save.cells", clock.nsecsElapsed());
            progress.begin_phase(1000, 1);
            writer.close();
        }
        progress.advance(1);
        window.current_file_path = path;
        window.imported_file_path.clear();
        if (any_kept)
            window.status_bar->showMessage(QStringLiteral("Файл сохранен: ") + path
                                               + QLatin1String(". ")
                                               + WorkbookFiles::kept_values_note(),
                                           15000);
        else
            window.status_bar->showMessage(QStringLiteral("Файл сохранен: ") + path, 5000);
        return true;
    } catch (const Cancelled &) {
        return false;
    } catch (const XlsxError &error) {
        *failure = error.message();
    } catch (const std::bad_alloc &) {
        *failure = out_of_memory;
    }
    return false;
}

bool WorkbookFiles::save(AdvancedGridoraApp &window, const QString &path)
{
    QString failure;
    if (save_quietly(window, path, &failure))
        return true;
    if (failure.isEmpty())
        return false;
    QMessageBox::critical(&window, QStringLiteral("Ошибка"),
                          QStringLiteral("Не удалось сохранить файл:\n") + failure);
    return false;
}

bool WorkbookFiles::save_sheet_as_text(AdvancedGridoraApp &window,
                                       int index,
                                       const QString &path,
                                       const CsvFormat &format,
                                       QString *failure)
{
    failure->clear();
    auto *sheet = qobject_cast<SheetWidget *>(window.tab_widget->widget(index));
    if (!sheet) {
        *failure = QStringLiteral("Нет листа, который можно сохранить.");
        return false;
    }
    FileProgress progress(&window, QStringLiteral("Сохранение листа…"));
    try {
        BusyCursor busy;
        // The file ends with the last row that holds a value; every record spans the columns in
        // use, as other spreadsheets write them.
        int rows = 0;
        int columns = 0;
        for (int row = 0; row < sheet->rowCount(); ++row) {
            for (int col = 0; col < sheet->columnCount(); ++col) {
                const auto *item = dynamic_cast<StyledFormulaWidgetItem *>(sheet->item(row, col));
                if (item && !item->shown_text().isEmpty()) {
                    rows = row + 1;
                    columns = std::max(columns, col + 1);
                }
            }
        }
        progress.begin_phase(1000, rows);
        CsvWriter writer(path, format);
        QStringList record;
        for (int row = 0; row < rows; ++row) {
            record.clear();
            for (int col = 0; col < columns; ++col) {
                const auto *item = dynamic_cast<StyledFormulaWidgetItem *>(sheet->item(row, col));
                if (!item || item->shown_text().isEmpty()) {
                    record.append(QString());
                    continue;
                }
                // What the cell shows; a number that is no date or time takes the file's
                // decimal separator.
                QString shown = ShownText::shown(item->shown_text(), item->styles);
                if (format.decimal != QLatin1Char('.')
                    && ShownText::shows_number(item->shown_text(), item->styles)) {
                    const TypedValue::Kind kind = TypedValue::kind(item->styles.number_format());
                    if (kind != TypedValue::Kind::date && kind != TypedValue::Kind::time
                        && kind != TypedValue::Kind::date_time)
                        shown.replace(QLatin1Char('.'), format.decimal);
                }
                record.append(shown);
            }
            writer.write_record(record);
            if (!progress.advance(row + 1))
                throw Cancelled();
        }
        writer.close();
        window.status_bar->showMessage(QStringLiteral("Лист сохранён в файл: ") + path, 5000);
        return true;
    } catch (const Cancelled &) {
        return false;
    } catch (const XlsxError &error) {
        *failure = error.message();
    } catch (const std::bad_alloc &) {
        *failure = out_of_memory;
    }
    return false;
}
