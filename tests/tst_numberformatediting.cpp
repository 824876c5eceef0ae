// Number formats as the user meets them: typed dates, times and percentages, formatted cells
// edited in the form they show, formulas of dates, the Format menu, copy and paste, and the status
// bar. Everything goes through the real widgets.

#include "editingdriver.h"

#include "app/celldelegate.h"
#include "app/showntext.h"
#include "cells/cellstyles.h"

#include <QApplication>
#include <QClipboard>
#include <QInputDialog>
#include <QMenuBar>
#include <QStatusBar>
#include <QStyleOptionViewItem>
#include <QtTest>

#include <memory>

namespace {

// The delegate's own reading of a cell for painting.
class PaintProbe : public CellDelegate
{
public:
    using CellDelegate::CellDelegate;
    // initStyleOption is protected in the delegate. This subclass exposes the option it fills for
    // an index, holding the text, colour and alignment that painting would use.
    QStyleOptionViewItem option(const QModelIndex &index) const
    {
        QStyleOptionViewItem option;
        initStyleOption(&option, index);
        return option;
    }
};

} // namespace

// Each test drives a whole window through EditingDriver, using actions, keys, dialogs, the
// clipboard and the status bar. It then checks the stored text, the number format, the shown text
// and the undo history.
class TestNumberFormatEditing : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void typing_gives_a_value_and_its_format_data();
    void typing_gives_a_value_and_its_format();
    void a_text_cell_keeps_what_is_typed();
    void a_cell_of_the_same_kind_keeps_its_format();
    void a_formatted_cell_is_edited_as_it_shows();
    void the_formula_bar_edits_the_shown_form();
    void formulas_of_dates_take_a_date_format_data();
    void formulas_of_dates_take_a_date_format();
    void a_format_the_user_set_stays_under_a_date_formula();
    void format_actions_data();
    void format_actions();
    void decimals_step_up_and_down();
    void an_empty_current_cell_takes_a_format();
    void custom_format_refuses_long_codes();
    void copy_and_paste_carry_the_format();
    void cells_paint_their_formatted_text_and_colour();
    void status_bar_shows_sums_as_the_current_cell();

private:
    QAction *action(const QString &text) const;
    QString format_of(int row, int col) const;
    QString shown(int row, int col) const;

    // Built anew in init and destroyed in cleanup, so no test sees another's cells, styles or undo
    // history.
    std::unique_ptr<EditingDriver> _driver;
};

void TestNumberFormatEditing::init()
{
    // QtTest calls init before every test function. The window must be shown before keys and
    // clicks can reach it.
    _driver = std::make_unique<EditingDriver>();
    QVERIFY(_driver->shown());
}

void TestNumberFormatEditing::cleanup()
{
    // Marks the test's edits as the clean state of the undo stack before the driver and its window
    // are destroyed.
    _driver->window.undo_stack->setClean();
    _driver.reset();
}

QAction *TestNumberFormatEditing::action(const QString &text) const
{
    // Searches every QAction under the window for one whose visible text matches exactly, and
    // returns the first match. Returns nullptr when no action has that text.
    for (QAction *candidate : _driver->window.findChildren<QAction *>())
        if (candidate->text() == text)
            return candidate;
    return nullptr;
}

QString TestNumberFormatEditing::format_of(int row, int col) const
{
    // An empty string stands both for a cell with no item and for an item with no number format,
    // which is how General appears in these tests.
    const StyledFormulaWidgetItem *item = _driver->styled(row, col);
    return item ? item->styles.number_format() : QString();
}

QString TestNumberFormatEditing::shown(int row, int col) const
{
    const StyledFormulaWidgetItem *item = _driver->styled(row, col);
    // Runs the cell's stored text through ShownText with the cell's styles, giving the text the
    // user sees.
    return item ? ShownText::shown(item->text(), item->styles) : QString();
}

