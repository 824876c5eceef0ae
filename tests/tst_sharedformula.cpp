/*
 * Checks SharedFormula::shift, which moves the references of a master formula, given without '=',
 * by a number of rows and columns, on a table of formulas whose parts must or must not move.
 */
#include "files/sharedformula.h"

#include <QtTest>

// The formulas of a shared formula group, moved from the group's master cell.
class TestSharedFormula : public QObject
{
    Q_OBJECT

private slots:
    void shared_formula_shift_data();
    void shared_formula_shift();
};

void TestSharedFormula::shared_formula_shift_data()
{
    QTest::addColumn<QString>("master");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("columns");
    QTest::addColumn<QString>("shifted");
    QTest::newRow("relative moves") << "A1*2" << 2 << 1 << "B3*2";
    // With 3 rows and 2 columns, A$1 moves only its column, A to C, and $A1 only its row, 1 to 4.
    QTest::newRow("absolute parts stay") << "$A$1+A$1+$A1" << 3 << 2 << "$A$1+C$1+$A4";
    // LOG10 reads like a cell address but is a function name, so only the real references move.
    QTest::newRow("function names are no references")
        << "LOG10(A1)+SUM(A1:B2)" << 1 << 0 << "LOG10(A2)+SUM(A2:B3)";
    QTest::newRow("sheet names and texts stay")
        << "'A1 x'!A1&\"B2\"&Лист2!C3" << 1 << 1 << "'A1 x'!B2&\"B2\"&Лист2!D4";
    QTest::newRow("whole columns and rows") << "SUM(A:B)+SUM(1:2)" << 1 << 1 << "SUM(B:C)+SUM(2:3)";
    // XFD is the last column of the grid, so one column further gives #REF!.
    QTest::newRow("off the grid") << "A1+XFD1" << 0 << 1 << "B1+#REF!";
    // 1E+5 holds letters and digits like an address and must stay a number.
    QTest::newRow("numbers with exponent") << "1E+5*A1" << 1 << 0 << "1E+5*A2";
}

void TestSharedFormula::shared_formula_shift()
{
    QFETCH(QString, master);
    QFETCH(int, rows);
    QFETCH(int, columns);
    QFETCH(QString, shifted);
    QCOMPARE(SharedFormula::shift(master, rows, columns), shifted);
}

QTEST_MAIN(TestSharedFormula)
#include "tst_sharedformula.moc"
