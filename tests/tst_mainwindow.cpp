/*
 * Checks the main window of a fresh AdvancedGridoraApp: its start-up state, the texts, shortcuts
 * and icons of its actions, the order of menus and toolbars, and the status bar labels. It also
 * covers how undo and redo follow the stack, how new sheets are named, what New resets, that
 * removed sheets stay alive, and the column header letters. Each test gets a new window from init,
 * which cleanup deletes. Only status_bar_labels shows the window. entry_texts and tab_names turn
 * actions and tabs into string lists, so whole menus compare in one step.
 */
#include "app/advancedgridoraapp.h"
#include "app/sheetwidget.h"
#include "editing/changecellcommand.h"
#include "shownwindowtitle.h"

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>
#include <QUndoStack>
#include <QtTest>

class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void start_up_state();
    void actions_have_their_texts_icons_and_shortcuts();
    void menus_hold_their_entries_in_order();
    void toolbars_hold_their_entries_in_order();
    void status_bar_labels();
    void undo_and_redo_follow_the_stack();
    void sheet_names_data();
    void sheet_names();
    void add_sheet_action_ignores_the_checked_flag();
    void new_file_resets_workbook();
    void removed_sheets_stay_alive();
    void headers_follow_column_count();

private:
    static QStringList entry_texts(const QList<QAction *> &actions);
    QStringList tab_names() const;

    // Created in init and deleted in cleanup.
    AdvancedGridoraApp *_window = nullptr;
};

void TestMainWindow::init()
{
    _window = new AdvancedGridoraApp;
}

void TestMainWindow::cleanup()
{
    delete _window;
}

QStringList TestMainWindow::entry_texts(const QList<QAction *> &actions)
{
    QStringList texts;
    for (const QAction *action : actions)
        texts.append(action->isSeparator() ? QStringLiteral("|") : action->text());
    return texts;
}

QStringList TestMainWindow::tab_names() const
{
    QStringList names;
    for (int i = 0; i < _window->tab_widget->count(); ++i)
        names.append(_window->tab_widget->tabText(i));
    return names;
}

void TestMainWindow::start_up_state()
{
    QCOMPARE(shown_window_title(_window), QStringLiteral("Новый файл - Gridora v10.2"));
    QCOMPARE(_window->geometry(), QRect(100, 100, 1200, 800));
    QCOMPARE(tab_names(), QStringList{QStringLiteral("Лист1")});
    // sheet_count starts at 1 to match the single tab, "Лист1".
    QCOMPARE(_window->sheet_count, 1);
    QVERIFY(_window->current_file_path.isEmpty());
    QVERIFY(!_window->_is_recalculating);
    QVERIFY(_window->aeval);

    SheetWidget *sheet = _window->current_sheet_widget();
    QVERIFY(sheet);
    QCOMPARE(sheet->parent_window, _window);
    QVERIFY(sheet->_current_cell_text.isEmpty());
    QCOMPARE(sheet->selectionMode(), QAbstractItemView::ExtendedSelection);
    QCOMPARE(sheet->rowCount(), 50);
    QCOMPARE(sheet->columnCount(), 26);
    // Row headers are numbered from 1, so index 49 reads "50". The 26 columns run from A to Z.
    QCOMPARE(sheet->model()->headerData(0, Qt::Vertical).toString(), QStringLiteral("1"));
    QCOMPARE(sheet->model()->headerData(49, Qt::Vertical).toString(), QStringLiteral("50"));
    QCOMPARE(sheet->horizontalHeaderItem(0)->text(), QStringLiteral("A"));
    QCOMPARE(sheet->horizontalHeaderItem(25)->text(), QStringLiteral("Z"));

    QVERIFY(_window->formula_bar->text().isEmpty());
    QCOMPARE(_window->formula_bar->placeholderText(),
             QStringLiteral("Введите значение или формулу..."));
    QVERIFY(_window->status_bar->currentMessage().isEmpty());

    QVERIFY(_window->tab_widget->tabsClosable());
    QVERIFY(_window->tab_widget->documentMode());
    QVERIFY(_window->tab_widget->isMovable());
}