void TestNumberFormatEditing::typing_gives_a_value_and_its_format_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("shows");

    // 46007 is the serial of 16.12.2025, counting days in the 1900 system.
    QTest::newRow("date") << "16.12.2025"
                          << "46007"
                          << "dd.mm.yyyy"
                          << "16.12.2025";
    // A two-digit year is read as 2025, and the stored format still spells four digits.
    QTest::newRow("short year") << "16.12.25"
                                << "46007"
                                << "dd.mm.yyyy"
                                << "16.12.2025";
    QTest::newRow("ISO date") << "2025-12-16"
                              << "46007"
                              << "dd.mm.yyyy"
                              << "16.12.2025";
    // The time part is 14.5 hours out of 24, that is 0.604166..., added to the day number.
    QTest::newRow("date and time") << "16.12.2025 14:30"
                                   << "46007.604166666664"
                                   << "dd.mm.yyyy hh:mm"
                                   << "16.12.2025 14:30";
    QTest::newRow("time") << "14:30"
                          << "0.6041666666666666"
                          << "hh:mm"
                          << "14:30";
    // 14:30:15 is 52215 seconds, and 52215 / 86400 = 0.6043402777777778.
    QTest::newRow("time with seconds") << "14:30:15"
                                       << "0.6043402777777778"
                                       << "hh:mm:ss"
                                       << "14:30:15";
    // A percentage is stored divided by 100; 2.5% keeps one decimal in its code, 0.0%.
    QTest::newRow("percent") << "15%"
                             << "0.15"
                             << "0%"
                             << "15%";
    QTest::newRow("percent with a decimal") << "2.5%"
                                            << "0.025"
                                            << "0.0%"
                                            << "2.5%";
    // A decimal comma is not read as a number, so the cell keeps the text and gets no format.
    QTest::newRow("decimal comma stays text") << "1,5"
                                              << "1,5"
                                              << ""
                                              << "1,5";
    // 0042 is stored as typed with no format. In these rows only dates, times and percentages
    // bring a format with them.
    QTest::newRow("number stays as typed") << "0042"
                                           << "0042"
                                           << ""
                                           << "0042";
}

void TestNumberFormatEditing::typing_gives_a_value_and_its_format()
{
    QFETCH(QString, typed);
    QFETCH(QString, text);
    QFETCH(QString, format);
    QFETCH(QString, shows);
    // press takes the row first and then the column, so this is A1.
    _driver->press(0, 0);
    _driver->type_and_enter(typed);
    QCOMPARE(_driver->cell_text(0, 0), text);
    QCOMPARE(format_of(0, 0), format);
    QCOMPARE(shown(0, 0), shows);
    // One step, which takes back the value and the format together.
    QCOMPARE(_driver->history(), QStringList{QStringLiteral("Изменение ячейки A1")});
    // Undo must clear the value and the format together, and redo must bring both back.
    _driver->window.undo_stack->undo();
    QCOMPARE(_driver->cell_text(0, 0), QString());
    QCOMPARE(format_of(0, 0), QString());
    _driver->window.undo_stack->redo();
    QCOMPARE(_driver->cell_text(0, 0), text);
    QCOMPARE(format_of(0, 0), format);
}

void TestNumberFormatEditing::a_text_cell_keeps_what_is_typed()
{
    _driver->press(0, 0);
    // The text format is set first, so the date typed afterwards is kept as written and the @
    // format stays.
    QVERIFY(_driver->click(action(QStringLiteral("Текстовый"))));
    QCOMPARE(format_of(0, 0), QStringLiteral("@"));
    _driver->press(0, 0);
    _driver->type_and_enter(QStringLiteral("16.12.2025"));
    QCOMPARE(_driver->cell_text(0, 0), QStringLiteral("16.12.2025"));
    QCOMPARE(format_of(0, 0), QStringLiteral("@"));
}

void TestNumberFormatEditing::a_cell_of_the_same_kind_keeps_its_format()
{
    _driver->put(0, 0, QStringLiteral("46007"));
    // A date format of the user's own: a typed date keeps it, a percentage replaces it.
    {
        // The format is set straight on the item while the sheet's signals are blocked.
        const QSignalBlocker blocker(_driver->sheet());
        _driver->styled(0, 0)->styles.set(CellStyles::number_format_key,
                                          QStringLiteral("d mmmm yyyy"));
    }
    _driver->press(0, 0);
    // 17.12.2025 is one day later, 46008. It is also a date, so it keeps the user's d mmmm yyyy.
    _driver->type_and_enter(QStringLiteral("17.12.2025"));
    QCOMPARE(_driver->cell_text(0, 0), QStringLiteral("46008"));
    QCOMPARE(format_of(0, 0), QStringLiteral("d mmmm yyyy"));
    _driver->press(0, 0);
    // A percentage is another kind, so its 0% replaces the date format.
    _driver->type_and_enter(QStringLiteral("15%"));
    QCOMPARE(format_of(0, 0), QStringLiteral("0%"));
}

