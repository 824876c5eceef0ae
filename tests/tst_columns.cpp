/*
 * Drives the editor through an EditingDriver. It fills row 1 of the first sheet with numbers and
 * four formulas, and puts a formula on a second sheet that points into the first. It then opens a
 * context menu on the column header or on the cells and picks an insert or delete entry. Each data
 * row names the entry, where the menu opens, the selection, and the cells, column count and last
 * header label expected afterwards. The same checks run after the menu action and again after undo
 * then redo, while undo alone must bring back the cells captured before the change.
 */
#include "editingdriver.h"

#include "app/advancedgridoraapp.h"
#include "app/sheetwidget.h"
#include "support/cellnames.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QTabWidget>
#include <QTimer>
#include <QtTest>

using test_support::at;

// Columns inserted and deleted through the column header's menu and the cells' menu: the cells
// move, the header names the columns again, formulas on every sheet follow, and undo and redo
// give everything back.
class TestColumns : public QObject
{
    Q_OBJECT

private slots:
    void columns_change_under_formulas_on_every_sheet_data();
    void columns_change_under_formulas_on_every_sheet();
};

namespace {

// Turns a cell name into a row and column with at and writes the text through the driver, so the
// test can use names such as "F1" instead of indexes.
void put(EditingDriver &d, SheetWidget *sheet, const QString &cell, const QString &text)
{
    const auto [row, col] = at(cell);
    d.put(row, col, text, sheet);
}

// A cell as "formula|shown", or "|shown" without a formula.
QString cell(EditingDriver &d, SheetWidget *sheet, const QString &name)
{
    const auto [row, col] = at(name);
    return d.cell_formula(row, col, sheet) + QLatin1Char('|') + d.cell_text(row, col, sheet);
}

// Picks `entry` in the context menu that `widget` opens at `where`.
void choose_in_menu(QWidget *widget, const QPoint &where, const QString &entry)
{
    // chosen is captured by reference and read after sendEvent returns, so the check relies on the
    // menu running a nested event loop inside which the zero-delay timer fires.
    bool chosen = false;
    QTimer::singleShot(0, [entry, &chosen] {
        // The open menu is found as the active popup window. If no entry matches, the menu is
        // closed so its loop ends instead of waiting forever.
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        QVERIFY(menu);
        for (QAction *action : menu->actions()) {
            if (action->text() == entry) {
                chosen = true;
                // Clicks the centre of the matching action's rectangle, as a user would.
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
            }
        }
        if (!chosen)
            menu->close();
    });
    // The local position is relative to widget and the global one is mapped from it, so a handler
    // reading either sees the same point.
    QContextMenuEvent event(QContextMenuEvent::Mouse, where, widget->mapToGlobal(where));
    QApplication::sendEvent(widget, &event);
    QVERIFY2(chosen, qPrintable(entry));
}

} // namespace

// Each row holds the menu entry, whether the header menu is used, the selection, the column count
// after, the last header label, first-sheet cells as "NAME=formula|shown", and the second sheet's
// A1 as "formula|shown". Insert row: a column goes in at C, so 3 moves to D and 4 to E. H1 =D1*2
// then shows 6, and =Лист1!D1+Лист1!E1 shows 3+4=7. The 26 columns become 27, the last one
// labelled AA.
void TestColumns::columns_change_under_formulas_on_every_sheet_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("header");
    QTest::addColumn<QString>("selection");
    QTest::addColumn<int>("columns_after");
    QTest::addColumn<QString>("last_label");
    QTest::addColumn<QStringList>("first_after");
    QTest::addColumn<QString>("second_after");

    // Лист1 row 1: 1..5 in A..E, then F1 =SUM(A1:E1), G1 =C1*2, H1 =$E$1+D$1, I1 =LOG10(B1)
    // (its name stays as it is); Лист2!A1 =Лист1!C1+Лист1!D1.
    QTest::newRow("insert from the header") << "Вставить столбец" << true << "C1" << 27 << "AA"
                                            << QStringList{"G1==SUM(A1:F1)|15",
                                                           "H1==D1*2|6",
                                                           "I1==$F$1+E$1|9",
                                                           "J1==LOG10(B1)|0.3010299956639812",
                                                           "C1=|",
                                                           "D1=|3"}
                                            << "=Лист1!D1+Лист1!E1|7";
    // Deleting C moves 4 and 5 into C and D, so =SUM(A1:D1) shows 1+2+4+5=12. The reference to the
    // deleted C1 becomes #REF!, and $D$1+C$1 still adds 5 and 4 to give 9.
    QTest::newRow("delete from the header")
        << "Удалить столбец" << true << "C1" << 25 << "Y"
        << QStringList{"E1==SUM(A1:D1)|12", "F1==#REF!*2|#ERROR!", "G1==$D$1+C$1|9",
                       "H1==LOG10(B1)|0.3010299956639812", "C1=|4"}
        << "=Лист1!#REF!+Лист1!C1|#ERROR!";
    // Deleting B and C together leaves 1, 4 and 5 in A to C, so SUM gives 10. LOG10 loses its
    // argument B1 as well.
    QTest::newRow("delete two from the cells' menu")
        << "Удалить столбец" << false << "B1:C1" << 24 << "X"
        << QStringList{"D1==SUM(A1:C1)|10", "E1==#REF!*2|#ERROR!", "F1==$C$1+B$1|9",
                       "G1==LOG10(#REF!)|#ERROR!", "B1=|4"}
        << "=Лист1!#REF!+Лист1!B1|#ERROR!";
}

