/*
 * Checks the number-format engine from several sides: TEXT() results read from a tab-separated
 * case table, the General form against NumberText::display, built-in ids, colours and palette
 * values, fill characters, format kinds, codes that cannot be parsed, the edges of the 1900 date
 * calendar, and TEXT inside parsed formulas. Each slot pair follows the QtTest data-driven
 * pattern: the _data function declares columns and adds rows, and the test function fetches one
 * row per run. TEXT is reached either directly through FormulaFunctions::call on an empty sheet,
 * or by parsing and evaluating a whole formula against that same empty sheet.
 */
#include "formula/cellsource.h"
#include "formula/formulaevaluator.h"
#include "formula/formulafunctions.h"
#include "formula/formulaparser.h"
#include "formula/numberformat.h"
#include "formula/numbertext.h"

#include <QFile>
#include <QtTest>

#include <cmath>

// Lets QTest columns and QFETCH carry NumberFormat::Kind values; without it kinds_data could not
// add its Kind column.
Q_DECLARE_METATYPE(NumberFormat::Kind)

namespace {

// Absolute path to the case table, joined at compile time from the GRIDORA_SOURCE_DIR string and
// the relative path.
const QString cases_file = QStringLiteral(GRIDORA_SOURCE_DIR "/tests/data/numberformats/cases.tsv");

// Undoes the escapes the case table uses so that tabs and newlines can sit inside a tab-separated
// field. A backslash followed by t gives a tab, followed by n gives a newline, and followed by any
// other character gives that character, so a doubled backslash gives one. A backslash as the last
// character has nothing after it and is copied as is.
QString unescape(const QString &field)
{
    QString out;
    for (int i = 0; i < field.size(); ++i) {
        if (field[i] == QLatin1Char('\\') && i + 1 < field.size()) {
            // Advances past the escaped character so the loop does not copy it a second time.
            const QChar next = field[++i];
            out += next == QLatin1Char('t')   ? QLatin1Char('\t')
                   : next == QLatin1Char('n') ? QLatin1Char('\n')
                                              : next;
        } else {
            out += field[i];
        }
    }
    return out;
}

// A sheet with nothing in it, for formulas that name no cell.
class NoCells : public CellSource
{
public:
    // Every cell reads as 0 on a 10 by 10 sheet.
    double value(int, int, int) override { return 0; }
    int row_count() const override { return 10; }
    int column_count() const override { return 10; }
};

// Runs TEXT with the value and the format code as its two arguments. The function is looked up by
// name in the function table and evaluated against an empty sheet.
FormulaValue text_of(const FormulaValue &value, const QString &code)
{
    std::vector<FormulaValue> arguments{value, FormulaValue::text(code)};
    NoCells cells;
    return FormulaFunctions::call(FormulaFunctions::find(u"TEXT"), arguments, cells);
}

} // namespace

// The number-format engine against the texts that LibreOffice's and gnumeric's TEXT() give, and
// the parts of a format that only the window sees: colours, fills, kinds, built-in ids.
class TestNumberFormat : public QObject
{
    Q_OBJECT

private slots:
    void matches_real_programs_data();
    void matches_real_programs();
    void general_is_the_number_text_form_data();
    void general_is_the_number_text_form();
    void builtin_ids_data();
    void builtin_ids();
    void colors_data();
    void colors();
    void fill_is_left_to_the_window();
    void kinds_data();
    void kinds();
    void unreadable_codes_show_general_data();
    void unreadable_codes_show_general();
    void day_zero_and_the_fictitious_leap_day();
    void text_in_formulas_data();
    void text_in_formulas();
};

void TestNumberFormat::matches_real_programs_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("expected");

    // A file that will not open fails the test, with its path as the message.
    QFile file(cases_file);
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(cases_file));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    // Starts at 1 to skip the header row. Blank lines, such as the one after a final newline, are
    // passed over.
    for (int i = 1; i < lines.size(); ++i) {
        if (lines[i].isEmpty())
            continue;
        const QStringList f = lines[i].split(QLatin1Char('\t'));
        // Every row must have exactly seven tab-separated fields. Only fields 0, 1, 2, 5 and 6 are
        // read: kind, value, code, expected text, and a note used only in the row name.
        QVERIFY2(f.size() == 7, qPrintable(lines[i]));
        // The row name starts with i + 1, the row's place in the file counting the header as the
        // first, so a failure points straight at its row.
        QTest::addRow("%d: %s %s (%s)", i + 1, qPrintable(f[1]), qPrintable(unescape(f[2])),
                      qPrintable(f[6]))
            << f[0] << f[1] << unescape(f[2]) << unescape(f[5]);
    }
}

