/*
 * Drives the spreadsheet window's cell editing through an EditingDriver that presses cells, types,
 * sends keys and reads back each cell's shown text, formula, styled item and the undo history.
 * Every test slot gets a fresh driver from init and loses it in cleanup, so no sheet, history or
 * counter carries over from one test to the next. Data-driven slots fill EditCase or KeyCase rows
 * whose steps lambda runs against the driver. The slot then checks the cell, the command texts and
 * the undo and redo labels, and undoes and redoes either on the window's undo stack or through its
 * shortcuts. Other slots check recalculation counts, command texts, the history emptied by New and
 * Open, and that the cell editor and the formula bar commit the same way.
 */
#include "editingdriver.h"

#include "app/advancedgridoraapp.h"
#include "app/sheetwidget.h"
#include "cells/celladdress.h"
#include "cells/cellstyles.h"
#include "cells/styledformulawidgetitem.h"
#include "editing/changecellcommand.h"

#include <QAction>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QUndoStack>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// A cell to fill before a case's steps run; the slots pass each one to put in order, so later
// entries are written after earlier ones.
struct CellText
{
    // Zero-based row: 0 is spreadsheet row 1, so (0, 1) is the cell named B1.
    int row;
    // Zero-based column: 0 is column A, 1 is column B.
    int col;
    // Passed to put as is; a leading '=' makes it a formula, as the "=1+2" starts show: the cell
    // then shows 3.
    QString text;
};

// One in-place edit: the contents it starts from, how the user reaches and edits the cell, and
// what the cell shows after the edit, after one undo and after the redo.
struct EditCase
{
    // Cells put before the steps, so the old text of the edit comes from here.
    QVector<CellText> start;
    // Runs the presses and keys of the case; it may also hold its own checks, which fail the row
    // from inside the lambda.
    std::function<void(EditingDriver &)> steps;
    // Row and column of the cell that every later check reads.
    int row;
    int col;
    // Expected both after the edit and again after redo.
    QString shown;
    // Empty when the committed text is a plain value rather than a formula.
    QString formula;
    // Command texts in stack order; the last one must also appear in the undo and redo labels.
    QStringList history;
    // What one undo must bring back; for a formula cell this is its computed value.
    QString shown_after_undo;
    // Non-empty only when the cell held a formula before the edit.
    QString formula_after_undo;
};

// Keys that end an edit, and where they leave the user: the current cell's name, what it shows,
// the formula bar, and the history.
struct KeyCase
{
    // Seeds the sheet if needed and then ends the edit with the keys under test.
    std::function<void(EditingDriver &)> steps;
    // Name of the cell expected to be current, e.g. "C3" for row 2, column 2; the slot also
    // expects it at the end of the status bar message.
    QString current;
    QString shown;
    // The formula bar shows the formula, not the value, e.g. "=C1*2" while the cell shows 8.
    QString bar;
    // Each row expects exactly one command, so moving on or pressing Enter again must not add a
    // second one.
    QStringList history;
};

} // namespace

// Registers the test-local structs as meta types so QTest::addColumn and QFETCH can carry them in
// data rows.
Q_DECLARE_METATYPE(EditCase)
Q_DECLARE_METATYPE(KeyCase)

class TestEditing : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test function and before each of its data rows.
    void init();
    void cleanup();

    // Each slot with a _data twin runs once for every row that twin adds.
    void in_place_edit_data();
    void in_place_edit();
    void formula_bar_commit_data();
    void formula_bar_commit();
    void edit_shows_in_formula_bar_and_status_bar();
    void enter_commits_and_stays_data();
    void enter_commits_and_stays();
    void shortcuts_undo_and_redo_one_command_each();
    void a_new_change_ends_the_redo_history();
    void one_history_for_all_sheets_cleared_by_new();
    void new_while_a_cell_editor_is_open_leaves_an_empty_history();
    void open_while_a_cell_editor_is_open_leaves_an_empty_history();
    void first_change_of_an_empty_cell_undone_leaves_an_empty_styled_item();
    void number_over_formula_and_undo_restores_the_formula();
    void formula_over_number_and_references_read_the_restored_number();
    void a_reference_alone_shows_a_text_and_errors_spread();
    void one_recalculation_per_push_undo_and_redo();
    void an_edit_that_changes_nothing_records_nothing_data();
    void an_edit_that_changes_nothing_records_nothing();
    void writes_during_recalculation_are_no_edits();
    void command_texts_name_the_cell_data();
    void command_texts_name_the_cell();
    void the_cell_editor_and_the_bar_commit_alike_data();
    void the_cell_editor_and_the_bar_commit_alike();

private:
    // Owned here and rebuilt in init, so each row starts from an empty workbook and an empty undo
    // stack.
    std::unique_ptr<EditingDriver> _driver;
};

void TestEditing::init()
{
    // A new driver per row gives a new window, so histories and recalculation counters start from
    // nothing.
    _driver = std::make_unique<EditingDriver>();
    // If the window cannot be shown the check fails in init and the test function for that row is
    // not run.
    QVERIFY(_driver->shown());
}

void TestEditing::cleanup()
{
    // Destroys the driver and the window with it before the next init builds new ones.
    _driver.reset();
}

