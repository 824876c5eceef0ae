/*
 * Checks that New, Open, Exit and closing the window all ask to save when the workbook has
 * changes, and that each answer is acted on. init saves a one-cell workbook to a temporary file.
 * Each test then edits through EditingDriver and arms a handler for the modal box before making
 * the request, because the box blocks until it is answered. saved_a1 reads the file back from disk
 * to see what a Save really wrote. The window's modified flag, undo action and title show what the
 * window kept. cleanup marks the history clean, so destroying the window asks nothing.
 */
#include "editingdriver.h"
#include "shownwindowtitle.h"
#include "support/modaldialogs.h"

#include "app/advancedgridoraapp.h"
#include "app/russiantranslations.h"
#include "app/sheetwidget.h"
#include "files/xlsxreader.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// What the user asks for that would put the workbook's changes at stake.
enum class Request { New, Open, Exit, CloseWindow };
// Registers Request with Qt's meta-type system, which QTest::addColumn and QFETCH need in order to
// keep it in data rows.
Q_DECLARE_METATYPE(Request)

class TestUnsavedWork : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void question_before_work_is_lost_data();
    void question_before_work_is_lost();
    void no_question_without_changes_data();
    void no_question_without_changes();
    void a_failed_or_cancelled_save_keeps_the_workbook();
    void title_marks_changes_and_names_the_file();
    void standard_buttons_speak_russian();

private:
    // Asks for it the way a user does: a shortcut, the menu entry, the window's frame.
    void request(Request what);
    // Reads A1 of the first sheet from the file on disk, not from the window.
    QString saved_a1() const;

    // Created afresh for each test by init and destroyed by cleanup.
    std::unique_ptr<QTemporaryDir> _dir;
    std::unique_ptr<EditingDriver> _driver;
    QString _path;
};

void TestUnsavedWork::initTestCase()
{
    // Installed once for all tests. Every expected Russian button, caption and question depends on
    // it.
    QVERIFY(RussianTranslations::install(QCoreApplication::instance()));
}

void TestUnsavedWork::init()
{
    _dir = std::make_unique<QTemporaryDir>();
    QVERIFY(_dir->isValid());
    _driver = std::make_unique<EditingDriver>();
    QVERIFY(_driver->shown());
    // A workbook saved as "saved" in A1, then changed to "changed" by typing.
    _path = _dir->filePath(QStringLiteral("book.xlsx"));
    _driver->put(0, 0, QStringLiteral("saved"));
    // This first save also gives the window its current path, so a later Save answer writes to
    // _path without a file dialog.
    QVERIFY(_driver->window._perform_save(_path));
}

void TestUnsavedWork::cleanup()
{
    // A test may leave changes behind; the window goes without a question.
    _driver->window.undo_stack->setClean();
    // The window is destroyed before the temporary folder that holds its file.
    _driver.reset();
    _dir.reset();
}

void TestUnsavedWork::request(Request what)
{
    EditingDriver &d = *_driver;
    // Activating first lets the key sequences reach the main window.
    QVERIFY(d.activate());
    switch (what) {
    case Request::New:
        QTest::keySequence(&d.window, QKeySequence::New);
        break;
    case Request::Open:
        QTest::keySequence(&d.window, QKeySequence::Open);
        break;
    case Request::Exit:
        // Exit goes through its action, and a close through close(). close() sends the window the
        // same close event that its frame's button does.
        d.window.exit_action->trigger();
        break;
    case Request::CloseWindow:
        d.window.close();
        break;
    }
    // Pending events run before the caller checks the outcome.
    QCoreApplication::processEvents();
}

QString TestUnsavedWork::saved_a1() const
{
    return XlsxReader::read(_path).sheets.at(0).value(0, 0);
}

void TestUnsavedWork::question_before_work_is_lost_data()
{
    QTest::addColumn<Request>("what");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("goes_on");
    QTest::addColumn<QString>("saved");

    // Four requests times three answers make twelve rows. Save writes the typed text into the
    // file. Discard and Cancel leave the file as init saved it. Only Cancel stops the request.
    const struct
    {
        const char *name;
        Request what;
    } requests[] = {{"New", Request::New},
                    {"Open", Request::Open},
                    {"Exit", Request::Exit},
                    {"window closed", Request::CloseWindow}};
    for (const auto &r : requests) {
        QTest::addRow("%s, Сохранить", r.name)
            << r.what << int(QMessageBox::Save) << true << QStringLiteral("changed");
        QTest::addRow("%s, Не сохранять", r.name)
            << r.what << int(QMessageBox::Discard) << true << QStringLiteral("saved");
        QTest::addRow("%s, Отмена", r.name)
            << r.what << int(QMessageBox::Cancel) << false << QStringLiteral("saved");
    }
}

