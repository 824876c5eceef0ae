// Opening keeps the old workbook whole until the new one is complete: a failure at any step or a
// cancel leaves the window as it was; a cancelled save leaves the old file as it was; sheets that
// are gone are freed.

#include "app/advancedgridoraapp.h"
#include "app/fileprogress.h"
#include "app/sheetwidget.h"
#include "app/workbookfiles.h"
#include "files/xlsxerror.h"
#include "sheettesthelpers.h"
#include "support/modaldialogs.h"
#include "support/testfiles.h"

#include <QAbstractButton>
#include <QAction>
#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUndoStack>

#include <functional>
#include <memory>
#include <new>

using namespace sheet_test;
using namespace test_support;

namespace {
// Everything of the window that an open may change.
struct Snapshot
{
    QVector<QWidget *> pages;
    QStringList tabs;
    int current = -1;
    QString path;
    QString title;
    int sheet_count = 0;
    int history = 0;
    int history_index = 0;
    bool recalculating = false;
    QStringList cells;

    static Snapshot of(const AdvancedGridoraApp &window)
    {
        Snapshot state;
        for (int i = 0; i < window.tab_widget->count(); ++i) {
            state.pages.append(window.tab_widget->widget(i));
            state.tabs.append(window.tab_widget->tabText(i));
            const auto *sheet = qobject_cast<SheetWidget *>(window.tab_widget->widget(i));
            for (const char *cell : {"A1", "B1", "A2"})
                state.cells.append(shown(sheet, QLatin1String(cell)));
        }
        state.current = window.tab_widget->currentIndex();
        state.path = window.current_file_path;
        state.title = window.windowTitle();
        state.sheet_count = window.sheet_count;
        state.history = window.undo_stack->count();
        state.history_index = window.undo_stack->index();
        state.recalculating = window._is_recalculating;
        return state;
    }

    bool operator==(const Snapshot &other) const
    {
        return pages == other.pages && tabs == other.tabs && current == other.current
               && path == other.path && title == other.title && sheet_count == other.sheet_count
               && history == other.history && history_index == other.history_index
               && recalculating == other.recalculating && cells == other.cells;
    }
};

// Runs `action` (New or Open), answering "Не сохранять" when the window asks about unsaved
// changes. `then` arms the answer to the dialog after the question, once the question is answered,
// so that the two answers never take each other's dialog. Any other dialog in the question's place
// is rejected, failing the test rather than leaving it waiting.
void discarding_changes(AdvancedGridoraApp &window,
                        const std::function<void()> &action,
                        const std::function<void()> &then = {})
{
    if (window.undo_stack->isClean()) {
        if (then)
            then();
        action();
        return;
    }
    auto asked = std::make_shared<bool>(false);
    QPointer<QTimer> watch = answer_next_modal([asked, then](QWidget *dialog) {
        auto *box = qobject_cast<QMessageBox *>(dialog);
        if (!box || !box->button(QMessageBox::Discard)) {
            if (auto *other = qobject_cast<QDialog *>(dialog))
                other->reject();
            return;
        }
        *asked = true;
        if (then)
            then();
        box->button(QMessageBox::Discard)->click();
    });
    action();
    if (!*asked)
        delete watch.data();
    QVERIFY(*asked);
}

void free_deleted_sheets()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Presses Cancel in the progress dialog as soon as it shows a value past `after`.
class CancelProgress
{
public:
    explicit CancelProgress(int after = -1)
    {
        QObject::connect(&_poll, &QTimer::timeout, &_poll, [this, after] {
            auto *dialog = qobject_cast<QProgressDialog *>(QApplication::activeModalWidget());
            if (dialog && dialog->value() > after && !dialog->wasCanceled()) {
                _seen_label = dialog->labelText();
                _seen_value = dialog->value();
                dialog->cancel();
            }
        });
        _poll.start(0);
    }
    const QString &label() const { return _seen_label; }
    int value() const { return _seen_value; }

private:
    QTimer _poll;
    QString _seen_label;
    int _seen_value = -1;
};
} // namespace