void TestEditing::in_place_edit_data()
{
    QTest::addColumn<EditCase>("edit");
    // Expected command texts: a fixed prefix followed by the cell's A1-style name.
    const QString b1 = QStringLiteral("Изменение ячейки B1");
    const QString b2 = QStringLiteral("Изменение ячейки B2");
    const QString a1 = QStringLiteral("Изменение ячейки A1");

    // B1 is empty, so undo returns it to no text and no formula; one command is recorded.
    QTest::newRow("press an empty cell, type a number")
        << EditCase{{},
                    [](EditingDriver &d) {
                        d.press(0, 1);
                        d.type_and_enter(QStringLiteral("42"));
                    },
                    0,
                    1,
                    "42",
                    "",
                    {b1},
                    "",
                    ""};
    // A1 holds 4, so B1 shows 4 * 2 = 8 while its formula stays =A1*2.
    QTest::newRow("formula reads another cell")
        << EditCase{{{0, 0, "4"}},
                    [](EditingDriver &d) {
                        d.press(0, 1);
                        d.type_and_enter(QStringLiteral("=A1*2"));
                    },
                    0,
                    1,
                    "8",
                    "=A1*2",
                    {b1},
                    "",
                    ""};
    // The blanks around the formula are dropped before it is stored, so the formula reads =A1*2
    // and B1 still shows 8.
    QTest::newRow("formula typed between blanks is stored trimmed")
        << EditCase{{{0, 0, "4"}},
                    [](EditingDriver &d) {
                        d.press(0, 1);
                        d.type_and_enter(QStringLiteral("  =A1*2  "));
                    },
                    0,
                    1,
                    "8",
                    "=A1*2",
                    {b1},
                    "",
                    ""};
    // Undo brings back the plain 5 with no formula, since the cell held a number before.
    QTest::newRow("=1+2 over 5") << EditCase{{{0, 1, "5"}},
                                             [](EditingDriver &d) {
                                                 d.press(0, 1);
                                                 d.type_and_enter(QStringLiteral("=1+2"));
                                             },
                                             0,
                                             1,
                                             "3",
                                             "=1+2",
                                             {b1},
                                             "5",
                                             ""};
    // Reaching a cell with the keyboard must not leave the last pressed cell's text as the
    // old text of the edit.
    QTest::newRow("arrow keys from a pressed cell")
        << EditCase{{{0, 0, "a"}, {1, 1, "b"}},
                    [](EditingDriver &d) {
                        // Press A1, Down to A2, Right to B2: the edit lands on B2, so undo must
                        // restore "b", not A1's "a".
                        d.press(0, 0);
                        d.key(Qt::Key_Down);
                        d.key(Qt::Key_Right);
                        d.type_and_enter(QStringLiteral("x"));
                    },
                    1,
                    1,
                    "x",
                    "",
                    {b2},
                    "b",
                    ""};
    // The cell reached is a formula cell, so undo must restore both its value 3 and its formula
    // =1+2.
    QTest::newRow("arrow keys onto a formula cell")
        << EditCase{{{0, 0, "a"}, {1, 1, "=1+2"}},
                    [](EditingDriver &d) {
                        d.press(0, 0);
                        d.key(Qt::Key_Down);
                        d.key(Qt::Key_Right);
                        d.type_and_enter(QStringLiteral("7"));
                    },
                    1,
                    1,
                    "7",
                    "",
                    {b2},
                    "3",
                    "=1+2"};
    // The typed text equals A1's text but not B2's, so one change is still recorded; comparing
    // against the pressed cell would have recorded nothing.
    QTest::newRow("typed text equal to the pressed cell's text")
        << EditCase{{{0, 0, "same"}, {1, 1, "b"}},
                    [](EditingDriver &d) {
                        d.press(0, 0);
                        d.key(Qt::Key_Down);
                        d.key(Qt::Key_Right);
                        d.type_and_enter(QStringLiteral("same"));
                    },
                    1,
                    1,
                    "same",
                    "",
                    {b2},
                    "b",
                    ""};
    // Tab commits "1" to A1 and moves to B1, so two commands are recorded; one undo takes back
    // only B1's edit, restoring "b".
    QTest::newRow("Tab from an edit into the next cell")
        << EditCase{{{0, 0, "a"}, {0, 1, "b"}},
                    [](EditingDriver &d) {
                        d.press(0, 0);
                        d.type(QStringLiteral("1"));
                        d.key(Qt::Key_Tab);
                        d.type_and_enter(QStringLiteral("2"));
                    },
                    0,
                    1,
                    "2",
                    "",
                    {a1, b1},
                    "b",
                    ""};
    QTest::newRow("second edit after Enter") << EditCase{{{0, 0, "a"}},
                                                         [](EditingDriver &d) {
                                                             d.press(0, 0);
                                                             d.type_and_enter(QStringLiteral("1"));
                                                             // Enter left the cell current.
                                                             d.type_and_enter(QStringLiteral("2"));
                                                         },
                                                         0,
                                                         0,
                                                         "2",
                                                         "",
                                                         {a1, a1},
                                                         "1",
                                                         ""};
    // F2 reopens the editor on "1" and End puts the caret after it, so typing "0" gives "10"; undo
    // takes back only the second edit, leaving "1".
    QTest::newRow("edit key on a cell already edited")
        << EditCase{{{0, 0, "a"}},
                    [](EditingDriver &d) {
                        d.press(0, 0);
                        d.type_and_enter(QStringLiteral("1"));
                        d.key(Qt::Key_F2);
                        d.key(Qt::Key_End);
                        d.type_and_enter(QStringLiteral("0"));
                    },
                    0,
                    0,
                    "10",
                    "",
                    {a1, a1},
                    "1",
                    ""};
    // The cell changes under its open editor, which follows it; the edit replaces what the cell
    // holds then.
    QTest::newRow("undo while the editor is open")
        << EditCase{{{0, 0, "a"}},
                    [](EditingDriver &d) {
                        // The first commit records A1; the undo then empties the redo-less stack
                        // and the later commit replaces it, so only one A1 command remains.
                        d.press(0, 0);
                        d.type_and_enter(QStringLiteral("1"));
                        d.key(Qt::Key_F2);
                        QVERIFY(d.click(d.window.undo_action));
                        QCOMPARE(d.cell_text(0, 0), QStringLiteral("a"));
                        // The open editor now holds "a", so End and "2" give "a2", and undo
                        // returns to "a".
                        d.key(Qt::Key_End);
                        d.type_and_enter(QStringLiteral("2"));
                    },
                    0,
                    0,
                    "a2",
                    "",
                    {a1},
                    "a",
                    ""};
    // C3 starts as "c"; the double click opens its editor on that text, so End and "d" give "cd".
    QTest::newRow("double click") << EditCase{{{0, 0, "a"}, {2, 2, "c"}},
                                              [](EditingDriver &d) {
                                                  d.press(0, 0);
                                                  // A double click starts with a press of its own.
                                                  d.press(2, 2);
                                                  // The double click goes to the viewport at the
                                                  // cell's position, the same place the earlier press
                                                  // went.
                                                  QTest::mouseDClick(d.sheet()->viewport(),
                                                                     Qt::LeftButton, Qt::NoModifier,
                                                                     d.cell_position(2, 2));
                                                  d.key(Qt::Key_End);
                                                  d.type_and_enter(QStringLiteral("d"));
                                              },
                                              2,
                                              2,
                                              "cd",
                                              "",
                                              {QStringLiteral("Изменение ячейки C3")},
                                              "c",
                                              ""};
}

