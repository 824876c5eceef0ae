/*
 * Tests how sheet layout is converted, read from xlsx files, shown in the window, changed through
 * undoable commands and written back. The layout covered is column widths, row heights, hidden
 * rows and columns, merged ranges, frozen panes, notes, links and sheet visibility. Each test gets
 * a new 900 by 600 window from init, which cleanup deletes, and a fresh temporary directory for
 * saved files. Reading and writing go through XlsxReader and WorkbookFiles, and the round trip
 * compares layouts as an external openpyxl script sees them before and after saving. Modal
 * questions and menus are answered by test_support helpers armed before the action that opens
 * them.
 */
#include "app/frozenpanes.h"
#include "app/layoutactions.h"
#include "app/workbookfiles.h"
#include "editing/mergedranges.h"
#include "files/sheetlayoutreader.h"
#include "files/xlsxreader.h"
#include "sheettesthelpers.h"
#include "support/modaldialogs.h"
#include "support/openpyxlreader.h"
#include "support/testfiles.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QHeaderView>
#include <QHelpEvent>
#include <QInputDialog>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolTip>
#include <QtTest>

#include <memory>

using namespace sheet_test;

namespace {
QString layout_fixture(const QString &name)
{
    // Path of a file among the layout fixtures in the source tree, whether a workbook or the
    // openpyxl script.
    return test_support::source_file(QStringLiteral("tests/data/xlsx/layout/") + name);
}

SheetLayout::Range range_of(const QString &text)
{
    SheetLayout::Range range;
    // qFatal ends the whole run, so a mistyped range stops everything instead of yielding an empty
    // range.
    if (!SheetLayoutReader::parse_range(text, &range))
        qFatal("not a range: %s", qPrintable(text));
    return range;
}

QStringList names_of(const QVector<SheetLayout::Range> &ranges)
{
    QStringList names;
    for (const SheetLayout::Range &range : ranges)
        names.append(SheetLayoutReader::range_name(range));
    return names;
}

// The workbook's layout as openpyxl reads it, or a null object with the reason in `missing`.
QJsonObject openpyxl_layout(const QString &path, QString *missing)
{
    // Runs read_layout.py on the workbook with the Python named by GRIDORA_PYTHON; callers skip
    // the test when `missing` is filled.
    return test_support::script_json(QStringLiteral(GRIDORA_PYTHON),
                                     layout_fixture(QStringLiteral("read_layout.py")), path,
                                     missing);
}

// The point on a header's viewport at the far border of a section.
QPoint border_of(QHeaderView *header, int section)
{
    // Position plus size is the first pixel of the next section, so one is taken off: a section at
    // 64 that is 64 wide gives 127. The other coordinate is the middle of the header.
    const int edge = header->sectionViewportPosition(section) + header->sectionSize(section) - 1;
    return header->orientation() == Qt::Horizontal ? QPoint(edge, header->height() / 2)
                                                   : QPoint(header->width() / 2, edge);
}
} // namespace

// Takes the links that the desktop would open.
class OpenedLinks : public QObject
{
    Q_OBJECT

public:
    // Every URL passed to open, in order; an empty list means nothing was opened.
    QList<QUrl> urls;

public slots:
    // This is a public slot because QDesktopServices::setUrlHandler calls the handler by its
    // method name through the meta-object system.
    void open(const QUrl &url) { urls.append(url); }
};

class TestLayout : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void widths_and_heights_convert_data();
    void widths_and_heights_convert();
    void every_pixel_width_survives_the_file();
    void reads_the_layout_of_a_workbook();
    void clamps_and_drops_what_lies_outside_the_format();
    void opened_workbook_shows_its_layout();
    void round_trip_keeps_every_attribute_data();
    void round_trip_keeps_every_attribute();
    void changed_sizes_are_saved_in_the_file_units();

    void dragging_a_border_is_one_command();
    void double_click_on_a_border_fits_the_column();
    void header_menus_hide_and_show_data();
    void header_menus_hide_and_show();

    void merging_asks_before_dropping_values_data();
    void merging_asks_before_dropping_values();
    void splitting_and_undo();
    void merges_follow_rows_data();
    void merges_follow_rows();
    void inserted_and_deleted_rows_move_the_spans();
    void paste_over_part_of_a_merge_is_refused();

    void freezing_toggles_and_is_saved();
    void notes_are_added_shown_and_removed();
    void ctrl_click_opens_only_web_and_mail_links_data();
    void ctrl_click_opens_only_web_and_mail_links();
    void hidden_sheet_is_shown_on_request();

private:
    // Opens a workbook without dialogs and fails the test with the reason if it cannot.
    void _open(const QString &path);

    // Owned here: created in init and deleted in cleanup.
    AdvancedGridoraApp *_window = nullptr;
    // The sheet that was current when the window was made; tests that open a file fetch the
    // current sheet again.
    SheetWidget *_sheet = nullptr;
    // A new directory for each test, so saved files from different tests never meet.
    std::unique_ptr<QTemporaryDir> _dir;
};

