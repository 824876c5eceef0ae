/*
 * Checks formula evaluation end to end and in its parts. It covers what a formula placed in a cell
 * shows after recalculate_all_sheets, and what the window's helpers _get_value_from_cell_str,
 * _get_cells_in_range and _evaluate_functions return. It also tests the reference scanner and the
 * compiled formulas on their own. init builds a fresh window with three filled sheets for each
 * test, and cleanup deletes it. show places a formula in F10 of the first sheet, recalculates, and
 * also requires evaluate_formula to give the same text, so most data cases cover both paths. The
 * last test compares the program form against the text-substitution form on random formulas over a
 * fixed CellSource.
 */
#include "app/advancedgridoraapp.h"
#include "app/sheetwidget.h"
#include "cells/celladdress.h"
#include "cells/styledformulawidgetitem.h"
#include "formula/cellsource.h"
#include "formula/compiledformula.h"
#include "formula/formulaerror.h"
#include "formula/formulascanner.h"
#include "formula/sheetdirectory.h"

#include <QTabWidget>
#include <QtTest>

#include <cmath>
#include <cstring>
#include <random>

// Workbook of the formula cases: Лист1 holds 1 in A1, 2 in A2, 3 in B1, 4 in B2 and =5 in D1;
// Лист 2 holds 7 in A1; Числа holds -0, 1e-5, 1e20 and 1e23 in A1 to A4.
class TestFormula : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void formula_shows_data();
    void formula_shows();
    void whole_sheet_ranges_data();
    void whole_sheet_ranges();
    void formula_on_second_tab_reads_its_own_sheet();
    void sheet_lookup_takes_first_tab_in_order_data();
    void sheet_lookup_takes_first_tab_in_order();
    void value_reader_data();
    void value_reader();
    void value_reader_fails_for_unknown_sheet();
    void range_positions_data();
    void range_positions();
    void range_end_that_is_no_cell_name_fails();
    void sum_calls_are_replaced_by_totals_data();
    void sum_calls_are_replaced_by_totals();
    void scanners_find_the_pattern_matches_data();
    void scanners_find_the_pattern_matches();
    void hostile_formulas_data();
    void hostile_formulas();
    void compiled_formulas_agree_with_text_substitution();

private:
    // Items are set while the sheet's signals are blocked, so no connected slot runs. Shown values
    // appear only after the test calls recalculate_all_sheets.
    void put(SheetWidget *sheet, int row, int col, const QString &text);
    QString show(const QString &formula);

    // Owned by the test: created in init and deleted in cleanup.
    AdvancedGridoraApp *_window = nullptr;
    SheetWidget *_first = nullptr;
    SheetWidget *_second = nullptr;
    SheetWidget *_numbers = nullptr;
};

void TestFormula::put(SheetWidget *sheet, int row, int col, const QString &text)
{
    const QSignalBlocker blocker(sheet);
    sheet->setItem(row, col, new StyledFormulaWidgetItem(text));
}

// The value a formula in F10 of Лист1 shows after a recalculation; evaluate_formula must agree.
QString TestFormula::show(const QString &formula)
{
    // F10 is row 9, column 5, outside every cell the fixture fills. The formula therefore reads
    // only fixture values unless its range reaches F10 itself.
    put(_first, 9, 5, formula);
    _window->recalculate_all_sheets();
    const QString shown = _first->item(9, 5)->text();
    // On a mismatch, the returned text carries evaluate_formula's answer, so the failing QCOMPARE
    // shows both results.
    if (_window->evaluate_formula(formula, _first) != shown)
        return QStringLiteral("evaluate_formula disagrees: ")
               + _window->evaluate_formula(formula, _first);
    return shown;
}

void TestFormula::init()
{
    _window = new AdvancedGridoraApp;
    _first = _window->current_sheet_widget();
    // Added in this order, the sheets sit on tabs 0, 1 and 2.
    _second = _window->add_new_sheet(QStringLiteral("Лист 2"));
    _numbers = _window->add_new_sheet(QStringLiteral("Числа"));
    // The first sheet is made current again after the additions, and the cases expect it to be
    // current.
    _window->tab_widget->setCurrentIndex(0);
    put(_first, 0, 0, QStringLiteral("1"));
    put(_first, 1, 0, QStringLiteral("2"));
    put(_first, 0, 1, QStringLiteral("3"));
    put(_first, 1, 1, QStringLiteral("4"));
    put(_first, 0, 3, QStringLiteral("=5"));
    put(_second, 0, 0, QStringLiteral("7"));
    put(_numbers, 0, 0, QStringLiteral("-0"));
    put(_numbers, 1, 0, QStringLiteral("1e-5"));
    put(_numbers, 2, 0, QStringLiteral("1e20"));
    put(_numbers, 3, 0, QStringLiteral("1e23"));
    // The recalculation gives D1 its shown value 5, which "=D1" and the value reader then read.
    _window->recalculate_all_sheets();
}