// Seeds the cells, runs the case's steps, then checks the cell, the styled item, the formula, the
// history and the action labels, and finally one undo and one redo on the stack itself.
void TestEditing::in_place_edit()
{
    QFETCH(EditCase, edit);
    EditingDriver &d = *_driver;
    for (const CellText &cell : edit.start)
        d.put(cell.row, cell.col, cell.text);

    edit.steps(d);

    QCOMPARE(d.cell_text(edit.row, edit.col), edit.shown);
    // Every edited cell must end up as a styled item; a null return fails here.
    QVERIFY(d.styled(edit.row, edit.col));
    QCOMPARE(d.cell_formula(edit.row, edit.col), edit.formula);
    QCOMPARE(d.history(), edit.history);
    // The undo label is the fixed prefix plus the last command's text, e.g. "...A1" after two A1
    // edits.
    QCOMPARE(d.window.undo_action->text(), QStringLiteral("&Отменить ") + edit.history.last());

    // Undo and redo go straight to the stack here, while other slots use the shortcuts.
    d.window.undo_stack->undo();
    QCOMPARE(d.cell_text(edit.row, edit.col), edit.shown_after_undo);
    QCOMPARE(d.cell_formula(edit.row, edit.col), edit.formula_after_undo);
    // After the undo the same command text moves to the redo label.
    QCOMPARE(d.window.redo_action->text(), QStringLiteral("&Повторить ") + edit.history.last());

    d.window.undo_stack->redo();
    QCOMPARE(d.cell_text(edit.row, edit.col), edit.shown);
    QCOMPARE(d.cell_formula(edit.row, edit.col), edit.formula);
}

void TestEditing::formula_bar_commit_data()
{
    QTest::addColumn<EditCase>("edit");
    // Text to commit in the formula bar; empty means the bar is committed with what the press left
    // in it.
    QTest::addColumn<QString>("typed");
    // How many recalculations the commit must cause.
    QTest::addColumn<int>("sweeps");
    const QString a1 = QStringLiteral("Изменение ячейки A1");

    // A1 holds 5; the press makes it current and the bar commit replaces it with =1+2, showing 3.
    QTest::newRow("formula over a number") << EditCase{{{0, 0, "5"}},
                                                       [](EditingDriver &d) { d.press(0, 0); },
                                                       0,
                                                       0,
                                                       "3",
                                                       "=1+2",
                                                       {a1},
                                                       "5",
                                                       ""}
                                           << "=1+2" << 1;
    // B1 starts as "x"; the bar text " =A1*2 " is stored without its blanks and B1 shows 4 * 2 =
    // 8.
    QTest::newRow("formula with blanks is stored trimmed")
        << EditCase{{{0, 0, "4"}, {0, 1, "x"}},
                    [](EditingDriver &d) { d.press(0, 1); },
                    0,
                    1,
                    "8",
                    "=A1*2",
                    {QStringLiteral("Изменение ячейки B1")},
                    "x",
                    ""}
        << " =A1*2 " << 1;
    // The cell shows its value while the bar shows its formula: the texts differ.
    QTest::newRow("unchanged formula cell") << EditCase{{{0, 0, "=1+2"}},
                                                        [](EditingDriver &d) { d.press(0, 0); },
                                                        0,
                                                        0,
                                                        "3",
                                                        "=1+2",
                                                        {a1},
                                                        "3",
                                                        "=1+2"}
                                            << "" << 1;
    // B1 shows 8 from =A1*2; committing the number 8 drops the formula, so the shown text stays 8
    // yet one command is recorded and undo restores =A1*2.
    QTest::newRow("number equal to a formula's value replaces the formula undoably")
        << EditCase{{{0, 0, "4"}, {0, 1, "=A1*2"}},
                    [](EditingDriver &d) { d.press(0, 1); },
                    0,
                    1,
                    "8",
                    "",
                    {QStringLiteral("Изменение ячейки B1")},
                    "8",
                    "=A1*2"}
        << "8" << 1;
    // A1 is pressed, then B3 is added to the selection with Control and becomes current; the
    // commit goes to the empty B3, not to A1 which holds an item.
    QTest::newRow("current cell empty while another selected cell holds an item")
        << EditCase{{{0, 0, "x"}},
                    [](EditingDriver &d) {
                        d.press(0, 0);
                        d.press(2, 1, Qt::ControlModifier);
                    },
                    2,
                    1,
                    "7",
                    "",
                    {QStringLiteral("Изменение ячейки B3")},
                    "",
                    ""}
        << "7" << 1;
    // Only F6 holds anything; C3 is empty and gets =6*7, showing 42.
    QTest::newRow("empty current cell and nothing else")
        << EditCase{{{5, 5, "elsewhere"}},
                    [](EditingDriver &d) { d.press(2, 2); },
                    2,
                    2,
                    "42",
                    "=6*7",
                    {QStringLiteral("Изменение ячейки C3")},
                    "",
                    ""}
        << "=6*7" << 1;
}

// Seeds and runs the steps, commits through the formula bar, checks recalculations, history and
// cell, then undoes and redoes with the window's shortcuts.
void TestEditing::formula_bar_commit()
{
    QFETCH(EditCase, edit);
    QFETCH(QString, typed);
    QFETCH(int, sweeps);
    EditingDriver &d = *_driver;
    for (const CellText &cell : edit.start)
        d.put(cell.row, cell.col, cell.text);
    edit.steps(d);
    // Called after seeding and steps so that the count compared below covers the commit.
    d.count_recalculations();

    // With nothing to type, the bar is focused and Return is pressed on the text the press put
    // there.
    if (typed.isEmpty()) {
        d.window.formula_bar->setFocus();
        QTest::keyClick(d.window.formula_bar, Qt::Key_Return);
    } else {
        d.commit_formula_bar(typed);
    }

    QCOMPARE(d.recalculations, sweeps);
    QCOMPARE(d.history(), edit.history);
    QCOMPARE(d.cell_text(edit.row, edit.col), edit.shown);
    QCOMPARE(d.cell_formula(edit.row, edit.col), edit.formula);

    // The shortcuts are sent to the window, so they act whichever widget had the focus.
    QTest::keySequence(&d.window, QKeySequence::Undo);
    QCOMPARE(d.cell_text(edit.row, edit.col), edit.shown_after_undo);
    QCOMPARE(d.cell_formula(edit.row, edit.col), edit.formula_after_undo);
    QTest::keySequence(&d.window, QKeySequence::Redo);
    QCOMPARE(d.cell_text(edit.row, edit.col), edit.shown);
    QCOMPARE(d.cell_formula(edit.row, edit.col), edit.formula);
}

