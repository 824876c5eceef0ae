/*
 * Drives edits through the real window and, after each one, compares every cell with what a fresh
 * full Recalculator run over all sheets writes. differences_from_full_run makes that comparison
 * and leaves the sheets as the full run wrote them. The random test draws 150 commands per seed
 * over two sheets, mostly within a 12×6 corner, and fails with the command log and step at the
 * first difference. It also demands that most steps ran incrementally. The directed tests pin hard
 * cases: unchanged shown text, evaluated counts, INDIRECT and OFFSET, changes of kind, and sparse
 * formulas on a 3000-row sheet.
 */
#include "app/advancedgridoraapp.h"
#include "app/sheetwidget.h"
#include "cells/celladdress.h"
#include "cells/styledformulawidgetitem.h"
#include "editing/clearcellscommand.h"
#include "editing/pastecommand.h"
#include "formula/recalculator.h"
#include "formula/sheetdirectory.h"
#include "sheettesthelpers.h"

#include <QScopedValueRollback>
#include <QTabWidget>
#include <QTableWidgetSelectionRange>
#include <QUndoStack>
#include <QtTest>

#include <random>

using sheet_test::put;

// After every command, a recalculation that reads only what changed must leave every cell as a
// recalculation that reads everything would: random sequences of edits, pastes, clears, rows
// inserted and deleted, undo, redo and sheet renames are checked step by step against one.
class TestIncrementalRecalculation : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void random_commands_match_a_full_recalculation_data();
    void random_commands_match_a_full_recalculation();
    void formula_set_under_an_unchanged_text_is_computed();
    void edit_recomputes_only_what_reads_it();
    void references_built_from_text_follow_every_edit_data();
    void references_built_from_text_follow_every_edit();
    void a_change_of_kind_reaches_every_reader_data();
    void a_change_of_kind_reaches_every_reader();
    void few_formulas_on_a_long_sheet_follow_every_change_data();
    void few_formulas_on_a_long_sheet_follow_every_change();

private:
    QString random_content(std::mt19937 &random);
    QString random_cell(std::mt19937 &random, int rows, int cols);
    // The cells a full recalculation would change, as "Sheet!A1: shown → expected".
    QStringList differences_from_full_run();
    SheetWidget *sheet(int index) const;

    // Rebuilt in init with an added second sheet, so each data row starts from a new window.
    AdvancedGridoraApp *_window = nullptr;
};

namespace {

// Commands act inside this corner, so that formulas often read what others change.
constexpr int area_rows = 12;
constexpr int area_cols = 6;

// Uniform integer from 0 to count − 1 inclusive; count must be at least 1.
int pick(std::mt19937 &random, int count)
{
    return std::uniform_int_distribution<int>(0, count - 1)(random);
}

} // namespace

void TestIncrementalRecalculation::init()
{
    _window = new AdvancedGridoraApp;
    // The second sheet is what the cross-sheet formulas read and what the renames act on.
    _window->add_new_sheet();
}

void TestIncrementalRecalculation::cleanup()
{
    // Clearing first destroys the commands, which hold sheet pointers, before the window and its
    // sheets are deleted.
    _window->undo_stack->clear();
    delete _window;
    _window = nullptr;
}

SheetWidget *TestIncrementalRecalculation::sheet(int index) const
{
    // Null when the widget at index is not a SheetWidget or there is none.
    return qobject_cast<SheetWidget *>(_window->tab_widget->widget(index));
}

QString TestIncrementalRecalculation::random_cell(std::mt19937 &random, int rows, int cols)
{
    // Row first, then column, both zero-based and below the given bounds.
    return CellAddress::name(pick(random, rows), pick(random, cols));
}