void TestUnsavedWork::question_before_work_is_lost()
{
    QFETCH(Request, what);
    QFETCH(int, answer);
    QFETCH(bool, goes_on);
    QFETCH(QString, saved);
    EditingDriver &d = *_driver;
    // Pressing A1 and typing opens its editor without committing, so the check covers text that is
    // not yet in the cell.
    d.press(0, 0);
    // Typed and still in the cell's editor: that is work too.
    d.type(QStringLiteral("changed"));

    QStringList buttons;
    QString question;
    // Armed before the request, because the box is modal and blocks until this handler clicks an
    // answer.
    d.answer_next_modal([&](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        QVERIFY(box);
        question = box->text();
        for (QAbstractButton *button : box->buttons())
            buttons.append(button->text());
        // Open goes on to its file dialog, which picks the saved file.
        if (what == Request::Open)
            test_support::choose_in_next_file_dialog(_path);
        // The answer column holds the StandardButton as an int, and it is cast back to find the
        // button.
        QTest::mouseClick(box->button(QMessageBox::StandardButton(answer)), Qt::LeftButton);
    });
    request(what);

    QCOMPARE(question, QStringLiteral("Сохранить изменения в книге?"));
    // Sorted so the check does not depend on the order in which the box lays out its buttons.
    buttons.sort();
    QCOMPARE(buttons, (QStringList{"Не сохранять", "Отмена", "Сохранить"}));
    QCOMPARE(saved_a1(), saved);
    const bool closes = what == Request::Exit || what == Request::CloseWindow;
    // The window disappears only when Exit or a close goes on. After Cancel, New or Open it stays
    // shown.
    QCOMPARE(d.window.isVisible(), !(closes && goes_on));
    // After Cancel, everything typed is still there: the cell text, the modified flag and the undo
    // history.
    if (!goes_on) {
        QCOMPARE(d.cell_text(0, 0), QStringLiteral("changed"));
        QVERIFY(d.window.isWindowModified());
        QVERIFY(d.window.undo_action->isEnabled());
        return;
    }
    if (what == Request::New)
        QCOMPARE(d.cell_text(0, 0), QString());
    // Open reloads _path, so A1 shows what the answer left in the file: changed after Save, saved
    // after Discard.
    if (what == Request::Open)
        QCOMPARE(d.cell_text(0, 0), saved);
    // A New or Open that went on starts with a clean, empty history. A closed window is not
    // checked further.
    if (!closes) {
        QVERIFY(!d.window.isWindowModified());
        QVERIFY(!d.window.undo_action->isEnabled());
    }
}

void TestUnsavedWork::no_question_without_changes_data()
{
    QTest::addColumn<Request>("what");
    QTest::addColumn<bool>("undone");

    // Without undone, the workbook is exactly as init saved it.
    QTest::newRow("New after saving") << Request::New << false;
    QTest::newRow("Exit after saving") << Request::Exit << false;
    // Back at the saved state by undo: nothing differs from the file.
    QTest::newRow("New after a change undone") << Request::New << true;
    QTest::newRow("window closed after a change undone") << Request::CloseWindow << true;
}

void TestUnsavedWork::no_question_without_changes()
{
    QFETCH(Request, what);
    QFETCH(bool, undone);
    EditingDriver &d = *_driver;
    // A committed change, then Undo back to the point where the stack was last clean.
    if (undone) {
        d.press(1, 1);
        d.type_and_enter(QStringLiteral("later"));
        QVERIFY(d.window.isWindowModified());
        QTest::keySequence(&d.window, QKeySequence::Undo);
    }
    bool asked = false;
    // The handler only records whether any modal appeared. The QPointer reads null if the timer is
    // already gone, and deleting null does nothing.
    QPointer<QTimer> watch = test_support::answer_next_modal([&asked](QWidget *modal) {
        asked = true;
        modal->close();
    });
    request(what);
    // Removed so it cannot answer a modal from a later step or test.
    delete watch.data();
    QVERIFY(!asked);
    // Only New keeps the window shown. Exit and a close hide it.
    QCOMPARE(d.window.isVisible(), what == Request::New);
}