void TestNumberFormatEditing::a_formatted_cell_is_edited_as_it_shows()
{
    _driver->press(0, 0);
    _driver->type_and_enter(QStringLiteral("16.12.2025"));
    // The history before the edit, kept to show that an unchanged commit adds nothing.
    const QStringList history = _driver->history();
    _driver->press(0, 0);
    _driver->key(Qt::Key_F2);
    auto *editor = qobject_cast<QLineEdit *>(_driver->focus());
    QVERIFY(editor);
    // The editor opens on the shown date, not on the stored 46007.
    QCOMPARE(editor->text(), QStringLiteral("16.12.2025"));
    // Committed unchanged: nothing is recorded and the cell keeps its number.
    _driver->key(Qt::Key_Return);
    QCOMPARE(_driver->history(), history);
    QCOMPARE(_driver->cell_text(0, 0), QStringLiteral("46007"));
    // A changed date is a new value under the same format.
    _driver->press(0, 0);
    _driver->key(Qt::Key_F2);
    editor = qobject_cast<QLineEdit *>(_driver->focus());
    QVERIFY(editor);
    // Selecting all makes the typed date replace the editor's text instead of adding to it.
    editor->selectAll();
    _driver->type_and_enter(QStringLiteral("17.12.2025"));
    QCOMPARE(_driver->cell_text(0, 0), QStringLiteral("46008"));
    QCOMPARE(format_of(0, 0), QStringLiteral("dd.mm.yyyy"));
    // Exactly one new entry for the changed date.
    QCOMPARE(_driver->history().size(), history.size() + 1);
}

void TestNumberFormatEditing::the_formula_bar_edits_the_shown_form()
{
    _driver->press(0, 0);
    _driver->type_and_enter(QStringLiteral("2.5%"));
    _driver->press(0, 0);
    // The formula bar shows the cell as formatted, 2.5%, while the cell stores 0.025.
    QCOMPARE(_driver->window.formula_bar->text(), QStringLiteral("2.5%"));
    const QStringList history = _driver->history();
    _driver->commit_formula_bar(QStringLiteral("2.5%"));
    QCOMPARE(_driver->history(), history);
    QCOMPARE(_driver->cell_text(0, 0), QStringLiteral("0.025"));
    // A time typed over a percentage brings its hh:mm format in the same step as the value.
    _driver->commit_formula_bar(QStringLiteral("14:30"));
    QCOMPARE(_driver->cell_text(0, 0), QStringLiteral("0.6041666666666666"));
    QCOMPARE(format_of(0, 0), QStringLiteral("hh:mm"));
    // One undo brings back both the value and the 0.0% format.
    _driver->window.undo_stack->undo();
    QCOMPARE(_driver->cell_text(0, 0), QStringLiteral("0.025"));
    QCOMPARE(format_of(0, 0), QStringLiteral("0.0%"));
}

