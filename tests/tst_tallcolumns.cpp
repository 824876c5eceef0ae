/*
 * Runs one column insertion or deletion twice on a freshly filled sheet and checks that both runs
 * leave the same sheet. The first run raises ColumnRebuild::min_rows so that no sheet reaches it,
 * and the second run uses the real threshold. fill seeds the sheet and clears its undo history.
 * run makes the change, then undoes and redoes it through the window's actions, and after each
 * step it records the sheet through state. The test compares the two lists of states step by step,
 * and it must restore the threshold before the second run.
 */
#include "editingdriver.h"

#include "app/advancedgridoraapp.h"
#include "app/sheetwidget.h"
#include "cells/styledformulawidgetitem.h"
#include "editing/columnrebuild.h"
#include "editing/mergedranges.h"
#include "support/cellnames.h"

#include <QHeaderView>
#include <QtTest>

#include <climits>

using test_support::at;

// Columns inserted and deleted on a sheet tall enough to be rebuilt rather than widened by Qt row
// by row: after the change, its undo and its redo, the sheet equals the same sheet changed by
// Qt's own calls — cells, row and column sizes, hidden lines, merges, current cell and selection.
class TestTallColumns : public QObject
{
    Q_OBJECT

private slots:
    void rebuilt_sheet_equals_what_qt_leaves_data();
    void rebuilt_sheet_equals_what_qt_leaves();
};

namespace {

// The test checks that this is at least ColumnRebuild::min_rows, so with the real threshold these
// sheets take the rebuild path.
constexpr int tall = 5000;

// Puts values in both the first and last rows of all 26 columns, and adds formulas, bold yellow
// cells, sized and hidden rows and columns, and two merges. It clears the undo stack last so that
// undo in run reverses only the column change.
void fill(EditingDriver &d)
{
    SheetWidget *sheet = d.sheet();
    QVERIFY(sheet->ensure_size(tall, 26));
    for (int col = 0; col < 26; ++col) {
        d.put(0, col, QString::number(col + 1), sheet);
        d.put(tall - 1, col, QStringLiteral("низ %1").arg(col), sheet);
    }
    d.put(1, 5, QStringLiteral("=SUM(A1:E1)"), sheet);
    d.put(2, 6, QStringLiteral("=C1*2+D1"), sheet);
    // A formula in the last column that mixes absolute and relative references, near the bottom of
    // the sheet.
    d.put(tall - 2, 25, QStringLiteral("=$E$1+Y1"), sheet);
    d.put(3000, 2, QStringLiteral("середина"), sheet);
    // One styled cell near the top, one in the middle and one in the last row.
    for (const auto &[row, col] : {std::pair{0, 2}, {3000, 2}, {tall - 1, 3}}) {
        QTableWidgetItem *item = sheet->item(row, col);
        QFont bold = item->font();
        bold.setBold(true);
        item->setFont(bold);
        item->setBackground(QColor(Qt::yellow));
    }
    sheet->verticalHeader()->resizeSection(4, 40);
    sheet->verticalHeader()->resizeSection(tall - 3, 55);
    sheet->setRowHidden(7, true);
    sheet->setRowHidden(tall - 4, true);
    sheet->setColumnWidth(1, 150);
    sheet->setColumnWidth(3, 30);
    sheet->setColumnHidden(4, true);
    sheet->setColumnWidth(25, 90);
    // Fields are top row, left column, bottom row and right column, counted from zero, so {10, 1,
    // 11, 3} is B11:D12.
    sheet->layout.merges.append({10, 1, 11, 3});
    sheet->layout.merges.append({tall - 6, 20, tall - 5, 21});
    // Called after both merges are in the list.
    MergedRanges::show(sheet);
    d.window.undo_stack->clear();
}

// Everything the change may move, one line per part.
QStringList state(SheetWidget *sheet)
{
    QStringList lines;
    lines << QStringLiteral("size %1x%2").arg(sheet->rowCount()).arg(sheet->columnCount());
    QStringList labels;
    for (int col = 0; col < sheet->columnCount(); ++col) {
        labels << sheet->horizontalHeaderItem(col)->text();
        lines << QStringLiteral("column %1 %2 %3")
                     .arg(col)
                     .arg(sheet->columnWidth(col))
                     .arg(sheet->isColumnHidden(col));
    }
    lines << labels.join(QLatin1Char(' '));
    QHeaderView *rows = sheet->verticalHeader();
    for (int row = 0; row < sheet->rowCount(); ++row) {
        // Rows are listed only when they are sized or hidden, which keeps 5000 rows down to a few
        // lines. Every column is listed.
        if (rows->sectionSize(row) != rows->defaultSectionSize() || sheet->isRowHidden(row))
            lines << QStringLiteral("row %1 %2 %3")
                         .arg(row)
                         .arg(rows->sectionSize(row))
                         .arg(sheet->isRowHidden(row));
        for (int col = 0; col < sheet->columnCount(); ++col) {
            // A span line appears only at a cell whose span is more than one, which is the anchor
            // of a merge.
            if (sheet->rowSpan(row, col) > 1 || sheet->columnSpan(row, col) > 1)
                lines << QStringLiteral("span %1,%2 %3x%4")
                             .arg(row)
                             .arg(col)
                             .arg(sheet->rowSpan(row, col))
                             .arg(sheet->columnSpan(row, col));
            const QTableWidgetItem *item = sheet->item(row, col);
            if (!item)
                continue;
            // Only styled items have a formula. Other items record an empty formula field.
            const auto *styled = dynamic_cast<const StyledFormulaWidgetItem *>(item);
            lines << QStringLiteral("cell %1,%2 %3|%4|%5|%6")
                         .arg(row)
                         .arg(col)
                         .arg(styled ? styled->formula : QString(), item->text())
                         .arg(item->font().bold())
                         .arg(item->background().color().name());
        }
    }
    lines << QStringLiteral("current %1,%2").arg(sheet->currentRow()).arg(sheet->currentColumn());
    for (const QTableWidgetSelectionRange &range : sheet->selectedRanges())
        lines << QStringLiteral("selected %1,%2 %3,%4")
                     .arg(range.topRow())
                     .arg(range.leftColumn())
                     .arg(range.bottomRow())
                     .arg(range.rightColumn());
    return lines;
}

// The sheet after the change, after undo and after redo.
QList<QStringList> run(bool insert, const QString &selection)
{
    EditingDriver d;
    // An empty list makes the caller's size check fail instead of comparing nothing.
    if (!d.shown())
        return {};
    fill(d);
    SheetWidget *sheet = d.sheet();
    // Both halves come from the same string. A single cell such as "C3" has no colon, so both
    // sections return "C3" and the range is one cell.
    const auto [top, left] = at(selection.section(QLatin1Char(':'), 0, 0));
    const auto [bottom, right] = at(selection.section(QLatin1Char(':'), -1));
    // The current cell goes to the selection's top-left corner before the whole range is selected.
    sheet->setCurrentCell(top, left);
    sheet->setRangeSelected(QTableWidgetSelectionRange(top, left, bottom, right), true);
    if (insert)
        sheet->insert_columns();
    else
        sheet->delete_columns();
    // The states are kept in this order: after the change, after undo, after redo.
    QList<QStringList> states{state(sheet)};
    d.window.undo_action->trigger();
    states << state(sheet);
    d.window.redo_action->trigger();
    states << state(sheet);
    return states;
}

} // namespace