void TestLayout::init()
{
    _window = new AdvancedGridoraApp;
    _window->resize(900, 600);
    _window->show();
    // Header clicks, grabs and tooltips below need the window exposed first.
    QVERIFY(QTest::qWaitForWindowExposed(_window));
    _sheet = _window->current_sheet_widget();
    _dir = std::make_unique<QTemporaryDir>();
}

void TestLayout::cleanup()
{
    delete _window;
    _window = nullptr;
}

void TestLayout::_open(const QString &path)
{
    QString failure;
    QVERIFY2(WorkbookFiles::open_quietly(*_window, path, &failure), qPrintable(failure));
}

void TestLayout::widths_and_heights_convert_data()
{
    QTest::addColumn<double>("width");
    QTest::addColumn<int>("pixels");
    QTest::addColumn<double>("points");
    QTest::addColumn<int>("row_pixels");
    // Widths as files hold them for the default font; 9.140625 is the width of a default
    // column (64 pixels), 0 that of a column without room.
    QTest::newRow("default") << 9.140625 << 64 << 15.0 << 20;
    QTest::newRow("wide") << 20.0 << 140 << 30.0 << 40;
    QTest::newRow("narrow") << 1.0 << 7 << 7.5 << 10;
    QTest::newRow("none") << 0.0 << 0 << 0.0 << 0;
    QTest::newRow("beyond the format") << 300.0 << 1785 << 1000.0 << 545;
}

void TestLayout::widths_and_heights_convert()
{
    QFETCH(double, width);
    QFETCH(int, pixels);
    QFETCH(double, points);
    QFETCH(int, row_pixels);
    QCOMPARE(SheetLayout::width_pixels(width), pixels);
    QCOMPARE(SheetLayout::height_pixels(points), row_pixels);
}

void TestLayout::every_pixel_width_survives_the_file()
{
    // Every whole pixel width up to the limit must come out unchanged after conversion to the
    // file's width and back, so no size drifts across saves.
    for (int pixels = 1; pixels <= 1785; ++pixels)
        QCOMPARE(SheetLayout::width_pixels(SheetLayout::file_width(pixels)), pixels);
    // The default 64-pixel column is written as exactly the width the data table gives for the
    // default column.
    QCOMPARE(SheetLayout::file_width(64), 9.140625);
    // Heights are checked the same way, up to 545 pixels.
    for (int pixels = 1; pixels <= 545; ++pixels)
        QCOMPARE(SheetLayout::height_pixels(SheetLayout::file_height(pixels)), pixels);
}

void TestLayout::reads_the_layout_of_a_workbook()
{
    // The fixture has four sheets with the second active. Sheet 0 carries one of each layout item,
    // and sheets 2 and 3 are hidden and very hidden.
    const WorkbookData workbook = XlsxReader::read(layout_fixture("openpyxl_layout.xlsx"));
    QCOMPARE(workbook.sheets.size(), 4);
    QCOMPARE(workbook.active_sheet, 1);
    const SheetLayout &layout = workbook.sheets.at(0).layout;
    QCOMPARE(layout.columns.size(), 4);
    QCOMPARE(layout.columns.at(1).first, 1);
    QCOMPARE(layout.columns.at(1).width, 13.5);
    QVERIFY(layout.columns.at(3).hidden);
    QCOMPARE(layout.rows.size(), 3);
    QCOMPARE(layout.rows.at(0).height, 30.0);
    QVERIFY(layout.rows.at(2).hidden);
    QCOMPARE(names_of(layout.merges), QStringList({"A1:D1", "A7:B8"}));
    QCOMPARE(layout.frozen_rows, 2);
    QCOMPARE(layout.frozen_columns, 1);
    QCOMPARE(layout.tab_color, QString("0070C0"));
    QCOMPARE(layout.notes.size(), 1);
    QCOMPARE(layout.notes.at(0).text, QString("Проверено"));
    QCOMPARE(layout.notes.at(0).author, QString("Анна"));
    QCOMPARE(layout.links.size(), 2);
    QCOMPARE(layout.links.at(0).url, QString("https://example.org/sever"));
    // The second link points inside the workbook: it has a location and no URL.
    QCOMPARE(layout.links.at(1).location, QString("'Данные'!A1"));
    QVERIFY(layout.links.at(1).url.isEmpty());
    QCOMPARE(layout.validations.size(), 2);
    QCOMPARE(layout.validations.at(0).formula1, QString("\"Север,Юг,Запад\""));
    QCOMPARE(layout.conditional_rules.size(), 2);
    QCOMPARE(layout.conditional_rules.at(0).fill_color, QString("FFC7CE"));
    QVERIFY(layout.conditional_rules.at(0).bold);
    QVERIFY(layout.has_autofilter);
    QCOMPARE(SheetLayoutReader::range_name(layout.autofilter), QString("A2:C5"));
    QCOMPARE(workbook.sheets.at(2).layout.visibility, SheetLayout::Visibility::hidden);
    QCOMPARE(workbook.sheets.at(3).layout.visibility, SheetLayout::Visibility::very_hidden);
    // Both readers of sheet parts read the layout alike.
    const WorkbookData general = XlsxReader::read(layout_fixture("openpyxl_layout.xlsx"), nullptr,
                                                  XlsxReader::SheetReading::general_only);
    const SheetLayout &other = general.sheets.at(0).layout;
    QCOMPARE(names_of(other.merges), names_of(layout.merges));
    QCOMPARE(other.columns.size(), layout.columns.size());
    QCOMPARE(other.rows.size(), layout.rows.size());
    QCOMPARE(other.validations.at(1).formula2, layout.validations.at(1).formula2);
    QCOMPARE(other.conditional_rules.at(1).formula, QString("C3>0.5"));
}

