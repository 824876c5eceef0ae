/*
 * Exercises the window's style actions (bold, italic, text colour and background colour) through
 * `EditingDriver`. Each test checks the styles map of each `StyledFormulaWidgetItem`, the rendered
 * font and brushes, the undo history and its action labels, and that values and formulas are left
 * alone. Each test gets a new driver in `init`, which `cleanup` destroys. The colour actions open
 * a modal dialog, so `answer_colour` must register its answer before the action is clicked; the
 * answer also records in `_dialog_seen` that a colour dialog appeared. The tests mix toolbar
 * clicks, standard key sequences and direct undo stack calls.
 */
#include "editingdriver.h"

#include "app/advancedgridoraapp.h"
#include "app/sheetwidget.h"
#include "cells/cellstyles.h"
#include "cells/styledformulawidgetitem.h"
#include "editing/changestylecommand.h"

#include <QAction>
#include <QColorDialog>
#include <QDir>
#include <QLineEdit>
#include <QSignalSpy>
#include <QToolBar>
#include <QUndoStack>
#include <QtTest>

#include <memory>

class TestStyles : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void style_operation_data();
    void style_operation();
    void undo_and_redo_restore_exactly_the_saved_styles();
    void keys_are_added_after_the_ones_a_map_holds();
    void style_on_a_formula_cell_keeps_formula_and_value();
    void only_selected_cells_with_items_change();
    void no_command_without_a_selected_cell_with_an_item_data();
    void no_command_without_a_selected_cell_with_an_item();
    void bold_toggle_follows_the_current_cell();
    void style_steps_report_no_cell_change();
    void bold_red_formula_cell_as_the_user_sees_it();

private:
    // Clicks the toolbar button of an action, as the user does.
    void click(QAction *action);
    // Answers the colour dialog with a colour, or cancels it for an invalid one.
    void answer_colour(const QColor &colour);

    // Created anew in each `init` and reset in `cleanup`, so no window, sheet or undo history
    // carries over from one test to the next.
    std::unique_ptr<EditingDriver> _driver;
    // `init` clears it, so a dialog shown in an earlier test cannot satisfy a later check.
    bool _dialog_seen = false;
};

void TestStyles::init()
{
    _driver = std::make_unique<EditingDriver>();
    QVERIFY(_driver->shown());
    _dialog_seen = false;
}

void TestStyles::cleanup()
{
    _driver.reset();
}

void TestStyles::click(QAction *action)
{
    QVERIFY(_driver->click(action));
}

void TestStyles::answer_colour(const QColor &colour)
{
    // The answer applies to whichever modal opens next. A modal that is not a colour dialog is
    // closed without setting `_dialog_seen`, so the caller's `QVERIFY(_dialog_seen)` fails.
    _driver->answer_next_modal([this, colour](QWidget *modal) {
        auto *dialog = qobject_cast<QColorDialog *>(modal);
        if (!dialog) {
            modal->close();
            return;
        }
        _dialog_seen = true;
        // An invalid colour stands for cancelling: the dialog is rejected and no command is
        // expected.
        if (colour.isValid()) {
            dialog->setCurrentColor(colour);
            dialog->accept();
        } else {
            dialog->reject();
        }
    });
}

void TestStyles::style_operation_data()
{
    // `operation` picks the action, and `chosen` is the colour given to the dialog. `key` and
    // `value` are the entry expected in the styles map, and `command` is the history text; an
    // empty command means nothing may change.
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QColor>("chosen");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("command");

    QTest::newRow("bold") << "bold" << QColor() << "bold" << QVariant(true) << "Полужирный";
    QTest::newRow("italic") << "italic" << QColor() << "italic" << QVariant(true) << "Курсив";
    // Colours are stored as lowercase #rrggbb strings: red becomes #ff0000, and (30, 144, 255)
    // becomes #1e90ff.
    QTest::newRow("text colour red") << "text" << QColor(Qt::red) << "text_color"
                                     << QVariant(QStringLiteral("#ff0000")) << "Цвет текста";
    QTest::newRow("background colour") << "background" << QColor(30, 144, 255) << "bg_color"
                                       << QVariant(QStringLiteral("#1e90ff")) << "Цвет фона";
    QTest::newRow("text colour cancelled") << "text" << QColor() << "" << QVariant() << "";
    QTest::newRow("background colour cancelled")
        << "background" << QColor() << "" << QVariant() << "";
}

