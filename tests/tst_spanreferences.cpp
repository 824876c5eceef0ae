/*
 * Checks that `ReferenceRewriter` shifts references in sheet-span formulas only when the changed
 * sheet lies between the span's ends in tab order. Each call passes the formula's own sheet
 * ("Итог"), the changed sheet, a `RowChange` and the tab order. The data rows cover a change
 * inside the span, at either end, outside it and before its first sheet. They also cover quoted
 * spans, spans written last sheet first, deletions that shrink a range or remove every cell, and
 * columns. The window test opens a test workbook, inserts a row on the second tab, and checks the
 * formulas and a shown value on the fourth tab. It then undoes, deletes a column on the fourth
 * tab, and checks that the span is left as it was.
 */
#include "sheettesthelpers.h"
#include "support/testfiles.h"

#include "app/advancedgridoraapp.h"
#include "app/sheetwidget.h"
#include "app/workbookfiles.h"
#include "cells/rowchange.h"
#include "formula/referencerewriter.h"

#include <QTabWidget>
#include <QUndoStack>
#include <QtTest>

using sheet_test::formula;
using sheet_test::shown;

// Spans of sheets (Лист1:Лист3!A1) follow rows and columns inserted or deleted on any sheet
// between their ends in tab order, and only there.
class TestSpanReferences : public QObject
{
    Q_OBJECT

private slots:
    void spans_move_with_sheets_inside_them_data();
    void spans_move_with_sheets_inside_them();
    void the_window_moves_spans_with_undo();
};

void TestSpanReferences::spans_move_with_sheets_inside_them_data()
{
    QTest::addColumn<QString>("formula");
    QTest::addColumn<QString>("changed");
    QTest::addColumn<bool>("rows");
    // Positive: inserted before `at`; negative: deleted from `at` on.
    QTest::addColumn<int>("at");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("expected");

    // Лист 2 lies between Лист1 and Лист3, so inserting one row before row 0 moves A1:B2 to A2:B3.
    QTest::newRow("rows on the middle sheet")
        << "=SUM(Лист1:Лист3!A1:B2)"
        << "Лист 2" << true << 0 << 1 << "=SUM(Лист1:Лист3!A2:B3)";
    // A sheet at the span's first end counts as inside: two rows before row 0 move A1 to A3.
    QTest::newRow("rows on the first sheet") << "=SUM(Лист1:Лист3!A1)"
                                             << "Лист1" << true << 0 << 2 << "=SUM(Лист1:Лист3!A3)";
    // The span written last sheet first covers the same sheets. Inserting before row index 2 (row
    // 3) moves $A$5 to $A$6, so the $ marks do not keep it from shifting.
    QTest::newRow("written backwards") << "=SUM(Лист3:Лист1!$A$5)"
                                       << "Лист3" << true << 2 << 1 << "=SUM(Лист3:Лист1!$A$6)";
    // Итог comes after Лист3 in tab order, so it is outside the span.
    QTest::newRow("a sheet outside") << "=SUM(Лист1:Лист3!A1)"
                                     << "Итог" << true << 0 << 1 << "=SUM(Лист1:Лист3!A1)";
    QTest::newRow("a span in quotes") << "=SUM('Лист 2:Лист3'!B1)"
                                      << "Лист3" << true << 0 << 1 << "=SUM('Лист 2:Лист3'!B2)";
    // Лист1 comes before Лист 2, the span's first sheet, so the reference stays as written.
    QTest::newRow("its first sheet before the changed one")
        << "=SUM('Лист 2:Лист3'!B1)"
        << "Лист1" << true << 0 << 1 << "=SUM('Лист 2:Лист3'!B1)";
    // Deleting row indices 1 and 2 (rows 2 and 3) removes two of A1:A5's five rows, which leaves
    // A1:A3.
    QTest::newRow("deleted rows") << "=SUM(Лист1:Лист3!A1:A5) + 1"
                                  << "Лист 2" << true << 1 << -2 << "=SUM(Лист1:Лист3!A1:A3) + 1";
    // A2 is row index 1, the only deleted row, so nothing of the reference remains and it becomes
    // #REF!.
    QTest::newRow("every cell deleted") << "=SUM(Лист1:Лист3!A2)"
                                        << "Лист1" << true << 1 << -1 << "=SUM(Лист1:Лист3!#REF!)";
    // Inserting a column before column 0 moves B1:C1 to C1:D1.
    QTest::newRow("columns") << "=SUM(Лист1:Лист3!B1:C1)"
                             << "Лист 2" << false << 0 << 1 << "=SUM(Лист1:Лист3!C1:D1)";
}