void TestNumberFormat::matches_real_programs()
{
    QFETCH(QString, kind);
    QFETCH(QString, value);
    QFETCH(QString, code);
    QFETCH(QString, expected);

    const FormulaValue argument = kind == QLatin1String("n")
                                      ? FormulaValue::number(value.toDouble())
                                      : FormulaValue::text(value);
    const FormulaValue result = text_of(argument, code);
    // #VALUE! in the table means TEXT must return the Value error rather than a text.
    if (expected == QLatin1String("#VALUE!")) {
        QVERIFY(result.is_error());
        QCOMPARE(result.error_code(), FormulaValue::Error::Value);
        return;
    }
    // On failure the message shows what came back, such as an error's display text.
    QVERIFY2(result.is_text(), qPrintable(result.display()));
    QCOMPARE(result.as_text(), expected);
}

void TestNumberFormat::general_is_the_number_text_form_data()
{
    QTest::addColumn<double>("value");
    // 43831 and 1e20 are whole, 0.1 + 0.2 carries a binary rounding tail, and -0.0 and HUGE_VAL
    // probe the sign of zero and infinity.
    QTest::newRow("whole") << 43831.0;
    QTest::newRow("fraction") << 0.1;
    QTest::newRow("many digits") << 0.1 + 0.2;
    QTest::newRow("negative") << -1234.5;
    QTest::newRow("large whole") << 1e20;
    QTest::newRow("tiny") << 1e-7;
    QTest::newRow("negative zero") << -0.0;
    QTest::newRow("infinite") << HUGE_VAL;
}

// A cell without a format shows what the design has always shown for it.
void TestNumberFormat::general_is_the_number_text_form()
{
    QFETCH(double, value);
    // Three ways of reaching General must agree with NumberText::display: no code at all, the code
    // written out, and built-in id 0.
    QCOMPARE(NumberFormat().text(value), NumberText::display(value));
    QCOMPARE(NumberFormat(QStringLiteral("General")).text(value), NumberText::display(value));
    QCOMPARE(NumberFormat::builtin(0).text(value), NumberText::display(value));
}

void TestNumberFormat::builtin_ids_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("shown");

    QTest::newRow("0 general") << 0 << 1234.5 << "1234.5";
    // Thousands are grouped with a no-break space, U+00A0.
    QTest::newRow("3 grouped") << 3 << 1234567.0 << "1\u00a0234\u00a0567";
    QTest::newRow("4 money") << 4 << 1234.5 << "1\u00a0234.50";
    QTest::newRow("10 percent") << 10 << 0.25 << "25.00%";
    QTest::newRow("11 exponent") << 11 << 12345.0 << "1.23E+04";
    // Id 13 pads its fraction places, so 2.5 shows as 2, two spaces, 1/2 and a trailing space.
    QTest::newRow("13 fraction") << 13 << 2.5 << "2  1/2 ";
    QTest::newRow("14 short date") << 14 << 46007.0 << "16.12.2025";
    QTest::newRow("15 names") << 15 << 46007.0 << "16-дек-25";
    QTest::newRow("17 month alone") << 17 << 45658.0 << "янв-25";
    // 0.75 of a day is 18:00, so the twelve-hour form shows 6 PM.
    QTest::newRow("19 twelve hours") << 19 << 0.75 << "6:00:00 PM";
    // 46007 is 16.12.2025, and 0.6 of a day is 14.4 hours, that is 14:24.
    QTest::newRow("22 date and time") << 22 << 46007.6 << "16.12.2025 14:24";
    QTest::newRow("38 negative in brackets") << 38 << -1234.0 << "(1\u00a0234)";
    // 1.5 days are 36 elapsed hours, shown past 24.
    QTest::newRow("46 elapsed hours") << 46 << 1.5 << "36:00:00";
    // 0.00123 days are 106.272 seconds, or 1 minute 46.272 seconds, shown as 01 and 46.3.
    QTest::newRow("47 tenths") << 47 << 0.00123 << "0146.3";
    QTest::newRow("49 text") << 49 << 12.0 << "12";
    // Id 5 has no code in the table and falls back to General, as does 164, beyond the table's
    // end.
    QTest::newRow("undefined id is general") << 5 << 1234.5 << "1234.5";
    QTest::newRow("past the table") << 164 << 0.5 << "0.5";
}