void TestNumberFormatEditing::formulas_of_dates_take_a_date_format_data()
{
    QTest::addColumn<QString>("formula");
    QTest::addColumn<QString>("format");

    // A1 holds 43831 (01.01.2020) and A2 holds 43861 (31.01.2020), both shown as d mmmm yyyy. B1
    // holds 5 with no format.
    QTest::newRow("DATE") << "=DATE(2020,1,1)"
                          << "dd.mm.yyyy";
    QTest::newRow("TODAY") << "=TODAY()"
                           << "dd.mm.yyyy";
    // NOW carries a time part, so it takes a date and time format.
    QTest::newRow("NOW") << "=NOW()"
                         << "dd.mm.yyyy hh:mm";
    QTest::newRow("EDATE") << "=EDATE(A1,1)"
                           << "dd.mm.yyyy";
    // A date function less some days keeps the function's dd.mm.yyyy.
    QTest::newRow("EOMONTH less days") << "=EOMONTH(A1,0)-1"
                                       << "dd.mm.yyyy";
    QTest::newRow("WORKDAY.INTL in small letters") << "=workday.intl(A1,5)"
                                                   << "dd.mm.yyyy";
    // TIME takes a time format with seconds.
    QTest::newRow("TIME") << "=TIME(10,30,0)"
                          << "hh:mm:ss";
    // NETWORKDAYS counts days, so the cell gets no format.
    QTest::newRow("days between by a function") << "=NETWORKDAYS(A1,A2)"
                                                << "";
    QTest::newRow("in parentheses") << "=(DATE(2020,1,1))"
                                    << "dd.mm.yyyy";
    // A date cell plus or minus days takes that cell's own format, whichever side the number is
    // on.
    QTest::newRow("date plus days") << "=A1+30"
                                    << "d mmmm yyyy";
    QTest::newRow("days plus date") << "=30+A1"
                                    << "d mmmm yyyy";
    QTest::newRow("date less days") << "=A1-1"
                                    << "d mmmm yyyy";
    QTest::newRow("function less days") << "=TODAY()-7"
                                        << "dd.mm.yyyy";
    // The difference of two dates is a count of days. A date times a number is not a date, nor is
    // the YEAR of a date, so none of these takes a format.
    QTest::newRow("days between dates") << "=A2-A1"
                                        << "";
    QTest::newRow("date times a number") << "=A1*2"
                                         << "";
    QTest::newRow("year of a date") << "=YEAR(A1)"
                                    << "";
    // B1 is a plain number, so B1 + 1 takes no format.
    QTest::newRow("a number's reference") << "=B1+1"
                                          << "";
}

void TestNumberFormatEditing::formulas_of_dates_take_a_date_format()
{
    QFETCH(QString, formula);
    QFETCH(QString, format);
    // put also takes the row first, so these three calls fill A1, A2 and B1.
    _driver->put(0, 0, QStringLiteral("43831"));
    _driver->put(1, 0, QStringLiteral("43861"));
    _driver->put(0, 1, QStringLiteral("5"));
    for (const int row : {0, 1}) {
        // The formats are set while the sheet's signals are blocked; the check below expects a
        // single history entry, the formula's.
        const QSignalBlocker blocker(_driver->sheet());
        _driver->styled(row, 0)->styles.set(CellStyles::number_format_key,
                                            QStringLiteral("d mmmm yyyy"));
    }
    _driver->press(0, 2);
    _driver->type_and_enter(formula);
    QCOMPARE(format_of(0, 2), format);
    // The format arrives in the same step as the formula, so undoing that step clears the format
    // too.
    QCOMPARE(_driver->history().size(), 1);
    _driver->window.undo_stack->undo();
    QCOMPARE(format_of(0, 2), QString());
}

void TestNumberFormatEditing::a_format_the_user_set_stays_under_a_date_formula()
{
    _driver->press(0, 0);
    // A format the user chose first stays under the formula, so the DATE result shows as its
    // serial 43831 with two decimals.
    QVERIFY(_driver->click(action(QStringLiteral("Числовой (2 знака)"))));
    _driver->press(0, 0);
    _driver->type_and_enter(QStringLiteral("=DATE(2020,1,1)"));
    QCOMPARE(format_of(0, 0), QStringLiteral("0.00"));
    QCOMPARE(shown(0, 0), QStringLiteral("43831.00"));
}

void TestNumberFormatEditing::format_actions_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("shows");

    // A1 holds 1234.5, so 0.00 shows 1234.50.
    QTest::newRow("number") << "Числовой (2 знака)"
                            << "0.00"
                            << "1234.50";
    QTest::newRow("money") << "Денежный (₽)"
                           << "#,##0.00\\ \"₽\"" << QStringLiteral("1\u00a0234.50 ₽");
    // Percent multiplies by 100, giving 123450%.
    QTest::newRow("percent") << "Процентный"
                             << "0%"
                             << "123450%";
    // As a date, 1234.5 falls on 18.05.1903; as a time, its .5 is 12:00:00.
    QTest::newRow("date") << "Дата"
                          << "dd.mm.yyyy"
                          << "18.05.1903";
    QTest::newRow("time") << "Время"
                          << "hh:mm:ss"
                          << "12:00:00";
    // Text and General both show 1234.5 unchanged, and General is stored as no format at all.
    QTest::newRow("text") << "Текстовый"
                          << "@"
                          << "1234.5";
    QTest::newRow("General") << "Общий"
                             << ""
                             << "1234.5";
}

