// The reader bounds what it makes, not only what the file holds: texts longer than a cell can
// hold, more text than a workbook may carry, tags and texts no workbook has, each refused with a
// sentence that says what was counted; and workbooks that cost far more than their size opens or
// are refused through the window.

#include "app/advancedgridoraapp.h"
#include "app/workbookfiles.h"
#include "files/xlsxerror.h"
#include "files/xlsxreader.h"
#include "support/sheetpartworkbook.h"
#include "support/testfiles.h"

#include <QDir>
#include <QFile>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {
const char sheet_head[]
    = R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)";
const char sheet_tail[] = "</sheetData></worksheet>";

QByteArray sheet_of(const QByteArray &rows)
{
    return QByteArray(sheet_head) + rows + sheet_tail;
}

QByteArray strings_of(const QByteArray &items)
{
    return QByteArray(R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)")
           + items + "</sst>";
}

// A shared formula of `length` characters, all its references absolute, whose master stands in A1,
// and `followers` cells below it that share it.
QByteArray shared_formula(int length, int followers)
{
    QByteArray rows = R"(<row r="1"><c r="A1"><f t="shared" ref="A1:A)"
                      + QByteArray::number(followers + 1) + R"(" si="0">)"
                      + QByteArray("$B$1+").repeated(length / 5) + "1</f></c></row>";
    for (int row = 2; row <= followers + 1; ++row)
        rows += "<row r=\"" + QByteArray::number(row) + "\"><c r=\"A" + QByteArray::number(row)
                + R"("><f t="shared" si="0"/></c></row>)";
    return rows;
}

QByteArray attributes(int count)
{
    QByteArray tag = R"(<row r="1"><c r="A1")";
    for (int i = 1; i < count; ++i)
        tag += " x" + QByteArray::number(i) + "=\"1\"";
    return tag + "><v>1</v></c></row>";
}

struct Case
{
    QByteArray sheet;
    QByteArray strings;
    // Empty when the workbook opens.
    QString sentence;
    // The cell to look at when it opens, and its text's length.
    int row = 0;
    int col = 0;
    int length = 0;
};
} // namespace
Q_DECLARE_METATYPE(Case)

class TestReadLimits : public QObject
{
    Q_OBJECT

private slots:
    void bounds_data();
    void bounds();
    void cell_count_message_says_what_it_counts();
    void sparse_sheet_opens_with_items_for_its_cells();
    void costly_workbooks_open_or_are_refused_data();
    void costly_workbooks_open_or_are_refused();
};

void TestReadLimits::bounds_data()
{
    QTest::addColumn<Case>("c");
    QTest::addColumn<bool>("general");

    // The test workbook's own shared strings.
    const QByteArray strings;
    const QByteArray longest(32767, 'x');
    const QList<QPair<const char *, Case>> cases = {
        {"inline text of 32,767 characters",
         {sheet_of(R"(<row r="2"><c r="B2" t="inlineStr"><is><t>)" + longest
                   + "</t></is></c></row>"),
          strings, QString(), 1, 1, 32767}},
        {"inline text one longer",
         {sheet_of(R"(<row r="2"><c r="B2" t="inlineStr"><is><t>)" + longest
                   + "y</t></is></c></row>"),
          strings, "Текст ячейки B2 на листе «Лист1» длиннее 32 767 знаков"}},
        {"inline text of 300,000 escapes, each one character",
         {sheet_of(R"(<row r="2"><c r="B2" t="inlineStr"><is><t>)"
                   + QByteArray("_x0041_").repeated(40000) + "</t></is></c></row>"),
          strings, "Текст ячейки B2 на листе «Лист1» длиннее 32 767 знаков"}},
        {"a formula of 40,000 characters",
         {sheet_of(R"(<row r="3"><c r="C3"><f>)" + QByteArray("1+").repeated(20000)
                   + "1</f></c></row>"),
          strings, "Формула ячейки C3 на листе «Лист1» длиннее 32 767 знаков"}},
        {"a shared formula of 30,000 characters, shared by 20 cells",
         {sheet_of(shared_formula(30000, 20)), strings, QString(), 20, 0, 30002}},
        {"a shared formula of 30,000 characters, shared by 3,400 cells",
         {sheet_of(shared_formula(30000, 3400)), strings,
          "больше 100 000 000 знаков текста и формул"}},
        {"a shared string of 40,000 characters",
         {sheet_of(R"(<row r="1"><c r="A1" t="s"><v>1</v></c></row>)"),
          strings_of("<si><t>a</t></si><si><t>" + QByteArray(40000, 'x') + "</t></si>"),
          "Общая строка № 2 длиннее 32 767 знаков"}},
        {"a shared string of 2 MB",
         {sheet_of(R"(<row r="1"><c r="A1" t="s"><v>0</v></c></row>)"),
          strings_of("<si><t>" + QByteArray(2 << 20, 'x') + "</t></si>"),
          "один текст или элемент занимает больше 1 048 576 байт"}},
        {"a tag with 1,000 attributes", {sheet_of(attributes(1000)), strings, QString(), 0, 0, 1}},
        {"a tag with 1,001 attributes",
         {sheet_of(attributes(1001)), strings, "у одного элемента больше 1 000 атрибутов"}},
        {"a tag with 1,001 attributes in a comment",
         {sheet_of("<!--" + attributes(1001) + "-->"), strings,
          "у одного элемента больше 1 000 атрибутов"}},
        {"1.6 MB of small elements inside a cell, passed over",
         {sheet_of(R"(<row r="1"><c r="A1"><v>7</v><extLst>)" + QByteArray("<x/>").repeated(400000)
                   + "</extLst></c></row>"),
          strings, QString(), 0, 0, 1}},
    };
    for (const auto &c : cases) {
        QTest::addRow("%s, short way", c.first) << c.second << false;
        QTest::addRow("%s, general way", c.first) << c.second << true;
    }
}

