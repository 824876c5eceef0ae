/*
 * Data-driven Qt tests for NumberFormats: each *_data slot fills a table of rows, and QtTest runs
 * its paired slot once per row to compare one NumberFormats call with the expected value. The
 * tables cover five things: how a format code is classed as date, time, both or neither; the same
 * classing for built-in format ids; the code text behind each built-in id; which codes count as
 * text; and how ISO date and time strings become serial numbers. builtin_codes also ties two
 * tables together by requiring a built-in id's code to class the same as the id itself.
 */
#include "files/numberformats.h"

#include <QtTest>

using DateKind = NumberFormats::DateKind;
// Registers DateKind with Qt's meta-type system, which QTest::addColumn and QFETCH need to keep
// the enum in a test table's cells.
Q_DECLARE_METATYPE(NumberFormats::DateKind)

// Which number formats show dates or times or hold text, the codes of the built-in formats, and
// the serial numbers of the ISO dates that date cells hold. Whether a format
// is a date format, and which day and time a serial number names, agree with openpyxl
// (openpyxl.styles.numbers.is_date_format, openpyxl.utils.datetime.from_excel).
class TestNumberFormats : public QObject
{
    Q_OBJECT

private slots:
    void format_codes_data();
    void format_codes();
    void builtin_formats_data();
    void builtin_formats();
    void builtin_codes_data();
    void builtin_codes();
    void text_codes_data();
    void text_codes();
    void iso_serials_data();
    void iso_serials();
};

void TestNumberFormats::format_codes_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<DateKind>("kind");

    QTest::newRow("general") << "General" << DateKind::not_a_date;
    QTest::newRow("decimals") << "0.00" << DateKind::not_a_date;
    QTest::newRow("exponent") << "0.00E+00" << DateKind::not_a_date;
    QTest::newRow("text") << "@" << DateKind::not_a_date;
    QTest::newRow("colour and sections") << "#,##0;[Red]-#,##0" << DateKind::not_a_date;
    // Text in quotes or after a backslash is literal, so the d in these two codes is expected not
    // to make them dates.
    QTest::newRow("quoted d") << "\"d\"0" << DateKind::not_a_date;
    QTest::newRow("escaped d") << "\\d0" << DateKind::not_a_date;
    // The character after an underscore only reserves space, so the ) here is padding and does not
    // count toward any date or time kind.
    QTest::newRow("padding after underscore") << "0.00_)" << DateKind::not_a_date;
    QTest::newRow("ISO date") << "yyyy-mm-dd" << DateKind::date_only;
    QTest::newRow("day first") << "dd/mm/yyyy" << DateKind::date_only;
    // An m standing alone is expected to be a month, while AM/PM and A/P below hold an M or A
    // without making the code a date.
    QTest::newRow("m alone is a month") << "mm" << DateKind::date_only;
    QTest::newRow("locale prefix") << "[$-409]mmm-yy" << DateKind::date_only;
    QTest::newRow("clock") << "h:mm:ss" << DateKind::time_only;
    QTest::newRow("AM/PM is no month") << "h:mm AM/PM" << DateKind::time_only;
    QTest::newRow("A/P is no date") << "A/P h" << DateKind::time_only;
    // An h, m or s in square brackets counts elapsed time and still classes the code as time only,
    // unlike the bracketed locale tag above, which leaves the kind as the rest of the code
    // decides.
    QTest::newRow("elapsed hours") << "[h]:mm" << DateKind::time_only;
    QTest::newRow("elapsed minutes") << "[mm]:ss" << DateKind::time_only;
    QTest::newRow("elapsed seconds alone") << "[ss]" << DateKind::time_only;
    QTest::newRow("date and time") << "yyyy-mm-dd hh:mm" << DateKind::date_and_time;
    // Here mm follows h: and so means minutes, while m/d/yy supplies the date, giving date and
    // time together.
    QTest::newRow("m beside h is minutes") << "m/d/yy h:mm" << DateKind::date_and_time;
}

void TestNumberFormats::format_codes()
{
    QFETCH(QString, code);
    QFETCH(DateKind, kind);
    QCOMPARE(NumberFormats::code_kind(code), kind);
}

void TestNumberFormats::builtin_formats_data()
{
    // Ids 13 and 48 sit just before and just after ids that are dates or times, checking the edges
    // of those ranges.
    QTest::addColumn<int>("id");
    QTest::addColumn<DateKind>("kind");

    QTest::newRow("0: General") << 0 << DateKind::not_a_date;
    QTest::newRow("13: fraction") << 13 << DateKind::not_a_date;
    QTest::newRow("14: mm-dd-yy") << 14 << DateKind::date_only;
    QTest::newRow("17: mmm-yy") << 17 << DateKind::date_only;
    QTest::newRow("18: h:mm AM/PM") << 18 << DateKind::time_only;
    QTest::newRow("21: h:mm:ss") << 21 << DateKind::time_only;
    QTest::newRow("22: m/d/yy h:mm") << 22 << DateKind::date_and_time;
    QTest::newRow("45: mm:ss") << 45 << DateKind::time_only;
    QTest::newRow("47: mmss.0") << 47 << DateKind::time_only;
    QTest::newRow("48: exponent") << 48 << DateKind::not_a_date;
    QTest::newRow("49: text") << 49 << DateKind::not_a_date;
}

void TestNumberFormats::builtin_formats()
{
    QFETCH(int, id);
    QFETCH(DateKind, kind);
    QCOMPARE(NumberFormats::builtin_kind(id), kind);
}