void TestLayout::clamps_and_drops_what_lies_outside_the_format()
{
    for (const auto reading :
         {XlsxReader::SheetReading::plain_short_way, XlsxReader::SheetReading::general_only}) {
        const WorkbookData workbook
            = XlsxReader::read(layout_fixture("bad_layout.xlsx"), nullptr, reading);
        const SheetData &sheet = workbook.sheets.at(0);
        // A width or height over the format's limit is clamped to the maximum, not dropped.
        QCOMPARE(sheet.layout.columns.at(0).width, SheetLayout::max_column_width);
        QCOMPARE(sheet.layout.columns.at(1).width, 12.0);
        QCOMPARE(sheet.layout.rows.at(0).height, SheetLayout::max_row_height);
        // B2:C3 overlaps A1:B2, XFD1:XFF2 reaches past the grid, G1:G1 is one cell.
        QCOMPARE(names_of(sheet.layout.merges), QStringList({"A1:B2", "D4:E5"}));
        QCOMPARE(sheet.value(0, 0), QString("a"));
        QCOMPARE(sheet.value(5, 5), QString("c"));
    }
    // Earlier ranges win. C3:D4 shares C3 with A1:C3 and B4:B6 shares B5 with A5:B5, so both later
    // ranges are dropped while E1:E9 stays.
    QCOMPARE(names_of(SheetLayoutReader::sound_merges({range_of("A1:C3"), range_of("C3:D4"),
                                                       range_of("A5:B5"), range_of("B4:B6"),
                                                       range_of("E1:E9")})),
             QStringList({"A1:C3", "A5:B5", "E1:E9"}));
}

void TestLayout::opened_workbook_shows_its_layout()
{
    _open(layout_fixture("openpyxl_layout.xlsx"));
    QTabWidget *tabs = _window->tab_widget;
    // The saved active sheet becomes the current tab, and the hidden and very hidden sheets get no
    // visible tab.
    QCOMPARE(tabs->currentIndex(), 1);
    QVERIFY(tabs->isTabVisible(0));
    QVERIFY(!tabs->isTabVisible(2));
    QVERIFY(!tabs->isTabVisible(3));
    QVERIFY(!tabs->tabIcon(0).isNull());
    auto *report = qobject_cast<SheetWidget *>(tabs->widget(0));
    QCOMPARE(report->columnWidth(0), 140);
    QCOMPARE(report->columnWidth(1), SheetLayout::width_pixels(13.5));
    QCOMPARE(report->columnWidth(3), 64);
    QVERIFY(report->isColumnHidden(4));
    QCOMPARE(report->rowHeight(0), 40);
    QCOMPARE(report->rowHeight(3), 30);
    QVERIFY(report->isRowHidden(5));
    // Merges become spans on their top-left cells: A1:D1 spans four columns from (0,0), and A7:B8
    // spans two rows and two columns from (6,0).
    QCOMPARE(report->columnSpan(0, 0), 4);
    QCOMPARE(report->rowSpan(6, 0), 2);
    QCOMPARE(report->columnSpan(6, 0), 2);
    // The two frozen rows and one frozen column are shown by three extra views.
    FrozenPanes *panes = FrozenPanes::of(report);
    QCOMPARE(panes->rows(), 2);
    QCOMPARE(panes->columns(), 1);
    QVERIFY(panes->top_view() && panes->left_view() && panes->corner_view());
}

void TestLayout::round_trip_keeps_every_attribute_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::newRow("openpyxl") << "openpyxl_layout.xlsx";
    QTest::newRow("LibreOffice") << "libreoffice_layout.xlsx";
}

