/*
 * Checks ExpressionEvaluator with data-driven Qt tests. One table pairs arithmetic text with the
 * exact double it must give. A second lists text that must give no value. A third feeds very long
 * or deeply nested input at the evaluator's limits. The last test compiles text whose cell-like
 * names are marked as holes tied to slot indices, then runs the compiled program against arrays of
 * slot values. Each row builds a fresh evaluator, so no state carries from one row to the next.
 */
#include "formula/expressionevaluator.h"

#include <QtTest>

#include <cmath>
#include <limits>

class TestExpressionEvaluator : public QObject
{
    Q_OBJECT

private slots:
    void evaluates_data();
    void evaluates();
    void fails_data();
    void fails();
    void hostile_input_data();
    void hostile_input();
    void holes_take_their_slot_values();
};

void TestExpressionEvaluator::evaluates_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<double>("value");

    QTest::newRow("precedence") << "1+2*3" << 7.0;
    QTest::newRow("parentheses") << "(1+2)*3" << 9.0;
    QTest::newRow("subtraction associates left") << "10-4-3" << 3.0;
    QTest::newRow("division associates left") << "16/4/2" << 2.0;
    QTest::newRow("mixed level associates left") << "8/2*4" << 16.0;
    // A minus right after a binary minus is read as unary, so 5 minus negative 3 gives 8.
    QTest::newRow("minus after minus") << "5--3.0" << 8.0;
    QTest::newRow("minus after times") << "2*-3" << -6.0;
    QTest::newRow("unary minus binds before times") << "-2*3+1" << -5.0;
    QTest::newRow("minus before parenthesis") << "-(1+2)*2" << -6.0;
    QTest::newRow("unary plus") << "+4" << 4.0;
    QTest::newRow("blanks everywhere") << " 1 +\t2 * ( 3 ) " << 7.0;
    QTest::newRow("exponent") << "1e5" << 100000.0;
    QTest::newRow("signed exponent") << "1E-3*1000" << 1.0;
    // The expected 3e-05 shows that an exponent with a leading zero, as in e-05, parses like e-5.
    QTest::newRow("number text form") << "1.5e-05*2" << 3e-05;
    QTest::newRow("point forms") << ".5+5." << 5.5;
    // The result keeps the rounding of plain double addition, so the evaluator must not round its
    // result or switch to decimal arithmetic.
    QTest::newRow("double precision") << "0.1+0.2" << 0.30000000000000004;
    QTest::newRow("inf word") << "inf-1" << std::numeric_limits<double>::infinity();
    QTest::newRow("negative inf") << "-inf" << -std::numeric_limits<double>::infinity();
    // An overflowing literal becomes infinity instead of failing, unlike the divisions by zero in
    // fails_data.
    QTest::newRow("overflowing literal") << "1e999" << std::numeric_limits<double>::infinity();
    QTest::newRow("negative zero") << "-0.0" << -0.0;
}

void TestExpressionEvaluator::evaluates()
{
    QFETCH(QString, expression);
    QFETCH(double, value);
    const auto result = ExpressionEvaluator().evaluate(expression);
    QVERIFY(result.has_value());
    QCOMPARE(*result, value);
    // Because -0.0 == 0.0 holds for doubles, this sign check is what makes the negative-zero row
    // demand a negative zero.
    QCOMPARE(std::signbit(*result), std::signbit(value));
}

void TestExpressionEvaluator::fails_data()
{
    QTest::addColumn<QString>("expression");

    // Division by zero gives no value, although IEEE arithmetic would give infinity or NaN. This
    // holds for a literal zero, a computed zero and a negative zero alike.
    QTest::newRow("division by zero") << "1/0";
    QTest::newRow("zero by zero") << "0/0";
    QTest::newRow("division by computed zero") << "1/(2-2)";
    QTest::newRow("division by negative zero") << "1/-0.0";
    QTest::newRow("empty") << "";
    QTest::newRow("blanks only") << "   ";
    QTest::newRow("numbers run together") << "1.04.0";
    QTest::newRow("two numbers") << "1 2";
    QTest::newRow("dangling operator") << "1+";
    QTest::newRow("operator first") << "*1";
    QTest::newRow("empty parentheses") << "()";
    QTest::newRow("unclosed") << "2*(3";
    QTest::newRow("unopened") << "3)";
    QTest::newRow("unknown name") << "abc";
    QTest::newRow("cell name") << "A1";
    QTest::newRow("comma") << "1,5";
    QTest::newRow("exclamation mark") << "1+!2";
    QTest::newRow("exponent without digits") << "1e+";
    // A number glued to a letter fails, so inf is accepted only as a word on its own.
    QTest::newRow("number glued to name") << "2inf";
    QTest::newRow("non-ascii digits") << QStringLiteral("\u0663");
    // A second star is not taken as a sign, unlike a minus after times in evaluates_data.
    QTest::newRow("power") << "2**3";
}

