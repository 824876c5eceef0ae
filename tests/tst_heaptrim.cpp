// Memory of dropped workbooks goes back to the system: one trim after New, Open (whether it
// succeeds or not) and closing a sheet, and only once the sheets that the operation dropped are
// deleted.

#include "app/advancedgridoraapp.h"
#include "app/heaptrim.h"
#include "app/sheetwidget.h"
#include "sheettesthelpers.h"
#include "support/modaldialogs.h"

#include <QEvent>
#include <QPointer>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QUndoStack>
#include <QtTest>

#include <memory>

using namespace sheet_test;

class TestHeapTrim : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void one_trim_after_the_dropped_sheets_data();
    void one_trim_after_the_dropped_sheets();

private:
    QTemporaryDir _dir;
    std::unique_ptr<AdvancedGridoraApp> _window;
};

void TestHeapTrim::init()
{
    _window = std::make_unique<AdvancedGridoraApp>();
    // What the constructor's own New asked for is done before each case starts.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestHeapTrim::cleanup()
{
    HeapTrim::trim_hook_for_tests() = nullptr;
    _window.reset();
}

void TestHeapTrim::one_trim_after_the_dropped_sheets_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<bool>("sheets_go");

    QTest::newRow("New") << "new" << true;
    QTest::newRow("Open, which swaps the workbook") << "open" << true;
    QTest::newRow("Open of a file that is no workbook") << "failed open" << false;
    // The closed sheet stays for the undo that may bring it back.
    QTest::newRow("closing a sheet") << "close" << false;
}

void TestHeapTrim::one_trim_after_the_dropped_sheets()
{
    QFETCH(QString, operation);
    QFETCH(bool, sheets_go);

    AdvancedGridoraApp &window = *_window;
    const QString saved = _dir.filePath(QStringLiteral("книга.xlsx"));
    put(window.current_sheet_widget(), QStringLiteral("A1"), QStringLiteral("5"));
    window.add_new_sheet();
    QVERIFY(window._perform_save(saved));
    const QPointer<SheetWidget> first = qobject_cast<SheetWidget *>(window.tab_widget->widget(0));
    const QPointer<SheetWidget> second = qobject_cast<SheetWidget *>(window.tab_widget->widget(1));

    int trims = 0;
    bool sheets_gone_at_trim = false;
    HeapTrim::trim_hook_for_tests() = [&] {
        ++trims;
        sheets_gone_at_trim = !first && !second;
    };
    QString message;
    if (operation == QLatin1String("new")) {
        window.new_file();
    } else if (operation == QLatin1String("open")) {
        window.open_file(saved);
    } else if (operation == QLatin1String("failed open")) {
        test_support::close_next_message_box(&message);
        window.open_file(QStringLiteral(GRIDORA_SOURCE_DIR "/README.md"));
        QVERIFY(message.startsWith(QStringLiteral("Не удалось открыть файл")));
    } else {
        window.close_sheet(1);
    }
    // The event loop has not delivered the deletions yet: no trim could return their memory.
    QCOMPARE(trims, 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(trims, 1);
    QCOMPARE(sheets_gone_at_trim, sheets_go);
    QCOMPARE(!first && !second, sheets_go);
}

QTEST_MAIN(TestHeapTrim)
#include "tst_heaptrim.moc"