void TestMainWindow::actions_have_their_texts_icons_and_shortcuts()
{
    // Each entry lists an action with its expected text, checkable flag and shortcut. The text is
    // kept as UTF-8 and converted for comparison.
    struct Expected
    {
        QAction *action;
        const char *text;
        bool checkable;
        QKeySequence shortcut;
    };
    const Expected expected[] = {
        {_window->new_action, "&Новый", false, QKeySequence::New},
        {_window->open_action, "&Открыть...", false, QKeySequence::Open},
        {_window->save_action, "&Сохранить", false, QKeySequence::Save},
        {_window->save_as_action, "Сохранить &как…", false, QKeySequence("Ctrl+Shift+S")},
        {_window->exit_action, "&Выход", false, QKeySequence()},
        {_window->add_sheet_action, "Добавить лист", false, QKeySequence()},
        {_window->rename_sheet_action, "Переименовать лист", false, QKeySequence()},
        {_window->bold_action, "Жирный", true, QKeySequence::Bold},
        {_window->italic_action, "Курсив", true, QKeySequence::Italic},
        {_window->text_color_action, "Цвет текста", false, QKeySequence()},
        {_window->bg_color_action, "Цвет фона", false, QKeySequence()},
    };
    for (const Expected &e : expected) {
        QVERIFY(e.action);
        QCOMPARE(e.action->text(), QString::fromUtf8(e.text));
        QCOMPARE(e.action->isCheckable(), e.checkable);
        QCOMPARE(e.action->shortcut(), e.shortcut);
        // Each of these actions must have the window itself as its parent.
        QCOMPARE(e.action->parent(), _window);
    }
    QCOMPARE(_window->undo_action->shortcut(), QKeySequence(QKeySequence::Undo));
    QCOMPARE(_window->redo_action->shortcut(), QKeySequence(QKeySequence::Redo));
    QVERIFY(!_window->undo_action->isCheckable());
    // Standard icons never go missing; the theme icons without fallback may.
    QVERIFY(!_window->undo_action->icon().isNull());
    QVERIFY(!_window->redo_action->icon().isNull());
    QVERIFY(!_window->new_action->icon().isNull());
    QVERIFY(!_window->open_action->icon().isNull());
    QVERIFY(!_window->save_action->icon().isNull());
    QVERIFY(!_window->add_sheet_action->icon().isNull());
    QVERIFY(_window->exit_action->icon().isNull());
    QVERIFY(_window->rename_sheet_action->icon().isNull());
}

void TestMainWindow::menus_hold_their_entries_in_order()
{
    // menus[0] to menus[5] follow the menu bar order checked on the next line.
    const QList<QAction *> menus = _window->menuBar()->actions();
    QCOMPARE(entry_texts(menus),
             (QStringList{"&Файл", "&Правка", "&Данные", "Ф&ормат", "Фор&мулы", "&Вид"}));
    QCOMPARE(
        entry_texts(menus[0]->menu()->actions()),
        (QStringList{"&Новый", "&Открыть...", "&Сохранить", "Сохранить &как…", "|", "&Выход"}));
    QCOMPARE(entry_texts(menus[1]->menu()->actions()),
             (QStringList{"&Отменить", "&Повторить", "|", "Добавить лист", "Переименовать лист",
                          "|", "Вырезать", "Копировать", "Вставить", "Вставить как таблицу",
                          "Специальная вставка…", "|", "Найти…", "Заменить…", "Заполнить",
                          "Перейти...", "|", "Примечание…"}));
    QCOMPARE(entry_texts(menus[2]->menu()->actions()), QStringList{"Сортировка…"});
    QCOMPARE(entry_texts(menus[3]->menu()->actions()), (QStringList{"Общий",
                                                                    "Числовой (2 знака)",
                                                                    "Денежный (₽)",
                                                                    "Процентный",
                                                                    "Дата",
                                                                    "Время",
                                                                    "Текстовый",
                                                                    "|",
                                                                    "Увеличить разрядность",
                                                                    "Уменьшить разрядность",
                                                                    "|",
                                                                    "Другой формат…",
                                                                    "|",
                                                                    "Вертикальное выравнивание",
                                                                    "Поворот текста",
                                                                    "Подчёркнутый",
                                                                    "Зачёркнутый",
                                                                    "|",
                                                                    "Объединить ячейки",
                                                                    "Разъединить"}));
    QCOMPARE(entry_texts(menus[4]->menu()->actions()), (QStringList{"Имена…"}));
    QCOMPARE(entry_texts(menus[5]->menu()->actions()),
             (QStringList{"Закрепить области", "Показать лист…"}));
}

