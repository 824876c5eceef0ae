/*
 * Drives a whole editing window through real key and mouse events and checks where the current
 * cell, the selection and the name box end up. Each test gets a fresh EditingDriver from init, and
 * cleanup marks its undo stack clean before destroying it. The helpers turn cell names into rows
 * and columns with at, press cells through the driver, and read the current cell and the single
 * selected range back as names. Every check therefore compares plain strings such as B3 or B2:C5.
 * The name box cases assert that the fresh sheet has 50 rows and 26 columns, so jumps past the
 * data stop at row 50 or at column Z.
 */
#include "editingdriver.h"

#include "app/advancedgridoraapp.h"
#include "app/namebox.h"
#include "app/sheetwidget.h"
#include "cells/celladdress.h"
#include "support/cellnames.h"

#include <QInputDialog>
#include <QTabWidget>
#include <QtTest>

#include <memory>

using test_support::at;

// The keys that move around a workbook (jumps over blocks of cells, to its corners and between
// its sheets), the name box and "Перейти", and the keys of the cell editor, all through real key
// events on the sheet and the boxes.
class TestKeys : public QObject
{
    Q_OBJECT

private slots:
    // Each test starts from a new driver; a window that is not shown fails the test here, before
    // any key is sent.
    void init();
    void cleanup();

    void ctrl_arrows_jump_over_blocks_data();
    void ctrl_arrows_jump_over_blocks();
    void shift_ctrl_arrows_extend_the_selection_data();
    void shift_ctrl_arrows_extend_the_selection();
    void ctrl_home_and_end_reach_the_corners();
    void ctrl_page_keys_switch_sheets();
    void edit_key_puts_the_caret_at_the_end_data();
    void edit_key_puts_the_caret_at_the_end();
    void escape_cancels_the_edit_data();
    void escape_cancels_the_edit();
    void name_box_shows_the_selection();
    void name_box_goes_to_an_address_data();
    void name_box_goes_to_an_address();
    void name_box_warns_of_an_invalid_address_data();
    void name_box_warns_of_an_invalid_address();
    void ctrl_g_asks_for_an_address();

private:
    // B3:B6 and B10 down column B; B3, D3:F3 along row 3; B4 a formula.
    void put_blocks();
    // Presses the named cell through the driver, which makes it the current cell.
    void select(const QString &cell);
    // Name of the current cell, whatever the selection is.
    QString current() const;
    // The selection as the name box shows it: B3 or B2:C5.
    QString selection() const;
    // Types text into the name box as a user would, replacing what it held, and checks that the
    // box shows exactly that text.
    void type_in_name_box(const QString &text);

    // Owns the window under test; it is replaced by init and released by cleanup for each test.
    std::unique_ptr<EditingDriver> _driver;
};

void TestKeys::init()
{
    _driver = std::make_unique<EditingDriver>();
    QVERIFY(_driver->shown());
}

void TestKeys::cleanup()
{
    // The modified state is cleared so that destroying the driver's window meets no unsaved edits.
    _driver->window.undo_stack->setClean();
    _driver.reset();
}

void TestKeys::put_blocks()
{
    // The seven constants and the formula at B4 make B3:B6 one unbroken block, so a formula cell
    // counts as filled for the jumps.
    for (const char *cell : {"B3", "B5", "B6", "B10", "D3", "E3", "F3"}) {
        const auto [row, col] = at(QString::fromLatin1(cell));
        _driver->put(row, col, QStringLiteral("1"));
    }
    const auto [row, col] = at(QStringLiteral("B4"));
    _driver->put(row, col, QStringLiteral("=B3+1"));
}

void TestKeys::select(const QString &cell)
{
    const auto [row, col] = at(cell);
    _driver->press(row, col);
}

QString TestKeys::current() const
{
    const SheetWidget *sheet = _driver->sheet();
    return CellAddress::name(sheet->currentRow(), sheet->currentColumn());
}