// After a commit the bar shows the formula of the current cell and the status bar names it;
// pressing another cell switches both, and pressing B1 again brings back =A1*2.
void TestEditing::edit_shows_in_formula_bar_and_status_bar()
{
    EditingDriver &d = *_driver;
    d.put(0, 0, QStringLiteral("4"));
    d.press(0, 1);
    d.type_and_enter(QStringLiteral("=A1*2"));
    QCOMPARE(d.cell_text(0, 1), QStringLiteral("8"));
    QCOMPARE(d.window.formula_bar->text(), QStringLiteral("=A1*2"));
    // The status message is a fixed prefix followed by the current cell's name.
    QCOMPARE(d.window.status_bar->currentMessage(), QStringLiteral("Ячейка: B1"));

    d.press(2, 2);
    d.type_and_enter(QStringLiteral("42"));
    QCOMPARE(d.window.formula_bar->text(), QStringLiteral("42"));
    QCOMPARE(d.window.status_bar->currentMessage(), QStringLiteral("Ячейка: C3"));
    d.press(0, 1);
    QCOMPARE(d.window.formula_bar->text(), QStringLiteral("=A1*2"));
    QCOMPARE(d.window.status_bar->currentMessage(), QStringLiteral("Ячейка: B1"));
}

void TestEditing::enter_commits_and_stays_data()
{
    QTest::addColumn<KeyCase>("keys");
    const QString c3 = QStringLiteral("Изменение ячейки C3");

    // Enter commits and leaves C3 current, so the bar shows the value just typed.
    QTest::newRow("Enter") << KeyCase{[](EditingDriver &d) {
                                          d.press(2, 2);
                                          d.type_and_enter(QStringLiteral("42"));
                                      },
                                      "C3",
                                      "42",
                                      "42",
                                      {c3}};
    // The Enter of the keypad comes with the keypad modifier and must act like Return.
    QTest::newRow("Enter of the keypad") << KeyCase{[](EditingDriver &d) {
                                                        d.press(2, 2);
                                                        d.type(QStringLiteral("42"));
                                                        d.key(Qt::Key_Enter, Qt::KeypadModifier);
                                                    },
                                                    "C3",
                                                    "42",
                                                    "42",
                                                    {c3}};
    // C1 holds 4, so C3 shows 8 while the bar shows its formula =C1*2.
    QTest::newRow("a formula") << KeyCase{[](EditingDriver &d) {
                                              d.put(0, 2, QStringLiteral("4"));
                                              d.press(2, 2);
                                              d.type_and_enter(QStringLiteral("=C1*2"));
                                          },
                                          "C3",
                                          "8",
                                          "=C1*2",
                                          {c3}};
    // C2 is pressed and Down reaches C3 with the keyboard; the edit must still be recorded for C3.
    QTest::newRow("a cell reached with the keyboard")
        << KeyCase{[](EditingDriver &d) {
                       d.press(1, 2);
                       d.key(Qt::Key_Down);
                       d.type_and_enter(QStringLiteral("42"));
                   },
                   "C3",
                   "42",
                   "42",
                   {c3}};
    // With no editor open, the extra Return and keypad Enter must neither move the current cell
    // nor add a command.
    QTest::newRow("Enter again, with no editor open")
        << KeyCase{[](EditingDriver &d) {
                       d.press(2, 2);
                       d.type_and_enter(QStringLiteral("42"));
                       d.key(Qt::Key_Return);
                       d.key(Qt::Key_Enter, Qt::KeypadModifier);
                   },
                   "C3",
                   "42",
                   "42",
                   {c3}};
    // The sheet is scrolled to its bottom so row 49, the last of 50, is on screen to be pressed;
    // Enter there must not add a row.
    QTest::newRow("in the last row, the sheet does not grow")
        << KeyCase{[](EditingDriver &d) {
                       d.sheet()->scrollToBottom();
                       d.press(49, 2);
                       d.type_and_enter(QStringLiteral("42"));
                   },
                   "C50",
                   "42",
                   "42",
                   {QStringLiteral("Изменение ячейки C50")}};
    // Tab and the arrow keys commit the edit and move on, the current cell's feedback with them.
    QTest::newRow("Tab moves right") << KeyCase{[](EditingDriver &d) {
                                                    // Tab commits 42 to C3 and moves to the empty D3, so
                                                    // shown text and bar are empty while the history
                                                    // holds C3's edit.
                                                    d.press(2, 2);
                                                    d.type(QStringLiteral("42"));
                                                    d.key(Qt::Key_Tab);
                                                },
                                                "D3",
                                                "",
                                                "",
                                                {c3}};
    // Down commits 42 to C3 and moves to the empty C4.
    QTest::newRow("Down moves down") << KeyCase{[](EditingDriver &d) {
                                                    d.press(2, 2);
                                                    d.type(QStringLiteral("42"));
                                                    d.key(Qt::Key_Down);
                                                },
                                                "C4",
                                                "",
                                                "",
                                                {c3}};
}

// What the user sees after the keys: the current cell, what it shows, the formula bar, the
// status bar naming the current cell, and the one edit in the history.
void TestEditing::enter_commits_and_stays()
{
    QFETCH(KeyCase, keys);
    EditingDriver &d = *_driver;
    keys.steps(d);
    SheetWidget *sheet = d.sheet();
    // Maps the current row and column to its name, e.g. row 2, column 2 to "C3".
    QCOMPARE(CellAddress::name(sheet->currentRow(), sheet->currentColumn()), keys.current);
    QCOMPARE(d.cell_text(sheet->currentRow(), sheet->currentColumn()), keys.shown);
    QCOMPARE(d.window.formula_bar->text(), keys.bar);
    QCOMPARE(d.window.status_bar->currentMessage(), QStringLiteral("Ячейка: ") + keys.current);
    QCOMPARE(d.history(), keys.history);
    // Every row expects the sheet to keep exactly 50 rows, including the last-row case.
    QCOMPARE(sheet->rowCount(), 50);
}