// Ids without a code of their own show as a Russian spreadsheet shows them.
void TestNumberFormat::builtin_ids()
{
    QFETCH(int, id);
    QFETCH(double, value);
    QFETCH(QString, shown);
    QCOMPARE(NumberFormat::builtin(id).text(value), shown);
    const QString code = NumberFormat::builtin_code(id);
    // An id whose builtin_code is empty reports General as its code.
    QCOMPARE(NumberFormat::builtin(id).code(), code.isEmpty() ? QStringLiteral("General") : code);
}

void TestNumberFormat::colors_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("color");
    QTest::addColumn<QString>("text");

    QTest::newRow("none") << "0.00" << -1.0 << 0 << "-1.00";
    // Colours are palette numbers: Red is 3 here, Green 4, Yellow 6 and Magenta 7, as the rows
    // expect.
    QTest::newRow("red negative") << "#,##0.00;[Red]-#,##0.00" << -1.0 << 3 << "-1.00";
    QTest::newRow("positive keeps none") << "#,##0.00;[Red]-#,##0.00" << 1.0 << 0 << "1.00";
    QTest::newRow("palette number") << "[Color10]0" << 5.0 << 10 << "5";
    // Colour names match in any case. -5 takes the second section, which has no minus sign, so the
    // text is 5.
    QTest::newRow("name in any case") << "[bLuE]0;[Magenta]0" << -5.0 << 7 << "5";
    // 500 meets the [>100] condition and takes the first section with its Green colour.
    QTest::newRow("by condition") << "[>100][Green]0;[Cyan]0" << 500.0 << 4 << "500";
    // 0 takes the third, zero section, which has no colour; the Yellow @ section is for text only.
    QTest::newRow("text section") << "0;0;0;[Yellow]@" << 0.0 << 0 << "0";
}

void TestNumberFormat::colors()
{
    QFETCH(QString, code);
    QFETCH(double, value);
    QFETCH(int, color);
    QFETCH(QString, text);
    const NumberFormat::Shown shown = NumberFormat(code).format(value);
    QCOMPARE(shown.text, text);
    QCOMPARE(shown.color, color);
    // Checked on every row: a text under the same code takes the fourth section and its Yellow
    // colour 6.
    QCOMPARE(
        NumberFormat(QStringLiteral("0;0;0;[Yellow]@")).format_text(QStringLiteral("кот")).color,
        6);
    // palette_rgb maps a palette number to 0xRRGGBB. 56 is the last entry, and 57, past it, gives
    // 0.
    QCOMPARE(NumberFormat::palette_rgb(3), 0xFF0000u);
    QCOMPARE(NumberFormat::palette_rgb(10), 0x008000u);
    QCOMPARE(NumberFormat::palette_rgb(56), 0x333333u);
    QCOMPARE(NumberFormat::palette_rgb(57), 0u);
}

// The text holds no fill; the window repeats the character at the place given.
void TestNumberFormat::fill_is_left_to_the_window()
{
    // The code holds a one-character gap for _-, a fill of spaces at *, the amount, an escaped
    // space, the quoted rouble sign and another gap.
    const NumberFormat::Shown money
        = NumberFormat(QStringLiteral("_-* #,##0.00\\ \"₽\"_-")).format(-1234.5);
    // The single section serves the negative value too, so the minus leads. The minus is at 0 and
    // the gap at 1, and the fill goes in at position 2, before the digits.
    QCOMPARE(money.text, QStringLiteral("- 1\u00a0234.50 ₽ "));
    QCOMPARE(money.fill, QLatin1Char(' '));
    QCOMPARE(money.fill_position, 2);
    // A fill at the end of the code sits after the 7, at position 1.
    const NumberFormat::Shown dashes = NumberFormat(QStringLiteral("0*-")).format(7);
    QCOMPARE(dashes.text, QStringLiteral("7"));
    QCOMPARE(dashes.fill, QLatin1Char('-'));
    QCOMPARE(dashes.fill_position, 1);
    // Without a * the fill character is null.
    QVERIFY(NumberFormat(QStringLiteral("0")).format(7).fill.isNull());
}

