/*
 * Tests the styled cell item, its ordered CellStyles map, and the window helpers that place and
 * paint such items. Each test gets a fresh window and its current sheet from init, and cleanup
 * deletes the window. The item keeps its text, a formula derived from that text, and its styles.
 * _get_or_create_styled_item swaps whatever the cell holds for a styled item without signals or
 * undo entries, and apply_styles turns styles into a font and brushes. A helper runs the same data
 * change on Qt's plain item and on the styled one so that their roles and signals can be compared.
 */
#include "app/advancedgridoraapp.h"
#include "app/sheetwidget.h"
#include "cells/cellstyles.h"
#include "cells/styledformulawidgetitem.h"

#include <QSignalSpy>
#include <QUndoStack>
#include <QtTest>

#include <memory>

// Registers CellStyles with Qt's meta-type system so it can serve as a data column and be read
// back by QFETCH.
Q_DECLARE_METATYPE(CellStyles)

class TestCellItem : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void formula_is_derived_data();
    void formula_is_derived();
    void new_item_has_default_styles_in_order();
    void styles_keep_first_set_order();
    void styles_copies_never_share_changes();
    void styled_item_replaces_empty_cell_silently();
    void styled_item_replaces_plain_item_keeping_text();
    void styled_item_is_returned_unchanged();
    void blocked_signals_stay_blocked();
    void apply_styles_data();
    void apply_styles();
    void changes_report_as_plain_items_do_data();
    void changes_report_as_plain_items_do();
    void formula_cell_is_edited_as_its_formula();

private:
    // Created anew for every test by init and deleted by cleanup.
    AdvancedGridoraApp *_window = nullptr;
    // The window's current sheet, taken in init and not deleted here.
    SheetWidget *_sheet = nullptr;
};

void TestCellItem::init()
{
    _window = new AdvancedGridoraApp;
    _sheet = _window->current_sheet_widget();
}

void TestCellItem::cleanup()
{
    delete _window;
}

void TestCellItem::formula_is_derived_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("formula");

    // The formula is the text trimmed of white space when it then starts with '=', and empty
    // otherwise. text() keeps the untrimmed original.
    QTest::newRow("blanks around a formula") << "  =A1+1  "
                                             << "=A1+1";
    QTest::newRow("plain number") << "5"
                                  << "";
    // A leading quote, or an '=' that is not first, leaves the formula empty.
    QTest::newRow("quote first") << "'A1"
                                 << "";
    QTest::newRow("equals sign later") << "x=1"
                                       << "";
    QTest::newRow("equals alone") << "="
                                  << "=";
    QTest::newRow("tab and line feed around") << "\t=SUM(A1:A3)\n"
                                              << "=SUM(A1:A3)";
    // U+00A0 is trimmed like a blank, so the formula starts at '='.
    QTest::newRow("no-break space is white space") << QString::fromUtf8("\u00A0=1") << "=1";
    QTest::newRow("empty") << ""
                           << "";
}

void TestCellItem::formula_is_derived()
{
    QFETCH(QString, text);
    QFETCH(QString, formula);
    const StyledFormulaWidgetItem item(text);
    QCOMPARE(item.text(), text);
    QCOMPARE(item.formula, formula);
}

void TestCellItem::new_item_has_default_styles_in_order()
{
    const StyledFormulaWidgetItem item;
    const auto &entries = item.styles.entries();
    // A new item starts with four style entries in fixed order: bold and italic false, and both
    // colours null.
    QCOMPARE(entries.size(), 4);
    QCOMPARE(entries[0].key, QStringLiteral("bold"));
    QCOMPARE(entries[0].value, QVariant(false));
    QCOMPARE(entries[1].key, QStringLiteral("italic"));
    QCOMPARE(entries[1].value, QVariant(false));
    QCOMPARE(entries[2].key, QStringLiteral("text_color"));
    QVERIFY(entries[2].value.isNull());
    QCOMPARE(entries[3].key, QStringLiteral("bg_color"));
    QVERIFY(entries[3].value.isNull());
}

void TestCellItem::styles_keep_first_set_order()
{
    // A plain CellStyles starts empty, unlike an item's styles, which start from the defaults.
    CellStyles styles;
    styles.set(QStringLiteral("text_color"), QStringLiteral("#0000ff"));
    styles.set(QStringLiteral("bold"), true);
    // Setting a key again replaces its value but keeps its first position, so the map still has
    // two entries.
    styles.set(QStringLiteral("text_color"), QStringLiteral("#ff0000"));
    QCOMPARE(styles.size(), 2);
    QCOMPARE(styles.entries()[0].key, QStringLiteral("text_color"));
    QCOMPARE(styles.text_color(), QStringLiteral("#ff0000"));
    QCOMPARE(styles.entries()[1].key, QStringLiteral("bold"));
    QVERIFY(styles.bold());
    // Getters give false or an empty string for keys that were never set.
    QVERIFY(!styles.italic());
    QVERIFY(styles.bg_color().isEmpty());
}