void TestFormula::cleanup()
{
    delete _window;
    _window = nullptr;
}

void TestFormula::formula_shows_data()
{
    QTest::addColumn<QString>("formula");
    QTest::addColumn<QString>("shown");

    // A1:B2 holds 1, 2, 3 and 4, so the sum is 10 and twice it is 20.
    QTest::newRow("sum of a range times two") << "=SUM(A1:B2)*2"
                                              << "20";
    QTest::newRow("range corners in any order") << "=SUM(B2:A1)"
                                                << "10";
    QTest::newRow("quoted sheet name") << "='Лист 2'!A1"
                                       << "7";
    QTest::newRow("sheet name ignores case") << "='лист 2'!A1"
                                             << "7";
    QTest::newRow("own sheet by name") << "=Лист1!A1+1"
                                       << "2";
    QTest::newRow("lower-case sum and names") << "=sum(a1,a2)"
                                              << "3";
    // An empty formula shows "0.0", a different text from the "0" that a computed zero shows.
    QTest::newRow("equals sign alone") << "="
                                       << "0.0";
    QTest::newRow("blanks after equals sign") << "=   "
                                              << "0.0";
    // A failed evaluation shows #ERROR! instead of a number.
    QTest::newRow("division by zero") << "=1/0"
                                      << "#ERROR!";
    QTest::newRow("formula cell reads its value") << "=D1"
                                                  << "5";
    QTest::newRow("formula cell in arithmetic") << "=D1+1"
                                                << "6";
    QTest::newRow("two references") << "=A1+A2"
                                    << "3";
    QTest::newRow("number minus reference") << "=5-A1"
                                            << "4";
    QTest::newRow("parenthesised references") << "=2*(A1+A2)"
                                              << "6";
    QTest::newRow("leading zero in row") << "=A01"
                                         << "1";
    QTest::newRow("fraction") << "=10/4"
                              << "2.5";
    QTest::newRow("whole quotient") << "=10/5"
                                    << "2";
    // The shown text keeps as many as 16 or 17 significant digits where the double needs them,
    // which is why 0.1+0.2 shows its binary error.
    QTest::newRow("third") << "=1/3"
                           << "0.3333333333333333";
    QTest::newRow("binary fraction error") << "=0.1+0.2"
                                           << "0.30000000000000004";
    QTest::newRow("sum of numbers") << "=SUM(0.1,0.2)"
                                    << "0.30000000000000004";
    QTest::newRow("negative zero shows 0") << "=-0.0"
                                           << "0";
    QTest::newRow("sum divided") << "=SUM(A1:A2)/4"
                                 << "0.75";
    QTest::newRow("blank before comma after number") << "=SUM(1 ,2)"
                                                     << "3";
    // Where the SUM step fails, the full language reads the formula, blanks and all.
    QTest::newRow("blank before comma after name") << "=SUM(A1 ,A2)"
                                                   << "3";
    QTest::newRow("blank before name") << "=SUM( A1)"
                                       << "1";
    QTest::newRow("blank after comma") << "=SUM(A1, A2)"
                                       << "3";
    QTest::newRow("comma always separates") << "=SUM(1,5)"
                                            << "6";
    QTest::newRow("blanks in range") << "=SUM(A1 : B2)"
                                     << "10";
    QTest::newRow("dollar signs in range") << "=SUM(A1:$B$2)"
                                           << "10";
    // Every part is a corner: A1, B2 and the empty C3 span A1:C3, whose filled cells give 1+2+3+4
    // = 10. D1 lies outside the span.
    QTest::newRow("three range parts span their corners") << "=SUM(A1:B2:C3)"
                                                          << "10";
    QTest::newRow("empty argument adds nothing") << "=SUM(1,,2)"
                                                 << "3";
    QTest::newRow("nested sum") << "=SUM(1,SUM(2,3))"
                                << "6";
    QTest::newRow("sheet name in sum") << "=SUM('Лист 2'!A1)"
                                       << "7";
    // A range end with no digits is no cell name; this case and the empty SUM() show #ERROR!
    // rather than a total.
    QTest::newRow("range end without digits") << "=SUM(A:B2)"
                                              << "#ERROR!";
    QTest::newRow("empty sum is left to the evaluator") << "=SUM()"
                                                        << "#ERROR!";
    // Row zero lies before the first row and is dropped, leaving A1 and A2: 1+2 = 3.
    QTest::newRow("range from row zero") << "=SUM(A0:A2)"
                                         << "3";
    QTest::newRow("two calls in one pass") << "=SUM(1)+SUM(2)"
                                           << "3";
    QTest::newRow("sum of a formula cell") << "=SUM(D1,1)"
                                           << "6";
    // inf reads as an infinite number, so the sum shows inf.
    QTest::newRow("sum of infinities") << "=SUM(inf,1)"
                                       << "inf";
    // References beyond the sheet's columns or rows read as 0 instead of failing.
    QTest::newRow("column beyond the sheet") << "=ZZ1"
                                             << "0";
    QTest::newRow("row beyond every sheet") << "=A99999999999999999999"
                                            << "0";
    QTest::newRow("unknown sheet") << "=Нет!A1"
                                   << "#ERROR!";
    // Two references with no operator between them are an error, not one longer name.
    QTest::newRow("values run together") << "=A1B2"
                                         << "#ERROR!";
    // LOG10 is letters followed by digits, so it reads as a cell reference, and one outside the
    // sheet, which gives 0.
    QTest::newRow("name ending in digits is a cell") << "=LOG10"
                                                     << "0";
    // A stored -0 shows as 0, like the computed negative zero above.
    QTest::newRow("negative zero cell") << "=Числа!A1"
                                        << "0";
    QTest::newRow("small cell value") << "=Числа!A2"
                                      << "1e-05";
    QTest::newRow("large cell value doubled") << "=2*Числа!A3"
                                              << "200000000000000000000";
    // 1e23 has no exact double; the shown digits are the full integer value of the double actually
    // stored.
    QTest::newRow("exact digits of 1e23") << "=Числа!A4"
                                          << "99999999999999991611392";
    // 5 - (1 * -1) = 6: a unary minus can follow the multiplication sign directly.
    QTest::newRow("negative value after minus") << "=5-Лист1!A1*-1"
                                                << "6";

    // A sheet-qualified reference works wherever it stands.
    QTest::newRow("qualified after a number") << "=1+Лист1!A1"
                                              << "2";
    QTest::newRow("qualified in parentheses") << "=(Лист1!A1)"
                                              << "1";
    QTest::newRow("quoted after a reference") << "=A1+'Лист 2'!A1"
                                              << "8";
    QTest::newRow("two qualified references") << "=Лист1!A1+Лист1!A2"
                                              << "3";
    // The unquoted prefix keeps its blank, "Лист 2", and still finds the sheet.
    QTest::newRow("unquoted name with a blank at the start") << "=Лист 2!A1"
                                                             << "7";
    QTest::newRow("qualified after sum") << "=SUM(A1:A2)+'Лист 2'!A1"
                                         << "10";
    // A lone quote before ! gives an empty name, which means the formula's own sheet, so A1 reads
    // 1.
    QTest::newRow("empty prefix means own sheet") << "='!A1"
                                                  << "1";
    QTest::newRow("unknown sheet after a number") << "=1+Нет!A1"
                                                  << "#ERROR!";
    QTest::newRow("unknown sheet after a reference") << "=A1+Нет!A1"
                                                     << "#ERROR!";

    // A number with an unsigned exponent is a number.
    QTest::newRow("unsigned exponent") << "=1e5"
                                       << "100000";
    QTest::newRow("capital unsigned exponent") << "=2E3+1"
                                               << "2001";
    QTest::newRow("signed exponent") << "=1e+5"
                                     << "100000";
    QTest::newRow("negative exponent") << "=1E-3*1000"
                                       << "1";
    QTest::newRow("point before letters") << "=1.5E1"
                                          << "15";
    // A digit directly before a cell name does not make 3A1 a product, and the formula is an
    // error.
    QTest::newRow("reference after a digit stays") << "=3A1"
                                                   << "#ERROR!";
}

