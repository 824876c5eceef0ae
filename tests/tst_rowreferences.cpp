/*
 * Checks that formula references follow the rows they point into when rows of one sheet are
 * inserted or deleted. The rewriting test builds a RowChange from a short text and hands each
 * formula, with the names of the sheet it lives on and of the changed sheet, straight to
 * ReferenceRewriter::shift_rows. The second test drives the whole application through an
 * EditingDriver. It fills two sheets and picks the insert or delete entry from the row header's
 * context menu. It then compares every formula and shown value after the change, after undo and
 * after redo.
 */
#include "editingdriver.h"
#include "sheettesthelpers.h"

#include "app/advancedgridoraapp.h"
#include "app/sheetwidget.h"
#include "cells/rowchange.h"
#include "formula/referencerewriter.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QTableWidget>
#include <QtTest>

#include <memory>

using sheet_test::formula;
using sheet_test::put;
using sheet_test::shown;

// References follow the rows they point into when rows are inserted or deleted: the rewriting
// itself, and the whole road through the sheet's menus, the recalculation and undo.
class TestRowReferences : public QObject
{
    Q_OBJECT

private slots:
    void rewriting_data();
    void rewriting();
    void rows_change_under_formulas_on_every_sheet_data();
    void rows_change_under_formulas_on_every_sheet();
};

