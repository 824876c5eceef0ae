/*
 * Tests closing and renaming sheet tabs through the real tab bar, close buttons and rename action,
 * with a new EditingDriver made in init and dropped in cleanup for each test function. Closing is
 * one undoable step that keeps the closed SheetWidget alive and makes formulas referring to it
 * show #ERROR!; it is recalculated once, and undo puts the same widget back. Renaming goes through
 * a QInputDialog and never adds to the history, while errors come as message boxes. The callbacks
 * given to answer_next_modal answer each modal, and expect_message_box stores what a box said in
 * fields that init resets.
 */
#include "editingdriver.h"

#include "app/advancedgridoraapp.h"
#include "app/sheetwidget.h"

#include <QAbstractButton>
#include <QAction>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QUndoStack>
#include <QtTest>

#include <memory>

class TestSheetTabs : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void close_sheet_data();
    void close_sheet();
    void a_reference_to_a_closed_sheet_fails_until_undo();
    void undo_brings_a_closed_sheet_back_before_its_own_commands();
    void rename_data();
    void rename();
    void a_new_name_makes_references_resolve();

private:
    // Texts of all tabs in their current order.
    QStringList tab_names() const;
    // Presses the close button on a tab, as the user does.
    void click_close_button(int index);
    // Answers the next message box with its default button, keeping what it said.
    void expect_message_box();

    // Made anew for every test function, so sheets, history and counters never carry over.
    std::unique_ptr<EditingDriver> _driver;
    // Title, text and icon of the last box answered by expect_message_box; they stay empty when no
    // box came, which the checks read as no warning.
    QString _box_title;
    QString _box_text;
    QMessageBox::Icon _box_icon = QMessageBox::NoIcon;
};

void TestSheetTabs::init()
{
    _driver = std::make_unique<EditingDriver>();
    QVERIFY(_driver->shown());
    _box_title.clear();
    _box_text.clear();
    _box_icon = QMessageBox::NoIcon;
}

void TestSheetTabs::cleanup()
{
    _driver.reset();
}

QStringList TestSheetTabs::tab_names() const
{
    QStringList names;
    for (int i = 0; i < _driver->window.tab_widget->count(); ++i)
        names.append(_driver->window.tab_widget->tabText(i));
    return names;
}

void TestSheetTabs::click_close_button(int index)
{
    QTabBar *bar = _driver->window.tab_widget->tabBar();
    // The side of the close button depends on the style, so both sides are tried.
    QWidget *button = bar->tabButton(index, QTabBar::RightSide);
    if (!button)
        button = bar->tabButton(index, QTabBar::LeftSide);
    QVERIFY(button);
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(_driver->activate());
}

void TestSheetTabs::expect_message_box()
{
    _driver->answer_next_modal([this](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        if (!box) {
            // A modal other than a message box is closed so the test is not left waiting; the
            // fields then stay empty.
            modal->close();
            return;
        }
        _box_title = box->windowTitle();
        _box_text = box->text();
        _box_icon = box->icon();
        // The default button is clicked as Enter would, or the box is accepted when it has none.
        box->defaultButton() ? box->defaultButton()->click() : box->accept();
    });
}

void TestSheetTabs::close_sheet_data()
{
    QTest::addColumn<int>("sheets");
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("closed");
    QTest::addColumn<QStringList>("names_after");
    QTest::addColumn<QString>("current_after");
    QTest::addColumn<QString>("warning");

    // Closing the only tab is refused with a warning and changes nothing.
    QTest::newRow("the only tab stays") << 1 << 0 << 0 << QStringList{"Лист1"} << "Лист1"
                                        << "Нельзя закрыть последний лист.";
    QTest::newRow("a tab that is not current")
        << 3 << 0 << 1 << QStringList{"Лист1", "Лист3"} << "Лист1"
        << "";
    // Closing the current tab in the middle makes the tab that moves into its place, Лист3,
    // current.
    QTest::newRow("the current tab") << 3 << 1 << 1 << QStringList{"Лист1", "Лист3"} << "Лист3"
                                     << "";
    // Closing the current last tab makes the one before it current.
    QTest::newRow("the current last tab") << 2 << 1 << 1 << QStringList{"Лист1"} << "Лист1"
                                          << "";
}