void TestUnsavedWork::a_failed_or_cancelled_save_keeps_the_workbook()
{
    // A workbook that has never been saved: Сохранить asks for a path first.
    EditingDriver &d = *_driver;
    d.window.undo_stack->setClean();
    // With no path, Save must first ask where to write.
    d.window.current_file_path.clear();
    d.press(0, 0);
    d.type_and_enter(QStringLiteral("precious"));

    // Save leads to the file dialog, and the empty choice cancels it. That also stops the New that
    // asked.
    d.answer_next_modal([](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        QVERIFY(box);
        test_support::choose_in_next_file_dialog(QString());
        box->button(QMessageBox::Save)->click();
    });
    QTest::keySequence(&d.window, QKeySequence::New);
    QCoreApplication::processEvents();
    // The workbook that New would have replaced is still shown and still modified.
    QCOMPARE(d.cell_text(0, 0), QStringLiteral("precious"));
    QVERIFY(d.window.isWindowModified());

    // Saving into a folder that does not exist fails with its message; the window stays.
    const QString nowhere = _dir->filePath(QStringLiteral("missing/book.xlsx"));
    QString failure;
    // Both the file choice and the closing of the error box are queued before Save is clicked,
    // because each appears while the click is still running.
    d.answer_next_modal([&failure, nowhere](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        QVERIFY(box);
        test_support::choose_in_next_file_dialog(nowhere);
        test_support::close_next_message_box(&failure);
        box->button(QMessageBox::Save)->click();
    });
    d.window.close();
    QCoreApplication::processEvents();
    QVERIFY2(failure.startsWith(QStringLiteral("Не удалось сохранить файл")), qPrintable(failure));
    // A failed save stops the close, so the window stays open with its changes.
    QVERIFY(d.window.isVisible());
    QVERIFY(d.window.isWindowModified());
    QCOMPARE(d.cell_text(0, 0), QStringLiteral("precious"));
}

void TestUnsavedWork::title_marks_changes_and_names_the_file()
{
    EditingDriver &d = *_driver;
    const QString suffix = QStringLiteral(" - Gridora v10.2");
    // The title is the path, then a * while the workbook is modified, then the suffix.
    QCOMPARE(shown_window_title(&d.window), _path + suffix);

    d.press(1, 1);
    d.type_and_enter(QStringLiteral("more"));
    QCOMPARE(shown_window_title(&d.window), _path + QStringLiteral("*") + suffix);
    // Undo back to the saved state removes the *. Redo brings the change back, so Save As has it
    // to write.
    QTest::keySequence(&d.window, QKeySequence::Undo);
    QCOMPARE(shown_window_title(&d.window), _path + suffix);
    QTest::keySequence(&d.window, QKeySequence::Redo);

    // Save As with its key, a name without an extension: the file gets one, the title names it.
    QString caption;
    test_support::choose_in_next_file_dialog(_dir->filePath(QStringLiteral("copy")), &caption);
    // Ctrl+Shift+S is Save As. The file dialog answer was queued just before, with a name that
    // lacks .xlsx.
    QTest::keyClick(&d.window, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    const QString copy = _dir->filePath(QStringLiteral("copy.xlsx"));
    QCOMPARE(caption, QStringLiteral("Сохранить файл как..."));
    QVERIFY(QFileInfo::exists(copy));
    QCOMPARE(XlsxReader::read(copy).sheets.at(0).value(1, 1), QStringLiteral("more"));
    QCOMPARE(shown_window_title(&d.window), copy + suffix);
    // After Save As the window works on the copy.
    QCOMPARE(d.window.current_file_path, copy);
    // The first file keeps what it had.
    QCOMPARE(XlsxReader::read(_path).sheets.at(0).value(1, 1), QString());

    // After New, the clean title of a new workbook.
    QVERIFY(d.activate());
    QTest::keySequence(&d.window, QKeySequence::New);
    // After New the title has no path, only the placeholder name.
    QCOMPARE(shown_window_title(&d.window), QStringLiteral("Новый файл") + suffix);
}

void TestUnsavedWork::standard_buttons_speak_russian()
{
    EditingDriver &d = *_driver;
    QStringList texts;
    // The handler is armed first because QMessageBox::information returns only once the box is
    // closed. & marks mnemonics, so it is stripped before comparing.
    d.answer_next_modal([&texts](QWidget *modal) {
        for (QPushButton *button : modal->findChildren<QPushButton *>())
            texts.append(button->text().remove(QLatin1Char('&')));
        modal->close();
    });
    QMessageBox::information(&d.window, QStringLiteral("Gridora"), QStringLiteral("текст"),
                             QMessageBox::Ok | QMessageBox::Cancel);
    // Russian keeps "OK" in Latin letters; the other standard texts are translated.
    texts.sort();
    QCOMPARE(texts, (QStringList{"OK", "Отмена"}));

    QStringList file_buttons;
    d.answer_next_modal([&file_buttons](QWidget *modal) {
        auto *files = qobject_cast<QFileDialog *>(modal);
        QVERIFY(files);
        for (QPushButton *button : files->findChildren<QPushButton *>())
            file_buttons.append(button->text().remove(QLatin1Char('&')));
        // Rejecting the dialog ends the Open without a file. The checks use contains because the
        // dialog may hold other buttons too.
        files->reject();
    });
    QVERIFY(d.activate());
    QTest::keySequence(&d.window, QKeySequence::Open);
    QVERIFY2(file_buttons.contains(QStringLiteral("Открыть")), qPrintable(file_buttons.join('|')));
    QVERIFY2(file_buttons.contains(QStringLiteral("Отмена")), qPrintable(file_buttons.join('|')));
}

QTEST_MAIN(TestUnsavedWork)
#include "tst_unsavedwork.moc"