void TestCellItem::styles_copies_never_share_changes()
{
    StyledFormulaWidgetItem first;
    StyledFormulaWidgetItem second;
    // Styles are copied by value. Setting bold on the first item changes neither the saved copy,
    // nor the other item, nor the defaults.
    CellStyles saved = first.styles;
    first.styles.set(QStringLiteral("bold"), true);
    QVERIFY(first.styles.bold());
    QVERIFY(!second.styles.bold());
    QVERIFY(!saved.bold());
    QCOMPARE(second.styles, CellStyles::defaults());
    QCOMPARE(CellStyles::defaults().size(), 4);
}

void TestCellItem::styled_item_replaces_empty_cell_silently()
{
    // Creating the item must emit no cellChanged signal and push no undo command.
    QSignalSpy changes(_sheet, &QTableWidget::cellChanged);
    // Row 2, column 3 is empty, so a new item with empty text, an empty formula and default styles
    // fills it.
    StyledFormulaWidgetItem *item = _window->_get_or_create_styled_item(2, 3, _sheet);
    QVERIFY(item);
    QCOMPARE(_sheet->item(2, 3), item);
    QVERIFY(item->text().isEmpty());
    QVERIFY(item->formula.isEmpty());
    QCOMPARE(item->styles, CellStyles::defaults());
    QCOMPARE(changes.count(), 0);
    QCOMPARE(_window->undo_stack->count(), 0);
}

void TestCellItem::styled_item_replaces_plain_item_keeping_text()
{
    {
        // The plain item goes in with signals blocked, so the spy below sees only what the helper
        // emits.
        const QSignalBlocker blocker(_sheet);
        auto *plain = new QTableWidgetItem(QStringLiteral("=SUM(A1:A3)"));
        plain->setFont(QFont(QStringLiteral("Serif"), 30));
        _sheet->setItem(0, 0, plain);
    }
    QSignalSpy changes(_sheet, &QTableWidget::cellChanged);
    StyledFormulaWidgetItem *item = _window->_get_or_create_styled_item(0, 0, _sheet);
    QCOMPARE(_sheet->item(0, 0), item);
    QCOMPARE(item->text(), QStringLiteral("=SUM(A1:A3)"));
    QCOMPARE(item->formula, QStringLiteral("=SUM(A1:A3)"));
    QCOMPARE(item->styles, CellStyles::defaults());
    // Nothing but the text is carried over.
    QVERIFY(item->data(Qt::FontRole).isNull());
    QCOMPARE(changes.count(), 0);
}

void TestCellItem::styled_item_is_returned_unchanged()
{
    // An existing styled item is returned as it is, keeping its text and styles.
    StyledFormulaWidgetItem *first = _window->_get_or_create_styled_item(1, 1, _sheet);
    first->setText(QStringLiteral("x"));
    first->styles.set(QStringLiteral("bold"), true);
    StyledFormulaWidgetItem *again = _window->_get_or_create_styled_item(1, 1, _sheet);
    QCOMPARE(again, first);
    QCOMPARE(again->text(), QStringLiteral("x"));
    QVERIFY(again->styles.bold());
}

void TestCellItem::blocked_signals_stay_blocked()
{
    // The helper must restore the sheet's earlier blocking state rather than unblock it in every
    // case.
    _sheet->blockSignals(true);
    _window->_get_or_create_styled_item(0, 0, _sheet);
    QVERIFY(_sheet->signalsBlocked());
    _sheet->blockSignals(false);
    _window->_get_or_create_styled_item(0, 1, _sheet);
    QVERIFY(!_sheet->signalsBlocked());
}