void TestRowReferences::rewriting_data()
{
    QTest::addColumn<QString>("formula");
    // The change on the sheet "Данные": "+<position>x<count>" inserts, "-<rows>" deletes
    // (rows from 1, comma separated).
    QTest::addColumn<QString>("change");
    // Whether the formula lives on the changed sheet; otherwise it lives on "Прочее".
    QTest::addColumn<bool>("on_changed");
    // The rewritten formula; a null text where the formula is none of the language, which then
    // stays as it is.
    QTest::addColumn<QString>("expected");

    // Position and count in the change text both count from 1: "+3x2" puts two rows before row 3,
    // so A5 on the changed sheet becomes A7.
    QTest::newRow("below the insertion") << "=A5*2"
                                         << "+3x2" << true << "=A7*2";
    QTest::newRow("above the insertion") << "=A2*2"
                                         << "+3x2" << true << "=A2*2";
    // A reference at the insertion row itself moves down, since the new row goes in before it.
    QTest::newRow("at the insertion") << "=B3"
                                      << "+3x1" << true << "=B4";
    QTest::newRow("absolute") << "=$A$5*2"
                              << "+4x1" << true << "=$A$6*2";
    QTest::newRow("absolute row") << "=B$7+1"
                                  << "+4x1" << true << "=B$8+1";
    QTest::newRow("absolute column") << "=$A5"
                                     << "+1x1" << true << "=$A6";
    QTest::newRow("absolute references deleted above") << "=$A$5+B$7+$A5"
                                                       << "-1" << true << "=$A$4+B$6+$A4";
    // The 10 in LOG10 is part of the function name, so only the A1 argument moves.
    QTest::newRow("a function's digits are no row") << "=LOG10(A1)"
                                                    << "+1x1" << true << "=LOG10(A2)";
    QTest::newRow("a function's digits are no row, deleting")
        << "=LOG10(A3)+ATAN2(A3,1)"
        << "-1" << true << "=LOG10(A2)+ATAN2(A2,1)";
    QTest::newRow("range grows by rows inserted inside") << "=SUM(A1:A4)+A4"
                                                         << "+2x1" << true << "=SUM(A1:A5)+A5";
    // A range written bottom to top keeps its order: only A4, at or below the row 2 insertion,
    // moves to A5.
    QTest::newRow("range written upwards") << "=SUM(A4:A1)"
                                           << "+2x1" << true << "=SUM(A5:A1)";
    QTest::newRow("inserted at the range's top") << "=SUM(A2:A3)"
                                                 << "+2x1" << true << "=SUM(A3:A4)";
    QTest::newRow("whole rows move, whole columns stay")
        << "=SUM(1:1)+SUM(B:B)+SUM($2:$3)"
        << "+1x1" << true << "=SUM(2:2)+SUM(B:B)+SUM($3:$4)";
    // Deleting rows 2 and 3 removes the whole of 2:3, which becomes #REF!, while 1:4 loses two
    // rows from inside and ends at row 2.
    QTest::newRow("whole rows deleted") << "=SUM(2:3)+SUM(1:4)"
                                        << "-2,3" << true << "=SUM(#REF!)+SUM(1:2)";
    QTest::newRow("moved references in capitals, the rest as written")
        << "=b7+aa10+a1"
        << "+3x1" << true << "=B8+AA11+a1";
    QTest::newRow("spacing kept around references") << "=  a5 +\t1"
                                                    << "+1x1" << true << "=  A6 +\t1";
    QTest::newRow("text that looks like a reference") << "=\"A5\"&A5"
                                                      << "+1x1" << true << "=\"A5\"&A6";
    QTest::newRow("deleted above") << "=A5+A1"
                                   << "-2,3" << true << "=A3+A1";
    QTest::newRow("deleted row") << "=A3*2+A4"
                                 << "-3" << true << "=#REF!*2+A3";
    QTest::newRow("range shrinks") << "=SUM(A1:A4)"
                                   << "-2" << true << "=SUM(A1:A3)";
    // Row 2, the range's top, and row 5, its bottom, go; rows 3 and 4 remain and become rows 2 and
    // 3, giving A2:A3.
    QTest::newRow("range loses its ends") << "=SUM(A2:A5)"
                                          << "-2,5" << true << "=SUM(A2:A3)";
    QTest::newRow("range deleted whole") << "=SUM(A2:A3)+1"
                                         << "-2,3" << true << "=SUM(#REF!)+1";
    // With rows 2, 4 and 7 deleted, A10 loses three rows above it (A7), A6 loses two (A4), $B$9
    // loses three ($B$6), and A7 itself is gone (#REF!).
    QTest::newRow("rows deleted apart") << "=SUM(A1:A10)+A6+$B$9+A7"
                                        << "-2,4,7" << true << "=SUM(A1:A7)+A4+$B$6+#REF!";
    // A2:A7 keeps rows 3, 5 and 6, which become 2, 3 and 4, so it ends up as A2:A4; B4:B7 keeps
    // rows 5 and 6, which become B3:B4.
    QTest::newRow("range ends among rows deleted apart")
        << "=SUM(A2:A7)+SUM(B4:B7)"
        << "-2,4,7" << true << "=SUM(A2:A4)+SUM(B3:B4)";
    QTest::newRow("other sheet's formula, own references") << "=A5+B5"
                                                           << "+1x1" << false << "=A5+B5";
    QTest::newRow("other sheet's formula naming the changed sheet")
        << "=Данные!A5+A5"
        << "+1x1" << false << "=Данные!A6+A5";
    // The quoted lower-case name still matches the changed sheet, and the moved reference is
    // printed without quotes, in the letter case the formula used.
    QTest::newRow("quoted name in another letter case, printed anew")
        << "='данные'!A5"
        << "-1" << false << "=данные!A4";
    QTest::newRow("changed sheet's formula naming another sheet")
        << "=Прочее!A5+A5"
        << "+1x1" << true << "=Прочее!A5+A6";
    // The sheet prefix holds for the range's far end too, so A5 here is on the other sheet and
    // nothing moves.
    QTest::newRow("changed sheet's range into another sheet stays")
        << "=SUM(Прочее!A1:A5)"
        << "-5" << true << "=SUM(Прочее!A1:A5)";
    QTest::newRow("other sheet's range into the changed sheet")
        << "=SUM(Данные!A1:A5)"
        << "-5" << false << "=SUM(Данные!A1:A4)";
    QTest::newRow("other sheet's range into the changed sheet grows")
        << "=SUM(Данные!A1:Данные!A5)"
        << "+2x2" << false << "=SUM(Данные!A1:Данные!A7)";
    QTest::newRow("deleted row on another sheet") << "=Данные!C2+1"
                                                  << "-2" << false << "=Данные!#REF!+1";
    // Every part of the chain counts as being on the named sheet: B2 and A3 lie at or below the
    // insertion and move, while A1 stays.
    QTest::newRow("a range chained on from another sheet")
        << "=SUM(Данные!A1:B2:A3)"
        << "+2x1" << false << "=SUM(Данные!A1:B3:A4)";
    QTest::newRow("a number's exponent is no reference") << "=1e5+A3"
                                                         << "+1x1" << true << "=1e5+A4";
    // Row 1048576 is the highest row: a single reference pushed past it breaks, while a range
    // ending there keeps its end and moves only its start.
    QTest::newRow("pushed past the last row") << "=A1048576+SUM(A5:A1048576)"
                                              << "+1x1" << true << "=#REF!+SUM(A6:A1048576)";
    QTest::newRow("nothing to move") << "=1+2"
                                     << "+1x1" << true << "=1+2";
    // The unclosed parenthesis makes this text none of the language, so a null expected text is
    // given.
    QTest::newRow("none of the language") << "=SUM(A5"
                                          << "+1x1" << true << QString();
}

