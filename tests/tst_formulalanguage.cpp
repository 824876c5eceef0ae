/*
 * Drives the editor's formula language through its public entry points: the parser's reading and
 * printing, evaluation of formulas in a live window, the order in which a recalculation visits
 * dependent cells, the serial-date conversion and the column rewriter. Qt Test calls init before
 * and cleanup after every test function, so each one starts from a fresh window holding the same
 * two sheets, and no test sees another's cells. Cells are filled through put, and show places a
 * formula in F10 of Лист1, recalculates every sheet and reads back the displayed text. Most tests
 * are data-driven: each _data slot adds rows, and the slot of the same name without the suffix
 * runs once per row after fetching them.
 */
#include "app/advancedgridoraapp.h"
#include "app/sheetwidget.h"
#include "cells/celladdress.h"
#include "cells/styledformulawidgetitem.h"
#include "formula/formulaparser.h"
#include "formula/referencerewriter.h"
#include "formula/serialdate.h"

#include <QDate>
#include <QTabWidget>
#include <QtTest>

#include <optional>

// The formula language on a workbook whose first tab Лист1 holds a column of mixed values
// (A1:A10), a column of tens (B1:B10), a table of names and numbers (D1:E4) and a sorted table
// (G1:H5); its second tab Лист2 holds 1 to 6 in A1:B3.
class TestFormulaLanguage : public QObject
{
    Q_OBJECT

private slots:
    // Run by Qt Test around each test function rather than once, so a test that writes F10 or
    // other cells leaves nothing behind for the next one.
    void init();
    void cleanup();

    // Parses each text, compares the printed form with the expected spelling, then parses that
    // spelling again to prove printing is a fixed point.
    void parse_and_print_data();
    void parse_and_print();
    // Evaluates formulas against the fixture sheets, both through a full recalculation and through
    // the window's stand-alone evaluation.
    void functions_data();
    void functions();
    // Builds small cell layouts where a formula depends on cells inside a range, to check that
    // recalculation computes those cells first and reports cycles.
    void order_follows_ranges_data();
    void order_follows_ranges();
    // Checks that TODAY and NOW read the system clock on every recalculation, not once per
    // formula.
    void today_is_computed_every_run();
    // Converts dates to serials and back, around the fictitious 29 February 1900 and at both ends
    // of the range.
    void serial_dates_data();
    void serial_dates();
    // Calls the reference rewriter directly, outside any sheet, with a column insertion or
    // deletion.
    void rewriting_columns_data();
    void rewriting_columns();

private:
    // Writes a text into a cell named in A1 style on the given sheet, replacing any item already
    // there.
    void put(SheetWidget *sheet, const QString &cell, const QString &text);
    // Shows what a formula evaluates to on Лист1, with the fixture's cells in place.
    QString show(const QString &formula);

    // Owned by the test and created anew in each init; cleanup deletes it, which also disposes of
    // both sheet widgets.
    AdvancedGridoraApp *_window = nullptr;
    // Лист1, the tab the window starts with; it holds every fixture column and the F10 scratch
    // cell.
    SheetWidget *_first = nullptr;
    // Лист2, whose A1:B3 block is the target of every qualified reference in the tests.
    SheetWidget *_second = nullptr;
};

void TestFormulaLanguage::put(SheetWidget *sheet, const QString &cell, const QString &text)
{
    // The parsed address is read with first as the column and second as the row, matching
    // setItem's row-then-column order; a name that does not parse would leave nothing to
    // dereference, so callers pass only valid names.
    const auto position = CellAddress::parse(cell);
    // Blocks the sheet's signals while the item is placed, so the sheet emits nothing, itemChanged
    // included, and each test decides itself when recalculate_all_sheets runs.
    const QSignalBlocker blocker(sheet);
    sheet->setItem(position->second, position->first, new StyledFormulaWidgetItem(text));
}

// The value a formula in F10 of Лист1 shows after a recalculation.
QString TestFormulaLanguage::show(const QString &formula)
{
    // F10 is the zero-based cell (9, 5) read below; it lies outside every fixture range, so the
    // formula can read the fixture without becoming part of a range it sums.
    put(_first, QStringLiteral("F10"), formula);
    // Every sheet is recalculated, not only F10, because a formula may read Лист2 and the item
    // shows a value only after a run.
    _window->recalculate_all_sheets();
    // The displayed text is returned, so errors of every code show as the single text #ERROR! in
    // the expectations.
    return _first->item(9, 5)->text();
}

void TestFormulaLanguage::init()
{
    // The window starts with one sheet, which becomes Лист1, the target of every unqualified
    // reference.
    _window = new AdvancedGridoraApp;
    _first = _window->current_sheet_widget();
    // Adds the second tab under the name the qualified references use; names are compared as
    // written in the formulas, Cyrillic included.
    _second = _window->add_new_sheet(QStringLiteral("Лист2"));
    // Makes Лист1 the current tab again after Лист2 is added, so the tests work on the first tab.
    _window->tab_widget->setCurrentIndex(0);
    // Column A mixes whole numbers, a text, a blank, a boolean, two texts differing in case, a
    // fraction and a negative; the counts below rely on this: five numbers, nine filled cells, one
    // blank.
    const QStringList column_a{"1", "2", "3", "яблоко", "", "TRUE", "кот", "Кит", "4.5", "-2"};
    for (int i = 0; i < column_a.size(); ++i) {
        put(_first, QStringLiteral("A%1").arg(i + 1), column_a[i]);
        // Column B holds 10, 20, …, 100 in rows 1 to 10, so a whole-column sum is 550.
        put(_first, QStringLiteral("B%1").arg(i + 1), QString::number(10 * (i + 1)));
    }
    const QStringList names{"один", "два", "три", "четыре"};
    for (int i = 0; i < names.size(); ++i) {
        put(_first, QStringLiteral("D%1").arg(i + 1), names[i]);
        // D1:E4 pairs each Russian number word with its value, the table the exact and wildcard
        // lookups search.
        put(_first, QStringLiteral("E%1").arg(i + 1), QString::number(i + 1));
    }
    const QStringList letters{"a", "b", "c", "d", "e"};
    for (int i = 0; i < letters.size(); ++i) {
        put(_first, QStringLiteral("G%1").arg(i + 1), QString::number(10 * (i + 1)));
        // G1:G5 is sorted ascending (10 to 50) with a letter beside each value, for the
        // approximate VLOOKUP and MATCH.
        put(_first, QStringLiteral("H%1").arg(i + 1), letters[i]);
    }
    for (int i = 0; i < 6; ++i)
        put(_second, CellAddress::name(i / 2, i % 2), QString::number(i + 1));
    // Computes every formula once so each test starts from displayed values, although the fixture
    // itself holds only constants.
    _window->recalculate_all_sheets();
}

