/*
 * Runs fill down, sort and replace all on a 40-row sheet in an EditingDriver window, each with and
 * without Cancel. Each run hooks OperationProgress::watch_for_tests to record the progress
 * dialog's labels, its visibility and its Cancel button. When asked, the hook also cancels the
 * dialog. The test then checks the undo history and the cells. init saves the delay and sets it to
 * zero, and cleanup puts it back and clears the hook, so other tests keep the normal behaviour.
 */
#include "editingdriver.h"

#include "app/findreplacedialog.h"
#include "app/namebox.h"
#include "app/operationprogress.h"
#include "app/sortdialog.h"

#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QtTest>

// Fill, sort and replace all show their progress once they last past a delay (made nothing here,
// so that every run counts as long), and Cancel, offered while the cells are only read, leaves
// the sheet as it was.
class TestLongOperations : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void a_long_operation_shows_its_progress_data();
    void a_long_operation_shows_its_progress();

private:
    // Holds the delay found in init, so cleanup can restore it.
    int _delay = 0;
};

void TestLongOperations::init()
{
    // delay_ms returns a reference that can be assigned to. Zero makes every run count as long.
    _delay = OperationProgress::delay_ms();
    OperationProgress::delay_ms() = 0;
}

void TestLongOperations::cleanup()
{
    OperationProgress::delay_ms() = _delay;
    OperationProgress::watch_for_tests() = nullptr;
}

void TestLongOperations::a_long_operation_shows_its_progress_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<QString>("history");

    // The history column is the undo entry each run should leave. An empty one means a cancelled
    // run leaves nothing in the history.
    QTest::newRow("fill") << "fill"
                          << "Заполнение…" << false << "Заполнить вниз";
    QTest::newRow("fill cancelled") << "fill"
                                    << "Заполнение…" << true << "";
    QTest::newRow("sort") << "sort"
                          << "Сортировка…" << false << "Сортировка";
    QTest::newRow("sort cancelled") << "sort"
                                    << "Сортировка…" << true << "";
    QTest::newRow("replace all") << "replace"
                                 << "Замена…" << false << "Заменить все";
    QTest::newRow("replace all cancelled") << "replace"
                                           << "Замена…" << true << "";
}

void TestLongOperations::a_long_operation_shows_its_progress()
{
    QFETCH(QString, operation);
    QFETCH(QString, label);
    QFETCH(bool, cancel);
    QFETCH(QString, history);

    EditingDriver d;
    QVERIFY(d.shown());
    const int rows = 40;
    QStringList before;
    for (int row = 0; row < rows; ++row) {
        // The rows are filled in reverse: row 0 holds "Item 40" and row 39 holds "Item 1".
        before.append(QStringLiteral("Item %1").arg(rows - row));
        d.put(row, 0, before.last());
    }
    // With =A1 in B1, filling B1:B40 down gives B40 the formula =A40, which shows "Item 1".
    d.put(0, 1, QStringLiteral("=A1"));

    QStringList labels;
    bool shown = false;
    bool cancellable = false;
    // The hook is called for each progress step. Its lambda captures by reference, so the locals
    // here collect what it sees.
    OperationProgress::watch_for_tests() = [&](QProgressDialog *dialog) {
        labels.append(dialog->labelText());
        // This is an OR over all steps, so one visible step is enough.
        shown = shown || dialog->isVisible();
        // The first step of an operation reads cells: it may still be cancelled.
        if (labels.size() == 1)
            cancellable = dialog->findChild<QPushButton *>() != nullptr;
        // The wasCanceled check makes the hook cancel only once, even though it runs for every
        // later step.
        if (cancel && !dialog->wasCanceled())
            dialog->cancel();
    };

    if (operation == QLatin1String("fill")) {
        d.window.findChild<NameBox *>()->go_to(QStringLiteral("B1:B%1").arg(rows));
        d.key(Qt::Key_D, Qt::ControlModifier);
    } else if (operation == QLatin1String("sort")) {
        d.window.findChild<NameBox *>()->go_to(QStringLiteral("A1:A%1").arg(rows));
        // The answer is set up before the sort action is triggered, since the sort dialog is modal
        // and blocks until it is answered.
        d.answer_next_modal([](QWidget *modal) {
            for (QPushButton *button : modal->findChildren<QPushButton *>()) {
                if (button->text() == QStringLiteral("Сортировать"))
                    QTest::mouseClick(button, Qt::LeftButton);
            }
        });
        for (QAction *action : d.window.findChildren<QAction *>()) {
            if (action->text() == QStringLiteral("Сортировка…"))
                action->trigger();
        }
    } else {
        d.press(0, 0);
        d.key(Qt::Key_H, Qt::ControlModifier);
        auto *dialog = d.window.findChild<FindReplaceDialog *>();
        QVERIFY(dialog);
        const auto boxes = dialog->findChildren<QLineEdit *>();
        QVERIFY(boxes.size() >= 2);
        // The first box is the search text and the second is the replacement, so "Item 40" becomes
        // "Step 40".
        QTest::keyClicks(boxes.at(0), QStringLiteral("Item"));
        QTest::keyClicks(boxes.at(1), QStringLiteral("Step"));
        for (QPushButton *button : dialog->findChildren<QPushButton *>()) {
            if (button->text() == QStringLiteral("Заменить все"))
                QTest::mouseClick(button, Qt::LeftButton);
        }
        dialog->close();
    }

    QVERIFY(!labels.isEmpty());
    QCOMPARE(labels.first(), label);
    QVERIFY(shown);
    QVERIFY(cancellable);
    // A cancelled run must leave the undo history empty.
    QCOMPARE(d.history(), history.isEmpty() ? QStringList() : QStringList{history});
    QStringList after;
    for (int row = 0; row < rows; ++row)
        after.append(d.cell_text(row, 0));
    if (cancel) {
        QCOMPARE(after, before);
        // B40 stays empty when cancelled. For sort and replace it was empty already.
        QCOMPARE(d.cell_text(rows - 1, 1), QString());
    } else if (operation == QLatin1String("fill")) {
        QCOMPARE(d.cell_formula(rows - 1, 1), QStringLiteral("=A%1").arg(rows));
        QCOMPARE(d.cell_text(rows - 1, 1), QStringLiteral("Item 1"));
    } else if (operation == QLatin1String("sort")) {
        // Texts in their order as texts: Item 10 before Item 2.
        QCOMPARE(after.first(), QStringLiteral("Item 1"));
        QCOMPARE(after.at(1), QStringLiteral("Item 10"));
        QCOMPARE(after.last(), QStringLiteral("Item 9"));
    } else {
        QCOMPARE(after.first(), QStringLiteral("Step 40"));
        QCOMPARE(after.last(), QStringLiteral("Step 1"));
    }
    // This marks the stack clean, as after a save, so the window has no unsaved changes when d
    // goes away.
    d.window.undo_stack->setClean();
}

QTEST_MAIN(TestLongOperations)
#include "tst_longoperations.moc"
