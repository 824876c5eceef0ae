// The short ways for plain sheet parts and shared string tables against the general reader: for
// every part, plain or not, both must give the same cells or the same message.

#include "files/workbookdata.h"
#include "files/xlsxerror.h"
#include "files/xlsxreader.h"
#include "files/xlsxwriter.h"
#include "support/sheetpartworkbook.h"
#include "xlsxtesthelpers.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

using test_support::workbook_with_sheet;

// Wraps sheet_data in a whole worksheet part. It has a declaration, a CRLF, dimension and view
// elements before the data and page margins after it, so each case is read inside its surroundings
// and not alone.
QByteArray sheet_part(const QByteArray &sheet_data)
{
    return R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
           "\r\n"
           R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
           R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
           R"(<dimension ref="A1:C3"/><sheetViews><sheetView workbookViewId="0"/></sheetViews>)"
           + sheet_data + R"(<pageMargins left="0.7" right="0.7"/></worksheet>)";
}

// Every cell as "B3=value" lines, or the message of the failure.
QString outcome(const QByteArray &bytes,
                XlsxReader::SheetReading reading,
                int *plain_sheets,
                bool *short_shared_strings = nullptr)
{
    // Timings sit outside the try, so the counters can be handed back after a failure too.
    // read_bytes fills plain_sheets and short_shared_strings, and the tests compare these with the
    // way each case should take.
    XlsxReader::Timings timings;
    QStringList lines;
    try {
        const WorkbookData data = XlsxReader::read_bytes(bytes, &timings, reading);
        // Only non-null values are listed, so a cell with no value is simply absent. Before its
        // cells, each sheet gives one header line with its name and size, which callers cut off
        // with section('\n', 1).
        for (const SheetData &sheet : data.sheets) {
            lines << QStringLiteral("sheet %1 %2x%3")
                         .arg(sheet.name)
                         .arg(sheet.row_count)
                         .arg(sheet.column_count);
            for (int row = 0; row < sheet.rows.size(); ++row)
                for (int col = 0; col < sheet.rows.at(row).size(); ++col)
                    if (!sheet.rows.at(row).at(col).isNull())
                        lines << QStringLiteral("%1,%2=%3")
                                     .arg(row)
                                     .arg(col)
                                     .arg(sheet.rows.at(row).at(col));
        }
    } catch (const XlsxError &error) {
        // A failure becomes part of the compared text, so both ways must throw XlsxError with the
        // same message, not merely both fail.
        lines << QStringLiteral("error: ") + error.message();
    }
    // A null pointer means the caller does not want that counter.
    if (plain_sheets)
        *plain_sheets = timings.plain_sheets;
    if (short_shared_strings)
        *short_shared_strings = timings.short_shared_strings;
    return lines.join(QLatin1Char('\n'));
}

// A sheet whose first row shows the shared strings of these indices, one a column.
QByteArray showing_strings(const QList<int> &indices)
{
    // The cells carry no r attribute, so they fill consecutive columns of the first row. An empty
    // list gives a row without cells, which checks only that the table itself reads.
    QByteArray cells;
    for (const int index : indices)
        cells += "<c t=\"s\"><v>" + QByteArray::number(index) + "</v></c>";
    return R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
           "<sheetData><row>"
           + cells + "</row></sheetData></worksheet>";
}

// count stays 3 whatever the items are, so the readers must go by the items actually present, as
// the table of twenty thousand items shows.
QByteArray string_table(const QByteArray &items)
{
    return R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
           "\r\n"
           R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="3">)"
           + items + "</sst>";
}

} // namespace

class TestXlsxSheetReading : public QObject
{
    Q_OBJECT

private slots:
    void agrees_on_sheet_parts_data();
    void agrees_on_sheet_parts();
    void agrees_on_whole_documents_data();
    void agrees_on_whole_documents();
    void agrees_on_fixtures_and_seeds();
    void agrees_on_a_written_workbook();
    void agrees_on_shared_string_tables_data();
    void agrees_on_shared_string_tables();
};