void TestFormula::formula_shows()
{
    QFETCH(QString, formula);
    QFETCH(QString, shown);
    QCOMPARE(show(formula), shown);
}

void TestFormula::whole_sheet_ranges_data()
{
    QTest::addColumn<QString>("formula");

    // The range is cut to the sheet, so even an end far past it sums only the filled cells.
    QTest::newRow("beyond the sheet") << "=SUM(A1:ZZ99999)";
    QTest::newRow("far beyond the sheet") << "=SUM(A1:ZZZZZZZZZZ999999999999999999)";
}

void TestFormula::whole_sheet_ranges()
{
    QFETCH(QString, formula);
    // Only the sheet's cells count; D1 shows 5 and reads so.
    QCOMPARE(_window->evaluate_formula(formula, _first), QStringLiteral("15"));
    // Placed on the sheet, the range holds the formula's own cell: a cycle.
    put(_first, 9, 5, formula);
    _window->recalculate_all_sheets();
    QCOMPARE(_first->item(9, 5)->text(), QStringLiteral("#ERROR!"));
}

void TestFormula::formula_on_second_tab_reads_its_own_sheet()
{
    // The formula sits on Лист 2 while Лист1 is current; the unqualified A1 must read Лист 2's 7,
    // not Лист1's 1.
    put(_second, 2, 2, QStringLiteral("=A1"));
    _window->tab_widget->setCurrentIndex(0);
    _window->recalculate_all_sheets();
    QCOMPARE(_second->item(2, 2)->text(), QStringLiteral("7"));
    QCOMPARE(_window->evaluate_formula(QStringLiteral("=A1"), _second), QStringLiteral("7"));
}

