/*
 * Drives the main window through EditingDriver with real keys, mouse clicks and context menus. It
 * covers the clearing and clipboard keys, editing a formula cell, the sheet growing as the cursor
 * passes its last row or column, and the limits on that growth. It also covers the status bar's
 * sum, average and count of the selection, the header and tab menus, the colour dialogs and the
 * alignment of numbers. A fresh driver is made in init; cleanup marks the undo stack clean before
 * dropping it. Modal dialogs are answered by callbacks registered with answer_next_modal before
 * the action that opens them, and menus by choose_from_context_menu.
 */
#include "editingdriver.h"
#include "sheettesthelpers.h"

#include "app/advancedgridoraapp.h"
#include "app/sheetwidget.h"
#include "cells/cellstyles.h"
#include "files/xlsxlimits.h"

#include <QColorDialog>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QImage>
#include <QInputDialog>
#include <QMenu>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QtTest>

#include <memory>

using sheet_test::at;

// The keys and menus a spreadsheet user reaches for, the sheet growing under the cursor, and the
// status bar's account of the selection, all driven through the real widgets.
class TestShortcutsAndGrowth : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void delete_keys_clear_contents_keep_styles_data();
    void delete_keys_clear_contents_keep_styles();
    void clipboard_and_style_keys();
    void editing_a_formula_cell_starts_from_the_formula_data();
    void editing_a_formula_cell_starts_from_the_formula();
    void moving_past_the_edge_grows_the_sheet_data();
    void moving_past_the_edge_grows_the_sheet();
    void growth_stops_at_the_limits();
    void a_workbook_opened_beyond_the_growth_bound_still_grows();
    void status_bar_accounts_for_the_selection_data();
    void status_bar_accounts_for_the_selection();
    void status_figures_have_ten_significant_digits_data();
    void status_figures_have_ten_significant_digits();
    void row_header_menu_inserts_and_deletes();
    void tab_menu_and_double_click();
    void colour_dialogs_start_from_the_cell_data();
    void colour_dialogs_start_from_the_cell();
    void numbers_stand_at_the_right();

private:
    // Opens the context menu of `target` at `position` as a right-click does, and picks `entry`.
    // Returns the texts of the menu's entries.
    QStringList
    choose_from_context_menu(QWidget *target, const QPoint &position, const QString &entry);

    // Made anew for every test function.
    std::unique_ptr<EditingDriver> _driver;
};

void TestShortcutsAndGrowth::init()
{
    _driver = std::make_unique<EditingDriver>();
    QVERIFY(_driver->shown());
}

void TestShortcutsAndGrowth::cleanup()
{
    _driver->window.undo_stack->setClean();
    _driver.reset();
}

QStringList TestShortcutsAndGrowth::choose_from_context_menu(QWidget *target,
                                                             const QPoint &position,
                                                             const QString &entry)
{
    QStringList listed;
    // The zero-delay timer fires from the event loop that runs while the popup menu is open, where
    // it reads the entries and clicks the wanted one; the captured list is filled before sendEvent
    // returns.
    QTimer::singleShot(0, this, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        QAction *chosen = nullptr;
        for (QAction *action : menu->actions()) {
            listed.append(action->text());
            if (action->text() == entry)
                chosen = action;
        }
        if (chosen)
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(chosen).center());
        else
            menu->close();
    });
    // The right press and release come first, as a real right-click delivers them before the menu
    // event.
    QTest::mousePress(target, Qt::RightButton, {}, position);
    QTest::mouseRelease(target, Qt::RightButton, {}, position);
    // QTest's mouse functions send no context menu event, so one is built and sent directly, with
    // the global position mapped from the widget.
    QContextMenuEvent event(QContextMenuEvent::Mouse, position, target->mapToGlobal(position));
    QApplication::sendEvent(target, &event);
    return listed;
}

void TestShortcutsAndGrowth::delete_keys_clear_contents_keep_styles_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("Delete") << int(Qt::Key_Delete);
    QTest::newRow("Backspace") << int(Qt::Key_Backspace);
}

