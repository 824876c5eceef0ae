/*
 * Tests opening a legacy .xls workbook in the editor window, saving it and converting it from the
 * command line. Each test function gets a fresh window and temporary directory from init, which
 * cleanup drops afterwards. The formula test compares every formula cell the editor shows with the
 * values LibreOffice exported to CSV fixtures, using close_value to allow tiny numeric
 * differences. The save test expects the first save to ask for a new .xlsx name, leave the .xls
 * bytes untouched, and write later saves to that .xlsx.
 */
#include "app/advancedgridoraapp.h"
#include "app/commandline.h"
#include "app/sheetwidget.h"
#include "files/xlsxreader.h"
#include "sheettesthelpers.h"
#include "shownwindowtitle.h"
#include "xlstesthelpers.h"
#include "xlsxtesthelpers.h"

#include <QFile>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextStream>
#include <QUndoStack>
#include <QtTest>

#include <cmath>
#include <memory>

using namespace xls_test;
using namespace sheet_test;
using namespace xlsx_test;

namespace {
// Numbers the editor computed and LibreOffice computed, equal to the last few digits.
bool close_value(const QString &ours, const QString &theirs)
{
    // Texts that already match need no number parsing.
    if (same_value(ours, theirs))
        return true;
    // The editor shows every error of a computation as one text of its own.
    if (ours == QLatin1String("#ERROR!") && theirs.startsWith(QLatin1Char('#')))
        return true;
    // Both sides must parse as numbers for the tolerance check to apply; any non-numeric mismatch
    // fails.
    bool ours_number = false;
    bool theirs_number = false;
    // Our shown text may use a decimal comma, so "2,5" is read as 2.5 before comparing.
    const double a
        = QString(ours).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ours_number);
    const double b = theirs.toDouble(&theirs_number);
    // The tolerance is relative above magnitude 1 and absolute below it: for b = 1000 the allowed
    // gap is 1e-9, for b = 0.5 it is 1e-12.
    return ours_number && theirs_number && std::fabs(a - b) <= 1e-12 * std::max(1.0, std::fabs(b));
}
} // namespace

// A legacy .xls workbook in the window: its formulas computed as LibreOffice computes them, a
// save that never writes over it, and the conversion from the command line.
class TestXlsOpen : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void formulas_compute_what_libreoffice_shows();
    void save_asks_for_a_new_xlsx_name();
    void convert_from_the_command_line();

private:
    // Recreated by init for every test function, so no state carries between tests.
    std::unique_ptr<AdvancedGridoraApp> _window;
    std::unique_ptr<QTemporaryDir> _dir;
};

void TestXlsOpen::init()
{
    _window = std::make_unique<AdvancedGridoraApp>();
    _dir = std::make_unique<QTemporaryDir>();
    QVERIFY(_dir->isValid());
}

void TestXlsOpen::cleanup()
{
    _window.reset();
    _dir.reset();
}

void TestXlsOpen::formulas_compute_what_libreoffice_shows()
{
    _window->open_file(xls_fixture(QStringLiteral("features.xls")));
    // The fixture workbook has three sheets, and each tab name selects its pair of CSV files.
    QCOMPARE(_window->tab_widget->count(), 3);
    int checked = 0;
    for (int tab = 0; tab < _window->tab_widget->count(); ++tab) {
        const auto *sheet = qobject_cast<SheetWidget *>(_window->tab_widget->widget(tab));
        const QString name = _window->tab_widget->tabText(tab);
        const QVector<QStringList> values
            = read_csv(xls_fixture(QStringLiteral("features.%1.values.csv").arg(name)));
        const QVector<QStringList> texts
            = read_csv(xls_fixture(QStringLiteral("features.%1.formulas.csv").arg(name)));
        QVERIFY2(!texts.isEmpty(), qPrintable(name));
        for (int row = 0; row < texts.size(); ++row) {
            for (int col = 0; col < texts.at(row).size(); ++col) {
                const QString text = csv_cell(texts, row, col);
                // Only formula cells are compared, including array formulas written as {=...};
                // plain values are skipped.
                if (!text.startsWith(QLatin1Char('=')) && !text.startsWith(QLatin1String("{=")))
                    continue;
                const QString cell = CellAddress::name(row, col);
                const QString ours = shown(sheet, cell);
                const QString theirs = csv_cell(values, row, col);
                QVERIFY2(close_value(ours, theirs),
                         qPrintable(QStringLiteral("%1!%2 %3: ours %4, LibreOffice %5")
                                        .arg(name, cell, text, ours, theirs)));
                ++checked;
            }
        }
    }
    // Requires a meaningful number of comparisons so the test cannot pass by finding no formulas
    // at all.
    QVERIFY(checked > 30);
}

