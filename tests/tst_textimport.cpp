/*
 * Drives the window through opening a text file with the import dialog, cancelling either that
 * dialog or the reading, saving an imported file and writing one sheet as CSV. Each modal dialog
 * is answered by a callback that is queued with answer_next_modal before the call that opens the
 * dialog. The callbacks inspect the dialog's named child widgets, change them by clicks or by
 * choosing combo box entries, and close the dialog through its button box. init gives each test a
 * new shown window and temporary directory, and cleanup destroys the window before the directory.
 * The tests then check the cells, tab text, window title, file path and undo stack's clean state.
 */
#include "app/advancedgridoraapp.h"
#include "app/csvsavedialog.h"
#include "app/fileprogress.h"
#include "app/importtextdialog.h"
#include "app/sheetwidget.h"
#include "app/showntext.h"
#include "files/csvreader.h"
#include "sheettesthelpers.h"
#include "shownwindowtitle.h"
#include "support/modaldialogs.h"
#include "support/testfiles.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QTimer>
#include <QUndoStack>
#include <QtTest>

#include <memory>

using namespace sheet_test;

namespace {

// What the cell shows through its number format.
QString displayed(const SheetWidget *sheet, const QString &cell)
{
    // Returns an empty string when the cell holds no styled item.
    const StyledFormulaWidgetItem *item = styled(sheet, cell);
    return item ? ShownText::shown(item->shown_text(), item->styles) : QString();
}

QString preview_text(QTableWidget *preview, int row, int col)
{
    const QTableWidgetItem *item = preview->item(row, col);
    return item ? item->text() : QString();
}

// Looks an entry up by its item data, not by its visible text. A value that no entry carries fails
// the check and leaves the box unchanged.
void choose(QComboBox *box, const QVariant &value)
{
    const int index = box->findData(value);
    QVERIFY(index >= 0);
    box->setCurrentIndex(index);
}

// Clicks the button with the mouse, so the dialog closes through the button box's own signals.
void press(QDialog *dialog, QDialogButtonBox::StandardButton which)
{
    auto *buttons = dialog->findChild<QDialogButtonBox *>();
    QVERIFY(buttons);
    QTest::mouseClick(buttons->button(which), Qt::LeftButton);
}

} // namespace

class TestTextImport : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void import_starts_from_guesses_and_previews_live();
    void cancelled_import_keeps_the_workbook();
    void cancel_while_reading_keeps_the_workbook();
    void saving_an_import_asks_for_a_workbook_name();
    void save_as_csv_writes_the_current_sheet_only_data();
    void save_as_csv_writes_the_current_sheet_only();

private:
    std::unique_ptr<AdvancedGridoraApp> _window;
    std::unique_ptr<QTemporaryDir> _dir;
    // A cp1251 file kept among the test data. The tests open it directly or open a copy of it.
    const QString _bank
        = test_support::source_file(QStringLiteral("tests/data/csv/bank_cp1251.csv"));
};

void TestTextImport::init()
{
    _dir = std::make_unique<QTemporaryDir>();
    _window = std::make_unique<AdvancedGridoraApp>();
    _window->show();
}

void TestTextImport::cleanup()
{
    _window.reset();
    _dir.reset();
}

