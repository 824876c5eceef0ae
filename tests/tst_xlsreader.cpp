/*
 * Checks the legacy .xls reader three ways: real files compared cell by cell with LibreOffice's
 * CSV exports, formula token arrays fed straight to XlsFormulaDecoder against a small fixed
 * workbook, and Workbook streams put together byte by byte. The anonymous helpers build those
 * streams: u16 and u32 lay out little-endian fields, f64 copies a double's bytes, record wraps a
 * type and a body, and stream frames one globals part and one sheet around raw record bytes. Each
 * data function supplies rows that its slot replays through XlsReader::read, read_stream or
 * read_bytes. cells_of or the extras lists then turn the result into strings for comparison.
 */
#include "files/xlsformuladecoder.h"
#include "files/xlsreader.h"
#include "files/xlsxerror.h"
#include "xlstesthelpers.h"
#include "xlsxtesthelpers.h"

#include <QFile>
#include <QTextCodec>
#include <QtEndian>
#include <QtTest>

#include <cstring>

using namespace xls_test;
using namespace xlsx_test;

namespace {
// LibreOffice writes references to other sheets its own way ($Sheet.A1, $'A sheet'.B2), and the
// constants TRUE and FALSE as calls.
QString libreoffice_formula(QString formula)
{
    // Matches a $ followed by either a quoted name, with doubled apostrophes allowed inside, or an
    // unquoted run of word characters and points, and then the point before the cell. The greedy
    // run backs off to the last point, so $Sheet1.A1 becomes Sheet1!A1, $My.Sheet.A1 becomes
    // My.Sheet!A1 and $'A sheet'.B2 becomes 'A sheet'!B2.
    static const QRegularExpression sheet(QStringLiteral("\\$('(?:[^']|'')+'|[\\w.]+)\\."),
                                          QRegularExpression::UseUnicodePropertiesOption);
    formula.replace(sheet, QStringLiteral("\\1!"));
    // A whole column of an Excel 95 file, all its rows, which LibreOffice writes as rows.
    static const QRegularExpression column(QStringLiteral("(\\$?[A-Z]+)\\$1:(\\$?[A-Z]+)65536"));
    formula.replace(column, QStringLiteral("\\1:\\2"));
    formula.replace(QLatin1String("TRUE()"), QLatin1String("TRUE"));
    formula.replace(QLatin1String("FALSE()"), QLatin1String("FALSE"));
    // An array formula loses its braces, so {=SUM(A1:B2)} compares as =SUM(A1:B2). The same call
    // on the reader's own text leaves a plain =... formula unchanged.
    if (formula.startsWith(QLatin1String("{=")) && formula.endsWith(QLatin1Char('}')))
        formula = formula.mid(1, formula.size() - 2);
    return formula;
}

// A formula without the spaces between its tokens; those inside quotes stay.
QString without_spaces(const QString &formula)
{
    QString out;
    // Holds the quote character that opened the current quoted run, or a null QChar outside
    // quotes. A doubled quote inside closes and at once reopens the run, so the characters after
    // it are still kept.
    QChar quote;
    for (const QChar c : formula) {
        if (quote.isNull() && (c == QLatin1Char('"') || c == QLatin1Char('\'')))
            quote = c;
        else if (c == quote)
            quote = QChar();
        // Quote characters themselves are always copied. Example: A1 + "a b" gives A1+"a b", and
        // an apostrophe inside double quotes neither opens nor closes a run.
        if (c != QLatin1Char(' ') || !quote.isNull())
            out += c;
    }
    return out;
}

// Builders of the records of a Workbook stream.
QByteArray u16(int value)
{
    QByteArray bytes(2, '\0');
    // The quint16 cast keeps the low 16 bits, so u16(-1) gives FF FF and u16(0x12345) gives 45 23.
    qToLittleEndian<quint16>(quint16(value), bytes.data());
    return bytes;
}

QByteArray u32(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian<quint32>(value, bytes.data());
    return bytes;
}

QByteArray f64(double value)
{
    QByteArray bytes(8, '\0');
    // Copies the eight bytes of the double as they lie in memory, with no swapping.
    std::memcpy(bytes.data(), &value, 8);
    return bytes;
}

QByteArray record(int type, const QByteArray &data)
{
    // Example: record(0x000A, {}) is just the four header bytes 0A 00 00 00. The length field is
    // data.size() cut to 16 bits by u16.
    return u16(type) + u16(data.size()) + data;
}

QByteArray wide(const QString &text)
{
    QByteArray bytes;
    // Each UTF-16 code unit becomes two little-endian bytes, with no count or flag. Callers add
    // those themselves, as the shared-string test does with its leading 1.
    for (const QChar c : text)
        bytes += u16(c.unicode());
    return bytes;
}

// A string with a two-byte count, in one byte a character.
QByteArray narrow_string(const QByteArray &latin1)
{
    // The zero byte between the count and the characters is the flag that the shared-string test
    // sets to 1 for two-byte characters. Example: narrow_string("z") is 01 00 00 7A.
    return u16(latin1.size()) + '\0' + latin1;
}

QByteArray cell(int row, int column, int xf = 0)
{
    // Six bytes, each value as u16: row, then column, then xf. The tests pass zero-based
    // positions, so cell(3, 3) is D4.
    return u16(row) + u16(column) + u16(xf);
}

QByteArray formula_record(int row, int column, const QByteArray &result, const QByteArray &tokens)
{
    // Layout after the cell: the result bytes as given, a zero u16 and a zero u32, then the token
    // array's length and the tokens. Every caller passes exactly eight result bytes, either f64 or
    // an eight-byte literal, which keeps the length field in a fixed place.
    return record(0x0006,
                  cell(row, column) + result + u16(0) + u32(0) + u16(tokens.size()) + tokens);
}

// A workbook stream of one sheet, "S": the globals' records, then the sheet's.
QByteArray stream(const QByteArray &globals, const QByteArray &sheet, int version = 0x0600)
{
    // Only version 0x0600 gets twelve padding bytes after the version and the kind; every other
    // version gets four. The two framings therefore differ in size, which the offset below must
    // follow.
    const QByteArray bof_globals
        = record(0x0809, u16(version) + u16(0x0005) + QByteArray(version == 0x0600 ? 12 : 4, '\0'));
    // For 0x0600 the name carries a count byte and a zero flag byte before S; other versions carry
    // only the count byte.
    const QByteArray name = version == 0x0600 ? QByteArray("\x01\x00S", 3) : QByteArray("\x01S", 2);
    const int boundsheet_size = 4 + 6 + name.size();
    const int eof_size = 4;
    // The sheet's start offset counts every byte before it. For 0x0600 with empty globals, 20
    // bytes of opening record, 13 of boundsheet and 4 of closing record give 37. For 0x0500 the
    // total is 12 + 12 + 4 = 28. Resizing any of these records without updating this sum points
    // the boundsheet at the wrong place.
    const int offset = bof_globals.size() + globals.size() + boundsheet_size + eof_size;
    const QByteArray boundsheet = record(0x0085, u32(quint32(offset)) + u16(0) + name);
    const QByteArray bof_sheet
        = record(0x0809, u16(version) + u16(0x0010) + QByteArray(version == 0x0600 ? 12 : 4, '\0'));
    // Both parts end with the empty 0x000A record. Globals and sheet bytes go in unchanged, so a
    // test can plant a malformed or cut-off record in either part.
    return bof_globals + globals + boundsheet + record(0x000A, {}) + bof_sheet + sheet
           + record(0x000A, {});
}

// Cells of the first sheet in the test form.
QString cells_of(const WorkbookData &workbook)
{
    QString out;
    // Reads only the first sheet; workbook.sheets must not be empty, as first() requires.
    const SheetData &sheet = workbook.sheets.first();
    // Cells come in row-major order and null cells are skipped: A1, B1 and C1 come before A2, each
    // written as name=value;.
    for (int row = 0; row < sheet.row_count; ++row)
        for (int col = 0; col < sheet.column_count; ++col)
            if (!sheet.value(row, col).isNull())
                out += QStringLiteral("%1=%2;").arg(CellAddress::name(row, col),
                                                    sheet.value(row, col));
    return out;
}
} // namespace