void TestCellItem::apply_styles_data()
{
    QTest::addColumn<CellStyles>("styles");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<bool>("italic");
    QTest::addColumn<QColor>("foreground");
    QTest::addColumn<QColor>("background");

    // The rows cover a single key, an empty map, hex colours, empty and null colours, and a colour
    // keyword.
    CellStyles only_bold;
    only_bold.set(QStringLiteral("bold"), true);
    CellStyles colours = CellStyles::defaults();
    colours.set(QStringLiteral("italic"), true);
    colours.set(QStringLiteral("text_color"), QStringLiteral("#ff0000"));
    colours.set(QStringLiteral("bg_color"), QStringLiteral("#1e90ff"));
    CellStyles empty_names;
    empty_names.set(QStringLiteral("text_color"), QString(""));
    empty_names.set(QStringLiteral("bg_color"), QVariant());
    CellStyles keyword;
    keyword.set(QStringLiteral("bg_color"), QStringLiteral("yellow"));

    // Without a usable colour, the foreground falls back to black and the background to white.
    QTest::newRow("only bold") << only_bold << true << false << QColor(Qt::black)
                               << QColor(Qt::white);
    QTest::newRow("empty map") << CellStyles() << false << false << QColor(Qt::black)
                               << QColor(Qt::white);
    QTest::newRow("italic and colours")
        << colours << false << true << QColor(255, 0, 0) << QColor(0x1e, 0x90, 0xff);
    QTest::newRow("empty and null colours")
        << empty_names << false << false << QColor(Qt::black) << QColor(Qt::white);
    QTest::newRow("colour keyword")
        << keyword << false << false << QColor(Qt::black) << QColor(Qt::yellow);
}

void TestCellItem::apply_styles()
{
    QFETCH(CellStyles, styles);
    QFETCH(bool, bold);
    QFETCH(bool, italic);
    QFETCH(QColor, foreground);
    QFETCH(QColor, background);

    StyledFormulaWidgetItem item(QStringLiteral("x"));
    // The odd font is set first so the checks below can see which of its attributes survive.
    QFont odd(QStringLiteral("Serif"), 31);
    odd.setUnderline(true);
    item.setFont(odd);
    item.styles = styles;
    _window->apply_styles(&item);
    QCOMPARE(item.font().bold(), bold);
    QCOMPARE(item.font().italic(), italic);
    // Every other attribute of the earlier font is reset to the application's default.
    QVERIFY(!item.font().underline());
    QCOMPARE(item.font().pointSize(), QFont().pointSize());
    QCOMPARE(item.foreground().color(), foreground);
    QCOMPARE(item.background().color(), background);
    // Both brushes are solid, the fallback ones included.
    QCOMPARE(item.foreground().style(), Qt::SolidPattern);
    QCOMPARE(item.background().style(), Qt::SolidPattern);
}

// How a change of an item's data reaches its table: by which role and which signals.
struct ChangeReport
{
    // The item's display, edit and font data, read back after the change.
    QVariant display;
    QVariant edit;
    QVariant font;
    // Count of cellChanged signals from the table.
    int cell_changes = 0;
    // Count of itemChanged signals, counted through a connected lambda.
    int item_changes = 0;
    // Each dataChanged as its cells and roles.
    QStringList data_changes;
};

namespace {
// Runs one change on an item of a fresh table, or on a loose item when `in_table` is false.
ChangeReport report_change(
    QTableWidgetItem *item, bool in_table, bool through_model, int role, const QVariant &value)
{
    // Each call uses a fresh 3x3 table. When in_table is set, the item goes to row 1, column 2 and
    // the table owns it.
    QTableWidget table(3, 3);
    if (in_table)
        table.setItem(1, 2, item);
    QSignalSpy cells(&table, &QTableWidget::cellChanged);
    int items = 0;
    QObject::connect(&table, &QTableWidget::itemChanged, &table,
                     [&items](QTableWidgetItem *) { ++items; });
    QSignalSpy data(table.model(), &QAbstractItemModel::dataChanged);
    // Through the model, the change arrives by the table model's setData at the item's index, the
    // way the editor rows of the data table write it.
    if (through_model)
        table.model()->setData(table.model()->index(1, 2), value, role);
    else
        item->setData(role, value);
    ChangeReport report;
    report.display = item->data(Qt::DisplayRole);
    report.edit = item->data(Qt::EditRole);
    report.font = item->data(Qt::FontRole);
    report.cell_changes = cells.count();
    report.item_changes = items;
    // Each dataChanged becomes one line of corner cells and role numbers, so the order and content
    // of the signals are compared exactly.
    for (const QVariantList &change : data) {
        const auto top_left = change.at(0).value<QModelIndex>();
        const auto bottom_right = change.at(1).value<QModelIndex>();
        QStringList roles;
        for (const int changed : change.at(2).value<QVector<int>>())
            roles.append(QString::number(changed));
        report.data_changes.append(QStringLiteral("%1,%2-%3,%4 roles %5")
                                       .arg(top_left.row())
                                       .arg(top_left.column())
                                       .arg(bottom_right.row())
                                       .arg(bottom_right.column())
                                       .arg(roles.join(QLatin1Char(' '))));
    }
    // A loose item has no table to own it, so it is freed here after its data have been read.
    if (!in_table)
        delete item;
    return report;
}
} // namespace