void TestFormulaLanguage::cleanup()
{
    // Deleting the window drops both sheets with it; the pointer is reset so no later step can
    // reach the old window.
    delete _window;
    _window = nullptr;
}

void TestFormulaLanguage::parse_and_print_data()
{
    // The raw formula text, with no leading equals sign, given straight to the parser.
    QTest::addColumn<QString>("text");
    // The canonical spelling, or a null text where the language rejects the formula.
    QTest::addColumn<QString>("printed");

    // Operators are printed with no added parentheses or blanks, so precedence must come from the
    // tree alone.
    QTest::newRow("precedence") << "1+2*3-4/2"
                                << "1+2*3-4/2";
    // Blanks and line feeds between tokens are dropped on printing.
    QTest::newRow("blanks and line feeds") << " SUM( A1 ,\n 2 ) "
                                           << "SUM(A1,2)";
    // Cell letters are printed in capitals while the dollar signs stay where they were written.
    QTest::newRow("lower-case cell") << "a1+$b$2"
                                     << "A1+$B$2";
    // A sheet name containing a blank keeps its quotes when printed.
    QTest::newRow("quoted sheet range") << "'Лист 2'!A1:B2"
                                        << "'Лист 2'!A1:B2";
    // A quote inside a quoted sheet name is written doubled, and printing doubles it again.
    QTest::newRow("quote inside a sheet name") << "'It''s'!C3"
                                               << "'It''s'!C3";
    // A sheet given on both ends of a range is kept on both, and only the second end is absolute.
    QTest::newRow("sheet on both ends") << "Лист2!A1:Лист2!$B2"
                                        << "Лист2!A1:Лист2!$B2";
    // Whole columns and whole rows keep their dollar signs on each end separately.
    QTest::newRow("whole columns and rows") << "SUM(A:$C,$1:3)"
                                            << "SUM(A:$C,$1:3)";
    // The colon also joins a range to a further reference, making a chain of three parts.
    QTest::newRow("range operator between references") << "A1:B2:C3"
                                                       << "A1:B2:C3";
    // Blanks around the colon make a range of every shape alike, so that printing, which drops
    // them, never changes what the formula reads.
    QTest::newRow("blanks around the colon of every range") << "A1 : B2+SUM(C\n:\tD)+SUM($1 : 3)"
                                                            << "A1:B2+SUM(C:D)+SUM($1:3)";
    // The parser keeps reading across 59 line feeds after the colon, and the lower-case z is
    // upper-cased, so the text prints as the column range SUZ:P with the blanks gone.
    QTest::newRow("line feeds inside a range of columns")
        << "SUz:" + QString(59, QLatin1Char('\n')) + "P "
        << "SUZ:P";
    // Numbers beside a colon print with a fraction part, 1.0:3.0 and 2.0:A, so that reading the
    // printed text again cannot take 1:3 for a range of whole rows.
    QTest::newRow("whole numbers beside a colon are no rows") << "1.0:3+2:A"
                                                              << "1.0:3.0+2.0:A";
    // A chain that starts with a qualified range and ends in a parenthesised cell prints exactly
    // as written.
    QTest::newRow("a range chained on from a sheet keeps its text") << "Лист2!A1:B2:A3:(C4)"
                                                                    << "Лист2!A1:B2:A3:(C4)";
    // The _xlfn. prefix that workbook files put before newer functions stays part of the name.
    QTest::newRow("prefixed function") << "_xlfn.CONCAT(\"a\",B1)"
                                       << "_xlfn.CONCAT(\"a\",B1)";
    // LOG10 looks like a column and row but is read as a function because a parenthesis follows.
    QTest::newRow("function named like a cell") << "LOG10(100)"
                                                << "LOG10(100)";
    // In array constants a comma separates items and a semicolon rows; every row here has two
    // items.
    QTest::newRow("array constant") << "{1,-2.5;\"x\",TRUE}"
                                    << "{1,-2.5;\"x\",TRUE}";
    // Exponents are not kept: 1e5 prints as 100000 and 2.5E-3 as 0.0025.
    QTest::newRow("exponents") << "1e5+2.5E-3"
                               << "100000+0.0025";
    // A quote inside a text literal is written doubled both on input and on output.
    QTest::newRow("doubled quotes") << "\"say \"\"hi\"\"\""
                                    << "\"say \"\"hi\"\"\"";
    // A sheet before an error literal is dropped on printing, so Лист2!#REF! prints as #REF!.
    QTest::newRow("errors") << "IF(#N/A,#DIV/0!,Лист2!#REF!)"
                            << "IF(#N/A,#DIV/0!,#REF!)";
    // Signs may repeat in front of an operand, and percent applies after the power operand.
    QTest::newRow("signs, percent and power") << "-+-2^2%"
                                              << "-+-2^2%";
    // Comparison operators and the ampersand chain without parentheses.
    QTest::newRow("comparisons and joining") << "1<>2&\"a\"<=\"b\""
                                             << "1<>2&\"a\"<=\"b\"";
    // Empty arguments survive as empty slots, keeping the argument count of three.
    QTest::newRow("empty arguments") << "IF(A1,,)"
                                     << "IF(A1,,)";
    // Names and functions the language does not know are accepted and printed unchanged; only
    // evaluation rejects them.
    QTest::newRow("unknown names stay") << "FOO(1)+bar"
                                        << "FOO(1)+bar";
    // XFE is one column past XFD, so XFE1 is read as a name and not as a cell.
    QTest::newRow("column past the last is a name") << "XFE1"
                                                    << "XFE1";
    // 150 levels of parentheses are within the parser's depth bound; together with the 300-level
    // rows below, this puts the bound between 151 and 300.
    QTest::newRow("nesting within the bound")
        << QString(150, QLatin1Char('(')) + "1" + QString(150, QLatin1Char(')'))
        << QString(150, QLatin1Char('(')) + "1" + QString(150, QLatin1Char(')'));

    // Each row with a null expected text is one the parser must refuse.
    QTest::newRow("operator without operand") << "1+" << QString();
    QTest::newRow("unclosed parenthesis") << "SUM(1" << QString();
    QTest::newRow("unclosed text") << "\"abc" << QString();
    QTest::newRow("two points") << "1..2" << QString();
    // A blank between two references is the intersection operator and is accepted, printed with
    // its blank.
    QTest::newRow("intersection by a blank") << "A1 B1"
                                             << "A1 B1";
    // An array constant whose rows differ in length (two items, then one) is refused.
    QTest::newRow("ragged array") << "{1,2;3}" << QString();
    QTest::newRow("reference glued to a number") << "2Лист1!B2" << QString();
    // The blank that makes an intersection elsewhere does not let a number stand before a
    // qualified reference.
    QTest::newRow("qualified reference after a blank") << "2 Лист1!B2" << QString();
    // 1e999 overflows a double and is refused rather than read as infinity.
    QTest::newRow("number too large") << "1e999" << QString();
    // A sheet name with a blank must be quoted; unquoted, the blank splits the reference.
    QTest::newRow("unquoted name with a blank") << "Лист 2!A1" << QString();
    QTest::newRow("nesting beyond the bound")
        << QString(300, QLatin1Char('(')) + "1" + QString(300, QLatin1Char(')')) << QString();
    // Nested calls count against the same depth bound as bare parentheses.
    QTest::newRow("deep calls beyond the bound")
        << QString("ABS(").repeated(300) + "1" + QString(300, QLatin1Char(')')) << QString();
}