void TestFormula::sheet_lookup_takes_first_tab_in_order_data()
{
    QTest::addColumn<QString>("formula");
    QTest::addColumn<QString>("shown");

    // Data is added as tab 3 and data as tab 4. Name lookup ignores case and takes the earlier
    // tab, so every form here reads Data's 10, and the sum gives 10 + 10 = 20.
    QTest::newRow("upper case finds the first") << "=DATA!A1"
                                                << "10";
    QTest::newRow("quoted name with trailing blank is trimmed") << "='Data '!A1"
                                                                << "10";
    QTest::newRow("sum across the name lookup") << "=Data!A1+data!A1"
                                                << "20";
}

void TestFormula::sheet_lookup_takes_first_tab_in_order()
{
    QFETCH(QString, formula);
    QFETCH(QString, shown);
    SheetWidget *upper = _window->add_new_sheet(QStringLiteral("Data"));
    SheetWidget *lower = _window->add_new_sheet(QStringLiteral("data"));
    put(upper, 0, 0, QStringLiteral("10"));
    put(lower, 0, 0, QStringLiteral("20"));
    _window->tab_widget->setCurrentIndex(0);
    QCOMPARE(show(formula), shown);
}

void TestFormula::value_reader_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");

    QTest::newRow("number with blanks") << " 5 " << 5.0;
    // An underscore between digits is accepted, but a decimal comma makes the whole text read as
    // 0.
    QTest::newRow("underscore") << "1_000" << 1000.0;
    QTest::newRow("decimal comma") << "1,5" << 0.0;
    QTest::newRow("word") << "abc" << 0.0;
    QTest::newRow("empty text") << "" << 0.0;
    QTest::newRow("error text") << "#ERROR!" << 0.0;
    QTest::newRow("negative zero") << "-0" << -0.0;
    QTest::newRow("small") << "1e-5" << 1e-5;
    // Outside a recalculation a formula cell is read as its text, which is no number, so it gives
    // 0.
    QTest::newRow("formula text outside a recalculation") << "=1+1" << 0.0;
}

void TestFormula::value_reader()
{
    QFETCH(QString, text);
    QFETCH(double, value);
    put(_first, 5, 5, text);
    // F6 is row 5, column 5. The empty sheet name reads from the sheet passed as the last
    // argument.
    const double read = _window->_get_value_from_cell_str(QStringLiteral("F6"), QString(), _first);
    QCOMPARE(read, value);
    // Comparing the values alone cannot tell -0.0 from 0.0, so the sign bits are compared too.
    QCOMPARE(std::signbit(read), std::signbit(value));

    // A plain item of Qt's in-place editor reads the same way.
    {
        const QSignalBlocker blocker(_first);
        // A plain QTableWidgetItem in place of StyledFormulaWidgetItem must give the same number.
        _first->setItem(5, 5, new QTableWidgetItem(text));
    }
    QCOMPARE(_window->_get_value_from_cell_str(QStringLiteral("F6"), QString(), _first), value);
}

