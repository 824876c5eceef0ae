/*
 * Checks the two-way mapping between zero-based cell positions and spreadsheet names through
 * AdvancedGridoraApp's static converters. coords_to_cell takes row then column, while
 * cell_to_coords returns a pair of column then row, so the comparisons here swap the order.
 * Reading is lenient: blanks, dollar signs, colons and bangs are skipped, and decimal digits of
 * other scripts count. Letters are upper-cased with full case mapping and valued by code point.
 * Text lacking a letter or a digit throws CellAddressError with the message #REF!, and oversized
 * names clamp instead of wrapping.
 */
#include "app/advancedgridoraapp.h"
#include "cells/celladdress.h"

#include <QtTest>

#include <climits>

class TestCellAddress : public QObject
{
    Q_OBJECT

private slots:
    void name_data();
    void name();
    void every_name_reads_back();
    void read_data();
    void read();
    void unreadable_data();
    void unreadable();
    void huge_names_saturate_data();
    void huge_names_saturate();
};

void TestCellAddress::name_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("name");

    QTest::newRow("first cell") << 0 << 0 << "A1";
    QTest::newRow("last single letter") << 0 << 25 << "Z1";
    // Columns count in bijective base 26. There are 26 single-letter names and 676 two-letter
    // ones, so 26 is AA, 701 is ZZ and 702 is AAA.
    QTest::newRow("after Z") << 0 << 26 << "AA1";
    QTest::newRow("two letters, row 3") << 2 << 27 << "AB3";
    QTest::newRow("AZ") << 0 << 51 << "AZ1";
    QTest::newRow("BA") << 0 << 52 << "BA1";
    QTest::newRow("last two letters") << 0 << 701 << "ZZ1";
    QTest::newRow("first three letters") << 0 << 702 << "AAA1";
    QTest::newRow("bottom right of a default sheet") << 49 << 25 << "Z50";
    // Even the largest position has a name. Its row prints as INT_MAX because names count rows
    // from 1.
    QTest::newRow("largest position") << INT_MAX - 1 << INT_MAX << "FXSHRXX2147483647";
}

void TestCellAddress::name()
{
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(QString, name);
    QCOMPARE(AdvancedGridoraApp::coords_to_cell(row, column), name);
}

void TestCellAddress::every_name_reads_back()
{
    // Each column up to 19999 is paired with row col*7. Its name must read back to the same
    // position, with the pair's order swapped.
    for (int col = 0; col < 20000; ++col) {
        const QString name = AdvancedGridoraApp::coords_to_cell(col * 7, col);
        const auto position = AdvancedGridoraApp::cell_to_coords(name);
        if (position != std::make_pair(col, col * 7))
            QFAIL(qPrintable(name));
    }
    QCOMPARE(AdvancedGridoraApp::cell_to_coords(QStringLiteral("FXSHRXX2147483647")),
             std::make_pair(INT_MAX, INT_MAX - 1));
}

void TestCellAddress::read_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("row");

    QTest::newRow("AB3") << "AB3" << 27 << 2;
    QTest::newRow("ZZ1") << "ZZ1" << 701 << 0;
    QTest::newRow("AAA1") << "AAA1" << 702 << 0;
    QTest::newRow("lower case") << "aa1" << 26 << 0;
    QTest::newRow("leading zero") << "A01" << 0 << 0;
    // Names count rows from 1, so row digit 0 reads back as row -1 instead of throwing.
    QTest::newRow("row zero lies above the sheet") << "A0" << 0 << -1;
    // Letters and digits are gathered wherever they stand, so 1A reads the same as A1.
    QTest::newRow("digits before letters") << "1A" << 0 << 0;
    QTest::newRow("dollar signs") << "$B$3" << 1 << 2;
    QTest::newRow("blanks everywhere") << " b 3 " << 1 << 2;
    QTest::newRow("colon and bang ignored") << "!C:4" << 2 << 3;
    QTest::newRow("Arabic-Indic digits") << QString::fromUtf8("B\u0663") << 1 << 2;
    QTest::newRow("Devanagari digits") << QString::fromUtf8("A\u0967\u0966") << 0 << 9;
    // Cyrillic letters count as column letters, worth far more than 26 each.
    QTest::newRow("sheet-qualified name") << QString::fromUtf8("Лист2!B3") << 469027209 << 22;
    // я upper-cases to U+042F, and a letter is worth its code point minus 64. Less one for
    // zero-based columns, that gives 0x042F - 65.
    QTest::newRow("Cyrillic lower case is upper-cased first")
        << QString::fromUtf8("я1") << (0x042F - 64 - 1) << 0;
    // Full upper-casing turns ß into two letters S S.
    QTest::newRow("sharp s becomes SS") << QString::fromUtf8("ß1") << (19 * 26 + 19 - 1) << 0;
    // A letter outside the Basic Multilingual Plane is read as one whole code point, not as two
    // surrogate halves.
    QTest::newRow("letter beyond the BMP") << QString::fromUcs4(U"\U0001D400"
                                                                U"1")
                                           << (0x1D400 - 64 - 1) << 0;
}

void TestCellAddress::read()
{
    QFETCH(QString, text);
    QFETCH(int, column);
    QFETCH(int, row);
    QCOMPARE(AdvancedGridoraApp::cell_to_coords(text), std::make_pair(column, row));
}

void TestCellAddress::unreadable_data()
{
    QTest::addColumn<QString>("text");

    QTest::newRow("letters only") << "A";
    QTest::newRow("digits only") << "12";
    QTest::newRow("empty") << "";
    QTest::newRow("punctuation only") << "$:!";
    // Only decimal digits count as row digits. Superscript two and the circled digit therefore
    // leave the name without a row.
    QTest::newRow("superscript two is a digit but not a decimal one")
        << QString::fromUtf8("A\u00B2");
    QTest::newRow("circled digit") << QString::fromUtf8("B\u2460");
}

void TestCellAddress::unreadable()
{
    QFETCH(QString, text);
    try {
        AdvancedGridoraApp::cell_to_coords(text);
        QFAIL("a name was read");
    } catch (const CellAddressError &error) {
        // Every rejected name reports the same reference error text.
        QCOMPARE(QString::fromLatin1(error.what()), QStringLiteral("#REF!"));
    }
}

void TestCellAddress::huge_names_saturate_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("column_saturates");
    QTest::addColumn<bool>("row_saturates");

    // Thirty nines overflow an int row, and thirty letters overflow an int column.
    QTest::newRow("thirty digits") << ("A" + QString(30, '9')) << false << true;
    QTest::newRow("thirty letters") << (QString(30, 'Z') + "1") << true << false;
    QTest::newRow("both") << (QString(30, 'z') + QString(30, '7')) << true << true;
    QTest::newRow("one past int") << "A2147483649" << false << true;
}

void TestCellAddress::huge_names_saturate()
{
    QFETCH(QString, text);
    QFETCH(bool, column_saturates);
    QFETCH(bool, row_saturates);
    const auto [column, row] = AdvancedGridoraApp::cell_to_coords(text);
    QCOMPARE(column == INT_MAX, column_saturates);
    // Columns clamp at exactly INT_MAX. A clamped row may also come back one less after the shift
    // from one-based names, so only a lower bound is checked.
    QCOMPARE(row >= INT_MAX - 1, row_saturates);
    // Neither part may wrap around to a negative value.
    QVERIFY(column >= 0);
    QVERIFY(row >= 0);
}

QTEST_MAIN(TestCellAddress)
#include "tst_celladdress.moc"