QString TestIncrementalRecalculation::random_content(std::mt19937 &random)
{
    const QString a = random_cell(random, area_rows, area_cols);
    const QString b = random_cell(random, area_rows, area_cols);
    // The second sheet under either of the names it takes in turn: references to it resolve and
    // break as it is renamed.
    const QString other = pick(random, 2) ? QStringLiteral("Лист2") : QStringLiteral("Данные");
    // 19 choices: 0 to 17 as listed, and 18, the default, a plain reference to a; numbers, with
    // cases 0 and 1, come twice as often as any other kind.
    switch (pick(random, 19)) {
    case 0:
    case 1:
        // −5 to 14, zero included.
        return QString::number(pick(random, 20) - 5);
    case 2:
        return QStringLiteral("слово");
    case 3:
        return QString();
    case 4:
        return QStringLiteral("=%1+%2").arg(a, b);
    case 5:
        return QStringLiteral("=%1*2-%2").arg(a, b);
    case 6:
        // More than a few cells: the formula reads the range as one node.
        return QStringLiteral("=SUM(A1:%1)")
            .arg(CellAddress::name(area_rows - 1, pick(random, 3) + 2));
    case 7:
        return QStringLiteral("=SUM(%1:%2)").arg(a, b);
    case 8:
        return QStringLiteral("=%1!%2+1").arg(other, a);
    case 9:
        // A1:F12 is the whole command area of the other sheet.
        return QStringLiteral("=SUM(%1!A1:F12)+%2").arg(other, a);
    case 10:
        return QStringLiteral("=IF(%1>3,%2,\"мало\")").arg(a, b);
    case 11:
        // Reads the whole area, so almost any edit on the sheet can change it.
        return QStringLiteral("=COUNTIF(A1:F12,\">2\")");
    case 12:
        return QStringLiteral("=VLOOKUP(%1,A1:C12,2,FALSE)").arg(a);
    case 13:
        // Reads the clock: computed in every run, with a value that stays put within the day.
        return QStringLiteral("=TODAY()*0+%1").arg(a);
    case 14:
        return QStringLiteral("=CONCAT(%1,\"-\",%2)").arg(a, b);
    case 15:
        // An error wherever the cell read is empty or 0, read by whatever reads this cell.
        return QStringLiteral("=1/%1").arg(a);
    case 16:
        // An error code typed as a value, not computed.
        return QStringLiteral("#N/A");
    case 17:
        return QStringLiteral("=IFERROR(%1*1,\"нет\")").arg(a);
    default:
        return QStringLiteral("=%1").arg(a);
    }
}

QStringList TestIncrementalRecalculation::differences_from_full_run()
{
    // Each sheet's texts flattened row by row, in the order the second pass walks them.
    QVector<QVector<QString>> before;
    const SheetDirectory sheets(_window->tab_widget);
    for (int s = 0; s < sheets.size(); ++s) {
        QTableWidget *table = sheets.sheet(s);
        QVector<QString> texts;
        for (int row = 0; row < table->rowCount(); ++row) {
            for (int col = 0; col < table->columnCount(); ++col) {
                const QTableWidgetItem *item = table->item(row, col);
                texts.append(item ? item->text() : QString());
            }
        }
        before.append(texts);
    }
    {
        // What the fresh run writes is no edit.
        const QScopedValueRollback<bool> recalculating(_window->_is_recalculating, true);
        // A new Recalculator computes every formula over all sheets from scratch and writes its
        // results into the same tables.
        Recalculator().run(sheets);
    }
    QStringList differences;
    for (int s = 0; s < sheets.size(); ++s) {
        QTableWidget *table = sheets.sheet(s);
        int at = 0;
        for (int row = 0; row < table->rowCount(); ++row) {
            // at advances with col, so it indexes the snapshot in the same row-major order.
            for (int col = 0; col < table->columnCount(); ++col, ++at) {
                const QTableWidgetItem *item = table->item(row, col);
                const QString now = item ? item->text() : QString();
                if (now != before[s][at])
                    differences.append(
                        QStringLiteral("%1!%2: %3 → %4")
                            .arg(sheets.name(s), CellAddress::name(row, col), before[s][at], now));
            }
        }
    }
    return differences;
}

void TestIncrementalRecalculation::random_commands_match_a_full_recalculation_data()
{
    QTest::addColumn<unsigned>("seed");
    // Fixed seeds repeat the same command sequence on every run, so a failure can be replayed from
    // its seed.
    for (unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u})
        QTest::addRow("seed %u", seed) << seed;
}

