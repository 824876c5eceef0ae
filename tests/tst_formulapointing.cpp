/*
 * Drives a real sheet window through EditingDriver and checks what pointing at cells writes into a
 * formula while it is being typed. init builds a fresh driver and requires its window to be shown.
 * cleanup marks the undo stack clean before it drops the driver. run turns a blank-separated step
 * script into real mouse and key events and handles pending events after each step. The
 * data-driven test starts every row on E1, replays its steps, commits with Return and expects the
 * stored formula and a history of one entry; the other tests cover clicks that cannot point and
 * pointing on a second sheet.
 */
#include "editingdriver.h"

#include "app/advancedgridoraapp.h"
#include "app/sheetwidget.h"
#include "cells/celladdress.h"
#include "support/cellnames.h"

#include <QMouseEvent>
#include <QTabBar>
#include <QTabWidget>
#include <QtTest>

#include <memory>

using test_support::at;

// Pointing at cells while a formula is typed in a cell or in the formula bar: clicks, drags,
// arrow keys and other sheets' tabs, all through real mouse and key events.
class TestFormulaPointing : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void pointing_writes_names_into_the_formula_data();
    void pointing_writes_names_into_the_formula();
    void a_click_that_cannot_point_moves_as_always();
    void pointing_on_another_sheet_writes_the_formula_home();

private:
    // Runs steps, separated by blanks: "type:TEXT", "click:B2", "drag:B2-C5", "key:Down",
    // "shift:Down", "bar" (a click into the formula bar), "tab:N" (a click on a sheet's tab).
    void run(const QString &steps);
    // Names the current sheet's current cell in the tests' notation: row 1, column 1 gives B2, as
    // the check after typing 7 shows.
    QString current() const;

    // Rebuilt by init before every test function, and before every row of a data-driven one, so no
    // edit or sheet carries over.
    std::unique_ptr<EditingDriver> _driver;
};

void TestFormulaPointing::init()
{
    _driver = std::make_unique<EditingDriver>();
    QVERIFY(_driver->shown());
}

void TestFormulaPointing::cleanup()
{
    _driver->window.undo_stack->setClean();
    _driver.reset();
}

QString TestFormulaPointing::current() const
{
    const SheetWidget *sheet = _driver->sheet();
    return CellAddress::name(sheet->currentRow(), sheet->currentColumn());
}

void TestFormulaPointing::run(const QString &steps)
{
    // SkipEmptyParts tolerates repeated blanks. A step's verb is the text before its first colon
    // and the argument is everything after it, so "bar" has an empty argument.
    for (const QString &step : steps.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QString verb = step.section(QLatin1Char(':'), 0, 0);
        const QString what = step.section(QLatin1Char(':'), 1);
        if (verb == QLatin1String("type")) {
            _driver->type(what);
        } else if (verb == QLatin1String("click")) {
            const auto [row, col] = at(what);
            _driver->press(row, col);
        } else if (verb == QLatin1String("drag")) {
            // The range splits at the dash, and its first name is where the button goes down. For
            // "C5-B2" the press is at C5 and the release at B2, and the data expects B2:C5 either
            // way.
            const auto [top, left] = at(what.section(QLatin1Char('-'), 0, 0));
            const auto [bottom, right] = at(what.section(QLatin1Char('-'), 1, 1));
            QWidget *viewport = _driver->sheet()->viewport();
            QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier,
                              _driver->cell_position(top, left));
            // QTest moves the cursor without the button held; a drag sends its own moves.
            for (const QPoint &to :
                 {_driver->cell_position(bottom, left), _driver->cell_position(bottom, right)}) {
                // NoButton as the event's button with LeftButton among the held buttons reports a
                // move with the button down. The two moves go down the first column, then across
                // to the far corner where the release follows.
                QMouseEvent move(QEvent::MouseMove, to, viewport->mapToGlobal(to), Qt::NoButton,
                                 Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(viewport, &move);
            }
            QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier,
                                _driver->cell_position(bottom, right));
        } else if (verb == QLatin1String("key") || verb == QLatin1String("shift")) {
            const QMetaEnum keys = QMetaEnum::fromType<Qt::Key>();
            // Qt::Key's enumerator names map the step text to a key: "Down" looks up Key_Down. An
            // unknown name gives -1, which fails the test and shows the step.
            const int key = keys.keyToValue(qPrintable(QStringLiteral("Key_") + what));
            QVERIFY2(key >= 0, qPrintable(step));
            _driver->key(Qt::Key(key),
                         verb == QLatin1String("shift") ? Qt::ShiftModifier : Qt::NoModifier);
        } else if (verb == QLatin1String("bar")) {
            QTest::mouseClick(_driver->window.formula_bar, Qt::LeftButton);
            // End puts the caret after the bar's text wherever the click landed, so typed text is
            // appended.
            QTest::keyClick(_driver->window.formula_bar, Qt::Key_End);
        } else if (verb == QLatin1String("tab")) {
            QTabBar *bar = _driver->window.tab_widget->tabBar();
            // The argument is a zero-based tab index. Clicking the tab's centre switches sheets
            // through the tab bar, as a user would.
            QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier,
                              bar->tabRect(what.toInt()).center());
        } else {
            QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
        }
        // Lets queued events settle so that the next step sees the result of this one.
        QCoreApplication::processEvents();
    }
}

