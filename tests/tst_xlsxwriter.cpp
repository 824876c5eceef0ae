#include "files/cellnumbertext.h"
#include "files/formulatokenizer.h"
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
    void storable_formulas_data();
    void storable_formulas();
    void texts_come_back_unchanged_data();
    void texts_come_back_unchanged();
    void formulas_come_back_data();
    void formulas_come_back();

private:
    std::unique_ptr<QTemporaryDir> _dir;
};

void TestXlsxWriter::init()
{
    _dir = std::make_unique<QTemporaryDir>();
    QVERIFY(_dir->isValid());
}

void TestXlsxWriter::cleanup()
{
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
    QTest::newRow("point zero") << "5.0" << false;
    QTest::newRow("blanks around") << " 5 " << false;
    QTest::newRow("underscore") << "1_000" << false;
    QTest::newRow("leading zeros") << "007" << false;
    QTest::newRow("seventeen digits the file would round") << "0.30000000000000004" << false;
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
    QCOMPARE(CellNumberText::is_number_cell(text), number);
}

void TestXlsxWriter::storable_formulas_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<bool>("storable");
    QTest::newRow("product") << "A1*2" << true;
    QTest::newRow("all operators and parentheses") << "(A1+B2)*-3/4-1.5E+3" << true;
    QTest::newRow("absolute parts") << "$A$1+B$2+$C3" << true;
    QTest::newRow("SUM of ranges, cells and numbers") << "SUM(A1:B3, C1, 5, D1*2)" << true;
    QTest::newRow("sheet reference") << "Лист2!A1+1" << true;
    QTest::newRow("quoted sheet with blank") << "'Лист 2'!B3*2" << true;
    QTest::newRow("quoted sheet with apostrophe") << "'It''s'!A1" << true;
    QTest::newRow("SUM over another sheet's range") << "SUM(Лист2!A1:B2)" << true;
    QTest::newRow("last cell of the grid") << "XFD1048576" << true;
    QTest::newRow("unknown sheet") << "Нет!A1" << false;
    QTest::newRow("unquoted sheet name with a point") << "Лист.2!A1" << false;
    QTest::newRow("column beyond the grid") << "XFE1" << false;
    QTest::newRow("row beyond the grid") << "A1048577" << false;
    QTest::newRow("row zero") << "A0" << false;
    QTest::newRow("two references glued") << "A1B2" << false;
    QTest::newRow("lower-case reference") << "a1*2" << false;
    QTest::newRow("lower-case function") << "sum(A1)" << false;
    QTest::newRow("other function") << "AVERAGE(A1:A3)" << false;
    QTest::newRow("unclosed call") << "SUM(" << false;
    QTest::newRow("empty SUM") << "SUM()" << false;
    QTest::newRow("empty argument") << "SUM(A1,)" << false;
    QTest::newRow("two points") << "1.0.0" << false;
    QTest::newRow("trailing operator") << "1+" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("blank only") << "  " << false;
    QTest::newRow("intersection by blank") << "A1 B1" << false;
    QTest::newRow("range outside SUM") << "A1:B2" << false;
    QTest::newRow("text literal") << "\"x\"" << false;
    QTest::newRow("power") << "2^3" << false;
    QTest::newRow("number too large") << "1E999" << false;
    QTest::newRow("unquoted sheet that looks like a cell") << "A1!B2" << false;
    QTest::newRow("nesting beyond the limit")
        << QString(200, QLatin1Char('(')) + "1" + QString(200, QLatin1Char(')')) << false;
    QTest::newRow("longer than the format holds") << QString("1+").repeated(4100) + "1" << false;
}

void TestXlsxWriter::storable_formulas()
{
    QFETCH(QString, body);
    QFETCH(bool, storable);
    const QStringList sheets{QStringLiteral("Лист1"), QStringLiteral("Лист2"),
                             QStringLiteral("Лист.2"), QStringLiteral("Лист 2"),
                             QStringLiteral("It's")};
    QCOMPARE(FormulaTokenizer::is_storable(body, sheets), storable);
}

void TestXlsxWriter::texts_come_back_unchanged_data()
{
    QTest::addColumn<QString>("text");
    const QStringList texts{"5",
                            "2.5",
                            "-3",
                            "5.0",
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
    for (const QString &text : texts)
        QTest::addRow("%s", qPrintable(escape(text).left(30))) << text;
}

void TestXlsxWriter::texts_come_back_unchanged()
{
    QFETCH(QString, text);
    const QString path = _dir->filePath(QStringLiteral("texts.xlsx"));
    write_workbook(path, {{QStringLiteral("Лист1"), {{QStringLiteral("B2"), text, QString()}}}});
    const WorkbookData workbook = XlsxReader::read(path);
    QCOMPARE(workbook.sheets.size(), 1);
    QCOMPARE(workbook.sheets.at(0).value(1, 1), text);
}

void TestXlsxWriter::formulas_come_back_data()
{
    QTest::addColumn<QString>("formula");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("as_formula");
    QTest::newRow("number result") << "=A1*2"
                                   << "8" << true;
    QTest::newRow("fraction result") << "=1/3"
                                     << "0.3333333333333333" << true;
    QTest::newRow("error result") << "=1/0"
                                  << "#ERROR!" << true;
    QTest::newRow("other sheet") << "='Лист 2'!A1+SUM(Лист1!A1:A3)"
                                 << "0" << true;
    QTest::newRow("not in the grammar") << "=AVERAGE(A1:A3)"
                                        << "#ERROR!" << false;
    QTest::newRow("unknown sheet") << "=Нет!A1"
                                   << "#ERROR!" << false;
}

void TestXlsxWriter::formulas_come_back()
{
    QFETCH(QString, formula);
    QFETCH(QString, shown);
    QFETCH(bool, as_formula);
    const QString path = _dir->filePath(QStringLiteral("formulas.xlsx"));
    write_workbook(path, {{QStringLiteral("Лист1"), {{QStringLiteral("C3"), formula, shown}}},
                          {QStringLiteral("Лист 2"), {}}});
    QCOMPARE(XlsxReader::read(path).sheets.at(0).value(2, 2), formula);
    // Inside the file: a formula element, or a plain text cell.
    int code = 0;
    zip *archive = zip_open(QFile::encodeName(path), ZIP_RDONLY, &code);
    QVERIFY(archive);
    zip_file *part = zip_fopen(archive, "xl/worksheets/sheet1.xml", 0);
    QVERIFY(part);
    QByteArray xml(65536, '\0');
    xml.resize(int(zip_fread(part, xml.data(), zip_uint64_t(xml.size()))));
    zip_fclose(part);
    zip_discard(archive);
    QCOMPARE(xml.contains("<f>"), as_formula);
}

QTEST_MAIN(TestXlsxWriter)
#include "tst_xlsxwriter.moc"