void TestTextImport::import_starts_from_guesses_and_previews_live()
{
    bool answered = false;
    test_support::answer_next_modal([&answered](QWidget *widget) {
        auto *dialog = qobject_cast<ImportTextDialog *>(widget);
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Импорт текста"));
        auto *preview = dialog->findChild<QTableWidget *>(QStringLiteral("preview"));
        auto *separator = dialog->findChild<QComboBox *>(QStringLiteral("separator"));
        auto *first_row = dialog->findChild<QSpinBox *>(QStringLiteral("first_row"));
        auto *as_text = dialog->findChild<QCheckBox *>(QStringLiteral("columns_as_text"));
        QVERIFY(preview && separator && first_row && as_text);
        QCOMPARE(as_text->text(), QStringLiteral("столбцы как текст"));
        // The guesses: cp1251, semicolons, decimal commas, day first.
        QCOMPARE(dialog->findChild<QComboBox *>(QStringLiteral("encoding"))->currentText(),
                 QStringLiteral("Windows-1251"));
        QCOMPARE(separator->currentText(), QStringLiteral("Точка с запятой"));
        QCOMPARE(dialog->findChild<QComboBox *>(QStringLiteral("decimal"))->currentText(),
                 QStringLiteral("Запятая"));
        QCOMPARE(dialog->findChild<QComboBox *>(QStringLiteral("date_order"))->currentText(),
                 QStringLiteral("ДМГ"));
        // At first row 1 the header line counts as a preview row. That gives 6 rows, which drop to
        // 5 once the first row becomes 2.
        QCOMPARE(preview->rowCount(), 6);
        QCOMPARE(preview->columnCount(), 6);
        QCOMPARE(preview_text(preview, 0, 1), QString::fromUtf8("Счёт"));
        QCOMPARE(preview_text(preview, 1, 0), QStringLiteral("16.12.2025"));
        QCOMPARE(preview_text(preview, 1, 3), QStringLiteral("-1250.5"));

        // Every change shows at once.
        QTest::keyClick(first_row, Qt::Key_Up);
        QCOMPARE(first_row->value(), 2);
        QCOMPARE(preview->rowCount(), 5);
        QCOMPARE(preview_text(preview, 0, 0), QStringLiteral("16.12.2025"));
        // With columns as text, the raw field "-1 250,50" is shown instead of the converted
        // "-1250.5". The second click turns the option off again.
        QTest::mouseClick(as_text, Qt::LeftButton);
        QCOMPARE(preview_text(preview, 0, 3), QStringLiteral("-1 250,50"));
        QTest::mouseClick(as_text, Qt::LeftButton);
        // With commas as separators, the whole semicolon line up to its first comma is one field.
        // That cuts "-1 250,50" to "-1 250".
        choose(separator, QStringLiteral(","));
        QCOMPARE(preview_text(preview, 0, 0), QStringLiteral("16.12.2025;40817810099910004312;"
                                                             "ООО «Ромашка»;-1 250"));
        // Semicolons are set back so the import uses the guessed layout.
        choose(separator, QStringLiteral(";"));
        answered = true;
        press(dialog, QDialogButtonBox::Ok);
    });
    _window->open_file(_bank);
    QVERIFY(answered);

    SheetWidget *sheet = _window->current_sheet_widget();
    QCOMPARE(_window->tab_widget->tabText(0), QStringLiteral("bank_cp1251"));
    QCOMPARE(displayed(sheet, QStringLiteral("A1")), QStringLiteral("16.12.2025"));
    // The cell stores the number 46007, while displayed shows 16.12.2025 through the number
    // format.
    QCOMPARE(shown(sheet, QStringLiteral("A1")), QStringLiteral("46007"));
    QCOMPARE(shown(sheet, QStringLiteral("D1")), QStringLiteral("-1250.5"));
    // Leading zeros survive, so the field stays text.
    QCOMPARE(shown(sheet, QStringLiteral("B2")), QStringLiteral("0012345"));
    // A quoted field with doubled quotes and a line break arrives as one cell.
    QCOMPARE(shown(sheet, QStringLiteral("F2")), QString::fromUtf8("Возврат \"долга\"\nчастично"));
    // The window names the text file but holds no file of its own to overwrite.
    QCOMPARE(_window->current_file_path, QString());
    QCOMPARE(shown_window_title(_window.get()), _bank + QStringLiteral(" - Gridora v10.2"));
    QVERIFY(_window->undo_stack->isClean());
}

void TestTextImport::cancelled_import_keeps_the_workbook()
{
    // setClean makes the plain title the expected one. A cancel that touched the workbook would
    // show in A1, the tab text or the title.
    put(_window->current_sheet_widget(), QStringLiteral("A1"), QStringLiteral("kept"));
    _window->undo_stack->setClean();
    test_support::answer_next_modal([](QWidget *widget) {
        auto *dialog = qobject_cast<ImportTextDialog *>(widget);
        QVERIFY(dialog);
        press(dialog, QDialogButtonBox::Cancel);
    });
    _window->open_file(_bank);
    QCOMPARE(shown(_window->current_sheet_widget(), QStringLiteral("A1")), QStringLiteral("kept"));
    QCOMPARE(_window->tab_widget->tabText(0), QStringLiteral("Лист1"));
    QCOMPARE(shown_window_title(_window.get()), QStringLiteral("Новый файл - Gridora v10.2"));
}