void TestFormulaLanguage::parse_and_print()
{
    // A null text (a default QString) marks a rejection; an empty but non-null text would be a
    // canonical spelling.
    QFETCH(QString, text);
    QFETCH(QString, printed);
    const auto tree = FormulaParser::parse(text);
    if (printed.isNull()) {
        QVERIFY(!tree);
        return;
    }
    // A printed text that is not null means the parser must accept the input.
    QVERIFY(tree);
    QCOMPARE(tree->print(), printed);
    // Parsing the printed text again and printing it must give the same text, so saving a formula
    // never changes its meaning over repeated loads.
    const auto again = FormulaParser::parse(printed);
    QVERIFY(again);
    QCOMPARE(again->print(), printed);
}

void TestFormulaLanguage::functions_data()
{
    // The formula as typed into a cell, with its leading equals sign.
    QTest::addColumn<QString>("formula");
    // The text the cell displays after recalculation; each error code displays as #ERROR!.
    QTest::addColumn<QString>("shown");

    // The mends of the SUM reading and of qualified references.
    QTest::newRow("sum of a range on another sheet") << "=SUM(Лист2!A1:B2)"
                                                     << "10";
    // Лист2!A1:B3 sums to 21, and the extra argument 10 makes 31.
    QTest::newRow("sum of another sheet's range and a number") << "=SUM(Лист2!A1:B3,10)"
                                                               << "31";
    QTest::newRow("sheet on both range ends") << "=SUM(Лист2!A1:Лист2!B2)"
                                              << "10";
    // Checked with LibreOffice and gnumeric: a chain of ranges spans the box around its parts,
    // and a part without a sheet lies on the sheet the chain begins on.
    QTest::newRow("range chained on another sheet") << "=SUM(Лист2!A1:B2:A3)"
                                                    << "21";
    // A parenthesised qualified range starts the chain just as well, giving the same box and 21.
    QTest::newRow("range chained on from a parenthesis") << "=SUM((Лист2!A1:B2):A3)"
                                                         << "21";
    // On Лист1 the box A1:B3 holds 1, 2, 3 and 10, 20, 30, so the sum is 66.
    QTest::newRow("range chained on the own sheet") << "=SUM(A1:B2:A3)"
                                                    << "66";
    // Ranges written upwards are normalised: SUM(B3:A1) = 66, COUNT(B3:B1) = 3 and Лист2's box
    // gives 21, in total 90.
    QTest::newRow("range written upwards") << "=SUM(B3:A1)+COUNT(B3:B1)+SUM(Лист2!B3:A1)"
                                           << "90";
    // B3:A2:A1 on Лист2 spans A1:B3 again, 21.
    QTest::newRow("range chained on from another sheet, upwards") << "=SUM(Лист2!B3:A2:A1)"
                                                                  << "21";
    // Ends on two different sheets form no range and give an error.
    QTest::newRow("range ends on two sheets") << "=SUM(Лист2!A1:Лист1!B2)"
                                              << "#ERROR!";
    // B2 on Лист1 is 20 and Лист2!A1 is 1, giving 21.
    QTest::newRow("qualified cell in a sum") << "=SUM(B2,Лист2!A1)"
                                             << "21";
    // Each of these rows puts a number directly before a qualified reference; all must give an
    // error, whether by digit, blank or point.
    QTest::newRow("qualified reference glued to a digit") << "=2Лист1!B2"
                                                          << "#ERROR!";
    QTest::newRow("qualified reference after a digit and a blank") << "=2 Лист1!B2"
                                                                   << "#ERROR!";
    QTest::newRow("qualified reference after a point") << "=2.Лист1!B2"
                                                       << "#ERROR!";

    // Operators.
    QTest::newRow("absolute reference") << "=$B$2*2"
                                        << "40";
    // Power groups from the left: (2^3)^2 = 8^2 = 64, not 2^9.
    QTest::newRow("power associates to the left") << "=2^3^2"
                                                  << "64";
    // The sign is applied before the power: (-2)^2 = 4.
    QTest::newRow("sign binds tighter than power") << "=-2^2"
                                                   << "4";
    // 10% is 0.1, times 10 gives 1.
    QTest::newRow("percent") << "=10%*10"
                             << "1";
    // Joining turns numbers into their plain text, 1 and 2 into "12".
    QTest::newRow("joining numbers") << "=1&2"
                                     << "12";
    QTest::newRow("joining a boolean") << "=\"x\"&TRUE"
                                       << "xTRUE";
    QTest::newRow("texts compare ignoring case") << "=\"a\"=\"A\""
                                                 << "TRUE";
    // In comparisons every number sorts below every text, and booleans sort above numbers.
    QTest::newRow("numbers come before texts") << "=1<\"a\""
                                               << "TRUE";
    QTest::newRow("booleans come after numbers") << "=TRUE>1"
                                                 << "TRUE";
    // A blank cell compares equal both to 0 and to the empty text.
    QTest::newRow("empty cell equals 0 and the empty text") << "=AND(A5=0,A5=\"\")"
                                                            << "TRUE";
    // A4 holds the text яблоко, which reads as 0 in arithmetic: 0^1 + 1 = 1.
    QTest::newRow("text in arithmetic reads 0 from a cell") << "=A4^1+1"
                                                            << "1";
    // A literal text that is not a number gives an error, unlike a cell's text, while the literal
    // "3" reads as 3, so "3"^2 = 9.
    QTest::newRow("text literal in arithmetic") << "=\"abc\"^1"
                                                << "#ERROR!";
    QTest::newRow("number text literal in arithmetic") << "=\"3\"^2"
                                                       << "9";
    QTest::newRow("doubled quotes") << "=\"say \"\"hi\"\"\""
                                    << "say \"hi\"";
    // F10's row 10 lies outside A1:A3, so the range yields no single cell and the result is an
    // error.
    QTest::newRow("range outside the formula's row") << "=A1:A3"
                                                     << "#ERROR!";
    QTest::newRow("error literal") << "=#N/A"
                                   << "#ERROR!";
    QTest::newRow("unknown function") << "=FOO(1)"
                                      << "#ERROR!";
    // A1B2 parses as a name, and an unknown name evaluates to an error.
    QTest::newRow("unknown name") << "=A1B2+1"
                                  << "#ERROR!";
    QTest::newRow("array constant") << "=SUM({1,2;3,4})"
                                    << "10";

    // Maths.
    QTest::newRow("max of a cell and a number") << "=MAX(B2,5)"
                                                << "20";
    // MIN skips the text, blank and boolean of column A, leaving -2 as the least number.
    QTest::newRow("min over mixed cells") << "=MIN(A1:A10)"
                                          << "-2";
    QTest::newRow("average of a range") << "=AVERAGE(A1:A3)"
                                        << "2";
    // D1:D4 holds only texts, so AVERAGE divides by a count of zero.
    QTest::newRow("average of no numbers") << "=AVERAGE(D1:D4)"
                                           << "#ERROR!";
    // Column A holds five numbers: 1, 2, 3, 4.5 and -2; TRUE and the texts are not counted.
    QTest::newRow("count numbers") << "=COUNT(A1:A10)"
                                   << "5";
    // Nine of the ten cells are filled, A5 being the one blank.
    QTest::newRow("count filled cells") << "=COUNTA(A1:A10)"
                                        << "9";
    QTest::newRow("count blank cells") << "=COUNTBLANK(A1:A10)"
                                       << "1";
    QTest::newRow("product") << "=PRODUCT(2,3,4)"
                             << "24";
    // 2.675 has no exact binary form and is stored slightly below it, yet rounding to two places
    // must still give 2.68.
    QTest::newRow("round half away from zero") << "=ROUND(2.675,2)"
                                               << "2.68";
    QTest::newRow("round a negative half") << "=ROUND(-2.5,0)"
                                           << "-3";
    // A negative number of places rounds to tens, hundreds and so on: 1234.5 becomes 1200.
    QTest::newRow("round to hundreds") << "=ROUND(1234.5,-2)"
                                       << "1200";
    QTest::newRow("round up") << "=ROUNDUP(1.21,1)"
                              << "1.3";
    QTest::newRow("round down") << "=ROUNDDOWN(-1.29,1)"
                                << "-1.2";
    QTest::newRow("int goes down") << "=INT(-1.5)"
                                   << "-2";
    QTest::newRow("trunc goes to zero") << "=TRUNC(-1.5)"
                                        << "-1";
    QTest::newRow("abs and sign") << "=ABS(-3)*SIGN(-0.1)"
                                  << "-3";
    // MOD takes the divisor's sign: MOD(-7,3) = 2 and MOD(7,-3) = -2, so 2 + (-20) = -18.
    QTest::newRow("mod takes the divisor's sign") << "=MOD(-7,3)+MOD(7,-3)*10"
                                                  << "-18";
    QTest::newRow("mod by zero") << "=MOD(1,0)"
                                 << "#ERROR!";
    QTest::newRow("power") << "=POWER(2,10)"
                           << "1024";
    QTest::newRow("square root") << "=SQRT(16)"
                                 << "4";
    QTest::newRow("square root of a negative") << "=SQRT(-1)"
                                               << "#ERROR!";
    QTest::newRow("exp and ln") << "=EXP(0)+LN(1)"
                                << "1";
    QTest::newRow("log to a base") << "=LOG(8,2)"
                                   << "3";
    QTest::newRow("log ten") << "=LOG10(1000)+LOG(100)"
                             << "5";
    QTest::newRow("pi") << "=PI()"
                        << "3.141592653589793";
    QTest::newRow("sine, cosine, tangent") << "=SIN(0)+COS(0)+TAN(0)"
                                           << "1";
    // 1*10 + 2*20 + 3*30 = 140.
    QTest::newRow("sumproduct of two ranges") << "=SUMPRODUCT(A1:A3,B1:B3)"
                                              << "140";
    // The condition array is 1 only for B6:B10, so the sum is 60+70+80+90+100 = 400.
    QTest::newRow("sumproduct of a condition") << "=SUMPRODUCT((B1:B10>50)*B1:B10)"
                                               << "400";
    QTest::newRow("sumproduct of unequal sizes") << "=SUMPRODUCT(A1:A3,B1:B2)"
                                                 << "#ERROR!";
    // Лист2 has B1=2, B2=4, B3=6 and nothing below, so 10*2 + 20*4 + 30*6 = 280.
    QTest::newRow("sumproduct of whole columns on two sheets") << "=SUMPRODUCT(B:B,Лист2!B:B)"
                                                               << "280";
    // A three-item array and a whole column differ in size, giving an error as with unequal
    // ranges.
    QTest::newRow("sumproduct of a whole column and a short array")
        << "=SUMPRODUCT((A1:A3>0)*1,B:B)"
        << "#ERROR!";
    QTest::newRow("subtotal sum") << "=SUBTOTAL(9,B1:B3)"
                                  << "60";
    // Code 101 averages like 1 but leaves hidden rows out; no row is hidden here, so (10+20+30)/3
    // = 20.
    QTest::newRow("subtotal average, hidden rows left out") << "=SUBTOTAL(101,B1:B3)"
                                                            << "20";
    // Code 2 is COUNT, giving the five numbers of column A.
    QTest::newRow("subtotal count") << "=SUBTOTAL(2,A1:A10)"
                                    << "5";
    QTest::newRow("subtotal of no function") << "=SUBTOTAL(12,B1:B3)"
                                             << "#ERROR!";
    // 10 + 20 + … + 100 = 550.
    QTest::newRow("whole column") << "=SUM(B:B)"
                                  << "550";
    // Row 1 holds the numbers A1=1, B1=10, E1=1 and G1=10, with texts in D1 and H1, so the sum is
    // 22.
    QTest::newRow("whole row") << "=SUM(1:1)"
                               << "22";

    // Logic and conditions.
    QTest::newRow("if with texts") << "=IF(A1>0,\"да\",\"нет\")"
                                   << "да";
    QTest::newRow("if without else") << "=IF(FALSE,1)"
                                     << "FALSE";
    // An empty branch that is chosen evaluates to 0.
    QTest::newRow("if with an empty branch") << "=IF(TRUE,,1)"
                                             << "0";
    QTest::newRow("iferror") << "=IFERROR(1/0,\"деление\")"
                             << "деление";
    QTest::newRow("ifna catches n/a") << "=IFNA(NA(),5)"
                                      << "5";
    QTest::newRow("ifna passes other errors") << "=IFNA(1/0,5)"
                                              << "#ERROR!";
    // A1 holds 1, which counts as true.
    QTest::newRow("and over cells") << "=AND(TRUE,1,A1)"
                                    << "TRUE";
    QTest::newRow("or") << "=OR(FALSE,0)"
                        << "FALSE";
    QTest::newRow("not") << "=NOT(0)"
                         << "TRUE";
    QTest::newRow("xor") << "=_xlfn.XOR(TRUE,TRUE)"
                         << "FALSE";
    QTest::newRow("true and false as calls") << "=AND(TRUE(),NOT(FALSE()))"
                                             << "TRUE";
    // Only 3 and 4.5 in column A are greater than 2.
    QTest::newRow("countif greater") << "=COUNTIF(A1:A10,\">2\")"
                                     << "2";
    // ? matches one character and case is ignored, so both кот and Кит match.
    QTest::newRow("countif one-character wildcard") << "=COUNTIF(A1:A10,\"к?т\")"
                                                    << "2";
    QTest::newRow("countif any-run wildcard") << "=COUNTIF(A1:A10,\"я*\")"
                                              << "1";
    // A criterion of inequality also counts the blank A5: nine of the ten cells differ from кот.
    QTest::newRow("countif not equal counts blanks") << "=COUNTIF(A1:A10,\"<>кот\")"
                                                     << "9";
    QTest::newRow("countif empty") << "=COUNTIF(A1:A10,\"\")"
                                   << "1";
    QTest::newRow("countif boolean") << "=COUNTIF(A1:A10,TRUE)"
                                     << "1";
    // A tilde makes the question mark literal, and no cell contains one.
    QTest::newRow("countif escaped wildcard") << "=COUNTIF(A1:A10,\"к~?т\")"
                                              << "0";
    // A2=2, A3=3 and A9=4.5 meet >=2, so B2+B3+B9 = 20+30+90 = 140.
    QTest::newRow("sumif with sum range") << "=SUMIF(A1:A10,\">=2\",B1:B10)"
                                          << "140";
    // Without a sum range the tested range is summed itself: 10+20 = 30.
    QTest::newRow("sumif of the range itself") << "=SUMIF(B1:B10,\"<30\")"
                                               << "30";
    // A1, A2 and A3 lie between 0 and 4, so 10+20+30 = 60.
    QTest::newRow("sumifs") << "=SUMIFS(B1:B10,A1:A10,\">0\",A1:A10,\"<4\")"
                            << "60";
    // A criteria range one row shorter than the sum range gives an error.
    QTest::newRow("sumifs of unequal ranges") << "=SUMIFS(B1:B10,A1:A9,\">0\")"
                                              << "#ERROR!";
    // Rows 2, 3 and 9 have A > 0 and B > 15; row 1 fails on B1 = 10.
    QTest::newRow("countifs") << "=COUNTIFS(A1:A10,\">0\",B1:B10,\">15\")"
                              << "3";
    // Rows 1, 2, 3 and 9 match, averaging 10, 20, 30 and 90 to 37.5.
    QTest::newRow("averageif") << "=AVERAGEIF(A1:A10,\">0\",B1:B10)"
                               << "37.5";
    // к* matches кот in row 7 and Кит in row 8: (70+80)/2 = 75.
    QTest::newRow("averageifs") << "=AVERAGEIFS(B1:B10,A1:A10,\"к*\")"
                                << "75";
    QTest::newRow("averageif with no match") << "=AVERAGEIF(A1:A10,\">100\")"
                                             << "#ERROR!";
    // B6 to B10 exceed 50, five cells.
    QTest::newRow("countif over a whole column") << "=COUNTIF(B:B,\">50\")"
                                                 << "5";

    // Lookups.
    QTest::newRow("vlookup exact") << "=VLOOKUP(\"три\",D1:E4,2,FALSE)"
                                   << "3";
    QTest::newRow("vlookup exact ignores case") << "=VLOOKUP(\"ТРИ\",D1:E4,2,0)"
                                                << "3";
    // A wildcard in an exact lookup finds четыре, with 4 beside it.
    QTest::newRow("vlookup exact with wildcard") << "=VLOOKUP(\"ч*\",D1:E4,2,FALSE)"
                                                 << "4";
    QTest::newRow("vlookup exact missing") << "=VLOOKUP(\"пять\",D1:E4,2,FALSE)"
                                           << "#ERROR!";
    // Approximate match takes the largest key not above 35, which is 30, so the answer is c.
    QTest::newRow("vlookup sorted") << "=VLOOKUP(35,G1:H5,2)"
                                    << "c";
    // 5 lies below the smallest key 10, so nothing matches.
    QTest::newRow("vlookup sorted below the first") << "=VLOOKUP(5,G1:H5,2,TRUE)"
                                                    << "#ERROR!";
    // G1:H5 has two columns, so column 3 lies past the table.
    QTest::newRow("vlookup column past the table") << "=VLOOKUP(10,G1:H5,3)"
                                                   << "#ERROR!";
    QTest::newRow("hlookup in an array") << "=HLOOKUP(2,{1,2,3;\"a\",\"b\",\"c\"},2,FALSE)"
                                         << "b";
    QTest::newRow("match exact") << "=MATCH(30,G1:G5,0)"
                                 << "3";
    QTest::newRow("match sorted") << "=MATCH(35,G1:G5)"
                                  << "3";
    QTest::newRow("match wildcard") << "=MATCH(\"т*\",D1:D4,0)"
                                    << "3";
    QTest::newRow("match descending") << "=MATCH(25,{50,40,30,20,10},-1)"
                                      << "3";
    QTest::newRow("index of a column") << "=INDEX(B1:B10,3)"
                                       << "30";
    QTest::newRow("index of a table") << "=INDEX(D1:E4,2,2)"
                                      << "2";
    // INDEX yields the cell B2 as a range end, so the sum covers B2:B4: 20+30+40 = 90.
    QTest::newRow("index as a range end") << "=SUM(INDEX(B1:B10,2):B4)"
                                          << "90";
    QTest::newRow("index past the table") << "=INDEX(B1:B10,11)"
                                          << "#ERROR!";
    // These rows give numbers far beyond any table or code; each must give an error.
    QTest::newRow("index beyond every table") << "=INDEX(B1:B10,1e20)"
                                              << "#ERROR!";
    QTest::newRow("vlookup column beyond every table") << "=VLOOKUP(10,G1:H5,1e30)"
                                                       << "#ERROR!";
    QTest::newRow("subtotal of a kind beyond every kind") << "=SUBTOTAL(1e30,B1:B3)"
                                                          << "#ERROR!";
    QTest::newRow("weekday of a type beyond every type") << "=WEEKDAY(1,-1e30)"
                                                         << "#ERROR!";
    QTest::newRow("column index beyond every table") << "=INDEX(D1:E4,1,-1e20)"
                                                     << "#ERROR!";
    QTest::newRow("choose") << "=CHOOSE(2,\"a\",\"b\",\"c\")"
                            << "b";
    QTest::newRow("choose out of range") << "=CHOOSE(4,\"a\",\"b\",\"c\")"
                                         << "#ERROR!";

    // Texts.
    QTest::newRow("len of Cyrillic") << "=LEN(\"Привет\")"
                                     << "6";
    QTest::newRow("left") << "=LEFT(\"Привет\",3)"
                          << "При";
    QTest::newRow("right") << "=RIGHT(\"Привет\",2)"
                           << "ет";
    QTest::newRow("mid") << "=MID(\"Привет\",2,3)"
                         << "рив";
    // A start past the end of the text gives the empty text, not an error.
    QTest::newRow("mid past the end") << "=MID(\"Привет\",10,3)"
                                      << "";
    QTest::newRow("left of a negative count") << "=LEFT(\"abc\",-1)"
                                              << "#ERROR!";
    // Case conversion covers ё, which lies outside the main Cyrillic block.
    QTest::newRow("upper with ё") << "=UPPER(\"ёжик\")"
                                  << "ЁЖИК";
    QTest::newRow("lower") << "=LOWER(\"МИР\")"
                           << "мир";
    QTest::newRow("trim inner runs") << "=TRIM(\"  a   b  \")"
                                     << "a b";
    QTest::newRow("concatenate kinds") << "=CONCATENATE(\"a\",1,TRUE)"
                                       << "a1TRUE";
    // CONCAT joins each cell of the range as text: 10, 20 and 30 make 102030.
    QTest::newRow("concat of a range") << "=_xlfn.CONCAT(B1:B3)"
                                       << "102030";
    QTest::newRow("rept") << "=REPT(\"ab\",3)"
                          << "ababab";
    QTest::newRow("substitute every") << "=SUBSTITUTE(\"a-b-c\",\"-\",\"+\")"
                                      << "a+b+c";
    QTest::newRow("substitute one") << "=SUBSTITUTE(\"a-b-c\",\"-\",\"+\",2)"
                                    << "a-b+c";
    QTest::newRow("find is case-sensitive") << "=FIND(\"П\",\"привет\")"
                                            << "#ERROR!";
    QTest::newRow("find") << "=FIND(\"в\",\"Привет\")"
                          << "4";
    QTest::newRow("search ignores case") << "=SEARCH(\"П\",\"привет\")"
                                         << "1";
    // и?е matches и, в, е starting at the third letter of привет.
    QTest::newRow("search with wildcard") << "=SEARCH(\"и?е\",\"привет\")"
                                          << "3";
    QTest::newRow("value") << "=VALUE(\"1.5\")"
                           << "1.5";
    QTest::newRow("value of a word") << "=VALUE(\"abc\")"
                                     << "#ERROR!";
    QTest::newRow("exact") << "=EXACT(\"a\",\"A\")"
                           << "FALSE";
    QTest::newRow("len of a cell") << "=LEN(A4)"
                                   << "6";

    // Dates.
    QTest::newRow("date") << "=DATE(2024,1,31)"
                          << "45322";
    // 29 February 1900 does not exist but is accepted as serial 60, so 1 March 1900 is 61.
    QTest::newRow("the day that never was") << "=DATE(1900,2,29)"
                                            << "60";
    QTest::newRow("the day after it") << "=DATE(1900,3,1)"
                                      << "61";
    // Month 14 of 2024 is February 2025, serial 45689.
    QTest::newRow("months carry into years") << "=DATE(2024,14,1)"
                                             << "45689";
    // Day 0 of March is the last day of February, the 29th in the leap year 2024.
    QTest::newRow("day zero is the month's last") << "=DAY(DATE(2024,3,0))"
                                                  << "29";
    QTest::newRow("year") << "=YEAR(45322)"
                          << "2024";
    // Serial 60 reads as month 2 and day 29, so 2*100 + 29 = 229.
    QTest::newRow("month and day of serial 60") << "=MONTH(60)*100+DAY(60)"
                                                << "229";
    // 31 January 2024 was a Wednesday: 4 when weeks start on Sunday, 3 with type 2 counting from
    // Monday.
    QTest::newRow("weekday from Sunday") << "=WEEKDAY(45322)"
                                         << "4";
    QTest::newRow("weekday from Monday") << "=WEEKDAY(45322,2)"
                                         << "3";
    // Date texts are read day first with points between; 15 March 2024 is serial 45366.
    QTest::newRow("value of a date as typed here") << "=VALUE(\"15.03.2024\")"
                                                   << "45366";
    // A two-digit year 24 is read as 2024.
    QTest::newRow("datevalue as typed here") << "=DATEVALUE(\"15.03.24\")"
                                             << "45366";
    // TIMEVALUE keeps only the time part of the text: 18:00 is three quarters of a day.
    QTest::newRow("timevalue of a date and time") << "=TIMEVALUE(\"15.03.2024 18:00\")"
                                                  << "0.75";
    // One month after 31 January 2024 is clamped to 29 February, 45351.
    QTest::newRow("a date text read by EDATE") << "=EDATE(\"31.01.2024\",1)"
                                               << "45351";
    QTest::newRow("xlookup into a single value") << "=XLOOKUP(1,{1},5)"
                                                 << "5";
    // A negative year lies before the start of the serial system.
    QTest::newRow("date before the system") << "=DATE(-1,1,1)"
                                            << "#ERROR!";

    // Information.
    QTest::newRow("isblank of an empty cell") << "=ISBLANK(A5)"
                                              << "TRUE";
    QTest::newRow("isblank of a number") << "=ISBLANK(A1)"
                                         << "FALSE";
    QTest::newRow("isnumber") << "=ISNUMBER(A1)"
                              << "TRUE";
    QTest::newRow("istext") << "=ISTEXT(A4)"
                            << "TRUE";
    QTest::newRow("iserror") << "=ISERROR(1/0)"
                             << "TRUE";
    QTest::newRow("isna") << "=ISNA(#N/A)"
                          << "TRUE";
    QTest::newRow("na") << "=NA()"
                        << "#ERROR!";
    QTest::newRow("wrong argument count") << "=ABS(1,2)"
                                          << "#ERROR!";
}