void TestXlsxSheetReading::agrees_on_sheet_parts_data()
{
    QTest::addColumn<QByteArray>("sheet_data");
    QTest::addColumn<bool>("short_way");
    QTest::addColumn<QString>("expected");

    // Plain forms the short way must take, with what they hold.
    QTest::newRow("numbers") << QByteArray(R"(<sheetData><row r="1"><c r="A1"><v>42</v></c>)"
                                           R"(<c r="B1"><v>1.5</v></c><c r="C1"><v>1E+20</v></c>)"
                                           R"(</row></sheetData>)")
                             << true << "0,0=42\n0,1=1.5\n0,2=1e+20";
    // Numbers come back in a shortest form. 007 gives 7, -0 gives 0 and +5 gives 5, and 2.50 loses
    // its trailing zero. The 19-digit integer becomes its nearest double, 1.2345678901234568e+18.
    // Texts that do not parse, such as - and 1e, stay as they are, and an empty value gives no
    // cell.
    QTest::newRow("number forms") << QByteArray(
        R"(<sheetData><row r="1"><c><v>007</v></c><c><v>-0</v></c><c><v>+5</v></c>)"
        R"(<c><v>0.30000000000000004</v></c><c><v>1234567890123456789</v></c>)"
        R"(<c><v>-</v></c><c><v>1e</v></c><c><v>2.50</v></c><c><v></v></c></row></sheetData>)")
                                  << true
                                  << "0,0=7\n0,1=0\n0,2=5\n0,3=0.30000000000000004\n0,4=1."
                                     "2345678901234568e+18\n0,5=-\n0,6=1e\n0,7=2.5";
    // r="2" puts the row at index 1. The index 00 reads as 0, and the cell with index 3 ends up
    // with no value, so column 3 is missing from the expectation.
    QTest::newRow("shared strings") << QByteArray(
        R"(<sheetData><row r="2"><c r="A2" t="s"><v>0</v></c><c t="s"><v>1</v></c>)"
        R"(<c t="s"><v>2</v></c><c t="s"><v>3</v></c><c t="s"><v>00</v></c></row></sheetData>)")
                                    << true << "1,0=Итог\n1,1=rich\n1,2=A\n1,4=Итог";
    // The five predefined entities are decoded, and xml:space keeps the blank, tab and line feed.
    // _x0042_ becomes B, and an empty <t/> leaves no value.
    QTest::newRow("inline strings") << QByteArray(
        R"(<sheetData><row><c t="inlineStr"><is><t>a &amp; b &lt;c&gt; &quot;d&apos;</t></is></c>)"
        R"(<c t="inlineStr"><is><t xml:space="preserve"> x	y
z </t></is></c><c t="inlineStr"><is><t>_x0042_</t></is></c><c t="inlineStr"><is><t/></is></c></row></sheetData>)")
                                    << true << "0,0=a & b <c> \"d'\n0,1= x\ty\nz \n0,2=B";
    // A cell with a formula shows =formula instead of its cached value. The shared formula's
    // follower B2 (si 0) is shifted from the master's A1+1 to A2+1, and the data table cell shows
    // only its cached 9.
    QTest::newRow("formulas") << QByteArray(
        R"(<sheetData><row r="1"><c r="A1"><f>B1*2</f><v>4</v></c>)"
        R"(<c r="B1"><f t="shared" ref="B1:B3" si="0">A1+1</f><v>3</v></c></row>)"
        R"(<row r="2"><c r="B2"><f t="shared" si="0"/><v>5</v></c>)"
        R"(<c r="C2"><f t="dataTable" ref="C2">x</f><v>9</v></c>)"
        R"(<c r="D2" t="str"><f>"a"&amp;"b"</f><v>ab</v></c></row></sheetData>)")
                              << true << "0,0==B1*2\n0,1==A1+1\n1,1==A2+1\n1,2=9\n1,3==\"a\"&\"b\"";
    // t="b" gives TRUE and FALSE, t="e" keeps the error text and t="str" the text. The t="d" ISO
    // time becomes the serial 45293.12783564815. A style index written as +1 does not stop the
    // short way.
    QTest::newRow("types and dates") << QByteArray(
        R"(<sheetData><row r="1"><c t="b"><v>1</v></c><c t="b"><v>0</v></c>)"
        R"(<c t="e"><v>#DIV/0!</v></c><c t="str"><v>текст</v></c>)"
        R"(<c s="1"><v>45000</v></c><c s="2"><v>45000.5</v></c><c s="3"><v>0.25</v></c>)"
        R"(<c t="d"><v>2024-01-02T03:04:05</v></c><c s="9"><v>12</v></c><c s="+1"><v>60</v></c></row></sheetData>)")
                                     << true
                                     // Dates are their serial numbers; the formats show them.
                                     << "0,0=TRUE\n0,1=FALSE\n0,2=#DIV/"
                                        "0!\n0,3=текст\n0,4=45000\n0,5=45000.5\n0,6=0.25\n"
                                        "0,7=45293.12783564815\n0,8=12\n0,9=60";
    // A cell without r follows the previous one, so after D1 the next lands at column 4. A row
    // without r follows the previous row, so after r="4" (index 3) it is index 4. There the empty
    // <c/> still takes column 0, and 5 lands in column 1. Blanks and line feeds between elements
    // stay on the short way.
    QTest::newRow("positions without references") << QByteArray(
        "<sheetData>\n  <row>\n    <c><v>1</v></c>\n    <c r=\"D1\"><v>2</v></c>\n"
        "    <c><v>3</v></c>\n  </row>\n  <row r=\"4\"/>\n  <row><c/><c><v>5</v></c></row>\n"
        "</sheetData>") << true << "0,0=1\n0,3=2\n0,4=3\n4,1=5";
    // When <v> repeats, the last value (2) is kept. For an inline string with both <v> and <is>,
    // the expectation is the two texts joined, xy.
    QTest::newRow("repeated values") << QByteArray(
        R"(<sheetData><row><c><v>1</v><v>2</v></c><c t="inlineStr"><v>x</v><is><t>y</t></is></c></row></sheetData>)")
                                     << true << "0,0=2\n0,1=xy";
    // Only local names count, so the prefixed x:r is still read as the reference B1, which puts
    // the value in column 1.
    QTest::newRow("prefixed elements") << QByteArray(
        R"(<x:sheetData xmlns:x="urn:x"><x:row x:r="1"><x:c x:r="B1" t="s"><x:v>0</x:v></x:c></x:row></x:sheetData>)")
                                       << true << "0,1=Итог";
    // Single-quoted values and blanks before > in start and end tags are plain forms too.
    QTest::newRow("single quotes and spaces") << QByteArray(
        "<sheetData ><row r='1' ><c r='A1' t='s' ><v >0</v ></c ></row ></sheetData >")
                                              << true << "0,0=Итог";
    // Each sheetData element is read in turn. The cell at Z9, standing between them outside any
    // sheetData, gives nothing.
    QTest::newRow("two data parts") << QByteArray(
        R"(<sheetData><row r="1"><c><v>1</v></c></row></sheetData><c r="Z9"><v>7</v></c>)"
        R"(<sheetData/><sheetData><row r="3"><c><v>3</v></c></row></sheetData>)")
                                    << true << "0,0=1\n2,0=3";

    // Forms the short way leaves to the general reader, valid or not.
    QTest::newRow("comment") << QByteArray(
        R"(<sheetData><!-- x --><row><c><v>1</v></c></row></sheetData>)")
                             << false << "0,0=1";
    QTest::newRow("cdata") << QByteArray(
        R"(<sheetData><row><c><v><![CDATA[12]]></v></c></row></sheetData>)")
                           << false << "0,0=12";
    QTest::newRow("character reference") << QByteArray(
        R"(<sheetData><row><c t="inlineStr"><is><t>&#1046;&#x41;</t></is></c></row></sheetData>)")
                                         << false << "0,0=ЖA";
    // XML turns CRLF and a lone CR into LF, giving a\nb\nc. This form is left to the general
    // reader.
    QTest::newRow("carriage return in text") << QByteArray(
        "<sheetData><row><c t=\"inlineStr\"><is><t>a\r\nb\rc</t></is></c></row></sheetData>")
                                             << false << "0,0=a\nb\nc";
    // The tab makes the reference unreadable, so both ways fail with the same message.
    QTest::newRow("tab in reference")
        << QByteArray("<sheetData><row><c r=\"\tB1\"><v>1</v></c></row></sheetData>") << false
        << "";
    QTest::newRow("rich inline text") << QByteArray(
        R"(<sheetData><row><c t="inlineStr"><is><r><t>a</t></r><rPh><t>x</t></rPh><r><t>b</t></r></is></c></row></sheetData>)")
                                      << false << "0,0=ab";
    // The <c> inside extLst is not a cell of the row, so the value is 1, not 9.
    QTest::newRow("extension in a cell") << QByteArray(
        R"(<sheetData><row><c><extLst><c><v>9</v></c></extLst><v>1</v></c></row></sheetData>)")
                                         << false << "0,0=1";
    QTest::newRow("text in a row")
        << QByteArray(R"(<sheetData><row>x<c><v>1</v></c></row></sheetData>)") << false << "0,0=1";
    QTest::newRow("cell outside a row")
        << QByteArray(R"(<sheetData><c r="B2"><v>1</v></c></sheetData>)") << false << "1,1=1";
    QTest::newRow("spaces around equals")
        << QByteArray(R"(<sheetData><row><c r = "B1"><v>1</v></c></row></sheetData>)") << false
        << "0,1=1";
    // Rows with an empty expectation from here on must fail, with the same message both ways. Each
    // is malformed XML or lies beyond the sheet's limits.
    QTest::newRow("undeclared prefix")
        << QByteArray(R"(<sheetData><row><q:c><v>1</v></q:c></row></sheetData>)") << false << "";
    QTest::newRow("mismatched tags")
        << QByteArray(R"(<sheetData><row><c><v>1</c></v></row></sheetData>)") << false << "";
    QTest::newRow("duplicate attribute")
        << QByteArray(R"(<sheetData><row><c r="A1" r="B1"><v>1</v></c></row></sheetData>)") << false
        << "";
    QTest::newRow("attributes run together")
        << QByteArray(R"(<sheetData><row><c r="A1"t="s"><v>0</v></c></row></sheetData>)") << false
        << "";
    QTest::newRow("element in a value")
        << QByteArray(R"(<sheetData><row><c><v>1<b/></v></c></row></sheetData>)") << false << "";
    QTest::newRow("unknown entity") << QByteArray(
        R"(<sheetData><row><c t="inlineStr"><is><t>&nbsp;</t></is></c></row></sheetData>)")
                                    << false << "";
    // Text after sheetData that yields no cells must still be well-formed, so a bare & fails the
    // whole part.
    QTest::newRow("lone ampersand in skipped text")
        << QByteArray(R"(<sheetData/><headerFooter><oddHeader>a & b</oddHeader></headerFooter>)")
        << false << "";
    QTest::newRow("bad reference")
        << QByteArray(R"(<sheetData><row><c r="1A"><v>1</v></c></row></sheetData>)") << false << "";
    // Row 1048577 and column XFE are each one past the last row and column the format allows. Row
    // 0 fails because rows count from 1.
    QTest::newRow("row beyond the format")
        << QByteArray(R"(<sheetData><row r="1048577"><c><v>1</v></c></row></sheetData>)") << false
        << "";
    QTest::newRow("column beyond the format")
        << QByteArray(R"(<sheetData><row r="1"><c r="XFE1"><v>1</v></c></row></sheetData>)")
        << false << "";
    QTest::newRow("row number zero")
        << QByteArray(R"(<sheetData><row r="0"><c><v>1</v></c></row></sheetData>)") << false << "";
    // Read as an empty cell, as other spreadsheet programs read them.
    QTest::newRow("shared string beyond the table or empty")
        << QByteArray(R"(<sheetData><row><c t="s"><v>4</v></c><c t="s"><v/></c><c t="s"><v> </v>)"
                      R"(</c><c t="s"><v>-1</v></c><c><v>5</v></c></row></sheetData>)")
        << true << "0,4=5";
    // The index x fails, while the index with blanks around it, " 1 ", reads as 1. The blank,
    // negative and too-large indices in the row above read as empty.
    QTest::newRow("shared string index that is no number")
        << QByteArray(R"(<sheetData><row><c t="s"><v>x</v></c></row></sheetData>)") << false << "";
    QTest::newRow("shared string index with blanks")
        << QByteArray(R"(<sheetData><row><c t="s"><v> 1 </v></c></row></sheetData>)") << true
        << "0,0=rich";
    // The one value sits at the very last cell, so the sheet would span every row and column of
    // the format, which both ways refuse.
    QTest::newRow("too many cells") << QByteArray(
        R"(<sheetData><row r="1048576"><c r="XFD1048576"><v>1</v></c></row></sheetData>)")
                                    << false << "";
    // A control character other than tab, LF or CR, and invalid, overlong or surrogate-encoding
    // UTF-8, are not allowed in XML, so both ways fail.
    QTest::newRow("control character") << QByteArray(
        "<sheetData><row><c t=\"inlineStr\"><is><t>a\x01</t></is></c></row></sheetData>")
                                       << false << "";
    QTest::newRow("invalid UTF-8") << QByteArray(
        "<sheetData><row><c t=\"inlineStr\"><is><t>a\xC3\x28</t></is></c></row></sheetData>")
                                   << false << "";
    QTest::newRow("overlong UTF-8") << QByteArray(
        "<sheetData><row><c t=\"inlineStr\"><is><t>\xC0\xAF</t></is></c></row></sheetData>")
                                    << false << "";
    QTest::newRow("surrogate in UTF-8") << QByteArray(
        "<sheetData><row><c t=\"inlineStr\"><is><t>\xED\xA0\x80</t></is></c></row></sheetData>")
                                        << false << "";
    // sheetData is never closed, and the wrapper's </worksheet> follows, so the element nesting is
    // broken.
    QTest::newRow("cut short") << QByteArray(R"(<sheetData><row><c><v>1</v></c></row>)") << false
                               << "";
}