// Reading legacy .xls workbooks: files made by real programs against what LibreOffice reads from
// them, token arrays against the formula text they stand for, and records built by hand for
// what the programs at hand never write.
class TestXlsReader : public QObject
{
    Q_OBJECT

private slots:
    void producers_data();
    void producers();
    void styles_and_extras();
    void tokens_data();
    void tokens();
    void unreadable_tokens_data();
    void unreadable_tokens();
    void layout_records_reach_the_sheet();
    void records_data();
    void records();
    void refusals_data();
    void refusals();
};

void TestXlsReader::producers_data()
{
    // Each row names a fixture stem. The slot reads stem.xls and, for every sheet,
    // stem.<sheet>.values.csv and stem.<sheet>.formulas.csv.
    QTest::addColumn<QString>("stem");
    QTest::newRow("Excel 97-2003, written by LibreOffice") << "features";
    QTest::newRow("Excel 5.0/95, written by gnumeric") << "features95";
}

void TestXlsReader::producers()
{
    QFETCH(QString, stem);
    XlsExtras extras;
    const WorkbookData workbook
        = XlsReader::read(xls_fixture(stem + QStringLiteral(".xls")), &extras);
    QVERIFY(!workbook.sheets.isEmpty());
    int formulas = 0;
    for (const SheetData &sheet : workbook.sheets) {
        const QVector<QStringList> values
            = read_csv(xls_fixture(QStringLiteral("%1.%2.values.csv").arg(stem, sheet.name)));
        const QVector<QStringList> texts
            = read_csv(xls_fixture(QStringLiteral("%1.%2.formulas.csv").arg(stem, sheet.name)));
        QVERIFY2(!values.isEmpty(), qPrintable(sheet.name));
        // Both bounds take the larger of the CSV's extent and the reader's. A cell present on only
        // one side is therefore still compared, against an empty value on the other.
        const int rows = std::max(int(values.size()), sheet.row_count);
        for (int row = 0; row < rows; ++row) {
            const int columns = std::max(row < values.size() ? int(values.at(row).size()) : 0,
                                         sheet.column_count);
            for (int col = 0; col < columns; ++col) {
                const QString where = sheet.name + QLatin1Char('!') + CellAddress::name(row, col);
                const QString ours = sheet.value(row, col);
                const QString text = csv_cell(texts, row, col);
                // LibreOffice writes a stored boolean as a call of TRUE() or FALSE().
                const bool boolean
                    = !ours.startsWith(QLatin1Char('='))
                      && (text == QLatin1String("=TRUE()") || text == QLatin1String("=FALSE()"));
                // Formula cells are compared as text once both sides have gone through the same
                // LibreOffice normalisation. The continue below then skips the value check for
                // them.
                if (!boolean
                    && (text.startsWith(QLatin1Char('='))
                        || text.startsWith(QLatin1String("{=")))) {
                    ++formulas;
                    const QString wanted = without_spaces(libreoffice_formula(text));
                    // LibreOffice shows a missing argument as 0 where the file holds none, and
                    // leaves out the spaces between tokens that the file keeps.
                    QString decoded = libreoffice_formula(ours).replace(QLatin1String(",,"),
                                                                        QLatin1String(",0,"));
                    // Example: IF(A1,,2) from the reader becomes IF(A1,0,2) and then loses its
                    // spaces, just as LibreOffice's text does.
                    decoded = without_spaces(decoded);
                    // The other cells of an array formula show their part of its result.
                    if (text.startsWith(QLatin1String("{=")) && !ours.startsWith(QLatin1Char('=')))
                        QVERIFY2(same_value(ours, csv_cell(values, row, col)), qPrintable(where));
                    else
                        QCOMPARE(where + QLatin1Char(' ') + decoded,
                                 where + QLatin1Char(' ') + wanted);
                    continue;
                }
                const QString value = csv_cell(values, row, col);
                QVERIFY2(same_value(ours.isNull() ? QString() : ours, value),
                         qPrintable(QStringLiteral("%1: ours %2, LibreOffice %3")
                                        .arg(where, ours.left(80), value.left(80))));
            }
        }
    }
    // More than thirty formula cells must be seen across all sheets, so a fixture that lost its
    // formulas cannot pass on values alone.
    QVERIFY(formulas > 30);
    // Any formula the reader could not decode fails the row, and the first one's reason becomes
    // the failure message.
    QVERIFY2(extras.unread_formulas.isEmpty(),
             qPrintable(extras.unread_formulas.isEmpty() ? QString()
                                                         : extras.unread_formulas.first().reason));
}