void TestNumberFormat::kinds_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<NumberFormat::Kind>("kind");
    using Kind = NumberFormat::Kind;
    QTest::newRow("general") << "General" << Kind::General;
    // An empty code counts as General, like one that cannot be read.
    QTest::newRow("empty") << "" << Kind::General;
    QTest::newRow("unreadable") << "0\"" << Kind::General;
    QTest::newRow("number") << "#,##0.00 \"₽\"" << Kind::Number;
    QTest::newRow("percent") << "0.0%" << Kind::Percent;
    QTest::newRow("scientific") << "0.00E+00" << Kind::Scientific;
    QTest::newRow("fraction") << "# ?/?" << Kind::Fraction;
    QTest::newRow("date") << "dd.mm.yyyy" << Kind::Date;
    QTest::newRow("names") << "d mmmm yyyy" << Kind::Date;
    QTest::newRow("time") << "h:mm" << Kind::Time;
    // mm with no hour before it and ss after it counts as minutes, so the code is Time, not Date.
    QTest::newRow("minutes alone") << "mm:ss" << Kind::Time;
    QTest::newRow("elapsed") << "[h]:mm:ss" << Kind::Time;
    QTest::newRow("date and time") << "dd.mm.yyyy h:mm" << Kind::DateTime;
    QTest::newRow("text") << "@" << Kind::Text;
    // The kind comes from the first section; the text section after it does not change it.
    QTest::newRow("by the first section") << "dd.mm.yyyy;@" << Kind::Date;
}

void TestNumberFormat::kinds()
{
    QFETCH(QString, code);
    QFETCH(NumberFormat::Kind, kind);
    const NumberFormat format(code);
    QCOMPARE(format.kind(), kind);
    // is_date_or_time must hold for exactly the three date and time kinds.
    QCOMPARE(format.is_date_or_time(), kind == NumberFormat::Kind::Date
                                           || kind == NumberFormat::Kind::Time
                                           || kind == NumberFormat::Kind::DateTime);
}

void TestNumberFormat::unreadable_codes_show_general_data()
{
    QTest::addColumn<QString>("code");
    QTest::newRow("open quote") << "0\"";
    QTest::newRow("open bracket") << "[Red0";
    // Colour names not in the list and Color numbers past 56 both make the code unreadable.
    QTest::newRow("unknown colour") << "[Colour3]0";
    QTest::newRow("colour past the palette") << "[Color57]0";
    QTest::newRow("condition without number") << "[>]0";
    QTest::newRow("escape at the end") << "0\\";
    // An exponent needs a sign after E and digits after the sign.
    QTest::newRow("exponent without sign") << "0E0";
    QTest::newRow("exponent without digits") << "0.0E+";
    QTest::newRow("date letter among digits") << "0 h";
    QTest::newRow("digits among date letters") << "h:mm 0";
    QTest::newRow("text place among digits") << "0 @";
    QTest::newRow("slash without fraction") << "/0";
    // 256 characters is one too many; the last check of the test shows that 255 still parses.
    QTest::newRow("too long") << QString(256, QLatin1Char('0'));
}

// A code that cannot be read is kept as written and shows the General form.
void TestNumberFormat::unreadable_codes_show_general()
{
    QFETCH(QString, code);
    const NumberFormat format(code);
    QVERIFY(!format.is_valid());
    QCOMPARE(format.code(), code);
    QCOMPARE(format.text(-1234.5), QStringLiteral("-1234.5"));
    // Text under an unreadable code passes through unchanged.
    QCOMPARE(format.format_text(QStringLiteral("кот")).text, QStringLiteral("кот"));
    QVERIFY(NumberFormat(QString(255, QLatin1Char('0'))).is_valid());
}