void TestReadLimits::bounds()
{
    QFETCH(Case, c);
    QFETCH(bool, general);
    const QByteArray bytes = c.strings.isEmpty()
                                 ? test_support::workbook_with_sheet(c.sheet)
                                 : test_support::workbook_with_sheet(c.sheet, c.strings);
    QString refusal;
    WorkbookData workbook;
    try {
        workbook = XlsxReader::read_bytes(bytes, nullptr,
                                          general ? XlsxReader::SheetReading::general_only
                                                  : XlsxReader::SheetReading::plain_short_way);
    } catch (const XlsxError &error) {
        refusal = error.message();
    }
    if (!c.sentence.isEmpty()) {
        QVERIFY2(refusal.contains(c.sentence), qPrintable(refusal.left(300)));
        return;
    }
    QVERIFY2(refusal.isEmpty(), qPrintable(refusal));
    QCOMPARE(workbook.sheets.size(), 1);
    QCOMPARE(workbook.sheets.at(0).value(c.row, c.col).size(), c.length);
}

void TestReadLimits::cell_count_message_says_what_it_counts()
{
    // Two cells, but the editor's table keeps a place for every cell of the grid they span.
    const QByteArray one_sheet = sheet_of(
        R"(<row r="1"><c r="A1"><v>1</v></c></row><row r="1048576"><c r="DY1048576"><v>1</v></c>)"
        R"(</row>)");
    QString refusal;
    try {
        XlsxReader::read_bytes(test_support::workbook_with_sheet(one_sheet));
    } catch (const XlsxError &error) {
        refusal = error.message();
    }
    QCOMPARE(refusal,
             QStringLiteral("Лист «Лист1» слишком велик: его данные занимают не меньше 1 048 576 "
                            "строк × 129 столбцов, в редакторе это сетка из 1 048 576 строк × 129 "
                            "столбцов, 135 266 304 клеток. Gridora открывает книги, листы которых "
                            "вместе не больше 134 217 728 клеток сетки (пустых и заполненных)."));
}

void TestReadLimits::sparse_sheet_opens_with_items_for_its_cells()
{
    // 200,000 rows of 5 columns were once counted as 26 columns of items each, and refused.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sparse.xlsx"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(test_support::workbook_with_sheet(sheet_of(
        R"(<row r="1"><c r="A1"><v>1</v></c></row><row r="200000"><c r="E200000"><v>2</v></c>)"
        R"(</row>)")));
    file.close();
    AdvancedGridoraApp window;
    QString failure;
    QVERIFY(WorkbookFiles::open_quietly(window, path, &failure));
    QCOMPARE(failure, QString());
    const auto *sheet = qobject_cast<const QTableWidget *>(window.tab_widget->widget(0));
    QCOMPARE(sheet->rowCount(), 200000);
    QCOMPARE(sheet->columnCount(), 26);
    QCOMPARE(sheet->item(199999, 4)->text(), QStringLiteral("2"));
    int items = 0;
    for (int row = 0; row < sheet->rowCount(); ++row)
        for (int col = 0; col < 5; ++col)
            items += sheet->item(row, col) ? 1 : 0;
    QCOMPARE(items, 2);
}

void TestReadLimits::costly_workbooks_open_or_are_refused_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("sentence");
    QTest::addColumn<int>("sheets");

    // Small versions of what scripts/hostile-workbooks.py makes, kept as the reader's seeds.
    QTest::newRow("shared formula") << "costly_shared_formula.xlsx" << QString() << 1;
    QTest::newRow("long shared formula in many cells")
        << "costly_shared_formula_followers.xlsx" << QString() << 1;
    QTest::newRow("sum over a block") << "costly_sum_block.xlsx" << QString() << 1;
    QTest::newRow("sum over a column") << "costly_sum_column.xlsx" << QString() << 1;
    QTest::newRow("attributes") << "costly_attributes.xlsx"
                                << "у одного элемента больше 1 000 атрибутов" << 0;
    QTest::newRow("many sheets") << "costly_many_sheets.xlsx" << QString() << 20;
    QTest::newRow("long shared string") << "costly_huge_shared_string.xlsx"
                                        << "Общая строка № 1 длиннее 32 767 знаков" << 0;
    QTest::newRow("many shared strings") << "costly_many_shared_strings.xlsx" << QString() << 1;
}

void TestReadLimits::costly_workbooks_open_or_are_refused()
{
    QFETCH(QString, file);
    QFETCH(QString, sentence);
    QFETCH(int, sheets);
    AdvancedGridoraApp window;
    QString failure;
    const bool opened = WorkbookFiles::open_quietly(
        window, test_support::source_file(QStringLiteral("fuzz/corpus/xlsx/") + file), &failure);
    QVERIFY2(failure.contains(sentence), qPrintable(failure));
    QCOMPARE(opened, sentence.isEmpty());
    QCOMPARE(window.tab_widget->count(), opened ? sheets : 1);
}

QTEST_MAIN(TestReadLimits)
#include "tst_readlimits.moc"