void TestLayout::round_trip_keeps_every_attribute()
{
    QFETCH(QString, fixture);
    const QString source = layout_fixture(fixture);
    QString missing;
    const QJsonObject before = openpyxl_layout(source, &missing);
    // Without Python or openpyxl the test is skipped with the script's reason instead of failing.
    if (!missing.isEmpty())
        QSKIP(qPrintable(missing));
    _open(source);
    const QString saved = _dir->filePath(QStringLiteral("saved.xlsx"));
    QString failure;
    QVERIFY2(WorkbookFiles::save_quietly(*_window, saved, &failure), qPrintable(failure));
    const QJsonObject after = openpyxl_layout(saved, &missing);
    QCOMPARE(after.value("active"), before.value("active"));
    const QJsonObject sheets_before = before.value("sheets").toObject();
    const QJsonObject sheets_after = after.value("sheets").toObject();
    // Both sides must hold the same sheet names before each sheet is compared.
    QCOMPARE(sheets_after.keys(), sheets_before.keys());
    for (const QString &sheet : sheets_before.keys()) {
        const QJsonObject one = sheets_before.value(sheet).toObject();
        const QJsonObject other = sheets_after.value(sheet).toObject();
        for (const QString &key : one.keys()) {
            // Each key is wrapped with its value into compact JSON, so a mismatch message shows
            // the key and both values side by side.
            const QByteArray was
                = QJsonDocument(QJsonObject{{key, one.value(key)}}).toJson(QJsonDocument::Compact);
            const QByteArray is = QJsonDocument(QJsonObject{{key, other.value(key)}})
                                      .toJson(QJsonDocument::Compact);
            QVERIFY2(was == is, qPrintable(sheet + ": " + was + " became " + is));
        }
    }
}

void TestLayout::changed_sizes_are_saved_in_the_file_units()
{
    // Width of an untouched column, used to check that the reopened sheet keeps its default.
    const int standard = _sheet->columnWidth(0);
    _sheet->setColumnWidth(2, 150);
    _sheet->setRowHeight(3, 32);
    _sheet->setColumnHidden(5, true);
    const QString saved = _dir->filePath(QStringLiteral("sizes.xlsx"));
    QString failure;
    QVERIFY2(WorkbookFiles::save_quietly(*_window, saved, &failure), qPrintable(failure));
    const SheetLayout layout = XlsxReader::read(saved).sheets.at(0).layout;
    bool found = false;
    for (const SheetLayout::Columns &columns : layout.columns) {
        // A column entry may cover a run of columns, so the entry holding column 2 is found
        // through its first and last.
        if (columns.first <= 2 && columns.last >= 2) {
            QCOMPARE(columns.width, SheetLayout::file_width(150));
            found = true;
        }
        if (columns.first <= 5 && columns.last >= 5)
            QVERIFY(columns.hidden);
    }
    QVERIFY(found);
    bool row_found = false;
    for (const SheetLayout::Row &row : layout.rows) {
        if (row.row == 3) {
            // 32 pixels are saved as 24 points, three quarters of the pixel height.
            QCOMPARE(row.height, 24.0);
            row_found = true;
        }
    }
    QVERIFY(row_found);
    // Opened again, the sheet looks as it did.
    _open(saved);
    SheetWidget *again = _window->current_sheet_widget();
    QCOMPARE(again->columnWidth(2), 150);
    QCOMPARE(again->columnWidth(0), standard);
    QCOMPARE(again->rowHeight(3), 32);
    QVERIFY(again->isColumnHidden(5));
}

void TestLayout::dragging_a_border_is_one_command()
{
    QHeaderView *header = _sheet->horizontalHeader();
    const int before = _sheet->columnWidth(1);
    // The count before the drag, used to prove that the whole drag adds exactly one command.
    const int pushed = _window->undo_stack->count();
    const QPoint start = border_of(header, 1);
    QTest::mousePress(header->viewport(), Qt::LeftButton, Qt::NoModifier, start);
    // Five 10-pixel moves are sent with the left button held, then the release lands at 50 pixels.
    // The stack must grow by one, not by one per move.
    for (int step = 1; step <= 5; ++step) {
        QMouseEvent move(QEvent::MouseMove, start + QPoint(step * 10, 0), Qt::LeftButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(header->viewport(), &move);
    }
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, Qt::NoModifier, start + QPoint(50, 0));
    QCOMPARE(_sheet->columnWidth(1), before + 50);
    QCOMPARE(_window->undo_stack->count(), pushed + 1);
    QCOMPARE(_window->undo_stack->undoText(), QString("Ширина столбца"));
    // Undo and redo restore the widths from before and after the whole drag.
    _window->undo_stack->undo();
    QCOMPARE(_sheet->columnWidth(1), before);
    _window->undo_stack->redo();
    QCOMPARE(_sheet->columnWidth(1), before + 50);
}

void TestLayout::double_click_on_a_border_fits_the_column()
{
    // Sixty wide letters need far more than the default width, so the fit must more than triple
    // it.
    put(_sheet, "A1", QString(60, QLatin1Char('W')));
    QHeaderView *header = _sheet->horizontalHeader();
    const int before = _sheet->columnWidth(0);
    QTest::mouseDClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, border_of(header, 0));
    QVERIFY2(_sheet->columnWidth(0) > 3 * before,
             qPrintable(QString::number(_sheet->columnWidth(0))));
    QCOMPARE(_window->undo_stack->undoText(), QString("Автоподбор ширины столбца"));
    _window->undo_stack->undo();
    QCOMPARE(_sheet->columnWidth(0), before);
    // An empty column takes the default width.
    _sheet->setColumnWidth(3, 200);
    QTest::mouseDClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, border_of(header, 3));
    QCOMPARE(_sheet->columnWidth(3), header->defaultSectionSize());
}