void TestXlsxSheetReading::agrees_on_sheet_parts()
{
    QFETCH(QByteArray, sheet_data);
    QFETCH(bool, short_way);
    QFETCH(QString, expected);
    const QByteArray bytes = workbook_with_sheet(sheet_part(sheet_data));
    int plain = 0;
    // With one sheet in the workbook, plain is 1 when the short way took the part and 0 when it
    // fell back.
    const QString short_result = outcome(bytes, XlsxReader::SheetReading::plain_short_way, &plain);
    const QString general = outcome(bytes, XlsxReader::SheetReading::general_only, nullptr);
    // The compared texts include the sheet header line and any error message, not only the cells.
    QCOMPARE(short_result, general);
    QCOMPARE(plain, short_way ? 1 : 0);
    // The cells themselves, or (empty expectation) a failure.
    if (expected.isEmpty())
        QVERIFY2(general.startsWith(QLatin1String("error: ")), qPrintable(general));
    else
        QCOMPARE(general.section(QLatin1Char('\n'), 1), expected);
}

void TestXlsxSheetReading::agrees_on_whole_documents_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<bool>("short_way");
    // The default namespace is not the spreadsheet one, yet the short way takes the part, so it
    // does not check the namespace URI.
    const QByteArray body
        = R"(<worksheet xmlns="urn:main"><sheetData><row><c><v>1</v></c></row></sheetData></worksheet>)";
    QTest::newRow("no declaration") << body << true;
    // Only blanks, a missing declaration, or a UTF-8 one in any letter case keep the short way. A
    // byte order mark, another encoding, version 1.1 or a declaration not at the very start send
    // the part to the general reader.
    QTest::newRow("blank before the root") << "\n\n  " + body + "\n" << true;
    QTest::newRow("lower-case encoding")
        << R"(<?xml version='1.0' encoding='utf-8'?>)" + body << true;
    QTest::newRow("declaration without encoding") << R"(<?xml version="1.0"?>)" + body << true;
    // Extra namespace declarations, mc:Ignorable, and an extLst with its own prefixes after
    // sheetData do not stop the short way.
    QTest::newRow("Excel's root") << QByteArray(
        R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
        R"(<worksheet xmlns="urn:main" xmlns:r="urn:r" xmlns:mc="urn:mc" )"
        R"(mc:Ignorable="x14ac xr" xmlns:x14ac="urn:x14ac" xmlns:xr="urn:xr" )"
        R"(xr:uid="{0}"><sheetData><row r="1" spans="1:1" x14ac:dyDescent="0.25">)"
        R"(<c r="A1"><v>1</v></c></row></sheetData><extLst><ext uri="{1}" )"
        R"(xmlns:x14="urn:x14"><x14:slicerList/></ext></extLst></worksheet>)")
                                  << true;
    // p is declared only on the sibling <a>, so <p:b> uses it outside its scope, and the part must
    // not be counted as plain.
    QTest::newRow("prefix used after its scope") << QByteArray(
        R"(<worksheet xmlns="urn:main"><a xmlns:p="urn:p"/><p:b/><sheetData/></worksheet>)")
                                                 << false;
    QTest::newRow("byte order mark") << "\xEF\xBB\xBF" + body << false;
    QTest::newRow("Latin-1 encoding")
        << R"(<?xml version="1.0" encoding="ISO-8859-1"?>)" + body << false;
    QTest::newRow("version 1.1") << R"(<?xml version="1.1" encoding="UTF-8"?>)" + body << false;
    QTest::newRow("declaration later")
        << " " + QByteArray(R"(<?xml version="1.0"?>)") + body << false;
    QTest::newRow("processing instruction") << body + "<?pi x?>" << false;
    QTest::newRow("DTD") << QByteArray(R"(<!DOCTYPE worksheet [<!ENTITY a "1">]>)") + body << false;
    QTest::newRow("second root") << body + body << false;
    QTest::newRow("text after the root") << body + "x" << false;
    QTest::newRow("empty part") << QByteArray() << false;
    QTest::newRow("empty prefix declaration")
        << QByteArray(R"(<worksheet xmlns:p=""><sheetData/></worksheet>)") << false;
    QTest::newRow("reserved namespace bound") << QByteArray(
        R"(<worksheet xmlns:p="http://www.w3.org/XML/1998/namespace"><sheetData/></worksheet>)")
                                              << false;
    QTest::newRow("unquoted attribute")
        << QByteArray(R"(<worksheet a=1><sheetData/></worksheet>)") << false;
    QTest::newRow("less-than in attribute")
        << QByteArray(R"(<worksheet a="<"><sheetData/></worksheet>)") << false;
    QTest::newRow("end of CDATA in text")
        << QByteArray(R"(<worksheet>]]><sheetData/></worksheet>)") << false;
}

