/*
 * Qt tests for NumberText: format gives the text form of a double, display gives a form for
 * showing it, and read parses text back to an optional double. Table-driven slots pin the exact
 * strings for chosen values and which inputs read accepts. A random sweep checks that format
 * followed by read returns each non-NaN bit pattern it draws unchanged.
 */
#include "formula/numbertext.h"

#include <QtTest>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

class TestNumberText : public QObject
{
    Q_OBJECT

private slots:
    void text_form_data();
    void text_form();
    void display_form_data();
    void display_form();
    void random_doubles_read_back_exactly();
    void reading_data();
    void reading();
};

void TestNumberText::text_form_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");

    const double inf = std::numeric_limits<double>::infinity();
    // format keeps a .0 on whole numbers and prints the shortest digits that read back to the same
    // double, so 0.1 + 0.2 shows all seventeen of its digits.
    QTest::newRow("whole number keeps a point") << 5.0 << "5.0";
    QTest::newRow("shortest digits") << 0.1 + 0.2 << "0.30000000000000004";
    // Fixed form is used from 1e-4 up to just below 1e16; outside that range the exponent form is
    // used, its exponent written with at least two digits, as 1e-05 and 1e+16 show.
    QTest::newRow("1e-5 is exponent form") << 0.00001 << "1e-05";
    QTest::newRow("1e-4 is fixed form") << 0.0001 << "0.0001";
    QTest::newRow("small fixed form with digits") << 0.00012345 << "0.00012345";
    QTest::newRow("1e15 is fixed form") << 1e15 << "1000000000000000.0";
    QTest::newRow("just below 1e16") << 9999999999999998.0 << "9999999999999998.0";
    QTest::newRow("1e16 is exponent form") << 1e16 << "1e+16";
    QTest::newRow("exponent form with digits") << 1.5e-05 << "1.5e-05";
    QTest::newRow("long mantissa") << 1.2345678901234568e+17 << "1.2345678901234568e+17";
    QTest::newRow("three exponent digits") << 1e-300 << "1e-300";
    QTest::newRow("smallest subnormal") << 5e-324 << "5e-324";
    QTest::newRow("fraction") << 2.5 << "2.5";
    QTest::newRow("negative") << -123.25 << "-123.25";
    QTest::newRow("zero") << 0.0 << "0.0";
    // Zero keeps its sign, and infinities and NaN are spelled inf, -inf and nan.
    QTest::newRow("negative zero") << -0.0 << "-0.0";
    QTest::newRow("infinity") << inf << "inf";
    QTest::newRow("negative infinity") << -inf << "-inf";
    QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << "nan";
}

void TestNumberText::text_form()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(NumberText::format(value), text);
}

void TestNumberText::display_form_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");

    // display drops the point from whole values and writes every digit of the double's exact
    // value, so 1e23, stored as 99999999999999991611392, shows those digits rather than the
    // rounded ones.
    QTest::newRow("whole") << 8.0 << "8";
    QTest::newRow("negative whole") << -3.0 << "-3";
    // Negative zero shows as 0 here, unlike format's -0.0.
    QTest::newRow("negative zero") << -0.0 << "0";
    QTest::newRow("2e20 exactly") << 2e20 << "200000000000000000000";
    QTest::newRow("1e23 exact digits") << 1e23 << "99999999999999991611392";
    QTest::newRow("largest int64 neighbourhood") << 9223372036854775808.0 << "9223372036854775808";
    // Values that are not whole, infinities and NaN fall back to the text that format gives.
    QTest::newRow("fraction in text form") << 2.5 << "2.5";
    QTest::newRow("small in text form") << 1e-5 << "1e-05";
    QTest::newRow("infinity is not whole") << std::numeric_limits<double>::infinity() << "inf";
    QTest::newRow("nan is not whole") << std::numeric_limits<double>::quiet_NaN() << "nan";
}

void TestNumberText::display_form()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(NumberText::display(value), text);
}

void TestNumberText::random_doubles_read_back_exactly()
{
    // A fixed seed makes every run test the same million values, so a failure repeats.
    std::mt19937_64 generator(20240601);
    int checked = 0;
    for (int i = 0; i < 1000000; ++i) {
        const std::uint64_t bits = generator();
        double value;
        // Copies the raw 64 bits into a double, so the sweep covers subnormals, infinities and
        // both zeros as well as ordinary values.
        std::memcpy(&value, &bits, sizeof value);
        // NaN bit patterns are skipped, since a NaN's payload need not survive the text nan.
        if (std::isnan(value))
            continue;
        const QString text = NumberText::format(value);
        const auto back = NumberText::read(text);
        // memcmp compares bit for bit, so reading back 0.0 for -0.0, or a neighbouring double,
        // fails where a looser comparison might pass.
        if (!back || std::memcmp(&*back, &value, sizeof value) != 0)
            QFAIL(qPrintable(QStringLiteral("%1 does not read back").arg(text)));
        ++checked;
    }
    // About one pattern in 2048 has the all-ones exponent that makes NaN, so roughly 490 of the
    // million are skipped; the bound still proves nearly all were checked.
    QVERIFY(checked > 990000);
}

