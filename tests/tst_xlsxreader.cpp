/*
 * Checks the reader against workbook files on disk. Each producer fixture is read and its
 * describe() text is compared with a stored .expected file. Each file under hostile/ is compared
 * with contents given inline. A ZipEntryDevice is also driven directly over one archive entry with
 * two budgets. Each *_data function feeds rows to the test slot of the same name, following Qt
 * Test's pairing rule.
 */
#include "files/xlsxreader.h"
#include "files/zipentrydevice.h"
#include "xlsxtesthelpers.h"

#include <QFile>
#include <QtTest>

#include <cstdint>

#include <zip.h>

using namespace xlsx_test;

// Reading workbook files made by real producers, and unusual ones, into plain data.
class TestXlsxReader : public QObject
{
    Q_OBJECT

private slots:
    void producers_data();
    void producers();
    void unusual_files_data();
    void unusual_files();
    void inflated_bytes_are_counted();
};

void TestXlsxReader::producers_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("xlsxwriter: shared strings, rich text, dates, booleans, blank in a name")
        << "xlsxwriter_features";
    QTest::newRow("xlsxwriter: inline strings") << "xlsxwriter_inline";
    QTest::newRow("openpyxl: errors, booleans, formulas without values, dates")
        << "openpyxl_features";
    QTest::newRow("openpyxl: 1904 calendar, ISO dates") << "openpyxl_1904_iso";
    QTest::newRow("openpyxl: 1904 calendar, serial dates") << "openpyxl_1904";
    QTest::newRow("shared formulas") << "shared_formulas";
}

// The expected file is opened in Text mode, so its line ends are read as \n before they are
// compared with describe's output.
void TestXlsxReader::producers()
{
    QFETCH(QString, name);
    QFile expected(fixture(name + QStringLiteral(".expected")));
    QVERIFY(expected.open(QIODevice::ReadOnly | QIODevice::Text));
    const QString wanted = QString::fromUtf8(expected.readAll());
    const WorkbookData workbook = XlsxReader::read(fixture(name + QStringLiteral(".xlsx")));
    QCOMPARE(describe(workbook), wanted);
}

void TestXlsxReader::unusual_files_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("contents");
    QTest::newRow("rows and cells without references")
        << "ok_no_references.xlsx"
        << "sheet\tData\nsize\t3\t5\nA1\t1\nB1\t2\nA3\tx\nD3\t4\nE3\t5\n";
    QTest::newRow("main part elsewhere, absolute targets, prefixed elements, phonetic runs")
        << "ok_moved_parts.xlsx"
        << "sheet\tMoved\nsize\t2\t5\nB2\t漢 line\r\\nend _x0041_\nC2\tcached\nD2\t#REF!\n"
           "E2\t46372.572916666664\n";
}

// The unusual files sit under hostile/ in the fixture folder, and each must still read to exactly
// the contents listed in its data row.
void TestXlsxReader::unusual_files()
{
    QFETCH(QString, file);
    QFETCH(QString, contents);
    QCOMPARE(describe(XlsxReader::read(fixture(QStringLiteral("hostile/") + file))), contents);
}

void TestXlsxReader::inflated_bytes_are_counted()
{
    // Whatever the archive claims, no more than the budget is inflated.
    int code = 0;
    // The archive is opened directly with libzip, so the device is tested on its own, apart from
    // the reader.
    zip *archive = zip_open(QFile::encodeName(fixture(QStringLiteral("hostile/valid.xlsx"))),
                            ZIP_RDONLY, &code);
    QVERIFY(archive);
    const zip_int64_t index = zip_name_locate(archive, "xl/worksheets/sheet1.xml", 0);
    QVERIFY(index >= 0);
    // The test expects ten bytes to fall short of the entry's inflated size and a mebibyte to
    // cover it. So only the small budget must report that it was exceeded.
    for (const std::int64_t budget_bytes : {std::int64_t(10), std::int64_t(1) << 20}) {
        // A fresh Budget for each pass, so the second read does not start from what the first one
        // used up.
        ZipEntryDevice::Budget budget;
        budget.remaining = budget_bytes;
        ZipEntryDevice device(archive, index, &budget);
        QVERIFY(device.isOpen());
        const QByteArray data = device.readAll();
        QCOMPARE(device.budget_exceeded(), budget_bytes == 10);
        // Even when the budget runs out, readAll must not hand back more bytes than the budget
        // allowed.
        QVERIFY(data.size() <= budget_bytes);
    }
    // The archive was opened read-only, and zip_discard closes it without writing anything back.
    zip_discard(archive);
}

QTEST_MAIN(TestXlsxReader)
#include "tst_xlsxreader.moc"