void TestShortcutsAndGrowth::delete_keys_clear_contents_keep_styles()
{
    QFETCH(int, key);
    EditingDriver &d = *_driver;
    d.put(0, 0, QStringLiteral("5"));
    sheet_test::set_style(d.sheet(), QStringLiteral("A1"), CellStyles::bold_key, true);
    d.put(0, 1, QStringLiteral("=A1*2"));
    d.put(1, 0, QStringLiteral("x"));
    // D4 is 5 + 10 + 1 = 16; once A1 and B1 are cleared it falls to 0 + 0 + 1 = 1.
    d.put(3, 3, QStringLiteral("=A1+B1+1"));
    QCOMPARE(d.cell_text(3, 3), QStringLiteral("16"));

    d.press(0, 0);
    d.press(0, 1, Qt::ShiftModifier);
    // Delete and Backspace alike clear A1:B1 in one command, leaving A1's bold and A2 untouched.
    d.key(Qt::Key(key));

    QCOMPARE(d.history(), QStringList{QStringLiteral("Очистка ячеек")});
    QCOMPARE(d.cell_text(0, 0), QString());
    QCOMPARE(d.cell_text(0, 1), QString());
    QCOMPARE(d.cell_formula(0, 1), QString());
    QVERIFY(d.styled(0, 0)->styles.bold());
    QVERIFY(d.sheet()->item(0, 0)->font().bold());
    QCOMPARE(d.cell_text(1, 0), QStringLiteral("x"));
    QCOMPARE(d.cell_text(3, 3), QStringLiteral("1"));

    // One Ctrl+Z brings back both the value and the formula, and D4 recalculates to 16.
    d.key(Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(d.cell_text(0, 0), QStringLiteral("5"));
    QCOMPARE(d.cell_formula(0, 1), QStringLiteral("=A1*2"));
    QCOMPARE(d.cell_text(0, 1), QStringLiteral("10"));
    QCOMPARE(d.cell_text(3, 3), QStringLiteral("16"));
    QVERIFY(d.styled(0, 0)->styles.bold());

    // Empty cells give nothing to clear and nothing to undo.
    d.press(10, 10);
    d.key(Qt::Key(key));
    QCOMPARE(d.history(), QStringList{QStringLiteral("Очистка ячеек")});
}

void TestShortcutsAndGrowth::clipboard_and_style_keys()
{
    EditingDriver &d = *_driver;
    d.put(0, 0, QStringLiteral("4"));
    d.put(0, 1, QStringLiteral("=A1*2"));

    d.press(0, 0);
    d.press(0, 1, Qt::ShiftModifier);
    QTest::keySequence(d.sheet(), QKeySequence::Copy);
    d.press(4, 2);
    QTest::keySequence(d.sheet(), QKeySequence::Paste);
    QCOMPARE(d.cell_text(4, 2), QStringLiteral("4"));
    // A plain paste keeps the formula text as copied, so =A1*2 in D5 still reads A1 and shows 8.
    QCOMPARE(d.cell_formula(4, 3), QStringLiteral("=A1*2"));
    QCOMPARE(d.cell_text(4, 3), QStringLiteral("8"));

    d.press(0, 0);
    QTest::keySequence(d.sheet(), QKeySequence::Cut);
    QCOMPARE(d.cell_text(0, 0), QString());
    // Cutting A1 leaves B1's =A1*2 pointing at an empty cell, which counts as 0.
    QCOMPARE(d.cell_text(0, 1), QStringLiteral("0"));
    d.press(7, 0);
    QTest::keySequence(d.sheet(), QKeySequence::Paste);
    QCOMPARE(d.cell_text(7, 0), QStringLiteral("4"));

    d.press(7, 0);
    // The style keys go to the window, where the bold and italic actions live.
    QTest::keySequence(&d.window, QKeySequence::Bold);
    QTest::keySequence(&d.window, QKeySequence::Italic);
    QVERIFY(d.styled(7, 0)->styles.bold());
    QVERIFY(d.styled(7, 0)->styles.italic());

    // Each key step is one history entry, in the order pressed.
    QCOMPARE(d.history(),
             (QStringList{"Вставка данных", "Вырезать", "Вставка данных", "Полужирный", "Курсив"}));
}

void TestShortcutsAndGrowth::editing_a_formula_cell_starts_from_the_formula_data()
{
    QTest::addColumn<bool>("double_click");
    QTest::newRow("F2") << false;
    QTest::newRow("double click") << true;
}

void TestShortcutsAndGrowth::editing_a_formula_cell_starts_from_the_formula()
{
    QFETCH(bool, double_click);
    EditingDriver &d = *_driver;
    d.put(0, 0, QStringLiteral("100"));
    d.put(0, 1, QStringLiteral("=A1*2"));
    d.press(0, 1);
    if (double_click)
        QTest::mouseDClick(d.sheet()->viewport(), Qt::LeftButton, {}, d.cell_position(0, 1));
    else
        d.key(Qt::Key_F2);
    // Editing starts from the formula text, not the shown 200, so End puts the caret after =A1*2.
    d.key(Qt::Key_End);
    d.type_and_enter(QStringLiteral("+1"));

    QCOMPARE(d.cell_formula(0, 1), QStringLiteral("=A1*2+1"));
    QCOMPARE(d.cell_text(0, 1), QStringLiteral("201"));
    QCOMPARE(d.history(), QStringList{QStringLiteral("Изменение ячейки B1")});
    d.key(Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(d.cell_formula(0, 1), QStringLiteral("=A1*2"));
    QCOMPARE(d.cell_text(0, 1), QStringLiteral("200"));

    // A value typed over the formula that equals the value shown still replaces the formula.
    d.press(0, 1);
    d.key(Qt::Key_F2);
    // Ctrl+A selects the whole formula, so the typed 200 replaces it.
    d.key(Qt::Key_A, Qt::ControlModifier);
    d.type_and_enter(QStringLiteral("200"));
    QCOMPARE(d.cell_formula(0, 1), QString());
    QCOMPARE(d.cell_text(0, 1), QStringLiteral("200"));
    // Changing A1 no longer moves B1, which shows the formula is gone.
    d.put(0, 0, QStringLiteral("1"));
    QCOMPARE(d.cell_text(0, 1), QStringLiteral("200"));
}

void TestShortcutsAndGrowth::moving_past_the_edge_grows_the_sheet_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("current");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("columns");

    // keys: d Down, r Right, t Tab, e Enter after typing `typed`.
    QTest::newRow("Down from the last row") << "C50"
                                            << "d"
                                            << ""
                                            << "C51" << 51 << 26;
    // Each Down past the edge adds one row: C50 to C52 leaves 52 rows.
    QTest::newRow("Down twice") << "C50"
                                << "dd"
                                << ""
                                << "C52" << 52 << 26;
    // Z is column 26, so Right adds column AA, the 27th.
    QTest::newRow("Right from the last column") << "Z3"
                                                << "r"
                                                << ""
                                                << "AA3" << 50 << 27;
    QTest::newRow("Tab from the last column") << "Z3"
                                              << "t"
                                              << ""
                                              << "AA3" << 50 << 27;
    // Enter commits and stays: it moves nowhere, so nothing grows.
    QTest::newRow("Enter in the last row") << "B50"
                                           << "e"
                                           << "7"
                                           << "B50" << 50 << 26;
    // The sheet starts at 50 rows by 26 columns, and moving inside it keeps that size.
    QTest::newRow("Down inside the sheet") << "C3"
                                           << "d"
                                           << ""
                                           << "C4" << 50 << 26;
}

void TestShortcutsAndGrowth::moving_past_the_edge_grows_the_sheet()
{
    QFETCH(QString, start);
    QFETCH(QString, keys);
    QFETCH(QString, typed);
    QFETCH(QString, current);
    QFETCH(int, rows);
    QFETCH(int, columns);
    EditingDriver &d = *_driver;
    const auto [row, col] = at(start);
    // The start cell is scrolled into view first, so that pressing on it reaches the cell.
    d.sheet()->scrollTo(d.sheet()->model()->index(row, col));
    d.press(row, col);
    if (!typed.isEmpty())
        d.type(typed);
    for (const QChar key : keys) {
        // Any letter other than d, r and t stands for Enter.
        const Qt::Key code = key == 'd'   ? Qt::Key_Down
                             : key == 'r' ? Qt::Key_Right
                             : key == 't' ? Qt::Key_Tab
                                          : Qt::Key_Return;
        d.key(code);
    }
    QCOMPARE(d.sheet()->rowCount(), rows);
    QCOMPARE(d.sheet()->columnCount(), columns);
    QCOMPARE(CellAddress::name(d.sheet()->currentRow(), d.sheet()->currentColumn()), current);
    // The new column's header is labelled like the others, e.g. AA for index 26.
    QCOMPARE(d.sheet()->horizontalHeaderItem(columns - 1)->text(),
             CellAddress::column_name(columns - 1));
    // The typed value was committed to the start cell, not to the cell moved to.
    if (!typed.isEmpty())
        QCOMPARE(d.cell_text(row, col), typed);
}

void TestShortcutsAndGrowth::growth_stops_at_the_limits()
{
    EditingDriver &d = *_driver;
    SheetWidget *sheet = d.sheet();
    // One row or one column past the xlsx grid is refused.
    QVERIFY(!sheet->ensure_size(XlsxLimits::max_rows + 1, 26));
    QVERIFY(!sheet->ensure_size(50, XlsxLimits::max_columns + 1));
    // The whole workbook's cells count: a second sheet takes room from the first.
    SheetWidget *second = d.window.add_new_sheet();
    // The first sheet holds 50 × 26 = 1300 cells and this second one 26 × (max_workbook_cells / 26
    // − 50), so together they reach the workbook bound and the first may not grow to 100 rows.
    QVERIFY(second->ensure_size(XlsxLimits::max_workbook_cells / 26 - 50, 26));
    QVERIFY(!sheet->ensure_size(100, 26));
    QCOMPARE(sheet->rowCount(), 50);

    // At the last row the cursor stays where it is.
    QVERIFY(second->ensure_size(XlsxLimits::max_workbook_cells / 26 - 50, 26));
    d.window.tab_widget->setCurrentWidget(sheet);
    QVERIFY(d.activate());
    sheet->setFocus();
    sheet->setCurrentCell(49, 0);
    // Down from the last row would need a 51st row, which the full workbook refuses, so the cursor
    // stays on row 49.
    d.key(Qt::Key_Down);
    QCOMPARE(sheet->rowCount(), 50);
    QCOMPARE(sheet->currentRow(), 49);
}

// A file may open with more positions than typing may grow a workbook to; such a workbook must
// still take another row, or nothing could be added to it at all.
void TestShortcutsAndGrowth::a_workbook_opened_beyond_the_growth_bound_still_grows()
{
    EditingDriver &d = *_driver;
    SheetWidget *sheet = d.sheet();
    // With 10 columns, max_workbook_cells / 10 + 1000 rows already hold about 10000 cells more
    // than the bound.
    const int rows = int(XlsxLimits::max_workbook_cells / 10) + 1000;
    sheet->setColumnCount(10);
    sheet->setRowCount(rows);
    // Adding one row is still allowed here.
    QVERIFY(sheet->ensure_size(rows + 1, 10));
    QCOMPARE(sheet->rowCount(), rows + 1);
    // One growth still adds no more than the bound.
    QVERIFY(!sheet->ensure_size(rows + 1 + int(XlsxLimits::max_workbook_cells / 10) + 1, 10));
    QCOMPARE(sheet->rowCount(), rows + 1);
}

void TestShortcutsAndGrowth::status_bar_accounts_for_the_selection_data()
{
    QTest::addColumn<QString>("selection");
    QTest::addColumn<QString>("message");

    // A single cell shows only its address, even with a number in it.
    QTest::newRow("empty cell") << "E7"
                                << "Ячейка: E7";
    QTest::newRow("one cell with a number") << "A1"
                                            << "Ячейка: A1";
    // A1:B3 holds 5, 2.5, 10 and 4.5: sum 22, average 22 / 4 = 5.5; the text in A3 and the empty
    // B2 are not counted.
    QTest::newRow("numbers, a text and a formula")
        << "A1:B3"
        << "Ячейка: A1    Сумма: 22    Среднее: 5.5    Количество: 4";
    // C1's #ERROR! and the empty C2 hold no number, so only the count of 0 shows.
    QTest::newRow("no numbers") << "C1:C2"
                                << "Ячейка: C1    Количество: 0";
    // A1:A2 and B3 give 5 + 2.5 + 4.5 = 12, average 4; B3, the last cell clicked, is current.
    QTest::newRow("two ranges") << "A1:A2,B3"
                                << "Ячейка: B3    Сумма: 12    Среднее: 4    Количество: 3";
}

void TestShortcutsAndGrowth::status_bar_accounts_for_the_selection()
{
    QFETCH(QString, selection);
    QFETCH(QString, message);
    EditingDriver &d = *_driver;
    // A1 5, A2 2.5, A3 text, B1 formula showing 10, B3 4.5, C1 "#ERROR!" of a bad formula.
    d.put(0, 0, QStringLiteral("5"));
    d.put(1, 0, QStringLiteral("2.5"));
    d.put(2, 0, QStringLiteral("abc"));
    d.put(0, 1, QStringLiteral("=A1*2"));
    d.put(2, 1, QStringLiteral("4.5"));
    d.put(0, 2, QStringLiteral("=1/0"));

    // Mouse: a click, shift-click for a range, ctrl-click for another range.
    const QStringList parts = selection.split(QLatin1Char(','));
    for (int i = 0; i < parts.size(); ++i) {
        const QStringList ends = parts[i].split(QLatin1Char(':'));
        const auto [top, left] = at(ends.first());
        // The first range starts with a plain click, each later one with Ctrl.
        d.press(top, left, i == 0 ? Qt::NoModifier : Qt::ControlModifier);
        if (ends.size() > 1) {
            const auto [bottom, right] = at(ends.last());
            d.press(bottom, right, Qt::ShiftModifier);
            // The shift-click makes the far corner current; moving the current cell back to the
            // top-left without touching the selection makes the status name A1 for A1:B3.
            d.sheet()->setCurrentCell(top, left, QItemSelectionModel::NoUpdate);
        }
    }
    QCOMPARE(d.window.status_bar->currentMessage(), message);
}

void TestShortcutsAndGrowth::status_figures_have_ten_significant_digits_data()
{
    QTest::addColumn<QStringList>("numbers");
    QTest::addColumn<QString>("sum");
    QTest::addColumn<QString>("average");

    // 9206.5 / 3 is 3068.8333…, cut to ten significant digits.
    QTest::newRow("an average of 17 digits") << QStringList{"9000", "200", "6.5"} << "9206.5"
                                             << "3068.833333";
    // 0.1 + 0.2 is not exactly 0.3 in binary, but ten digits round it to 0.3.
    QTest::newRow("a sum that binary fractions spoil") << QStringList{"0.1", "0.2"} << "0.3"
                                                       << "0.15";
    QTest::newRow("ten digits exactly") << QStringList{"1234567.891", "0"} << "1234567.891"
                                        << "617283.9455";
    // 1.99999999998 rounds to 2 at ten digits, and the average to 1.
    QTest::newRow("rounded up to a whole number")
        << QStringList{"0.99999999999", "0.99999999999"} << "2"
        << "1";
    // A whole number longer than ten digits is shown in full, not in exponent form.
    QTest::newRow("more than ten digits of a whole number")
        << QStringList{"12345678901", "1"} << "12345678902"
        << "6172839451";
    // 12345678901.75 keeps its eleven whole digits and drops the fraction: 12345678902.
    QTest::newRow("more than ten whole digits and a fraction")
        << QStringList{"12345678901.25", "0.5"} << "12345678902"
        << "6172839451";
    // -2.5 / 3 = -0.8333333333; the sign is not counted among the digits.
    QTest::newRow("negative") << QStringList{"-1", "-1", "-0.5"} << "-2.5"
                              << "-0.8333333333";
    // Small results come in exponent form, as 3e-05.
    QTest::newRow("small, in exponent form") << QStringList{"0.00001", "0.00002"} << "3e-05"
                                             << "1.5e-05";
    // 1e308 + 1e308 overflows a double and shows as inf.
    QTest::newRow("too large for a double") << QStringList{"1e308", "1e308"} << "inf"
                                            << "inf";
}

// The numbers stand in A1 down; the selection is made with the mouse, as the user makes it.
void TestShortcutsAndGrowth::status_figures_have_ten_significant_digits()
{
    QFETCH(QStringList, numbers);
    QFETCH(QString, sum);
    QFETCH(QString, average);
    EditingDriver &d = *_driver;
    for (int row = 0; row < numbers.size(); ++row)
        d.put(row, 0, numbers.at(row));
    d.press(0, 0);
    // The shift-click on the last number makes that cell current, hence A%1 with the count of
    // numbers.
    d.press(numbers.size() - 1, 0, Qt::ShiftModifier);
    QCOMPARE(d.window.status_bar->currentMessage(),
             QStringLiteral("Ячейка: A%1    Сумма: %2    Среднее: %3    Количество: %4")
                 .arg(numbers.size())
                 .arg(sum, average)
                 .arg(numbers.size()));
}

void TestShortcutsAndGrowth::row_header_menu_inserts_and_deletes()
{
    EditingDriver &d = *_driver;
    d.put(2, 0, QStringLiteral("third"));
    d.put(3, 0, QStringLiteral("fourth"));
    QHeaderView *header = d.sheet()->verticalHeader();
    // The point is 3 pixels into the section of row 3, index 2, in the middle of the header's
    // width.
    const QPoint row3(header->width() / 2, header->sectionViewportPosition(2) + 3);

    const QStringList listed
        = choose_from_context_menu(header->viewport(), row3, QStringLiteral("Вставить строку"));
    // The empty text is the separator between the row commands and hide and show.
    QCOMPARE(listed, (QStringList{"Вставить строку", "Удалить строку", "", "Скрыть", "Показать"}));
    QCOMPARE(d.cell_text(2, 0), QString());
    // A row inserted at row 3 pushes "third" down to row 4.
    QCOMPARE(d.cell_text(3, 0), QStringLiteral("third"));

    const QPoint row4(header->width() / 2, header->sectionViewportPosition(3) + 3);
    // Deleting row 4, which now holds "third", brings "fourth" up into it.
    choose_from_context_menu(header->viewport(), row4, QStringLiteral("Удалить строку"));
    QCOMPARE(d.cell_text(2, 0), QString());
    QCOMPARE(d.cell_text(3, 0), QStringLiteral("fourth"));
    QCOMPARE(d.history(), (QStringList{"Вставка 1 строк", "Удаление 1 строк"}));
}

void TestShortcutsAndGrowth::tab_menu_and_double_click()
{
    EditingDriver &d = *_driver;
    d.window.add_new_sheet();
    QTabBar *bar = d.window.tab_widget->tabBar();

    // A double click on a tab renames that tab, current or not.
    d.window.tab_widget->setCurrentIndex(1);
    QString asked_with;
    d.answer_next_modal([&asked_with](QWidget *modal) {
        auto *dialog = qobject_cast<QInputDialog *>(modal);
        QVERIFY(dialog);
        asked_with = dialog->textValue();
        dialog->setTextValue(QStringLiteral("Данные"));
        dialog->accept();
    });
    QTest::mouseDClick(bar, Qt::LeftButton, {}, bar->tabRect(0).center());
    QCOMPARE(asked_with, QStringLiteral("Лист1"));
    QCOMPARE(bar->tabText(0), QStringLiteral("Данные"));

    const QStringList listed
        = choose_from_context_menu(bar, bar->tabRect(0).center(), QStringLiteral("Закрыть лист"));
    QCOMPARE(listed, (QStringList{"Переименовать лист", "Закрыть лист"}));
    QCOMPARE(d.window.tab_widget->count(), 1);
    // Only the close is in the history; the rename added none.
    QCOMPARE(d.history(), QStringList{QStringLiteral("Удаление листа «Данные»")});
}

void TestShortcutsAndGrowth::colour_dialogs_start_from_the_cell_data()
{
    QTest::addColumn<bool>("background");
    QTest::addColumn<QString>("cell_colour");
    QTest::addColumn<QString>("initial");

    QTest::newRow("text colour of a red cell") << false << "#ff0000"
                                               << "#ff0000";
    // A cell with no text colour opens the dialog at black, and one with no background opens it at
    // white.
    QTest::newRow("text colour of a plain cell") << false << ""
                                                 << "#000000";
    QTest::newRow("background of a yellow cell") << true << "#ffff00"
                                                 << "#ffff00";
    QTest::newRow("background of a plain cell") << true << ""
                                                << "#ffffff";
}

void TestShortcutsAndGrowth::colour_dialogs_start_from_the_cell()
{
    QFETCH(bool, background);
    QFETCH(QString, cell_colour);
    QFETCH(QString, initial);
    EditingDriver &d = *_driver;
    d.put(1, 1, QStringLiteral("x"));
    if (!cell_colour.isEmpty())
        sheet_test::set_style(d.sheet(), QStringLiteral("B2"),
                              background ? CellStyles::bg_color_key : CellStyles::text_color_key,
                              cell_colour);
    d.press(1, 1);
    QString shown;
    d.answer_next_modal([&shown](QWidget *modal) {
        auto *dialog = qobject_cast<QColorDialog *>(modal);
        QVERIFY(dialog);
        shown = dialog->currentColor().name();
        dialog->accept();
    });
    QVERIFY(d.click(background ? d.window.bg_color_action : d.window.text_color_action));
    QCOMPARE(shown, initial);
    // OK alone changes nothing that shows.
    const auto *item = d.styled(1, 1);
    // Accepting the unchanged colour leaves the cell showing the same colour as before.
    QCOMPARE((background ? item->background() : item->foreground()).color().name(), initial);
}

void TestShortcutsAndGrowth::numbers_stand_at_the_right()
{
    EditingDriver &d = *_driver;
    d.put(0, 0, QStringLiteral("12"));
    d.put(1, 0, QStringLiteral("ab"));
    d.put(2, 0, QStringLiteral("=2*3"));
    d.put(3, 0, QStringLiteral("#ERROR!"));
    // Pending paints are run so that the grabbed image shows the typed cells.
    QCoreApplication::processEvents();
    const QImage image = d.sheet()->viewport()->grab().toImage();

    // Where the ink of a cell's text lies: right of the middle, or left of it.
    const auto ink_at_right = [&](int row) {
        const QRect cell = d.sheet()->visualRect(d.sheet()->model()->index(row, 0));
        int left = cell.right();
        int right = cell.left();
        // The border rows and columns are skipped by starting one pixel inside and stopping before
        // the bottom and right edges.
        for (int y = cell.top() + 1; y < cell.bottom(); ++y) {
            for (int x = cell.left() + 1; x < cell.right(); ++x) {
                if (qGray(image.pixel(x, y)) < 128) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
            }
        }
        // The text counts as right-aligned only when its leftmost dark pixel lies past the cell's
        // centre.
        return left > cell.center().x() && right > left;
    };
    // 12 and the formula's 6 stand at the right.
    QVERIFY(ink_at_right(0));
    QVERIFY(!ink_at_right(1));
    QVERIFY(ink_at_right(2));
    // ab and the typed #ERROR! stand at the left.
    QVERIFY(!ink_at_right(3));
}

QTEST_MAIN(TestShortcutsAndGrowth)
#include "tst_shortcutsandgrowth.moc"