class TestOpenFailures : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void failure_at_any_stage_changes_nothing_data();
    void failure_at_any_stage_changes_nothing();
    void cancel_on_open_changes_nothing();
    void cancel_while_recalculating_changes_nothing();
    void cancel_on_save_keeps_old_file();
    void progress_shows_nothing_for_a_hidden_window();

    void replaced_sheets_are_freed_data();
    void replaced_sheets_are_freed();
    void closed_sheet_lives_while_a_command_needs_it();

private:
    // A workbook of two sheets (Числа: 300 rows of numbers and formulas; Итог: a formula reading
    // the other sheet) saved by a window of its own.
    QString write_workbook(int rows = 300);
    void fill_old_workbook();

    std::unique_ptr<QTemporaryDir> _dir;
    std::unique_ptr<AdvancedGridoraApp> _window;
};

void TestOpenFailures::init()
{
    _dir = std::make_unique<QTemporaryDir>();
    _window = std::make_unique<AdvancedGridoraApp>();
}

void TestOpenFailures::cleanup()
{
    WorkbookFiles::open_fault_for_tests() = nullptr;
    FileProgress::delay_ms() = 500;
    _window.reset();
    _dir.reset();
}

QString TestOpenFailures::write_workbook(int rows)
{
    AdvancedGridoraApp writer;
    SheetWidget *numbers = writer.current_sheet_widget();
    writer.tab_widget->setTabText(0, QStringLiteral("Числа"));
    {
        const QSignalBlocker blocker(numbers);
        numbers->setRowCount(rows);
        for (int row = 0; row < rows; ++row) {
            numbers->setItem(row, 0, new StyledFormulaWidgetItem(QString::number(row)));
            numbers->setItem(row, 1,
                             new StyledFormulaWidgetItem(QStringLiteral("=A%1*2").arg(row + 1)));
        }
    }
    SheetWidget *total = writer.add_new_sheet(QStringLiteral("Итог"));
    put(total, QStringLiteral("A1"), QStringLiteral("=Числа!B%1+Числа!A2").arg(rows));
    const QString path = _dir->filePath(QStringLiteral("new.xlsx"));
    writer._perform_save(path);
    return path;
}

// A workbook with a file, two tabs, an edit on the stack and the second tab current.
void TestOpenFailures::fill_old_workbook()
{
    SheetWidget *first = _window->current_sheet_widget();
    put(first, QStringLiteral("A1"), QStringLiteral("4"));
    put(first, QStringLiteral("B1"), QStringLiteral("=A1*2"));
    _window->add_new_sheet(QStringLiteral("Second"));
    _window->current_file_path = _dir->filePath(QStringLiteral("old.xlsx"));
    _window->setWindowTitle(_window->current_file_path + QStringLiteral(" - Gridora v10.2"));
    _window->undo_stack->undo();
}

void TestOpenFailures::failure_at_any_stage_changes_nothing_data()
{
    QTest::addColumn<int>("stage");
    QTest::addColumn<bool>("out_of_memory");
    QTest::addColumn<QString>("sentence");

    using Stage = WorkbookFiles::OpenStage;
    QTest::newRow("memory runs out after the read")
        << int(Stage::read) << true << QStringLiteral("Не хватает памяти.");
    QTest::newRow("memory runs out making the items")
        << int(Stage::items) << true << QStringLiteral("Не хватает памяти.");
    QTest::newRow("memory runs out recalculating")
        << int(Stage::recalculation) << true << QStringLiteral("Не хватает памяти.");
    QTest::newRow("a file error while recalculating")
        << int(Stage::recalculation) << false << QStringLiteral("сломано");
}