QString TestKeys::selection() const
{
    const QList<QTableWidgetSelectionRange> ranges = _driver->sheet()->selectedRanges();
    // More or fewer than one range yields a text such as "2 ranges", so a failing comparison shows
    // the count instead of a wrong name.
    if (ranges.size() != 1)
        return QStringLiteral("%1 ranges").arg(ranges.size());
    const QTableWidgetSelectionRange &range = ranges.first();
    const QString first = CellAddress::name(range.topRow(), range.leftColumn());
    const QString last = CellAddress::name(range.bottomRow(), range.rightColumn());
    // A one-cell range collapses to its name: top row 2, left column 1 and the same bottom and
    // right give B3, not B3:B3.
    return first == last ? first : first + QLatin1Char(':') + last;
}

void TestKeys::type_in_name_box(const QString &text)
{
    NameBox *box = _driver->window.findChild<NameBox *>();
    // The click gives the box focus; Ctrl+A then selects whatever address it shows, so the typed
    // text replaces it instead of being appended.
    QTest::mouseClick(box, Qt::LeftButton);
    QVERIFY(box->hasFocus());
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    // Letters beyond ASCII come, as from a Russian layout, as key events carrying only text.
    for (const QChar character : text) {
        QTest::sendKeyEvent(QTest::Press, box, Qt::Key_unknown, QString(character), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, box, Qt::Key_unknown, QString(character),
                            Qt::NoModifier);
    }
    // Checks that every character arrived, including the Cyrillic sheet names used by the go-to
    // cases.
    QCOMPARE(box->text(), text);
}

void TestKeys::ctrl_arrows_jump_over_blocks_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<QString>("to");

    // On the put_blocks data, B3:B6 and B10 lie in column B, and B3 and D3:F3 lie in row 3. A jump
    // past the last filled cell stops at the sheet's edge, which is row 50 or column Z on a fresh
    // sheet.
    QTest::newRow("empty cell to the next filled") << "B1" << Qt::Key_Down << "B3";
    QTest::newRow("inside a block to its edge") << "B3" << Qt::Key_Down << "B6";
    QTest::newRow("edge of a block to the next filled") << "B6" << Qt::Key_Down << "B10";
    QTest::newRow("last filled to the sheet's edge") << "B10" << Qt::Key_Down << "B50";
    QTest::newRow("up to the block's top") << "B6" << Qt::Key_Up << "B3";
    QTest::newRow("up past the data to the edge") << "B3" << Qt::Key_Up << "B1";
    QTest::newRow("across an empty cell") << "B3" << Qt::Key_Right << "D3";
    QTest::newRow("right to the block's edge") << "D3" << Qt::Key_Right << "F3";
    QTest::newRow("right past the data") << "F3" << Qt::Key_Right << "Z3";
    QTest::newRow("left to the block's start") << "F3" << Qt::Key_Left << "D3";
    QTest::newRow("left from empty to filled") << "C3" << Qt::Key_Left << "B3";
    QTest::newRow("at the edge stays") << "A1" << Qt::Key_Left << "A1";
    QTest::newRow("empty column to the bottom") << "H1" << Qt::Key_Down << "H50";
}

void TestKeys::ctrl_arrows_jump_over_blocks()
{
    QFETCH(QString, from);
    QFETCH(Qt::Key, key);
    QFETCH(QString, to);
    put_blocks();
    // Selecting J20 first means the press on `from` always moves the current cell, even when
    // `from` is where the sheet already stands.
    select(QStringLiteral("J20"));
    select(from);
    _driver->key(key, Qt::ControlModifier);
    QCOMPARE(current(), to);
    // A plain jump leaves the target alone selected.
    QCOMPARE(selection(), to);
    // The name box follows the jump, and focus stays on the sheet so that the next key goes to it
    // too.
    QCOMPARE(_driver->window.findChild<NameBox *>()->text(), to);
    QVERIFY(_driver->focus() == _driver->sheet());
}