void TestIncrementalRecalculation::random_commands_match_a_full_recalculation()
{
    QFETCH(unsigned, seed);
    std::mt19937 random(seed);
    QStringList log;
    int incremental_runs = 0;
    constexpr int steps = 150;
    for (int step = 0; step < steps; ++step) {
        // Either sheet; its tab name at this moment goes into the log.
        SheetWidget *target = sheet(pick(random, 2));
        const QString name = _window->tab_widget->tabText(_window->tab_widget->indexOf(target));
        // Out of 20: 8 edits, 3 pastes, 1 clear, 1 row insert, 1 two-row delete, 3 undos, 2 redos
        // and 1 rename.
        const int kind = pick(random, 20);
        if (kind < 8) {
            const int row = pick(random, area_rows);
            const int col = pick(random, area_cols);
            const QString text = random_content(random);
            log << QStringLiteral("edit %1!%2 := %3").arg(name, CellAddress::name(row, col), text);
            put(target, CellAddress::name(row, col), text);
        } else if (kind < 11) {
            // A block of records, some of them plain texts that look like formulas.
            CellBlock block;
            const int rows = pick(random, 3) + 1;
            const int cols = pick(random, 3) + 1;
            for (int r = 0; r < rows; ++r) {
                CellRecordRow line;
                for (int c = 0; c < cols; ++c) {
                    CellRecord record;
                    const QString text = random_content(random);
                    record.text = text;
                    // Three records in four get the formula derived from their text; the rest
                    // carry only the text, so a formula-like text may land as plain text.
                    if (pick(random, 4))
                        record.formula = StyledFormulaWidgetItem::derive_formula(text);
                    line.append(record);
                }
                block.append(line);
            }
            const int row = pick(random, area_rows);
            const int col = pick(random, area_cols);
            log << QStringLiteral("paste %1×%2 at %3!%4")
                       .arg(rows)
                       .arg(cols)
                       .arg(name, CellAddress::name(row, col));
            _window->undo_stack->push(new PasteCommand(target, row, col, block));
        } else if (kind < 12) {
            QVector<std::pair<int, int>> cells;
            const int row = pick(random, area_rows);
            const int col = pick(random, area_cols);
            // Up to three cells down one column, cut at the area's last row: from row index 10,
            // only rows 10 and 11.
            for (int r = row; r < std::min(row + 3, area_rows); ++r)
                cells.append({r, col});
            log << QStringLiteral("clear %1!%2 down").arg(name, CellAddress::name(row, col));
            _window->undo_stack->push(new ClearCellsCommand(target, cells));
        } else if (kind < 13) {
            const int row = pick(random, area_rows);
            log << QStringLiteral("insert row at %1!%2").arg(name).arg(row + 1);
            // insert_rows acts at the current cell, so the current cell is moved to the chosen row
            // first.
            target->setCurrentCell(row, 0);
            target->insert_rows();
        } else if (kind < 14) {
            const int row = pick(random, area_rows);
            log << QStringLiteral("delete rows %1!%2-%3").arg(name).arg(row + 1).arg(row + 2);
            target->clearSelection();
            // Rows row and row + 1 are selected across every column before delete_rows removes the
            // selected rows.
            target->setRangeSelected(
                QTableWidgetSelectionRange(row, 0, row + 1, target->columnCount() - 1), true);
            target->delete_rows();
        } else if (kind < 17) {
            log << QStringLiteral("undo");
            _window->undo_stack->undo();
        } else if (kind < 19) {
            log << QStringLiteral("redo");
            _window->undo_stack->redo();
        } else {
            // The rename toggles: from Данные back to Лист2, otherwise to Данные, so references
            // under either name keep breaking and resolving.
            const bool renamed = _window->tab_widget->tabText(1) == QLatin1String("Данные");
            const QString next = renamed ? QStringLiteral("Лист2") : QStringLiteral("Данные");
            log << QStringLiteral("rename the second sheet to %1").arg(next);
            // As renaming through the tab does once the name is accepted.
            _window->tab_widget->setTabText(1, next);
            _window->recalculate_all_sheets();
        }
        // A step counts only when a recalculator exists and its last run was not full; a change of
        // rows, for one, runs fully.
        if (_window->recalculator() && !_window->recalculator()->last_run_was_full())
            ++incremental_runs;
        const QStringList differences = differences_from_full_run();
        if (!differences.isEmpty()) {
            qWarning().noquote() << "Commands:\n" + log.join(QLatin1Char('\n'));
            QFAIL(qPrintable(QStringLiteral("step %1: %2")
                                 .arg(step)
                                 .arg(differences.join(QStringLiteral("; ")))));
        }
    }
    // Most steps must have taken the path under test.
    QVERIFY2(incremental_runs > steps / 2, qPrintable(QString::number(incremental_runs)));
}