void TestOpenFailures::failure_at_any_stage_changes_nothing()
{
    QFETCH(int, stage);
    QFETCH(bool, out_of_memory);
    QFETCH(QString, sentence);
    const QString path = write_workbook();
    fill_old_workbook();
    const Snapshot before = Snapshot::of(*_window);

    QVector<QPointer<SheetWidget>> made;
    WorkbookFiles::open_fault_for_tests() = [&](WorkbookFiles::OpenStage reached) {
        if (reached == WorkbookFiles::OpenStage::items && !made.isEmpty())
            return;
        // The sheets made so far, to see that none outlives the failure.
        for (QWidget *widget : QApplication::allWidgets())
            if (auto *sheet = qobject_cast<SheetWidget *>(widget))
                if (!before.pages.contains(sheet))
                    made.append(sheet);
        if (int(reached) != stage)
            return;
        if (out_of_memory)
            throw std::bad_alloc();
        throw XlsxError(QStringLiteral("сломано"));
    };
    QString text;
    discarding_changes(
        *_window, [&] { _window->open_file(path); }, [&text] { close_next_message_box(&text); });

    QCOMPARE(text, QStringLiteral("Не удалось открыть файл:\n") + sentence);
    QVERIFY(Snapshot::of(*_window) == before);
    QVERIFY(!QApplication::overrideCursor());
    free_deleted_sheets();
    QCOMPARE(made.isEmpty(), stage == int(WorkbookFiles::OpenStage::read));
    for (const QPointer<SheetWidget> &sheet : made)
        QVERIFY(!sheet);

    // The editor still records edits and computes formulas, and the history goes on from where
    // it was.
    WorkbookFiles::open_fault_for_tests() = nullptr;
    _window->undo_stack->redo();
    auto *first = qobject_cast<SheetWidget *>(_window->tab_widget->widget(0));
    QCOMPARE(shown(first, QStringLiteral("B1")), QStringLiteral("8"));
    put(first, QStringLiteral("A1"), QStringLiteral("5"));
    QCOMPARE(shown(first, QStringLiteral("B1")), QStringLiteral("10"));
    QCOMPARE(_window->undo_stack->count(), 3);

    // The same file opens once nothing fails.
    discarding_changes(*_window, [&] { _window->open_file(path); });
    QCOMPARE(_window->tab_widget->count(), 2);
    QCOMPARE(_window->current_file_path, path);
    QCOMPARE(_window->undo_stack->count(), 0);
    auto *total = qobject_cast<SheetWidget *>(_window->tab_widget->widget(1));
    QCOMPARE(shown(total, QStringLiteral("A1")), QStringLiteral("599"));
}

void TestOpenFailures::cancel_on_open_changes_nothing()
{
    const QString path = write_workbook();
    fill_old_workbook();
    _window->show();
    QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
    const Snapshot before = Snapshot::of(*_window);
    FileProgress::delay_ms() = 0;

    CancelProgress cancel;
    discarding_changes(*_window, [&] { _window->open_file(path); });

    QCOMPARE(cancel.label(), QStringLiteral("Открытие книги…"));
    QVERIFY(Snapshot::of(*_window) == before);
    QVERIFY(!QApplication::activeModalWidget());
    QVERIFY(!QApplication::overrideCursor());

    // Left alone, the same open replaces the workbook, its tabs named and shown.
    FileProgress::delay_ms() = 500;
    discarding_changes(*_window, [&] { _window->open_file(path); });
    QCOMPARE(_window->tab_widget->count(), 2);
    QCOMPARE(_window->tab_widget->tabText(0), QStringLiteral("Числа"));
    QCOMPARE(_window->tab_widget->tabText(1), QStringLiteral("Итог"));
    QVERIFY(_window->tab_widget->tabBar()->isVisible());
    QVERIFY(_window->tab_widget->currentWidget()->isVisible());
}

void TestOpenFailures::cancel_while_recalculating_changes_nothing()
{
    // Enough formulas for the bar to move while they are computed.
    const QString path = write_workbook(5000);
    fill_old_workbook();
    _window->show();
    QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
    const Snapshot before = Snapshot::of(*_window);
    FileProgress::delay_ms() = 0;

    // Past the reading and the items, the bar belongs to the recalculation.
    CancelProgress cancel(950);
    discarding_changes(*_window, [&] { _window->open_file(path); });

    QVERIFY2(cancel.value() > 950 && cancel.value() < 1000,
             qPrintable(QString::number(cancel.value())));
    QVERIFY(Snapshot::of(*_window) == before);
    QVERIFY(!QApplication::activeModalWidget());
    QVERIFY(!QApplication::overrideCursor());

    // The edits that follow are still recorded and computed.
    SheetWidget *first = _window->current_sheet_widget();
    put(first, QStringLiteral("C1"), QStringLiteral("=2*21"));
    QCOMPARE(shown(first, QStringLiteral("C1")), QStringLiteral("42"));
}