void TestXlsReader::styles_and_extras()
{
    XlsExtras extras;
    const WorkbookData workbook
        = XlsReader::read(xls_fixture(QStringLiteral("features.xls")), &extras);
    const SheetData &values = workbook.sheets.first();
    // style_rows holds, for each row and column, an index into styles counted from one. Zero, or a
    // position beyond the stored rows or columns, yields a default CellStyles.
    auto styles = [&values](int row, int col) {
        const int index = row < values.style_rows.size() && col < values.style_rows.at(row).size()
                              ? values.style_rows.at(row).at(col)
                              : 0;
        return index > 0 ? values.styles.at(index - 1) : CellStyles();
    };
    // Zero-based row 6 is the fixture's row 7: A7 bold, B7 italic and red, C7 on yellow. Row 5 is
    // its row 6, which holds the number formats.
    QCOMPARE(styles(6, 0).bold(), true);
    QCOMPARE(styles(6, 1).italic(), true);
    QCOMPARE(styles(6, 1).text_color(), QStringLiteral("#ff0000"));
    QCOMPARE(styles(6, 2).bg_color(), QStringLiteral("#ffff00"));
    QCOMPARE(styles(5, 0).number_format(), QStringLiteral("dd\\.mm\\.yyyy"));
    QCOMPARE(styles(5, 1).number_format(), QStringLiteral("0.00"));
    QCOMPARE(styles(5, 2).number_format(), QStringLiteral("0%"));
    // D7 must read as 0012, with its leading zeros kept.
    QCOMPARE(values.value(6, 3), QStringLiteral("0012"));

    // extras carries one entry per sheet of the workbook.
    QCOMPARE(extras.sheets.size(), workbook.sheets.size());
    bool found = false;
    // The Cyrillic name must appear among extras.names with its sheet quoted, because that sheet's
    // name holds spaces.
    for (const XlsExtras::Name &name : extras.names)
        if (name.name == QStringLiteral("Ставка")) {
            found = true;
            QCOMPARE(name.formula, QStringLiteral("'Лист с пробелом'!$B$2"));
        }
    QVERIFY(found);
    // The workbook's names reach the editor; the hidden names a legacy file gives newer
    // functions do not.
    QStringList names;
    for (const DefinedName &name : workbook.defined_names)
        names.append(name.name + QLatin1Char('=') + name.formula);
    QCOMPARE(names, QStringList{QStringLiteral("Ставка='Лист с пробелом'!$B$2")});
}