void TestMainWindow::toolbars_hold_their_entries_in_order()
{
    // Only direct children are counted. The list's order is the order the toolbars were created,
    // which bars[0] to bars[4] rely on.
    const QList<QToolBar *> bars
        = _window->findChildren<QToolBar *>(QString(), Qt::FindDirectChildrenOnly);
    QCOMPARE(bars.size(), 5);
    QCOMPARE(bars[0]->windowTitle(), QStringLiteral("Файл"));
    QCOMPARE(entry_texts(bars[0]->actions()),
             (QStringList{"&Новый", "&Открыть...", "&Сохранить", "Добавить лист"}));
    QCOMPARE(bars[1]->windowTitle(), QStringLiteral("Правка"));
    QCOMPARE(entry_texts(bars[1]->actions()), (QStringList{"&Отменить", "&Повторить", "Σ"}));
    QCOMPARE(bars[2]->windowTitle(), QStringLiteral("Форматирование"));
    QCOMPARE(entry_texts(bars[2]->actions()),
             (QStringList{"Жирный", "Курсив", "|", "Цвет текста", "Цвет фона"}));
    QCOMPARE(bars[3]->windowTitle(), QStringLiteral("Формат"));
    QCOMPARE(
        entry_texts(bars[3]->actions()),
        (QStringList{"Общий", "Числовой (2 знака)", "Денежный (₽)", "Процентный", "Дата",
                     "Время", "Текстовый", "|", "Увеличить разрядность", "Уменьшить разрядность",
                     "Другой формат…", "|", "Объединить ячейки", "Разъединить"}));
    // The font and size boxes, the borders and rotation buttons are widgets: entries without a
    // text.
    QCOMPARE(bars[4]->windowTitle(), QStringLiteral("Вид ячеек"));
    // Each "" is a widget action with no text, and "|" is a separator.
    QCOMPARE(entry_texts(bars[4]->actions()),
             (QStringList{"", "", "|", "По левому краю", "По центру", "По правому краю",
                          "Переносить текст", "", "|", "По верхнему краю", "По середине",
                          "По нижнему краю", "", "Подчёркнутый", "Зачёркнутый"}));
    for (QToolBar *bar : bars)
        QCOMPARE(_window->toolBarArea(bar), Qt::TopToolBarArea);
}

void TestMainWindow::status_bar_labels()
{
    // The window must be shown, because isVisible is false for any label whose window is hidden.
    _window->show();
    QVERIFY(QTest::qWaitForWindowExposed(_window));
    QCOMPARE(_window->statusBar(), _window->status_bar);
    // The two labels, known by their texts.
    QLabel *site_label = nullptr;
    QLabel *maker_label = nullptr;
    for (QLabel *label : _window->status_bar->findChildren<QLabel *>()) {
        if (label->text() == QStringLiteral("Gridora — табличный редактор"))
            site_label = label;
        else if (label->text() == QStringLiteral("Проект Gridora"))
            maker_label = label;
    }
    QVERIFY(site_label);
    QVERIFY(maker_label);
    QCOMPARE(site_label->frameStyle(), int(QFrame::Panel | QFrame::Sunken));
    QCOMPARE(maker_label->frameStyle(), int(QFrame::Panel | QFrame::Sunken));
    QVERIFY(site_label->isVisible());

    // A message hides the left label; the right one stays.
    _window->status_bar->showMessage(QStringLiteral("сообщение"), 50);
    QTRY_VERIFY(!site_label->isVisible());
    QVERIFY(maker_label->isVisible());
    QTRY_VERIFY(site_label->isVisible());
}

void TestMainWindow::undo_and_redo_follow_the_stack()
{
    QVERIFY(!_window->undo_action->isEnabled());
    QVERIFY(!_window->redo_action->isEnabled());
    QCOMPARE(_window->undo_action->text(), QStringLiteral("&Отменить"));
    QCOMPARE(_window->redo_action->text(), QStringLiteral("&Повторить"));

    SheetWidget *sheet = _window->current_sheet_widget();
    // Pushing the command runs it, which puts "x" in B3 (row 2, column 1). The undo text is the
    // action text followed by the command's text.
    _window->undo_stack->push(new ChangeCellCommand(sheet, 2, 1, QString(), QStringLiteral("x")));
    QVERIFY(_window->undo_action->isEnabled());
    QCOMPARE(_window->undo_action->text(), QStringLiteral("&Отменить Изменение ячейки B3"));
    _window->undo_action->trigger();
    QCOMPARE(_window->redo_action->text(), QStringLiteral("&Повторить Изменение ячейки B3"));
    // After one undo the stack is back at its start, so only redo is enabled.
    QVERIFY(!_window->undo_action->isEnabled());
    QVERIFY(_window->redo_action->isEnabled());
    _window->redo_action->trigger();
    QCOMPARE(sheet->item(2, 1)->text(), QStringLiteral("x"));
}

void TestMainWindow::sheet_names_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("names");

    // Steps: "+" adds a default-named sheet, "+name" a named one, "x<index>" removes a tab,
    // "r<index>=name" renames a tab directly.
    QTest::newRow("counter") << QStringList{"+", "+"} << QStringList{"Лист1", "Лист2", "Лист3"};
    QTest::newRow("counter survives closing")
        << QStringList{"+", "+", "x1", "+"} << QStringList{"Лист1", "Лист3", "Лист4"};
    // When the proposed name is taken, the suffix is added to the base name. A name that differs
    // only in case counts as free, and a sheet with its own name still advances the counter.
    QTest::newRow("suffix when the proposal is taken")
        << QStringList{"r0=Лист2", "+"} << QStringList{"Лист2", "Лист2 (1)"};
    QTest::newRow("suffix goes on the base name")
        << QStringList{"+Data", "+Data", "+Data"}
        << QStringList{"Лист1", "Data", "Data (1)", "Data (2)"};
    QTest::newRow("case differs: no collision")
        << QStringList{"r0=лист2", "+"} << QStringList{"лист2", "Лист2"};
    QTest::newRow("named sheets advance the counter")
        << QStringList{"+Data", "+"} << QStringList{"Лист1", "Data", "Лист3"};
}

