// Typed dates, times and percentages as a Russian spreadsheet reads them, the form in which a
// formatted cell is edited, and one decimal place more or less. Serial numbers and day fractions
// agree with LibreOffice (typing the same texts into a Russian-locale sheet gives the same values).

#include "formula/numbertext.h"
#include "formula/typedvalue.h"

#include <QtTest>

// Checks TypedValue through three data-driven pairs. read turns typed text into a number text, a
// format and a kind. edit_text turns a stored number and its format back into the text offered for
// editing. with_decimals moves a format by one decimal place. Each *_data method fills QTest rows,
// and its partner fetches them by column name, so names and types must match. The edit test also
// feeds each edited form back through read and compares the two as numbers, which ties the two
// directions together.
class TestTypedValue : public QObject
{
    Q_OBJECT

private slots:
    void reads_typed_values_data();
    void reads_typed_values();
    void edits_in_the_shown_form_data();
    void edits_in_the_shown_form();
    void changes_decimals_data();
    void changes_decimals();
};

// An empty text column marks a typed string that read must refuse, and the format column is then
// unused. Day fractions are hours over 24: 14:30 gives 14.5 / 24 = 0.6041666666666666, and with 15
// seconds it is 52215 / 86400 = 0.6043402777777778.
void TestTypedValue::reads_typed_values_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("format");

    QTest::newRow("date") << "16.12.2025"
                          << "46007"
                          << "dd.mm.yyyy";
    QTest::newRow("date, two-digit year") << "16.12.25"
                                          << "46007"
                                          << "dd.mm.yyyy";
    QTest::newRow("date, year 1930 from 30") << "01.01.30"
                                             << "10959"
                                             << "dd.mm.yyyy";
    QTest::newRow("date, one-digit day") << "1.2.2020"
                                         << "43862"
                                         << "dd.mm.yyyy";
    QTest::newRow("ISO date") << "2025-12-16"
                              << "46007"
                              << "dd.mm.yyyy";
    // A date and time is the day's serial plus the same 14:30 fraction, 46007 + 0.6041666… =
    // 46007.604166666664 once rounded to a double.
    QTest::newRow("date and time") << "16.12.2025 14:30"
                                   << "46007.604166666664"
                                   << "dd.mm.yyyy hh:mm";
    QTest::newRow("time") << "14:30"
                          << "0.6041666666666666"
                          << "hh:mm";
    QTest::newRow("time with seconds") << "14:30:15"
                                       << "0.6043402777777778"
                                       << "hh:mm:ss";
    // Midnight is a fraction of zero, and it still counts as a reading with a time format.
    QTest::newRow("midnight") << "0:00"
                              << "0"
                              << "hh:mm";
    // A percent is divided by 100 and gets a percent format with as many decimals as were typed:
    // 2.5% gives 0.025 and 0.0%.
    QTest::newRow("percent") << "15%"
                             << "0.15"
                             << "0%";
    QTest::newRow("percent with a decimal") << "2.5%"
                                            << "0.025"
                                            << "0.0%";
    QTest::newRow("negative percent") << "-40%"
                                      << "-0.4"
                                      << "0%";
    // Blanks on either side are ignored before reading.
    QTest::newRow("blanks around") << " 15% "
                                   << "0.15"
                                   << "0%";
    // Everything else stays as the number reading leaves it.
    QTest::newRow("decimal comma") << "1,5"
                                   << ""
                                   << "";
    // A point is the only decimal separator here, so a comma before the percent sign leaves the
    // whole text unread, like the plain decimal comma.
    QTest::newRow("percent with a comma") << "1,5%"
                                          << ""
                                          << "";
    // Impossible days or months, and times past 23 hours or 59 minutes, give no reading at all
    // rather than rolling over into the next unit.
    QTest::newRow("no such day") << "31.02.2025"
                                 << ""
                                 << "";
    QTest::newRow("no such month") << "01.13.2025"
                                   << ""
                                   << "";
    QTest::newRow("25 hours") << "25:00"
                              << ""
                              << "";
    QTest::newRow("60 minutes") << "10:60"
                                << ""
                                << "";
    // A day earlier than the reading accepts is refused. edits_in_the_shown_form relies on this
    // when it leaves -5 as a number.
    QTest::newRow("before 1900") << "31.12.1899"
                                 << ""
                                 << "";
    QTest::newRow("plain number") << "42"
                                  << ""
                                  << "";
    QTest::newRow("word") << "итого"
                          << ""
                          << "";
    QTest::newRow("percent alone") << "%"
                                   << ""
                                   << "";
}

void TestTypedValue::reads_typed_values()
{
    QFETCH(QString, typed);
    QFETCH(QString, text);
    QFETCH(QString, format);
    const std::optional<TypedValue::Reading> reading = TypedValue::read(typed);
    // has_value must agree with the row: there is a reading exactly when an expected text was
    // given.
    QCOMPARE(reading.has_value(), !text.isEmpty());
    if (!reading)
        return;
    QCOMPARE(reading->text, text);
    QCOMPARE(reading->format, format);
    // The kind stored in a reading must be the kind derived from its own format, so the two can
    // never disagree.
    QCOMPARE(TypedValue::kind(reading->format), reading->kind);
}