void TestNumberFormats::builtin_codes_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("code");

    // An empty expected code stands for General, which builtin_code is expected to give for id 0
    // as well as for ids without a fixed code.
    QTest::newRow("General") << 0 << "";
    QTest::newRow("percent") << 9 << "0%";
    QTest::newRow("thousands") << 4 << "#,##0.00";
    // The locale's short date and date with time, in the Russian forms.
    QTest::newRow("short date") << 14 << "dd.mm.yyyy";
    QTest::newRow("short date and time") << 22 << "dd.mm.yyyy h:mm";
    QTest::newRow("elapsed hours") << 46 << "[h]:mm:ss";
    QTest::newRow("text") << 49 << "@";
    // Locale-specific currencies without a code of their own show as General.
    QTest::newRow("currency of the locale") << 5 << "";
    QTest::newRow("custom range") << 164 << "";
}

void TestNumberFormats::builtin_codes()
{
    QFETCH(int, id);
    QFETCH(QString, code);
    // The kind check that follows means a row like 22 also requires dd.mm.yyyy h:mm to class as
    // date and time, matching builtin_kind(22).
    QCOMPARE(NumberFormats::builtin_code(id), code);
    // Every code stands for the same kind of value as its id.
    if (!code.isEmpty())
        QCOMPARE(NumberFormats::code_kind(code), NumberFormats::builtin_kind(id));
}

void TestNumberFormats::text_codes_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("text");

    QTest::newRow("at") << "@" << true;
    // A quoted literal before the @ still leaves the code a text code.
    QTest::newRow("at with literal text") << "\"№ \"@" << true;
    QTest::newRow("General") << "General" << false;
    // An @ in the fourth section of a number code, or an @ inside quotes, is expected not to make
    // the code a text code.
    QTest::newRow("number with a text section") << "0.00;-0.00;0;@" << false;
    QTest::newRow("quoted at") << "0\"@\"" << false;
}

void TestNumberFormats::text_codes()
{
    QFETCH(QString, code);
    QFETCH(bool, text);
    QCOMPARE(NumberFormats::is_text_code(code), text);
}

void TestNumberFormats::iso_serials_data()
{
    QTest::addColumn<QString>("text");
    // serial is the day count as a double, with the time of day as its fraction; the -1 in
    // rejected rows is never compared.
    QTest::addColumn<double>("serial");
    QTest::addColumn<DateKind>("kind");

    // Serial numbers as openpyxl.utils.datetime.to_excel gives them.
    QTest::newRow("day 0") << "1899-12-31" << 0.0 << DateKind::date_only;
    QTest::newRow("1900-01-01") << "1900-01-01" << 1.0 << DateKind::date_only;
    QTest::newRow("1900-02-28") << "1900-02-28" << 59.0 << DateKind::date_only;
    // 1900-02-28 is 59 but 1900-03-01 is 61, so the count steps over 60, which no row here maps
    // to.
    QTest::newRow("1900-03-01") << "1900-03-01" << 61.0 << DateKind::date_only;
    QTest::newRow("2026-12-16") << "2026-12-16" << 46372.0 << DateKind::date_only;
    QTest::newRow("9999-12-31") << "9999-12-31" << 2958465.0 << DateKind::date_only;
    // Six hours is a quarter of a day, so day 46372 plus 0.25 gives 46372.25.
    QTest::newRow("date and time") << "2026-12-16T06:00:00" << 46372.25 << DateKind::date_and_time;
    // A time of exactly midnight is expected to report date_only, not date_and_time.
    QTest::newRow("midnight is a date") << "2026-12-16T00:00:00" << 46372.0 << DateKind::date_only;
    QTest::newRow("milliseconds") << "2026-12-16T12:00:00.000" << 46372.5
                                  << DateKind::date_and_time;
    // A time with no date is the fraction alone: noon is 0.5 and classes as time only.
    QTest::newRow("noon") << "12:00:00" << 0.5 << DateKind::time_only;
    QTest::newRow("blanks around") << " 2026-12-16 " << 46372.0 << DateKind::date_only;
    // Dates before day 0, impossible days, second 60 and signed years are all expected to be
    // rejected.
    QTest::newRow("no date: before day 0") << "1899-12-30" << -1.0 << DateKind::not_a_date;
    QTest::newRow("no date: 1900-02-30") << "1900-02-30" << -1.0 << DateKind::not_a_date;
    QTest::newRow("no date: 60 seconds") << "12:00:60" << -1.0 << DateKind::not_a_date;
    QTest::newRow("no date: signs") << "+026-12-16" << -1.0 << DateKind::not_a_date;
    QTest::newRow("no date: words") << "tomorrow" << -1.0 << DateKind::not_a_date;
}

void TestNumberFormats::iso_serials()
{
    QFETCH(QString, text);
    QFETCH(double, serial);
    QFETCH(DateKind, kind);
    double found = -1;
    DateKind found_kind = DateKind::not_a_date;
    // iso_serial returns whether the text was accepted and writes the serial and kind through the
    // pointers; a row expects acceptance exactly when its kind is not not_a_date.
    QCOMPARE(NumberFormats::iso_serial(text, &found, &found_kind), kind != DateKind::not_a_date);
    // For rejected text only the return value is checked, so whatever iso_serial leaves in found
    // and found_kind does not matter.
    if (kind == DateKind::not_a_date)
        return;
    QCOMPARE(found, serial);
    QCOMPARE(found_kind, kind);
}

QTEST_MAIN(TestNumberFormats)
#include "tst_numberformats.moc"