// Runs once per row of functions_data.
void TestFormulaLanguage::functions()
{
    QFETCH(QString, formula);
    QFETCH(QString, shown);
    // The formula is placed in F10 and the whole workbook recalculated.
    QCOMPARE(show(formula), shown);
    // Outside a recalculation the window's evaluation gives the same.
    QCOMPARE(_window->evaluate_formula(formula, _first), shown);
}

// Rows that check that a recalculation computes the cells a range covers before the formula that
// reads the range.
void TestFormulaLanguage::order_follows_ranges_data()
{
    // Entries of the form cell=text, put on Лист1 in the order given.
    QTest::addColumn<QStringList>("cells");
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QString>("shown");

    // Each entry is cell=text on Лист1 of an empty sheet.
    QTest::newRow("sum over a range that holds a formula")
        << QStringList{"K1=1", "K2==L30*2", "K3=3", "K4=4", "L30=5", "M1==SUM(K1:K40)"} << "M1"
        << "18";
    // L1 = M1+1 = 2 and L30 = L1*10 = 20; the lookup finds b in K30 and returns L30, 20.
    QTest::newRow("lookup into a table of formulas")
        << QStringList{"K1=a",       "L1==M1+1", "K30=b",
                       "L30==L1*10", "M1=1",     "N1==VLOOKUP(\"b\",K1:L30,2,FALSE)"}
        << "N1"
        << "20";
    // K20 lies inside the range it sums, a cycle that must display an error.
    QTest::newRow("range holding its own formula is a cycle")
        << QStringList{"K1=1", "K20==SUM(K1:K30)"} << "K20"
        << "#ERROR!";
    // Each formula lies in the other's range, a cycle spanning two ranges.
    QTest::newRow("cycle through two ranges")
        << QStringList{"K1==SUM(L1:L30)", "L20==SUM(K1:K30)"} << "L20"
        << "#ERROR!";
    // A range used as a single value in row 2 takes K2 = 6, doubled to 12.
    QTest::newRow("range picks the cell in the formula's row")
        << QStringList{"K1=5", "K2=6", "K3=7", "L2==K1:K3*2"} << "L2"
        << "12";
    // K1 is TRUE and K3 is ISTEXT of the text in K2, also TRUE, so two cells of the range equal
    // TRUE.
    QTest::newRow("formula kinds pass to functions")
        << QStringList{"K1==1>0", "K2==\"x\"", "K3==ISTEXT(K2)", "K4==COUNTIF(K1:K3,TRUE)"} << "K4"
        << "2";
}