void TestNumberText::reading_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<double>("value");

    const double inf = std::numeric_limits<double>::infinity();
    // read is expected to trim white space, including Unicode spaces, and to allow single
    // underscores between digits in every part of the number.
    QTest::newRow("blanks around") << " 5 " << true << 5.0;
    QTest::newRow("unicode white space around")
        << QStringLiteral("\u00a0\u30007\t\n") << true << 7.0;
    QTest::newRow("underscore between digits") << "1_000" << true << 1000.0;
    // 1_0.2_5e1_0 reads as 10.25 times 1e10.
    QTest::newRow("underscore in fraction and exponent") << "1_0.2_5e1_0" << true << 10.25e10;
    QTest::newRow("plus sign") << "+3" << true << 3.0;
    QTest::newRow("negative zero") << "-0" << true << -0.0;
    QTest::newRow("exponent") << "1e-5" << true << 1e-5;
    QTest::newRow("capital exponent with sign") << "2.5E+3" << true << 2500.0;
    QTest::newRow("point first") << ".5" << true << 0.5;
    QTest::newRow("point last") << "5." << true << 5.0;
    // Decimal digits of other scripts are accepted, so the Arabic-Indic three and two read as 32,
    // even for digits outside the basic plane; a superscript two is rejected.
    QTest::newRow("arabic-indic digits") << QStringLiteral("\u0663\u0662") << true << 32.0;
    QTest::newRow("devanagari fraction") << QStringLiteral("\u0967.\u096B") << true << 1.5;
    QTest::newRow("digits outside the basic plane")
        << QStringLiteral("\U0001D7D0\U0001D7CF") << true << 21.0;
    QTest::newRow("inf") << "inf" << true << inf;
    QTest::newRow("infinity any case") << "-InFiNiTy" << true << -inf;
    // Overflow gives infinity and underflow gives zero rather than a rejection, even for an
    // exponent too large for any integer type.
    QTest::newRow("too large is infinity") << "1e999" << true << inf;
    QTest::newRow("too small is zero") << "1e-999" << true << 0.0;
    QTest::newRow("huge exponent") << "1e99999999999999999999" << true << inf;
    QTest::newRow("empty") << "" << false << 0.0;
    QTest::newRow("only blanks") << "   " << false << 0.0;
    // A comma, an inner blank, a hex prefix, misplaced underscores and a lone point or e are all
    // rejected.
    QTest::newRow("decimal comma") << "1,5" << false << 0.0;
    QTest::newRow("blank inside") << "1 000" << false << 0.0;
    QTest::newRow("hexadecimal") << "0x10" << false << 0.0;
    QTest::newRow("two underscores") << "1__0" << false << 0.0;
    QTest::newRow("leading underscore") << "_1" << false << 0.0;
    QTest::newRow("trailing underscore") << "1_" << false << 0.0;
    QTest::newRow("underscore before point") << "1_.5" << false << 0.0;
    QTest::newRow("lone point") << "." << false << 0.0;
    QTest::newRow("exponent without digits") << "1e" << false << 0.0;
    QTest::newRow("two signs") << "--1" << false << 0.0;
    QTest::newRow("word") << "abc" << false << 0.0;
    QTest::newRow("error text") << "#ERROR!" << false << 0.0;
    QTest::newRow("superscript digit") << QStringLiteral("2\u00b2") << false << 0.0;
    // The word infinity is matched whole, so infinite is rejected.
    QTest::newRow("infinite with suffix") << "infinite" << false << 0.0;
}

void TestNumberText::reading()
{
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    QFETCH(double, value);
    const auto read = NumberText::read(text);
    QCOMPARE(read.has_value(), accepted);
    if (accepted) {
        // signbit is compared first because -0.0 and 0.0 compare equal, which would let a lost
        // minus on -0 pass.
        QCOMPARE(std::signbit(*read), std::signbit(value));
        QCOMPARE(*read, value);
    }
}

QTEST_MAIN(TestNumberText)
#include "tst_numbertext.moc"