void TestIncrementalRecalculation::formula_set_under_an_unchanged_text_is_computed()
{
    SheetWidget *first = sheet(0);
    put(first, QStringLiteral("A1"), QStringLiteral("7"));
    // A formula whose value reads exactly like the formula that replaces it.
    put(first, QStringLiteral("B1"), QStringLiteral("=\"=A1\""));
    QCOMPARE(first->item(0, 1)->text(), QStringLiteral("=A1"));
    // B1 already shows the text =A1, produced by a formula, so typing =A1 leaves the shown text
    // the same until it is computed; the new formula must still be computed, giving 7.
    put(first, QStringLiteral("B1"), QStringLiteral("=A1"));
    QCOMPARE(first->item(0, 1)->text(), QStringLiteral("7"));
    _window->undo_stack->undo();
    // Undo restores the text-producing formula and its text =A1; redo brings 7 back.
    QCOMPARE(first->item(0, 1)->text(), QStringLiteral("=A1"));
    _window->undo_stack->redo();
    QCOMPARE(first->item(0, 1)->text(), QStringLiteral("7"));
}

void TestIncrementalRecalculation::edit_recomputes_only_what_reads_it()
{
    SheetWidget *first = sheet(0);
    SheetWidget *second = sheet(1);
    put(first, QStringLiteral("A1"), QStringLiteral("1"));
    put(first, QStringLiteral("B1"), QStringLiteral("=A1*10"));
    put(first, QStringLiteral("C1"), QStringLiteral("=B1+1"));
    // D30 reads A1 only through a 40-cell range.
    put(first, QStringLiteral("D30"), QStringLiteral("=SUM(A1:A40)"));
    // A chain across sheets: the other sheet's A1 reads C1, which reads B1, which reads A1.
    put(second, QStringLiteral("A1"), QStringLiteral("=Лист1!C1*2"));
    put(first, QStringLiteral("E5"), QStringLiteral("=7*6"));
    put(first, QStringLiteral("F5"), QStringLiteral("=E5"));

    put(first, QStringLiteral("A1"), QStringLiteral("2"));
    const Recalculator *recalculator = _window->recalculator();
    QVERIFY(!recalculator->last_run_was_full());
    // B1, C1, D30 through its range, and the other sheet's A1; not E5 or F5.
    QCOMPARE(recalculator->evaluated_count(), 4);
    // With A1 at 2, B1 is 20, C1 is 21, D30 is 2 and the other sheet's A1 is 21×2 = 42.
    QCOMPARE(first->item(29, 3)->text(), QStringLiteral("2"));
    QCOMPARE(second->item(0, 0)->text(), QStringLiteral("42"));

    // A change of rows reads everything again.
    first->setCurrentCell(10, 0);
    // Inserting at row index 10 moves D30 down to D31, row index 30, and its sum still reads 2.
    first->insert_rows();
    QVERIFY(recalculator->last_run_was_full());
    QCOMPARE(first->item(30, 3)->text(), QStringLiteral("2"));
}

void TestIncrementalRecalculation::references_built_from_text_follow_every_edit_data()
{
    QTest::addColumn<QString>("formula");
    // With C1 = 1, "A"&C1 names A1, so B5 is 1×10 = 10.
    QTest::newRow("INDIRECT") << "=INDIRECT(\"A\"&C1)*10";
    // From C1, C1 − 1 = 0 rows and −2 columns lands on A1 as well.
    QTest::newRow("OFFSET") << "=OFFSET(C1,C1-1,-2)*10";
}

// INDIRECT and OFFSET name their cells only when computed, so no edit may pass them over.
void TestIncrementalRecalculation::references_built_from_text_follow_every_edit()
{
    QFETCH(QString, formula);
    SheetWidget *first = sheet(0);
    put(first, QStringLiteral("A1"), QStringLiteral("1"));
    put(first, QStringLiteral("A2"), QStringLiteral("2"));
    put(first, QStringLiteral("C1"), QStringLiteral("1"));
    put(first, QStringLiteral("B5"), formula);
    QCOMPARE(first->item(4, 1)->text(), QStringLiteral("10"));
    put(first, QStringLiteral("A1"), QStringLiteral("3"));
    QVERIFY(!_window->recalculator()->last_run_was_full());
    QCOMPARE(first->item(4, 1)->text(), QStringLiteral("30"));
    // The cell it names changes with C1, and the new cell's edits reach it too.
    put(first, QStringLiteral("C1"), QStringLiteral("2"));
    // C1 = 2 moves the reference to A2, which holds 2, so B5 is 20; then A2 = 5 gives 50, and undo
    // returns 20.
    QCOMPARE(first->item(4, 1)->text(), QStringLiteral("20"));
    put(first, QStringLiteral("A2"), QStringLiteral("5"));
    QCOMPARE(first->item(4, 1)->text(), QStringLiteral("50"));
    _window->undo_stack->undo();
    QCOMPARE(first->item(4, 1)->text(), QStringLiteral("20"));
}