void TestKeys::shift_ctrl_arrows_extend_the_selection_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QList<Qt::Key>>("keys");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("selected");

    QTest::newRow("down the block") << "B3" << QList<Qt::Key>{Qt::Key_Down} << "B6"
                                    << "B3:B6";
    QTest::newRow("on to the next block")
        << "B3" << QList<Qt::Key>{Qt::Key_Down, Qt::Key_Down} << "B10"
        << "B3:B10";
    QTest::newRow("right, then back")
        << "B3" << QList<Qt::Key>{Qt::Key_Right, Qt::Key_Right} << "F3"
        << "B3:F3";
    // Ctrl+Shift moves the active end while the anchor stays at `from`. Down from B3 reaches B6;
    // right from B6 finds C6:Z6 empty and reaches Z6, so B3:Z6 is selected.
    QTest::newRow("down, then right") << "B3" << QList<Qt::Key>{Qt::Key_Down, Qt::Key_Right} << "Z6"
                                      << "B3:Z6";
    // From B6, Ctrl+Shift+Down reaches B10 and selects B6:B10. Ctrl+Shift+Up from B10 jumps back
    // over the empty B7:B9 to B6, shrinking the selection to the anchor alone.
    QTest::newRow("back up shrinks") << "B6" << QList<Qt::Key>{Qt::Key_Down, Qt::Key_Up} << "B6"
                                     << "B6";
    QTest::newRow("with Home to A1") << "C4" << QList<Qt::Key>{Qt::Key_Home} << "A1"
                                     << "A1:C4";
    // B10 is the last used row and F3 holds the last used column, so Ctrl+Shift+End from C2
    // selects C2:F10.
    QTest::newRow("with End to the last used") << "C2" << QList<Qt::Key>{Qt::Key_End} << "F10"
                                               << "C2:F10";
}

