/*
 * Checks that saving an xlsx workbook over an existing file leaves either the old file whole or
 * the new one whole. One test forks a child that writes a million-cell workbook over a small one
 * and kills it after a delay. It then checks that the folder holds just the one file, and checks
 * that file's bytes or contents. The other test lowers the process's file-size limit so the
 * application's save fails. It checks the message, the untouched file and the unchanged path, then
 * saves again once the limit is back.
 */
#include "app/advancedgridoraapp.h"
#include "app/sheetwidget.h"
#include "cells/styledformulawidgetitem.h"
#include "files/xlsxerror.h"
#include "files/xlsxreader.h"
#include "files/xlsxwriter.h"
#include "xlsxtesthelpers.h"

#include <QSignalBlocker>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace xlsx_test;

namespace {
// 40000 rows times 25 columns gives the million cells of write_big.
constexpr int big_rows = 40000;
constexpr int big_columns = 25;

void write_small(const QString &path)
{
    XlsxWriter writer(path, {QStringLiteral("Old")});
    writer.add_sheet(QStringLiteral("Old"));
    writer.write_text(0, 0, QStringLiteral("previous contents"));
    writer.close();
}

// A million cells: numbers, short texts and formulas, saved over `path`.
void write_big(const QString &path)
{
    XlsxWriter writer(path, {QStringLiteral("Big")});
    writer.add_sheet(QStringLiteral("Big"));
    for (int row = 0; row < big_rows; ++row) {
        for (int col = 0; col < big_columns; ++col) {
            // Columns 9 and 19 get formulas with cached values, columns 6–8 and 16–18 get texts
            // cycling through 977 values, and the rest get numbers written as text.
            if (col % 10 == 9)
                writer.write_formula(row, col, QStringLiteral("A%1*2").arg(row + 1),
                                     xlsx_test::cached(QString::number(row * 2)), CellStyles());
            else if (col % 10 >= 6)
                writer.write_text(row, col, QStringLiteral("t%1").arg(row % 977));
            else
                writer.write_text(row, col, QString::number(row * 31 + col));
        }
    }
    writer.close();
}
} // namespace

class TestSaveFaults : public QObject
{
    Q_OBJECT

private slots:
    void killed_during_save_data();
    void killed_during_save();
    void full_file_system();
};

void TestSaveFaults::killed_during_save_data()
{
    QTest::addColumn<int>("delay_ms");
    QTest::newRow("10 ms") << 10;
    QTest::newRow("100 ms") << 100;
    QTest::newRow("500 ms") << 500;
    // A negative delay means the child is never killed and runs the save to its end.
    QTest::newRow("left to finish") << -1;
}

void TestSaveFaults::killed_during_save()
{
    QFETCH(int, delay_ms);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("book.xlsx"));
    write_small(path);
    const QByteArray before = file_bytes(path);

    // fork returns 0 in the child and the child's pid in the parent; a negative value means no
    // child was made.
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        try {
            // The child leaves through _exit, so its copy of the test program runs no destructors
            // or exit handlers; its status alone tells the parent how the save ended.
            write_big(path);
        } catch (const XlsxError &) {
            ::_exit(1);
        }
        ::_exit(0);
    }
    if (delay_ms >= 0) {
        ::usleep(useconds_t(delay_ms) * 1000);
        ::kill(child, SIGKILL);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);

    // A killed or finished save must leave no temporary or partial file beside the workbook.
    QCOMPARE(folder_entries(dir.path()), QStringList{QStringLiteral("book.xlsx")});
    // A killed child must have left the old bytes exactly; a child that exited must have written
    // the complete new workbook.
    if (WIFSIGNALED(status)) {
        QCOMPARE(file_bytes(path), before);
    } else {
        // A save that ran to its end replaced the file whole.
        QCOMPARE(WEXITSTATUS(status), 0);
        const WorkbookData workbook = XlsxReader::read(path);
        QCOMPARE(workbook.sheets.at(0).row_count, big_rows);
        QCOMPARE(workbook.sheets.at(0).value(big_rows - 1, 9),
                 QStringLiteral("=A%1*2").arg(big_rows));
    }
    // At 10 ms the child must still have been writing a million cells, so the kill has to be what
    // ended it.
    if (delay_ms == 10)
        QVERIFY(WIFSIGNALED(status));
}

void TestSaveFaults::full_file_system()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("book.xlsx"));
    write_small(path);
    const QByteArray before = file_bytes(path);

    AdvancedGridoraApp window;
    window.current_file_path = QStringLiteral("/earlier.xlsx");
    SheetWidget *sheet = window.current_sheet_widget();
    {
        // Blocking the sheet's signals keeps the 104,000 setItem calls from emitting any of the
        // sheet's signals.
        const QSignalBlocker blocker(sheet);
        sheet->setRowCount(4000);
        for (int row = 0; row < 4000; ++row)
            for (int col = 0; col < 26; ++col)
                sheet->setItem(
                    row, col,
                    new StyledFormulaWidgetItem(QStringLiteral("text %1").arg(row * col)));
    }

    // Files may grow to 64 KB only; the new workbook needs more, the old one fits.
    struct rlimit saved;
    QVERIFY(::getrlimit(RLIMIT_FSIZE, &saved) == 0);
    struct rlimit limited = saved;
    // Only the soft limit is lowered, within the hard one, so the saved limit can be set back
    // below.
    limited.rlim_cur = 64 * 1024;
    // With SIGXFSZ ignored, a write past the limit fails with an error instead of ending the
    // process.
    const auto previous_handler = std::signal(SIGXFSZ, SIG_IGN);
    QVERIFY(::setrlimit(RLIMIT_FSIZE, &limited) == 0);
    QString message;
    // Records the text of the next message box and closes it, so the failing save does not wait on
    // a dialog.
    close_next_message_box(&message);
    window._perform_save(path);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous_handler);

    QVERIFY2(message.startsWith(QStringLiteral("Не удалось сохранить файл:\n")),
             qPrintable(message));
    QVERIFY2(message.contains(QStringLiteral("Прежний файл не изменён")), qPrintable(message));
    QCOMPARE(file_bytes(path), before);
    QCOMPARE(folder_entries(dir.path()), QStringList{QStringLiteral("book.xlsx")});
    // A failed save leaves the window's file path as it was.
    QCOMPARE(window.current_file_path, QStringLiteral("/earlier.xlsx"));

    // With room again the same save goes through.
    window._perform_save(path);
    QCOMPARE(window.current_file_path, path);
    // The last cell, row 3999 and column 25, holds "text " followed by 3999*25 = 99975.
    QCOMPARE(XlsxReader::read(path).sheets.at(0).value(3999, 25), QStringLiteral("text 99975"));
}

QTEST_MAIN(TestSaveFaults)
#include "tst_savefaults.moc"