void TestTallColumns::rebuilt_sheet_equals_what_qt_leaves_data()
{
    QTest::addColumn<bool>("insert");
    QTest::addColumn<QString>("selection");

    // Merges: B11:D12 and U4995:V4996; E is hidden, B and D sized, rows 5 and 4998 sized,
    // rows 8 and 4997 hidden.
    QTest::newRow("insert before a merge") << true << "C3";
    // Selects two columns at the left edge.
    QTest::newRow("insert at the first column") << true << "A1:B2";
    // Z is the last of the 26 columns, and it is sized to 90.
    QTest::newRow("insert before the last column") << true << "Z4990";
    QTest::newRow("delete inside a merge") << false << "C2";
    // D is sized to 30, E is hidden and F is plain.
    QTest::newRow("delete the hidden column and its neighbours") << false << "D1:F3";
    QTest::newRow("delete the first column") << false << "A5";
    QTest::newRow("delete the last column") << false << "Z7";
    // U:W covers the merge's columns U and V and one column past them.
    QTest::newRow("delete through a merge's last column") << false << "U4990:W4990";
}

void TestTallColumns::rebuilt_sheet_equals_what_qt_leaves()
{
    QFETCH(bool, insert);
    QFETCH(QString, selection);
    const int min_rows = ColumnRebuild::min_rows;
    QVERIFY(tall >= min_rows);
    // No sheet has INT_MAX rows, so this run never rebuilds and serves as the reference. The
    // threshold is set back before the second run so that run does rebuild.
    ColumnRebuild::min_rows = INT_MAX;
    const QList<QStringList> by_qt = run(insert, selection);
    ColumnRebuild::min_rows = min_rows;
    const QList<QStringList> rebuilt = run(insert, selection);
    // An empty list from run, when the window was not shown, fails here.
    QCOMPARE(by_qt.size(), 3);
    QCOMPARE(rebuilt.size(), 3);
    // Comparing per step makes a failure show whether the change, the undo or the redo differs.
    for (int step = 0; step < 3; ++step)
        QCOMPARE(rebuilt[step], by_qt[step]);
}

QTEST_MAIN(TestTallColumns)
#include "tst_tallcolumns.moc"