void TestXlsxSheetReading::agrees_on_whole_documents()
{
    QFETCH(QByteArray, document);
    QFETCH(bool, short_way);
    const QByteArray bytes = workbook_with_sheet(document);
    int plain = 0;
    const QString short_result = outcome(bytes, XlsxReader::SheetReading::plain_short_way, &plain);
    // These rows check only that both ways agree and which way was taken, not which cells result.
    QCOMPARE(short_result, outcome(bytes, XlsxReader::SheetReading::general_only, nullptr));
    QCOMPARE(plain, short_way ? 1 : 0);
}

void TestXlsxSheetReading::agrees_on_fixtures_and_seeds()
{
    // The count makes the test fail, not pass with nothing checked, when both folders are missing
    // or empty.
    int files = 0;
    // Real producers' workbooks, and the whole-file seeds of the reader's fuzz target.
    for (const char *folder :
         {GRIDORA_SOURCE_DIR "/tests/data/xlsx", GRIDORA_SOURCE_DIR "/fuzz/corpus/xlsx"}) {
        // Workbooks in subfolders are read too. Each whole file is compared as it stands, whether
        // it reads or fails.
        QDirIterator workbooks(QString::fromUtf8(folder), QDir::Files,
                               QDirIterator::Subdirectories);
        while (workbooks.hasNext()) {
            QFile file(workbooks.next());
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray bytes = file.readAll();
            QCOMPARE(outcome(bytes, XlsxReader::SheetReading::plain_short_way, nullptr),
                     outcome(bytes, XlsxReader::SheetReading::general_only, nullptr));
            ++files;
        }
    }
    // The seeds of the sheet fuzz target are bare sheet parts, so each one is wrapped in a
    // workbook first. Only this folder is scanned, not its subfolders.
    QDirIterator seeds(QStringLiteral(GRIDORA_SOURCE_DIR "/fuzz/corpus/xlsx_sheet"), QDir::Files);
    while (seeds.hasNext()) {
        QFile file(seeds.next());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = workbook_with_sheet(file.readAll());
        QCOMPARE(outcome(bytes, XlsxReader::SheetReading::plain_short_way, nullptr),
                 outcome(bytes, XlsxReader::SheetReading::general_only, nullptr));
        ++files;
    }
    QVERIFY(files > 0);
}

