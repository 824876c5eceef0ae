/*
 * Checks `RowSorter::order` on one- and two-column tables of plain text cells, then sorts a block
 * on a live sheet through the sort dialog driven by `EditingDriver`. The order tests turn the
 * returned row indices back into texts and compare them with expected lists. The dialog test fills
 * a header and three data rows that hold formulas, and answers the modal by picking the second
 * column entry and the second direction entry. It then triggers the menu action and checks the
 * moved values, the rewritten formulas, an outside reference that stays put, one history entry and
 * undo. The modal answer is registered before the action is triggered, because the
 * `header_guessed` check right after `trigger()` relies on the callback having run during it.
 */
#include "editingdriver.h"

#include "app/advancedgridoraapp.h"
#include "app/rowsorter.h"
#include "app/sheetwidget.h"
#include "app/sortdialog.h"
#include "support/cellnames.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QtTest>

using test_support::at;

// Sorting rows: the order of values (Russian collation, numbers, empty cells, directions, several
// keys), and "Данные → Сортировка…" on a sheet, answered as the user answers it.
class TestSort : public QObject
{
    Q_OBJECT

private slots:
    void values_sort_as_spreadsheets_sort_them_data();
    void values_sort_as_spreadsheets_sort_them();
    void later_keys_order_rows_the_earlier_keys_leave_equal();
    void the_dialog_sorts_the_block_around_the_cell();
};

namespace {

// Each value becomes a row with a single record whose second field is an empty string and whose
// styles are default-constructed, so only the text can decide the order.
QVector<QVector<CellRecord>> one_column(const QStringList &values)
{
    QVector<QVector<CellRecord>> rows;
    for (const QString &value : values)
        rows.append({CellRecord{value, QString(), CellStyles()}});
    return rows;
}

// Renders each row named by `order` as its cell texts joined with '|'; for example, the row
// {"Омск", "7"} becomes "Омск|7". Every index in `order` must be valid for `rows`, since
// `rows[index]` is not checked.
QStringList in_order(const QVector<QVector<CellRecord>> &rows, const QVector<int> &order)
{
    QStringList out;
    for (const int index : order) {
        QStringList cells;
        for (const CellRecord &record : rows[index])
            cells.append(record.text);
        out.append(cells.join(QLatin1Char('|')));
    }
    return out;
}

} // namespace

void TestSort::values_sort_as_spreadsheets_sort_them_data()
{
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<bool>("ascending");
    QTest::addColumn<QStringList>("sorted");

    // Case is ignored, and Ё/ё falls between the Е-words and Ж: "Ель" precedes "ёж", and "Ёлка"
    // precedes "Жук".
    QTest::newRow("Ё after Е, before Ж")
        << QStringList{"ёж", "Ель", "ежик", "Жук", "еда", "Ёлка", "яма", "Аист"} << true
        << QStringList{"Аист", "еда", "ежик", "Ель", "ёж", "Ёлка", "Жук", "яма"};
    // The numbers -1.5, 2 and 10 come first in numeric order, then the letters, and the empty text
    // goes to the very end.
    QTest::newRow("numbers before texts, empty cells last")
        << QStringList{"б", "10", "", "2", "а", "-1.5"} << true
        << QStringList{"-1.5", "2", "10", "а", "б", ""};
    // Descending reverses both numbers and texts, so the texts now lead, but the empty cell stays
    // last; emptiness is therefore not treated as the lowest value.
    QTest::newRow("descending, empty cells still last")
        << QStringList{"б", "10", "", "2", "а", "-1.5"} << false
        << QStringList{"б", "а", "10", "2", "-1.5", ""};
    // "A" and "a" compare equal and keep their input order, as do "b" and "B", so the sort must be
    // stable.
    QTest::newRow("letter case aside, equal rows keep their order")
        << QStringList{"b", "A", "a", "B"} << true << QStringList{"A", "a", "b", "B"};
    // "1e3" is read as 1000 and lands after 100, while "10.5" lands between 9 and 100; as plain
    // text, "1e3" and "100" would both precede "9".
    QTest::newRow("numbers by value, not by text")
        << QStringList{"100", "9", "10.5", "1e3"} << true << QStringList{"9", "10.5", "100", "1e3"};
}

void TestSort::values_sort_as_spreadsheets_sort_them()
{
    QFETCH(QStringList, values);
    QFETCH(bool, ascending);
    QFETCH(QStringList, sorted);
    const QVector<QVector<CellRecord>> rows = one_column(values);
    // One key is passed, column 0 with the fetched direction, and the result is a list of row
    // indices rather than the rows themselves.
    QCOMPARE(in_order(rows, RowSorter::order(rows, {{0, ascending}})), sorted);
}

