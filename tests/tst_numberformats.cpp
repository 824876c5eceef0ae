#include "files/numberformats.h"

#include <QtTest>

using DateKind = NumberFormats::DateKind;
Q_DECLARE_METATYPE(NumberFormats::DateKind)

// Which number formats show dates or times, and how their values read as text. Whether a format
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
    void serial_dates_data();
    void serial_dates();
    void iso_dates_data();
    void iso_dates();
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
    QTest::newRow("quoted d") << "\"d\"0" << DateKind::not_a_date;
    QTest::newRow("escaped d") << "\\d0" << DateKind::not_a_date;
    QTest::newRow("padding after underscore") << "0.00_)" << DateKind::not_a_date;
    QTest::newRow("ISO date") << "yyyy-mm-dd" << DateKind::date_only;
    QTest::newRow("day first") << "dd/mm/yyyy" << DateKind::date_only;
    QTest::newRow("m alone is a month") << "mm" << DateKind::date_only;
    QTest::newRow("locale prefix") << "[$-409]mmm-yy" << DateKind::date_only;
    QTest::newRow("clock") << "h:mm:ss" << DateKind::time_only;
    QTest::newRow("AM/PM is no month") << "h:mm AM/PM" << DateKind::time_only;
    QTest::newRow("A/P is no date") << "A/P h" << DateKind::time_only;
    QTest::newRow("elapsed hours") << "[h]:mm" << DateKind::time_only;
    QTest::newRow("elapsed minutes") << "[mm]:ss" << DateKind::time_only;
    QTest::newRow("elapsed seconds alone") << "[ss]" << DateKind::time_only;
    QTest::newRow("date and time") << "yyyy-mm-dd hh:mm" << DateKind::date_and_time;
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

void TestNumberFormats::serial_dates_data()
{
    QTest::addColumn<double>("serial");
    QTest::addColumn<DateKind>("kind");
    QTest::addColumn<bool>("date1904");
    QTest::addColumn<QString>("text");

    QTest::newRow("first day") << 1.0 << DateKind::date_only << false << "1900-01-01";
    QTest::newRow("before the false leap day")
        << 59.0 << DateKind::date_only << false << "1900-02-28";
    // The 1900 calendar of the format counts a 29 February that never was; producers write it
    // as 60 (xlsxwriter does), so the text keeps it rather than showing 28 February twice.
    QTest::newRow("the false leap day") << 60.0 << DateKind::date_only << false << "1900-02-29";
    QTest::newRow("after the false leap day")
        << 61.0 << DateKind::date_only << false << "1900-03-01";
    QTest::newRow("a day") << 45000.0 << DateKind::date_only << false << "2023-03-15";
    QTest::newRow("a date with a time left")
        << 45000.5 << DateKind::date_only << false << "2023-03-15 12:00:00";
    QTest::newRow("date and time")
        << 46372.572916666664 << DateKind::date_and_time << false << "2026-12-16 13:45:00";
    QTest::newRow("a time of day") << 0.25 << DateKind::time_only << false << "06:00:00";
    QTest::newRow("a time past a day")
        << 1.25 << DateKind::time_only << false << "1900-01-01 06:00:00";
    QTest::newRow("1904: its first day") << 0.0 << DateKind::date_only << true << "1904-01-01";
    QTest::newRow("1904: a day") << 45000.0 << DateKind::date_only << true << "2027-03-16";
    QTest::newRow("negative") << -1.0 << DateKind::date_only << false << "";
    QTest::newRow("past 9999") << 2958466.0 << DateKind::date_only << false << "";
    QTest::newRow("not a number") << qQNaN() << DateKind::date_only << false << "";
}

void TestNumberFormats::serial_dates()
{
    QFETCH(double, serial);
    QFETCH(DateKind, kind);
    QFETCH(bool, date1904);
    QFETCH(QString, text);
    QCOMPARE(NumberFormats::date_text(serial, kind, date1904), text);
}

void TestNumberFormats::iso_dates_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("text");

    QTest::newRow("date and time") << "2026-12-16T13:45:00"
                                   << "2026-12-16 13:45:00";
    QTest::newRow("midnight is a date") << "2026-12-16T00:00:00"
                                        << "2026-12-16";
    QTest::newRow("milliseconds dropped") << "2026-12-16T13:45:00.250"
                                          << "2026-12-16 13:45:00";
    QTest::newRow("a date") << "2026-12-16"
                            << "2026-12-16";
    QTest::newRow("no date stays") << "tomorrow"
                                   << "tomorrow";
}

void TestNumberFormats::iso_dates()
{
    QFETCH(QString, value);
    QFETCH(QString, text);
    QCOMPARE(NumberFormats::iso_date(value), text);
}

QTEST_MAIN(TestNumberFormats)
#include "tst_numberformats.moc"
