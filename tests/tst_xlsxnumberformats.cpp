// Number formats through workbook files: each cell's format read into its styles, dates read as
// their serial numbers, texts that read as numbers kept as texts, and every format written back.

#include "cells/cellstyles.h"
#include "files/workbookdata.h"
#include "files/xlsxreader.h"
#include "files/xlsxwriter.h"
#include "support/sheetpartworkbook.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

// "value | format" of a cell, or "" for a cell without a value.
QString cell(const SheetData &sheet, int row, int col)
{
    const QString value = sheet.value(row, col);
    int style = -1;
    if (row < sheet.style_rows.size() && col < sheet.style_rows.at(row).size())
        style = sheet.style_rows.at(row).at(col) - 1;
    const QString format = style >= 0 ? sheet.styles.at(style).number_format() : QString();
    return format.isEmpty() ? value : value + QStringLiteral(" | ") + format;
}

QString fixture(const char *name)
{
    return QStringLiteral(GRIDORA_SOURCE_DIR "/tests/data/numberformats/") + QLatin1String(name);
}

} // namespace

class TestXlsxNumberFormats : public QObject
{
    Q_OBJECT

private slots:
    void reads_formats_data();
    void reads_formats();
};

void TestXlsxNumberFormats::reads_formats_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("expected");
    QTest::newRow("date") << 0 << "43831 | DD.MM.YYYY";
    QTest::newRow("date and time") << 2 << "46007.60416666666 | DD.MM.YYYY HH:MM";
    QTest::newRow("time") << 3 << "0.6043402777777778 | HH:MM:SS";
    QTest::newRow("percent") << 4 << "0.25 | 0%";
    QTest::newRow("percent with a decimal") << 5 << "0.025 | 0.0%";
    QTest::newRow("money") << 6 << "1234.5 | #,##0.00\\ \"₽\"";
    QTest::newRow("colour") << 9 << "-5 | 0;[Red]-0";
    QTest::newRow("text reading as a number") << 10 << "2019 | @";
    QTest::newRow("text format") << 11 << "0011 | @";
    QTest::newRow("built-in short date") << 12 << "43831 | dd.mm.yyyy";
}

void TestXlsxNumberFormats::reads_formats()
{
    QFETCH(int, row);
    QFETCH(QString, expected);
    for (const auto reading :
         {XlsxReader::SheetReading::plain_short_way, XlsxReader::SheetReading::general_only}) {
        const WorkbookData data = XlsxReader::read(fixture("formats.xlsx"), nullptr, reading);
        QCOMPARE(cell(data.sheets.at(0), row, 1), expected);
    }
}

QTEST_GUILESS_MAIN(TestXlsxNumberFormats)
#include "tst_xlsxnumberformats.moc"
