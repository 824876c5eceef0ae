/*
 * Qt Test cases for a spreadsheet window's layout behaviour: hidden sheet tabs, editing frozen
 * cells, the text-look controls, text that flows over grid lines, and how links are drawn. Each
 * test gets a fresh main window from init and loses it in cleanup, so no test sees another's
 * sheets, styles or undo steps. Tests drive the window through key clicks, toolbar clicks and
 * action triggers. They then check tab indexes, where the editor sits, cell styles, the undo
 * stack, and pixel colours grabbed from the sheet's viewport. Data-driven tests fill columns in a
 * _data function and read them back with QFETCH.
 */
#include "app/celldelegate.h"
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
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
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
    void text_controls_are_one_step_each_data();
    void text_controls_are_one_step_each();
    void text_controls_are_in_the_format_menu();
    void flowing_text_hides_the_grid_lines_it_crosses();
    void links_show_blue_and_underlined_data();
    void links_show_blue_and_underlined();

private:
    // Owned by the test from init to cleanup; _sheet points into it and is never deleted on its
    // own.
    AdvancedGridoraApp *_window = nullptr;
    SheetWidget *_sheet = nullptr;
};

void TestLayoutMends::init()
{
    _window = new AdvancedGridoraApp;
    _window->resize(900, 600);
    _window->show();
    // Visual rects, childAt and viewport grabs only give real geometry once the window is shown
    // and laid out, so every test depends on this wait.
    QVERIFY(QTest::qWaitForWindowExposed(_window));
    _sheet = _window->current_sheet_widget();
}

void TestLayoutMends::cleanup()
{
    // Deleting the window also takes its sheets, so only the window pointer needs resetting; init
    // sets _sheet again before the next test.
    delete _window;
    _window = nullptr;
}

void TestLayoutMends::page_keys_skip_hidden_sheets()
{
    QTabWidget *tabs = _window->tab_widget;
    // Four new sheets plus the first one make five tabs, with indexes 0 to 4.
    for (int i = 0; i < 4; ++i)
        _window->add_new_sheet();
    // Лист1, hidden, Лист3, hidden, Лист5.
    tabs->setTabVisible(1, false);
    tabs->setTabVisible(3, false);
    tabs->setCurrentIndex(0);
    tabs->currentWidget()->setFocus();
    // Each pair is a key and the tab index expected after it. From 0, Ctrl+PageDown jumps to 2
    // over hidden 1, then to 4 over hidden 3, and stays at 4 at the end. Ctrl+PageUp goes back the
    // same way and stays at 0.
    const QList<std::pair<Qt::Key, int>> steps{{Qt::Key_PageDown, 2}, {Qt::Key_PageDown, 4},
                                               {Qt::Key_PageDown, 4}, {Qt::Key_PageUp, 2},
                                               {Qt::Key_PageUp, 0},   {Qt::Key_PageUp, 0}};
    for (const auto &[key, index] : steps) {
        // The key goes to whichever widget has focus, so the next check also proves that focus
        // moved onto the new sheet's widget.
        QTest::keyClick(QApplication::focusWidget(), key, Qt::ControlModifier);
        QCOMPARE(tabs->currentIndex(), index);
        QCOMPARE(QApplication::focusWidget(), tabs->widget(index));
    }
    // Ctrl+Tab, which the tabs take themselves, skips them too.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
    // Only checks that the tab it lands on is visible, not which tab that is.
    QVERIFY(tabs->isTabVisible(tabs->currentIndex()));
}

void TestLayoutMends::a_hidden_active_sheet_opens_on_a_shown_one()
{
    QTabWidget *tabs = _window->tab_widget;
    _window->add_new_sheet();
    _window->add_new_sheet();
    // Three sheets: the first is hidden, the second very hidden, and the active one points at the
    // very hidden sheet.
    WorkbookData workbook;
    workbook.sheets.resize(3);
    workbook.sheets[0].layout.visibility = SheetLayout::Visibility::hidden;
    workbook.sheets[1].layout.visibility = SheetLayout::Visibility::very_hidden;
    workbook.active_sheet = 1;
    SheetTabs::show_read_tabs(tabs, workbook);
    // Index 2 is the only sheet left visible, so the read tabs must open there rather than on the
    // stored active sheet.
    QCOMPARE(tabs->currentIndex(), 2);
    QVERIFY(tabs->isTabVisible(2));
}