void TestFormula::value_reader_fails_for_unknown_sheet()
{
    QCOMPARE(_window->_get_value_from_cell_str(QStringLiteral("A1"), QString(), _first), 1.0);
    QCOMPARE(
        _window->_get_value_from_cell_str(QStringLiteral("A1"), QStringLiteral("лист 2"), _first),
        7.0);
    // D1 shows 5 after the recalculation; outside a run a formula cell reads as its text.
    QCOMPARE(_window->_get_value_from_cell_str(QStringLiteral("D1"), QString(), _first), 5.0);
    // Names past the sheet and text that is no cell name read as 0, while only the unknown sheet
    // name below throws FormulaError.
    QCOMPARE(_window->_get_value_from_cell_str(QStringLiteral("ZZ1"), QString(), _first), 0.0);
    QCOMPARE(_window->_get_value_from_cell_str(QStringLiteral("A99999999999999999999"), QString(),
                                               _first),
             0.0);
    QCOMPARE(_window->_get_value_from_cell_str(QStringLiteral("no cell"), QString(), _first), 0.0);
    QVERIFY_EXCEPTION_THROWN(
        _window->_get_value_from_cell_str(QStringLiteral("A1"), QStringLiteral("Нет"), _first),
        FormulaError);
}

void TestFormula::range_positions_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::addColumn<QString>("cells");

    // Cells come row by row, left to right within each row, whichever pair of corners is given.
    QTest::newRow("top-left to bottom-right") << "A1"
                                              << "B2"
                                              << "A1 B1 A2 B2";
    QTest::newRow("bottom-right to top-left") << "B2"
                                              << "A1"
                                              << "A1 B1 A2 B2";
    QTest::newRow("other corners") << "B1"
                                   << "A2"
                                   << "A1 B1 A2 B2";
    QTest::newRow("row zero is clipped") << "A0"
                                         << "A2"
                                         << "A1 A2";
    // Columns AA and AB lie wholly to the right of the sheet, so nothing is left.
    QTest::newRow("entirely outside") << "AA1"
                                      << "AB2"
                                      << "";
}

void TestFormula::range_positions()
{
    QFETCH(QString, start);
    QFETCH(QString, end);
    QFETCH(QString, cells);
    QStringList names;
    // Each position is a row and column pair, turned back into a cell name for the comparison.
    for (const auto &position : _window->_get_cells_in_range(start, end, _first))
        names << CellAddress::name(position.first, position.second);
    QCOMPARE(names.join(QLatin1Char(' ')), cells);
}

void TestFormula::range_end_that_is_no_cell_name_fails()
{
    // An end past the sheet is clipped to it, so both ranges hold 1300 cells however far the end
    // lies.
    QCOMPARE(_window->_get_cells_in_range(QStringLiteral("A1"), QStringLiteral("ZZ99999"), _first)
                 .size(),
             1300);
    QCOMPARE(_window
                 ->_get_cells_in_range(QStringLiteral("A1"),
                                       QStringLiteral("ZZZZZZZZZZ999999999999999999"), _first)
                 .size(),
             1300);
    // A start with no row digits throws std::runtime_error instead of giving an empty range.
    QVERIFY_EXCEPTION_THROWN(
        _window->_get_cells_in_range(QStringLiteral("A"), QStringLiteral("B2"), _first),
        std::runtime_error);
}

void TestFormula::sum_calls_are_replaced_by_totals_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QString>("replaced");

    // Each SUM call is replaced by its total written as a number, 10.0 here; the rest of the text
    // is left for later evaluation.
    QTest::newRow("one call") << "SUM(A1:B2)*2"
                              << "10.0*2";
    QTest::newRow("two calls") << "SUM(1)+sum(2)"
                               << "1.0+2.0";
    // Empty and unclosed calls stay as written, for the evaluator to turn into #ERROR!.
    QTest::newRow("empty call stays") << "SUM()+1"
                                      << "SUM()+1";
    QTest::newRow("unclosed call stays") << "SUM(1"
                                         << "SUM(1";
    // A small total keeps exponent form, "1e-05", rather than being written as 0.00001.
    QTest::newRow("tiny total") << "SUM(0.00001)"
                                << "1e-05";
    QTest::newRow("no call") << "A1+1"
                             << "A1+1";
}

