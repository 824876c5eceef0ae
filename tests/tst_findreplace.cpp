/*
 * Drives the find-and-replace dialog the way a user does, then checks where the current cell lands
 * and what the cells hold afterwards. Each test starts from init, which builds a fresh
 * EditingDriver and fills two sheets through put_fruit. open shows the dialog with Ctrl+F or
 * Ctrl+H and stores it, and must run before the helpers. type_into, click and check then reach the
 * dialog's widgets only through mouse and key events and their visible labels. where reports the
 * position as tab name, '!' and cell name, and each find step is compared against it.
 */
#include "editingdriver.h"

#include "app/advancedgridoraapp.h"
#include "app/findreplacedialog.h"
#include "app/sheetwidget.h"
#include "cells/celladdress.h"
#include "support/cellnames.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QtTest>

#include <memory>

using test_support::at;

// Find and replace through Ctrl+F and Ctrl+H: the dialog's boxes, choices and buttons driven
// as the user does, on one sheet and on the whole workbook.
class TestFindReplace : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void find_goes_from_match_to_match_data();
    void find_goes_from_match_to_match();
    void replace_changes_the_current_match_and_goes_on();
    void replace_all_is_one_step_over_the_workbook();

private:
    // Лист1: A1 Яблоко, B2 яблоня, C3 ="ябл"&"око", A5 груша; Лист2: B1 Яблоко.
    void put_fruit();
    FindReplaceDialog *open(bool replace);
    void type_into(QWidget *box, const QString &text);
    void click(const QString &button);
    void check(const QString &box);
    // "Лист1!B2": where the current cell is.
    QString where() const;

    // Rebuilt in every init and destroyed in cleanup, so no cell content or undo entry carries
    // over between tests.
    std::unique_ptr<EditingDriver> _driver;
    // The sheet added by put_fruit; the first sheet is reached again through the driver or through
    // tab 0.
    SheetWidget *_second = nullptr;
    // Set by open; click and check look for widgets only inside this dialog.
    FindReplaceDialog *_dialog = nullptr;
};

void TestFindReplace::init()
{
    _driver = std::make_unique<EditingDriver>();
    QVERIFY(_driver->shown());
    put_fruit();
}

void TestFindReplace::cleanup()
{
    _driver->window.undo_stack->setClean();
    _driver.reset();
}

void TestFindReplace::put_fruit()
{
    SheetWidget *first = _driver->sheet();
    _second = _driver->window.add_new_sheet();
    // Converts a cell name such as "B2" to the row and column the driver takes, so the fixture can
    // be written with cell names.
    const auto put = [this](SheetWidget *sheet, const char *cell, const QString &text) {
        const auto [row, col] = at(QString::fromLatin1(cell));
        _driver->put(row, col, text, sheet);
    };
    put(first, "A1", QStringLiteral("Яблоко"));
    put(first, "B2", QStringLiteral("яблоня"));
    put(first, "C3", QStringLiteral("=\"ябл\"&\"око\""));
    put(first, "A5", QStringLiteral("груша"));
    put(_second, "B1", QStringLiteral("Яблоко"));
    // Filling the cells left entries on the undo stack; clearing it makes the history the tests
    // inspect start empty.
    _driver->window.undo_stack->clear();
    // Searches start from the current cell, so the first sheet is shown and A1 pressed before any
    // test runs.
    _driver->window.tab_widget->setCurrentWidget(first);
    _driver->press(0, 0);
}

FindReplaceDialog *TestFindReplace::open(bool replace)
{
    // The shortcut goes to the window as a key press; the dialog is then looked up among the
    // window's children rather than taken from a return value.
    _driver->key(replace ? Qt::Key_H : Qt::Key_F, Qt::ControlModifier);
    _dialog = _driver->window.findChild<FindReplaceDialog *>();
    // Null when no dialog exists or it did not show, which callers turn into a failed QVERIFY.
    return _dialog && _dialog->isVisible() ? _dialog : nullptr;
}

void TestFindReplace::type_into(QWidget *box, const QString &text)
{
    // The click gives the box focus. The key events add to any text already there, so callers
    // clear the box before typing new text.
    QTest::mouseClick(box, Qt::LeftButton);
    for (const QChar character : text) {
        // Each character travels as the event text with Key_unknown, so Cyrillic characters, which
        // have no key code of their own, still arrive as typed input.
        QTest::sendKeyEvent(QTest::Press, box, Qt::Key_unknown, QString(character), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, box, Qt::Key_unknown, QString(character),
                            Qt::NoModifier);
    }
}

void TestFindReplace::click(const QString &text)
{
    // Buttons are matched by their exact visible label, so a renamed label makes the test fail
    // here rather than press some other button.
    const auto buttons = _dialog->findChildren<QPushButton *>();
    for (QPushButton *button : buttons) {
        if (button->text() == text) {
            QTest::mouseClick(button, Qt::LeftButton);
            return;
        }
    }
    // Reached only when no label matched; the message names the missing label.
    QFAIL(qPrintable(QStringLiteral("no button ") + text));
}