void TestStyles::style_operation()
{
    QFETCH(QString, operation);
    QFETCH(QColor, chosen);
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    QFETCH(QString, command);
    EditingDriver &d = *_driver;
    d.put(0, 0, QStringLiteral("x"));
    d.press(0, 0);
    const CellStyles before = d.styled(0, 0)->styles;
    // Counting starts here, so the final check sees only recalculations caused by the style step,
    // its undo and its redo.
    d.count_recalculations();

    if (operation == QLatin1String("bold")) {
        click(d.window.bold_action);
    } else if (operation == QLatin1String("italic")) {
        click(d.window.italic_action);
    } else {
        answer_colour(chosen);
        click(operation == QLatin1String("text") ? d.window.text_color_action
                                                 : d.window.bg_color_action);
        QVERIFY(_dialog_seen);
    }

    StyledFormulaWidgetItem *item = d.styled(0, 0);
    if (command.isEmpty()) {
        QVERIFY(d.history().isEmpty());
        QCOMPARE(item->styles, before);
        return;
    }
    // The expected map is the earlier one with only this key set, so every other entry must come
    // through unchanged.
    CellStyles after = before;
    after.set(key, value);
    QCOMPARE(item->styles, after);
    QCOMPARE(d.history(), QStringList{command});
    QCOMPARE(d.window.undo_action->text(), QStringLiteral("&Отменить ") + command);
    // Only the styled property may differ on screen; otherwise the font is neither bold nor
    // italic, the text is black and the background is white.
    QCOMPARE(item->font().bold(), key == QLatin1String("bold"));
    QCOMPARE(item->font().italic(), key == QLatin1String("italic"));
    QCOMPARE(item->foreground().color(),
             key == QLatin1String("text_color") ? chosen : QColor(Qt::black));
    QCOMPARE(item->background().color(),
             key == QLatin1String("bg_color") ? chosen : QColor(Qt::white));

    // Undo and redo go through the window's shortcuts. The undo and redo labels must read
    // "&Отменить " and "&Повторить " followed by the command text.
    QTest::keySequence(&d.window, QKeySequence::Undo);
    QCOMPARE(d.styled(0, 0)->styles, before);
    QCOMPARE(d.styled(0, 0)->font().bold(), false);
    QCOMPARE(d.window.redo_action->text(), QStringLiteral("&Повторить ") + command);
    QTest::keySequence(&d.window, QKeySequence::Redo);
    QCOMPARE(d.styled(0, 0)->styles, after);

    // Styles enter into no value.
    QCOMPARE(d.recalculations, 0);
    QCOMPARE(d.cell_text(0, 0), QStringLiteral("x"));
}

void TestStyles::undo_and_redo_restore_exactly_the_saved_styles()
{
    EditingDriver &d = *_driver;
    d.put(0, 0, QStringLiteral("x"));
    d.press(0, 0);
    const CellStyles start = d.styled(0, 0)->styles;
    QVERIFY(!start.bold());

    click(d.window.bold_action);
    answer_colour(QColor(Qt::blue));
    click(d.window.text_color_action);
    QCOMPARE(d.history(),
             (QStringList{QStringLiteral("Полужирный"), QStringLiteral("Цвет текста")}));

    QUndoStack *stack = d.window.undo_stack;
    // Two rounds show that the same two commands can be undone and redone again. Each double undo
    // returns exactly the snapshot, and the first redo brings bold back with no colour yet; the
    // second redo brings back blue as #0000ff.
    for (int round = 0; round < 2; ++round) {
        stack->undo();
        stack->undo();
        QCOMPARE(d.styled(0, 0)->styles, start);
        stack->redo();
        QVERIFY(d.styled(0, 0)->styles.bold());
        QVERIFY(d.styled(0, 0)->styles.text_color().isEmpty());
        stack->redo();
        QCOMPARE(d.styled(0, 0)->styles.text_color(), QStringLiteral("#0000ff"));
    }
    // Undoing only the colour step makes the rendered text black again while bold stays.
    stack->undo();
    QCOMPARE(d.styled(0, 0)->foreground().color(), QColor(Qt::black));
}

void TestStyles::keys_are_added_after_the_ones_a_map_holds()
{
    EditingDriver &d = *_driver;
    d.put(0, 0, QStringLiteral("x"));
    // What a cut leaves behind: an item with an empty styles map.
    d.styled(0, 0)->styles = CellStyles();
    d.press(0, 0);

    click(d.window.bold_action);
    answer_colour(QColor(Qt::blue));
    click(d.window.text_color_action);

    // On an empty map, keys are appended in the order they were set, with no default entries
    // filled in. Undoing both steps gives back an empty map, not the defaults.
    const QVector<CellStyleEntry> expected{
        {QStringLiteral("bold"), QVariant(true)},
        {QStringLiteral("text_color"), QVariant(QStringLiteral("#0000ff"))}};
    QCOMPARE(d.styled(0, 0)->styles.entries(), expected);

    d.window.undo_stack->undo();
    d.window.undo_stack->undo();
    QVERIFY(d.styled(0, 0)->styles.isEmpty());
}