void TestXlsReader::tokens_data()
{
    QTest::addColumn<QByteArray>("tokens");
    QTest::addColumn<QByteArray>("extra");
    QTest::addColumn<QString>("text");
    // Both are reused by later rows. The expected texts show the first as the relative A1 and the
    // second as $B$2.
    const QByteArray a1 = QByteArray("\x24") + u16(0) + u16(0xC000);
    const QByteArray b2_absolute = QByteArray("\x24") + u16(1) + u16(1);
    QTest::newRow("relative and absolute cells, an operator")
        << a1 + b2_absolute + QByteArray("\x03") << QByteArray() << "A1+$B$2";
    QTest::newRow("spaces before an operand and before an operator")
        << a1 + b2_absolute + QByteArray("\x19\x40") + u16(0x0200) + QByteArray("\x03")
        << QByteArray() << "A1  +$B$2";
    // The token bytes are laid out in the order the decoder reads them. extra stays empty in every
    // row except the array-constant one, where it holds the constant's values.
    QTest::newRow("SUM shortcut over an area")
        << QByteArray("\x25") + u16(0) + u16(4) + u16(0xC000) + u16(0xC001) + QByteArray("\x19\x10")
               + u16(0)
        << QByteArray() << "SUM(A1:B5)";
    QTest::newRow("whole columns and whole rows")
        << QByteArray("\x25") + u16(0) + u16(0xFFFF) + u16(0xC002) + u16(0x0003)
               + QByteArray("\x25") + u16(2) + u16(3) + u16(0x0000) + u16(0xC0FF)
               + QByteArray("\x0F")
        << QByteArray() << "C:$D $3:4";
    QTest::newRow("CHOOSE with its jump table, IF with a missing argument")
        << QByteArray("\x1E") + u16(2) + QByteArray("\x19\x04") + u16(1) + u16(4) + u16(8)
               + QByteArray("\x17\x01\x00x", 4) + QByteArray("\x16") + QByteArray("\x42\x03")
               + u16(100)
        << QByteArray() << "CHOOSE(2,\"x\",)";
    QTest::newRow("fixed-count function, number, error, boolean, percent, unary minus")
        << QByteArray("\x1F") + f64(2.5) + QByteArray("\x1C\x07") + QByteArray("\x41") + u16(27)
               + QByteArray("\x1D\x01\x14\x13") + QByteArray("\x05")
        << QByteArray() << "ROUND(2.5,#DIV/0!)*-TRUE%";
    QTest::newRow("parentheses and a text with quotes") << QByteArray("\x17\x03\x00"
                                                                      "a\"b",
                                                                      6)
                                                               + QByteArray("\x15")
                                                        << QByteArray() << "(\"a\"\"b\")";
    // extra holds the array's values after the token array. The expected text is a 2×2 array, with
    // rows split by ; and columns by a comma.
    QTest::newRow("array constant of a number, a text, a boolean and an error")
        << QByteArray("\x60") + QByteArray(7, '\0')
        << QByteArray("\x01") + u16(1) + QByteArray("\x01") + f64(1e20) + QByteArray("\x02")
               + u16(2) + QByteArray("\x00ok", 3) + QByteArray("\x04\x01") + QByteArray(7, '\0')
               + QByteArray("\x10\x2A") + QByteArray(7, '\0')
        << "{1E+20,\"ok\";TRUE,#N/A}";
    // tokens() calls decode with row 9 and column 2, the zero-based form of the cell this row
    // names, and the relative tokens count from that cell.
    QTest::newRow("relative forms count from the cell (row 10, column 3)")
        << QByteArray("\x2C") + u16(0) + u16(0xC0FF) + QByteArray("\x2D") + u16(1) + u16(2)
               + u16(0x8000) + u16(0x4001) + QByteArray("\x03")
        << QByteArray() << "B10+$A11:D$3";
    // The u16 after each 3D token picks an entry of token_workbook's spans. Entry 0 spans Лист 1
    // through Итог, and entry 1 is the removed sheet shown as #REF!.
    QTest::newRow("3D reference to a sheet range and to a removed sheet")
        << QByteArray("\x3A") + u16(0) + u16(0) + u16(0xC000) + QByteArray("\x3B") + u16(1) + u16(0)
               + u16(1) + u16(0) + u16(1) + QByteArray("\x03")
        << QByteArray() << "'Лист 1:Итог'!A1+#REF!";
    // Span 2 picks the sheet named A1, which needs quotes because its name reads as a cell.
    QTest::newRow("reference to another sheet, quoted where the name looks like a cell")
        << QByteArray("\x5A") + u16(2) + u16(0) + u16(0xC000) << QByteArray() << "'A1'!A1";
    // Name indexes count from one: the defined-name token's 1 gives Ставка. tNameX takes span 3,
    // whose book is the add-in list, and its index 1 gives EDATE.
    QTest::newRow("defined name and an add-in function through tNameX")
        << QByteArray("\x23") + u16(1) + u16(0) + QByteArray("\x39") + u16(3) + u16(1) + u16(0)
               + QByteArray("\x1E") + u16(5) + QByteArray("\x42\x02") + u16(255)
               + QByteArray("\x05")
        << QByteArray() << "Ставка*EDATE(5)";
    QTest::newRow("variable-count function with a union in parentheses")
        << a1 + b2_absolute + QByteArray("\x10\x15") + QByteArray("\x22\x01") + u16(4)
        << QByteArray() << "SUM((A1,$B$2))";
}

