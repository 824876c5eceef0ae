#include "app/celllookbar.h"
#include "app/frozenpanes.h"
#include "app/layoutactions.h"
#include "app/sheettabs.h"
#include "files/workbookdata.h"
#include "sheettesthelpers.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QtTest>

using namespace sheet_test;

class TestLayoutMends : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void page_keys_skip_hidden_sheets();
    void a_hidden_active_sheet_opens_on_a_shown_one();
    void a_frozen_cell_is_edited_where_it_shows_data();
    void a_frozen_cell_is_edited_where_it_shows();

private:
    AdvancedGridoraApp *_window = nullptr;
    SheetWidget *_sheet = nullptr;
};

void TestLayoutMends::init()
{
    _window = new AdvancedGridoraApp;
    _window->resize(900, 600);
    _window->show();
    QVERIFY(QTest::qWaitForWindowExposed(_window));
    _sheet = _window->current_sheet_widget();
}

void TestLayoutMends::cleanup()
{
    delete _window;
    _window = nullptr;
}

void TestLayoutMends::page_keys_skip_hidden_sheets()
{
    QTabWidget *tabs = _window->tab_widget;
    for (int i = 0; i < 4; ++i)
        _window->add_new_sheet();
    // Лист1, hidden, Лист3, hidden, Лист5.
    tabs->setTabVisible(1, false);
    tabs->setTabVisible(3, false);
    tabs->setCurrentIndex(0);
    tabs->currentWidget()->setFocus();
    const QList<std::pair<Qt::Key, int>> steps{{Qt::Key_PageDown, 2}, {Qt::Key_PageDown, 4},
                                               {Qt::Key_PageDown, 4}, {Qt::Key_PageUp, 2},
                                               {Qt::Key_PageUp, 0},   {Qt::Key_PageUp, 0}};
    for (const auto &[key, index] : steps) {
        QTest::keyClick(QApplication::focusWidget(), key, Qt::ControlModifier);
        QCOMPARE(tabs->currentIndex(), index);
        QCOMPARE(QApplication::focusWidget(), tabs->widget(index));
    }
    // Ctrl+Tab, which the tabs take themselves, skips them too.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
    QVERIFY(tabs->isTabVisible(tabs->currentIndex()));
}

void TestLayoutMends::a_hidden_active_sheet_opens_on_a_shown_one()
{
    QTabWidget *tabs = _window->tab_widget;
    _window->add_new_sheet();
    _window->add_new_sheet();
    WorkbookData workbook;
    workbook.sheets.resize(3);
    workbook.sheets[0].layout.visibility = SheetLayout::Visibility::hidden;
    workbook.sheets[1].layout.visibility = SheetLayout::Visibility::very_hidden;
    workbook.active_sheet = 1;
    SheetTabs::show_read_tabs(tabs, workbook);
    QCOMPARE(tabs->currentIndex(), 2);
    QVERIFY(tabs->isTabVisible(2));
}

void TestLayoutMends::a_frozen_cell_is_edited_where_it_shows_data()
{
    QTest::addColumn<QString>("cell");
    QTest::newRow("frozen row") << "E1";
    QTest::newRow("frozen column") << "A40";
    QTest::newRow("frozen corner") << "A2";
}

void TestLayoutMends::a_frozen_cell_is_edited_where_it_shows()
{
    QFETCH(QString, cell);
    _sheet->setFocus();
    select(_sheet, "B3");
    LayoutActions::of(_window)->freeze_action->trigger();
    FrozenPanes *panes = FrozenPanes::of(_sheet);
    QCOMPARE(panes->rows(), 2);
    QCOMPARE(panes->columns(), 1);
    // The scrolled part moves away from the frozen one, so that the sheet's own cells under the
    // frozen views are others.
    _sheet->verticalScrollBar()->setValue(20);
    _sheet->horizontalScrollBar()->setValue(2);
    const auto [row, col] = at(cell);
    _sheet->setCurrentCell(row, col);
    QTest::keyClick(_sheet, Qt::Key_7);
    QVERIFY(_sheet->is_editing());
    const QModelIndex index = _sheet->model()->index(row, col);
    QWidget *editor = _sheet->indexWidget(index);
    QVERIFY(editor);
    QTableView *frozen = FrozenPanes::view_over(_sheet, index);
    QVERIFY(frozen);
    // The editor is where the cell shows, in the frozen view, and nothing lies over it.
    QCOMPARE(editor->parentWidget(), frozen->viewport());
    QVERIFY(editor->isVisible());
    QCOMPARE(editor->geometry(), frozen->visualRect(index));
    const QPoint middle = editor->mapTo(_window, editor->rect().center());
    QWidget *on_top = _window->childAt(middle);
    QVERIFY2(on_top == editor || editor->isAncestorOf(on_top),
             qPrintable(on_top ? on_top->metaObject()->className() : QString("nothing")));
    QCOMPARE(QApplication::focusWidget(), editor);
    QTest::keyClick(editor, Qt::Key_5);
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_VERIFY(!_sheet->is_editing());
    QCOMPARE(shown(_sheet, cell), QStringLiteral("75"));
    QVERIFY(_window->undo_stack->undoText().contains(cell));
}

QTEST_MAIN(TestLayoutMends)
#include "tst_layoutmends.moc"