void TestNumberFormatEditing::format_actions()
{
    QFETCH(QString, action);
    QFETCH(QString, format);
    QFETCH(QString, shows);
    // A1 starts with 0.0 and A2 with no format, so undo can be checked cell by cell.
    _driver->put(0, 0, QStringLiteral("1234.5"));
    _driver->put(1, 0, QStringLiteral("7"));
    {
        const QSignalBlocker blocker(_driver->sheet());
        _driver->styled(0, 0)->styles.set(CellStyles::number_format_key, QStringLiteral("0.0"));
    }
    _driver->press(0, 0);
    // Shift-press extends the selection to A1:A2.
    _driver->press(1, 0, Qt::ShiftModifier);
    QVERIFY(_driver->click(this->action(action)));
    QCOMPARE(format_of(0, 0), format);
    QCOMPARE(format_of(1, 0), format);
    QCOMPARE(shown(0, 0), shows);
    // One entry for the whole selection, named after the action.
    QCOMPARE(_driver->history(), QStringList{QStringLiteral("Формат: ") + action});
    _driver->window.undo_stack->undo();
    // Undo brings each cell back to its own earlier format, not to a shared one.
    QCOMPARE(format_of(0, 0), QStringLiteral("0.0"));
    QCOMPARE(format_of(1, 0), QString());
}

void TestNumberFormatEditing::decimals_step_up_and_down()
{
    _driver->put(0, 0, QStringLiteral("0.125"));
    _driver->press(0, 0);
    QVERIFY(_driver->click(action(QStringLiteral("Процентный"))));
    // 0.125 under 0% is 12.5%, shown rounded as 13%.
    QCOMPARE(shown(0, 0), QStringLiteral("13%"));
    // Increasing decimals adds one place to the code, from 0% to 0.0%, and decreasing takes it
    // away again.
    QVERIFY(_driver->click(action(QStringLiteral("Увеличить разрядность"))));
    QCOMPARE(format_of(0, 0), QStringLiteral("0.0%"));
    QCOMPARE(shown(0, 0), QStringLiteral("12.5%"));
    QVERIFY(_driver->click(action(QStringLiteral("Уменьшить разрядность"))));
    QCOMPARE(format_of(0, 0), QStringLiteral("0%"));
    // mid(1) skips the entry made by the Percent action.
    QCOMPARE(_driver->history().mid(1), (QStringList{QStringLiteral("Увеличение разрядности"),
                                                     QStringLiteral("Уменьшение разрядности")}));
}

void TestNumberFormatEditing::an_empty_current_cell_takes_a_format()
{
    // C3 holds nothing, yet the format is stored on it and applies to the value typed later.
    _driver->press(2, 2);
    QVERIFY(_driver->click(action(QStringLiteral("Процентный"))));
    QCOMPARE(format_of(2, 2), QStringLiteral("0%"));
    _driver->press(2, 2);
    _driver->type_and_enter(QStringLiteral("0.5"));
    QCOMPARE(shown(2, 2), QStringLiteral("50%"));
}

void TestNumberFormatEditing::custom_format_refuses_long_codes()
{
    _driver->put(0, 0, QStringLiteral("5"));
    _driver->press(0, 0);
    QString warning;
    int dialogs = 0;
    // First a code one character too long, which is refused with a message, then a good one.
    _driver->answer_next_modal([&](QWidget *modal) {
        auto *input = qobject_cast<QInputDialog *>(modal);
        // Modals of any other type are left alone.
        if (!input)
            return;
        ++dialogs;
        input->setTextValue(QString(256, QLatin1Char('0')));
        _driver->answer_next_modal([&](QWidget *box) {
            auto *message = qobject_cast<QMessageBox *>(box);
            if (!message)
                return;
            warning = message->text();
            _driver->answer_next_modal([&](QWidget *again) {
                auto *second = qobject_cast<QInputDialog *>(again);
                if (!second)
                    return;
                ++dialogs;
                second->setTextValue(QStringLiteral("0.000"));
                second->accept();
            });
            message->accept();
        });
        input->accept();
    });
    QVERIFY(_driver->click(action(QStringLiteral("Другой формат…"))));
    // Waits in the event loop until both input dialogs have been answered.
    QTRY_COMPARE(dialogs, 2);
    QCOMPARE(warning, QStringLiteral("Код формата длиннее 255 знаков. Сократите его."));
    QCOMPARE(format_of(0, 0), QStringLiteral("0.000"));
    // The refused code leaves no entry; only the accepted 0.000 is recorded.
    QCOMPARE(_driver->history(), QStringList{QStringLiteral("Формат: 0.000")});
}