void TestFormulaLanguage::order_follows_ranges()
{
    QFETCH(QStringList, cells);
    QFETCH(QString, cell);
    QFETCH(QString, shown);
    for (const QString &entry : cells) {
        // Split at the first equals sign only, so K2==L30*2 gives the cell K2 and the formula text
        // =L30*2, while K1=1 gives the constant 1.
        const int equals = entry.indexOf(QLatin1Char('='));
        put(_first, entry.left(equals), entry.mid(equals + 1));
    }
    // A single recalculation must settle every cell in dependency order, whatever order the
    // entries were put in.
    _window->recalculate_all_sheets();
    const auto position = CellAddress::parse(cell);
    // CellAddress::parse again gives the column first and the row second.
    QCOMPARE(_first->item(position->second, position->first)->text(), shown);
}

void TestFormulaLanguage::today_is_computed_every_run()
{
    // The expected serial is taken from today's date before the formula runs.
    const QDate today = QDate::currentDate();
    double serial = 0;
    QVERIFY(SerialDate::serial(today.year(), today.month(), today.day(), &serial));
    const QString shown = show(QStringLiteral("=TODAY()"));
    // Midnight may pass between the two readings.
    QVERIFY2(shown == QString::number(serial) || shown == QString::number(serial + 1),
             qPrintable(shown));
    // NOW adds the fraction of the day to today's serial, so it must lie below serial+2 even if
    // midnight passes.
    const double now = show(QStringLiteral("=NOW()")).toDouble();
    QVERIFY(now >= serial && now < serial + 2);
    // Each run reads the clock anew: two runs a moment apart differ.
    const QString first = show(QStringLiteral("=NOW()*86400000"));
    QTest::qWait(20);
    // Recalculating without putting the formula again shows that an unchanged formula is still
    // computed anew.
    _window->recalculate_all_sheets();
    QVERIFY(_first->item(9, 5)->text() != first);
}