void TestLayout::header_menus_hide_and_show_data()
{
    QTest::addColumn<bool>("columns");
    QTest::newRow("columns") << true;
    QTest::newRow("rows") << false;
}

void TestLayout::header_menus_hide_and_show()
{
    QFETCH(bool, columns);
    QHeaderView *header = columns ? _sheet->horizontalHeader() : _sheet->verticalHeader();
    // The checks and the menu work the same for columns and rows; only the header and the axis
    // differ.
    const auto hidden = [&](int section) {
        return columns ? _sheet->isColumnHidden(section) : _sheet->isRowHidden(section);
    };
    const auto menu_at = [&](int section, const QString &entry) {
        // The menu chooser is armed before the context menu event, because the menu opens during
        // that event.
        test_support::choose_in_next_menu(entry);
        // The event goes to the middle of the section, built from its viewport position and size
        // across the header's thickness.
        const QRect rect = columns ? QRect(header->sectionViewportPosition(section), 0,
                                           header->sectionSize(section), header->height())
                                   : QRect(0, header->sectionViewportPosition(section),
                                           header->width(), header->sectionSize(section));
        QContextMenuEvent event(QContextMenuEvent::Mouse, rect.center(),
                                header->viewport()->mapToGlobal(rect.center()));
        QApplication::sendEvent(header->viewport(), &event);
    };
    // The size before hiding, used to check that showing restores it.
    const int size = header->sectionSize(2);
    menu_at(2, QStringLiteral("Скрыть"));
    QVERIFY(hidden(2));
    QVERIFY(!hidden(1) && !hidden(3));
    QCOMPARE(_window->undo_stack->undoText(),
             columns ? QString("Скрытие столбцов") : QString("Скрытие строк"));
    // A hidden section has no header: the one beside it shows it.
    menu_at(3, QStringLiteral("Показать"));
    QVERIFY(!hidden(2));
    QCOMPARE(header->sectionSize(2), size);
    // Two undos: the first hides section 2 again, and the second undoes the hiding itself.
    _window->undo_stack->undo();
    QVERIFY(hidden(2));
    _window->undo_stack->undo();
    QVERIFY(!hidden(2));
    QCOMPARE(header->sectionSize(2), size);
}

void TestLayout::merging_asks_before_dropping_values_data()
{
    QTest::addColumn<bool>("other_value");
    QTest::addColumn<bool>("accept");
    QTest::addColumn<bool>("merged");
    // When only B2 holds a value, merging drops nothing and asks nothing; when C3 is filled too,
    // the answer decides.
    QTest::newRow("only the top-left value: no question") << false << false << true;
    QTest::newRow("values dropped, accepted") << true << true << true;
    QTest::newRow("values dropped, refused") << true << false << false;
}

void TestLayout::merging_asks_before_dropping_values()
{
    QFETCH(bool, other_value);
    QFETCH(bool, accept);
    QFETCH(bool, merged);
    put(_sheet, "B2", "title");
    // B2 is made bold so the test sees the top-left cell keep its style as well as its value.
    set_style(_sheet, "B2", CellStyles::bold_key, true);
    if (other_value)
        put(_sheet, "C3", "gone");
    select(_sheet, "B2:D3");
    QString question;
    // The watcher must be armed before the action; it records the question and clicks OK or
    // Cancel.
    QTimer *watch = test_support::answer_next_modal([&](QWidget *dialog) {
        auto *box = qobject_cast<QMessageBox *>(dialog);
        question = box->text();
        box->button(accept ? QMessageBox::Ok : QMessageBox::Cancel)->click();
    });
    LayoutActions::of(_window)->merge_action->trigger();
    // When no question is asked the watcher is deleted, so it cannot answer a later dialog.
    if (!other_value)
        delete watch;
    QCOMPARE(!question.isEmpty(), other_value);
    // B2:D3 from (1,1) spans three columns and two rows.
    QCOMPARE(_sheet->columnSpan(1, 1), merged ? 3 : 1);
    QCOMPARE(_sheet->rowSpan(1, 1), merged ? 2 : 1);
    QCOMPARE(shown(_sheet, "B2"), QString("title"));
    QVERIFY(bold(_sheet, "B2"));
    if (other_value)
        QCOMPARE(shown(_sheet, "C3"), merged ? QString() : QString("gone"));
    if (!merged)
        return;
    QCOMPARE(names_of(_sheet->layout.merges), QStringList({"B2:D3"}));
    // Undo removes the merge and brings back the dropped value.
    _window->undo_stack->undo();
    QCOMPARE(_sheet->columnSpan(1, 1), 1);
    QVERIFY(_sheet->layout.merges.isEmpty());
    if (other_value)
        QCOMPARE(shown(_sheet, "C3"), QString("gone"));
}

