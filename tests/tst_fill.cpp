/*
 * Tests filling on a sheet shown through EditingDriver. Formulas are rewritten directly by
 * ReferenceRewriter::move_relative. Ctrl+D and Ctrl+R copy a selection's first row or column. The
 * fill handle is dragged with synthetic mouse events. Cells are entered and checked through
 * compact "B2=text" strings that the helpers parse. Each row clears the undo stack after typing
 * its cells, so the recorded history holds only the fill being tested. init builds a fresh driver
 * for every test and cleanup destroys it.
 */
#include "editingdriver.h"

#include "app/advancedgridoraapp.h"
#include "app/sheetwidget.h"
#include "formula/referencerewriter.h"
#include "support/cellnames.h"

#include <QMouseEvent>
#include <QtTest>

#include <memory>

using test_support::at;

// Fill: formulas moved as a copy moves them, Ctrl+D and Ctrl+R on a selection, and the fill
// handle dragged with the mouse over a sheet, continuing series.
class TestFill : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void formulas_move_by_their_relative_parts_data();
    void formulas_move_by_their_relative_parts();
    void ctrl_d_and_ctrl_r_copy_the_first_row_or_column_data();
    void ctrl_d_and_ctrl_r_copy_the_first_row_or_column();
    void the_handle_continues_series_data();
    void the_handle_continues_series();
    void the_handle_fills_upwards_and_is_one_undo_step();

private:
    // "B2=text" pairs separated by semicolons, typed into their cells.
    void type_cells(const QString &cells);
    void select(const QString &range);
    // Drags the handle of the selection to the cell named.
    void drag_handle_to(const QString &cell);
    void check_cells(const QString &cells);

    std::unique_ptr<EditingDriver> _driver;
};

void TestFill::init()
{
    _driver = std::make_unique<EditingDriver>();
    QVERIFY(_driver->shown());
}

void TestFill::cleanup()
{
    // The stack is marked clean before the driver and its window are destroyed, so no changes
    // count as pending at teardown.
    _driver->window.undo_stack->setClean();
    _driver.reset();
}

void TestFill::type_cells(const QString &cells)
{
    for (const QString &cell : cells.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const auto [row, col] = at(cell.section(QLatin1Char('='), 0, 0));
        _driver->press(row, col);
        // section from field 1 to the end keeps later equals signs, so "B2==A2*2" types "=A2*2"
        // and "B4=" types empty text.
        _driver->type_and_enter(cell.section(QLatin1Char('='), 1));
    }
}

void TestFill::select(const QString &range)
{
    // The top-left cell is pressed plainly and the bottom-right with Shift, which extends the
    // selection into a rectangle. A single name selects one cell.
    const auto [top, left] = at(range.section(QLatin1Char(':'), 0, 0));
    _driver->press(top, left);
    if (range.contains(QLatin1Char(':'))) {
        const auto [bottom, right] = at(range.section(QLatin1Char(':'), 1, 1));
        _driver->press(bottom, right, Qt::ShiftModifier);
    }
}

void TestFill::drag_handle_to(const QString &cell)
{
    SheetWidget *sheet = _driver->sheet();
    // Exactly one range is required, because the handle is taken from that range's bottom-right
    // cell.
    const QList<QTableWidgetSelectionRange> ranges = sheet->selectedRanges();
    QCOMPARE(ranges.size(), 1);
    const QRect corner = sheet->visualRect(
        sheet->model()->index(ranges.first().bottomRow(), ranges.first().rightColumn()));
    QWidget *viewport = sheet->viewport();
    // The press lands on the bottom-right pixel of the last cell, where the fill handle is
    // grabbed.
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, corner.bottomRight());
    const auto [row, col] = at(cell);
    const QPoint to = _driver->cell_position(row, col);
    // QTest moves the cursor without the button held; a drag sends its own move.
    QMouseEvent move(QEvent::MouseMove, to, viewport->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    // The move reports no button causing it but the left button held, as a real drag does.
    QApplication::sendEvent(viewport, &move);
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, to);
    // Pending events are processed so the fill has taken effect before the cells are checked.
    QCoreApplication::processEvents();
}

void TestFill::check_cells(const QString &cells)
{
    for (const QString &cell : cells.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString name = cell.section(QLatin1Char('='), 0, 0);
        const QString expected = cell.section(QLatin1Char('='), 1);
        const auto [row, col] = at(name);
        const QString formula = _driver->cell_formula(row, col);
        // A cell with a formula is compared by its formula, otherwise by its shown text. So "C3="
        // requires both to be empty.
        const QString actual = formula.isEmpty() ? _driver->cell_text(row, col) : formula;
        QVERIFY2(actual == expected, qPrintable(name + QStringLiteral(": ") + actual
                                                + QStringLiteral(" != ") + expected));
    }
}

