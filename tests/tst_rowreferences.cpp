#include "editingdriver.h"
#include "sheettesthelpers.h"

#include "app/advancedgridoraapp.h"
#include "app/sheetwidget.h"
#include "cells/rowchange.h"
#include "formula/rowreferenceshift.h"
#include "formula/sheetdirectory.h"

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
    // Whether the formula lives on the changed sheet.
    QTest::addColumn<bool>("on_changed");
    QTest::addColumn<QString>("expected");

    QTest::newRow("below the insertion") << "=A5*2"
                                         << "+3x2" << true << "=A7*2";
    QTest::newRow("above the insertion") << "=A2*2"
                                         << "+3x2" << true << "=A2*2";
    QTest::newRow("at the insertion") << "=B3"
                                      << "+3x1" << true << "=B4";
    QTest::newRow("range grows by rows inserted inside") << "=SUM(A1:A4)+A4"
                                                         << "+2x1" << true << "=SUM(A1:A5)+A5";
    QTest::newRow("range written upwards") << "=SUM(A4:A1)"
                                           << "+2x1" << true << "=SUM(A5:A1)";
    QTest::newRow("inserted at the range's top") << "=SUM(A2:A3)"
                                                 << "+2x1" << true << "=SUM(A3:A4)";
    QTest::newRow("letters keep their case") << "=b7+aa10"
                                             << "+1x1" << true << "=b8+aa11";
    QTest::newRow("deleted above") << "=A5+A1"
                                   << "-2,3" << true << "=A3+A1";
    QTest::newRow("deleted row") << "=A3*2+A4"
                                 << "-3" << true << "=#REF!*2+A3";
    QTest::newRow("range shrinks") << "=SUM(A1:A4)"
                                   << "-2" << true << "=SUM(A1:A3)";
    QTest::newRow("range loses its ends") << "=SUM(A2:A5)"
                                          << "-2,5" << true << "=SUM(A2:A3)";
    QTest::newRow("range deleted whole") << "=SUM(A2:A3)+1"
                                         << "-2,3" << true << "=SUM(#REF!)+1";
    QTest::newRow("other sheet's formula, own references") << "=A5+B5"
                                                           << "+1x1" << false << "=A5+B5";
    QTest::newRow("other sheet's formula naming the changed sheet")
        << "=Данные!A5+A5"
        << "+1x1" << false << "=Данные!A6+A5";
    QTest::newRow("quoted name in another letter case") << "='данные'!A5"
                                                        << "-1" << false << "='данные'!A4";
    QTest::newRow("changed sheet's formula naming another sheet")
        << "=Прочее!A5+A5"
        << "+1x1" << true << "=Прочее!A5+A6";
    QTest::newRow("deleted row on another sheet") << "=Данные!C2+1"
                                                  << "-2" << false << "=#REF!+1";
    QTest::newRow("a number's exponent is no reference") << "=1e5+A3"
                                                         << "+1x1" << true << "=1e5+A4";
    QTest::newRow("nothing to move") << "=1+2"
                                     << "+1x1" << true << "=1+2";
}

void TestRowReferences::rewriting()
{
    QFETCH(QString, formula);
    QFETCH(QString, change);
    QFETCH(bool, on_changed);
    QFETCH(QString, expected);
    QTableWidget data(50, 5);
    QTableWidget other(50, 5);
    SheetDirectory sheets;
    sheets.add(&data, QStringLiteral("Данные"));
    sheets.add(&other, QStringLiteral("Прочее"));

    RowChange row_change;
    if (change.startsWith(QLatin1Char('+'))) {
        const QStringList parts = change.mid(1).split(QLatin1Char('x'));
        row_change = RowChange::insertion(parts[0].toInt() - 1, parts[1].toInt());
    } else {
        QVector<int> rows;
        for (const QString &row : change.mid(1).split(QLatin1Char(',')))
            rows.append(row.toInt() - 1);
        row_change = RowChange::deletion(rows);
    }
    QCOMPARE(
        RowReferenceShift::apply(formula, on_changed ? &data : &other, &data, sheets, row_change),
        expected);
}

