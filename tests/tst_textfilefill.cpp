#include "app/advancedgridoraapp.h"
#include "app/sheetlayoutview.h"
#include "app/sheetwidget.h"
#include "app/textfilefill.h"
#include "app/workbookfiles.h"
#include "cells/styledformulawidgetitem.h"
#include "files/csvformat.h"
#include "files/csvreader.h"
#include "sheettesthelpers.h"
#include "shownwindowtitle.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

// A text file is opened while it is read: the reader hands on its rows a piece of the file at a
// time from a second thread, and the sheet grows and takes their items as they come, made on
// either thread. Whatever the pieces and whoever makes the items, the window must hold exactly
// what the reader reads from the whole file at once.
class TestTextFileFill : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void window_holds_what_the_reader_reads_data();
    void window_holds_what_the_reader_reads();
    void formulas_compute_after_the_open_data();
    void formulas_compute_after_the_open();
    void a_failure_in_a_late_piece_keeps_the_workbook_data();
    void a_failure_in_a_late_piece_keeps_the_workbook();

private:
    QString write(const QString &name, const QByteArray &bytes);

    std::unique_ptr<QTemporaryDir> _dir;
    std::unique_ptr<AdvancedGridoraApp> _window;
};

namespace {

// `count` lines made by `line(i)`.
QByteArray lines(int count, const std::function<QByteArray(int)> &line)
{
    QByteArray bytes;
    for (int i = 0; i < count; ++i)
        bytes += line(i);
    return bytes;
}

QByteArray short_line(int i)
{
    return QByteArray::number(i) + ";ab\n";
}

QByteArray long_line(int i)
{
    return QByteArray::number(i) + ";" + QByteArray(240, char('a' + i % 26)) + "\n";
}

CsvFormat semicolons()
{
    CsvFormat format;
    format.encoding = CsvFormat::Encoding::utf8;
    format.separator = QLatin1Char(';');
    format.decimal = QLatin1Char(',');
    return format;
}

QString number_format(const CellStyles &styles)
{
    return styles.value(CellStyles::number_format_key).toString();
}

} // namespace

QString TestTextFileFill::write(const QString &name, const QByteArray &bytes)
{
    const QString path = _dir->filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QString();
    return path;
}

void TestTextFileFill::init()
{
    _dir = std::make_unique<QTemporaryDir>();
    _window = std::make_unique<AdvancedGridoraApp>();
}

void TestTextFileFill::cleanup()
{
    TextFileFill::making_for_tests() = TextFileFill::Making::balanced;
    _window.reset();
    _dir.reset();
}

void TestTextFileFill::window_holds_what_the_reader_reads_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("making");

    // The reader hands on a piece per megabyte of the file.
    const QByteArray wide_row = "w" + QByteArray(";1").repeated(39) + "\n";
    const QList<std::pair<const char *, QByteArray>> files = {
        // The sheet's first growth guesses from the first piece: too many rows here, too few in
        // the next file, which then grows as its rows come.
        {"short rows, then long ones", lines(120000, short_line) + lines(2000, long_line)},
        {"long rows, then short ones", lines(5000, long_line) + lines(120000, short_line)},
        // Wider than the sheet's 26 columns only after several pieces.
        {"a wide row late", lines(120000, short_line) + wide_row + lines(10, short_line)},
        // Number formats first met in a later piece add styles then.
        {"dates and percentages late", lines(120000, short_line)
                                           + lines(1000,
                                                   [](int i) {
                                                       return QByteArray::number(i % 28 + 1)
                                                              + ".12.2025;"
                                                              + QByteArray::number(i % 100)
                                                              + "%;1 250,5"
                                                              + QByteArray::number(i % 10) + "\n";
                                                   })},
        // Fields with line breaks inside, cut by the pieces' ends.
        {"quoted line breaks across pieces", lines(45000,
                                                   [](int i) {
                                                       return "\"line " + QByteArray::number(i)
                                                              + "\r\nnext line\";"
                                                              + QByteArray::number(i) + "\n";
                                                   })},
        {"blank lines between and at the end",
         lines(120000, [](int i) { return i % 7 ? short_line(i) : QByteArray("\n"); }) + "\n\n\n"},
        {"fewer rows than a sheet's least", lines(10, short_line)},
        {"nothing but a line end", QByteArray("\n")},
    };
    const QList<std::pair<const char *, TextFileFill::Making>> makings = {
        {"items made by the reading thread", TextFileFill::Making::reading_thread},
        {"items made by the window's thread", TextFileFill::Making::this_thread},
    };
    for (const auto &file : files) {
        for (const auto &making : makings) {
            QTest::addRow("%s; %s", file.first, making.first) << file.second << int(making.second);
        }
    }
}