void TestFill::formulas_move_by_their_relative_parts_data()
{
    QTest::addColumn<QString>("formula");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("columns");
    QTest::addColumn<QString>("moved");

    // Row and column offsets apply only to parts without $. A1 moved one row becomes A2, while
    // $B$2 stays.
    QTest::newRow("relative and absolute") << "=A1+$B$2" << 1 << 0 << "=A2+$B$2";
    QTest::newRow("mixed") << "=B$1*$A2" << 2 << 3 << "=E$1*$A4";
    QTest::newRow("range") << "=SUM(A1:B2)" << 0 << 1 << "=SUM(B1:C2)";
    QTest::newRow("half-absolute range") << "=SUM($A$1:A3)" << 2 << 0 << "=SUM($A$1:A5)";
    // A reference moved above row 1 becomes #REF!, and the rest of the formula stays.
    QTest::newRow("off the sheet") << "=A1*2" << -1 << 0 << "=#REF!*2";
    QTest::newRow("another sheet's cells move too")
        << "='Мой лист'!A1+Лист2!B3" << 1 << 0 << "='Мой лист'!A2+Лист2!B4";
    // A whole-column reference ignores the row offset of 5 and moves only by the one column.
    QTest::newRow("whole columns move sideways only") << "=SUM(A:A)" << 5 << 1 << "=SUM(B:B)";
    QTest::newRow("names, texts and spacing stay")
        << "=LOG10( A1 )&\"A1\"" << 1 << 0 << "=LOG10( A2 )&\"A1\"";
    QTest::newRow("upwards") << "=C5-C4" << -3 << 0 << "=C2-C1";
}

void TestFill::formulas_move_by_their_relative_parts()
{
    QFETCH(QString, formula);
    QFETCH(int, rows);
    QFETCH(int, columns);
    QFETCH(QString, moved);
    QCOMPARE(ReferenceRewriter::move_relative(formula, rows, columns), std::optional(moved));
}

void TestFill::ctrl_d_and_ctrl_r_copy_the_first_row_or_column_data()
{
    QTest::addColumn<QString>("cells");
    QTest::addColumn<QString>("selection");
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("undo_text");
    QTest::addColumn<QString>("bold");

    // The first row of B2:C4 is copied into rows 3 and 4. B2's formula moves one and two rows, and
    // C2's value is copied as it is. A4 lies outside the selection and must stay 3.
    QTest::newRow("down: formulas move, values copy")
        << "A2=1;A3=2;A4=3;B2==A2*$A$2;C2=5"
        << "B2:C4" << Qt::Key_D << "B3==A3*$A$2;B4==A4*$A$2;C3=5;C4=5;A4=3"
        << "Заполнить вниз"
        << "B2";
    // A single-row selection takes the row above it, so C2's =B2 arrives in B3's row as =B3, and
    // row 4 stays empty.
    QTest::newRow("down: one row takes the row above")
        << "B2=Итог;C2==B2"
        << "B3:C3" << Qt::Key_D << "B3=Итог;C3==B3;B4=;C4="
        << "Заполнить вниз"
        << "B2";
    // $A2 keeps its column and B$1 keeps its row, so moving right changes only B to C and then D.
    QTest::newRow("right: mixed references")
        << "B2==$A2+B$1;B3=x"
        << "B2:D3" << Qt::Key_R << "C2==$A2+C$1;D2==$A2+D$1;C3=x;D3=x"
        << "Заполнить вправо"
        << "B2";
    QTest::newRow("right: one column takes the column left of it") << "A1=7"
                                                                   << "B1" << Qt::Key_R << "B1=7"
                                                                   << "Заполнить вправо"
                                                                   << "A1";
}

void TestFill::ctrl_d_and_ctrl_r_copy_the_first_row_or_column()
{
    QFETCH(QString, cells);
    QFETCH(QString, selection);
    QFETCH(Qt::Key, key);
    QFETCH(QString, expected);
    QFETCH(QString, undo_text);
    QFETCH(QString, bold);
    type_cells(cells);
    // The first cell of the fill is bold: its style goes along.
    select(bold);
    QVERIFY(_driver->click(_driver->window.bold_action));
    _driver->window.undo_stack->clear();
    select(selection);
    _driver->key(key, Qt::ControlModifier);
    check_cells(expected);
    // The first cell named in expected is a filled cell. It is checked for the copied bold style
    // and for being emptied and unbolded after one undo.
    const QString last = expected.section(QLatin1Char(';'), 0, 0).section(QLatin1Char('='), 0, 0);
    const auto [row, col] = at(last);
    QVERIFY(_driver->styled(row, col));
    QVERIFY(_driver->styled(row, col)->styles.bold());
    // The whole fill must be a single undo entry with the given text.
    QCOMPARE(_driver->history(), QStringList{undo_text});
    _driver->window.undo_stack->undo();
    QCOMPARE(_driver->cell_text(row, col), QString());
    QVERIFY(!_driver->styled(row, col) || !_driver->styled(row, col)->styles.bold());
}

