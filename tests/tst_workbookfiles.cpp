/*
 * Tests how the main window opens and saves workbook files. Damaged or hostile files must fail
 * with a message and leave the window as it was. Files that LibreOffice reads past must open with
 * a warning. Saves must write what the sheets hold, refuse what the format forbids, leave an
 * earlier file intact when they fail, and keep links and permissions. Each test gets a fresh
 * window and temporary folder from init, and answers modal boxes and file dialogs with helpers
 * armed before the call that shows them. Some tests hand the saved file to openpyxl through Python
 * or to LibreOffice, and skip when those are absent.
 */
#include "app/advancedgridoraapp.h"
#include "app/sheetwidget.h"
#include "app/workbookfiles.h"
#include "cells/styledformulawidgetitem.h"
#include "files/xlsxerror.h"
#include "files/xlsxpackage.h"
#include "files/xlsxreader.h"
#include "sheettesthelpers.h"
#include "shownwindowtitle.h"
#include "support/sheetpartworkbook.h"
#include "support/testfiles.h"
#include "xlsxtesthelpers.h"

#include <QAction>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QUndoStack>
#include <QtTest>

#include <cmath>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

using namespace sheet_test;
using namespace xlsx_test;

namespace {
// What a window shows that a failed open must leave alone.
struct WindowState
{
    QStringList tabs;
    // -1 matches what QTabWidget::currentIndex reports when there are no tabs.
    int current = -1;
    QString path;
    QString title;
    // Stays empty when the window has no current sheet.
    QString first_cell;

    // Only reads the window's members; nothing in it changes the window.
    static WindowState of(const AdvancedGridoraApp &window)
    {
        WindowState state;
        for (int i = 0; i < window.tab_widget->count(); ++i)
            state.tabs.append(window.tab_widget->tabText(i));
        state.current = window.tab_widget->currentIndex();
        state.path = window.current_file_path;
        state.title = window.windowTitle();
        if (const SheetWidget *sheet = window.current_sheet_widget())
            state.first_cell = shown(sheet, QStringLiteral("A1"));
        return state;
    }

    // All five fields must match. A difference in any one of them makes the snapshots unequal.
    bool operator==(const WindowState &other) const
    {
        return tabs == other.tabs && current == other.current && path == other.path
               && title == other.title && first_cell == other.first_cell;
    }
};

} // namespace

// Every slot runs between init and cleanup, so no test sees another test's window, sheets or
// files.
class TestWorkbookFiles : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void hostile_data();
    void hostile();
    void read_as_peers_read_data();
    void read_as_peers_read();
    void two_sheets_open_as_tabs();
    void wide_sheet_is_headed_to_ad();
    void formula_opens_computed();
    void cancelled_open_keeps_everything();
    void save_new_workbook_asks_then_reuses_path();
    void cancelled_save_writes_nothing();
    void tab_order_after_drag_is_saved();
    void refused_saves_keep_previous_file_data();
    void refused_saves_keep_previous_file();
    void unwritable_folder();
    void save_keeps_mode_and_link();
    void real_client_reads_saved_file();
    void save_releasing_cells_writes_the_same_file();
    void numbers_stay_numbers();

private:
    std::unique_ptr<AdvancedGridoraApp> _window;
    std::unique_ptr<QTemporaryDir> _dir;
};

void TestWorkbookFiles::init()
{
    // A new window starts with one sheet named Лист1, which the save tests below rely on.
    _window = std::make_unique<AdvancedGridoraApp>();
    _dir = std::make_unique<QTemporaryDir>();
    QVERIFY(_dir->isValid());
}

void TestWorkbookFiles::cleanup()
{
    // The window goes first, then the folder its files were in.
    _window.reset();
    _dir.reset();
}

void TestWorkbookFiles::hostile_data()
{
    // Each row names a file among the hostile fixtures and a fragment that the error text must
    // contain, in Russian as the window reports it.
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("sentence");
    QTest::newRow("0 bytes") << "empty.xlsx"
                             << "Файл пуст";
    QTest::newRow("text, not a zip") << "not_a_zip.xlsx"
                                     << "это не zip-архив";
    QTest::newRow("truncated") << "truncated.xlsx"
                               << "повреждён или обрезан";
    QTest::newRow("damaged deflate data") << "corrupt_part.xlsx"
                                          << "не распаковывается";
    QTest::newRow("missing workbook part") << "no_workbook.xlsx"
                                           << "нет описания книги";
    QTest::newRow("the only sheet's part missing") << "missing_sheet_part.xlsx"
                                                   << "ни одного листа с ячейками: «Data»";
    QTest::newRow("XML not well formed") << "bad_xml.xlsx"
                                         << "XML-разметка неверна";
    QTest::newRow("entity expansion") << "entity_bomb.xlsx"
                                      << "DTD";
    QTest::newRow("declared size beyond the limit") << "declared_huge.xlsx"
                                                    << "1 ГБ";
    QTest::newRow("column beyond the format") << "beyond_columns.xlsx"
                                              << "«XFE1»";
    QTest::newRow("row beyond the format") << "beyond_rows.xlsx"
                                           << "за пределами формата";
    QTest::newRow("no reference at all") << "bad_reference.xlsx"
                                         << "«1A»";
    // Even one cell at the last reference the format allows fails, with a message naming the grid
    // size it would take.
    QTest::newRow("one cell at XFD1048576") << "far_corner.xlsx"
                                            << "не меньше 1 048 576 строк × 16 384 столбцов";
    QTest::newRow("shared string index that is no number") << "string_index.xlsx"
                                                           << "общую строку № «x»";
    QTest::newRow("two sheets of one name") << "duplicate_names.xlsx"
                                            << "два листа";
    QTest::newRow("no sheets") << "no_sheets.xlsx"
                               << "ни одного листа";
    QTest::newRow("legacy .xls under another extension") << "legacy.xlsx"
                                                         << "Excel 97–2003";
    QTest::newRow("password-protected") << "encrypted.xlsx"
                                        << "защищена паролем";
    // The missing file has no fixture, so the in-memory check in hostile is skipped for it.
    QTest::newRow("missing file") << "no_such_file.xlsx"
                                  << "не найден";
}