void TestSheetTabs::close_sheet()
{
    QFETCH(int, sheets);
    QFETCH(int, current);
    QFETCH(int, closed);
    QFETCH(QStringList, names_after);
    QFETCH(QString, current_after);
    QFETCH(QString, warning);
    EditingDriver &d = *_driver;
    // The driver starts with Лист1; each added sheet takes the next number.
    for (int i = 1; i < sheets; ++i)
        d.window.add_new_sheet();
    d.window.tab_widget->setCurrentIndex(current);
    // A QPointer turns null if the widget is deleted, so it shows that closing only takes the
    // sheet out of the tabs.
    QPointer<SheetWidget> closing
        = qobject_cast<SheetWidget *>(d.window.tab_widget->widget(closed));
    // Watched on a sheet that stays a tab.
    d.count_recalculations(qobject_cast<SheetWidget *>(
        d.window.tab_widget->widget(closed == 0 && sheets > 1 ? 1 : 0)));

    if (!warning.isEmpty())
        expect_message_box();
    click_close_button(closed);

    QCOMPARE(tab_names(), names_after);
    QCOMPARE(d.window.tab_widget->tabText(d.window.tab_widget->currentIndex()), current_after);
    QCOMPARE(_box_text, warning);
    if (!warning.isEmpty()) {
        QCOMPARE(_box_title, QStringLiteral("Внимание"));
        QCOMPARE(_box_icon, QMessageBox::Warning);
    }
    QVERIFY(closing);
    // Closing does not lower sheet_count; it keeps the count of sheets made.
    QCOMPARE(d.window.sheet_count, sheets);
    if (!warning.isEmpty()) {
        // A refused close records nothing and recalculates nothing.
        QVERIFY(d.history().isEmpty());
        QCOMPARE(d.recalculations, 0);
        return;
    }
    // One step of the history, which references to the sheet feel at once.
    const QString closed_name = QStringLiteral("Лист") + QString::number(closed + 1);
    QCOMPARE(d.history(), QStringList{QStringLiteral("Удаление листа «%1»").arg(closed_name)});
    QCOMPARE(d.recalculations, 1);

    // Undo puts the very sheet back at its place, current; redo takes it out again.
    d.window.undo_action->trigger();
    QCOMPARE(tab_names().size(), sheets);
    QCOMPARE(d.window.tab_widget->widget(closed), closing.data());
    QCOMPARE(d.window.tab_widget->tabText(closed), closed_name);
    QCOMPARE(d.window.tab_widget->currentIndex(), closed);
    d.window.redo_action->trigger();
    QCOMPARE(tab_names(), names_after);
    // Close, undo and redo each make one sweep: 1 + 1 + 1 = 3.
    QCOMPARE(d.recalculations, 3);
}

void TestSheetTabs::a_reference_to_a_closed_sheet_fails_until_undo()
{
    EditingDriver &d = *_driver;
    SheetWidget *first = d.sheet();
    SheetWidget *second = d.window.add_new_sheet();
    d.put(0, 0, QStringLiteral("5"), second);
    // The 5 on Лист2 plus 1 makes 6 while Лист2 is open.
    d.put(0, 0, QStringLiteral("=Лист2!A1+1"), first);
    QCOMPARE(d.cell_text(0, 0, first), QStringLiteral("6"));

    click_close_button(1);
    QCOMPARE(tab_names(), QStringList{QStringLiteral("Лист1")});
    // Closing makes the reference fail although the widget still exists.
    QCOMPARE(d.cell_text(0, 0, first), QStringLiteral("#ERROR!"));

    d.window.undo_action->trigger();
    QCOMPARE(d.cell_text(0, 0, first), QStringLiteral("6"));
    QCOMPARE(d.cell_text(0, 0, second), QStringLiteral("5"));
}