// Dates come back as dd.mm.yyyy whatever form the format shows, a time on its own gets its seconds
// even under h:mm, and a date with a time shows hours and minutes.
void TestTypedValue::edits_in_the_shown_form_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("edit");

    QTest::newRow("date") << "46007"
                          << "dd.mm.yyyy"
                          << "16.12.2025";
    QTest::newRow("date of another form") << "46007"
                                          << "d mmmm yyyy"
                                          << "16.12.2025";
    // A fraction left in a number under a date-only format is kept: 46007.5 adds 12:00, half a
    // day.
    QTest::newRow("date with a time left") << "46007.5"
                                           << "dd.mm.yyyy"
                                           << "16.12.2025 12:00";
    QTest::newRow("date and time") << "46007.604166666664"
                                   << "dd.mm.yyyy hh:mm"
                                   << "16.12.2025 14:30";
    QTest::newRow("time") << "0.6043402777777778"
                          << "hh:mm:ss"
                          << "14:30:15";
    QTest::newRow("time in hours and minutes") << "0.6041666666666666"
                                               << "h:mm"
                                               << "14:30:00";
    QTest::newRow("percent") << "0.15"
                             << "0%"
                             << "15%";
    QTest::newRow("percent with decimals") << "0.025"
                                           << "0.0%"
                                           << "2.5%";
    // Money formats, the text format @ and a text in a date cell all give the stored text
    // unchanged, so the round trip below is skipped for them.
    QTest::newRow("money stays its number") << "1234.5"
                                            << "#,##0.00\\ \"₽\""
                                            << "1234.5";
    QTest::newRow("text format") << "0011"
                                 << "@"
                                 << "0011";
    QTest::newRow("text in a date cell") << "итого"
                                         << "dd.mm.yyyy"
                                         << "итого";
    // A form that would not read back as the same number leaves the number to edit.
    QTest::newRow("fraction of a second") << "0.50000001"
                                          << "hh:mm:ss"
                                          << "0.50000001";
    // 0.50000001 of a day is 12:00:00 plus about 0.000864 seconds, which hh:mm:ss cannot show. -5
    // lies before the earliest day that read accepts. Both stay as numbers.
    QTest::newRow("date before 1900") << "-5"
                                      << "dd.mm.yyyy"
                                      << "-5";
    // An empty format stands for General, under which the serial stays a plain number.
    QTest::newRow("General") << "46007"
                             << ""
                             << "46007";
}

void TestTypedValue::edits_in_the_shown_form()
{
    QFETCH(QString, text);
    QFETCH(QString, format);
    QFETCH(QString, edit);
    QCOMPARE(TypedValue::edit_text(text, format), edit);
    // The edited form, committed unchanged, gives the number back.
    if (edit != text) {
        const std::optional<TypedValue::Reading> back = TypedValue::read(edit);
        QVERIFY(back);
        // Both sides go through NumberText::read, so they are compared as numbers and differences
        // in the written digits do not count.
        QCOMPARE(NumberText::read(back->text), NumberText::read(text));
    }
}

// The step is +1 or -1 decimal places. An empty format is General, which acts as 0 here: it gains
// 0.0 and loses nothing.
void TestTypedValue::changes_decimals_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<int>("step");
    QTest::addColumn<QString>("changed");

    QTest::newRow("General up") << "" << 1 << "0.0";
    QTest::newRow("General down") << "" << -1 << "0";
    QTest::newRow("two places up") << "0.00" << 1 << "0.000";
    QTest::newRow("two places down") << "0.00" << -1 << "0.0";
    // Removing the last place also drops the decimal point, and a format already at no places
    // stays as it is.
    QTest::newRow("last place goes with its point") << "0.0" << -1 << "0";
    QTest::newRow("whole up") << "0" << 1 << "0.0";
    QTest::newRow("whole down stays") << "0" << -1 << "0";
    QTest::newRow("percent up") << "0%" << 1 << "0.0%";
    QTest::newRow("percent down") << "0.0%" << -1 << "0%";
    QTest::newRow("money up") << "#,##0.00\\ \"₽\"" << 1 << "#,##0.000\\ \"₽\"";
    // Only digit placeholders outside quotes move. The quoted " 0.0" is copied as it is.
    QTest::newRow("quoted digits stay") << "0.0\" 0.0\"" << 1 << "0.00\" 0.0\"";
    // Every section split by ; is changed, so the negative section keeps the same places as the
    // positive one.
    QTest::newRow("every section") << "0.0;[Red]-0.0" << 1 << "0.00;[Red]-0.00";
    // Date and text formats have no decimal places to move, so they come back unchanged.
    QTest::newRow("date stays") << "dd.mm.yyyy" << 1 << "dd.mm.yyyy";
    QTest::newRow("text stays") << "@" << 1 << "@";
}

void TestTypedValue::changes_decimals()
{
    QFETCH(QString, format);
    QFETCH(int, step);
    QFETCH(QString, changed);
    QCOMPARE(TypedValue::with_decimals(format, step), changed);
}

QTEST_GUILESS_MAIN(TestTypedValue)
#include "tst_typedvalue.moc"