void TestTextFileFill::window_holds_what_the_reader_reads()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, making);

    const QString path = write(QStringLiteral("данные.csv"), bytes);
    QVERIFY(!path.isEmpty());
    const CsvFormat format = semicolons();
    const WorkbookData expected = CsvReader::read(path, format);
    const SheetData &read = expected.sheets.first();

    TextFileFill::making_for_tests() = TextFileFill::Making(making);
    QString failure;
    QVERIFY2(WorkbookFiles::open_quietly(*_window, path, &failure, nullptr, &format),
             qPrintable(failure));
    SheetWidget *sheet = _window->current_sheet_widget();
    QVERIFY(sheet);
    QCOMPARE(_window->tab_widget->tabText(0), QStringLiteral("данные"));
    QCOMPARE(sheet->rowCount(), std::max(50, read.row_count));
    QCOMPARE(sheet->columnCount(), std::max(26, read.column_count));
    // Sized as a workbook's sheet with no sizes of its own.
    QCOMPARE(sheet->rowHeight(read.row_count / 2), SheetLayoutView::standard_row_pixels());
    QCOMPARE(sheet->columnWidth(1), SheetLayoutView::standard_column_pixels());

    int items = 0;
    for (int row = 0; row < sheet->rowCount(); ++row) {
        for (int col = 0; col < sheet->columnCount(); ++col) {
            const QString value = read.value(row, col);
            const int style = read.style_rows.value(row).value(col) - 1;
            QTableWidgetItem *item = sheet->item(row, col);
            if (value.isNull() && style < 0) {
                QVERIFY2(!item, qPrintable(QStringLiteral("an item at %1,%2").arg(row).arg(col)));
                continue;
            }
            auto *styled = dynamic_cast<StyledFormulaWidgetItem *>(item);
            QVERIFY2(styled, qPrintable(QStringLiteral("no item at %1,%2").arg(row).arg(col)));
            ++items;
            if (styled->shown_text() != value || styled->tableWidget() != sheet)
                QFAIL(qPrintable(QStringLiteral("%1,%2 holds \"%3\", not \"%4\"")
                                     .arg(row)
                                     .arg(col)
                                     .arg(styled->shown_text(), value)));
            const QString expected_format
                = style < 0 ? QString() : number_format(read.styles.at(style));
            QCOMPARE(number_format(styled->styles), expected_format);
        }
    }
    QVERIFY(items > 0 || bytes.trimmed().isEmpty());
}

// The first calculation after the open skips looking for formulas in a file without any: one in
// the file, or one typed afterwards, must compute all the same.
void TestTextFileFill::formulas_compute_after_the_open_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");

    // The file's last two rows are the sheet's rows 30001 and 30002.
    QTest::newRow("a formula in the file")
        << QByteArray("2;=A30001*2\n3;=A30002+B30001\n") << QString() << "4;7";
    QTest::newRow("a formula typed into a file without one")
        << QByteArray("2;x\n3;y\n") << "=A30001*A30002"
        << "6;10";
    QTest::newRow("a formula typed into a file with one")
        << QByteArray("2;=A30001+1\n3;y\n") << "=B30001*A30002"
        << "9;15";
}

void TestTextFileFill::formulas_compute_after_the_open()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, typed);
    QFETCH(QString, shown);

    const QString path = write(QStringLiteral("формулы.csv"), lines(30000, short_line) + bytes);
    QVERIFY(!path.isEmpty());
    const CsvFormat format = semicolons();
    QString failure;
    QVERIFY2(WorkbookFiles::open_quietly(*_window, path, &failure, nullptr, &format),
             qPrintable(failure));
    SheetWidget *sheet = _window->current_sheet_widget();
    if (typed.isEmpty()) {
        QCOMPARE(sheet_test::shown(sheet, QStringLiteral("B30001")) + ";"
                     + sheet_test::shown(sheet, QStringLiteral("B30002")),
                 shown);
        return;
    }
    sheet_test::put(sheet, QStringLiteral("C1"), typed);
    const QString first = sheet_test::shown(sheet, QStringLiteral("C1"));
    // An edit of a cell it reads recalculates it.
    sheet_test::put(sheet, QStringLiteral("A30002"), QStringLiteral("5"));
    QCOMPARE(first + ";" + sheet_test::shown(sheet, QStringLiteral("C1")), shown);
}

void TestTextFileFill::a_failure_in_a_late_piece_keeps_the_workbook_data()
{
    QTest::addColumn<int>("making");

    QTest::newRow("items made by the reading thread") << int(TextFileFill::Making::reading_thread);
    QTest::newRow("items made by the window's thread") << int(TextFileFill::Making::this_thread);
}

void TestTextFileFill::a_failure_in_a_late_piece_keeps_the_workbook()
{
    QFETCH(int, making);

    // Several pieces read and filled before a field too long for a cell.
    const QString path = write(QStringLiteral("длинное.csv"), lines(120000, short_line) + "x;"
                                                                  + QByteArray(40000, 'y') + "\n"
                                                                  + lines(10, short_line));
    QVERIFY(!path.isEmpty());
    _window->current_sheet_widget()->setItem(0, 0,
                                             new StyledFormulaWidgetItem(QStringLiteral("kept")));
    const QString title = shown_window_title(_window.get());

    TextFileFill::making_for_tests() = TextFileFill::Making(making);
    const CsvFormat format = semicolons();
    QString failure;
    QVERIFY(!WorkbookFiles::open_quietly(*_window, path, &failure, nullptr, &format));
    QVERIFY2(failure.contains(QStringLiteral("строке 120 001 ")), qPrintable(failure));
    QCOMPARE(_window->tab_widget->count(), 1);
    QCOMPARE(_window->current_sheet_widget()->item(0, 0)->text(), QStringLiteral("kept"));
    QCOMPARE(shown_window_title(_window.get()), title);
}

QTEST_MAIN(TestTextFileFill)
#include "tst_textfilefill.moc"