// Neither program writes these two days of the 1900 calendar of workbook files.
void TestNumberFormat::day_zero_and_the_fictitious_leap_day()
{
    const NumberFormat date(QStringLiteral("dd.mm.yyyy hh:mm"));
    // Day 0 shows as the 0th of January 1900, and 0.25 of a day as 06:00.
    QCOMPARE(date.text(0.25), QStringLiteral("00.01.1900 06:00"));
    // Serial 60 is 29 February 1900, a day the 1900 calendar counts although that year had no such
    // day; the .5 adds noon.
    QCOMPARE(date.text(60.5), QStringLiteral("29.02.1900 12:00"));
    QCOMPARE(NumberFormat(QStringLiteral("dddd")).text(60), QStringLiteral("среда"));
    QCOMPARE(NumberFormat(QStringLiteral("ddd dd.mm")).text(0), QStringLiteral("Сб 00.01"));
    // Values before day 0 and after 2958465 do not fit the date form.
    const NumberFormat::Shown before = date.format(-1);
    QVERIFY(!before.fits);
    QVERIFY(!date.format(2958466).fits);
    // A value a fraction of a second short of 2958466 reaches the next day at minute precision, so
    // its text is ###.
    QCOMPARE(date.text(2958465.99999999), QStringLiteral("###"));
}

void TestNumberFormat::text_in_formulas_data()
{
    QTest::addColumn<QString>("formula");
    QTest::addColumn<QString>("shown");

    // A quote inside a formula string is written twice, so the code TEXT receives is #,##0.00
    // followed by a space and a quoted rouble sign.
    QTest::newRow("money") << "TEXT(1234.5,\"#,##0.00 \"\"₽\"\"\")"
                           << "1\u00a0234.50 ₽";
    QTest::newRow("date of a function") << "TEXT(DATE(2025,12,16),\"d mmmm yyyy\")"
                                        << "16 декабря 2025";
    // Text that reads as a number is formatted as that number.
    QTest::newRow("number as text") << "TEXT(\"0.25\",\"0%\")"
                                    << "25%";
    // Text that is not a number passes through a number code unchanged.
    QTest::newRow("text under a number code") << "TEXT(\"кот\",\"0.00\")"
                                              << "кот";
    QTest::newRow("text placed") << "TEXT(\"кот\",\"@\"\" шт.\"\"\")"
                                 << "кот шт.";
    // Text takes the fourth section, which places it between < and >.
    QTest::newRow("text section") << "TEXT(\"кот\",\"0;0;0;\"\"<\"\"@\"\">\"\"\")"
                                  << "<кот>";
    // A boolean is not formatted and comes back as TRUE.
    QTest::newRow("boolean") << "TEXT(TRUE,\"0\")"
                             << "TRUE";
    // A code that TEXT cannot read gives #VALUE!, unlike a cell, which shows the General form.
    QTest::newRow("unreadable code") << "TEXT(1,\"0\"\"\")"
                                     << "#VALUE!";
    // An error argument passes through as that error.
    QTest::newRow("error passes") << "TEXT(1/0,\"0\")"
                                  << "#DIV/0!";
    QTest::newRow("joined") << "\"Итого: \"&TEXT(0.125,\"0.0%\")"
                            << "Итого: 12.5%";
    // Function names match in any case. # ?/? gives 2 1/2 without the padding of built-in id 13.
    QTest::newRow("lower case name") << "text(2.5,\"# ?/?\")"
                                     << "2 1/2";
}

void TestNumberFormat::text_in_formulas()
{
    QFETCH(QString, formula);
    QFETCH(QString, shown);
    // A formula that fails to parse gives no tree and fails the test here.
    const auto tree = FormulaParser::parse(formula);
    QVERIFY(tree);
    NoCells cells;
    const FormulaValue value = FormulaEvaluator::evaluate(*tree, cells);
    // Errors are compared by their text, so an expected value can be either a text or an error.
    QCOMPARE(value.is_error() ? FormulaValue::error_text(value.error_code()) : value.as_text(),
             shown);
}

QTEST_GUILESS_MAIN(TestNumberFormat)
#include "tst_numberformat.moc"