namespace {
// Serves both the tokens and unreadable_tokens rows: three sheets, one defined name, and three
// books. The books are the workbook itself, the add-in list, and a third left with its default
// kind.
XlsFormulaDecoder::Workbook token_workbook()
{
    XlsFormulaDecoder::Workbook workbook;
    workbook.sheets
        = QStringList{QStringLiteral("Лист 1"), QStringLiteral("Итог"), QStringLiteral("A1")};
    workbook.names = QStringList{QStringLiteral("Ставка")};
    XlsFormulaDecoder::Book self;
    self.kind = XlsFormulaDecoder::Book::Kind::self;
    XlsFormulaDecoder::Book add_ins;
    add_ins.kind = XlsFormulaDecoder::Book::Kind::add_ins;
    add_ins.names = QStringList{QStringLiteral("EDATE")};
    XlsFormulaDecoder::Book other;
    workbook.books = {self, add_ins, other};
    // Each span is read by position: the first field picks a book, and the other two bound the
    // sheets. The rows rely on 0xFFFF in span 1 and 0xFFFE in span 3, and on span 4 pointing into
    // the third book.
    workbook.spans = {{0, 0, 1}, {0, 0xFFFF, 0xFFFF}, {0, 2, 2}, {1, 0xFFFE, 0xFFFE}, {2, 0, 0}};
    return workbook;
}
} // namespace