void TestIncrementalRecalculation::a_change_of_kind_reaches_every_reader_data()
{
    QTest::addColumn<QStringList>("contents");
    QTest::addColumn<QStringList>("shown");

    // What A1 holds in turn, and what B1 (=A1), C1 (=A1+1), D1 (a range over A1 of more than a
    // few cells), E1 (=ISERROR(A1)) and F1 (=B1+1, through a formula) then show.
    QTest::newRow("number to text and back")
        << QStringList{"4", "слово", "2"}
        << QStringList{"4 5 4 FALSE 5", "слово 1 0 FALSE 1", "2 3 2 FALSE 3"};
    // A failing formula shows #ERROR! in every reader except ISERROR, which shows TRUE.
    QTest::newRow("number to a failing formula and back")
        << QStringList{"4", "=1/0", "=2*3"}
        << QStringList{"4 5 4 FALSE 5", "#ERROR! #ERROR! #ERROR! TRUE #ERROR!", "6 7 6 FALSE 7"};
    // The empty text between the codes leaves A1 empty, read as 0 by every reader.
    QTest::newRow("a typed error code fails the readers")
        << QStringList{"#N/A", "", "#DIV/0!"}
        << QStringList{"#ERROR! #ERROR! #ERROR! TRUE #ERROR!", "0 1 0 FALSE 1",
                       "#ERROR! #ERROR! #ERROR! TRUE #ERROR!"};
    // As with a typed word, text reaching B1 is shown as is, C1 and F1 count it as 0 and add 1,
    // and D1's sum leaves it out.
    QTest::newRow("a formula's text to a number")
        << QStringList{"=\"текст\"", "=1+1"} << QStringList{"текст 1 0 FALSE 1", "2 3 2 FALSE 3"};
}

void TestIncrementalRecalculation::a_change_of_kind_reaches_every_reader()
{
    QFETCH(QStringList, contents);
    QFETCH(QStringList, shown);
    SheetWidget *first = sheet(0);
    put(first, QStringLiteral("B1"), QStringLiteral("=A1"));
    put(first, QStringLiteral("C1"), QStringLiteral("=A1+1"));
    put(first, QStringLiteral("D1"), QStringLiteral("=SUM(A1:A30)"));
    put(first, QStringLiteral("E1"), QStringLiteral("=ISERROR(A1)"));
    put(first, QStringLiteral("F1"), QStringLiteral("=B1+1"));
    for (int step = 0; step < contents.size(); ++step) {
        put(first, QStringLiteral("A1"), contents[step]);
        // Each step must run incrementally and match a full run exactly, not only in these five
        // cells.
        QVERIFY(!_window->recalculator()->last_run_was_full());
        QStringList texts;
        // Column indices 1 to 5 are B1 to F1.
        for (int col = 1; col <= 5; ++col)
            texts << first->item(0, col)->text();
        QCOMPARE(texts.join(QLatin1Char(' ')), shown[step]);
        QCOMPARE(differences_from_full_run(), QStringList());
    }
}

void TestIncrementalRecalculation::few_formulas_on_a_long_sheet_follow_every_change_data()
{
    // Steps on a sheet of 3,000 rows whose column A holds 1 to 3000 and nothing else, each with
    // what some cells then show: "D5 text" types a text, "paste D1 300 =A%1*3" pastes formulas
    // down (%1 the row), "clear D1 300" clears cells down, "insert row 5", "delete row 5" and
    // "insert column 2" act at that row or column.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("shown");

    // F2999 is 2999×2 = 5998 and B1 is 5999; A2999 = 10 gives 20 and 21; the ×3 formula gives 30
    // and 31.
    QTest::newRow("a formula added to a sheet that had none, read from far above")
        << QStringList{"F2999 =A2999*2", "B1 =F2999+1", "A2999 10", "F2999 =A2999*3"}
        << QStringList{"F2999=5998", "B1=5999", "F2999=20 B1=21", "F2999=30 B1=31"};
    // C10 sums 1 to 3000: 3000×3001/2 = 4501500, and E2000 subtracts A1's 1. Inserting row 5 moves
    // both down a row, and A5 = 7 adds 7. Inserting column 2 moves them right a column. A1 = 0
    // lowers the sum by 1 and E subtracts nothing. Deleting row 5 drops the 7 and moves them back
    // up.
    QTest::newRow("formulas far apart, rows and columns inserted after a run")
        << QStringList{"C10 =SUM(A1:A3000)", "E2000 =C10-A1", "insert row 5", "A5 7",
                       "insert column 2",    "A1 0",          "delete row 5"}
        << QStringList{"C10=4501500",
                       "E2000=4501499",
                       "C11=4501500 E2001=4501499",
                       "C11=4501507 E2001=4501506",
                       "D11=4501507 F2001=4501506",
                       "D11=4501506 F2001=4501506",
                       "D10=4501499 F2000=4501499"};
    // D1 to D300 become 3 to 900, so E1 is 3 × 45150 = 135450; A300 = 1 turns D300 into 3 and E1
    // into 135450 − 897 = 134553; B2 = D300 + D1 = 6; clearing D sends both to 0, and D300 =
    // A300×2 gives each 2.
    QTest::newRow("a column that fills with formulas and empties again")
        << QStringList{"E1 =SUM(D1:D300)", "paste D1 300 =A%1*3", "A300 1",
                       "B2 =D300+D1",      "clear D1 300",        "D300 =A300*2"}
        << QStringList{"E1=0", "D300=900 E1=135450", "D300=3 E1=134553",
                       "B2=6", "E1=0 B2=0",          "E1=2 B2=2"};
}