void TestOpenFailures::cancel_on_save_keeps_old_file()
{
    const QString path = write_workbook();
    _window->open_file(path);
    const QByteArray old_bytes = file_bytes(path);
    put(_window->current_sheet_widget(), QStringLiteral("C1"), QStringLiteral("новое"));
    const QString other = _dir->filePath(QStringLiteral("other.xlsx"));
    _window->show();
    QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
    FileProgress::delay_ms() = 0;

    for (const QString &target : {path, other}) {
        CancelProgress cancel;
        _window->_perform_save(target);
        QCOMPARE(cancel.label(), QStringLiteral("Сохранение книги…"));
    }
    QCOMPARE(file_bytes(path), old_bytes);
    QVERIFY(!QFile::exists(other));
    QCOMPARE(QDir(_dir->path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
    QCOMPARE(_window->current_file_path, path);
    QVERIFY(_window->status_bar->currentMessage().isEmpty());
}

void TestOpenFailures::progress_shows_nothing_for_a_hidden_window()
{
    const QString path = write_workbook();
    FileProgress::delay_ms() = 0;
    CancelProgress cancel;
    _window->open_file(path);
    _window->_perform_save(path);
    QVERIFY(cancel.label().isEmpty());
    QCOMPARE(_window->current_file_path, path);
    QCOMPARE(_window->tab_widget->tabText(0), QStringLiteral("Числа"));
}

void TestOpenFailures::replaced_sheets_are_freed_data()
{
    QTest::addColumn<bool>("by_open");
    QTest::newRow("New") << false;
    QTest::newRow("Open") << true;
}

void TestOpenFailures::replaced_sheets_are_freed()
{
    QFETCH(bool, by_open);
    const QString path = write_workbook();
    QPointer<SheetWidget> first = _window->current_sheet_widget();
    put(first, QStringLiteral("A1"), QStringLiteral("1"));
    QPointer<SheetWidget> added = _window->add_new_sheet();
    QPointer<SheetWidget> closed = _window->add_new_sheet();
    _window->close_sheet(2);

    discarding_changes(*_window, [&] {
        if (by_open)
            _window->open_file(path);
        else
            _window->new_file();
    });
    free_deleted_sheets();

    QVERIFY(!first);
    QVERIFY(!added);
    QVERIFY(!closed);
    QCOMPARE(_window->tab_widget->count(), by_open ? 2 : 1);
}

void TestOpenFailures::closed_sheet_lives_while_a_command_needs_it()
{
    QPointer<SheetWidget> edited = _window->add_new_sheet();
    QPointer<SheetWidget> untouched = _window->add_new_sheet();
    put(edited, QStringLiteral("A1"), QStringLiteral("1"));

    // Each closing is a command on the stack that needs its sheet to undo.
    _window->close_sheet(2);
    _window->close_sheet(1);
    free_deleted_sheets();
    QCOMPARE(_window->tab_widget->count(), 1);
    QVERIFY(untouched);
    QVERIFY(edited);

    _window->undo_stack->undo();
    QCOMPARE(_window->tab_widget->widget(1), edited.data());
    QCOMPARE(shown(edited, QStringLiteral("A1")), QStringLiteral("1"));
    _window->undo_stack->undo();
    QCOMPARE(_window->tab_widget->widget(2), untouched.data());
    // The edit's command still acts on its sheet.
    _window->undo_stack->undo();
    QCOMPARE(shown(edited, QStringLiteral("A1")), QString());

    // Redone, the closings take both out again; shown or not, they live while the stack holds
    // their commands.
    for (int i = 0; i < 3; ++i)
        _window->undo_stack->redo();
    free_deleted_sheets();
    QCOMPARE(_window->tab_widget->count(), 1);
    QVERIFY(untouched);
    QVERIFY(edited);

    // New clears the history: nothing refers to them any more.
    discarding_changes(*_window, [&] { _window->new_file(); });
    free_deleted_sheets();
    QVERIFY(!edited);
    QVERIFY(!untouched);
    QCOMPARE(_window->tab_widget->count(), 1);
}

QTEST_MAIN(TestOpenFailures)
#include "tst_openfailures.moc"