void TestLayout::splitting_and_undo()
{
    // A1:B2 and D1:D4 are merged. Splitting B2:C2 touches only the first of them, through B2, so
    // only that merge goes.
    select(_sheet, "A1:B2");
    LayoutActions::of(_window)->merge_action->trigger();
    select(_sheet, "D1:D4");
    LayoutActions::of(_window)->merge_action->trigger();
    QCOMPARE(_sheet->layout.merges.size(), 2);
    select(_sheet, "B2:C2");
    LayoutActions::of(_window)->split_action->trigger();
    QCOMPARE(names_of(_sheet->layout.merges), QStringList({"D1:D4"}));
    QCOMPARE(_sheet->columnSpan(0, 0), 1);
    QCOMPARE(_sheet->rowSpan(0, 3), 4);
    QCOMPARE(_window->undo_stack->undoText(), QString("Разъединение ячеек"));
    _window->undo_stack->undo();
    QCOMPARE(_sheet->columnSpan(0, 0), 2);
    // Merged ranges are written and read back.
    const QString saved = _dir->filePath(QStringLiteral("merged.xlsx"));
    QString failure;
    QVERIFY2(WorkbookFiles::save_quietly(*_window, saved, &failure), qPrintable(failure));
    QCOMPARE(names_of(XlsxReader::read(saved).sheets.at(0).layout.merges),
             QStringList({"A1:B2", "D1:D4"}));
}

void TestLayout::merges_follow_rows_data()
{
    QTest::addColumn<bool>("insert");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("count");
    QTest::addColumn<QStringList>("after");
    const QStringList merges{"B2:C4"};
    // B2:C4 covers rows 1 to 3 counting from 0, and each data row gives the first row inserted or
    // deleted and how many. Inserting at the merge's top row moves the whole range, and inserting
    // inside stretches it. Deleting inside or at its top row shrinks it by one, and deleting every
    // row it covers removes it.
    QTest::newRow("insert above") << true << 0 << 2 << QStringList{"B4:C6"};
    QTest::newRow("insert at the top row") << true << 1 << 1 << QStringList{"B3:C5"};
    QTest::newRow("insert inside") << true << 2 << 3 << QStringList{"B2:C7"};
    // Row 4 lies below the range, so nothing moves.
    QTest::newRow("insert below") << true << 4 << 1 << QStringList{"B2:C4"};
    QTest::newRow("delete above") << false << 0 << 1 << QStringList{"B1:C3"};
    QTest::newRow("delete inside") << false << 2 << 1 << QStringList{"B2:C3"};
    QTest::newRow("delete the top row") << false << 1 << 1 << QStringList{"B2:C3"};
    QTest::newRow("delete all of it") << false << 0 << 5 << QStringList{};
}

void TestLayout::merges_follow_rows()
{
    QFETCH(bool, insert);
    QFETCH(int, position);
    QFETCH(int, count);
    QFETCH(QStringList, after);
    const QVector<SheetLayout::Range> merges{range_of("B2:C4")};
    QVector<int> rows;
    // Deletion takes explicit row indices, the consecutive rows from position: 0, 1, 2, 3, 4 in
    // the last case.
    for (int row = position; row < position + count; ++row)
        rows.append(row);
    QCOMPARE(names_of(insert ? MergedRanges::after_insertion(merges, position, count)
                             : MergedRanges::after_deletion(merges, rows)),
             after);
}

void TestLayout::inserted_and_deleted_rows_move_the_spans()
{
    select(_sheet, "B2:C3");
    LayoutActions::of(_window)->merge_action->trigger();
    // With A1 current, the inserted row goes above the merge and pushes it down one row.
    select(_sheet, "A1:A1");
    _sheet->insert_rows();
    QCOMPARE(names_of(_sheet->layout.merges), QStringList({"B3:C4"}));
    QCOMPARE(_sheet->rowSpan(2, 1), 2);
    QCOMPARE(_sheet->rowSpan(1, 1), 1);
    // A4 is now the bottom row of B3:C4. Deleting it may leave a one-row merge or none, and the
    // check accepts either.
    select(_sheet, "A4:A4");
    _sheet->delete_rows();
    QVERIFY(_sheet->layout.merges.isEmpty()
            || names_of(_sheet->layout.merges) == QStringList{"B3:C3"});
    // Each undo restores the merge as it stood before that step.
    _window->undo_stack->undo();
    QCOMPARE(names_of(_sheet->layout.merges), QStringList({"B3:C4"}));
    QCOMPARE(_sheet->rowSpan(2, 1), 2);
    _window->undo_stack->undo();
    QCOMPARE(names_of(_sheet->layout.merges), QStringList({"B2:C3"}));
    QCOMPARE(_sheet->rowSpan(1, 1), 2);
}