void TestFormulaLanguage::serial_dates_data()
{
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("day");
    QTest::addColumn<double>("serial");

    // Serial 1 is 1 January 1900, the first day of the system.
    QTest::newRow("first day") << 1900 << 1 << 1 << 1.0;
    QTest::newRow("last real day before the fictitious one") << 1900 << 2 << 28 << 59.0;
    QTest::newRow("fictitious day") << 1900 << 2 << 29 << 60.0;
    QTest::newRow("first of March 1900") << 1900 << 3 << 1 << 61.0;
    // 29 February 2000 is a real leap day, serial 36585.
    QTest::newRow("leap day 2000") << 2000 << 2 << 29 << 36585.0;
    // 31 December 9999 is the last day that converts, serial 2958465.
    QTest::newRow("last day") << 9999 << 12 << 31 << 2958465.0;
}

void TestFormulaLanguage::serial_dates()
{
    QFETCH(int, year);
    QFETCH(int, month);
    QFETCH(int, day);
    QFETCH(double, serial);
    double computed = 0;
    // The conversion reports success by its return value and writes through the pointer.
    QVERIFY(SerialDate::serial(year, month, day, &computed));
    QCOMPARE(computed, serial);
    SerialDate::Date back{};
    // The conversion back must give the same year, month and day, including 29 February 1900 for
    // serial 60.
    QVERIFY(SerialDate::date(serial, &back));
    QCOMPARE(back.year, year);
    QCOMPARE(back.month, month);
    QCOMPARE(back.day, day);
}