void TestLayoutMends::a_frozen_cell_is_edited_where_it_shows_data()
{
    QTest::addColumn<QString>("cell");
    // Freezing at B3 leaves rows 1 and 2 and column A frozen. E1 lies only in the frozen rows, A40
    // only in the frozen column, and A2 in the corner both share.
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
    // Typing starts the editor with "7"; the later 5 makes "75", which is checked once Return
    // commits it.
    QTest::keyClick(_sheet, Qt::Key_7);
    QVERIFY(_sheet->is_editing());
    const QModelIndex index = _sheet->model()->index(row, col);
    QWidget *editor = _sheet->indexWidget(index);
    QVERIFY(editor);
    // Must return the frozen view that covers this index; the editor is expected in that view's
    // viewport.
    QTableView *frozen = FrozenPanes::view_over(_sheet, index);
    QVERIFY(frozen);
    // The editor is where the cell shows, in the frozen view, and nothing lies over it.
    QCOMPARE(editor->parentWidget(), frozen->viewport());
    QVERIFY(editor->isVisible());
    QCOMPARE(editor->geometry(), frozen->visualRect(index));
    // The editor's centre is mapped to window coordinates. childAt there must be the editor or one
    // of its children, or else another widget is covering it.
    const QPoint middle = editor->mapTo(_window, editor->rect().center());
    QWidget *on_top = _window->childAt(middle);
    QVERIFY2(on_top == editor || editor->isAncestorOf(on_top),
             qPrintable(on_top ? on_top->metaObject()->className() : QString("nothing")));
    QCOMPARE(QApplication::focusWidget(), editor);
    QTest::keyClick(editor, Qt::Key_5);
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_VERIFY(!_sheet->is_editing());
    QCOMPARE(shown(_sheet, cell), QStringLiteral("75"));
    // The commit is one undo step whose text names the edited cell.
    QVERIFY(_window->undo_stack->undoText().contains(cell));
}

namespace {
// Maps a row's control name to the matching look-bar action, or to nullptr for an unknown name,
// which the test's QVERIFY then catches.
QAction *look_action(CellLookBar *bar, const QString &name)
{
    const std::pair<const char *, QAction *> actions[]
        = {{"top", bar->top_action},       {"middle", bar->middle_action},
           {"bottom", bar->bottom_action}, {"underline", bar->underline_action},
           {"strike", bar->strike_action}, {"no rotation", bar->no_rotation_action},
           {"up", bar->rotate_up_action},  {"down", bar->rotate_down_action}};
    for (const auto &[key, action] : actions)
        if (name == QLatin1String(key))
            return action;
    return nullptr;
}
} // namespace

void TestLayoutMends::text_controls_are_one_step_each_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("before");
    QTest::addColumn<QVariant>("after");
    // before is the style set on all four cells first, and after is the value expected once the
    // control is pressed; an invalid QVariant means the cell has no value under that key.
    QTest::newRow("top") << "top" << CellStyles::v_align_key << QVariant() << QVariant("top");
    QTest::newRow("middle") << "middle" << CellStyles::v_align_key << QVariant("top")
                            << QVariant("center");
    // Bottom is the default: the cells lose their alignment.
    QTest::newRow("bottom") << "bottom" << CellStyles::v_align_key << QVariant("center")
                            << QVariant();
    // Pressing top on cells that are already top clears the alignment, so top acts as a toggle.
    QTest::newRow("top pressed again")
        << "top" << CellStyles::v_align_key << QVariant("top") << QVariant();
    QTest::newRow("turned up") << "up" << CellStyles::rotation_key << QVariant() << QVariant(90);
    QTest::newRow("turned down") << "down" << CellStyles::rotation_key << QVariant(90)
                                 << QVariant(-90);
    QTest::newRow("turned back") << "no rotation" << CellStyles::rotation_key << QVariant(-90)
                                 << QVariant();
    QTest::newRow("underline") << "underline" << CellStyles::underline_key << QVariant()
                               << QVariant(true);
    QTest::newRow("underline off")
        << "underline" << CellStyles::underline_key << QVariant(true) << QVariant();
    QTest::newRow("strike") << "strike" << CellStyles::strike_key << QVariant() << QVariant(true);
}