void TestLayout::paste_over_part_of_a_merge_is_refused()
{
    put(_sheet, "A5", "1");
    put(_sheet, "A6", "2");
    put(_sheet, "A7", "3");
    // A2:B3 is merged. The two-cell copy of A5:A6, pasted at A1, would cover A1:A2, only part of
    // that merge, so it is refused with a message and no command.
    select(_sheet, "A2:B3");
    LayoutActions::of(_window)->merge_action->trigger();
    select(_sheet, "A5:A6");
    _sheet->copy_cells();
    _sheet->setCurrentCell(0, 0);
    const int pushed = _window->undo_stack->count();
    QString message;
    test_support::close_next_message_box(&message);
    _sheet->paste_cells();
    QVERIFY(message.contains(QStringLiteral("объединённых")));
    QCOMPARE(_window->undo_stack->count(), pushed);
    QCOMPARE(shown(_sheet, "A1"), QString());
    // A block that covers the whole merged range goes in.
    select(_sheet, "A5:B7");
    // A5:B7 is three rows by two columns, so pasted at A1 it covers A1:B3, which includes all of
    // A2:B3.
    _sheet->copy_cells();
    _sheet->setCurrentCell(0, 0);
    _sheet->paste_cells();
    QCOMPARE(shown(_sheet, "A1"), QString("1"));
    QCOMPARE(shown(_sheet, "A2"), QString("2"));
}

void TestLayout::freezing_toggles_and_is_saved()
{
    // Current cell C4 (row 3, column 2) freezes the three rows above it and the two columns to its
    // left.
    _sheet->setCurrentCell(3, 2);
    QAction *freeze = LayoutActions::of(_window)->freeze_action;
    freeze->trigger();
    QVERIFY(freeze->isChecked());
    FrozenPanes *panes = FrozenPanes::of(_sheet);
    QCOMPARE(panes->rows(), 3);
    QCOMPARE(panes->columns(), 2);
    QVERIFY(panes->top_view()->isVisible());
    // The frozen views are exactly as tall or as wide as the frozen rows or columns at their
    // default sizes.
    QCOMPARE(panes->top_view()->height(), 3 * _sheet->rowHeight(0));
    QCOMPARE(panes->left_view()->width(), 2 * _sheet->columnWidth(0));
    // The frozen rows stay in view while the sheet scrolls down.
    put(_sheet, "A1", "head");
    _sheet->verticalScrollBar()->setValue(20);
    // The top view keeps row 0 in place while the left view scrolls with the sheet.
    QCOMPARE(panes->top_view()->verticalScrollBar()->value(), 0);
    QCOMPARE(panes->left_view()->verticalScrollBar()->value(), 20);
    QCOMPARE(panes->top_view()->indexAt(QPoint(5, 5)), _sheet->model()->index(0, 0));
    const QString saved = _dir->filePath(QStringLiteral("frozen.xlsx"));
    QString failure;
    QVERIFY2(WorkbookFiles::save_quietly(*_window, saved, &failure), qPrintable(failure));
    const SheetLayout layout = XlsxReader::read(saved).sheets.at(0).layout;
    QCOMPARE(layout.frozen_rows, 3);
    QCOMPARE(layout.frozen_columns, 2);
    // Triggering the action again unfreezes the sheet, and all three views are gone.
    freeze->trigger();
    QVERIFY(!freeze->isChecked());
    QVERIFY(!panes->top_view() && !panes->left_view() && !panes->corner_view());
}

void TestLayout::hidden_sheet_is_shown_on_request()
{
    // Sheets 2 and 3 of the fixture are hidden and very hidden.
    _open(layout_fixture("openpyxl_layout.xlsx"));
    QStringList offered;
    // The dialog lists both hidden sheets, the very hidden one included; the answer picks the
    // first.
    test_support::answer_next_modal([&](QWidget *dialog) {
        auto *input = qobject_cast<QInputDialog *>(dialog);
        offered = input->comboBoxItems();
        input->setTextValue(QStringLiteral("Скрытый"));
        input->accept();
    });
    LayoutActions::of(_window)->show_sheet_action->trigger();
    QCOMPARE(offered, QStringList({"Скрытый", "Совсем скрытый"}));
    QTabWidget *tabs = _window->tab_widget;
    QVERIFY(tabs->isTabVisible(2));
    QCOMPARE(tabs->currentIndex(), 2);
    // Showing one sheet leaves the other hidden.
    QVERIFY(!tabs->isTabVisible(3));
    const QString saved = _dir->filePath(QStringLiteral("shown.xlsx"));
    QString failure;
    QVERIFY2(WorkbookFiles::save_quietly(*_window, saved, &failure), qPrintable(failure));
    const WorkbookData workbook = XlsxReader::read(saved);
    // The shown sheet is saved as visible and active, while sheet 3 keeps its very hidden state.
    QCOMPARE(workbook.sheets.at(2).layout.visibility, SheetLayout::Visibility::visible);
    QCOMPARE(workbook.sheets.at(3).layout.visibility, SheetLayout::Visibility::very_hidden);
    QCOMPARE(workbook.active_sheet, 2);
}