void TestFormulaLanguage::rewriting_columns_data()
{
    QTest::addColumn<QString>("formula");
    QTest::addColumn<QString>("sheet");
    // Zero-based index of the first column inserted or deleted.
    QTest::addColumn<int>("at");
    // Positive for columns inserted, negative for columns deleted.
    QTest::addColumn<int>("count");
    // The rewritten formula, or a null text where the formula is none of the language.
    QTest::addColumn<QString>("rewritten");

    // The formula stands on Лист1 in every row; rows have their own table.
    QTest::newRow("columns inserted") << "=B1+$C$1+A1"
                                      << "Лист1" << 1 << 1 << "=C1+$D$1+A1";
    // Column C deleted: the range A1:D1 shrinks to A1:C1 and the reference to C itself becomes
    // #REF!.
    QTest::newRow("columns deleted") << "=SUM(A1:D1)+C1"
                                     << "Лист1" << 2 << -1 << "=SUM(A1:C1)+#REF!";
    // Inserting at column A moves the column B of the range to C, while a range of whole rows has
    // no columns to move.
    QTest::newRow("whole rows stay, whole columns move")
        << "=SUM(B:B)+SUM(1:1)"
        << "Лист1" << 0 << 1 << "=SUM(C:C)+SUM(1:1)";
    // The changed sheet is written лист2 and still matches Лист2, while B5 on the formula's own
    // sheet Лист1 is left alone.
    QTest::newRow("only references into the changed sheet") << "=Лист2!B5+B5"
                                                            << "лист2" << 0 << 1 << "=Лист2!C5+B5";
    // A text the parser refuses yields no result instead of a rewritten text.
    QTest::newRow("no formula of the language") << "=1+"
                                                << "Лист1" << 0 << 1 << QString();
}

void TestFormulaLanguage::rewriting_columns()
{
    QFETCH(QString, formula);
    QFETCH(QString, sheet);
    QFETCH(int, at);
    QFETCH(int, count);
    QFETCH(QString, rewritten);
    // Лист1 is the sheet holding the formula, so unqualified references are taken to lie on it;
    // sheet names the sheet whose columns change.
    const auto result
        = ReferenceRewriter::shift_columns(formula, QStringLiteral("Лист1"), sheet, at, count);
    // A null expected text requires an empty result.
    if (rewritten.isNull()) {
        QVERIFY(!result);
        return;
    }
    QVERIFY(result);
    QCOMPARE(*result, rewritten);
}

QTEST_MAIN(TestFormulaLanguage)
#include "tst_formulalanguage.moc"
