/*
 * Checks which texts the writer treats as numbers, that texts written as text read back unchanged,
 * and that formulas read back as their own text while the sheet XML stores them as formula
 * elements. Qt Test runs init before each test function and data row, and cleanup after it. That
 * gives every row a fresh temporary directory, so the fixed file names never collide. Each _data
 * function supplies the rows that the matching test reads with QFETCH.
 */
#include "files/cellnumbertext.h"
#include "files/xlsxreader.h"
#include "xlsxtesthelpers.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <zip.h>

using namespace xlsx_test;

// Writing workbook files: which texts become numbers and formulas, and what comes back.
class TestXlsxWriter : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void number_cells_data();
    void number_cells();
    void texts_come_back_unchanged_data();
    void texts_come_back_unchanged();
    void formulas_come_back_data();
    void formulas_come_back();

private:
    // Kept in a unique_ptr so init can build a new directory for each row and cleanup can destroy
    // it.
    std::unique_ptr<QTemporaryDir> _dir;
};

void TestXlsxWriter::init()
{
    _dir = std::make_unique<QTemporaryDir>();
    // A failed QVERIFY ends the row before any file path is built from an invalid directory.
    QVERIFY(_dir->isValid());
}

void TestXlsxWriter::cleanup()
{
    // Destroying the QTemporaryDir removes the directory and every workbook written into it.
    _dir.reset();
}

void TestXlsxWriter::number_cells_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("number");
    QTest::newRow("whole") << "5" << true;
    QTest::newRow("fraction") << "2.5" << true;
    QTest::newRow("negative") << "-3" << true;
    QTest::newRow("zero") << "0" << true;
    QTest::newRow("small fraction") << "0.1" << true;
    QTest::newRow("exponent form as shown") << "1e-05" << true;
    QTest::newRow("large in exponent form") << "1e+20" << true;
    QTest::newRow("sixteen digits") << "1234567890123456" << true;
    // Seventeen significant digits still count as numbers here, as in the two rows after this one.
    QTest::newRow("seventeen digits") << "19444.444444444445" << true;
    QTest::newRow("seventeen digits below one") << "0.13079200000000002" << true;
    QTest::newRow("seventeen digits of a sum") << "0.30000000000000004" << true;
    QTest::newRow("trailing zeros") << "2.50" << true;
    QTest::newRow("point zero") << "5.0" << true;
    QTest::newRow("zero point zero") << "0.000" << true;
    // Eighteen digits, like the longer fraction on the next row, count as text.
    QTest::newRow("more digits than the double holds") << "123456789012345678" << false;
    QTest::newRow("digits beyond the shortest") << "0.1000000000000000055511" << false;
    QTest::newRow("point without digits") << "5." << false;
    QTest::newRow("trailing zeros of a whole number") << "2.50e+20" << false;
    QTest::newRow("blanks around") << " 5 " << false;
    QTest::newRow("underscore") << "1_000" << false;
    QTest::newRow("leading zeros") << "007" << false;
    // The exponent form counts as a number only when it is written like the 1e+20 and 1e-05 rows
    // above, with a sign.
    QTest::newRow("exponent typed otherwise") << "1e20" << false;
    QTest::newRow("plus sign") << "+5" << false;
    QTest::newRow("negative zero") << "-0" << false;
    QTest::newRow("infinity") << "inf" << false;
    QTest::newRow("not a number") << "nan" << false;
    QTest::newRow("decimal comma") << "1,5" << false;
    QTest::newRow("other script digits") << "٥" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("hexadecimal") << "0x10" << false;
}

void TestXlsxWriter::number_cells()
{
    QFETCH(QString, text);
    QFETCH(bool, number);
    // The writer's own detection is compared directly, without writing a file.
    QCOMPARE(CellNumberText::is_number_cell(text), number);
}

void TestXlsxWriter::texts_come_back_unchanged_data()
{
    QTest::addColumn<QString>("text");
    const QStringList texts{"5",
                            "2.5",
                            "-3",
                            " 5 ",
                            "1_000",
                            "007",
                            "0.30000000000000004",
                            "1e20",
                            "-0",
                            "TRUE",
                            "#DIV/0!",
                            "2026-12-16",
                            "'quoted",
                            "Кириллица и пробелы  ",
                            "=a1*2",
                            "=1+",
                            "=",
                            "tab\tand\nline",
                            "_x0041_ stays",
                            QString("a") + QChar(1) + "b",
                            QString(32767, QLatin1Char('x')),
                            "&<>\"'"};
    // Row names are escaped and cut to 30 characters, so tabs, line breaks and the 32767-character
    // text still give short, readable names.
    for (const QString &text : texts)
        QTest::addRow("%s", qPrintable(escape(text).left(30))) << text;
}

void TestXlsxWriter::texts_come_back_unchanged()
{
    QFETCH(QString, text);
    const QString path = _dir->filePath(QStringLiteral("texts.xlsx"));
    {
        // As a save writes a text that is no formula of the language, "=" texts included.
        XlsxWriter writer(path, {QStringLiteral("Лист1")});
        writer.add_sheet(QStringLiteral("Лист1"));
        writer.write_text(1, 1, text);
        // The writer is closed and then destroyed at the brace, so the file is complete before the
        // reader opens it.
        writer.close();
    }
    const WorkbookData workbook = XlsxReader::read(path);
    QCOMPARE(workbook.sheets.size(), 1);
    // Row 1 and column 1 are the cell written above, read back as the same text.
    QCOMPARE(workbook.sheets.at(0).value(1, 1), text);
}

void TestXlsxWriter::formulas_come_back_data()
{
    QTest::addColumn<QString>("formula");
    QTest::addColumn<QString>("shown");
    QTest::newRow("number result") << "=A1*2"
                                   << "8";
    QTest::newRow("fraction result") << "=1/3"
                                     << "0.3333333333333333";
    QTest::newRow("error result") << "=1/0"
                                  << "#ERROR!";
    QTest::newRow("other sheet") << "='Лист 2'!A1+SUM(Лист1!A1:A3)"
                                 << "0";
}

void TestXlsxWriter::formulas_come_back()
{
    QFETCH(QString, formula);
    QFETCH(QString, shown);
    const QString path = _dir->filePath(QStringLiteral("formulas.xlsx"));
    write_workbook(path, {{QStringLiteral("Лист1"), {{QStringLiteral("C3"), formula, shown}}},
                          {QStringLiteral("Лист 2"), {}}});
    // The reader gives the formula back with its leading "=", as the data row holds it.
    QCOMPARE(XlsxReader::read(path).sheets.at(0).value(2, 2), formula);
    // Inside the file: a formula element.
    int code = 0;
    // The archive is opened directly to check the stored form, not just what the reader reports.
    zip *archive = zip_open(QFile::encodeName(path), ZIP_RDONLY, &code);
    QVERIFY(archive);
    zip_file *part = zip_fopen(archive, "xl/worksheets/sheet1.xml", 0);
    QVERIFY(part);
    QByteArray xml(65536, '\0');
    // At most 65536 bytes of the part are read, and the buffer is trimmed to the count returned.
    xml.resize(int(zip_fread(part, xml.data(), zip_uint64_t(xml.size()))));
    zip_fclose(part);
    // zip_discard closes the read-only archive without writing anything back.
    zip_discard(archive);
    QVERIFY(xml.contains("<f>"));
}

QTEST_MAIN(TestXlsxWriter)
#include "tst_xlsxwriter.moc"