void TestLayout::notes_are_added_shown_and_removed()
{
    // Current cell B2, where the note goes.
    _sheet->setCurrentCell(1, 1);
    test_support::answer_next_modal([](QWidget *dialog) {
        auto *input = qobject_cast<QInputDialog *>(dialog);
        input->setTextValue(QStringLiteral("Проверить сумму"));
        input->accept();
    });
    LayoutActions::of(_window)->note_action->trigger();
    QCOMPARE(_sheet->layout.notes.size(), 1);
    QCOMPARE(_window->undo_stack->undoText(), QString("Изменение примечания"));
    // A red corner at the cell's top right, and the note as its tooltip.
    QApplication::processEvents();
    const QRect cell = _sheet->visualRect(_sheet->model()->index(1, 1));
    // The cell rectangle is in viewport coordinates, so the viewport's offset inside the sheet is
    // added. One pixel in from the top right corner must be red, while the point 20 pixels left
    // and 10 down must not be, so the mark stays small.
    const QPoint corner
        = _sheet->viewport()->geometry().topLeft() + cell.topRight() + QPoint(-1, 1);
    const QImage picture = _sheet->grab().toImage();
    QCOMPARE(QColor(picture.pixel(corner)), QColor(Qt::red));
    QCOMPARE(QColor(picture.pixel(corner + QPoint(-20, 10))) == QColor(Qt::red), false);
    // A tooltip event at the middle of the cell brings up the note text.
    QHelpEvent help(QEvent::ToolTip, cell.center(), _sheet->viewport()->mapToGlobal(cell.center()));
    QApplication::sendEvent(_sheet->viewport(), &help);
    QCOMPARE(QToolTip::text(), QString("Проверить сумму"));
    const QString saved = _dir->filePath(QStringLiteral("notes.xlsx"));
    QString failure;
    QVERIFY2(WorkbookFiles::save_quietly(*_window, saved, &failure), qPrintable(failure));
    const SheetLayout layout = XlsxReader::read(saved).sheets.at(0).layout;
    QCOMPARE(layout.notes.size(), 1);
    QCOMPARE(layout.notes.at(0).text, QString("Проверить сумму"));
    // The note stays at row 1 in the file.
    QCOMPARE(layout.notes.at(0).row, 1);
    _window->undo_stack->undo();
    QVERIFY(_sheet->layout.notes.isEmpty());
    // An empty text removes the note.
    _window->undo_stack->redo();
    test_support::answer_next_modal([](QWidget *dialog) {
        auto *input = qobject_cast<QInputDialog *>(dialog);
        input->setTextValue(QString());
        input->accept();
    });
    LayoutActions::of(_window)->note_action->trigger();
    QVERIFY(_sheet->layout.notes.isEmpty());
    QCOMPARE(_window->undo_stack->undoText(), QString("Удаление примечания"));
}

void TestLayout::ctrl_click_opens_only_web_and_mail_links_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("opened");
    // Only http, https and mailto links are opened; file, javascript and a bare Windows path are
    // refused.
    QTest::newRow("https") << "https://example.org/a?b=1" << true;
    QTest::newRow("http") << "http://example.org" << true;
    QTest::newRow("mailto") << "mailto:anna@example.org" << true;
    QTest::newRow("file") << "file:///etc/passwd" << false;
    QTest::newRow("javascript") << "javascript:alert(1)" << false;
    QTest::newRow("program") << "C:\\Windows\\calc.exe" << false;
}

void TestLayout::ctrl_click_opens_only_web_and_mail_links()
{
    QFETCH(QString, url);
    QFETCH(bool, opened);
    OpenedLinks links;
    // One handler takes every scheme, c included for the drive letter of the Windows path, so a
    // refused link that reached any handler would show up.
    for (const char *scheme : {"http", "https", "mailto", "file", "javascript", "c"})
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &links, "open");
    put(_sheet, "B2", "ссылка");
    SheetLayout::Link link;
    link.row = 1;
    link.col = 1;
    link.url = url;
    // The link goes straight into the sheet's layout at B2.
    _sheet->layout.links.append(link);
    const QRect cell = _sheet->visualRect(_sheet->model()->index(1, 1));
    // A plain click only selects.
    QTest::mouseClick(_sheet->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    QVERIFY(links.urls.isEmpty());
    QTest::mouseClick(_sheet->viewport(), Qt::LeftButton, Qt::ControlModifier, cell.center());
    // The handlers are removed before any check, since a failing QCOMPARE returns at once and
    // would leave them registered.
    for (const char *scheme : {"http", "https", "mailto", "file", "javascript", "c"})
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    QCOMPARE(links.urls.size(), opened ? 1 : 0);
    if (opened)
        QCOMPARE(links.urls.first(), QUrl(url));
    else
        QVERIFY(_window->status_bar->currentMessage().contains(QStringLiteral("не открыта")));
}

QTEST_MAIN(TestLayout)
#include "tst_layout.moc"
