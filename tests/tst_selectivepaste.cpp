/*
 * Checks selective paste at two levels. ReferenceRewriter::transpose_relative is called directly
 * with C3 as the copied corner, and the whole command is driven through EditingDriver. In the
 * driven tests a block is copied with Ctrl+C. A callback is registered with answer_next_modal
 * before Ctrl+Alt+V opens SelectivePasteDialog; it sets the radio button and check boxes by their
 * texts and presses "Вставить". The four target cells are then checked and restored by one undo.
 * The last test shows that foreign clipboard text and a cancelled dialog both leave the history
 * empty.
 */
#include "editingdriver.h"

#include "app/selectivepaste.h"
#include "app/selectivepastedialog.h"
#include "formula/referencerewriter.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QRadioButton>
#include <QtTest>

// "Специальная вставка…": our own block pasted with a choice of what comes along, turned if
// asked, formulas moved to where they land; one command, answered through the real dialog.
class TestSelectivePaste : public QObject
{
    Q_OBJECT

private slots:
    void references_turn_with_the_block_data();
    void references_turn_with_the_block();
    void the_dialog_pastes_what_is_chosen_data();
    void the_dialog_pastes_what_is_chosen();
    void only_our_own_block_is_pasted_specially();
};

void TestSelectivePaste::references_turn_with_the_block_data()
{
    QTest::addColumn<QString>("formula");
    QTest::addColumn<int>("to_row");
    QTest::addColumn<int>("to_col");
    QTest::addColumn<QString>("turned");

    // Copied from C3, pasted at E10: one row down becomes one column right.
    QTest::newRow("relative cell") << "=C4+D3" << 9 << 4 << "=F10+E11";
    // Rows one to three below C3 become columns F to H of row 10.
    QTest::newRow("relative range turns") << "=SUM(C4:C6)" << 9 << 4 << "=SUM(F10:H10)";
    QTest::newRow("absolute stays") << "=$A$1*2" << 9 << 4 << "=$A$1*2";
    // Half-absolute references are not turned but shifted by the paste step: E minus C is two
    // columns, so A$1 becomes C$1; row 10 minus row 3 is seven rows, so $B2 becomes $B9.
    QTest::newRow("mixed moves by the step") << "=A$1+$B2" << 9 << 4 << "=C$1+$B9";
    QTest::newRow("another sheet's cell turns too") << "=Лист2!C4" << 9 << 4 << "=Лист2!F10";
    // Two columns left of C3 would be two rows above A1.
    QTest::newRow("turned off the sheet") << "=A3+C3" << 0 << 0 << "=#REF!+A1";
}

void TestSelectivePaste::references_turn_with_the_block()
{
    QFETCH(QString, formula);
    QFETCH(int, to_row);
    QFETCH(int, to_col);
    QFETCH(QString, turned);
    // The two 2s are C3's row and column. Every row expects an engaged optional, so a reference
    // turned off the sheet gives #REF! inside the text rather than no result.
    QCOMPARE(ReferenceRewriter::transpose_relative(formula, 2, 2, to_row, to_col),
             std::optional(turned));
}

void TestSelectivePaste::the_dialog_pastes_what_is_chosen_data()
{
    QTest::addColumn<QString>("choice");
    QTest::addColumn<bool>("transpose");
    QTest::addColumn<bool>("skip_empty");
    // D5, E5, D6, E6: shown text, formula, and the look (B bold, I italic).
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QStringList>("formulas");
    QTest::addColumn<QStringList>("looks");

    // Copied A1:B2: A1 2 in bold, B1 empty, A2 =A1*3, B2 x. The target D5:E6 holds 1, b, c, d
    // in italic.
    QTest::newRow("all") << "Всё" << false << false << QStringList{"2", "", "6", "x"}
                         << QStringList{"", "", "=D5*3", ""} << QStringList{"B", "", "", ""};
    QTest::newRow("values") << "Только значения" << false << false << QStringList{"2", "", "6", "x"}
                            << QStringList{"", "", "", ""} << QStringList{"I", "I", "I", "I"};
    // Only the formula cell changes; =D5*3 is computed against D5's own 1, so D6 shows 3, and all
    // the italic stays.
    QTest::newRow("formulas") << "Только формулы" << false << false
                              << QStringList{"1", "b", "3", "d"} << QStringList{"", "", "=D5*3", ""}
                              << QStringList{"I", "I", "I", "I"};
    // Formats replace looks even where the source had none: D5 turns bold and the italic goes from
    // all four cells, while the texts stay.
    QTest::newRow("formats") << "Только форматы" << false << false
                             << QStringList{"1", "b", "c", "d"} << QStringList{"", "", "", ""}
                             << QStringList{"B", "", "", ""};
    QTest::newRow("without formats")
        << "Всё, кроме форматов" << false << false << QStringList{"2", "", "6", "x"}
        << QStringList{"", "", "=D5*3", ""} << QStringList{"I", "I", "I", "I"};
    // B1 is empty, so skipping it leaves E5 with its b and its italic.
    QTest::newRow("skipping empty cells")
        << "Всё" << false << true << QStringList{"2", "b", "6", "x"}
        << QStringList{"", "", "=D5*3", ""} << QStringList{"B", "I", "", ""};
    // A2's formula, one row below A1, lands in E5, one column right of D5.
    QTest::newRow("transposed") << "Всё" << true << false << QStringList{"2", "6", "", "x"}
                                << QStringList{"", "=D5*3", "", ""} << QStringList{"B", "", "", ""};
    // Transposed, B1 lands on D6, so skipping it keeps the c there.
    QTest::newRow("transposed values, skipping empty cells")
        << "Только значения" << true << true << QStringList{"2", "6", "c", "x"}
        << QStringList{"", "", "", ""} << QStringList{"I", "I", "I", "I"};
}