// Starts with both actions disabled and a bare label, then makes two edits and walks them back and
// forth one command per shortcut.
void TestEditing::shortcuts_undo_and_redo_one_command_each()
{
    EditingDriver &d = *_driver;
    QVERIFY(!d.window.undo_action->isEnabled());
    QVERIFY(!d.window.redo_action->isEnabled());
    QCOMPARE(d.window.undo_action->text(), QStringLiteral("&Отменить"));

    d.press(0, 0);
    d.type_and_enter(QStringLiteral("1"));
    d.press(0, 1);
    d.type_and_enter(QStringLiteral("2"));
    QVERIFY(d.window.undo_action->isEnabled());
    // The undo label names the newest command, B1's.
    QCOMPARE(d.window.undo_action->text(), QStringLiteral("&Отменить Изменение ячейки B1"));

    // The first undo takes back only B1; A1 keeps "1".
    QTest::keySequence(&d.window, QKeySequence::Undo);
    QCOMPARE(d.cell_text(0, 1), QString());
    QCOMPARE(d.cell_text(0, 0), QStringLiteral("1"));
    QCOMPARE(d.window.undo_action->text(), QStringLiteral("&Отменить Изменение ячейки A1"));
    QCOMPARE(d.window.redo_action->text(), QStringLiteral("&Повторить Изменение ячейки B1"));
    QVERIFY(d.window.redo_action->isEnabled());

    // The second undo empties the undo side, so the action is disabled and its label loses the
    // cell name.
    QTest::keySequence(&d.window, QKeySequence::Undo);
    QCOMPARE(d.cell_text(0, 0), QString());
    QVERIFY(!d.window.undo_action->isEnabled());
    QCOMPARE(d.window.undo_action->text(), QStringLiteral("&Отменить"));
    QCOMPARE(d.window.redo_action->text(), QStringLiteral("&Повторить Изменение ячейки A1"));

    // Redo reapplies A1's edit first, leaving B1 still empty.
    QTest::keySequence(&d.window, QKeySequence::Redo);
    QCOMPARE(d.cell_text(0, 0), QStringLiteral("1"));
    QCOMPARE(d.cell_text(0, 1), QString());
    QCOMPARE(d.window.redo_action->text(), QStringLiteral("&Повторить Изменение ячейки B1"));

    QTest::keySequence(&d.window, QKeySequence::Redo);
    QCOMPARE(d.cell_text(0, 1), QStringLiteral("2"));
    QVERIFY(!d.window.redo_action->isEnabled());
    QCOMPARE(d.window.redo_action->text(), QStringLiteral("&Повторить"));
    // Undo and redo move along the stack without adding commands, so the two edits stay two.
    QCOMPARE(d.window.undo_stack->count(), 2);
}

// Edits A1 and A2, undoes A2, then edits A3: the new command must drop the undone A2 from the
// stack.
void TestEditing::a_new_change_ends_the_redo_history()
{
    EditingDriver &d = *_driver;
    d.press(0, 0);
    d.type_and_enter(QStringLiteral("1"));
    d.press(1, 0);
    d.type_and_enter(QStringLiteral("2"));
    d.window.undo_action->trigger();
    QCOMPARE(d.cell_text(1, 0), QString());

    d.press(2, 0);
    d.type_and_enter(QStringLiteral("3"));
    // A1 and A3 remain; A2's command is gone.
    QCOMPARE(d.history(), (QStringList{QStringLiteral("Изменение ячейки A1"),
                                       QStringLiteral("Изменение ячейки A3")}));
    QVERIFY(!d.window.undo_stack->canRedo());
    QVERIFY(!d.window.redo_action->isEnabled());
    // The redo action is disabled here; the cell check after triggering it expects A2 still empty.
    d.window.redo_action->trigger();
    QCOMPARE(d.cell_text(1, 0), QString());
}

// One undo stack serves every sheet, and New empties it.
void TestEditing::one_history_for_all_sheets_cleared_by_new()
{
    EditingDriver &d = *_driver;
    // QUndoStack treats an undo limit of 0 as no limit.
    QCOMPARE(d.window.undo_stack->undoLimit(), 0);
    SheetWidget *first = d.sheet();
    d.press(0, 0);
    d.type_and_enter(QStringLiteral("one"));
    // add_new_sheet makes the second sheet current, so the next press and typing land on it.
    SheetWidget *second = d.window.add_new_sheet();
    d.press(0, 0);
    d.type_and_enter(QStringLiteral("two"));
    // Both commands name A1, one per sheet; the text does not name the sheet.
    QCOMPARE(d.history(), (QStringList{QStringLiteral("Изменение ячейки A1"),
                                       QStringLiteral("Изменение ячейки A1")}));

    QTest::keySequence(&d.window, QKeySequence::Undo);
    QCOMPARE(d.cell_text(0, 0, second), QString());
    QCOMPARE(d.cell_text(0, 0, first), QStringLiteral("one"));
    // The next undo reaches the sheet that is not current.
    QTest::keySequence(&d.window, QKeySequence::Undo);
    QCOMPARE(d.cell_text(0, 0, first), QString());
    QCOMPARE(d.sheet(), second);

    // Redo reapplies the first sheet's edit, leaving unsaved work before New.
    QTest::keySequence(&d.window, QKeySequence::Redo);
    // Set before New so the question New asks gets Discard without waiting for the user.
    d.answer_save_question(QMessageBox::Discard);
    d.window.new_action->trigger();
    QCOMPARE(d.window.undo_stack->count(), 0);
    QVERIFY(!d.window.undo_action->isEnabled());
    QVERIFY(!d.window.redo_action->isEnabled());
    QCOMPARE(d.window.undo_action->text(), QStringLiteral("&Отменить"));
    QCOMPARE(d.window.redo_action->text(), QStringLiteral("&Повторить"));
}

// Starts New while text is typed in an open editor; the question must be asked, and afterwards the
// history must be empty and the typed text must not reach the new workbook.
void TestEditing::new_while_a_cell_editor_is_open_leaves_an_empty_history()
{
    EditingDriver &d = *_driver;
    d.press(0, 0);
    d.type_and_enter(QStringLiteral("kept"));
    d.press(1, 1);
    // Typed but not committed: the editor still has the focus when New is clicked.
    d.type(QStringLiteral("typed"));
    SheetWidget *old_sheet = d.sheet();

    // The typed text is work the question is about.
    d.answer_save_question(QMessageBox::Discard);
    // click returns whether the action could be clicked, so a failed click fails the test here.
    QVERIFY(d.click(d.window.new_action));
    // The driver records the text of the question it answered.
    QCOMPARE(d.question, QStringLiteral("Сохранить изменения в книге?"));

    // New builds a new sheet, so the current sheet differs from the old one.
    QVERIFY(d.sheet() != old_sheet);
    QCOMPARE(d.window.undo_stack->count(), 0);
    QVERIFY(!d.window.undo_action->isEnabled());
    QCOMPARE(d.window.undo_action->text(), QStringLiteral("&Отменить"));
    // B2 of the new workbook stays empty: the typed text was never committed to it.
    QCOMPARE(d.cell_text(1, 1), QString());
    // Edits go on as usual in the new workbook.
    d.press(0, 0);
    d.type_and_enter(QStringLiteral("new"));
    QCOMPARE(d.history(), QStringList{QStringLiteral("Изменение ячейки A1")});
}