void TestExpressionEvaluator::fails()
{
    QFETCH(QString, expression);
    QVERIFY(!ExpressionEvaluator().evaluate(expression).has_value());
}

void TestExpressionEvaluator::hostile_input_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<bool>("succeeds");
    QTest::addColumn<double>("value");

    // These rows pin the limit exactly: max_nesting levels must succeed, and one level more must
    // fail.
    const int deep = ExpressionEvaluator::max_nesting;
    QTest::newRow("100000 opening parentheses")
        << QString(100000, QLatin1Char('(')) << false << 0.0;
    QTest::newRow("deepest allowed nesting")
        << QString(deep, QLatin1Char('(')) + QLatin1Char('1') + QString(deep, QLatin1Char(')'))
        << true << 1.0;
    QTest::newRow("one level too deep") << QString(deep + 1, QLatin1Char('(')) + QLatin1Char('1')
                                               + QString(deep + 1, QLatin1Char(')'))
                                        << false << 0.0;
    // An even count of unary minus signs cancels to 5 and an odd count gives -5. Unlike
    // parentheses, such chains must succeed at any length.
    QTest::newRow("100000 minus signs")
        << QString(100000, QLatin1Char('-')) + QLatin1Char('5') << true << 5.0;
    QTest::newRow("100001 minus signs")
        << QString(100001, QLatin1Char('-')) + QLatin1Char('5') << true << -5.0;
    // The text starts at length 1 and grows by 2, so the loop stops at 1000001 characters, which
    // the reserve fits exactly. That gives (1000001 + 1) / 2 = 500001 ones.
    QString sum = QStringLiteral("1");
    sum.reserve(1000001);
    while (sum.size() < 1000000)
        sum += QStringLiteral("+1");
    QTest::newRow("million characters") << sum << true << 500001.0;
    // Each level leaves a pending plus and times. The value follows x = 1 + 2x from x = 1,
    // reaching 2^301 - 1, which is large but finite. With 300 levels, the row passes only if
    // max_nesting is at least 300.
    QString ladder;
    for (int i = 0; i < 300; ++i)
        ladder += QStringLiteral("1+2*(");
    ladder += QLatin1Char('1') + QString(300, QLatin1Char(')'));
    QTest::newRow("pending operators pile up") << ladder << true << 0.0;
}

void TestExpressionEvaluator::hostile_input()
{
    QFETCH(QString, expression);
    QFETCH(bool, succeeds);
    QFETCH(double, value);
    const auto result = ExpressionEvaluator().evaluate(expression);
    QCOMPARE(result.has_value(), succeeds);
    // An expected 0.0 on a succeeding row means only finiteness is checked. Failing rows never
    // read the value.
    if (succeeds && value != 0.0)
        QCOMPARE(*result, value);
    if (succeeds && value == 0.0)
        QVERIFY(std::isfinite(*result));
}

void TestExpressionEvaluator::holes_take_their_slot_values()
{
    // "A1*2+B22": the names are holes; the slots give their values.
    const QString text = QStringLiteral("A1*2+B22");
    // Each hole reads as start, length, slot: A1 at 0 for 2 characters into slot 1, and B22 at 5
    // for 3 characters into slot 0.
    const std::vector<ExpressionEvaluator::Hole> holes{{0, 2, 1}, {5, 3, 0}};
    const auto program = ExpressionEvaluator::compile(text, holes);
    QVERIFY(program.has_value());
    QVERIFY(program->uses_slots());
    const double values[] = {10.0, -3.0};
    // A1 takes values[1] = -3 and B22 takes values[0] = 10, so -3*2 + 10 = 4. Swapped slots would
    // give 10*2 - 3 = 17.
    QCOMPARE(program->run(values).value(), 4.0);
    const double zero_divisor[] = {0.0, 1.0};
    const auto divide = ExpressionEvaluator::compile(QStringLiteral("A1/B22"), holes);
    QVERIFY(!divide.has_value()); // the second hole does not start where the text says
    // In "A1/B22" the name B22 starts at 3, so these holes line up with the text.
    const std::vector<ExpressionEvaluator::Hole> quotient{{0, 2, 1}, {3, 3, 0}};
    const auto program_divide = ExpressionEvaluator::compile(QStringLiteral("A1/B22"), quotient);
    QVERIFY(program_divide.has_value());
    // A1 = 1 and B22 = 0, so the zero divisor is known only when the program runs. That makes run,
    // not compile, give no value.
    QVERIFY(!program_divide->run(zero_divisor).has_value());
    // A hole where an operator belongs is no expression.
    const std::vector<ExpressionEvaluator::Hole> misplaced{{2, 2, 0}};
    QVERIFY(!ExpressionEvaluator::compile(QStringLiteral("1 A1"), misplaced).has_value());
}

QTEST_MAIN(TestExpressionEvaluator)
#include "tst_expressionevaluator.moc"