void TestSheetTabs::undo_brings_a_closed_sheet_back_before_its_own_commands()
{
    EditingDriver &d = *_driver;
    SheetWidget *first = d.sheet();
    d.put(0, 0, QStringLiteral("=Лист2!A1+1"), first);
    // The new sheet becomes current, so the presses and typing below land on Лист2 and go on the
    // history as two commands.
    SheetWidget *second = d.window.add_new_sheet();
    d.press(0, 0);
    d.type_and_enter(QStringLiteral("5"));
    d.press(1, 0);
    d.type_and_enter(QStringLiteral("=A1*3"));
    {
        // With the sheet's signals blocked, the bold is set straight on the item and adds no
        // command, yet undoing the closure must still bring it back with the sheet.
        const QSignalBlocker blocker(second);
        StyledFormulaWidgetItem *item = d.window._get_or_create_styled_item(1, 0, second);
        item->styles.set(CellStyles::bold_key, true);
        d.window.apply_styles(item);
    }
    click_close_button(1);
    QCOMPARE(d.cell_text(0, 0, first), QStringLiteral("#ERROR!"));

    // Every command on the stack finds its sheet shown when it runs.
    d.window.undo_action->trigger();
    QCOMPARE(tab_names(), (QStringList{"Лист1", "Лист2"}));
    QCOMPARE(d.sheet(), second);
    // =A1*3 on the 5 in A1 gives 15.
    QCOMPARE(d.cell_text(1, 0, second), QStringLiteral("15"));
    QVERIFY(d.styled(1, 0, second)->styles.bold());
    QVERIFY(second->item(1, 0)->font().bold());
    QCOMPARE(d.cell_text(0, 0, first), QStringLiteral("6"));
    // The second undo removes =A1*3 and the third removes the 5, so Лист1's formula falls to 0 + 1
    // = 1.
    d.window.undo_action->trigger();
    QCOMPARE(d.cell_text(1, 0, second), QString());
    d.window.undo_action->trigger();
    QCOMPARE(d.cell_text(0, 0, first), QStringLiteral("1"));

    // Three redos replay the typing and the close in order, closing Лист2 again.
    d.window.redo_action->trigger();
    d.window.redo_action->trigger();
    d.window.redo_action->trigger();
    QCOMPARE(tab_names(), QStringList{QStringLiteral("Лист1")});
    QCOMPARE(d.cell_text(0, 0, first), QStringLiteral("#ERROR!"));
}

void TestSheetTabs::rename_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QStringList>("names_after");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("sweeps");

    const QStringList two{"Лист1", "Лист2"};
    // sweeps is the number of recalculations the rename must cause; the history never grows.
    QTest::newRow("new name") << two << "Данные" << true << QStringList{"Данные", "Лист2"} << ""
                              << 1;
    QTest::newRow("another tab's name")
        << two << "Лист2" << true << two << "Лист с именем 'Лист2' уже существует." << 0;
    // Files do not tell such names apart: the workbook could not be saved.
    QTest::newRow("another tab's name in other letter case")
        << two << "лист2" << true << two
        << "Лист с именем 'Лист2' уже существует. Имена, которые различаются только регистром "
           "букв, формат .xlsx не различает."
        << 0;
    // A sheet may take its own name in another case; only other tabs' names clash.
    QTest::newRow("its own name in other letter case")
        << two << "ЛИСТ1" << true << QStringList{"ЛИСТ1", "Лист2"} << "" << 1;
    const QString characters = QStringLiteral("Имя листа не может содержать знаки : \\ / ? * [ ].");
    // Each forbidden character gets its own row, named after the character.
    for (const char *name : {"a:b", "a/b", "a\\b", "Итоги?", "*", "[1]", "x]"})
        QTest::addRow("forbidden character in %s", name)
            << two << QString::fromUtf8(name) << true << two << characters << 0;
    const QString apostrophe
        = QStringLiteral("Имя листа не может начинаться или кончаться апострофом (').");
    QTest::newRow("apostrophe first") << two << "'Итоги" << true << two << apostrophe << 0;
    QTest::newRow("apostrophe last") << two << "Итоги'" << true << two << apostrophe << 0;
    // An apostrophe inside a name is allowed.
    QTest::newRow("apostrophe inside")
        << two << "Итоги за '24" << true << QStringList{"Итоги за '24", "Лист2"} << "" << 1;
    // 31 characters is the longest name allowed; the next row shows 32 refused.
    QTest::newRow("31 characters") << two << QString(31, QChar(0x0436)) << true
                                   << QStringList{QString(31, QChar(0x0436)), "Лист2"} << "" << 1;
    QTest::newRow("32 characters") << two << QString(32, QChar(0x0436)) << true << two
                                   << "Имя листа не может быть длиннее 31 знака." << 0;
    // Its own unchanged name is accepted without a message and still recalculates once.
    QTest::newRow("its own name") << two << "Лист1" << true << two << "" << 1;
    QTest::newRow("blanks only are a name")
        << two << "  " << true << QStringList{"  ", "Лист2"} << "" << 1;
    // An empty answer changes nothing and shows no message.
    QTest::newRow("empty") << two << "" << true << two << "" << 0;
    QTest::newRow("cancelled") << two << "Другое" << false << two << "" << 0;
    QTest::newRow("only tab") << QStringList{"Лист1"} << "Итоги" << true << QStringList{"Итоги"}
                              << "" << 1;
}