// Saves A1 to a file in a temporary folder, types into an open editor, then opens that file.
void TestEditing::open_while_a_cell_editor_is_open_leaves_an_empty_history()
{
    EditingDriver &d = *_driver;
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("book.xlsx"));
    d.put(0, 0, QStringLiteral("saved"));
    // Saves without the save dialog to the given path.
    d.window._perform_save(path);
    QVERIFY(QFileInfo::exists(path));

    d.press(1, 1);
    d.type(QStringLiteral("typed"));
    d.answer_save_question(QMessageBox::Discard);
    // Opening asks the same save question because of the uncommitted typing.
    d.window.open_file(path);
    QCOMPARE(d.question, QStringLiteral("Сохранить изменения в книге?"));

    QCOMPARE(d.window.undo_stack->count(), 0);
    QVERIFY(!d.window.undo_action->isEnabled());
    // The opened workbook holds the saved A1 and not the typed B2 text.
    QCOMPARE(d.cell_text(0, 0), QStringLiteral("saved"));
    QCOMPARE(d.cell_text(1, 1), QString());
}

// D4 was empty before its first edit; undo must leave a styled item there with no text, no formula
// and default styles, rather than no item.
void TestEditing::first_change_of_an_empty_cell_undone_leaves_an_empty_styled_item()
{
    EditingDriver &d = *_driver;
    d.press(3, 3);
    d.type_and_enter(QStringLiteral("hello"));
    d.window.undo_action->trigger();

    StyledFormulaWidgetItem *item = d.styled(3, 3);
    QVERIFY(item);
    QCOMPARE(item->text(), QString());
    QCOMPARE(item->formula, QString());
    QCOMPARE(item->styles, CellStyles::defaults());
}

// A1 shows 2 * 2 = 4 from =B1*2; typing 7 replaces the formula, and undo must restore both the
// formula and its value.
void TestEditing::number_over_formula_and_undo_restores_the_formula()
{
    EditingDriver &d = *_driver;
    d.put(0, 1, QStringLiteral("2"));
    d.put(0, 0, QStringLiteral("=B1*2"));
    QCOMPARE(d.cell_text(0, 0), QStringLiteral("4"));

    d.press(0, 0);
    d.type_and_enter(QStringLiteral("7"));
    QCOMPARE(d.cell_text(0, 0), QStringLiteral("7"));
    QCOMPARE(d.cell_formula(0, 0), QString());

    d.window.undo_action->trigger();
    QCOMPARE(d.cell_formula(0, 0), QStringLiteral("=B1*2"));
    QCOMPARE(d.cell_text(0, 0), QStringLiteral("4"));

    // The restored formula is live again.
    d.press(0, 1);
    d.type_and_enter(QStringLiteral("10"));
    QCOMPARE(d.cell_text(0, 0), QStringLiteral("20"));
}

// A1 = 5 feeds A2 = A1 + 1 = 6; replacing A1 with =1+2 and undoing must bring back 5 and let A2
// read 6 again; redo reapplies the formula.
void TestEditing::formula_over_number_and_references_read_the_restored_number()
{
    EditingDriver &d = *_driver;
    d.put(0, 0, QStringLiteral("5"));
    d.put(1, 0, QStringLiteral("=A1+1"));
    QCOMPARE(d.cell_text(1, 0), QStringLiteral("6"));

    d.press(0, 0);
    d.type_and_enter(QStringLiteral("=1+2"));
    QCOMPARE(d.cell_text(0, 0), QStringLiteral("3"));

    d.window.undo_action->trigger();
    QCOMPARE(d.cell_text(0, 0), QStringLiteral("5"));
    QCOMPARE(d.cell_formula(0, 0), QString());
    QCOMPARE(d.cell_text(1, 0), QStringLiteral("6"));

    d.window.redo_action->trigger();
    QCOMPARE(d.cell_text(0, 0), QStringLiteral("3"));
    QCOMPARE(d.cell_formula(0, 0), QStringLiteral("=1+2"));
}

// Fills the first sheet with formulas that read text, other sheets and failing cells, and checks
// the values they show.
void TestEditing::a_reference_alone_shows_a_text_and_errors_spread()
{
    EditingDriver &d = *_driver;
    SheetWidget *first = d.sheet();
    // add_new_sheet makes the second sheet current, so A1 there is filled and then the first sheet
    // is made current again for typing.
    SheetWidget *second = d.window.add_new_sheet();
    d.put(0, 0, QStringLiteral("Склад"), second);
    d.window.tab_widget->setCurrentWidget(first);
    const auto type_at = [&](int row, int col, const QString &text) {
        d.press(row, col);
        d.type_and_enter(text);
    };

    // B1 holds text, so A1 = B1 shows that text while its formula stays =B1.
    type_at(0, 1, QStringLiteral("Аренда"));
    type_at(0, 0, QStringLiteral("=B1"));
    type_at(1, 0, QStringLiteral("=B1+1"));
    type_at(1, 2, QStringLiteral("1500"));
    // C2 holds 1500, which is over 1000, so D2 takes the first branch of IF, and E2 = D2 shows the
    // same text.
    type_at(1, 3, QStringLiteral("=IF(C2>1000,\"крупно\",\"мелко\")"));
    type_at(1, 4, QStringLiteral("=D2"));
    // A3 reads A1 of the second sheet by the name it gets, so it shows the text put there.
    type_at(2, 0, QStringLiteral("=Лист2!A1"));
    QCOMPARE(d.cell_text(0, 0), QStringLiteral("Аренда"));
    QCOMPARE(d.cell_formula(0, 0), QStringLiteral("=B1"));
    // Text still reads 0 in arithmetic.
    QCOMPARE(d.cell_text(1, 0), QStringLiteral("1"));
    QCOMPARE(d.cell_text(1, 4), QStringLiteral("крупно"));
    QCOMPARE(d.cell_text(2, 0), QStringLiteral("Склад"));
    d.press(0, 0);
    QCOMPARE(d.window.formula_bar->text(), QStringLiteral("=B1"));

    // G2 fails; everything that reads it fails too, unless it asks about the failure.
    type_at(1, 6, QStringLiteral("=1/0"));
    type_at(2, 6, QStringLiteral("5"));
    type_at(1, 7, QStringLiteral("=G2+G3"));
    type_at(2, 7, QStringLiteral("=SUM(G2:G3)"));
    type_at(3, 7, QStringLiteral("=IFERROR(G2,\"x\")"));
    type_at(4, 7, QStringLiteral("=ISERROR(G2)"));
    type_at(5, 7, QStringLiteral("=G2"));
    const QString error = QStringLiteral("#ERROR!");
    QCOMPARE(d.cell_text(1, 6), error);
    QCOMPARE(d.cell_text(1, 7), error);
    QCOMPARE(d.cell_text(2, 7), error);
    QCOMPARE(d.cell_text(3, 7), QStringLiteral("x"));
    QCOMPARE(d.cell_text(4, 7), QStringLiteral("TRUE"));
    QCOMPARE(d.cell_text(5, 7), error);

    // Mended, G2 is read again by all of them; undone, it fails again.
    type_at(1, 6, QStringLiteral("7"));
    QCOMPARE(d.cell_text(1, 7), QStringLiteral("12"));
    QCOMPARE(d.cell_text(2, 7), QStringLiteral("12"));
    QCOMPARE(d.cell_text(3, 7), QStringLiteral("7"));
    QCOMPARE(d.cell_text(4, 7), QStringLiteral("FALSE"));
    QCOMPARE(d.cell_text(5, 7), QStringLiteral("7"));
    // Undo puts =1/0 back in G2, so the sum and range sum fail again and IFERROR shows "x" again.
    d.window.undo_action->trigger();
    QCOMPARE(d.cell_text(1, 7), error);
    QCOMPARE(d.cell_text(2, 7), error);
    QCOMPARE(d.cell_text(3, 7), QStringLiteral("x"));
}