void TestRowReferences::rewriting()
{
    QFETCH(QString, formula);
    QFETCH(QString, change);
    QFETCH(bool, on_changed);
    QFETCH(QString, expected);

    // Holds a default value until one of the branches below sets the real change.
    RowChange row_change;
    if (change.startsWith(QLatin1Char('+'))) {
        const QStringList parts = change.mid(1).split(QLatin1Char('x'));
        // Subtracting 1 makes the position zero-based: "+3x2" becomes insertion(2, 2).
        row_change = RowChange::insertion(parts[0].toInt() - 1, parts[1].toInt());
    } else {
        QVector<int> rows;
        // Each listed row becomes zero-based: "-2,4,7" gives {1, 3, 6}.
        for (const QString &row : change.mid(1).split(QLatin1Char(',')))
            rows.append(row.toInt() - 1);
        row_change = RowChange::deletion(rows);
    }
    // The second argument names the sheet the formula lives on, the third the sheet whose rows
    // changed.
    const auto rewritten = ReferenceRewriter::shift_rows(
        formula, on_changed ? QStringLiteral("Данные") : QStringLiteral("Прочее"),
        QStringLiteral("Данные"), row_change);
    // A null expected text means shift_rows must return no result at all, rather than an unchanged
    // text.
    if (expected.isNull()) {
        QVERIFY(!rewritten);
        return;
    }
    QVERIFY(rewritten);
    QCOMPARE(*rewritten, expected);
}

void TestRowReferences::rows_change_under_formulas_on_every_sheet_data()
{
    QTest::addColumn<bool>("insert");
    // The cells below, each "sheet!cell" with what it shows and its formula after the change.
    QTest::addColumn<QStringList>("shown_after");
    QTest::addColumn<QStringList>("formulas_after");

    // Nothing is removed by an insertion, so every value shown stays as it was before.
    QTest::newRow("a row inserted above the data's third row")
        << true << QStringList{"260", "60", "10", "8", "2", "15", "37", "7", "160"}
        << QStringList{"=SUM(A1:A5)+A5", "=A4*2",      "=$A$6*2",
                       "=B$8+1",         "=LOG10(A5)", "=SUM(Лист2!B1:B5)",
                       "=Лист1!A4+A3",   "=A3",        "=SUM(Лист1!A1:A5)"};
    // With row 3 (30) gone, the sum shows 10+20+100 plus 100 = 230, and Лист2!A4 shows 130; each
    // cell reading the deleted row shows #ERROR!.
    QTest::newRow("the third row deleted")
        << false << QStringList{"230", "#ERROR!", "10", "8", "2", "15", "#ERROR!", "7", "130"}
        << QStringList{"=SUM(A1:A3)+A3",  "=#REF!*2",   "=$A$4*2",
                       "=B$6+1",          "=LOG10(A3)", "=SUM(Лист2!B1:B5)",
                       "=Лист1!#REF!+A3", "=A3",        "=SUM(Лист1!A1:A3)"};
}