void TestXlsReader::tokens()
{
    QFETCH(QByteArray, tokens);
    QFETCH(QByteArray, extra);
    QFETCH(QString, text);
    const XlsFormulaDecoder::Workbook workbook = token_workbook();
    const XlsFormulaDecoder decoder(workbook);
    QString decoded;
    QString problem;
    // On failure, problem carries the decoder's reason, which becomes the test message.
    QVERIFY2(decoder.decode(tokens, extra, 9, 2, &decoded, &problem), qPrintable(problem));
    QCOMPARE(decoded, text);
}

void TestXlsReader::unreadable_tokens_data()
{
    QTest::addColumn<QByteArray>("tokens");
    QTest::newRow("unknown token") << QByteArray("\x1E") + u16(1) + QByteArray("\x3F");
    QTest::newRow("cut short inside a number") << QByteArray("\x1F\x00\x00", 3);
    QTest::newRow("operator without operands") << QByteArray("\x03");
    QTest::newRow("two operands left") << QByteArray("\x1E") + u16(1) + QByteArray("\x1E") + u16(2);
    // Span 4 points into the third book, which is neither the workbook itself nor the add-in list.
    QTest::newRow("reference into another workbook")
        << QByteArray("\x3A") + u16(4) + u16(0) + u16(0);
    // Only one defined name exists, so index 7 is out of range.
    QTest::newRow("name that does not exist") << QByteArray("\x23") + u16(7) + u16(0);
    QTest::newRow("macro function with no fixed count") << QByteArray("\x21") + u16(53);
    QTest::newRow("array constant larger than its data")
        << QByteArray("\x20") + QByteArray(7, '\0');
    QTest::newRow("unknown error code") << QByteArray("\x1C\x05");
}

void TestXlsReader::unreadable_tokens()
{
    QFETCH(QByteArray, tokens);
    const XlsFormulaDecoder::Workbook workbook = token_workbook();
    const XlsFormulaDecoder decoder(workbook);
    QString decoded;
    QString problem;
    // Every row uses the same nonempty extra of 0xFF bytes and cell 0,0. Each must be refused,
    // with a reason given, rather than produce partial text.
    QVERIFY(!decoder.decode(tokens, QByteArray("\xFF\xFF\xFF", 3), 0, 0, &decoded, &problem));
    QVERIFY(!problem.isEmpty());
}

void TestXlsReader::layout_records_reach_the_sheet()
{
    // Merges (one good, one of a single cell, one overlapping the first), a hidden wide column
    // and a tall row and a hidden one, as the window and the .xlsx writer take them.
    const QByteArray sheet
        = record(0x00E5, u16(3) + u16(0) + u16(1) + u16(0) + u16(1) + u16(2) + u16(2) + u16(2)
                             + u16(2) + u16(1) + u16(3) + u16(1) + u16(3))
          + record(0x007D, u16(1) + u16(2) + u16(20 * 256) + u16(15) + u16(1) + u16(0))
          + record(0x0208,
                   u16(4) + u16(0) + u16(1) + u16(600) + u16(0) + u16(0) + u16(0x40) + u16(15))
          + record(0x0208,
                   u16(6) + u16(0) + u16(1) + u16(300) + u16(0) + u16(0) + u16(0x20) + u16(15))
          + record(0x0203, cell(0, 0) + f64(1));
    // Uses the 0x0600 framing with no globals. The number record gives the sheet content next to
    // the layout records.
    const WorkbookData workbook = XlsReader::read_stream(stream(QByteArray(), sheet, 0x0600));
    const SheetLayout &layout = workbook.sheets.first().layout;
    // Of the three merge ranges only the first survives; the single-cell range and the overlapping
    // one are dropped.
    QCOMPARE(layout.merges.size(), 1);
    QCOMPARE(layout.merges.first().bottom, 1);
    QCOMPARE(layout.merges.first().right, 1);
    QCOMPARE(layout.columns.size(), 1);
    QCOMPARE(layout.columns.first().first, 1);
    QCOMPARE(layout.columns.first().last, 2);
    // The width is stored in 1/256 of a character, so 20 × 256 reads back as 20.0, and both
    // columns 1 to 2 stay in one entry.
    QCOMPARE(layout.columns.first().width, 20.0);
    QVERIFY(layout.columns.first().hidden);
    QCOMPARE(layout.rows.size(), 2);
    // A height of 600 reads back as 30.0, in points from twentieths. The row stored with height
    // 300 is the hidden one.
    QCOMPARE(layout.rows.at(0).height, 30.0);
    QVERIFY(!layout.rows.at(0).hidden);
    QVERIFY(layout.rows.at(1).hidden);
}