void TestColumns::columns_change_under_formulas_on_every_sheet()
{
    QFETCH(QString, entry);
    QFETCH(bool, header);
    QFETCH(QString, selection);
    QFETCH(int, columns_after);
    QFETCH(QString, last_label);
    QFETCH(QStringList, first_after);
    QFETCH(QString, second_after);
    EditingDriver d;
    QVERIFY(d.shown());
    SheetWidget *first = d.sheet();
    // Values 1 to 5 go into A1 to E1 (row 0, columns 0 to 4).
    for (int col = 0; col < 5; ++col)
        d.put(0, col, QString::number(col + 1), first);
    put(d, first, QStringLiteral("F1"), QStringLiteral("=SUM(A1:E1)"));
    put(d, first, QStringLiteral("G1"), QStringLiteral("=C1*2"));
    put(d, first, QStringLiteral("H1"), QStringLiteral("=$E$1+D$1"));
    put(d, first, QStringLiteral("I1"), QStringLiteral("=LOG10(B1)"));
    SheetWidget *second = d.window.add_new_sheet();
    put(d, second, QStringLiteral("A1"), QStringLiteral("=Лист1!C1+Лист1!D1"));
    // Clearing the stack drops the setup edits, so the single undo below can only reach the menu
    // action.
    d.window.undo_stack->clear();
    // Puts the first sheet back in front, as the menus below are opened on its widgets.
    d.window.tab_widget->setCurrentWidget(first);
    // Snapshot of the first sheet's cells, in "formula|shown" form, which undo has to restore
    // exactly.
    const QStringList before_names{"F1", "G1", "H1", "I1", "C1"};
    QStringList before;
    for (const QString &name : before_names)
        before.append(cell(d, first, name));
    const QString second_before = cell(d, second, QStringLiteral("A1"));

    // The selection's first cell is pressed. For a range such as "B1:C1", the second cell is
    // shift-pressed to extend it, so two columns end up selected.
    const auto [top, left] = at(selection.section(QLatin1Char(':'), 0, 0));
    d.press(top, left);
    if (selection.contains(QLatin1Char(':'))) {
        const auto [bottom, right] = at(selection.section(QLatin1Char(':'), 1, 1));
        d.press(bottom, right, Qt::ShiftModifier);
    }
    if (header) {
        QHeaderView *columns = first->horizontalHeader();
        // Three pixels in from the left edge of the selected column's header section, at half the
        // header's height, so the menu opens over that column.
        const QPoint on(columns->sectionViewportPosition(left) + 3, columns->height() / 2);
        choose_in_menu(columns->viewport(), on, entry);
    } else {
        choose_in_menu(first->viewport(), d.cell_position(top, left), entry);
    }

    // Shared by the first run and the redo, so redo has to reproduce the same cells on both
    // sheets, column count and labels.
    const auto check_after = [&] {
        for (const QString &expected : first_after) {
            // Splitting at the first "=" separates the cell name from its "formula|shown" text.
            // For example, "C1=|" expects C1 to have no formula and no text.
            const QString name = expected.section(QLatin1Char('='), 0, 0);
            QCOMPARE(cell(d, first, name), expected.section(QLatin1Char('='), 1));
        }
        QCOMPARE(cell(d, second, QStringLiteral("A1")), second_after);
        QCOMPARE(first->columnCount(), columns_after);
        // The header names the columns by their places.
        QCOMPARE(first->horizontalHeaderItem(2)->text(), QStringLiteral("C"));
        QCOMPARE(first->horizontalHeaderItem(columns_after - 1)->text(), last_label);
    };
    check_after();
    // The insert or delete must form one history entry, so that one undo reverses all of it.
    QCOMPARE(d.history().size(), 1);

    d.window.undo_action->trigger();
    QStringList restored;
    for (const QString &name : before_names)
        restored.append(cell(d, first, name));
    QCOMPARE(restored, before);
    QCOMPARE(cell(d, second, QStringLiteral("A1")), second_before);
    // Undo must return to 26 columns, labelled up to Z.
    QCOMPARE(first->columnCount(), 26);
    QCOMPARE(first->horizontalHeaderItem(25)->text(), QStringLiteral("Z"));

    d.window.redo_action->trigger();
    check_after();
}

// Generates main, which runs the class's slots once per data row.
QTEST_MAIN(TestColumns)
#include "tst_columns.moc"