void TestSelectivePaste::the_dialog_pastes_what_is_chosen()
{
    QFETCH(QString, choice);
    QFETCH(bool, transpose);
    QFETCH(bool, skip_empty);
    QFETCH(QStringList, texts);
    QFETCH(QStringList, formulas);
    QFETCH(QStringList, looks);

    EditingDriver d;
    QVERIFY(d.shown());
    d.put(0, 0, QStringLiteral("2"));
    d.put(1, 0, QStringLiteral("=A1*3"));
    d.put(1, 1, QStringLiteral("x"));
    // A1 is made bold through the toolbar action on the current cell.
    d.press(0, 0);
    QVERIFY(d.click(d.window.bold_action));
    const QStringList before{"1", "b", "c", "d"};
    const QVector<std::pair<int, int>> target{{4, 3}, {4, 4}, {5, 3}, {5, 4}};
    for (int i = 0; i < target.size(); ++i)
        d.put(target[i].first, target[i].second, before[i]);
    // D5 to E6 is selected with a shift-click and made italic, so each format choice can be told
    // apart from the pasted bold.
    d.press(4, 3);
    d.press(5, 4, Qt::ShiftModifier);
    QVERIFY(d.click(d.window.italic_action));
    d.press(0, 0);
    d.press(1, 1, Qt::ShiftModifier);
    d.key(Qt::Key_C, Qt::ControlModifier);
    // The history is cleared after the setup so that the paste is its only entry.
    d.window.undo_stack->clear();

    // The paste lands with its top-left corner at the current cell, D5.
    d.press(4, 3);
    QString title;
    // The dialog runs its own loop, so the answer is registered before the key that opens it; any
    // other modal leaves the title empty and fails the check below.
    d.answer_next_modal([&](QWidget *modal) {
        auto *dialog = qobject_cast<SelectivePasteDialog *>(modal);
        if (!dialog)
            return;
        title = dialog->windowTitle();
        for (QRadioButton *button : dialog->findChildren<QRadioButton *>()) {
            if (button->text() == choice)
                QTest::mouseClick(button, Qt::LeftButton);
        }
        // Every check box not titled "Транспонировать" is set to skip_empty, and a box is clicked
        // only when its state differs from the wanted one.
        for (QCheckBox *box : dialog->findChildren<QCheckBox *>()) {
            const bool wanted
                = box->text() == QStringLiteral("Транспонировать") ? transpose : skip_empty;
            if (box->isChecked() != wanted)
                QTest::mouseClick(box, Qt::LeftButton);
        }
        for (QAbstractButton *button : dialog->findChild<QDialogButtonBox *>()->buttons()) {
            if (button->text() == QStringLiteral("Вставить"))
                QTest::mouseClick(button, Qt::LeftButton);
        }
    });
    d.key(Qt::Key_V, Qt::ControlModifier | Qt::AltModifier);
    QCOMPARE(title, QStringLiteral("Специальная вставка"));
    QCOMPARE(d.history(), QStringList{QStringLiteral("Специальная вставка")});
    for (int i = 0; i < target.size(); ++i) {
        const auto [row, col] = target[i];
        QCOMPARE(d.cell_text(row, col), texts[i]);
        QCOMPARE(d.cell_formula(row, col), formulas[i]);
        const StyledFormulaWidgetItem *item = d.styled(row, col);
        QVERIFY(item);
        QCOMPARE(item->styles.bold(), looks[i].contains('B'));
        QCOMPARE(item->styles.italic(), looks[i].contains('I'));
    }

    // One undo returns all four cells to their typed text, with no formula, italic and not bold.
    d.window.undo_stack->undo();
    for (int i = 0; i < target.size(); ++i) {
        const auto [row, col] = target[i];
        QCOMPARE(d.cell_text(row, col), before[i]);
        QCOMPARE(d.cell_formula(row, col), QString());
        QVERIFY(d.styled(row, col)->styles.italic());
        QVERIFY(!d.styled(row, col)->styles.bold());
    }
    d.window.undo_stack->setClean();
}

void TestSelectivePaste::only_our_own_block_is_pasted_specially()
{
    EditingDriver d;
    QVERIFY(d.shown());
    // Text from another program: a message, no dialog, nothing recorded.
    QApplication::clipboard()->setText(QStringLiteral("a\tb"));
    d.press(2, 2);
    QString text;
    QString title;
    // The message box is closed as it appears, its text and title kept for the checks below.
    test_support::close_next_message_box(&text, &title);
    d.key(Qt::Key_V, Qt::ControlModifier | Qt::AltModifier);
    QCOMPARE(title, QStringLiteral("Специальная вставка"));
    QVERIFY(text.contains(QStringLiteral("Ctrl+Shift+V")));
    QVERIFY(d.history().isEmpty());
    // The window is made active again after the box, before the block is copied.
    QVERIFY(d.activate());

    // Our block, the dialog cancelled: nothing changes.
    d.put(0, 0, QStringLiteral("5"));
    d.press(0, 0);
    d.key(Qt::Key_C, Qt::ControlModifier);
    d.press(2, 2);
    bool asked = false;
    d.answer_next_modal([&](QWidget *modal) {
        asked = qobject_cast<SelectivePasteDialog *>(modal) != nullptr;
        // Rejecting stands for Cancel: C3 stays empty and nothing is recorded.
        static_cast<QDialog *>(modal)->reject();
    });
    d.key(Qt::Key_V, Qt::ControlModifier | Qt::AltModifier);
    QVERIFY(asked);
    QVERIFY(d.history().isEmpty());
    QCOMPARE(d.cell_text(2, 2), QString());
}

QTEST_MAIN(TestSelectivePaste)
#include "tst_selectivepaste.moc"