void TestXlsReader::records_data()
{
    QTest::addColumn<QByteArray>("globals");
    QTest::addColumn<QByteArray>("sheet");
    QTest::addColumn<int>("version");
    QTest::addColumn<QString>("cells");
    QTest::addColumn<QString>("unread");

    // A shared string whose characters a CONTINUE record splits, going on two bytes a character;
    // one with rich-text runs and a phonetic block; a plain one.
    const QByteArray sst = record(0x00FC, u32(3) + u32(3) + u16(4)
                                              + QByteArray("\x00"
                                                           "ab",
                                                           3))
                           + record(0x003C, QByteArray("\x01") + wide(QStringLiteral("вг")) + u16(2)
                                                + QByteArray("\x0C") + u16(1) + u32(4)
                                                + QByteArray("xy") + u32(0) + u32(0))
                           + record(0x003C, narrow_string("z"));
    // The first string declares four characters, but its record holds only ab. The CONTINUE
    // record's leading 1 switches the rest to two bytes each, giving abвг. The second string's
    // u16(1) and u32(4) size the run and phonetic bytes after xy; these must be skipped for z to
    // be found. D1's index 9 lies beyond the three strings, so D1 stays empty.
    QTest::newRow("shared strings across CONTINUE, rich text, phonetic, index beyond")
        << sst
        << record(0x00FD, cell(0, 0) + u32(0)) + record(0x00FD, cell(0, 1) + u32(1))
               + record(0x00FD, cell(0, 2) + u32(2)) + record(0x00FD, cell(0, 3) + u32(9))
        << 0x0600 << "A1=abвг;B1=xy;C1=z;"
        << "";
    // In RK values the low two bits pick the integer and ÷100 forms. So (-7 << 2) | 2 gives -7,
    // and (12345 << 2) | 3 gives 123.45. The MULRK record fills A2 and B2: 0x3FF00000 is the upper
    // half of 1.0, and flag 1 divides that same value by 100, giving 0.01.
    QTest::newRow("RK forms, MULRK, NUMBER, BOOLERR")
        << QByteArray()
        << record(0x027E, cell(0, 0) + u32((quint32(-7) << 2) | 0x02))
               + record(0x027E, cell(0, 1) + u32((12345u << 2) | 0x03))
               + record(0x00BD, u16(1) + u16(0) + u16(0) + u32(0x3FF00000) + u16(0)
                                    + u32(0x3FF00001) + u16(1))
               + record(0x0203, cell(2, 0) + f64(0.1))
               + record(0x0205, cell(3, 0) + QByteArray("\x01\x00", 2))
               + record(0x0205, cell(3, 1) + QByteArray("\x17\x01", 2))
        << 0x0600 << "A1=-7;B1=123.45;A2=1;B2=0.01;A3=0.1;A4=TRUE;B4=#REF!;"
        << "";
    // Result bytes of this form are followed by the record that carries the text. A1 decodes to
    // =2. A2 and A3 cannot be decoded, so they keep their cached text or number and are listed as
    // unread.
    QTest::newRow("formula with a cached text; an unreadable one keeps its value")
        << QByteArray()
        << formula_record(0, 0, QByteArray("\x00\x00\x00\x00\x00\x00\xFF\xFF", 8),
                          QByteArray("\x1E") + u16(2))
               + record(0x0207, narrow_string("cached"))
               + formula_record(1, 0, QByteArray("\x00\x00\x00\x00\x00\x00\xFF\xFF", 8),
                                QByteArray("\x3F"))
               + record(0x0207, narrow_string("kept"))
               + formula_record(2, 0, f64(4), QByteArray("\x18\x00"))
        << 0x0600 << "A1==2;A2=kept;A3=4;"
        << "A2,A3";
    // A shared formula's first cell, the SHRFMLA with relative tokens, and a second cell.
    const QByteArray pointer = QByteArray("\x01") + u16(0) + u16(1);
    // The pointer token names B1 as the shared formula's first cell. The SHRFMLA's relative
    // reference moves with each cell, so B1 shows =A1 and B2 shows =A2.
    QTest::newRow("shared formula moved to each cell")
        << QByteArray()
        << formula_record(0, 1, f64(0), pointer)
               + record(0x04BC, u16(0) + u16(1) + QByteArray("\x01\x01\x00\x02", 4) + u16(5)
                                    + QByteArray("\x2C") + u16(0) + u16(0xC0FF))
               + formula_record(1, 1, f64(0), pointer)
        << 0x0600 << "B1==A1;B2==A2;"
        << "";
    // With no shared formula recorded for the pointer, D4 keeps its cached 8 and is listed as
    // unread.
    QTest::newRow("a formula pointing to a shared formula that is missing")
        << QByteArray() << formula_record(3, 3, f64(8), QByteArray("\x01") + u16(0) + u16(0))
        << 0x0600 << "D4=8;"
        << "D4";
    // The format record at index 0 makes A1 a date cell. In the 1904 calendar, serial 0 is the day
    // numbered 1462 in the 1900 calendar, so the reader shows 1462.
    QTest::newRow("1904 calendar: a date cell shows the same day")
        << record(0x0022, u16(1)) + record(0x00E0, u16(0) + u16(14) + QByteArray(16, '\0'))
        << record(0x0203, cell(0, 0) + f64(0)) << 0x0600 << "A1=1462;"
        << "";
    // Uses version 0x0500 framing. The text record holds six bytes in the declared 1251 code page
    // and decodes back to Привет, and the formula in its older token forms reads =A1+2.
    QTest::newRow("Excel 95: code page 1251 text and a formula")
        << record(0x0042, u16(1251))
        << record(0x0204, cell(0, 0) + u16(6)
                              + QTextCodec::codecForName("windows-1251")
                                    ->fromUnicode(QStringLiteral("Привет")))
               + formula_record(1, 0, f64(3),
                                QByteArray("\x44") + u16(0xC000) + QByteArray("\x00", 1)
                                    + QByteArray("\x1E") + u16(2) + QByteArray("\x03"))
        << 0x0500 << "A1=Привет;A2==A1+2;"
        << "";
}