void TestStyles::style_on_a_formula_cell_keeps_formula_and_value()
{
    EditingDriver &d = *_driver;
    d.put(0, 0, QStringLiteral("=1+2"));
    d.count_recalculations();
    d.press(0, 0);

    click(d.window.bold_action);

    QCOMPARE(d.history(), QStringList{QStringLiteral("Полужирный")});
    // The formula cell keeps showing its value 3 and keeps its formula text, and bolding it
    // triggers no recalculation.
    QCOMPARE(d.cell_text(0, 0), QStringLiteral("3"));
    QCOMPARE(d.cell_formula(0, 0), QStringLiteral("=1+2"));
    QVERIFY(d.styled(0, 0)->styles.bold());
    QCOMPARE(d.recalculations, 0);
}

void TestStyles::only_selected_cells_with_items_change()
{
    EditingDriver &d = *_driver;
    d.put(0, 0, QStringLiteral("a"));
    d.put(1, 1, QStringLiteral("b"));
    d.press(0, 0);
    // Shift-pressing extends the selection to one 2x2 range in which only (0,0) and (1,1) hold
    // items. The empty corners stay without items, and a single command covers both cells.
    d.press(1, 1, Qt::ShiftModifier);
    QCOMPARE(d.sheet()->selectedRanges().size(), 1);

    click(d.window.bold_action);

    QVERIFY(d.styled(0, 0)->styles.bold());
    QVERIFY(d.styled(1, 1)->styles.bold());
    QVERIFY(!d.sheet()->item(1, 0));
    QVERIFY(!d.sheet()->item(0, 1));
    QCOMPARE(d.history().size(), 1);
}

void TestStyles::no_command_without_a_selected_cell_with_an_item_data()
{
    QTest::addColumn<bool>("empty_cell_selected");
    QTest::addColumn<QString>("operation");

    QTest::newRow("nothing selected, bold") << false << "bold";
    QTest::newRow("empty cell selected, bold") << true << "bold";
    QTest::newRow("empty cell selected, italic") << true << "italic";
    // The dialog opens before the selection is looked at.
    QTest::newRow("nothing selected, colour chosen") << false << "text";
    QTest::newRow("empty cell selected, colour chosen") << true << "background";
}

void TestStyles::no_command_without_a_selected_cell_with_an_item()
{
    QFETCH(bool, empty_cell_selected);
    QFETCH(QString, operation);
    EditingDriver &d = *_driver;
    // A cell with an item sits outside the selection; its unchanged `CellStyles::defaults()` shows
    // that the action does not reach unselected cells.
    d.put(5, 5, QStringLiteral("elsewhere"));
    if (empty_cell_selected)
        d.press(0, 0);
    else
        d.sheet()->clearSelection();
    // Both set-ups must leave no item selected: a press on an empty cell selects no item.
    QVERIFY(d.sheet()->selectedItems().isEmpty());

    if (operation == QLatin1String("bold")) {
        click(d.window.bold_action);
        // The toggle shows its new state until the selection feedback runs again.
        QVERIFY(d.window.bold_action->isChecked());
    } else if (operation == QLatin1String("italic")) {
        click(d.window.italic_action);
        QVERIFY(d.window.italic_action->isChecked());
    } else {
        answer_colour(QColor(Qt::red));
        click(operation == QLatin1String("text") ? d.window.text_color_action
                                                 : d.window.bg_color_action);
        QVERIFY(_dialog_seen);
    }

    QVERIFY(d.history().isEmpty());
    // The action must not create an item in the empty cell it was aimed at.
    QVERIFY(!d.sheet()->item(0, 0));
    QCOMPARE(d.styled(5, 5)->styles, CellStyles::defaults());
}