void TestXlsOpen::save_asks_for_a_new_xlsx_name()
{
    // The Cyrillic file name keeps a non-ASCII path in the open, title and save steps.
    const QString legacy = _dir->filePath(QStringLiteral("отчёт.xls"));
    QVERIFY(QFile::copy(xls_fixture(QStringLiteral("features.xls")), legacy));
    // Kept so both saves can be shown to leave the .xls file byte for byte unchanged.
    const QByteArray original = file_bytes(legacy);
    _window->open_file(legacy);
    QVERIFY(shown_window_title(_window.get()).contains(QStringLiteral("отчёт.xls")));

    auto *sheet = qobject_cast<SheetWidget *>(_window->tab_widget->widget(0));
    put(sheet, QStringLiteral("J1"), QStringLiteral("правка"));
    const QString saved = _dir->filePath(QStringLiteral("отчёт.xlsx"));
    QString caption;
    // Set up before save_file, since the save is expected to open a file dialog whose caption is
    // captured here.
    choose_in_next_file_dialog(saved, &caption);
    QVERIFY(_window->save_file());
    QCOMPARE(caption, QStringLiteral("Сохранить файл как..."));
    QCOMPARE(file_bytes(legacy), original);
    const WorkbookData written = XlsxReader::read(saved);
    // Row 0, column 9 is J1, the cell edited above.
    QCOMPARE(written.sheets.first().value(0, 9), QStringLiteral("правка"));
    // Row 0, column 4 is E1 on the second sheet; the formula must survive as text.
    QCOMPARE(written.sheets.at(1).value(0, 4), QStringLiteral("=SUM(A1:A5)"));
    QVERIFY(shown_window_title(_window.get()).contains(QStringLiteral("отчёт.xlsx")));

    // From then on the workbook is the .xlsx one, saved in place.
    put(sheet, QStringLiteral("J2"), QStringLiteral("ещё"));
    // No dialog is prepared this time, since the workbook now has an .xlsx name.
    QVERIFY(_window->save_file());
    // Row 1, column 9 is J2.
    QCOMPARE(XlsxReader::read(saved).sheets.first().value(1, 9), QStringLiteral("ещё"));
    QCOMPARE(file_bytes(legacy), original);
}

void TestXlsOpen::convert_from_the_command_line()
{
    const QString output = _dir->filePath(QStringLiteral("out.xlsx"));
    QString errors;
    QTextStream stream(&errors);
    // A return of 0 with nothing written to the stream counts as a successful conversion.
    QCOMPARE(CommandLine::convert(*_window, xls_fixture(QStringLiteral("features95.xls")), output,
                                  stream),
             0);
    QVERIFY2(errors.isEmpty(), qPrintable(errors));
    const WorkbookData written = XlsxReader::read(output);
    QCOMPARE(written.sheets.size(), 3);
    QCOMPARE(written.sheets.at(1).name, QStringLiteral("Formuly"));
    // Row 0, column 2 is C1 on the sheet named Formuly.
    QCOMPARE(written.sheets.at(1).value(0, 2), QStringLiteral("=A1*B1+1"));
    QCOMPARE(written.sheets.at(0).value(0, 3), QStringLiteral("tekst"));
}

QTEST_MAIN(TestXlsOpen)
#include "tst_xlsopen.moc"