// Where formulas are few, their cells are found otherwise than where they are many; either way
// an edit, a paste or a change of rows or columns must reach every formula it concerns.
void TestIncrementalRecalculation::few_formulas_on_a_long_sheet_follow_every_change()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, shown);
    SheetWidget *first = sheet(0);
    first->setRowCount(3000);
    first->setColumnCount(8);
    {
        // Signals are blocked while column A is filled, so the 3000 new items are not handled as
        // edits; the full recalculation after it sets the starting state.
        const QSignalBlocker blocker(first);
        for (int row = 0; row < first->rowCount(); ++row)
            first->setItem(row, 0, new StyledFormulaWidgetItem(QString::number(row + 1)));
    }
    _window->recalculate_all_sheets();
    for (int step = 0; step < steps.size(); ++step) {
        const QStringList words = steps[step].split(QLatin1Char(' '));
        if (words[0] == QLatin1String("paste")) {
            const auto [row, col] = test_support::at(words[1]);
            CellBlock block;
            for (int r = 0; r < words[2].toInt(); ++r) {
                CellRecord record;
                // %1 takes the record's one-based row, so D1 holds =A1*3 and D300 holds =A300*3.
                record.text = words[3].arg(row + r + 1);
                record.formula = record.text;
                block.append(CellRecordRow{record});
            }
            _window->undo_stack->push(new PasteCommand(first, row, col, block));
        } else if (words[0] == QLatin1String("clear")) {
            const auto [row, col] = test_support::at(words[1]);
            QVector<std::pair<int, int>> cells;
            for (int r = 0; r < words[2].toInt(); ++r)
                cells.append({row + r, col});
            _window->undo_stack->push(new ClearCellsCommand(first, cells));
        } else if (words[0] == QLatin1String("insert") || words[0] == QLatin1String("delete")) {
            // Step indices are one-based; a column step inserts a column there.
            const int at = words[2].toInt() - 1;
            if (words[1] == QLatin1String("column")) {
                first->setCurrentCell(0, at);
                first->insert_columns();
            } else if (words[0] == QLatin1String("insert")) {
                first->setCurrentCell(at, 0);
                first->insert_rows();
            } else {
                first->clearSelection();
                first->setRangeSelected(
                    QTableWidgetSelectionRange(at, 0, at, first->columnCount() - 1), true);
                first->delete_rows();
            }
        } else {
            // Any other step types into a cell: the first word is the cell, and the rest, rejoined
            // with spaces, is the text.
            put(first, words[0], words.mid(1).join(QLatin1Char(' ')));
            // Only typing is held to an incremental run here; pastes, clears and row or column
            // changes are not.
            QVERIFY2(!_window->recalculator()->last_run_was_full(), qPrintable(steps[step]));
        }
        QStringList texts;
        // Each expected cell=value is rebuilt from the cell's shown text, so a mismatch prints
        // both lists whole.
        for (const QString &cell : shown[step].split(QLatin1Char(' ')))
            texts << cell.section(QLatin1Char('='), 0, 0) + QLatin1Char('=')
                         + sheet_test::shown(first, cell.section(QLatin1Char('='), 0, 0));
        QCOMPARE(texts.join(QLatin1Char(' ')), shown[step]);
        QCOMPARE(differences_from_full_run(), QStringList());
    }
}

QTEST_MAIN(TestIncrementalRecalculation)
#include "tst_incrementalrecalculation.moc"