void TestWorkbookFiles::hostile()
{
    QFETCH(QString, file);
    QFETCH(QString, sentence);
    SheetWidget *sheet = _window->current_sheet_widget();
    put(sheet, QStringLiteral("A1"), QStringLiteral("kept"));
    // A second sheet and a non-empty A1 give the snapshot something to lose.
    _window->add_new_sheet(QStringLiteral("Second"));
    // As if saved: the open asks nothing before it fails.
    _window->undo_stack->setClean();
    const WindowState before = WindowState::of(*_window);

    QString text;
    QString title;
    // Armed before the open, which shows the error box modally. The box's text and title land in
    // the two strings.
    close_next_message_box(&text, &title);
    _window->open_file(fixture(QStringLiteral("hostile/") + file));

    QCOMPARE(title, QStringLiteral("Ошибка"));
    QVERIFY2(text.startsWith(QStringLiteral("Не удалось открыть файл:\n")), qPrintable(text));
    QVERIFY2(text.contains(sentence), qPrintable(text));
    // The whole snapshot must match: no tab added, removed, renamed or switched, and the same path
    // and title.
    QVERIFY(WindowState::of(*_window) == before);
    // The workbook stays, and so does its history.
    QCOMPARE(_window->undo_stack->count(), 1);
    QVERIFY(_window->undo_stack->isClean());
    QCOMPARE(
        shown(qobject_cast<SheetWidget *>(_window->tab_widget->widget(0)), QStringLiteral("A1")),
        QStringLiteral("kept"));
    // The failed open must not leave an override cursor behind.
    QVERIFY(!QApplication::overrideCursor());
    // The same file fed from memory fails with the same sentence.
    if (QFile::exists(fixture(QStringLiteral("hostile/") + file))) {
        // read_bytes must throw XlsxError. If it returned instead, from_memory would stay empty
        // and the contains check below would fail, since every sentence is non-empty.
        QString from_memory;
        try {
            XlsxReader::read_bytes(file_bytes(fixture(QStringLiteral("hostile/") + file)));
        } catch (const XlsxError &error) {
            from_memory = error.message();
        }
        QVERIFY2(from_memory.contains(sentence), qPrintable(from_memory));
    }
}

void TestWorkbookFiles::read_as_peers_read_data()
{
    // An empty message means no box may appear. Otherwise the warning must start with that
    // message. Each of these fixtures opens as the single tab Data.
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("tabs");
    QTest::addColumn<QString>("message");
    const QStringList data{QStringLiteral("Data")};
    QTest::newRow("empty shared string index") << "empty_string_index" << data << QString();
    QTest::newRow("shared string index beyond the table")
        << "string_index_out_of_range" << data << QString();
    QTest::newRow("shared string index without a table") << "no_string_table" << data << QString();
    QTest::newRow("sheet part missing")
        << "missing_sheet_part" << data
        << QStringLiteral("Лист «Gone» не открыт: это диаграмма, лист макросов или лист, которого "
                          "нет в файле, и при сохранении его в книге не будет.");
    QTest::newRow("sheet without a relationship")
        << "sheet_without_relationship" << data << QStringLiteral("Лист «Lost» не открыт");
    QTest::newRow("chart sheet") << "chart_sheet" << data << QStringLiteral("Лист «Chart1»");
    QTest::newRow("macro sheet") << "macro_sheet" << data << QStringLiteral("Лист «Macro1»");
}