void TestFormula::sum_calls_are_replaced_by_totals()
{
    QFETCH(QString, expression);
    QFETCH(QString, replaced);
    QCOMPARE(_window->_evaluate_functions(expression, _first), replaced);
}

void TestFormula::scanners_find_the_pattern_matches_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("matches");

    // Each match as start:end:sheet, sheet -1 being the formula's own.
    QTest::newRow("plain references") << "A1+bc22"
                                      << "0:2:-1 3:7:-1";
    // The sheet number is the index in the directory built below, Лист1 being 0 and Лист 2 being
    // 1. The end is one past the last character, so "Лист1!A1" spans 0 to 8.
    QTest::newRow("prefix at the start") << "Лист1!A1"
                                         << "0:8:0";
    QTest::newRow("prefix after text") << "1+Лист1!A1"
                                       << "2:10:0";
    QTest::newRow("quoted prefix") << "A1+'Лист 2'!B2"
                                   << "0:2:-1 3:14:1";
    // An unknown prefix is left out of the match: only A1, at 2 to 4, is found, as a reference to
    // the own sheet.
    QTest::newRow("unknown prefix is skipped") << "X!A1"
                                               << "2:4:-1";
    // A prefix of blanks trims to nothing and counts as the own sheet, yet the match still starts
    // at 0.
    QTest::newRow("empty prefix") << " !A1"
                                  << "0:4:-1";
    // Letters after a digit or a point belong to a number's exponent, so no reference is found.
    QTest::newRow("no reference after digits") << "1e5+2E3"
                                               << "";
    QTest::newRow("no reference after point") << "1.e5"
                                              << "";
    // Only A1 is found in A1B2.
    QTest::newRow("letters run on") << "A1B2"
                                    << "0:2:-1";
    // A digit from another script counts as a row digit, so the match spans both characters.
    QTest::newRow("other-script digits") << QStringLiteral("A\u0661") << "0:2:-1";
    QTest::newRow("long letters without digits") << QString(5000, QLatin1Char('A')) << "";
}

void TestFormula::scanners_find_the_pattern_matches()
{
    QFETCH(QString, text);
    QFETCH(QString, matches);
    // The directory holds only names in order, with no widgets; a match's sheet number is its
    // index here.
    SheetDirectory sheets;
    sheets.add(nullptr, QStringLiteral("Лист1"));
    sheets.add(nullptr, QStringLiteral("Лист 2"));
    QStringList found;
    for (const auto &match : FormulaScanner::find_references(text, sheets))
        found << QStringLiteral("%1:%2:%3").arg(match.start).arg(match.end).arg(match.sheet);
    QCOMPARE(found.join(QLatin1Char(' ')), matches);
}

void TestFormula::hostile_formulas_data()
{
    QTest::addColumn<QString>("formula");
    QTest::addColumn<QString>("shown");

    // Deep, never-closed nesting must end in #ERROR!.
    QTest::newRow("100000 opening parentheses")
        << QLatin1Char('=') + QString(100000, QLatin1Char('(')) << "#ERROR!";
    // An even number of minus signs cancels out, leaving A1's 1.
    QTest::newRow("100000 minus signs")
        << QLatin1Char('=') + QString(100000, QLatin1Char('-')) + QStringLiteral("A1") << "1";
    QString references = QStringLiteral("=A1");
    while (references.size() < 1000000)
        references += QStringLiteral("+A1");
    // The loop stops at 3 + 3×333333 = 1000002 characters, which holds 333334 copies of A1, each
    // worth 1.
    QTest::newRow("million characters of references") << references << "333334";
    QString bangs = QStringLiteral("=1");
    while (bangs.size() < 1000000)
        bangs += QStringLiteral("+Лист1!A1");
    // "+Лист1!A1" is 9 UTF-16 units, so the loop stops at 2 + 9×111111 = 1000001 characters: 1
    // plus 111111 ones.
    QTest::newRow("million characters of qualified references") << bangs << "111112";
    QTest::newRow("thirty-digit reference") << "=A123456789012345678901234567890+1"
                                            << "1";
    // Thirty letters name a column far beyond the sheet, which reads 0.
    QTest::newRow("thirty-letter reference") << "=" + QString(30, QLatin1Char('Q')) + "1"
                                             << "0";
    // The range end is clipped to the sheet, so A1 and A2 give 1 + 2 = 3.
    QTest::newRow("thirty-digit range") << "=SUM(A1:A999999999999999999999999999999)"
                                        << "3";
    // A million-digit number overflows a double to inf.
    QTest::newRow("million-character sum argument")
        << "=SUM(" + QString(1000000, QLatin1Char('1')) + ")"
        << "inf";
    // No quoted name can close, so the quotes form an unquoted prefix that trims to nothing.
    QTest::newRow("unclosed quotes everywhere") << "=" + QString(100000, QLatin1Char('\'')) + "!A1"
                                                << "1";
}