void TestNumberFormatEditing::copy_and_paste_carry_the_format()
{
    _driver->press(0, 0);
    _driver->type_and_enter(QStringLiteral("16.12.2025"));
    _driver->press(0, 0);
    _driver->key(Qt::Key_C, Qt::ControlModifier);
    // The copied cell goes to the clipboard as text that includes its number_format key.
    QVERIFY(QApplication::clipboard()->text().contains(
        QStringLiteral("\"number_format\": \"dd.mm.yyyy\"")));
    _driver->press(3, 1);
    // Pasting into B4 brings both the stored value and its format.
    _driver->key(Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(_driver->cell_text(3, 1), QStringLiteral("46007"));
    QCOMPARE(format_of(3, 1), QStringLiteral("dd.mm.yyyy"));
    // Undoing the paste leaves B4 with no format.
    _driver->window.undo_stack->undo();
    QCOMPARE(format_of(3, 1), QString());
}

void TestNumberFormatEditing::cells_paint_their_formatted_text_and_colour()
{
    _driver->put(0, 0, QStringLiteral("-5"));
    _driver->put(1, 0, QStringLiteral("2019"));
    _driver->put(2, 0, QStringLiteral("2019"));
    {
        const QSignalBlocker blocker(_driver->sheet());
        _driver->styled(0, 0)->styles.set(CellStyles::number_format_key,
                                          QStringLiteral("0.0;[Red]-0.0"));
        _driver->styled(1, 0)->styles.set(CellStyles::number_format_key, QStringLiteral("@"));
        // A code that cannot be read shows the cell as it is.
        _driver->styled(2, 0)->styles.set(CellStyles::number_format_key, QStringLiteral("0.0\"x"));
    }
    // The probe reads the options the delegate prepares from the sheet's model, without painting
    // anything.
    PaintProbe probe(_driver->sheet());
    const auto option
        = [&](int row) { return probe.option(_driver->sheet()->model()->index(row, 0)); };
    // -5 under 0.0;[Red]-0.0 takes the second section: the text is -5.0, red, and right-aligned
    // like a number.
    QCOMPARE(option(0).text, QStringLiteral("-5.0"));
    QCOMPARE(option(0).palette.color(QPalette::Text), QColor(Qt::red));
    QVERIFY(option(0).displayAlignment & Qt::AlignRight);
    // Text format: the text as it is, at the left like every text.
    QCOMPARE(option(1).text, QStringLiteral("2019"));
    QVERIFY(!(option(1).displayAlignment & Qt::AlignRight));
    // The unreadable code 0.0"x shows the stored 2019 as it is.
    QCOMPARE(option(2).text, QStringLiteral("2019"));
}

void TestNumberFormatEditing::status_bar_shows_sums_as_the_current_cell()
{
    _driver->put(0, 0, QStringLiteral("1000.5"));
    _driver->put(1, 0, QStringLiteral("234"));
    _driver->press(0, 0);
    // The money format is applied to A1:A2, then the same range is selected again before the
    // status bar is read.
    _driver->press(1, 0, Qt::ShiftModifier);
    QVERIFY(_driver->click(action(QStringLiteral("Денежный (₽)"))));
    _driver->press(0, 0);
    _driver->press(1, 0, Qt::ShiftModifier);
    // 1000.5 + 234 = 1234.5, and the sum is shown in the current cell's money format.
    QVERIFY(_driver->window.status_bar->currentMessage().contains(
        QStringLiteral("Сумма: 1\u00a0234.50 ₽")));
}

QTEST_MAIN(TestNumberFormatEditing)
#include "tst_numberformatediting.moc"