void TestSpanReferences::spans_move_with_sheets_inside_them()
{
    QFETCH(QString, formula);
    QFETCH(QString, changed);
    QFETCH(bool, rows);
    QFETCH(int, at);
    QFETCH(int, count);
    QFETCH(QString, expected);
    const QStringList order{QStringLiteral("Лист1"), QStringLiteral("Лист 2"),
                            QStringLiteral("Лист3"), QStringLiteral("Итог")};
    QVector<int> deleted;
    // For a negative count, the deleted indices run from `at` up to `at - count - 1`; for example,
    // at 1 with count -2 gives {1, 2}. For a positive count the loop does not run.
    for (int i = at; i < at - count; ++i)
        deleted.append(i);
    const RowChange change
        = count > 0 ? RowChange::insertion(at, count) : RowChange::deletion(deleted);
    const auto shifted = rows ? ReferenceRewriter::shift_rows(formula, QStringLiteral("Итог"),
                                                              changed, change, order)
                              : ReferenceRewriter::shift_columns(formula, QStringLiteral("Итог"),
                                                                 changed, change, order);
    // The result must hold a value before it is dereferenced; every row here expects one, the
    // #REF! row included.
    QVERIFY(shifted);
    QCOMPARE(*shifted, expected);
}

void TestSpanReferences::the_window_moves_spans_with_undo()
{
    AdvancedGridoraApp window;
    QString failure;
    QVERIFY2(WorkbookFiles::open_quietly(
                 window,
                 test_support::source_file(QStringLiteral("tests/data/names/sheet_spans.xlsx")),
                 &failure),
             qPrintable(failure));
    const auto sheet
        = [&](int index) { return qobject_cast<SheetWidget *>(window.tab_widget->widget(index)); };
    SheetWidget *total = sheet(3);
    QCOMPARE(formula(total, QStringLiteral("A2")), QStringLiteral("=SUM(Лист1:Лист3!A1:B2)"));
    QCOMPARE(shown(total, QStringLiteral("A2")), QStringLiteral("73.5"));

    // A row inserted above the span's cells on its middle sheet.
    window.tab_widget->setCurrentIndex(1);
    sheet(1)->setCurrentCell(0, 0);
    // The insertion happens at the current cell on the second tab, and so lands above row 0 there.
    sheet(1)->insert_rows();
    QCOMPARE(formula(total, QStringLiteral("A2")), QStringLiteral("=SUM(Лист1:Лист3!A2:B3)"));
    // A formula with a single cell reference follows the same insertion, moving from A1 to A2.
    QCOMPARE(formula(total, QStringLiteral("A1")), QStringLiteral("=SUM(Лист1:Лист3!A2)"));
    // Лист 2's numbers moved down with its rows: the span now reads them there, and the other
    // sheets' second rows.
    QCOMPARE(shown(total, QStringLiteral("A1")), QStringLiteral("7"));

    window.undo_stack->undo();
    // Undo restores both the formula text and the value it shows.
    QCOMPARE(formula(total, QStringLiteral("A2")), QStringLiteral("=SUM(Лист1:Лист3!A1:B2)"));
    QCOMPARE(shown(total, QStringLiteral("A2")), QStringLiteral("73.5"));

    // A column deleted on a sheet after the span leaves it alone.
    window.tab_widget->setCurrentIndex(3);
    total->setCurrentCell(0, 7);
    // The deleted column is on the sheet that holds the formulas, which comes after the span's
    // end, so A1 in the span is left alone.
    total->delete_columns();
    QCOMPARE(formula(total, QStringLiteral("A1")), QStringLiteral("=SUM(Лист1:Лист3!A1)"));
    window.undo_stack->setClean();
}

QTEST_MAIN(TestSpanReferences)
#include "tst_spanreferences.moc"