// Damage that LibreOffice and gnumeric read past: the sheets that are read show what
// LibreOffice shows (recorded beside the fixtures), and a box names the sheets left out.
void TestWorkbookFiles::read_as_peers_read()
{
    QFETCH(QString, file);
    QFETCH(QStringList, tabs);
    QFETCH(QString, message);
    QString text;
    QString title;
    // Catches any dialog the open shows, so an unexpected box is recorded rather than left
    // blocking.
    QTimer *watch = test_support::answer_next_modal([&](QWidget *dialog) {
        title = dialog->windowTitle();
        if (auto *box = qobject_cast<QMessageBox *>(dialog))
            text = box->text();
        dialog->close();
    });
    QVERIFY(WorkbookFiles::open(*_window, fixture(QStringLiteral("peers/%1.xlsx").arg(file))));
    // Removed once the open has returned.
    delete watch;
    // With no message expected, the text must stay empty, which shows that no box appeared.
    if (message.isEmpty()) {
        QCOMPARE(text, QString());
    } else {
        QCOMPARE(title, QStringLiteral("Внимание"));
        QVERIFY2(text.startsWith(message), qPrintable(text));
    }
    QStringList opened;
    for (int i = 0; i < _window->tab_widget->count(); ++i)
        opened.append(_window->tab_widget->tabText(i));
    QCOMPARE(opened, tabs);

    // The recording holds an '== name' line for each sheet, followed by one comma-separated line
    // of shown texts for each row, starting at A1.
    const QString recorded
        = QString::fromUtf8(file_bytes(fixture(QStringLiteral("peers/%1.libreoffice").arg(file))));
    const auto *sheet = qobject_cast<SheetWidget *>(_window->tab_widget->widget(0));
    const int start = recorded.indexOf(QStringLiteral("== %1\n").arg(tabs.first()));
    QVERIFY(start >= 0);
    // For example, with the lines '== Data', '1,x', an empty one and '== Other', taking section 1
    // onward drops the header. Cutting at the next newline followed by == leaves '1,x' and a
    // newline, and the split keeps the single row 1,x.
    const QString body
        = recorded.mid(start).section(QLatin1Char('\n'), 1).section(QStringLiteral("\n=="), 0, 0);
    const QStringList lines = body.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QVERIFY(!lines.isEmpty());
    for (int row = 0; row < lines.size(); ++row) {
        // Each field is compared with the shown text of the cell at that row and column of the
        // first tab.
        const QStringList fields = lines.at(row).split(QLatin1Char(','));
        for (int col = 0; col < fields.size(); ++col)
            QCOMPARE(shown(sheet, CellAddress::name(row, col)), fields.at(col));
    }
    // And the file, saved again, holds what was read.
    const QString saved = _dir->filePath(QStringLiteral("again.xlsx"));
    QVERIFY(WorkbookFiles::save(*_window, saved));
    // Sheets left out on reading are not written back, so the new file has exactly as many sheets
    // as tabs were opened.
    QCOMPARE(XlsxReader::read(saved).sheets.size(), tabs.size());
}

void TestWorkbookFiles::two_sheets_open_as_tabs()
{
    const QString path = _dir->filePath(QStringLiteral("two.xlsx"));
    // Data has four cells with an empty row 2 between them. Empty has no cells.
    write_workbook(path, {{QStringLiteral("Data"),
                           {{"A1", "1", {}}, {"B1", "x", {}}, {"A3", "3", {}}, {"B3", "y", {}}}},
                          {QStringLiteral("Empty"), {}}});
    // The typed text makes the workbook modified, so the open asks first and the handler answers
    // Discard.
    put(_window->current_sheet_widget(), QStringLiteral("A1"), QStringLiteral("before"));
    test_support::answer_next_modal([](QWidget *dialog) {
        if (auto *box = qobject_cast<QMessageBox *>(dialog))
            box->button(QMessageBox::Discard)->click();
    });
    _window->open_file(path);

    QCOMPARE(_window->tab_widget->count(), 2);
    QCOMPARE(_window->tab_widget->tabText(0), QStringLiteral("Data"));
    QCOMPARE(_window->tab_widget->tabText(1), QStringLiteral("Empty"));
    // The file's active sheet, the first one when it names none.
    QCOMPARE(_window->tab_widget->currentIndex(), 0);
    QCOMPARE(shown_window_title(_window.get()), path + QStringLiteral(" - Gridora v10.2"));
    QCOMPARE(_window->current_file_path, path);
    // Opening a file starts a new, empty history.
    QCOMPARE(_window->undo_stack->count(), 0);
    auto *data = qobject_cast<SheetWidget *>(_window->tab_widget->widget(0));
    auto *empty = qobject_cast<SheetWidget *>(_window->tab_widget->widget(1));
    for (SheetWidget *sheet : {data, empty}) {
        // Even a sheet with no cells, or with few, gets a grid of at least 50 rows and 26 columns.
        QCOMPARE(sheet->rowCount(), 50);
        QCOMPARE(sheet->columnCount(), 26);
    }
    int items = 0;
    for (int row = 0; row < 50; ++row) {
        for (int col = 0; col < 26; ++col) {
            // Only A1, B1, A3 and B3 may have items, all inside the first three rows and first two
            // columns.
            QVERIFY(!empty->item(row, col));
            if (data->item(row, col)) {
                QVERIFY(row < 3 && col < 2);
                ++items;
            }
        }
    }
    // Only the cells that hold something have items; the gap between them reads as empty.
    QCOMPARE(items, 4);
    QCOMPARE(shown(data, QStringLiteral("A2")), QString());
    QVERIFY(!data->item(1, 0));
    QCOMPARE(shown(data, QStringLiteral("B3")), QStringLiteral("y"));
    // A sheet added after opening belongs to this window and, as the third tab, is named Лист3.
    QCOMPARE(_window->add_new_sheet()->parent_window, _window.get());
    QCOMPARE(_window->tab_widget->tabText(2), QStringLiteral("Лист3"));
}