void TestFormulaPointing::pointing_writes_names_into_the_formula_data()
{
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QString>("formula");

    // Every row starts on E1 and ends with Return.
    QTest::newRow("click after =") << "type:= click:B2 type:*2"
                                   << "=B2*2";
    QTest::newRow("click after an operator") << "type:=A1+ click:C3"
                                             << "=A1+C3";
    QTest::newRow("drag over a range") << "type:=SUM( drag:B2-C5 type:)"
                                       << "=SUM(B2:C5)";
    QTest::newRow("a drag upwards names the range from its top") << "type:=SUM( drag:C5-B2 type:)"
                                                                 << "=SUM(B2:C5)";
    QTest::newRow("a second click replaces the first") << "type:= click:B2 click:C3"
                                                       << "=C3";
    QTest::newRow("after a separator") << "type:=SUM(A1; click:B4 type:)"
                                       << "=SUM(A1;B4)";
    QTest::newRow("typing ends the name; the next click adds") << "type:= click:B2 type:+ click:B3"
                                                               << "=B2+B3";
    // Arrows start from the edited cell E1: two Downs reach E3, Right reaches F3, and each move
    // replaces the name, so only F3 remains.
    QTest::newRow("arrows from the edited cell") << "type:= key:Down key:Down key:Right"
                                                 << "=F3";
    // Down names E2; each Shift move then widens the range from E2, to E3 and then to F3.
    QTest::newRow("shift extends from the first pointed")
        << "type:= key:Down shift:Down shift:Right"
        << "=E2:F3";
    QTest::newRow("arrows after an operator") << "type:=A1+ key:Left"
                                              << "=A1+D1";
    // E1 is on the top row, so Up cannot move and the name written is E1 itself.
    QTest::newRow("arrow at the sheet's edge stays") << "type:=A1+ key:Up"
                                                     << "=A1+E1";
    // Left only moves the caret between A and 1, so the typed B lands inside the name and nothing
    // is pointed.
    QTest::newRow("arrow inside a name moves the caret") << "type:=A1 key:Left type:B"
                                                         << "=AB1";
    QTest::newRow("formula bar: drag") << "bar type:=SUM( drag:B2-B4 type:)"
                                       << "=SUM(B2:B4)";
    QTest::newRow("formula bar: arrows") << "bar type:=1+ key:Down"
                                         << "=1+E2";
}