void TestLayoutMends::text_controls_are_one_step_each()
{
    QFETCH(QString, control);
    QFETCH(QString, key);
    QFETCH(QVariant, before);
    QFETCH(QVariant, after);
    // A 2×2 block; B2 is row 1, column 1 in the sheet's zero-based indexes.
    const QStringList cells{"B2", "C2", "B3", "C3"};
    const auto style_of = [this, &key](const QString &cell) {
        const StyledFormulaWidgetItem *item = styled(_sheet, cell);
        // A cell with no styled item counts as having no value, which compares equal to the
        // invalid QVariant used in the rows.
        return item ? item->styles.value(key) : QVariant();
    };
    for (const QString &cell : cells)
        put(_sheet, cell, QStringLiteral("текст"));
    if (before.isValid())
        for (const QString &cell : cells)
            set_style(_sheet, cell, key, before);
    select(_sheet, "B2:C3");
    CellLookBar *bar = _window->findChild<CellLookBar *>();
    QAction *action = look_action(bar, control);
    QVERIFY(action);
    // The controls show the current cell's look.
    const bool toggle = control == QLatin1String("top") || control == QLatin1String("underline");
    QCOMPARE(action->isChecked(), toggle && before.isValid());
    // One press must add exactly one undo step for all four cells together.
    const int steps = _window->undo_stack->count();
    bool clicked = false;
    // A toolbar button is clicked wherever the action has one, so the real button path is tested;
    // rotations have no button of their own and are triggered instead.
    for (QToolBar *toolbar : _window->findChildren<QToolBar *>()) {
        if (QWidget *button = toolbar->widgetForAction(action)) {
            QTest::mouseClick(button, Qt::LeftButton);
            clicked = true;
        }
    }
    // The turns sit in the rotation button's menu.
    if (!clicked)
        action->trigger();
    QCOMPARE(_window->undo_stack->count(), steps + 1);
    for (const QString &cell : cells)
        QCOMPARE(style_of(cell), after);
    // After the press, the action is checked when it set a value, and also for bottom and no
    // rotation, whose default look counts as their own.
    QCOMPARE(action->isChecked(), after.isValid() || control == QLatin1String("bottom")
                                      || control == QLatin1String("no rotation"));
    if (key == CellStyles::underline_key)
        QCOMPARE(_sheet->item(1, 1)->font().underline(), after.isValid());
    if (key == CellStyles::strike_key)
        QCOMPARE(_sheet->item(1, 1)->font().strikeOut(), after.isValid());
    // Undo must restore every cell's before value; redo is checked on C3 alone.
    _window->undo_stack->undo();
    for (const QString &cell : cells)
        QCOMPARE(style_of(cell), before);
    _window->undo_stack->redo();
    QCOMPARE(style_of("C3"), after);
}

void TestLayoutMends::text_controls_are_in_the_format_menu()
{
    QMenu *format = nullptr;
    // The ampersand that marks the mnemonic is removed before comparing; if several entries match,
    // the last one wins.
    for (QAction *entry : _window->menuBar()->actions())
        if (entry->text().remove(QLatin1Char('&')) == QStringLiteral("Формат"))
            format = entry->menu();
    QVERIFY(format);
    QStringList texts;
    for (QAction *entry : format->actions()) {
        texts.append(entry->text());
        // Submenu entries get two leading spaces, so the expected list can tell submenu items from
        // top-level ones.
        if (entry->menu())
            for (QAction *inner : entry->menu()->actions())
                texts.append(QStringLiteral("  ") + inner->text());
    }
    for (const char *expected :
         {"Вертикальное выравнивание", "  По верхнему краю", "  По середине", "  По нижнему краю",
          "Поворот текста", "  Без поворота", "  Повернуть вверх (90°)", "  Повернуть вниз (−90°)",
          "Подчёркнутый", "Зачёркнутый"})
        QVERIFY2(texts.contains(expected), qPrintable(expected));
}

namespace {
// The rectangle a cell shows in its sheet's viewport, grid line to the right and below included.
QRect cell_area(const SheetWidget *sheet, int row, int col)
{
    // The area includes the grid line on its right and bottom edges, since QRect's right() and
    // bottom() are the last pixels inside the width and height.
    return QRect(sheet->columnViewportPosition(col), sheet->rowViewportPosition(row),
                 sheet->columnWidth(col), sheet->rowHeight(row));
}

// The longest run of pixels of `color` along one line of `area`.
int longest_run(const QImage &image, const QRect &area, const QColor &color)
{
    int longest = 0;
    // The run is reset at the start of each line, so it never joins pixels across two lines.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        int run = 0;
        for (int x = area.left(); x <= area.right(); ++x) {
            run = image.pixelColor(x, y) == color ? run + 1 : 0;
            longest = std::max(longest, run);
        }
    }
    return longest;
}
} // namespace