// Counts recalculations: one per pushed command, one per undo and one per redo, for the whole
// workbook.
void TestEditing::one_recalculation_per_push_undo_and_redo()
{
    EditingDriver &d = *_driver;
    d.count_recalculations();

    d.press(0, 0);
    d.type_and_enter(QStringLiteral("=1+2"));
    QCOMPARE(d.recalculations, 1);
    QTest::keySequence(&d.window, QKeySequence::Undo);
    QCOMPARE(d.recalculations, 2);
    QTest::keySequence(&d.window, QKeySequence::Redo);
    QCOMPARE(d.recalculations, 3);

    // A recalculation on a second sheet runs once for the whole workbook too.
    d.window.add_new_sheet();
    // Adding a sheet records no command and causes no recalculation.
    QCOMPARE(d.recalculations, 3);
    d.press(0, 0);
    d.type_and_enter(QStringLiteral("x"));
    QCOMPARE(d.recalculations, 4);
}

void TestEditing::an_edit_that_changes_nothing_records_nothing_data()
{
    // Text put in B2 before the edit; empty means B2 gets nothing.
    QTest::addColumn<QString>("start");
    // Text typed into the cleared editor; each row types back what B2 already holds.
    QTest::addColumn<QString>("typed");

    QTest::newRow("empty cell left empty") << ""
                                           << "";
    QTest::newRow("text typed again") << "b"
                                      << "b";
    // The editor of a formula cell opens on the formula, so that is what is typed again.
    QTest::newRow("formula typed again") << "=1+2"
                                         << "=1+2";
}

// Reopens B2's editor, clears it and types its content back: no command and no recalculation may
// result, and the cell must stay as it was.
void TestEditing::an_edit_that_changes_nothing_records_nothing()
{
    QFETCH(QString, start);
    QFETCH(QString, typed);
    EditingDriver &d = *_driver;
    // A1, the pressed cell, holds other text, so a comparison with the pressed cell's text would
    // see a change.
    d.put(0, 0, QStringLiteral("other"));
    if (!start.isEmpty())
        d.put(1, 1, start);
    // Read before counting starts, to compare after the edit.
    const QString shown = d.cell_text(1, 1);
    const QString formula = d.cell_formula(1, 1);
    d.count_recalculations();

    // Reached with the keyboard from another pressed cell; the editor opens on the cell's content.
    d.press(0, 0);
    d.key(Qt::Key_Down);
    d.key(Qt::Key_Right);
    // F2 opens the editor, Ctrl+A and Backspace clear it, so the typed text alone makes up the new
    // content.
    d.key(Qt::Key_F2);
    d.key(Qt::Key_A, Qt::ControlModifier);
    d.key(Qt::Key_Backspace);
    d.type_and_enter(typed);

    QCOMPARE(d.history(), QStringList());
    QCOMPARE(d.recalculations, 0);
    QCOMPARE(d.cell_text(1, 1), shown);
    QCOMPARE(d.cell_formula(1, 1), formula);
}

// A text written while the window is recalculating must not be handled as a user edit.
void TestEditing::writes_during_recalculation_are_no_edits()
{
    EditingDriver &d = *_driver;
    // A plain item, not a styled one, owned by the sheet after setItem.
    auto *item = new QTableWidgetItem(QStringLiteral("old"));
    {
        // Signals are blocked only while the item is inserted, so inserting it is not seen as a
        // change.
        const QSignalBlocker blocker(d.sheet());
        d.sheet()->setItem(0, 0, item);
    }
    // The change signal of setText fires while the flag is set, so the handler must skip it.
    d.window._is_recalculating = true;
    item->setText(QStringLiteral("new"));
    d.window._is_recalculating = false;

    QVERIFY(d.history().isEmpty());
    // Left as the recalculation wrote it: not even made a styled item.
    QCOMPARE(d.sheet()->item(0, 0), item);

    // A direct call of the change handler for A1 afterwards must record nothing either.
    d.window.on_cell_changed(0, 0, nullptr);
    QVERIFY(d.history().isEmpty());
}

void TestEditing::command_texts_name_the_cell_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("col");
    QTest::addColumn<QString>("text");

    // (0, 0) names A1 and (2, 1) names B3.
    QTest::newRow("first cell") << 0 << 0 << "Изменение ячейки A1";
    QTest::newRow("B3") << 2 << 1 << "Изменение ячейки B3";
    // Column 26 follows column Z, so its name has two letters: AA.
    QTest::newRow("after Z") << 0 << 26 << "Изменение ячейки AA1";
}

void TestEditing::command_texts_name_the_cell()
{
    QFETCH(int, row);
    QFETCH(int, col);
    QFETCH(QString, text);
    EditingDriver &d = *_driver;
    // The default sheet is widened so column 26 exists.
    d.sheet()->setColumnCount(30);

    // Built without pushing it, from an empty old text to "x", only to read its text and id.
    const ChangeCellCommand command(d.sheet(), row, col, QString(), QStringLiteral("x"));
    QCOMPARE(command.text(), text);
    // Every command stays its own step.
    QCOMPARE(command.id(), -1);
}