void TestWorkbookFiles::wide_sheet_is_headed_to_ad()
{
    const QString path = _dir->filePath(QStringLiteral("wide.xlsx"));
    // AD120 lies in row 120 and column 30, so the grid grows from 50 × 26 to 120 × 30 and ends at
    // header AD.
    write_workbook(path, {{QStringLiteral("Wide"), {{"A1", "a", {}}, {"AD120", "corner", {}}}}});
    _window->open_file(path);
    SheetWidget *sheet = _window->current_sheet_widget();
    QCOMPARE(sheet->rowCount(), 120);
    QCOMPARE(sheet->columnCount(), 30);
    QCOMPARE(sheet->horizontalHeaderItem(29)->text(), QStringLiteral("AD"));
    QCOMPARE(shown(sheet, QStringLiteral("AD120")), QStringLiteral("corner"));
    // Growing the grid creates no items for the cells in between.
    QVERIFY(!sheet->item(60, 15));
}

void TestWorkbookFiles::formula_opens_computed()
{
    const QString path = _dir->filePath(QStringLiteral("formula.xlsx"));
    // B1 doubles A1, so the opened sheet shows 4 × 2 = 8, while the formula bar shows the formula
    // itself.
    write_workbook(path, {{QStringLiteral("Лист1"), {{"A1", "4", {}}, {"B1", "=A1*2", "0"}}}});
    _window->open_file(path);
    SheetWidget *sheet = _window->current_sheet_widget();
    QCOMPARE(formula(sheet, QStringLiteral("B1")), QStringLiteral("=A1*2"));
    QCOMPARE(shown(sheet, QStringLiteral("B1")), QStringLiteral("8"));
    select(sheet, QStringLiteral("B1"));
    QCOMPARE(_window->formula_bar->text(), QStringLiteral("=A1*2"));
}

void TestWorkbookFiles::cancelled_open_keeps_everything()
{
    put(_window->current_sheet_widget(), QStringLiteral("A1"), QStringLiteral("kept"));
    // As if saved: the open asks nothing before its dialog.
    _window->undo_stack->setClean();
    const WindowState before = WindowState::of(*_window);
    QString caption;
    QStringList filters;
    // An empty choice cancels the dialog. Its caption and filters are captured along the way.
    choose_in_next_file_dialog(QString(), &caption, &filters);
    _window->open_file();
    QCOMPARE(caption, QStringLiteral("Открыть файл"));
    QCOMPARE(filters, (QStringList{QStringLiteral("Gridora Files (*.xlsx *.xls)"),
                                   QStringLiteral("Текстовые файлы (*.csv *.tsv *.txt)"),
                                   QStringLiteral("Все файлы (*)")}));
    QVERIFY(WindowState::of(*_window) == before);
    // The history stays with the workbook it belongs to.
    QVERIFY(_window->undo_action->isEnabled());
    QVERIFY(!_window->redo_action->isEnabled());
    QVERIFY(_window->undo_stack->isClean());
}

void TestWorkbookFiles::save_new_workbook_asks_then_reuses_path()
{
    SheetWidget *sheet = _window->current_sheet_widget();
    put(sheet, QStringLiteral("A1"), QStringLiteral("5"));
    put(sheet, QStringLiteral("B1"), QStringLiteral("=A1*2"));
    // The name is typed without an extension, and the saved file gets .xlsx appended.
    const QString typed = _dir->filePath(QStringLiteral("new"));
    const QString path = typed + QStringLiteral(".xlsx");
    QString caption;
    QStringList filters;
    choose_in_next_file_dialog(typed, &caption, &filters);
    QVERIFY(_window->save_file());
    QCOMPARE(caption, QStringLiteral("Сохранить файл как..."));
    QCOMPARE(filters, (QStringList{QStringLiteral("Gridora Files (*.xlsx)"),
                                   QStringLiteral("CSV (*.csv)")}));
    QVERIFY2(QFile::exists(path), "the extension is added");
    QCOMPARE(_window->current_file_path, path);
    QCOMPARE(_window->statusBar()->currentMessage(), QStringLiteral("Файл сохранен: ") + path);
    QCOMPARE(shown_window_title(_window.get()), path + QStringLiteral(" - Gridora v10.2"));
    // Saving only reads the cells: the empty positions get no items of their own.
    QVERIFY(dynamic_cast<StyledFormulaWidgetItem *>(sheet->item(0, 1)));
    // The last cell of the default 50 × 26 grid shows that saving creates no items for empty
    // cells.
    QCOMPARE(sheet->item(49, 25), nullptr);

    WorkbookData workbook = XlsxReader::read(path);
    QCOMPARE(workbook.sheets.size(), 1);
    QCOMPARE(workbook.sheets.at(0).name, QStringLiteral("Лист1"));
    QCOMPARE(workbook.sheets.at(0).value(0, 0), QStringLiteral("5"));
    QCOMPARE(workbook.sheets.at(0).value(0, 1), QStringLiteral("=A1*2"));
    // Only row 1 holds cells, so the file records one row.
    QCOMPARE(workbook.sheets.at(0).row_count, 1);

    // The second save goes to the same path without a dialog.
    put(sheet, QStringLiteral("C1"), QStringLiteral("again"));
    bool asked = false;
    // Any dialog during the second save would mean the path was not reused.
    QPointer<QTimer> watch = test_support::answer_next_modal([&asked](QWidget *dialog) {
        asked = true;
        dialog->close();
    });
    _window->save_file();
    QVERIFY(!asked);
    delete watch.data();
    QCOMPARE(XlsxReader::read(path).sheets.at(0).value(0, 2), QStringLiteral("again"));
    // Only the saved file is in the folder; nothing else is left beside it.
    QCOMPARE(folder_entries(_dir->path()), QStringList{QStringLiteral("new.xlsx")});
}

