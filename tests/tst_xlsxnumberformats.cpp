// Number formats through workbook files: each cell's format read into its styles, dates read as
// their serial numbers, texts that read as numbers kept as texts, and every format written back.

#include "cells/cellstyles.h"
#include "files/workbookdata.h"
#include "files/xlsxreader.h"
#include "files/xlsxwriter.h"
#include "support/sheetpartworkbook.h"

#include <QTemporaryDir>
#include <QtTest>

#include <zip.h>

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

// One part of a written file.
QByteArray part_of(const QString &path, const char *name)
{
    int code = 0;
    zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
    if (!archive)
        return QByteArray();
    QByteArray bytes;
    zip_stat_t stat;
    if (zip_stat(archive, name, 0, &stat) == 0) {
        if (zip_file_t *file = zip_fopen(archive, name, 0)) {
            bytes.resize(int(stat.size));
            zip_fread(file, bytes.data(), stat.size);
            zip_fclose(file);
        }
    }
    zip_discard(archive);
    return bytes;
}

CellStyles with_format(const QString &code)
{
    CellStyles styles = CellStyles::defaults();
    styles.set(CellStyles::number_format_key, code);
    return styles;
}

} // namespace

class TestXlsxNumberFormats : public QObject
{
    Q_OBJECT

private slots:
    void reads_formats_data();
    void reads_formats();
    void reads_dates_of_other_calendars_and_iso_cells();
    void writes_formats_back_data();
    void writes_formats_back();
    void keeps_values_and_formats_through_open_and_save();
    void writes_long_codes_whole();
    void gives_each_cell_its_own_styles_formats();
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
    // A value under the text format would be saved back as a text: it shows the same without it.
    QTest::newRow("number under the text format") << 13 << "2019";
    QTest::newRow("boolean under the text format") << 14 << "TRUE";
    QTest::newRow("locale-specific id 5") << 15 << "1234.5 | [numFmtId=5]";
    QTest::newRow("locale-specific id 42") << 16 << "-7 | [numFmtId=42]";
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

void TestXlsxNumberFormats::reads_dates_of_other_calendars_and_iso_cells()
{
    for (const auto reading :
         {XlsxReader::SheetReading::plain_short_way, XlsxReader::SheetReading::general_only}) {
        // 2020-01-01 is 42369 in the 1904 calendar: it opens as the 1900 serial; plain numbers
        // stay.
        const WorkbookData mac = XlsxReader::read(fixture("dates1904.xlsx"), nullptr, reading);
        QCOMPARE(cell(mac.sheets.at(0), 0, 0), QStringLiteral("43831 | DD.MM.YYYY"));
        QCOMPARE(cell(mac.sheets.at(0), 1, 0), QStringLiteral("12.5"));
        // ISO date cells become serial numbers; one without a date format gets one.
        const WorkbookData iso = XlsxReader::read(fixture("isodates.xlsx"), nullptr, reading);
        QCOMPARE(cell(iso.sheets.at(0), 0, 0), QStringLiteral("43831.25 | yyyy-mm-dd h:mm:ss"));
        QCOMPARE(cell(iso.sheets.at(0), 1, 0), QStringLiteral("43831 | dd.mm.yyyy"));
    }
}

void TestXlsxNumberFormats::writes_formats_back_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("type");

    QTest::newRow("date") << "46007"
                          << "dd.mm.yyyy"
                          << "n";
    QTest::newRow("money") << "1234.5"
                           << "#,##0.00\\ \"₽\""
                           << "n";
    QTest::newRow("percent") << "0.25"
                             << "0%"
                             << "n";
    QTest::newRow("colour") << "-5"
                            << "0;[Red]-0"
                            << "n";
    // Kept and written back as it came, although nothing reads it.
    QTest::newRow("unreadable code") << "5"
                                     << "0.0\"x"
                                     << "n";
    QTest::newRow("text format: a year") << "2019"
                                         << "@"
                                         << "s";
    QTest::newRow("text format: leading zeros") << "0011"
                                                << "@"
                                                << "s";
    QTest::newRow("text format: TRUE") << "TRUE"
                                       << "@"
                                       << "s";
    QTest::newRow("General") << "2019"
                             << ""
                             << "n";
}

void TestXlsxNumberFormats::writes_formats_back()
{
    QFETCH(QString, text);
    QFETCH(QString, format);
    QFETCH(QString, type);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("formats.xlsx"));
    {
        XlsxWriter writer(path, {QStringLiteral("Лист1")});
        writer.add_sheet(QStringLiteral("Лист1"));
        writer.write_text(0, 0, text, format.isEmpty() ? CellStyles() : with_format(format));
        writer.close();
    }
    const WorkbookData data = XlsxReader::read(path);
    QCOMPARE(cell(data.sheets.at(0), 0, 0),
             format.isEmpty() ? text : text + QStringLiteral(" | ") + format);
    // The kind of cell: a number stays a number, a text stays a text.
    const QByteArray sheet = part_of(path, "xl/worksheets/sheet1.xml");
    const bool as_text = sheet.contains("t=\"s\"");
    QCOMPARE(as_text, type == QLatin1String("s"));
}