void TestFindReplace::check(const QString &text)
{
    const auto boxes = _dialog->findChildren<QCheckBox *>();
    for (QCheckBox *box : boxes) {
        if (box->text() == text) {
            // The box is wider than its text in the form; a key press checks it wherever.
            box->setFocus();
            // Space toggles the box, so this checks it only when it starts unchecked; the QVERIFY
            // catches a box that was already on.
            QTest::keyClick(box, Qt::Key_Space);
            QVERIFY(box->isChecked());
            return;
        }
    }
    // The combo boxes: an entry chosen by its text.
    const auto combos = _dialog->findChildren<QComboBox *>();
    // The first combo box holding the text wins; other combo boxes are not searched for the same
    // entry.
    for (QComboBox *combo : combos) {
        const int index = combo->findText(text);
        if (index >= 0) {
            combo->setFocus();
            // Arrow keys move one entry at a time, as a user would: going from index 0 to index 2
            // takes two Down presses.
            while (combo->currentIndex() < index)
                QTest::keyClick(combo, Qt::Key_Down);
            while (combo->currentIndex() > index)
                QTest::keyClick(combo, Qt::Key_Up);
            QCOMPARE(combo->currentText(), text);
            return;
        }
    }
    // Neither a check box nor a combo entry carried the label.
    QFAIL(qPrintable(QStringLiteral("no choice ") + text));
}

QString TestFindReplace::where() const
{
    const SheetWidget *sheet = _driver->sheet();
    // The sheet name comes from the tab label, so a step such as "+Лист2!B1" checks both which tab
    // became current and which cell.
    return _driver->window.tab_widget->tabText(_driver->window.tab_widget->currentIndex())
           + QLatin1Char('!') + CellAddress::name(sheet->currentRow(), sheet->currentColumn());
}

void TestFindReplace::find_goes_from_match_to_match_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("choices");
    // "+" for the next match, "-" for the previous one, each followed by where it leads.
    QTest::addColumn<QStringList>("steps");

    // Starting at A1 and matching shown values in any case, the search visits B2 (яблоня), then C3
    // (shows яблоко), then wraps to A1. The backward steps go to C3 and then B2, and A5 is never
    // reached.
    QTest::newRow("values, any case, round to the start")
        << "ябл" << QStringList{}
        << QStringList{"+Лист1!B2", "+Лист1!C3", "+Лист1!A1", "-Лист1!C3", "-Лист1!B2"};
    // With case respected, only A1 holds "Ябл", so the next search from A1 wraps round to A1
    // itself.
    QTest::newRow("letter case") << "Ябл" << QStringList{"Учитывать регистр"}
                                 << QStringList{"+Лист1!A1"};
    // Whole-cell matching still ignores case: C3 shows яблоко and A1 holds Яблоко, while B2's
    // longer яблоня is skipped.
    QTest::newRow("whole cell") << "ЯБЛОКО" << QStringList{"Ячейка целиком"}
                                << QStringList{"+Лист1!C3", "+Лист1!A1"};
    // Searching formulas looks at the formula text, and only C3 contains "&".
    QTest::newRow("formulas") << "&" << QStringList{"Формулы"} << QStringList{"+Лист1!C3"};
    // Across the workbook with case respected, C3's lower-case value drops out, so the search
    // alternates between Лист1!A1 and Лист2!B1 in both directions.
    QTest::newRow("the whole workbook") << "Яблоко" << QStringList{"Вся книга", "Учитывать регистр"}
                                        << QStringList{"+Лист2!B1", "+Лист1!A1", "-Лист2!B1"};
}

void TestFindReplace::find_goes_from_match_to_match()
{
    QFETCH(QString, text);
    QFETCH(QStringList, choices);
    QFETCH(QStringList, steps);
    // Ctrl+F opens the dialog without the replace box, which only Ctrl+H shows.
    QVERIFY(open(false));
    QVERIFY(!_dialog->replace_box()->isVisible());
    type_into(_dialog->find_box(), text);
    for (const QString &choice : choices)
        check(choice);
    // Each step presses the forward or backward button and compares where() with the step text
    // after its sign.
    for (const QString &step : steps) {
        click(step.startsWith(QLatin1Char('+')) ? QStringLiteral("Найти далее")
                                                : QStringLiteral("Найти ранее"));
        QCOMPARE(where(), step.mid(1));
    }
    // Text found nowhere leaves the cell where it is and says so.
    _dialog->find_box()->clear();
    type_into(_dialog->find_box(), QStringLiteral("слива"));
    const QString before = where();
    click(QStringLiteral("Найти далее"));
    QCOMPARE(where(), before);
    QCOMPARE(_dialog->status()->text(), QStringLiteral("Ничего не найдено"));
    // Finding only moves the current cell, so after all the steps the undo history is still empty.
    QVERIFY(_driver->history().isEmpty());
}