void TestSort::later_keys_order_rows_the_earlier_keys_leave_equal()
{
    QVector<QVector<CellRecord>> rows;
    const QStringList cities{"Тверь", "Омск", "Тверь", "Омск", "Тверь"};
    const QStringList sums{"5", "7", "20", "1", "12"};
    for (int i = 0; i < cities.size(); ++i)
        rows.append({CellRecord{cities[i], {}, {}}, CellRecord{sums[i], {}, {}}});
    // The city column sorts ascending and the sum column descending within each city. The sums
    // compare as numbers, so Тверь gives 20, 12, 5, where as text "5" would rank above "20".
    QCOMPARE(in_order(rows, RowSorter::order(rows, {{0, true}, {1, false}})),
             (QStringList{"Омск|7", "Омск|1", "Тверь|20", "Тверь|12", "Тверь|5"}));
}

void TestSort::the_dialog_sorts_the_block_around_the_cell()
{
    EditingDriver d;
    QVERIFY(d.shown());
    // A header over three rows, with a formula in each row reading its own row, and a cell
    // outside the block that reads into it.
    const QStringList names{"Иван", "Пётр", "Анна"};
    const QStringList sums{"30", "10", "20"};
    d.put(0, 0, QStringLiteral("Имя"));
    d.put(0, 1, QStringLiteral("Сумма"));
    for (int i = 0; i < 3; ++i) {
        d.put(i + 1, 0, names[i]);
        d.put(i + 1, 1, sums[i]);
        // Sheet row i+1 is spreadsheet row i+2, so each formula doubles the sum on its own row;
        // for example, row 1 reads B2.
        d.put(i + 1, 2, QStringLiteral("=B%1*2").arg(i + 2));
    }
    // Reads B2, the first data row, from a row outside the block.
    d.put(6, 0, QStringLiteral("=B2"));
    // The current cell sits inside the data rows, and the dialog is expected to take in the
    // surrounding block of rows 0 to 3, header included.
    d.press(2, 0);

    bool header_guessed = false;
    d.answer_next_modal([&](QWidget *modal) {
        auto *dialog = qobject_cast<SortDialog *>(modal);
        QVERIFY(dialog);
        // The dialog's only check box tells whether it took the first row as a header; it is read
        // before anything is changed.
        header_guessed = dialog->findChild<QCheckBox *>()->isChecked();
        const auto combos = dialog->findChildren<QComboBox *>();
        QCOMPARE(combos.size(), 2);
        // By "Сумма", descending: the header's text names the column.
        QComboBox *column = combos.at(0);
        QComboBox *direction = combos.at(1);
        // Item 1 of the column box carries the header's text, so one Down press from item 0 picks
        // "Сумма". One Down press in the direction box moves to its second entry.
        QCOMPARE(column->itemText(1), QStringLiteral("Сумма"));
        column->setFocus();
        QTest::keyClick(column, Qt::Key_Down);
        direction->setFocus();
        QTest::keyClick(direction, Qt::Key_Down);
        const auto buttons = dialog->findChildren<QPushButton *>();
        for (QPushButton *button : buttons) {
            // Every push button whose text matches is clicked.
            if (button->text() == QStringLiteral("Сортировать"))
                QTest::mouseClick(button, Qt::LeftButton);
        }
    });
    QAction *sort = nullptr;
    // Finds the menu action by its visible text; if several match, the last one is used.
    for (QAction *action : d.window.findChildren<QAction *>()) {
        if (action->text() == QStringLiteral("Сортировка…"))
            sort = action;
    }
    QVERIFY(sort);
    sort->trigger();
    QVERIFY(header_guessed);

    const auto column_texts = [&d](int col) {
        QStringList texts;
        for (int row = 0; row < 4; ++row)
            texts.append(d.cell_text(row, col));
        return texts;
    };
    // The header stays on top, and the rows follow the sums 30, 20, 10.
    QCOMPARE(column_texts(0), (QStringList{"Имя", "Иван", "Анна", "Пётр"}));
    QCOMPARE(column_texts(1), (QStringList{"Сумма", "30", "20", "10"}));
    // Each formula went with its row and still reads it.
    QCOMPARE(column_texts(2), (QStringList{"", "60", "40", "20"}));
    // Анна is now on sheet row 2, which is spreadsheet row 3, so its formula was rewritten to read
    // B3.
    QCOMPARE(d.cell_formula(2, 2), QStringLiteral("=B3*2"));
    // A cell outside the block reads the place, not the row that was there.
    QCOMPARE(d.cell_formula(6, 0), QStringLiteral("=B2"));
    // The whole sort is a single undo step named "Сортировка".
    QCOMPARE(d.history(), QStringList{QStringLiteral("Сортировка")});

    d.window.undo_stack->undo();
    // One undo restores the original order and the formula values that go with it.
    QCOMPARE(column_texts(0), (QStringList{"Имя", "Иван", "Пётр", "Анна"}));
    QCOMPARE(column_texts(2), (QStringList{"", "60", "20", "40"}));
    d.window.undo_stack->setClean();
}

QTEST_MAIN(TestSort)
#include "tst_sort.moc"