void TestCellItem::changes_report_as_plain_items_do_data()
{
    QTest::addColumn<QString>("initial");
    QTest::addColumn<bool>("in_table");
    QTest::addColumn<bool>("through_model");
    QTest::addColumn<int>("role");
    QTest::addColumn<QVariant>("value");

    const QVariant text(QStringLiteral("новый"));
    QTest::newRow("new text") << "старый" << true << false << int(Qt::DisplayRole) << text;
    QTest::newRow("new text as the editor writes it")
        << "старый" << true << true << int(Qt::EditRole) << text;
    // Setting the text it already has checks that both items either stay silent or report the
    // change the same way.
    QTest::newRow("same text") << "новый" << true << false << int(Qt::DisplayRole) << text;
    QTest::newRow("same text through the model")
        << "новый" << true << true << int(Qt::EditRole) << text;
    // A null initial text against an empty-string value checks that both items treat null and
    // empty alike.
    QTest::newRow("empty over null")
        << QString() << true << false << int(Qt::DisplayRole) << QVariant(QString(""));
    QTest::newRow("cleared") << "x" << true << false << int(Qt::EditRole) << QVariant();
    QTest::newRow("a number") << "1" << true << false << int(Qt::DisplayRole) << QVariant(2);
    QTest::newRow("font") << "x" << true << false << int(Qt::FontRole)
                          << QVariant(QFont(QStringLiteral("Serif"), 20));
    // Outside a table no signals reach the spies, so only the item's own data are compared.
    QTest::newRow("loose item") << "x" << false << false << int(Qt::DisplayRole) << text;
}

// The cell item keeps its text itself: for every other party it must behave as Qt's own item.
void TestCellItem::changes_report_as_plain_items_do()
{
    QFETCH(QString, initial);
    QFETCH(bool, in_table);
    QFETCH(bool, through_model);
    QFETCH(int, role);
    QFETCH(QVariant, value);

    const ChangeReport plain
        = report_change(new QTableWidgetItem(initial), in_table, through_model, role, value);
    const ChangeReport styled
        = report_change(new StyledFormulaWidgetItem(initial), in_table, through_model, role, value);
    QCOMPARE(styled.display.toString(), plain.display.toString());
    // Display data are compared both as text and for null-ness, so an empty string and a null
    // value are not taken as equal.
    QCOMPARE(styled.display.isNull(), plain.display.isNull());
    QCOMPARE(styled.edit.toString(), plain.edit.toString());
    QCOMPARE(styled.font, plain.font);
    QCOMPARE(styled.cell_changes, plain.cell_changes);
    QCOMPARE(styled.item_changes, plain.item_changes);
    QCOMPARE(styled.data_changes, plain.data_changes);
}

void TestCellItem::formula_cell_is_edited_as_its_formula()
{
    StyledFormulaWidgetItem *item = _window->_get_or_create_styled_item(0, 0, _sheet);
    {
        // With signals blocked, the formula is stored and then the shown text is replaced by the
        // value 2.
        const QSignalBlocker blocker(_sheet);
        item->setText(QStringLiteral("=1+1"));
        item->formula = QStringLiteral("=1+1");
        item->setText(QStringLiteral("2"));
    }
    QCOMPARE(item->text(), QStringLiteral("2"));
    QCOMPARE(item->shown_text(), QStringLiteral("2"));
    // The model shows the value 2 but hands the formula out through EditRole, so editing starts
    // from =1+1.
    QCOMPARE(_sheet->model()->index(0, 0).data(Qt::DisplayRole).toString(), QStringLiteral("2"));
    QCOMPARE(_sheet->model()->index(0, 0).data(Qt::EditRole).toString(), QStringLiteral("=1+1"));
    // A copy is a cell item of its own with the same text, formula and styles.
    std::unique_ptr<QTableWidgetItem> copy(item->clone());
    // clone must return the styled type, not a plain item. The unique_ptr frees the copy, since no
    // table owns it.
    auto *styled = dynamic_cast<StyledFormulaWidgetItem *>(copy.get());
    QVERIFY(styled);
    QCOMPARE(styled->text(), QStringLiteral("2"));
    QCOMPARE(styled->formula, QStringLiteral("=1+1"));
    QCOMPARE(styled->styles, item->styles);
}

QTEST_MAIN(TestCellItem)
#include "tst_cellitem.moc"
