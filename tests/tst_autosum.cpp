/*
 * Drives a shown sheet through the editing driver to check AutoSum. Each data row fills cells,
 * selects a target and triggers AutoSum by Alt+= or by the Σ action. It then checks the written
 * formula, its value, the single undo entry, and that undo empties the cell again. The last test
 * covers a cell with no numbers nearby: AutoSum records nothing and leaves the editor open, a
 * mouse drag names the range, and Return commits it.
 */
#include "editingdriver.h"

#include "app/advancedgridoraapp.h"
#include "app/sheetwidget.h"
#include "support/cellnames.h"

#include <QtTest>

#include <memory>

using test_support::at;

// AutoSum from Alt+= and from the Σ button: the run of numbers above or left of the cell, and
// an editor to point with where there is none.
class TestAutoSum : public QObject
{
    Q_OBJECT

private slots:
    void sums_the_numbers_next_to_the_cell_data();
    void sums_the_numbers_next_to_the_cell();
    void without_numbers_the_editor_waits_for_a_range();
};

void TestAutoSum::sums_the_numbers_next_to_the_cell_data()
{
    QTest::addColumn<QString>("cells");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("button");
    QTest::addColumn<QString>("formula");
    QTest::addColumn<QString>("value");

    // The text header in B1 is not a number, so the run upward from B5 stops at B2: 1 + 2.5 + 3 =
    // 6.5.
    QTest::newRow("a column, up to the header") << "B1=Сумма;B2=1;B3=2.5;B4=3"
                                                << "B5" << false << "=SUM(B2:B4)"
                                                << "6.5";
    // B2 is empty, so the run upward from B5 ends at B3 and the 4 in B1 is left out: 1 + 2 = 3.
    QTest::newRow("a gap ends the run") << "B1=4;B3=1;B4=2"
                                        << "B5" << true << "=SUM(B3:B4)"
                                        << "3";
    // C3 holds a formula that gives 10, and its number joins the run: 5 + 10 = 15.
    QTest::newRow("a formula's number counts") << "C2=5;C3==C2*2"
                                               << "C4" << false << "=SUM(C2:C3)"
                                               << "15";
    QTest::newRow("left when nothing is above") << "A7=1;B7=2;C7=3"
                                                << "D7" << true << "=SUM(A7:C7)"
                                                << "6";
    // B2 has 1 above it and 10 to its left. The cell above wins, so the sum is 1 rather than 10 or
    // 11.
    QTest::newRow("above comes before left") << "A2=10;B1=1;A1=5"
                                             << "B2" << false << "=SUM(B1)"
                                             << "1";
}

void TestAutoSum::sums_the_numbers_next_to_the_cell()
{
    QFETCH(QString, cells);
    QFETCH(QString, target);
    QFETCH(bool, button);
    QFETCH(QString, formula);
    QFETCH(QString, value);
    EditingDriver d;
    QVERIFY(d.shown());
    // Each cell is written as NAME=content. Section 1 onward keeps every later '=', so C3==C2*2
    // stores =C2*2.
    for (const QString &cell : cells.split(QLatin1Char(';'))) {
        const auto [row, col] = at(cell.section(QLatin1Char('='), 0, 0));
        d.put(row, col, cell.section(QLatin1Char('='), 1));
    }
    const auto [row, col] = at(target);
    d.press(row, col);
    if (button)
        QVERIFY(d.click(d.action(QStringLiteral("Σ"))));
    else
        d.key(Qt::Key_Equal, Qt::AltModifier);
    QCOMPARE(d.cell_formula(row, col), formula);
    QCOMPARE(d.cell_text(row, col), value);
    // Exactly one undo entry with the AutoSum text must be pushed, and undoing it must leave the
    // target empty.
    QCOMPARE(d.history(), QStringList{QStringLiteral("Автосумма")});
    d.window.undo_stack->undo();
    QCOMPARE(d.cell_text(row, col), QString());
    d.window.undo_stack->setClean();
}

void TestAutoSum::without_numbers_the_editor_waits_for_a_range()
{
    EditingDriver d;
    QVERIFY(d.shown());
    d.put(1, 1, QStringLiteral("2"));
    d.put(2, 1, QStringLiteral("3"));
    // Row 5, column 4 has no numbers above it or to its left, so AutoSum has nothing to sum here.
    d.press(5, 4);
    d.key(Qt::Key_Equal, Qt::AltModifier);
    // No numbers were found, so nothing is committed yet and the undo history stays empty.
    QVERIFY(d.history().isEmpty());
    // The caret stands inside the parentheses: a drag there names the range.
    QWidget *viewport = d.sheet()->viewport();
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, d.cell_position(1, 1));
    const QPoint to = d.cell_position(2, 1);
    // The move is built by hand so that it carries the held left button, and the viewport takes it
    // as a drag from B2 to B3.
    QMouseEvent move(QEvent::MouseMove, to, viewport->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, to);
    d.key(Qt::Key_Return);
    // The dragged rows 1 to 2 of column 1 become B2:B3 inside the open parentheses, and 2 + 3 = 5.
    QCOMPARE(d.cell_formula(5, 4), QStringLiteral("=SUM(B2:B3)"));
    QCOMPARE(d.cell_text(5, 4), QStringLiteral("5"));
    d.window.undo_stack->setClean();
}

QTEST_MAIN(TestAutoSum)
#include "tst_autosum.moc"