void TestKeys::shift_ctrl_arrows_extend_the_selection()
{
    QFETCH(QString, from);
    QFETCH(QList<Qt::Key>, keys);
    QFETCH(QString, current);
    QFETCH(QString, selected);
    put_blocks();
    select(from);
    // Each key extends from the same anchor, so successive keys accumulate rather than restart the
    // selection.
    for (const Qt::Key key : keys)
        _driver->key(key, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(this->current(), current);
    QCOMPARE(selection(), selected);
    QCOMPARE(_driver->window.findChild<NameBox *>()->text(), selected);
    // Shift with a plain arrow goes on from the same anchor: the start cell stays selected.
    _driver->key(Qt::Key_Left, Qt::ShiftModifier);
    // The anchor is checked through the selection model, because after Shift+Left the selection
    // text differs from case to case.
    const auto [row, col] = at(from);
    QVERIFY2(
        _driver->sheet()->selectionModel()->isSelected(_driver->sheet()->model()->index(row, col)),
        qPrintable(selection()));
}

void TestKeys::ctrl_home_and_end_reach_the_corners()
{
    SheetWidget *sheet = _driver->sheet();
    select(QStringLiteral("C10"));
    // With nothing entered, Ctrl+End stops at A1.
    _driver->key(Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(current(), QStringLiteral("A1"));

    for (const char *cell : {"B3", "F2", "E20"}) {
        const auto [row, col] = at(QString::fromLatin1(cell));
        _driver->put(row, col, QStringLiteral("x"));
    }
    select(QStringLiteral("C10"));
    const auto [row, col] = at(QStringLiteral("D12"));
    // The Shift-press extends C10 to C10:D12, so Ctrl+Home is seen to collapse a multi-cell
    // selection as well as to move.
    _driver->press(row, col, Qt::ShiftModifier);
    QCOMPARE(selection(), QStringLiteral("C10:D12"));
    _driver->key(Qt::Key_Home, Qt::ControlModifier);
    QCOMPARE(current(), QStringLiteral("A1"));
    QCOMPARE(selection(), QStringLiteral("A1"));

    // The last used row and the last used column, though no one cell holds both.
    _driver->key(Qt::Key_End, Qt::ControlModifier);
    // Row 20 comes from E20 and column F comes from F2.
    QCOMPARE(current(), QStringLiteral("F20"));
    QCOMPARE(selection(), QStringLiteral("F20"));

    // Emptied and filled cells count at once.
    _driver->key(Qt::Key_Home, Qt::ControlModifier);
    select(QStringLiteral("E20"));
    _driver->key(Qt::Key_Delete);
    _driver->key(Qt::Key_End, Qt::ControlModifier);
    // With E20 emptied only B3 and F2 remain, so the corner falls back to row 3, column F.
    QCOMPARE(current(), QStringLiteral("F3"));
    select(QStringLiteral("H30"));
    _driver->type_and_enter(QStringLiteral("7"));
    _driver->key(Qt::Key_Home, Qt::ControlModifier);
    _driver->key(Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(current(), QStringLiteral("H30"));
    // Rows inserted above move it down.
    select(QStringLiteral("A1"));
    // With A1 current, the inserted row goes above all the data, so H30 becomes H31, B3 becomes B4
    // and F2 becomes F3.
    sheet->insert_rows();
    _driver->key(Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(current(), QStringLiteral("H31"));
    // Deleting the row that held it brings it back to what is left.
    sheet->delete_rows();
    _driver->key(Qt::Key_End, Qt::ControlModifier);
    // Ctrl+End had left H31 current, so that is the row deleted; B4 and F3 remain, giving F4.
    QCOMPARE(current(), QStringLiteral("F4"));
    // Rows added at the bottom, as the sheet grows, do not move it.
    _driver->key(Qt::Key_Home, Qt::ControlModifier);
    // Grows the sheet to 200 rows and 30 columns; the empty rows and columns added do not count as
    // used.
    QVERIFY(sheet->ensure_size(200, 30));
    _driver->key(Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(current(), QStringLiteral("F4"));
}

void TestKeys::ctrl_page_keys_switch_sheets()
{
    AdvancedGridoraApp &window = _driver->window;
    // Three sheets in all; the loop walks to the last, tries to go past it, then walks back and
    // tries to go past the first.
    window.add_new_sheet();
    window.add_new_sheet();
    window.tab_widget->setCurrentIndex(0);
    select(QStringLiteral("A1"));
    const QList<std::pair<Qt::Key, int>> steps{{Qt::Key_PageDown, 1},
                                               {Qt::Key_PageDown, 2},
                                               // The last sheet is an end: no wrapping round.
                                               {Qt::Key_PageDown, 2},
                                               {Qt::Key_PageUp, 1},
                                               {Qt::Key_PageUp, 0},
                                               {Qt::Key_PageUp, 0}};
    for (const auto &[key, index] : steps) {
        _driver->key(key, Qt::ControlModifier);
        QCOMPARE(window.tab_widget->currentIndex(), index);
        // The keys go on working on the sheet shown.
        QVERIFY(_driver->focus() == window.tab_widget->widget(index));
    }
}

void TestKeys::edit_key_puts_the_caret_at_the_end_data()
{
    // F2 puts the caret after the existing text, so Backspace removes the last character and 5
    // takes its place. 35000 becomes 35005, and the formula =1+20 becomes =1+25, shown as 26. An
    // empty formula column means the cell holds no formula.
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("formula");
    QTest::addColumn<QString>("shown");

    QTest::newRow("number") << "35000"
                            << ""
                            << "35005";
    QTest::newRow("text") << "Итог"
                          << ""
                          << "Ито5";
    QTest::newRow("formula") << "=1+20"
                             << "=1+25"
                             << "26";
}

void TestKeys::edit_key_puts_the_caret_at_the_end()
{
    QFETCH(QString, before);
    QFETCH(QString, formula);
    QFETCH(QString, shown);
    _driver->put(0, 0, before);
    select(QStringLiteral("A1"));
    _driver->key(Qt::Key_F2);
    _driver->key(Qt::Key_Backspace);
    _driver->type(QStringLiteral("5"));
    _driver->key(Qt::Key_Return);
    QCOMPARE(_driver->cell_text(0, 0), shown);
    QCOMPARE(_driver->cell_formula(0, 0), formula);
    QCOMPARE(current(), QStringLiteral("A1"));
}

void TestKeys::escape_cancels_the_edit_data()
{
    QTest::addColumn<bool>("edit_key");
    // Without F2, typing starts an edit that replaces the cell; with F2 the typing goes into the
    // existing text. Esc must restore the cell either way.
    QTest::newRow("typing over") << false;
    QTest::newRow("edit key") << true;
}

void TestKeys::escape_cancels_the_edit()
{
    QFETCH(bool, edit_key);
    _driver->put(1, 1, QStringLiteral("=2*3"));
    select(QStringLiteral("B2"));
    if (edit_key)
        _driver->key(Qt::Key_F2);
    _driver->type(QStringLiteral("99"));
    // Either way the typed digits went into a line edit inside the sheet, which proves an edit was
    // open when Esc arrives.
    auto *editor = qobject_cast<QLineEdit *>(_driver->focus());
    QVERIFY(editor && _driver->sheet()->isAncestorOf(editor));
    _driver->key(Qt::Key_Escape);
    QVERIFY(_driver->focus() == _driver->sheet());
    QCOMPARE(_driver->cell_text(1, 1), QStringLiteral("6"));
    QCOMPARE(_driver->cell_formula(1, 1), QStringLiteral("=2*3"));
    // Nothing reaches the history, so a cancelled edit leaves nothing to undo.
    QVERIFY(_driver->history().isEmpty());
    QCOMPARE(current(), QStringLiteral("B2"));
}

void TestKeys::name_box_shows_the_selection()
{
    NameBox *box = _driver->window.findChild<NameBox *>();
    select(QStringLiteral("B3"));
    QCOMPARE(box->text(), QStringLiteral("B3"));
    const auto [row, col] = at(QStringLiteral("C5"));
    // The Shift-press on C5 widens the box text to B3:C5. A plain Right then moves from the
    // current C5 to D5 and collapses the selection.
    _driver->press(row, col, Qt::ShiftModifier);
    QCOMPARE(box->text(), QStringLiteral("B3:C5"));
    _driver->key(Qt::Key_Right);
    QCOMPARE(box->text(), QStringLiteral("D5"));
    // Esc in the box drops what was typed and gives the sheet the keys again.
    type_in_name_box(QStringLiteral("Z9"));
    QTest::keyClick(box, Qt::Key_Escape);
    QCOMPARE(box->text(), QStringLiteral("D5"));
    QVERIFY(_driver->focus() == _driver->sheet());
}

void TestKeys::name_box_goes_to_an_address_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("columns");

    // Each row gives the address typed, the tab expected to be current, the current cell (the
    // range's top left), the selection, and the sheet size after the jump. The fresh sheet is 50
    // by 26; an address beyond it grows the sheet just far enough to reach it, as B150000 and AB3
    // show.
    QTest::newRow("cell") << "C7" << 0 << "C7"
                          << "C7" << 50 << 26;
    QTest::newRow("lower case, dollars") << "$c$7" << 0 << "C7"
                                         << "C7" << 50 << 26;
    QTest::newRow("range") << "B2:C5" << 0 << "B2"
                           << "B2:C5" << 50 << 26;
    QTest::newRow("range given backwards") << "C5:B2" << 0 << "B2"
                                           << "B2:C5" << 50 << 26;
    QTest::newRow("other sheet") << "Лист2!A1" << 1 << "A1"
                                 << "A1" << 50 << 26;
    QTest::newRow("quoted sheet, any case") << "'лист2'!D4:E5" << 1 << "D4"
                                            << "D4:E5" << 50 << 26;
    QTest::newRow("beyond the rows grows") << "B150000" << 0 << "B150000"
                                           << "B150000" << 150000 << 26;
    QTest::newRow("beyond the columns grows") << "AB3" << 0 << "AB3"
                                              << "AB3" << 50 << 28;
}

void TestKeys::name_box_goes_to_an_address()
{
    QFETCH(QString, address);
    QFETCH(int, tab);
    QFETCH(QString, current);
    QFETCH(QString, selected);
    QFETCH(int, rows);
    QFETCH(int, columns);
    AdvancedGridoraApp &window = _driver->window;
    window.add_new_sheet();
    // A second sheet lets the addresses that name it switch tabs; every jump starts from J20 on
    // the first sheet.
    window.tab_widget->setCurrentIndex(0);
    select(QStringLiteral("J20"));
    type_in_name_box(address);
    QTest::keyClick(window.findChild<NameBox *>(), Qt::Key_Return);
    QCOMPARE(window.tab_widget->currentIndex(), tab);
    QCOMPARE(this->current(), current);
    QCOMPARE(selection(), selected);
    QCOMPARE(window.findChild<NameBox *>()->text(), selected);
    QCOMPARE(_driver->sheet()->rowCount(), rows);
    QCOMPARE(_driver->sheet()->columnCount(), columns);
    // The sheet takes the keys from there.
    QVERIFY(_driver->focus() == _driver->sheet());
    // Ctrl+Home reaching A1 proves the keys now land on the sheet rather than in the box.
    _driver->key(Qt::Key_Home, Qt::ControlModifier);
    QCOMPARE(this->current(), QStringLiteral("A1"));
}

void TestKeys::name_box_warns_of_an_invalid_address_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("warning");

    // Each failure is reported through a warning box whose text must contain the given part. Only
    // the unknown sheet and the two limits have their own texts.
    const QString not_address = QStringLiteral("не адрес ячейки или диапазона");
    QTest::newRow("word") << "итог" << not_address;
    QTest::newRow("row 0") << "A0" << not_address;
    QTest::newRow("three parts") << "A1:B2:C3" << not_address;
    QTest::newRow("half a range") << "A1:" << not_address;
    QTest::newRow("no such sheet") << "Лист9!A1"
                                   << "Лист «Лист9» не найден.";
    // A1048577 is one row past the last allowed row, and XFE1 is one column past XFD. Z1048576
    // lies inside both limits, yet it is refused with a different warning.
    QTest::newRow("past the last row") << "A1048577"
                                       << "за пределами листа";
    QTest::newRow("past the last column") << "XFE1"
                                          << "за пределами листа";
    QTest::newRow("past the workbook's cells") << "Z1048576"
                                               << "не может вырасти";
}

void TestKeys::name_box_warns_of_an_invalid_address()
{
    QFETCH(QString, address);
    QFETCH(QString, warning);
    AdvancedGridoraApp &window = _driver->window;
    select(QStringLiteral("C3"));
    type_in_name_box(address);
    QString text;
    QString title;
    // The box closer must be armed before Return, because the warning opens during the key press.
    test_support::close_next_message_box(&text, &title);
    QTest::keyClick(window.findChild<NameBox *>(), Qt::Key_Return);
    QVERIFY2(text.contains(warning), qPrintable(text));
    QCOMPARE(title, QStringLiteral("Внимание"));
    // Nothing moves and the sheet keeps its 50 by 26 size, so a refused address never grows it.
    QCOMPARE(current(), QStringLiteral("C3"));
    QCOMPARE(_driver->sheet()->rowCount(), 50);
    QCOMPARE(_driver->sheet()->columnCount(), 26);
    // The entry stays, selected, to be mended.
    QCOMPARE(window.findChild<NameBox *>()->text(), address);
    QCOMPARE(window.findChild<NameBox *>()->selectedText(), address);
}

void TestKeys::ctrl_g_asks_for_an_address()
{
    AdvancedGridoraApp &window = _driver->window;
    window.add_new_sheet();
    window.tab_widget->setCurrentIndex(0);
    select(QStringLiteral("B2"));
    QString title;
    QString offered;
    // The answer is set up before Ctrl+G because the dialog runs inside the key press. It records
    // the dialog's title and offered text, then types a range on the second sheet and accepts.
    _driver->answer_next_modal([&](QWidget *modal) {
        auto *dialog = qobject_cast<QInputDialog *>(modal);
        QVERIFY(dialog);
        title = dialog->windowTitle();
        offered = dialog->textValue();
        dialog->setTextValue(QStringLiteral("Лист2!C4:D6"));
        dialog->accept();
    });
    _driver->key(Qt::Key_G, Qt::ControlModifier);
    QCOMPARE(title, QStringLiteral("Перейти"));
    // The dialog offers the current selection, B2, as its starting text.
    QCOMPARE(offered, QStringLiteral("B2"));
    QCOMPARE(window.tab_widget->currentIndex(), 1);
    QCOMPARE(current(), QStringLiteral("C4"));
    QCOMPARE(selection(), QStringLiteral("C4:D6"));

    // An address that names nothing is refused with the same warning as in the box.
    QVERIFY(_driver->activate());
    QString warning;
    _driver->answer_next_modal([&](QWidget *modal) {
        auto *dialog = qobject_cast<QInputDialog *>(modal);
        QVERIFY(dialog);
        dialog->setTextValue(QStringLiteral("ZZZZ1"));
        // The message box closer is armed inside the dialog, just before accept, so it is already
        // waiting when the warning follows the dialog.
        test_support::close_next_message_box(&warning);
        dialog->accept();
    });
    _driver->key(Qt::Key_G, Qt::ControlModifier);
    QVERIFY2(warning.contains(QStringLiteral("не адрес ячейки или диапазона")),
             qPrintable(warning));
    // The refused jump leaves C4 current, where the first jump ended.
    QCOMPARE(current(), QStringLiteral("C4"));
}

QTEST_MAIN(TestKeys)
#include "tst_keys.moc"