void TestMainWindow::sheet_names()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, names);
    for (const QString &step : steps) {
        if (step.startsWith('+')) {
            // step.mid(1) is the name after the "+", and it is empty for a plain "+". The new
            // sheet must become the current one.
            SheetWidget *sheet = _window->add_new_sheet(step.mid(1));
            QCOMPARE(_window->current_sheet_widget(), sheet);
        } else if (step.startsWith('x')) {
            // removeTab only takes the tab out of the widget.
            _window->tab_widget->removeTab(step.mid(1).toInt());
        } else if (step.startsWith('r')) {
            const int eq = step.indexOf('=');
            // The digits between "r" and "=" give the tab index. In "r0=Лист2", eq is 2, so mid(1,
            // 1) is "0".
            _window->tab_widget->setTabText(step.mid(1, eq - 1).toInt(), step.mid(eq + 1));
        }
    }
    QCOMPARE(tab_names(), names);
}

void TestMainWindow::add_sheet_action_ignores_the_checked_flag()
{
    // Triggering a checkable, unchecked action checks it and sends true with triggered. The sheet
    // must still get the default name, "Лист2".
    _window->add_sheet_action->setCheckable(true);
    _window->add_sheet_action->setChecked(false);
    // Text left in the formula bar must be cleared when the new sheet becomes current.
    _window->formula_bar->setText(QStringLiteral("leftover"));
    _window->add_sheet_action->trigger();
    QCOMPARE(tab_names(), (QStringList{"Лист1", "Лист2"}));
    QCOMPARE(_window->tab_widget->currentIndex(), 1);
    QVERIFY(_window->formula_bar->text().isEmpty());
}

void TestMainWindow::new_file_resets_workbook()
{
    _window->add_new_sheet();
    _window->add_new_sheet(QStringLiteral("Data"));
    _window->undo_stack->push(new ChangeCellCommand(_window->current_sheet_widget(), 0, 0,
                                                    QString(), QStringLiteral("1")));
    // The path is set here so the test can see New clear it.
    _window->current_file_path = QStringLiteral("/tmp/x.xlsx");
    // As after a save: New has nothing to ask about.
    _window->undo_stack->setClean();

    _window->new_action->trigger();
    QCOMPARE(tab_names(), QStringList{QStringLiteral("Лист1")});
    QCOMPARE(_window->sheet_count, 1);
    QCOMPARE(_window->undo_stack->count(), 0);
    QVERIFY(!_window->undo_action->isEnabled());
    QVERIFY(_window->current_file_path.isEmpty());
    QCOMPARE(shown_window_title(_window), QStringLiteral("Новый файл - Gridora v10.2"));
    // The new sheet has no item at A1, because nothing has been put there.
    QCOMPARE(_window->current_sheet_widget()->item(0, 0), nullptr);
    // New resets the counter, so the next default name is "Лист2" again.
    _window->add_new_sheet();
    QCOMPARE(tab_names(), (QStringList{"Лист1", "Лист2"}));
}

void TestMainWindow::removed_sheets_stay_alive()
{
    SheetWidget *second = _window->add_new_sheet();
    QPointer<SheetWidget> watch(second);
    _window->undo_stack->push(new ChangeCellCommand(second, 0, 0, QString(), QStringLiteral("7")));
    _window->tab_widget->removeTab(1);
    // This flushes any deleteLater. If the sheet had been scheduled for deletion, watch would now
    // be null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(watch);
    // A command on the hidden sheet still acts on it.
    _window->undo_stack->undo();
    // Undo puts back the empty text the command started from, on a sheet that is no longer in a
    // tab.
    QVERIFY(second->item(0, 0)->text().isEmpty());
    // Even New must not delete a sheet that the stack's commands still point to.
    _window->new_file();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(watch);
}

void TestMainWindow::headers_follow_column_count()
{
    SheetWidget *sheet = _window->current_sheet_widget();
    sheet->setColumnCount(30);
    // update_headers relabels the columns after the count changes, so indices 24 to 29 read Y, Z,
    // AA … AD.
    _window->update_headers();
    QStringList labels;
    for (int col = 24; col < 30; ++col)
        labels.append(sheet->horizontalHeaderItem(col)->text());
    QCOMPARE(labels, (QStringList{"Y", "Z", "AA", "AB", "AC", "AD"}));
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