void TestXlsxNumberFormats::keeps_values_and_formats_through_open_and_save()
{
    const WorkbookData opened = XlsxReader::read(fixture("formats.xlsx"));
    const SheetData &sheet = opened.sheets.at(0);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("saved.xlsx"));
    {
        XlsxWriter writer(path, {sheet.name});
        writer.add_sheet(sheet.name);
        for (int row = 0; row < sheet.rows.size(); ++row) {
            const int style = row < sheet.style_rows.size() && sheet.style_rows.at(row).size() > 1
                                  ? sheet.style_rows.at(row).at(1) - 1
                                  : -1;
            writer.write_text(row, 1, sheet.value(row, 1),
                              style >= 0 ? sheet.styles.at(style) : CellStyles());
        }
        writer.close();
    }
    const WorkbookData saved = XlsxReader::read(path);
    for (int row = 0; row < sheet.rows.size(); ++row)
        QCOMPARE(cell(saved.sheets.at(0), row, 1), cell(sheet, row, 1));
    // Values stay values and texts stay texts, whatever format they had.
    const QByteArray xml = part_of(path, "xl/worksheets/sheet1.xml");
    for (const char *text_cell : {"<c r=\"B11\"", "<c r=\"B12\""}) {
        const int at = xml.indexOf(text_cell);
        QVERIFY(at >= 0);
        QVERIFY(xml.mid(at, xml.indexOf('>', at) - at).contains("t=\"s\""));
    }
    for (const char *value_cell : {"<c r=\"B14\"", "<c r=\"B15\""}) {
        const int at = xml.indexOf(value_cell);
        QVERIFY(at >= 0);
        QVERIFY(!xml.mid(at, xml.indexOf('>', at) - at).contains("t=\"s\""));
    }
    // The locale-specific ids go back as those ids, with no code of their own.
    const QByteArray styles = part_of(path, "xl/styles.xml");
    QVERIFY(styles.contains("numFmtId=\"5\""));
    QVERIFY(styles.contains("numFmtId=\"42\""));
    QVERIFY(!styles.contains("[numFmtId"));
}

void TestXlsxNumberFormats::writes_long_codes_whole()
{
    // Codes that agree in their first 127 bytes and more, one in two cells with other styles; the
    // longest is of the 255 characters a code may have, with characters the file escapes.
    const QString head = QStringLiteral("#,##0.00\" ") + QString(100, QChar(0x0434));
    const QStringList codes{head + QStringLiteral("а\""), head + QStringLiteral("б\""),
                            QStringLiteral("0.0\"&<>'") + QString(246, QLatin1Char('x'))
                                + QLatin1Char('"')};
    QCOMPARE(codes.last().size(), 255);
    CellStyles bold = with_format(codes.first());
    bold.set(CellStyles::bold_key, true);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("long.xlsx"));
    {
        XlsxWriter writer(path, {QStringLiteral("Лист1")});
        writer.add_sheet(QStringLiteral("Лист1"));
        for (int row = 0; row < codes.size(); ++row)
            writer.write_text(row, 0, QStringLiteral("1.5"), with_format(codes.at(row)));
        writer.write_text(codes.size(), 0, QStringLiteral("2.5"), bold);
        writer.close();
    }
    const WorkbookData data = XlsxReader::read(path);
    for (int row = 0; row < codes.size(); ++row)
        QCOMPARE(cell(data.sheets.at(0), row, 0), QStringLiteral("1.5 | ") + codes.at(row));
    QCOMPARE(cell(data.sheets.at(0), codes.size(), 0), QStringLiteral("2.5 | ") + codes.first());
    QVERIFY(data.sheets.at(0)
                .styles.at(data.sheets.at(0).style_rows.at(codes.size()).at(0) - 1)
                .bold());
}

void TestXlsxNumberFormats::gives_each_cell_its_own_styles_formats()
{
    // Styles made and dropped for each cell, whose storage may come back at an address that
    // other styles had, more of them than the writer remembers by address; and one block shared
    // by many cells.
    const int cells = 1500;
    const auto code_of
        = [](int row) { return QStringLiteral("0.") + QString(row % 7 + 1, QLatin1Char('0')); };
    const CellStyles shared = with_format(QStringLiteral("0%"));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("many.xlsx"));
    {
        XlsxWriter writer(path, {QStringLiteral("Лист1")});
        writer.add_sheet(QStringLiteral("Лист1"));
        for (int row = 0; row < cells; ++row) {
            writer.write_text(row, 0, QStringLiteral("1.5"), with_format(code_of(row)));
            writer.write_text(row, 1, QStringLiteral("0.5"), shared);
        }
        writer.close();
    }
    const WorkbookData data = XlsxReader::read(path);
    for (int row = 0; row < cells; ++row) {
        QCOMPARE(cell(data.sheets.at(0), row, 0), QStringLiteral("1.5 | ") + code_of(row));
        QCOMPARE(cell(data.sheets.at(0), row, 1), QStringLiteral("0.5 | 0%"));
    }
}

QTEST_GUILESS_MAIN(TestXlsxNumberFormats)
#include "tst_xlsxnumberformats.moc"