void TestFindReplace::replace_changes_the_current_match_and_goes_on()
{
    QVERIFY(open(true));
    QVERIFY(_dialog->replace_box()->isVisible());
    // Replacement starts from A1, the current cell set by put_fruit.
    type_into(_dialog->find_box(), QStringLiteral("ябл"));
    type_into(_dialog->replace_box(), QStringLiteral("груш"));
    // A1 is current and matches: it is replaced, and the next match becomes current.
    click(QStringLiteral("Заменить"));
    // "Яблоко" matched "ябл" regardless of case; its first three letters became "груш", which
    // leaves "грушоко".
    QCOMPARE(_driver->cell_text(0, 0), QStringLiteral("грушоко"));
    QCOMPARE(where(), QStringLiteral("Лист1!B2"));
    click(QStringLiteral("Заменить"));
    QCOMPARE(_driver->cell_text(1, 1), QStringLiteral("грушоня"));
    QCOMPARE(where(), QStringLiteral("Лист1!C3"));
    // Found by its value; the formula's own text is what changes.
    click(QStringLiteral("Заменить"));
    QCOMPARE(_driver->cell_formula(2, 2), QStringLiteral("=\"груш\"&\"око\""));
    QCOMPARE(_driver->cell_text(2, 2), QStringLiteral("грушоко"));
    // Each single replacement is its own undo entry, three in all.
    QCOMPARE(_driver->history(), (QStringList{"Заменить", "Заменить", "Заменить"}));
}

void TestFindReplace::replace_all_is_one_step_over_the_workbook()
{
    QVERIFY(open(true));
    type_into(_dialog->find_box(), QStringLiteral("ябл"));
    type_into(_dialog->replace_box(), QStringLiteral("груш"));
    // Without this choice the replacement stays on Лист1, and Лист2!B1 would keep its text.
    check(QStringLiteral("Вся книга"));
    click(QStringLiteral("Заменить все"));
    // Four cells contain "ябл" in any case: A1, B2 and the formula of C3 on Лист1, and B1 on
    // Лист2. A5 holds груша and is left alone.
    QCOMPARE(_dialog->status()->text(), QStringLiteral("Заменено: 4"));
    // All four changes form a single undo entry, which the single undo below relies on.
    QCOMPARE(_driver->history(), QStringList{QStringLiteral("Заменить все")});
    // put_fruit kept no pointer to the first sheet; it is the widget on tab 0.
    SheetWidget *first = qobject_cast<SheetWidget *>(_driver->window.tab_widget->widget(0));
    QCOMPARE(_driver->cell_text(0, 0, first), QStringLiteral("грушоко"));
    QCOMPARE(_driver->cell_text(2, 2, first), QStringLiteral("грушоко"));
    QCOMPARE(_driver->cell_text(4, 0, first), QStringLiteral("груша"));
    QCOMPARE(_driver->cell_text(0, 1, _second), QStringLiteral("грушоко"));

    // One undo restores every cell on both sheets, C3's formula included, so C3's value is the
    // lower-case яблоко again.
    _driver->window.undo_stack->undo();
    QCOMPARE(_driver->cell_text(0, 0, first), QStringLiteral("Яблоко"));
    QCOMPARE(_driver->cell_text(1, 1, first), QStringLiteral("яблоня"));
    QCOMPARE(_driver->cell_formula(2, 2, first), QStringLiteral("=\"ябл\"&\"око\""));
    QCOMPARE(_driver->cell_text(2, 2, first), QStringLiteral("яблоко"));
    QCOMPARE(_driver->cell_text(0, 1, _second), QStringLiteral("Яблоко"));

    // On one sheet, with the whole cell: only what equals the text.
    _driver->window.undo_stack->clear();
    // The stack was cleared first so that the next Replace All starts from an empty history. The
    // combo then steps back from the whole-workbook entry to the one-sheet entry.
    check(QStringLiteral("Этот лист"));
    check(QStringLiteral("Ячейка целиком"));
    // type_into appends to the box, so the old search text is removed first.
    _dialog->find_box()->clear();
    type_into(_dialog->find_box(), QStringLiteral("яблоко"));
    click(QStringLiteral("Заменить все"));
    // C3 shows яблоко, but its formula is not that text: it stays.
    QCOMPARE(_dialog->status()->text(), QStringLiteral("Заменено: 1"));
    // A1's whole text equals "яблоко" when case is ignored, so it is replaced entirely by "груш".
    QCOMPARE(_driver->cell_text(0, 0, first), QStringLiteral("груш"));
    // Лист2 lies outside the searched sheet, so its B1 keeps Яблоко even though it equals the
    // text.
    QCOMPARE(_driver->cell_text(0, 1, _second), QStringLiteral("Яблоко"));
}

QTEST_MAIN(TestFindReplace)
#include "tst_findreplace.moc"