void TestSheetTabs::rename()
{
    QFETCH(QStringList, names);
    QFETCH(QString, answer);
    QFETCH(bool, accepted);
    QFETCH(QStringList, names_after);
    QFETCH(QString, error);
    QFETCH(int, sweeps);
    EditingDriver &d = *_driver;
    for (int i = 1; i < names.size(); ++i)
        d.window.add_new_sheet();
    d.window.tab_widget->setCurrentIndex(0);
    d.press(0, 0);
    // One typed cell gives the history an entry, so the checks below can see that it neither grows
    // nor moves.
    d.type_and_enter(QStringLiteral("x"));
    const int history = d.window.undo_stack->count();
    // Recalculations are counted only from here, after the typing.
    d.count_recalculations();

    QString title;
    QString label;
    QString initial;
    d.answer_next_modal([&](QWidget *modal) {
        auto *dialog = qobject_cast<QInputDialog *>(modal);
        if (!dialog) {
            modal->close();
            return;
        }
        title = dialog->windowTitle();
        label = dialog->labelText();
        initial = dialog->textValue();
        // The error box comes after the input dialog is accepted, so its answer is registered now,
        // while the dialog is still open.
        if (!error.isEmpty())
            expect_message_box();
        dialog->setTextValue(answer);
        accepted ? dialog->accept() : dialog->reject();
    });
    d.window.rename_sheet_action->trigger();
    QVERIFY(d.activate());

    QCOMPARE(title, QStringLiteral("Переименовать лист"));
    QCOMPARE(label, QStringLiteral("Новое имя:"));
    // The dialog opens with the current tab's name.
    QCOMPARE(initial, QStringLiteral("Лист1"));
    QCOMPARE(tab_names(), names_after);
    QCOMPARE(_box_text, error);
    if (!error.isEmpty())
        QCOMPARE(_box_title, QStringLiteral("Ошибка"));
    QCOMPARE(d.recalculations, sweeps);
    QCOMPARE(d.window.undo_stack->count(), history);
    // Both count and index stay, so a rename adds no command and undoes none.
    QCOMPARE(d.window.undo_stack->index(), history);
}

void TestSheetTabs::a_new_name_makes_references_resolve()
{
    EditingDriver &d = *_driver;
    SheetWidget *first = d.sheet();
    SheetWidget *second = d.window.add_new_sheet();
    d.put(0, 0, QStringLiteral("41"), second);
    // No sheet is named Данные yet, so this cell fails while the one below reads 41 from Лист2.
    d.put(0, 0, QStringLiteral("=Данные!A1+1"), first);
    d.put(1, 0, QStringLiteral("=Лист2!A1"), first);
    QCOMPARE(d.cell_text(0, 0, first), QStringLiteral("#ERROR!"));
    QCOMPARE(d.cell_text(1, 0, first), QStringLiteral("41"));

    d.answer_next_modal([](QWidget *modal) {
        if (auto *dialog = qobject_cast<QInputDialog *>(modal)) {
            // Lower-case данные matches the formula's Данные, since names are compared without
            // case.
            dialog->setTextValue(QStringLiteral("данные"));
            dialog->accept();
        } else {
            modal->close();
        }
    });
    d.window.rename_sheet_action->trigger();

    QCOMPARE(tab_names(), (QStringList{QStringLiteral("Лист1"), QStringLiteral("данные")}));
    // After the rename Данные!A1 resolves to 41 + 1 = 42, and Лист2 no longer exists.
    QCOMPARE(d.cell_text(0, 0, first), QStringLiteral("42"));
    QCOMPARE(d.cell_text(1, 0, first), QStringLiteral("#ERROR!"));
}

QTEST_MAIN(TestSheetTabs)
#include "tst_sheettabs.moc"