void TestWorkbookFiles::cancelled_save_writes_nothing()
{
    // An empty choice in the save dialog means no path is taken, no status message is shown and no
    // file is written.
    choose_in_next_file_dialog(QString());
    _window->save_file();
    QVERIFY(_window->current_file_path.isEmpty());
    QVERIFY(_window->statusBar()->currentMessage().isEmpty());
    QVERIFY(folder_entries(_dir->path()).isEmpty());
}

void TestWorkbookFiles::tab_order_after_drag_is_saved()
{
    _window->add_new_sheet();
    put(_window->current_sheet_widget(), QStringLiteral("A1"), QStringLiteral("second"));
    // The new sheet Лист2 is moved in front of Лист1, and the file must follow the tab bar's
    // order.
    _window->tab_widget->tabBar()->moveTab(1, 0);
    const QString path = _dir->filePath(QStringLiteral("order.xlsx"));
    _window->_perform_save(path);
    const WorkbookData workbook = XlsxReader::read(path);
    QCOMPARE(workbook.sheets.size(), 2);
    QCOMPARE(workbook.sheets.at(0).name, QStringLiteral("Лист2"));
    QCOMPARE(workbook.sheets.at(0).value(0, 0), QStringLiteral("second"));
    QCOMPARE(workbook.sheets.at(1).name, QStringLiteral("Лист1"));
}