void TestXlsxSheetReading::agrees_on_a_written_workbook()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("mixed.xlsx"));
    {
        XlsxWriter writer(path, {QStringLiteral("Числа"), QStringLiteral("Тексты")});
        writer.add_sheet(QStringLiteral("Числа"));
        for (int row = 0; row < 60; ++row)
            for (int col = 0; col < 7; ++col) {
                // kind cycles from 0 to 4 over the 420 cells. A fifth are formulas with cached
                // values, and a fifth are texts holding &, < and > and a literal _x0041_. The rest
                // are number strings, such as row 0, column 2: (0·37+2)/8.0 − 20 = −19.75.
                const int kind = (row * 7 + col) % 5;
                if (kind == 0)
                    writer.write_formula(row, col, QStringLiteral("A%1*2").arg(row + 1),
                                         xlsx_test::cached(QString::number(row * 2)), CellStyles());
                else if (kind == 1)
                    writer.write_text(row, col, QStringLiteral("т & <%1> _x0041_").arg(row));
                else
                    writer.write_text(row, col, QString::number((row * 37 + col) / 8.0 - 20));
            }
        writer.add_sheet(QStringLiteral("Тексты"));
        // The second sheet is written out of row order, and "=SUM(" goes in as a text, not a
        // formula.
        writer.write_text(3, 2, QStringLiteral("  пробелы  "));
        writer.write_text(0, 0, QStringLiteral("=SUM("));
        writer.close();
    }
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    int plain = 0;
    const QString short_result = outcome(bytes, XlsxReader::SheetReading::plain_short_way, &plain);
    QCOMPARE(short_result, outcome(bytes, XlsxReader::SheetReading::general_only, nullptr));
    // Both sheets from the writer must be read the short way.
    QCOMPARE(plain, 2);
    // The blanks at both ends of the text must survive the short way.
    QVERIFY(short_result.contains(QStringLiteral("3,2=  пробелы  ")));
}