void TestRowReferences::rows_change_under_formulas_on_every_sheet()
{
    QFETCH(bool, insert);
    QFETCH(QStringList, shown_after);
    QFETCH(QStringList, formulas_after);
    EditingDriver d;
    // The driver must report itself shown before anything is put into its cells.
    QVERIFY(d.shown());
    // Лист1: A1..A5 hold 10, 20, 30, 100, 5 and B7 holds 7; formulas in rows 1, 2 and 6, which
    // a change of the third row moves or not.
    SheetWidget *first = d.sheet();
    const QStringList values{"10", "20", "30", "100", "5"};
    for (int row = 0; row < values.size(); ++row)
        put(first, QStringLiteral("A%1").arg(row + 1), values[row]);
    put(first, QStringLiteral("B7"), QStringLiteral("7"));
    put(first, QStringLiteral("A6"), QStringLiteral("=SUM(A1:A4)+A4"));
    put(first, QStringLiteral("B1"), QStringLiteral("=A3*2"));
    put(first, QStringLiteral("C1"), QStringLiteral("=$A$5*2"));
    put(first, QStringLiteral("C2"), QStringLiteral("=B$7+1"));
    put(first, QStringLiteral("D1"), QStringLiteral("=LOG10(A4)"));
    put(first, QStringLiteral("D2"), QStringLiteral("=SUM(Лист2!B1:B5)"));
    // Лист2: its own A3 and B1..B5, and formulas reading Лист1.
    SheetWidget *second = d.window.add_new_sheet();
    put(second, QStringLiteral("A3"), QStringLiteral("7"));
    for (int row = 0; row < 5; ++row)
        put(second, QStringLiteral("B%1").arg(row + 1), QString::number(row + 1));
    put(second, QStringLiteral("A1"), QStringLiteral("=Лист1!A3+A3"));
    put(second, QStringLiteral("A2"), QStringLiteral("=A3"));
    put(second, QStringLiteral("A4"), QStringLiteral("=SUM(Лист1!A1:A4)"));
    // Emptied so that the later undo and redo can only reach the row change, not the cell entries
    // above.
    d.window.undo_stack->clear();
    d.window.tab_widget->setCurrentWidget(first);

    // Of the watched cells, only the sum in A6 lies at or below row 3: an insertion moves it to
    // A7, a deletion to A5.
    const QString sum_cell = insert ? QStringLiteral("A7") : QStringLiteral("A5");
    const QVector<std::pair<SheetWidget *, QString>> before_cells{
        {first, "A6"}, {first, "B1"},  {first, "C1"},  {first, "C2"}, {first, "D1"},
        {first, "D2"}, {second, "A1"}, {second, "A2"}, {second, "A4"}};
    QVector<std::pair<SheetWidget *, QString>> after_cells = before_cells;
    // The other eight cells keep their addresses; only the sum cell's address changes.
    after_cells[0].second = sum_cell;
    const auto texts = [](const QVector<std::pair<SheetWidget *, QString>> &cells, bool formulas) {
        QStringList out;
        for (const auto &[sheet, cell] : cells)
            out.append(formulas ? formula(sheet, cell) : shown(sheet, cell));
        return out;
    };
    const QStringList formulas_before = texts(before_cells, true);
    const QStringList shown_before = texts(before_cells, false);
    // Traced: A6 = 10+20+30+100 plus A4 = 260, B1 = 60, C1 = 10, C2 = 8, D1 = 2, D2 = 1+…+5 = 15,
    // Лист2!A1 = 30+7 = 37, Лист2!A2 = 7, Лист2!A4 = 160.
    QCOMPARE(shown_before, (QStringList{"260", "60", "10", "8", "2", "15", "37", "7", "160"}));

    // Through the row header's menu, on the third row.
    d.press(2, 0);
    QHeaderView *header = first->verticalHeader();
    // A point 3 pixels below the top of the third row's header section, in the header viewport's
    // coordinates.
    const QPoint third(header->width() / 2, header->sectionViewportPosition(2) + 3);
    const QString entry
        = insert ? QStringLiteral("Вставить строку") : QStringLiteral("Удалить строку");
    // The zero-delay timer runs when the event loop next turns, while the menu opened by the event
    // below is showing; the lambda clicks only the entry whose text equals `entry`.
    QTimer::singleShot(0, [entry] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        QVERIFY(menu);
        for (QAction *action : menu->actions()) {
            if (action->text() == entry)
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
        }
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, third,
                            header->viewport()->mapToGlobal(third));
    // sendEvent delivers the event synchronously, so the checks below run only after the menu has
    // been handled.
    QApplication::sendEvent(header->viewport(), &event);

    QCOMPARE(texts(after_cells, true), formulas_after);
    QCOMPARE(texts(after_cells, false), shown_after);
    // The row change, with all its rewritten formulas on both sheets, goes into history as a
    // single entry.
    QCOMPARE(d.history().size(), 1);

    // Undo gives every formula its text back exactly, and every value.
    d.window.undo_action->trigger();
    QCOMPARE(texts(before_cells, true), formulas_before);
    QCOMPARE(texts(before_cells, false), shown_before);

    // Redo must apply the same rewriting again, giving exactly the texts and values seen after the
    // change.
    d.window.redo_action->trigger();
    QCOMPARE(texts(after_cells, true), formulas_after);
    QCOMPARE(texts(after_cells, false), shown_after);
}

QTEST_MAIN(TestRowReferences)
#include "tst_rowreferences.moc"