void TestWorkbookFiles::refused_saves_keep_previous_file_data()
{
    // Each row sets a first sheet name, an optional second sheet and a text for the cell at
    // zero-based row 5, column 5. One of these the format refuses: a slash, 32 characters against
    // the 31 allowed, names equal but for case, or 32768 characters against 32767.
    QTest::addColumn<QString>("sheet_name");
    QTest::addColumn<QString>("second_name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("sentence");
    QTest::newRow("forbidden character") << "a/b"
                                         << ""
                                         << "x"
                                         << "не допускает";
    QTest::newRow("name too long") << QString(32, QLatin1Char('n')) << ""
                                   << "x"
                                   << "31 знака";
    QTest::newRow("names differing in case only") << "Лист"
                                                  << "лист"
                                                  << "x"
                                                  << "регистром";
    QTest::newRow("text beyond the format") << "Лист1"
                                            << "" << QString(32768, QLatin1Char('x')) << "32767";
}

void TestWorkbookFiles::refused_saves_keep_previous_file()
{
    QFETCH(QString, sheet_name);
    QFETCH(QString, second_name);
    QFETCH(QString, text);
    QFETCH(QString, sentence);
    const QString path = _dir->filePath(QStringLiteral("kept.xlsx"));
    // A valid save comes first, so there is a file whose bytes the refused save must leave
    // untouched.
    _window->_perform_save(path);
    const QByteArray before = file_bytes(path);
    QVERIFY(!before.isEmpty());
    // Cleared so the check at the end shows that the refused save did not set a path.
    _window->current_file_path.clear();

    _window->tab_widget->setTabText(0, sheet_name);
    if (!second_name.isEmpty())
        _window->add_new_sheet(second_name);
    // The item is created if it is absent, then given the row's text.
    _window
        ->_get_or_create_styled_item(5, 5,
                                     qobject_cast<SheetWidget *>(_window->tab_widget->widget(0)))
        ->setText(text);
    QString message;
    close_next_message_box(&message);
    _window->_perform_save(path);
    QVERIFY2(message.startsWith(QStringLiteral("Не удалось сохранить файл:\n")),
             qPrintable(message));
    QVERIFY2(message.contains(sentence), qPrintable(message));
    // The file keeps its old bytes, and no other file is left next to it.
    QCOMPARE(file_bytes(path), before);
    QCOMPARE(folder_entries(_dir->path()), QStringList{QStringLiteral("kept.xlsx")});
    QVERIFY(_window->current_file_path.isEmpty());
    QVERIFY(!QApplication::overrideCursor());
}

void TestWorkbookFiles::unwritable_folder()
{
    // Root writes into any folder it may not; a pseudo file system refuses even root.
    QString path = QStringLiteral("/sys/gridora-test.xlsx");
    // Without root, a folder with mode 0555, which can be read and entered but not written, is
    // made and the file is placed inside it.
    if (::geteuid() != 0) {
        QDir(_dir->path()).mkdir(QStringLiteral("locked"));
        const QString locked = _dir->filePath(QStringLiteral("locked"));
        QVERIFY(::chmod(QFile::encodeName(locked), 0555) == 0);
        path = locked + QStringLiteral("/file.xlsx");
    }
    // A path set beforehand must survive the failed save.
    _window->current_file_path = QStringLiteral("/previous.xlsx");
    QString message;
    close_next_message_box(&message);
    _window->_perform_save(path);
    QVERIFY2(message.startsWith(QStringLiteral("Не удалось сохранить файл:\nНет прав на запись")),
             qPrintable(message));
    QCOMPARE(_window->current_file_path, QStringLiteral("/previous.xlsx"));
    QVERIFY(_window->statusBar()->currentMessage().isEmpty());
    QVERIFY(!QFile::exists(path));
}

void TestWorkbookFiles::save_keeps_mode_and_link()
{
    const QString real = _dir->filePath(QStringLiteral("real.xlsx"));
    const QString link = _dir->filePath(QStringLiteral("link.xlsx"));
    _window->_perform_save(real);
    // Mode 0640 is set on the real file, then a symbolic link to it is made.
    QVERIFY(::chmod(QFile::encodeName(real), 0640) == 0);
    QVERIFY(QFile::link(real, link));
    put(_window->current_sheet_widget(), QStringLiteral("A1"), QStringLiteral("through link"));
    // Saving through the link writes into its target. The link stays a link, and the target gets
    // the new content while keeping its mode.
    _window->_perform_save(link);
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(XlsxReader::read(real).sheets.at(0).value(0, 0), QStringLiteral("through link"));
    struct stat info;
    QVERIFY(::stat(QFile::encodeName(real), &info) == 0);
    // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the
    // file-type bits of st_mode.
    QCOMPARE(int(info.st_mode & 07777), 0640);
}

void TestWorkbookFiles::real_client_reads_saved_file()
{
    // GRIDORA_PYTHON is fixed when the build is configured. It is empty when no interpreter was
    // found.
    const QString python = QStringLiteral(GRIDORA_PYTHON);
    if (python.isEmpty())
        QSKIP("No Python 3 was found when the build was configured: openpyxl cannot read the file");
    SheetWidget *first = _window->current_sheet_widget();
    put(first, QStringLiteral("A1"), QStringLiteral("4"));
    put(first, QStringLiteral("A2"), QStringLiteral("2.5"));
    // The leading zeros of 007 must keep it a string.
    put(first, QStringLiteral("A3"), QStringLiteral("007"));
    put(first, QStringLiteral("B1"), QStringLiteral("=A1*2"));
    // The second sheet's name holds a space, so it is quoted. The result is 4 + 2.5 + 10 = 16.5.
    put(first, QStringLiteral("B2"), QStringLiteral("=SUM(A1:A2)+'Лист 2'!A1"));
    put(first, QStringLiteral("B3"), QStringLiteral("=1/0"));
    put(first, QStringLiteral("B4"), QStringLiteral("=AVERAGE(A1:A2)"));
    put(first, QStringLiteral("C1"), QStringLiteral("Привет, мир"));
    _window->add_new_sheet(QStringLiteral("Лист 2"));
    put(_window->current_sheet_widget(), QStringLiteral("A1"), QStringLiteral("10"));
    const QString path = _dir->filePath(QStringLiteral("client.xlsx"));
    _window->_perform_save(path);
    // The shown texts are taken after the save, to compare with the values cached in the file.
    const QString shown_b1 = shown(first, QStringLiteral("B1"));
    const QString shown_b2 = shown(first, QStringLiteral("B2"));
    const QString shown_b3 = shown(first, QStringLiteral("B3"));

    QProcess process;
    process.start(
        python,
        {test_support::source_file(QStringLiteral("tests/data/read_with_openpyxl.py")), path});
    // Waits up to 60 seconds for the script.
    QVERIFY(process.waitForFinished(60000));
    // The test treats exit code 77 as the script's sign that openpyxl is missing.
    if (process.exitCode() == 77)
        QSKIP("openpyxl is not installed: it cannot read the file");
    QCOMPARE(process.exitCode(), 0);
    const QString result = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    const QString error_output = QString::fromUtf8(process.readAllStandardError());
    QVERIFY2(!result.isEmpty(), qPrintable(error_output));
    // A key sheet!cell/0 holds the cell as stored and sheet!cell/1 its cached value. Each is an
    // array of a type letter and a value: n number, s string, f formula, e error.
    const QJsonObject cells = QJsonDocument::fromJson(result.toUtf8()).object();
    const auto value = [&cells](const QString &key) { return cells.value(key).toArray(); };

    QCOMPARE(cells.value("sheets").toArray(), QJsonArray({"Лист1", "Лист 2"}));
    QCOMPARE(value("Лист1!A1/0"), QJsonArray({"n", 4}));
    QCOMPARE(value("Лист1!A2/0"), QJsonArray({"n", 2.5}));
    QCOMPARE(value("Лист1!A3/0"), QJsonArray({"s", "007"}));
    QCOMPARE(value("Лист1!C1/0"), QJsonArray({"s", "Привет, мир"}));
    QCOMPARE(value("Лист 2!A1/0"), QJsonArray({"n", 10}));
    QCOMPARE(value("Лист1!B1/0"), QJsonArray({"f", "=A1*2"}));
    QCOMPARE(value("Лист1!B2/0"), QJsonArray({"f", "=SUM(A1:A2)+'Лист 2'!A1"}));
    QCOMPARE(value("Лист1!B3/0"), QJsonArray({"f", "=1/0"}));
    QCOMPARE(value("Лист1!B4/0"), QJsonArray({"f", "=AVERAGE(A1:A2)"}));
    // The cached values are the ones the editor computed.
    QCOMPARE(value("Лист1!B1/1").at(1).toDouble(), shown_b1.toDouble());
    // Compared as doubles, so 8 and 16.5 match however the file writes their digits.
    QCOMPARE(value("Лист1!B2/1").at(1).toDouble(), shown_b2.toDouble());
    // An error is cached as the code other programs know, "#ERROR!" being the editor's own.
    QCOMPARE(value("Лист1!B3/1"), QJsonArray({"e", "#DIV/0!"}));
    // The editor's own texts: 4 × 2, the sum across sheets, and its error marker.
    QCOMPARE(shown_b1, QStringLiteral("8"));
    QCOMPARE(shown_b2, QStringLiteral("16.5"));
    QCOMPARE(shown_b3, QStringLiteral("#ERROR!"));
}

// Supplies main. The methods defined below still belong to the class declared above.
QTEST_MAIN(TestWorkbookFiles)
#include "tst_workbookfiles.moc"

void TestWorkbookFiles::save_releasing_cells_writes_the_same_file()
{
    // Formulas of every kind of result, reading cells of rows saved (and released) before
    // theirs, of a later row, and of the other sheet; styles; an empty cell inside the grid.
    SheetWidget *first = _window->current_sheet_widget();
    put(first, QStringLiteral("A1"), QStringLiteral("4"));
    put(first, QStringLiteral("B1"), QStringLiteral("текст"));
    // A2 gives 8, B2 the text with ! appended, C2 true because 4 > 3, and D2 an error: one result
    // of each kind.
    put(first, QStringLiteral("A2"), QStringLiteral("=A1*2"));
    put(first, QStringLiteral("B2"), QStringLiteral("=B1&\"!\""));
    put(first, QStringLiteral("C2"), QStringLiteral("=A1>3"));
    put(first, QStringLiteral("D2"), QStringLiteral("=1/0"));
    put(first, QStringLiteral("E2"), QStringLiteral("=SUM(A1:A5)+'Лист 2'!A1"));
    // A3 reads A5, a row that is saved after its own, giving 0.1 + 1 = 1.1.
    put(first, QStringLiteral("A3"), QStringLiteral("=A5+1"));
    put(first, QStringLiteral("A5"), QStringLiteral("0.1"));
    set_style(first, QStringLiteral("B1"), QStringLiteral("bold"), true);
    // A style on C4, which has no value, puts an empty but styled cell inside the grid.
    set_style(first, QStringLiteral("C4"), QStringLiteral("bg_color"), QStringLiteral("#ffcc00"));
    _window->add_new_sheet(QStringLiteral("Лист 2"));
    SheetWidget *second = _window->current_sheet_widget();
    put(second, QStringLiteral("A1"), QStringLiteral("10"));
    // Reads A3 of the first sheet times its own A1, 1.1 × 10.
    put(second, QStringLiteral("B1"), QStringLiteral("=Лист1!A3*A1"));

    const QString kept = _dir->filePath(QStringLiteral("kept.xlsx"));
    const QString released = _dir->filePath(QStringLiteral("released.xlsx"));
    QString failure;
    // The kept save must come first. The released save leaves the sheets without items, as the
    // loop at the end checks, so nothing saved after it would have the cells.
    QVERIFY(WorkbookFiles::save_quietly(*_window, kept, &failure));
    QVERIFY(WorkbookFiles::save_quietly(*_window, released, &failure,
                                        WorkbookFiles::SavedCells::released));
    QCOMPARE(failure, QString());

    XlsxPackage kept_file = XlsxPackage::open_file(kept);
    XlsxPackage released_file = XlsxPackage::open_file(released);
    for (const char *part : {"xl/worksheets/sheet1.xml", "xl/worksheets/sheet2.xml",
                             "xl/sharedStrings.xml", "xl/styles.xml", "xl/workbook.xml"}) {
        // Each part is read whole, up to 1 << 20 bytes (1 MiB). It must exist and look like XML
        // before the released file's part is compared with it byte for byte.
        const auto expected = kept_file.read_whole(QLatin1String(part), 1 << 20);
        QVERIFY2(expected && expected->contains("<"), part);
        QCOMPARE(released_file.read_whole(QLatin1String(part), 1 << 20), expected);
    }
    // After the released save, no cell of either sheet has an item left.
    for (SheetWidget *sheet : {first, second}) {
        for (int row = 0; row < sheet->rowCount(); ++row) {
            for (int col = 0; col < sheet->columnCount(); ++col)
                QVERIFY(!sheet->item(row, col));
        }
    }
}

namespace {
// Every non-empty cell of a workbook as openpyxl reads it ("sheet!cell/0" → [type, value]); an
// empty object when openpyxl cannot be run.
QJsonObject openpyxl_cells(const QString &path)
{
    // No interpreter, a timeout or any nonzero exit code, 77 for a missing openpyxl included,
    // gives the empty object.
    const QString python = QStringLiteral(GRIDORA_PYTHON);
    if (python.isEmpty())
        return {};
    QProcess process;
    process.start(
        python,
        {test_support::source_file(QStringLiteral("tests/data/read_with_openpyxl.py")), path});
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return {};
    return QJsonDocument::fromJson(process.readAllStandardOutput()).object();
}
} // namespace

void TestWorkbookFiles::numbers_stay_numbers()
{
    // Numbers as the most widely used spreadsheet program writes them, in 17 digits where the
    // double needs them, beside a text of digits that no double holds.
    const QString input = _dir->filePath(QStringLiteral("seventeen.xlsx"));
    QFile file(input);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // A1 to A3 are numbers written with up to 17 significant digits, and A4 is an inline string of
    // 18 digits.
    file.write(test_support::workbook_with_sheet(
        "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
        "<row r=\"1\"><c r=\"A1\"><v>19444.444444444445</v></c></row>"
        "<row r=\"2\"><c r=\"A2\"><v>0.13079200000000002</v></c></row>"
        "<row r=\"3\"><c r=\"A3\"><v>1.2345678901234568E+17</v></c></row>"
        "<row r=\"4\"><c r=\"A4\" t=\"inlineStr\"><is><t>123456789012345678</t></is></c></row>"
        "</sheetData></worksheet>"));
    file.close();
    QVERIFY(WorkbookFiles::open(*_window, input));
    SheetWidget *sheet = _window->current_sheet_widget();
    // The shown text keeps every digit of the stored number.
    QCOMPARE(shown(sheet, QStringLiteral("A1")), QStringLiteral("19444.444444444445"));
    // Typed by the user: the same rule holds for texts that were never in a file.
    put(sheet, QStringLiteral("B1"), QStringLiteral("0.30000000000000004"));
    // 2.50 is a number and comes back as 2.5. 007 stays a string because of its leading zeros.
    put(sheet, QStringLiteral("B2"), QStringLiteral("2.50"));
    put(sheet, QStringLiteral("B3"), QStringLiteral("007"));
    put(sheet, QStringLiteral("B4"), QStringLiteral("=A1+A2"));
    const QString saved = _dir->filePath(QStringLiteral("saved.xlsx"));
    QVERIFY(WorkbookFiles::save(*_window, saved));

    // What our own reader gets back: the same texts, the one with trailing zeros as its number.
    const SheetData back = XlsxReader::read(saved).sheets.at(0);
    QCOMPARE(back.value(0, 0), QStringLiteral("19444.444444444445"));
    QCOMPARE(back.value(1, 0), QStringLiteral("0.13079200000000002"));
    // The exponent comes back in lower case: 1.2345678901234568E+17 reads as
    // 1.2345678901234568e+17.
    QCOMPARE(back.value(2, 0), QStringLiteral("1.2345678901234568e+17"));
    // 123456789012345678 exceeds 2^53, past which a double cannot hold every integer, so it must
    // stay text.
    QCOMPARE(back.value(3, 0), QStringLiteral("123456789012345678"));
    QCOMPARE(back.value(0, 1), QStringLiteral("0.30000000000000004"));
    QCOMPARE(back.value(1, 1), QStringLiteral("2.5"));

    // The expected type and value for each entry of cells, matched by position.
    const QJsonArray expected_types{"n", "n", "n", "s", "n", "n", "s"};
    const QJsonArray expected_values{19444.444444444445,
                                     0.13079200000000002,
                                     1.2345678901234568e+17,
                                     "123456789012345678",
                                     0.30000000000000004,
                                     2.5,
                                     "007"};
    const QStringList cells{"A1", "A2", "A3", "A4", "B1", "B2", "B3"};
    // exact: the reader gives every digit; LibreOffice writes its numbers in 15 digits.
    const auto check = [&](const QJsonObject &read, const QString &reader, bool exact) {
        for (int i = 0; i < cells.size(); ++i) {
            const QJsonArray cell
                = read.value(QStringLiteral("Лист1!%1/0").arg(cells.at(i))).toArray();
            const QByteArray seen = QJsonDocument(cell).toJson(QJsonDocument::Compact);
            const QJsonValue value = expected_values.at(i);
            // This parses as (exact || !value.isDouble()) ? equality : ratio test. Strings, and
            // every value from an exact reader, must be equal; a double from an inexact reader may
            // differ by a relative 1e-14.
            const bool same
                = cell.at(0) == expected_types.at(i)
                  && (exact || !value.isDouble()
                          ? cell.at(1) == value
                          : std::abs(cell.at(1).toDouble() / value.toDouble() - 1) < 1e-14);
            QVERIFY2(same, qPrintable(reader + " " + cells.at(i) + " " + seen));
        }
        // The cached sum keeps every digit too.
        if (exact)
            QCOMPARE(read.value(QStringLiteral("Лист1!B4/1")).toArray().at(1).toDouble(),
                     19444.444444444445 + 0.13079200000000002);
    };
    const QJsonObject by_openpyxl = openpyxl_cells(saved);
    // Skipping here also skips the LibreOffice round trip, whose output is read with openpyxl too.
    if (by_openpyxl.isEmpty())
        QSKIP("openpyxl (python3-openpyxl) cannot be run: the saved file is not checked");
    check(by_openpyxl, QStringLiteral("openpyxl"), true);

    // LibreOffice reads the file and writes it again: a text it read would stay a text.
    const QString office = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (office.isEmpty())
        QSKIP("LibreOffice (libreoffice-calc-nogui) is not installed");
    // The conversion writes its file into this folder under the input's base name, saved.xlsx.
    const QString out = _dir->filePath(QStringLiteral("office"));
    QProcess process;
    // A profile inside the temporary folder keeps the conversion apart from any user profile, and
    // --headless runs it without a window.
    process.start(office,
                  {QStringLiteral("-env:UserInstallation=file://") + _dir->filePath("profile"),
                   QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                   QStringLiteral("xlsx"), QStringLiteral("--outdir"), out, saved});
    // Up to 180 seconds for the conversion.
    QVERIFY(process.waitForFinished(180000));
    // Not exact: numbers are compared by ratio, and the cached sum in B4 is not checked.
    check(openpyxl_cells(out + QStringLiteral("/saved.xlsx")), QStringLiteral("LibreOffice"),
          false);
}