void TestTextImport::cancel_while_reading_keeps_the_workbook()
{
    // Several pieces of the reader's size, so that the bar moves while the file is read.
    const QString path = _dir->filePath(QStringLiteral("big.csv"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Each line is 22 bytes, so a block is 2,200,000 bytes and the file is 4,400,000 bytes.
        QByteArray block;
        for (int row = 0; row < 100000; ++row)
            block.append("1;2,5;text;16.12.2025\n");
        for (int i = 0; i < 2; ++i)
            file.write(block);
    }
    put(_window->current_sheet_widget(), QStringLiteral("A1"), QStringLiteral("kept"));
    _window->undo_stack->setClean();
    // Zero makes the progress dialog appear at once. It is set to 500 again after the open.
    FileProgress::delay_ms() = 0;
    QString label;
    int value = -1;
    QTimer cancel;
    // A timer with interval 0 fires on each pass of the event loop while the file is read. It
    // records the label and value, then cancels, once the bar has a value and has not been
    // cancelled.
    connect(&cancel, &QTimer::timeout, &cancel, [&] {
        auto *dialog = qobject_cast<QProgressDialog *>(QApplication::activeModalWidget());
        if (dialog && dialog->value() >= 0 && !dialog->wasCanceled()) {
            label = dialog->labelText();
            value = dialog->value();
            dialog->cancel();
        }
    });
    cancel.start(0);
    test_support::answer_next_modal([](QWidget *widget) {
        // Only the import dialog is answered. Any other modal widget passes through untouched.
        if (auto *dialog = qobject_cast<ImportTextDialog *>(widget))
            press(dialog, QDialogButtonBox::Ok);
    });
    _window->open_file(path);
    cancel.stop();
    FileProgress::delay_ms() = 500;
    QCOMPARE(label, QStringLiteral("Открытие книги…"));
    // The reading, which makes the cells as it goes, has the bar's first 950 steps.
    QVERIFY2(value >= 0 && value < 950, qPrintable(QString::number(value)));
    QCOMPARE(shown(_window->current_sheet_widget(), QStringLiteral("A1")), QStringLiteral("kept"));
    QCOMPARE(shown_window_title(_window.get()), QStringLiteral("Новый файл - Gridora v10.2"));
    // Nothing modal is left open after the cancel.
    QVERIFY(!QApplication::activeModalWidget());
}

void TestTextImport::saving_an_import_asks_for_a_workbook_name()
{
    // A copy is used so the test can check that the text file's bytes are unchanged after saving.
    const QString copy = _dir->filePath(QStringLiteral("выписка.csv"));
    QVERIFY(QFile::copy(_bank, copy));
    const QByteArray original = test_support::file_bytes(copy);
    test_support::answer_next_modal([](QWidget *widget) {
        auto *dialog = qobject_cast<ImportTextDialog *>(widget);
        QVERIFY(dialog);
        press(dialog, QDialogButtonBox::Ok);
    });
    _window->open_file(copy);
    put(_window->current_sheet_widget(), QStringLiteral("G1"), QStringLiteral("note"));

    QString suggested;
    test_support::answer_next_modal([&suggested](QWidget *widget) {
        auto *files = qobject_cast<QFileDialog *>(widget);
        QVERIFY(files);
        suggested = files->selectedFiles().value(0);
        // accept is called through QDialog because QFileDialog's own override is not public. The
        // call still reaches the override.
        static_cast<QDialog *>(files)->accept();
    });
    QVERIFY(_window->save_file());
    const QString workbook = _dir->filePath(QStringLiteral("выписка.xlsx"));
    // The suggested name keeps the text file's folder and stem but takes .xlsx.
    QCOMPARE(suggested, workbook);
    QCOMPARE(_window->current_file_path, workbook);
    QVERIFY(QFile::exists(workbook));
    QCOMPARE(test_support::file_bytes(copy), original);
    QCOMPARE(shown_window_title(_window.get()), workbook + QStringLiteral(" - Gridora v10.2"));
}

void TestTextImport::save_as_csv_writes_the_current_sheet_only_data()
{
    QTest::addColumn<QString>("separator");
    QTest::addColumn<int>("encoding");
    QTest::addColumn<QByteArray>("expected");

    // The UTF-8 byte order mark.
    const QByteArray mark("\xEF\xBB\xBF");
    // 1234.5 is written with a decimal comma, "a;b" is quoted because it holds the separator, and
    // D1 is written as its value 1234.5*2 = 2469. Every row has four fields, and lines end in
    // CRLF.
    QTest::newRow("defaults: UTF-8 with a mark, semicolons, decimal commas")
        << ";" << int(CsvFormat::Encoding::utf8)
        << mark + "1234,5;\"a;b\";16.12.2025;2469\r\n;;;\r\n0,25;;;\r\n";
    // Tabs leave "a;b" unquoted. D2 puts a Cyrillic value into row 2 so that the cp1251 encoding
    // is exercised.
    QTest::newRow("tabs in cp1251")
        << "\t" << int(CsvFormat::Encoding::cp1251)
        << QTextCodec::codecForName("windows-1251")
               ->fromUnicode(QString::fromUtf8("1234,5\ta;b\t16.12.2025\t2469\r\n\t\t\tлист\r\n"
                                               "0,25\t\t\t\r\n"));
}

void TestTextImport::save_as_csv_writes_the_current_sheet_only()
{
    QFETCH(QString, separator);
    QFETCH(int, encoding);
    QFETCH(QByteArray, expected);
    // This value is on the first sheet and must not reach the file.
    put(_window->current_sheet_widget(), QStringLiteral("A1"), QStringLiteral("other sheet"));
    _window->add_new_sheet();
    _window->tab_widget->setCurrentIndex(1);
    SheetWidget *sheet = _window->current_sheet_widget();
    put(sheet, QStringLiteral("A1"), QStringLiteral("1234.5"));
    put(sheet, QStringLiteral("B1"), QStringLiteral("a;b"));
    put(sheet, QStringLiteral("C1"), QStringLiteral("16.12.2025"));
    put(sheet, QStringLiteral("D1"), QStringLiteral("=A1*2"));
    if (encoding == int(CsvFormat::Encoding::cp1251))
        put(sheet, QStringLiteral("D2"), QString::fromUtf8("лист"));
    put(sheet, QStringLiteral("A3"), QStringLiteral("0.25"));
    const QString title = shown_window_title(_window.get());

    // The typed name has no extension. The file is expected at this name plus ".csv".
    const QString typed = _dir->filePath(QStringLiteral("лист"));
    QString notice;
    test_support::answer_next_modal([&](QWidget *widget) {
        auto *files = qobject_cast<QFileDialog *>(widget);
        QVERIFY(files);
        files->selectNameFilter(QStringLiteral("CSV (*.csv)"));
        // The signal is emitted as well as the filter being selected, in the same way a user's
        // choice would emit it.
        emit files->filterSelected(QStringLiteral("CSV (*.csv)"));
        files->selectFile(typed);
        // Queued from inside the file dialog's callback, so it answers the CSV options dialog that
        // follows the file dialog's acceptance.
        test_support::answer_next_modal([&](QWidget *next) {
            auto *options = qobject_cast<CsvSaveDialog *>(next);
            QVERIFY(options);
            notice = options->findChild<QLabel *>(QStringLiteral("notice"))->text();
            choose(options->findChild<QComboBox *>(QStringLiteral("separator")), separator);
            choose(options->findChild<QComboBox *>(QStringLiteral("encoding")), encoding);
            press(options, QDialogButtonBox::Ok);
        });
        static_cast<QDialog *>(files)->accept();
    });
    // Writing one sheet's values does not save the workbook.
    QVERIFY(!_window->save_file_as());
    QCOMPARE(notice, CsvSaveDialog::notice);
    QCOMPARE(test_support::file_bytes(typed + QStringLiteral(".csv")), expected);
    // The window still has no file of its own, the edits count as unsaved and the title is
    // unchanged.
    QCOMPARE(_window->current_file_path, QString());
    QVERIFY(!_window->undo_stack->isClean());
    QCOMPARE(shown_window_title(_window.get()), title);
}

QTEST_MAIN(TestTextImport)
#include "tst_textimport.moc"