void TestFormula::hostile_formulas()
{
    QFETCH(QString, formula);
    QFETCH(QString, shown);
    QCOMPARE(show(formula), shown);
}

namespace {

// Cells for the comparison below: a fixed value per position, some of them negative.
class FixedCells : public CellSource
{
public:
    // Positions outside 50 rows by 26 columns read 0. Inside, the code maps to values from -4 to
    // 5, or 0.5 for code 10. For example, sheet 0, row 0, column 0 gives code 0 and -4, while row
    // 1, column 1 gives code 10 and 0.5.
    double value(int sheet, int row, int col) override
    {
        if (row < 0 || col < 0 || row >= 50 || col >= 26)
            return 0.0;
        const int code = (row * 7 + col * 3 + sheet * 5) % 11;
        return code == 10 ? 0.5 : code - 4.0;
    }
    // The same 50 by 26 bounds as value(), so both forms see one grid.
    int row_count() const override { return 50; }
    int column_count() const override { return 26; }
};

bool same_result(const CompiledFormula::Result &a, const CompiledFormula::Result &b)
{
    // The kinds must match first. Two NaNs agree whatever their bits, and any other pair must
    // match bit for bit, so 0 and -0 differ.
    if (a.kind != b.kind)
        return false;
    if (std::isnan(a.value) && std::isnan(b.value))
        return true;
    return std::memcmp(&a.value, &b.value, sizeof a.value) == 0;
}

} // namespace

void TestFormula::compiled_formulas_agree_with_text_substitution()
{
    // The program form is only an optimisation: it must give exactly what substituting the
    // number texts and evaluating the text gives, whatever the formula.
    const QStringList pieces{"A1",        "b2",         "C3",       "Лист1!A1", "'Лист 2'!B2",
                             "Лист 2!C1", "SUM(A1:B3)", "SUM(1,2)", "SUM(C1)",  "1e5",
                             "2",         ".5",         "3.",       "-",        "+",
                             "*",         "/",          "(",        ")",        " ",
                             "inf",       "nan",        "e",        "!",        "'",
                             "0",         "x",          "SUM(",     ":"};
    SheetDirectory sheets;
    sheets.add(nullptr, QStringLiteral("Лист1"));
    sheets.add(nullptr, QStringLiteral("Лист 2"));
    FixedCells cells;
    // A fixed seed produces the same 20000 formulas on every run, so a failure can be repeated.
    std::mt19937 generator(1234);
    int programs = 0;
    for (int i = 0; i < 20000; ++i) {
        QString formula = QStringLiteral("=");
        // Each formula joins 1 to 8 random pieces, most of them malformed, so error results are
        // compared too.
        const int length = 1 + static_cast<int>(generator() % 8);
        for (int k = 0; k < length; ++k)
            formula += pieces[static_cast<int>(generator() % pieces.size())];
        const auto fast = CompiledFormula::compile(formula, sheets);
        // The third argument false gives the text-substitution form that the other form must match
        // exactly.
        const auto slow = CompiledFormula::compile(formula, sheets, false);
        // Counts formulas compiled to a program; the final check needs over 1000 of them, so the
        // comparison is not mostly between two text forms.
        programs += fast.kind() == CompiledFormula::Kind::Program;
        if (!same_result(fast.evaluate(cells, sheets), slow.evaluate(cells, sheets)))
            QFAIL(qPrintable(QStringLiteral("results differ for ") + formula));
    }
    QVERIFY(programs > 1000);
}

QTEST_MAIN(TestFormula)
#include "tst_formula.moc"