// either means the test does not check which way a table took.
enum class Way { short_way, general, either };
Q_DECLARE_METATYPE(Way)

void TestXlsxSheetReading::agrees_on_shared_string_tables_data()
{
    QTest::addColumn<QByteArray>("table");
    QTest::addColumn<QList<int>>("shown");
    QTest::addColumn<Way>("way");
    // The cells of the first row, or (empty) a failure; a null text checks only the agreement.
    QTest::addColumn<QString>("expected");

    const QList<int> first{0};
    // A null QString, unlike an empty one, skips the content check and leaves only the agreement.
    const QString any;
    // Forms the short way takes, with what they hold.
    QTest::newRow("plain items") << string_table("<si><t>a</t></si><si><t>Итог</t></si>")
                                 << QList<int>{0, 1} << Way::short_way << "0,0=a\n0,1=Итог";
    QTest::newRow("runs joined, run properties passed over")
        << string_table(R"(<si><r><rPr><b/><sz val="11"/></rPr><t>ri</t></r>)"
                        R"(<r><t xml:space="preserve"> ch </t></r></si>)")
        << first << Way::short_way << "0,0=ri ch ";
    QTest::newRow("phonetic hint left out")
        << string_table(R"(<si><t>漢字</t><rPh sb="0" eb="2"><t>かんじ</t></rPh>)"
                        R"(<phoneticPr fontId="1"/></si>)")
        << first << Way::short_way << "0,0=漢字";
    // The short way decodes decimal and hexadecimal references itself, including one beyond the
    // 16-bit range (&#x1F600;), and &#10; as a line feed.
    QTest::newRow("entities and character references")
        << string_table("<si><t>&lt;&amp;&gt;&quot;&apos;&#65;&#x42;&#x1F600;&#10;z</t></si>")
        << first << Way::short_way << QStringLiteral("0,0=<&>\"'AB\U0001F600\nz");
    // _xHHHH_ escapes are decoded after XML references, so &#95;x0042_ first becomes _x0042_ and
    // then B. _x005F_ gives an underscore, which leaves _x0043_ as it stands.
    QTest::newRow("escapes decoded after references")
        << string_table("<si><t>_x0041_&#95;x0042_ _x005F_x0043_</t></si>") << first
        << Way::short_way << "0,0=AB _x0043_";
    // Blanks are kept even without xml:space. The CRLF and blank between <si> and <t> belong to no
    // text, so item 1 is " d ".
    QTest::newRow("blanks, tabs and line feeds kept")
        << string_table(
               "<si><t>  a\tb\nc  </t></si><si>\r\n <t xml:space=\"preserve\"> d </t></si>")
        << QList<int>{0, 1} << Way::short_way << "0,0=  a\tb\nc  \n0,1= d ";
    // <si/>, <si><t/></si> and <si></si> each count as an item, so x is index 3.
    QTest::newRow("empty items count")
        << string_table("<si/><si><t/></si><si></si><si><t>x</t></si>") << QList<int>{3}
        << Way::short_way << "0,0=x";
    QTest::newRow("prefixed names")
        << QByteArray(R"(<x:sst xmlns:x="urn:main"><x:si><x:t>p</x:t></x:si></x:sst>)") << first
        << Way::short_way << "0,0=p";
    // A <t> outside any <si> adds no item, and text placed directly in <si> is dropped.
    QTest::newRow("text outside t and t outside an item ignored")
        << string_table("<t>no</t><si>zz<t>a</t>yy</si>") << first << Way::short_way << "0,0=a";
    // For the nested item, both ways must give b for index 0 and for index 1.
    QTest::newRow("an item inside an item")
        << string_table("<si><t>a</t><si><t>b</t></si><t>c</t></si>") << QList<int>{0, 1}
        << Way::short_way << "0,0=b\n0,1=b";
    QByteArray many;
    for (int i = 0; i < 20000; ++i)
        many += "<si><t>текст " + QByteArray::number(i) + "</t></si>\n";
    QTest::newRow("items across the pieces a part inflates in")
        << string_table(many) << QList<int>{0, 4999, 19999} << Way::short_way
        << "0,0=текст 0\n0,1=текст 4999\n0,2=текст 19999";

    QByteArray long_items;
    QStringList long_expected;
    for (int i = 0; i < 40; ++i)
        long_items += "<si><t>" + QByteArray(30000, char('A' + i % 26)) + "</t></si>";
    for (const int i : {0, 34, 39})
        long_expected << QStringLiteral("0,%1=").arg(long_expected.size())
                             + QString(30000, QLatin1Char(char('A' + i % 26)));
    QTest::newRow("entries beyond a million characters")
        << string_table(long_items) << QList<int>{0, 34, 39} << Way::short_way
        << long_expected.join(QLatin1Char('\n'));

    // Forms left to the general way, which gives the verdict.
    QTest::newRow("comment after items")
        << string_table("<si><t>a</t></si><si><t>b</t></si><!-- c --><si><t>c</t></si>")
        << QList<int>{0, 1, 2} << Way::general << "0,0=a\n0,1=b\n0,2=c";
    QTest::newRow("comment") << string_table("<si><!-- c --><t>a</t></si>") << first << Way::general
                             << "0,0=a";
    QTest::newRow("CDATA") << string_table("<si><t><![CDATA[<a>]]></t></si>") << first
                           << Way::general << "0,0=<a>";
    // Only agreement is checked here, and the way is fixed as general.
    QTest::newRow("carriage return in text")
        << string_table("<si><t>a\r\nb\rc</t></si>") << first << Way::general << any;
    // Neither the result nor the way is checked, only that both ways give the same outcome.
    QTest::newRow("character reference to a carriage return")
        << string_table("<si><t>a&#13;b</t></si>") << first << Way::either << any;
    QTest::newRow("byte order mark")
        << "\xEF\xBB\xBF" + string_table("<si><t>a</t></si>") << first << Way::general << "0,0=a";
    QTest::newRow("Latin-1 encoding") << QByteArray(
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><sst><si><t>\xE9</t></si></sst>")
                                      << first << Way::general << QStringLiteral("0,0=\u00E9");
    // The entity declared in the DTD is not expanded, and both ways must fail.
    QTest::newRow("DTD") << QByteArray(
        R"(<!DOCTYPE sst [<!ENTITY e "x">]><sst><si><t>&e;</t></si></sst>)")
                         << first << Way::general << "";
    QTest::newRow("unknown entity")
        << string_table("<si><t>&nbsp;</t></si>") << first << Way::general << "";
    QTest::newRow("reference to no character")
        << string_table("<si><t>&#0;&#xD800;</t></si>") << first << Way::general << "";
    QTest::newRow("control character")
        << string_table("<si><t>a\x01</t></si>") << first << Way::general << "";
    QTest::newRow("invalid UTF-8")
        << string_table("<si><t>a\xC3\x28</t></si>") << first << Way::general << "";
    QTest::newRow("element inside a text")
        << string_table("<si><t>a<b/>c</t></si>") << first << Way::general << "";
    QTest::newRow("end of CDATA in text")
        << string_table("<si><t>a]]>b</t></si>") << first << Way::general << "";
    QTest::newRow("mismatched end tag")
        << string_table("<si><t>a</si></t>") << first << Way::general << "";
    QTest::newRow("undeclared prefix")
        << string_table("<p:si><t>a</t></p:si>") << first << Way::general << "";
    QTest::newRow("repeated attribute")
        << string_table(R"(<si a="1" a="2"><t>a</t></si>)") << first << Way::general << "";
    QTest::newRow("cut short") << QByteArray("<sst><si><t>a</t></si>") << first << Way::general
                               << "";

    // Limits, met the same way by both.
    QTest::newRow("item longer than a cell")
        << string_table("<si><t>a</t></si><si><t>" + QByteArray(32768, 'x') + "</t></si>") << first
        << Way::either << "";
    // Each _x0041_ decodes to one character, so the item is 32767 long once decoded, although its
    // raw text is seven times longer. No cell shows it, so only agreement is checked.
    QTest::newRow("escapes within a cell's length")
        << string_table("<si><t>" + QByteArray("_x0041_").repeated(32767) + "</t></si>")
        << QList<int>{} << Way::short_way << any;
    // 32768 escapes decode to 32768 characters, one over the limit, so both ways fail.
    QTest::newRow("raw text longer than any escapes make")
        << string_table("<si><t>" + QByteArray("_x0041_").repeated(32768) + "</t></si>") << first
        << Way::either << "";
}

void TestXlsxSheetReading::agrees_on_shared_string_tables()
{
    QFETCH(QByteArray, table);
    QFETCH(QList<int>, shown);
    QFETCH(Way, way);
    QFETCH(QString, expected);
    // The table is given to the workbook along with a sheet that shows the listed indices in its
    // first row.
    const QByteArray bytes = workbook_with_sheet(showing_strings(shown), table);
    bool short_way = false;
    const QString short_result
        = outcome(bytes, XlsxReader::SheetReading::plain_short_way, nullptr, &short_way);
    const QString general = outcome(bytes, XlsxReader::SheetReading::general_only, nullptr);
    QCOMPARE(short_result, general);
    // short_way reports whether the shared string table was read the short way, and with either it
    // is not checked.
    if (way != Way::either)
        QCOMPARE(short_way, way == Way::short_way);
    if (expected.isNull())
        return;
    if (expected.isEmpty())
        QVERIFY2(general.startsWith(QLatin1String("error: ")), qPrintable(general));
    else
        QCOMPARE(general.section(QLatin1Char('\n'), 1), expected);
}

QTEST_MAIN(TestXlsxSheetReading)
#include "tst_xlsxsheetreading.moc"