void TestXlsReader::records()
{
    QFETCH(QByteArray, globals);
    QFETCH(QByteArray, sheet);
    QFETCH(int, version);
    QFETCH(QString, cells);
    QFETCH(QString, unread);
    XlsExtras extras;
    const WorkbookData workbook = XlsReader::read_stream(stream(globals, sheet, version), &extras);
    QCOMPARE(cells_of(workbook), cells);
    QStringList places;
    // Unread formulas are listed by cell name in the reader's order, joined by commas; an empty
    // string means there were none.
    for (const XlsExtras::UnreadFormula &formula : extras.unread_formulas)
        places.append(CellAddress::name(formula.row, formula.column));
    QCOMPARE(places.join(QLatin1Char(',')), unread);
}

void TestXlsReader::refusals_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("whole_file");
    QTest::addColumn<QString>("message");
    // Each row gives bytes, whether they are a whole file for read_bytes or a bare Workbook stream
    // for read_stream, and a phrase the error message must contain.
    QTest::newRow("encrypted workbook")
        << stream(record(0x002F, u16(1) + QByteArray(52, '\0')), QByteArray()) << false
        << "Книга защищена паролем";
    // The header is written by hand so that the 9000-byte body exceeds the 8 224-byte limit the
    // message names.
    QTest::newRow("record longer than the format allows")
        << stream(u16(0x00FC) + u16(9000) + QByteArray(9000, '\0'), QByteArray()) << false
        << "не длиннее 8 224 байт";
    // A header claiming 14 bytes is appended after the closing record, with no body behind it.
    QTest::newRow("record beyond the stream's end")
        << stream(QByteArray(), QByteArray()) + u16(0x0203) + u16(14) << false
        << "выходит за конец";
    // A lone opening record with a version the reader refuses, sent without stream()'s framing.
    QTest::newRow("Excel 4.0 stream")
        << record(0x0409, u16(0) + u16(0x10)) << false << "версии формата";
    // The compound-document signature followed by junk gets past the first bytes but cannot be
    // read as a container.
    QTest::newRow("not a compound document")
        << QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1garbage", 15) << true
        << "не удаётся прочитать";
    QTest::newRow("empty file") << QByteArray() << true << "Файл пуст";
}

void TestXlsReader::refusals()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, whole_file);
    QFETCH(QString, message);
    // Returning without an exception fails the row. Only XlsxError is caught, so any other
    // exception type ends the test.
    try {
        if (whole_file)
            XlsReader::read_bytes(bytes);
        else
            XlsReader::read_stream(bytes);
        QFAIL("the reader took the file");
    } catch (const XlsxError &error) {
        QVERIFY2(error.message().contains(message), qPrintable(error.message()));
    }
}

QTEST_GUILESS_MAIN(TestXlsReader)
#include "tst_xlsreader.moc"