void TestRowReferences::rows_change_under_formulas_on_every_sheet_data()
{
    QTest::addColumn<bool>("insert");
    QTest::addColumn<QStringList>("shown_after");

    // Лист1: A1..A4 hold 10, 20, 30, 40 (rows 1 to 4); A6 =SUM(A1:A4)+A4; B1 =A3*2.
    // Лист2: A1 =Лист1!A3+A3, A2 =A3 (its own A3, which holds 7).
    // shown_after: Лист1's SUM cell, Лист1's B1, Лист2's A1, Лист2's A2.
    QTest::newRow("a row inserted above the data's third row")
        << true << QStringList{"140", "60", "37", "7"};
    QTest::newRow("the third row deleted")
        << false << QStringList{"110", "#ERROR!", "#ERROR!", "7"};
}

void TestRowReferences::rows_change_under_formulas_on_every_sheet()
{
    QFETCH(bool, insert);
    QFETCH(QStringList, shown_after);
    EditingDriver d;
    QVERIFY(d.shown());
    SheetWidget *first = d.sheet();
    for (int row = 0; row < 4; ++row)
        put(first, QStringLiteral("A%1").arg(row + 1), QString::number((row + 1) * 10));
    put(first, QStringLiteral("A6"), QStringLiteral("=SUM(A1:A4)+A4"));
    put(first, QStringLiteral("B1"), QStringLiteral("=A3*2"));
    SheetWidget *second = d.window.add_new_sheet();
    put(second, QStringLiteral("A3"), QStringLiteral("7"));
    put(second, QStringLiteral("A1"), QStringLiteral("=Лист1!A3+A3"));
    put(second, QStringLiteral("A2"), QStringLiteral("=A3"));
    d.window.undo_stack->clear();
    d.window.tab_widget->setCurrentWidget(first);
    QCOMPARE(shown(first, QStringLiteral("A6")), QStringLiteral("140"));
    const QStringList formulas_before{
        formula(first, QStringLiteral("A6")), formula(first, QStringLiteral("B1")),
        formula(second, QStringLiteral("A1")), formula(second, QStringLiteral("A2"))};

    // Through the row header's menu, on the third row.
    d.press(2, 0);
    QHeaderView *header = first->verticalHeader();
    const QPoint third(header->width() / 2, header->sectionViewportPosition(2) + 3);
    const QString entry
        = insert ? QStringLiteral("Вставить строку") : QStringLiteral("Удалить строку");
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
    QApplication::sendEvent(header->viewport(), &event);

    const QString sum_cell = insert ? QStringLiteral("A7") : QStringLiteral("A5");
    const QString b1 = QStringLiteral("B1");
    QCOMPARE(
        (QStringList{shown(first, sum_cell), shown(first, b1), shown(second, QStringLiteral("A1")),
                     shown(second, QStringLiteral("A2"))}),
        shown_after);
    QCOMPARE(d.history().size(), 1);

    // Undo gives every formula its text back exactly, and every value.
    d.window.undo_action->trigger();
    QCOMPARE(
        (QStringList{formula(first, QStringLiteral("A6")), formula(first, b1),
                     formula(second, QStringLiteral("A1")), formula(second, QStringLiteral("A2"))}),
        formulas_before);
    QCOMPARE(shown(first, QStringLiteral("A6")), QStringLiteral("140"));
    QCOMPARE(shown(first, b1), QStringLiteral("60"));
    QCOMPARE(shown(second, QStringLiteral("A1")), QStringLiteral("37"));

    d.window.redo_action->trigger();
    QCOMPARE(
        (QStringList{shown(first, sum_cell), shown(first, b1), shown(second, QStringLiteral("A1")),
                     shown(second, QStringLiteral("A2"))}),
        shown_after);
}

QTEST_MAIN(TestRowReferences)
#include "tst_rowreferences.moc"