void TestLayoutMends::flowing_text_hides_the_grid_lines_it_crosses()
{
    // A1 holds long text that flows right, A2 short text that fits, and E3 right-aligned long text
    // that flows left.
    put(_sheet, "A1", QStringLiteral("Длинный заголовок, что идёт через несколько ячеек"));
    put(_sheet, "A2", QStringLiteral("x"));
    put(_sheet, "E3", QStringLiteral("Справа налево и дальше, чем одна ячейка"));
    set_style(_sheet, "E3", CellStyles::h_align_key, QStringLiteral("right"));
    const QImage image = _sheet->viewport()->grab().toImage();
    // Setting the variable saves the grab to that path so a failing picture can be looked at.
    if (qEnvironmentVariableIsSet("GRIDORA_SAVE_GRAB"))
        image.save(qEnvironmentVariable("GRIDORA_SAVE_GRAB"));
    // The line right of A in row 5, where nothing flows, gives the grid's colour.
    const int line_x = cell_area(_sheet, 0, 0).right();
    const QRect empty = cell_area(_sheet, 4, 0);
    const QColor grid = image.pixelColor(line_x, empty.center().y());
    // The grid colour must differ from the cell background two pixels to its left, or the line
    // checks below could not tell line from background.
    QVERIFY(grid != image.pixelColor(line_x - 2, empty.center().y()));
    // A line counts as shown only if every pixel down the cell's right edge is grid-coloured. The
    // last pixel is left out so the horizontal grid line below does not decide the result.
    const auto line_shown = [&](int row, int col) {
        const QRect area = cell_area(_sheet, row, col);
        for (int y = area.top(); y < area.bottom(); ++y)
            if (image.pixelColor(area.right(), y) != grid)
                return false;
        return true;
    };
    // A1's text crosses the lines right of A1 and B1.
    QVERIFY(!line_shown(0, 0));
    QVERIFY(!line_shown(0, 1));
    // The line below the flowing text stays, and so does the line after the text's end.
    QCOMPARE(
        image.pixelColor(cell_area(_sheet, 0, 1).center().x(), cell_area(_sheet, 0, 1).bottom()),
        grid);
    // The line right of G1 still shows, because the text ends before it.
    QVERIFY(line_shown(0, 6));
    // A short text crosses nothing.
    QVERIFY(line_shown(1, 0));
    // Right-aligned text flows leftwards over the lines it crosses.
    QVERIFY(!line_shown(2, 3));
    // Flowing leftwards clears the line right of D3 but leaves the one right of E3, where the text
    // ends.
    QVERIFY(line_shown(2, 4));
}

void TestLayoutMends::links_show_blue_and_underlined_data()
{
    QTest::addColumn<QString>("own_color");
    QTest::addColumn<bool>("blue");
    // A link with no colour of its own is drawn in the link colour; a cell colour of its own
    // overrides that.
    QTest::newRow("no colour of its own") << QString() << true;
    QTest::newRow("a colour of its own") << QStringLiteral("#c00000") << false;
}

void TestLayoutMends::links_show_blue_and_underlined()
{
    QFETCH(QString, own_color);
    QFETCH(bool, blue);
    put(_sheet, "B2", QStringLiteral("Сайт проекта"));
    put(_sheet, "B3", QStringLiteral("Просто текст"));
    if (!own_color.isEmpty())
        set_style(_sheet, "B2", CellStyles::text_color_key, own_color);
    // The link sits at row 1, column 1, which is B2.
    _sheet->layout.links.append(
        {1, 1, QStringLiteral("https://example.com/"), QString(), QString()});
    select(_sheet, "D5");
    const QImage image = _sheet->viewport()->grab().toImage();
    const QColor link = CellDelegate::link_color();
    // The underline is a run of the link's colour as long as a few letters.
    QCOMPARE(longest_run(image, cell_area(_sheet, 1, 1), link) >= 20, blue);
    // B3 carries no link, so not a single pixel of the link colour may appear there.
    QCOMPARE(longest_run(image, cell_area(_sheet, 2, 1), link), 0);
    // A link that moves away leaves a plain cell.
    _sheet->layout.links.clear();
    // The grab repaints from the current links list, so the cleared link must leave B2 without any
    // link colour.
    const QImage plain = _sheet->viewport()->grab().toImage();
    QCOMPARE(longest_run(plain, cell_area(_sheet, 1, 1), link), 0);
}

QTEST_MAIN(TestLayoutMends)
#include "tst_layoutmends.moc"