void TestStyles::bold_toggle_follows_the_current_cell()
{
    EditingDriver &d = *_driver;
    d.put(0, 0, QStringLiteral("bold"));
    d.put(0, 1, QStringLiteral("plain"));
    d.press(0, 0);
    // The toggle mirrors the bold state of the current cell, and switching cells updates it
    // without adding commands.
    QVERIFY(!d.window.bold_action->isChecked());
    click(d.window.bold_action);
    QVERIFY(d.window.bold_action->isChecked());

    d.press(0, 1);
    QVERIFY(!d.window.bold_action->isChecked());
    d.press(0, 0);
    QVERIFY(d.window.bold_action->isChecked());
    QCOMPARE(d.history().size(), 1);

    // Undo runs no recalculation, so nothing refreshes the toggle before the selection moves.
    QTest::keySequence(&d.window, QKeySequence::Undo);
    QVERIFY(!d.styled(0, 0)->styles.bold());
    QVERIFY(d.window.bold_action->isChecked());
    d.press(0, 1);
    d.press(0, 0);
    QVERIFY(!d.window.bold_action->isChecked());
}

void TestStyles::style_steps_report_no_cell_change()
{
    EditingDriver &d = *_driver;
    d.put(0, 0, QStringLiteral("x"));
    d.press(0, 0);
    // Style commands must not emit `cellChanged`, not even on undo or redo, and the sheet's
    // signals must not be left blocked afterwards.
    QSignalSpy changes(d.sheet(), &QTableWidget::cellChanged);

    click(d.window.italic_action);
    d.window.undo_stack->undo();
    d.window.undo_stack->redo();

    QCOMPARE(changes.count(), 0);
    QCOMPARE(d.history().size(), 1);
    QVERIFY(!d.sheet()->signalsBlocked());
}

void TestStyles::bold_red_formula_cell_as_the_user_sees_it()
{
    EditingDriver &d = *_driver;
    // A fixed size gives the optional screenshot a known layout.
    d.window.resize(900, 520);
    d.press(0, 0);
    d.type_and_enter(QStringLiteral("12"));
    d.press(1, 0);
    d.type_and_enter(QStringLiteral("30"));
    d.press(0, 1);
    d.type_and_enter(QStringLiteral("=A1*2"));
    d.press(1, 1);
    d.type_and_enter(QStringLiteral("=A1+A2*2"));
    // Both formula cells become bold and red; the selection highlight hides the colour of the
    // selected one, the other shows it.
    d.press(0, 1);
    d.press(1, 1, Qt::ShiftModifier);
    click(d.window.bold_action);
    answer_colour(QColor(Qt::red));
    click(d.window.text_color_action);
    // Pressing (1,1) alone leaves (0,1) unselected, so its red is visible, while the bold toggle
    // follows (1,1).
    d.press(1, 1);

    for (int row : {0, 1}) {
        QVERIFY(d.styled(row, 1)->font().bold());
        QCOMPARE(d.styled(row, 1)->foreground().color(), QColor(Qt::red));
    }
    // A1 is 12 and A2 is 30, so B1 = 12*2 = 24 and B2 = 12 + 30*2 = 72.
    QCOMPARE(d.cell_text(0, 1), QStringLiteral("24"));
    QCOMPARE(d.cell_text(1, 1), QStringLiteral("72"));
    QCOMPARE(d.cell_formula(1, 1), QStringLiteral("=A1+A2*2"));
    QCOMPARE(d.window.formula_bar->text(), QStringLiteral("=A1+A2*2"));
    QCOMPARE(d.sheet()->selectedItems(), QList<QTableWidgetItem *>{d.sheet()->item(1, 1)});
    QVERIFY(d.window.bold_action->isChecked());
    // Each typed cell is its own edit command, and the two style commands follow in the order they
    // were made.
    QCOMPARE(
        d.history(),
        (QStringList{QStringLiteral("Изменение ячейки A1"), QStringLiteral("Изменение ячейки A2"),
                     QStringLiteral("Изменение ячейки B1"), QStringLiteral("Изменение ячейки B2"),
                     QStringLiteral("Полужирный"), QStringLiteral("Цвет текста")}));

    // Kept for people to look at when asked for, never compared.
    const QByteArray directory = qgetenv("GRIDORA_SCREENSHOT_DIR");
    // The screenshot is taken only when the variable is set; the short wait lets the window
    // repaint before it is grabbed.
    if (!directory.isEmpty()) {
        QTest::qWait(200);
        QVERIFY(QDir().mkpath(QString::fromLocal8Bit(directory)));
        QVERIFY(d.window.grab().save(QString::fromLocal8Bit(directory) + "/editing.png"));
        // An optional hold keeps the window on screen for that many milliseconds; zero, unset or
        // unparsable means no wait.
        const int hold = qEnvironmentVariableIntValue("GRIDORA_SCREENSHOT_HOLD_MS");
        if (hold > 0)
            QTest::qWait(hold);
    }
}

QTEST_MAIN(TestStyles)
#include "tst_styles.moc"