void TestFormulaPointing::pointing_writes_names_into_the_formula()
{
    QFETCH(QString, steps);
    QFETCH(QString, formula);
    const auto [row, col] = at(QStringLiteral("E1"));
    _driver->press(row, col);
    run(steps);
    _driver->key(Qt::Key_Return);
    QCOMPARE(_driver->cell_formula(row, col), formula);
    // However many names were pointed along the way, the whole edit leaves one history entry.
    QCOMPARE(_driver->history().size(), 1);
}

void TestFormulaPointing::a_click_that_cannot_point_moves_as_always()
{
    const auto [row, col] = at(QStringLiteral("E1"));
    _driver->press(row, col);
    // After a name the caret stands where no other name can go: the click leaves the cell.
    run(QStringLiteral("type:=A1 click:B2"));
    QCOMPARE(_driver->cell_formula(row, col), QStringLiteral("=A1"));
    QCOMPARE(current(), QStringLiteral("B2"));
    // Focus back on the sheet shows that the edit ended rather than waiting in a hidden editor.
    QVERIFY(_driver->focus() == _driver->sheet());
    // The sheet takes the keys again: typing there edits B2.
    _driver->type_and_enter(QStringLiteral("7"));
    QCOMPARE(_driver->cell_text(1, 1), QStringLiteral("7"));
    // And the same from the bar: the click moves, the bar's text goes nowhere.
    _driver->press(row, col);
    run(QStringLiteral("bar type:+1 click:C4"));
    QCOMPARE(_driver->cell_formula(row, col), QStringLiteral("=A1"));
    QCOMPARE(current(), QStringLiteral("C4"));
    QVERIFY(_driver->focus() == _driver->sheet());
}

void TestFormulaPointing::pointing_on_another_sheet_writes_the_formula_home()
{
    SheetWidget *first = _driver->sheet();
    SheetWidget *second = _driver->window.add_new_sheet(QStringLiteral("Данные 2"));
    // Selects the first sheet again explicitly so that editing starts there whatever add_new_sheet
    // left current.
    _driver->window.tab_widget->setCurrentWidget(first);
    // A1 on the second sheet holds 21, so a correct cross-sheet reference times 2 computes 42.
    _driver->put(0, 0, QStringLiteral("21"), second);
    const auto [row, col] = at(QStringLiteral("E1"));
    _driver->press(row, col);
    // Begun in the cell, pointed on the other sheet, finished in the bar it went on in.
    run(QStringLiteral("type:= tab:1 click:A1 type:*2"));
    // Switching tabs mid-edit carries the formula into the bar, which must hold focus when Return
    // commits it.
    QVERIFY(_driver->focus() == _driver->window.formula_bar);
    _driver->key(Qt::Key_Return);
    // Committing returns to the sheet where the edit began, even though the last click was on the
    // second sheet.
    QVERIFY(_driver->sheet() == first);
    QCOMPARE(_driver->cell_formula(row, col, first), QStringLiteral("='Данные 2'!A1*2"));
    QCOMPARE(_driver->cell_text(row, col, first), QStringLiteral("42"));
    QCOMPARE(current(), QStringLiteral("E1"));
    // Pointing at the other sheet's A1 must leave that cell's content untouched.
    QCOMPARE(_driver->cell_text(0, 0, second), QStringLiteral("21"));
    // The cross-sheet edit also leaves exactly one history entry.
    QCOMPARE(_driver->history().size(), 1);

    // Begun in the bar, a range on the other sheet.
    _driver->press(row + 1, col);
    run(QStringLiteral("bar type:=SUM( tab:1 drag:A1-B2 type:)"));
    _driver->key(Qt::Key_Return);
    QVERIFY(_driver->sheet() == first);
    QCOMPARE(_driver->cell_formula(row + 1, col, first), QStringLiteral("=SUM('Данные 2'!A1:B2)"));
}

QTEST_MAIN(TestFormulaPointing)
#include "tst_formulapointing.moc"