void TestEditing::the_cell_editor_and_the_bar_commit_alike_data()
{
    // Text put in the cell before the commit; empty leaves the cell empty.
    QTest::addColumn<QString>("start");
    // Number format set on the cell before the commit; empty sets none.
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("typed");
    // What the cell must show after the commit through the cell editor.
    QTest::addColumn<QString>("shown");
    // Number format the styled item must hold after the commit; empty means none.
    QTest::addColumn<QString>("shown_format");
    // How many commands and how many recalculations the commit must cause, 0 or 1.
    QTest::addColumn<int>("steps");

    const QString date = QStringLiteral("dd.mm.yyyy");
    QTest::newRow("number into an empty cell") << ""
                                               << ""
                                               << "42"
                                               << "42"
                                               << "" << 1;
    // The slot puts 4 in A1, so =$A$1*2 shows 8.
    QTest::newRow("formula") << ""
                             << ""
                             << "=$A$1*2"
                             << "8"
                             << "" << 1;
    // The cell starts as "x"; " =$A$1+1 " loses its blanks and shows 4 + 1 = 5.
    QTest::newRow("formula with blanks") << "x"
                                         << ""
                                         << " =$A$1+1 "
                                         << "5"
                                         << "" << 1;
    // A percent typed in a cell without a format is stored as the number 0.15 and gives the cell
    // the format 0%.
    QTest::newRow("percent into a General cell") << ""
                                                 << ""
                                                 << "15%"
                                                 << "0.15"
                                                 << "0%" << 1;
    // A date typed in a cell without a format is stored as the number shown and gives the cell the
    // date format.
    QTest::newRow("date into a General cell") << ""
                                              << ""
                                              << "16.12.2025"
                                              << "46007" << date << 1;
    QTest::newRow("date function gives a date format") << ""
                                                       << ""
                                                       << "=DATE(2020,1,1)"
                                                       << "43831" << date << 1;
    // An existing format 0.00 is kept although the formula would give a date format.
    QTest::newRow("a chosen format stays under a date function") << ""
                                                                 << "0.00"
                                                                 << "=DATE(2020,1,1)"
                                                                 << "43831"
                                                                 << "0.00" << 1;
    // The cell shows 8 from =$A$1*2; typing 8 drops the formula, so one command is still expected.
    QTest::newRow("number over the formula whose value it is") << "=$A$1*2"
                                                               << ""
                                                               << "8"
                                                               << "8"
                                                               << "" << 1;
    // The cell holds 0.15 with format 0%; typing 15% gives the same number, so nothing is recorded
    // and no recalculation runs.
    QTest::newRow("the shown form of a percent unchanged") << "0.15"
                                                           << "0%"
                                                           << "15%"
                                                           << "0.15"
                                                           << "0%" << 0;
    // Typing the stored number 0.15 itself is also no change.
    QTest::newRow("the stored number of a percent") << "0.15"
                                                    << "0%"
                                                    << "0.15"
                                                    << "0.15"
                                                    << "0%" << 0;
    // 20% differs from 15%, so the cell gets 0.2, keeps 0%, and one command is recorded.
    QTest::newRow("a new percent in a percent cell") << "0.15"
                                                     << "0%"
                                                     << "20%"
                                                     << "0.2"
                                                     << "0%" << 1;
    // The same text typed again over a plain cell records nothing.
    QTest::newRow("same text over a plain cell") << "abc"
                                                 << ""
                                                 << "abc"
                                                 << "abc"
                                                 << "" << 0;
}

// The cell's own editor and the formula bar end in one commit: for each typed text they leave
// the same cell, the same history of at most one step with the same text, and the same number of
// recalculations, and one undo takes either back to the same cell.
void TestEditing::the_cell_editor_and_the_bar_commit_alike()
{
    // The same data row is committed twice, once per way, and the two outcomes are compared field
    // by field.
    QFETCH(QString, start);
    QFETCH(QString, format);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(QString, shown_format);
    QFETCH(int, steps);
    EditingDriver &d = *_driver;
    // A1 = 4 is read by the formula rows: 4 * 2 = 8 and 4 + 1 = 5.
    d.put(0, 0, QStringLiteral("4"));
    d.count_recalculations();

    struct Outcome
    {
        QString text;
        QString formula;
        QString format;
        QStringList history;
        int recalculations = 0;
        QString text_after_undo;
        QString formula_after_undo;
    };
    // Each way edits its own cell of column B, from the same contents and format.
    const auto commit = [&](int row, bool in_bar) {
        // The start text and the format go to the cell this way edits, so both ways begin alike.
        if (!start.isEmpty())
            d.put(row, 1, start);
        if (!format.isEmpty()) {
            // Signals are blocked while the format is set, so setting it does not count as an
            // edit.
            const QSignalBlocker blocker(d.sheet());
            d.window._get_or_create_styled_item(row, 1, d.sheet())
                ->styles.set(CellStyles::number_format_key, format);
        }
        d.press(row, 1);
        // Reset after the press and the seeding, so only the commit itself is counted.
        d.recalculations = 0;
        if (in_bar) {
            d.commit_formula_bar(typed);
        } else {
            // Types into the cell's own editor and commits with Return.
            d.type(typed);
            d.key(Qt::Key_Return);
        }
        Outcome outcome;
        outcome.text = d.cell_text(row, 1);
        outcome.formula = d.cell_formula(row, 1);
        // No styled item means no format, read as an empty string.
        outcome.format = d.styled(row, 1) ? d.styled(row, 1)->styles.number_format() : QString();
        outcome.history = d.history();
        outcome.recalculations = d.recalculations;
        // One undo, read back to compare what each way restores.
        d.window.undo_stack->undo();
        outcome.text_after_undo = d.cell_text(row, 1);
        outcome.formula_after_undo = d.cell_formula(row, 1);
        // Clearing the stack lets the second commit's history hold only its own command.
        d.window.undo_stack->clear();
        return outcome;
    };
    // The cell editor edits B2, the formula bar edits B3.
    const Outcome editor = commit(1, false);
    const Outcome bar = commit(2, true);

    QCOMPARE(editor.text, shown);
    QCOMPARE(editor.format, shown_format);
    QCOMPARE(editor.history.size(), steps);
    QCOMPARE(editor.recalculations, steps);
    QCOMPARE(bar.text, editor.text);
    QCOMPARE(bar.formula, editor.formula);
    QCOMPARE(bar.format, editor.format);
    QCOMPARE(bar.recalculations, editor.recalculations);
    QCOMPARE(bar.history.size(), editor.history.size());
    // With no command recorded the histories are empty and have no last text to compare.
    if (steps > 0) {
        QCOMPARE(editor.history.last(), QStringLiteral("Изменение ячейки B2"));
        QCOMPARE(bar.history.last(), QStringLiteral("Изменение ячейки B3"));
    }
    QCOMPARE(bar.text_after_undo, editor.text_after_undo);
    QCOMPARE(bar.formula_after_undo, editor.formula_after_undo);
    // Undone, the cell holds what it started with.
    QCOMPARE(editor.formula_after_undo, StyledFormulaWidgetItem::derive_formula(start));
    if (editor.formula_after_undo.isEmpty())
        QCOMPARE(editor.text_after_undo, start);
}

// Builds the application object and runs every private slot of TestEditing as a test.
QTEST_MAIN(TestEditing)
#include "tst_editing.moc"