void TestFill::the_handle_continues_series_data()
{
    QTest::addColumn<QString>("cells");
    QTest::addColumn<QString>("selection");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("expected");

    // Two numbers give the step: 2 - 1 = 1, so B4 and B5 get 3 and 4.
    QTest::newRow("numbers by their step") << "B2=1;B3=2"
                                           << "B2:B3"
                                           << "B5"
                                           << "B4=3;B5=4";
    QTest::newRow("a step of decimals") << "B2=0.1;B3=0.2"
                                        << "B2:B3"
                                        << "B5"
                                        << "B4=0.3;B5=0.4";
    // The step is 7 - 10 = -3, giving 4 and then 1.
    QTest::newRow("a falling step") << "B2=10;B3=7"
                                    << "B2:B3"
                                    << "B5"
                                    << "B4=4;B5=1";
    QTest::newRow("one number is copied") << "B2=5"
                                          << "B2"
                                          << "B4"
                                          << "B3=5;B4=5";
    // The date is continued one day per cell, and the filled cells hold consecutive whole numbers
    // rather than date text.
    QTest::newRow("a date by day, over the year's end") << "B2=31.12.2025"
                                                        << "B2"
                                                        << "B4"
                                                        << "B3=46023;B4=46024";
    // Month names wrap from December to January.
    QTest::newRow("months, round the year") << "B2=Ноябрь"
                                            << "B2"
                                            << "B5"
                                            << "B3=Декабрь;B4=Январь;B5=Февраль";
    // Lowercase months keep their case, and the two-month step from январь to март continues to
    // май and июль.
    QTest::newRow("months in small letters, by two") << "B2=январь;B3=март"
                                                     << "B2:B3"
                                                     << "B5"
                                                     << "B4=май;B5=июль";
    QTest::newRow("weekdays to the right") << "B2=Пт"
                                           << "B2"
                                           << "D2"
                                           << "C2=Сб;D2=Вс";
    // A trailing number in text is counted up by one per cell.
    QTest::newRow("numbered text") << "B2=Пункт 1"
                                   << "B2"
                                   << "B4"
                                   << "B3=Пункт 2;B4=Пункт 3";
    // Text with no series repeats the selected block in order.
    QTest::newRow("plain text is copied in turn") << "B2=да;B3=нет"
                                                  << "B2:B3"
                                                  << "B5"
                                                  << "B4=да;B5=нет";
    QTest::newRow("formulas move") << "A2=1;B2==A2*2"
                                   << "B2"
                                   << "B4"
                                   << "B3==A3*2;B4==A4*2";
    // Dragging the block one row down extends each column separately: B steps by 2 to 5, and C
    // continues the months to Март.
    QTest::newRow("two columns, each its own series") << "B2=1;C2=Январь;B3=3;C3=Февраль"
                                                      << "B2:C3"
                                                      << "C4"
                                                      << "B4=5;C4=Март";
}

void TestFill::the_handle_continues_series()
{
    QFETCH(QString, cells);
    QFETCH(QString, selection);
    QFETCH(QString, to);
    QFETCH(QString, expected);
    type_cells(cells);
    _driver->window.undo_stack->clear();
    select(selection);
    drag_handle_to(to);
    check_cells(expected);
    // The handle drag must record exactly one undo entry, whatever the series.
    QCOMPARE(_driver->history(), QStringList{QStringLiteral("Автозаполнение")});
}

void TestFill::the_handle_fills_upwards_and_is_one_undo_step()
{
    // B4 and B5 step by 1, and C4 holds a formula above an empty C5.
    type_cells(QStringLiteral("B4=3;B5=4;C4==B4+1"));
    _driver->window.undo_stack->clear();
    select(QStringLiteral("B4:C5"));
    drag_handle_to(QStringLiteral("B2"));
    // The block repeats as a whole: C5 is empty, so C3 is; C4's formula comes to C2.
    check_cells(QStringLiteral("B3=2;B2=1;C3=;C2==B2+1;C5="));
    // After the fill the selection is still one range, now reaching up to the row the handle was
    // dragged to.
    QCOMPARE(_driver->sheet()->selectedRanges().size(), 1);
    QCOMPARE(_driver->sheet()->selectedRanges().first().topRow(), 1);
    // A single undo must empty every filled cell while leaving the typed B4, showing the upward
    // fill is one step.
    _driver->window.undo_stack->undo();
    check_cells(QStringLiteral("B3=;B2=;C3=;C2=;B4=3"));
}

QTEST_MAIN(TestFill)
#include "tst_fill.moc"
