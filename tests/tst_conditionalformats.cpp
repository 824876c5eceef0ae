/*
 * Tests conditional formatting rules through the layers that carry them. These are the xlsx
 * reader, a save compared against an external Python reader's JSON, and the xlsx writer.
 * ConditionalLook computes each cell's fill, font, bar and icon. ConditionalRulesMove and the
 * undoable insert and delete commands shift rules with rows and columns, and the .xls reader is
 * covered too. Rules travel as SheetLayout::ConditionalRule values in a SheetLayout, which
 * SheetLayoutView::apply puts on a sheet and the readers return per sheet. init builds a new
 * window and temporary folder before each slot, and cleanup deletes the window.
 */
#include "app/advancedgridoraapp.h"
#include "app/conditionallook.h"
#include "app/conditionalrulesmove.h"
#include "app/sheetlayoutview.h"
#include "app/sheetwidget.h"
#include "app/workbookfiles.h"
#include "editing/insertdeletecolumnscommand.h"
#include "editing/insertdeleterowscommand.h"
#include "files/xlsreader.h"
#include "files/xlsxerror.h"
#include "files/xlsxlayoutwriter.h"
#include "files/xlsxreader.h"
#include "files/xlsxwriter.h"
#include "sheettesthelpers.h"
#include "support/openpyxlreader.h"
#include "support/testfiles.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// Registers the rule list as a metatype, which QTest::addColumn and QFETCH need for the
// data-driven look test.
Q_DECLARE_METATYPE(QVector<SheetLayout::ConditionalRule>)

namespace {
QString rules_fixture(const QString &name)
{
    // The fixtures live in the source tree's condfmt folder, which also holds read_rules.py.
    return test_support::source_file(QStringLiteral("tests/data/xlsx/condfmt/") + name);
}

// The rules of each sheet as openpyxl reads them, or a null object with the reason in `missing`.
QJsonObject openpyxl_rules(const QString &path, QString *missing)
{
    // Runs read_rules.py with the interpreter named by GRIDORA_PYTHON on path, and returns its
    // JSON output keyed by sheet.
    return test_support::script_json(QStringLiteral(GRIDORA_PYTHON),
                                     rules_fixture(QStringLiteral("read_rules.py")), path, missing);
}

QByteArray compact(const QJsonValue &value)
{
    // QJsonDocument holds only an array or an object, so a single value is wrapped in a
    // one-element array before being written on one line for failure messages.
    return QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
}

const SheetLayout::ConditionalRule *
rule_of(const SheetLayout &layout, const QString &ranges, const QString &type, int nth = 0)
{
    // Ranges are compared as whole strings, so they must be written exactly as stored. nth counts
    // down only on rules that already match, because && stops before it otherwise; nth 1 skips the
    // first match and returns the second. The pointer points into layout and is null when there
    // are too few matches.
    for (const SheetLayout::ConditionalRule &rule : layout.conditional_rules)
        if (rule.ranges == ranges && rule.type == type && nth-- == 0)
            return &rule;
    return nullptr;
}
} // namespace

// Slots that open, save or show sheets use the window built by init; the others work on layouts
// and files alone.
class TestConditionalFormats : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void reads_every_attribute_of_every_kind();
    void round_trip_keeps_every_rule_data();
    void round_trip_keeps_every_rule();
    void kinds_the_library_lacks_are_written_as_read();

    void looks_follow_values_and_priorities_data();
    void looks_follow_values_and_priorities();
    void scales_bars_and_icons_follow_the_range();
    void a_typed_value_repaints_the_range();

    void rules_follow_inserted_and_deleted_lines_data();
    void rules_follow_inserted_and_deleted_lines();
    void row_and_column_commands_move_rules_and_undo();

    void xls_notes_and_rules_read_as_libreoffice_reads_them();
    void xls_objects_cut_short_or_broken_are_left_out();

private:
    // Owned by the test, then deleted and cleared in cleanup after each slot.
    AdvancedGridoraApp *_window = nullptr;
    // Replaced by each init; the previous folder goes away with its files when the old object is
    // destroyed.
    std::unique_ptr<QTemporaryDir> _dir;
};

void TestConditionalFormats::init()
{
    _window = new AdvancedGridoraApp;
    _window->resize(900, 600);
    _dir = std::make_unique<QTemporaryDir>();
}

void TestConditionalFormats::cleanup()
{
    delete _window;
    _window = nullptr;
}

void TestConditionalFormats::reads_every_attribute_of_every_kind()
{
    // The fixture holds 27 rules on its first sheet. Rules are looked up by range and type rather
    // than by position.
    const WorkbookData workbook = XlsxReader::read(rules_fixture("openpyxl_rules.xlsx"));
    const SheetLayout &layout = workbook.sheets.at(0).layout;
    QCOMPARE(layout.conditional_rules.size(), 27);

    // The second cellIs rule on A1:A10 keeps its second formula, italic font and border edges; the
    // third keeps underline and strike.
    const auto *between = rule_of(layout, "A1:A10", "cellIs", 1);
    QVERIFY(between);
    QCOMPARE(between->formula2, QString("4"));
    QVERIFY(between->italic);
    QCOMPARE(between->left_edge.style, QString("thin"));
    QCOMPARE(between->bottom_edge.color, QString("00B050"));
    const auto *equal = rule_of(layout, "A1:A10", "cellIs", 2);
    QCOMPARE(equal->underline, QString("single"));
    QVERIFY(equal->strike);
    // Two ranges in one rule are held as one space-separated string.
    QCOMPARE(rule_of(layout, "B1:B5 B7:B10", "expression")->number_format, QString("0.00%"));
    QVERIFY(rule_of(layout, "A1:A10", "cellIs")->stop);

    // The second top10 rule on C1:C10 has rank 20, counted as a percentage from the bottom.
    const auto *bottom = rule_of(layout, "C1:C10", "top10", 1);
    QCOMPARE(bottom->rank, 20);
    QVERIFY(bottom->percent && bottom->bottom);
    // The second aboveAverage rule on F1:F10 is a below-or-equal rule; the third carries a
    // standard deviation of 1.
    const auto *below = rule_of(layout, "F1:F10", "aboveAverage", 1);
    QVERIFY(!below->above_average && below->equal_average);
    QCOMPARE(rule_of(layout, "F1:F10", "aboveAverage", 2)->std_dev, 1);
    QCOMPARE(rule_of(layout, "D1:D10", "beginsWith")->text, QString("год"));
    QCOMPARE(rule_of(layout, "E1:E10", "timePeriod", 1)->time_period, QString("last7Days"));

    // On this three-point colour scale, thresholds and colours are kept index by index, with
    // colours as eight-digit hex.
    const auto *scale = rule_of(layout, "J1:J10", "colorScale");
    QCOMPARE(scale->thresholds.size(), 3);
    QCOMPARE(scale->thresholds.at(1).type, QString("percentile"));
    QCOMPARE(scale->thresholds.at(1).value, QString("50"));
    QCOMPARE(scale->colors, QStringList({"FF5A8AC6", "FFFCFCFF", "FFF8696B"}));
    const auto *bar = rule_of(layout, "L1:L10", "dataBar");
    QCOMPARE(bar->min_length, 5);
    QCOMPARE(bar->max_length, 95);
    QVERIFY(!bar->show_value);
    QCOMPARE(bar->colors, QStringList({"FF63BE7B"}));
    QCOMPARE(rule_of(layout, "K1:K10", "dataBar")->min_length, -1);
    // The icon set's thresholds keep their gte flag, and the last one's value is a cell reference
    // rather than a number.
    const auto *icons = rule_of(layout, "N1:N10", "iconSet");
    QCOMPARE(icons->icon_set, QString("5Quarters"));
    QVERIFY(icons->reverse && !icons->show_value);
    QCOMPARE(icons->thresholds.size(), 5);
    QVERIFY(!icons->thresholds.at(2).gte);
    QCOMPARE(icons->thresholds.at(4).value, QString("$A$8"));
}

void TestConditionalFormats::round_trip_keeps_every_rule_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::newRow("openpyxl") << "openpyxl_rules.xlsx";
    QTest::newRow("LibreOffice") << "libreoffice_rules.xlsx";
}

// Skips when the Python reader cannot run, which is signalled by missing being set. Otherwise it
// opens the fixture, saves it in the temporary folder, and compares the JSON of both files sheet
// by sheet and rule by rule in order.
void TestConditionalFormats::round_trip_keeps_every_rule()
{
    QFETCH(QString, fixture);
    const QString source = rules_fixture(fixture);
    QString missing;
    const QJsonObject before = openpyxl_rules(source, &missing);
    if (!missing.isEmpty())
        QSKIP(qPrintable(missing));
    QString failure;
    QVERIFY2(WorkbookFiles::open_quietly(*_window, source, &failure), qPrintable(failure));
    const QString saved = _dir->filePath(QStringLiteral("saved.xlsx"));
    QVERIFY2(WorkbookFiles::save_quietly(*_window, saved, &failure), qPrintable(failure));
    const QJsonObject after = openpyxl_rules(saved, &missing);
    // Both files must have the same sheet names before any rules are compared.
    QCOMPARE(after.keys(), before.keys());
    for (const QString &sheet : before.keys()) {
        const QJsonArray was = before.value(sheet).toArray();
        const QJsonArray is = after.value(sheet).toArray();
        QCOMPARE(is.size(), was.size());
        for (int index = 0; index < was.size(); ++index) {
            QJsonObject one = was.at(index).toObject();
            QJsonObject other = is.at(index).toObject();
            // LibreOffice leaves out the formula a period is evaluated by; the saved rule has
            // the one other programs write.
            if (one.value("type") == "timePeriod" && one.value("formula").toArray().isEmpty()) {
                // When the source has no period formula, the saved rule must have one. It is then
                // replaced by the source's empty one, so the remaining fields still compare.
                QVERIFY(!other.value("formula").toArray().isEmpty());
                other.insert("formula", one.value("formula"));
            }
            // On a mismatch, both rules are printed as one-line JSON.
            QVERIFY2(one == other,
                     qPrintable(sheet + ": " + compact(one) + "\nbecame " + compact(other)));
        }
    }
}

void TestConditionalFormats::kinds_the_library_lacks_are_written_as_read()
{
    // An icon set of a later version, a colour scale led by a formula, a rule kind nobody
    // knows yet and a priority far from 1 all come back as they were.
    SheetLayout layout;
    SheetLayout::ConditionalRule stars;
    stars.ranges = QStringLiteral("A1:A5");
    stars.type = QStringLiteral("iconSet");
    stars.icon_set = QStringLiteral("3Stars");
    stars.priority = 7;
    // Each threshold is given as a type, a value and the flag read back as gte.
    stars.thresholds = {{"percent", "0", true}, {"percentile", "40", false}, {"num", "4", true}};
    SheetLayout::ConditionalRule scale;
    scale.ranges = QStringLiteral("B1:B5 D1:D5");
    scale.type = QStringLiteral("colorScale");
    scale.priority = 3;
    // A max threshold has no value, so an empty string is given.
    scale.thresholds = {{"formula", "$C$1*2", true}, {"max", QString(), true}};
    scale.colors = QStringList{"FF112233", "FFAABBCC"};
    SheetLayout::ConditionalRule unknown;
    unknown.ranges = QStringLiteral("C1:C5");
    unknown.type = QStringLiteral("futureKind");
    unknown.priority = 12;
    unknown.formula = QStringLiteral("C1<>\"\"");
    unknown.fill_color = QStringLiteral("FFEB9C");
    layout.conditional_rules = {stars, scale, unknown};

    const QString path = _dir->filePath(QStringLiteral("rules.xlsx"));
    {
        // The writer gets the sheet list, a sheet, its layout and one cell, and is closed inside
        // its block before the file is read back.
        XlsxWriter writer(path, {QStringLiteral("Лист1")});
        writer.add_sheet(QStringLiteral("Лист1"));
        writer.set_layout(layout);
        writer.write_text(0, 0, QStringLiteral("x"));
        writer.close();
    }
    const QVector<SheetLayout::ConditionalRule> rules
        = XlsxLayoutWriter::rules_in_order(XlsxReader::read(path).sheets.at(0).layout);
    // Priorities 7, 3 and 12 were listed as stars, scale, unknown, and come back ordered 3, 7, 12.
    // So the colour scale comes first, and the unknown kind comes last with its formula, fill and
    // priority intact.
    QCOMPARE(rules.size(), 3);
    const SheetLayout::ConditionalRule &first = rules.at(0);
    QCOMPARE(first.ranges, scale.ranges);
    QCOMPARE(first.priority, 3);
    QCOMPARE(first.thresholds.at(0).type, QString("formula"));
    QCOMPARE(first.thresholds.at(0).value, QString("$C$1*2"));
    QCOMPARE(first.colors, scale.colors);
    const SheetLayout::ConditionalRule &second = rules.at(1);
    QCOMPARE(second.icon_set, QString("3Stars"));
    QCOMPARE(second.priority, 7);
    QCOMPARE(second.thresholds.size(), 3);
    QCOMPARE(second.thresholds.at(1).type, QString("percentile"));
    QVERIFY(!second.thresholds.at(1).gte);
    const SheetLayout::ConditionalRule &third = rules.at(2);
    QCOMPARE(third.type, QString("futureKind"));
    QCOMPARE(third.formula, unknown.formula);
    QCOMPARE(third.fill_color, QString("FFEB9C"));
    QCOMPARE(third.priority, 12);
}

namespace {
SheetLayout::ConditionalRule made_rule(const QString &ranges, const QString &type, int priority)
{
    SheetLayout::ConditionalRule rule;
    rule.ranges = ranges;
    rule.type = type;
    rule.priority = priority;
    return rule;
}

// A sheet of the window with these values in A1, A2, ... and these rules.
SheetWidget *ruled_sheet(AdvancedGridoraApp *window,
                         const QStringList &values,
                         const QVector<SheetLayout::ConditionalRule> &rules)
{
    // Values go into column A from row 0. Empty strings are skipped so those cells stay empty,
    // which the blank and average rules rely on.
    SheetWidget *sheet = window->current_sheet_widget();
    for (int row = 0; row < values.size(); ++row)
        if (!values.at(row).isEmpty())
            sheet_test::put(sheet, CellAddress::name(row, 0), values.at(row));
    SheetLayout layout;
    layout.conditional_rules = rules;
    // The layout, holding only the rules, is applied after the values are in.
    SheetLayoutView::apply(sheet, layout);
    return sheet;
}
} // namespace

void TestConditionalFormats::looks_follow_values_and_priorities_data()
{
    // The rules, in the order of their priority, and which cells of A1:A6 each colours.
    QTest::addColumn<QVector<SheetLayout::ConditionalRule>>("rules");
    QTest::addColumn<QString>("filled");
    QTest::addColumn<QString>("bold");
    // above fills cells greater than 4. between, given its bounds as 10 then -5, bolds cells from
    // -5 to 10.
    auto above = made_rule("A1:A6", "cellIs", 1);
    above.operator_name = "greaterThan";
    above.formula = "4";
    above.fill_color = "FFC7CE";
    auto between = made_rule("A1:A6", "cellIs", 2);
    between.operator_name = "between";
    between.formula = "10";
    between.formula2 = "-5";
    between.bold = true;
    // The values are 5, 12, -3, text, empty and 12. above fills 5, 12, the text and the last 12
    // (xx.x.x); between bolds 5, -3 and the empty cell (x.x.x). Bold strings are one shorter, so
    // the last row's bold goes unchecked.
    QTest::newRow("values, both apply")
        << QVector<SheetLayout::ConditionalRule>{above, between} << "xx.x.x"
        << "x.x.x";
    // ("x" where a cell shows the rule's look.) A text is more than any number, and an empty
    // cell counts as 0, as in every spreadsheet.
    auto stopping = above;
    stopping.stop = true;
    // With stop on the first rule, cells it fills get nothing from the second, so only -3 and the
    // empty cell stay bold.
    QTest::newRow("the first stops the second")
        << QVector<SheetLayout::ConditionalRule>{stopping, between} << "xx.x.x"
        << "..x.x";

    // Relative to each cell: A1 compares itself with the cell below it.
    auto expression = made_rule("A1:A5", "expression", 1);
    expression.formula = "A1<A2";
    expression.fill_color = "C6EFCE";
    // A1<A2 is shifted per row. 5<12 fills A1; -3 is below the text in A4, so A3 fills; the empty
    // A5 counts as 0 and is below 12. A6 lies outside A1:A5.
    QTest::newRow("expression moved to each cell")
        << QVector<SheetLayout::ConditionalRule>{expression} << "x.x.x."
        << ".....";

    auto text = made_rule("A1:A6", "containsText", 1);
    // The search word is upper case yet matches the lower-case text in A4.
    text.text = "ГОД";
    text.fill_color = "C6EFCE";
    auto blank = made_rule("A1:A6", "containsBlanks", 2);
    blank.bold = true;
    blank.fill_color = "D9D9D9";
    // A4 fills for the text, and A5 fills grey and turns bold as the only blank cell.
    QTest::newRow("text and blanks")
        << QVector<SheetLayout::ConditionalRule>{text, blank} << "...xx."
        << "....x";

    auto top = made_rule("A1:A6", "top10", 1);
    top.rank = 1;
    top.fill_color = "C6EFCE";
    auto below = made_rule("A1:A6", "aboveAverage", 2);
    below.above_average = false;
    below.bold = true;
    // Rank 1 fills both cells holding 12, the largest value. 5 and -3 lie below the average of the
    // numbers and are bolded, while the text and empty cells are not.
    QTest::newRow("the largest, and below the average")
        << QVector<SheetLayout::ConditionalRule>{top, below} << ".x...x"
        << "x.x..";

    auto twice = made_rule("A1:A6", "duplicateValues", 1);
    twice.fill_color = "FFEB9C";
    // Only 12 occurs twice, in A2 and A6.
    QTest::newRow("repeated values") << QVector<SheetLayout::ConditionalRule>{twice} << ".x...x"
                                     << ".....";
}

void TestConditionalFormats::looks_follow_values_and_priorities()
{
    QFETCH(QVector<SheetLayout::ConditionalRule>, rules);
    QFETCH(QString, filled);
    QFETCH(QString, bold);
    // Each position in the strings lines up with A1 to A6; bold is checked only as far as its
    // string goes.
    SheetWidget *sheet = ruled_sheet(_window, {"5", "12", "-3", "да, годно", "", "12"}, rules);
    ConditionalLook *looks = ConditionalLook::find(sheet);
    QVERIFY(looks);
    for (int row = 0; row < filled.size(); ++row) {
        const ConditionalLook::Look &look = looks->look(row, 0);
        QVERIFY2(look.fill.isValid() == (filled.at(row) == 'x'), qPrintable(QString::number(row)));
        if (row < bold.size())
            QVERIFY2(look.bold == (bold.at(row) == 'x'), qPrintable(QString::number(row)));
    }
    // Cells outside every range keep their own look.
    QVERIFY(!looks->look(0, 1).any());
}

void TestConditionalFormats::scales_bars_and_icons_follow_the_range()
{
    auto scale = made_rule("A1:A5", "colorScale", 1);
    // The scale is red at the minimum 0, white at the 50th percentile (20 for values 0 to 40) and
    // blue at the maximum 40.
    scale.thresholds
        = {{"min", QString(), true}, {"percentile", "50", true}, {"max", QString(), true}};
    scale.colors = QStringList{"FFFF0000", "FFFFFFFF", "FF0000FF"};
    auto bar = made_rule("A1:A5", "dataBar", 2);
    // The bar runs from the number 0 to the maximum 40 with lengths 0 to 100 percent, so the value
    // 10 gives 0.25.
    bar.thresholds = {{"num", "0", true}, {"max", QString(), true}};
    bar.colors = QStringList{"FF638EC6"};
    bar.min_length = 0;
    bar.max_length = 100;
    auto icons = made_rule("A1:A5", "iconSet", 3);
    icons.icon_set = "3Arrows";
    // The arrows switch at 0 percent and 50 percent of the range, that is at 0 and 20. The last
    // threshold asks for strictly more than 40.
    icons.thresholds = {{"percent", "0", true}, {"percent", "50", true}, {"num", "40", false}};
    icons.show_value = false;
    SheetWidget *sheet = ruled_sheet(_window, {"0", "10", "20", "30", "40"}, {scale, bar, icons});
    ConditionalLook *looks = ConditionalLook::find(sheet);
    QCOMPARE(looks->look(0, 0).fill, QColor(Qt::red));
    QCOMPARE(looks->look(2, 0).fill, QColor(Qt::white));
    QCOMPARE(looks->look(4, 0).fill, QColor(Qt::blue));
    // Halfway between the middle and the top: halfway from white to blue.
    const QColor quarter = looks->look(3, 0).fill;
    // 30 is halfway from 20 to 40, so red falls from 255 to about 128, within 1, while blue stays
    // 255.
    QVERIFY(std::abs(quarter.red() - 128) <= 1 && quarter.blue() == 255);
    QCOMPARE(looks->look(0, 0).bar, 0.0);
    QCOMPARE(looks->look(1, 0).bar, 0.25);
    QCOMPARE(looks->look(4, 0).bar, 1.0);
    QCOMPARE(looks->look(1, 0).bar_color, QColor(0x63, 0x8e, 0xc6));
    // 40 is not above 40: the middle icon; 20 is half the way: the middle one already.
    QCOMPARE(looks->look(0, 0).icon, 0);
    QCOMPARE(looks->look(1, 0).icon, 0);
    QCOMPARE(looks->look(2, 0).icon, 1);
    QCOMPARE(looks->look(4, 0).icon, 1);
    // icons is the number of icons in the set; hide_value follows from show_value being false.
    QCOMPARE(looks->look(4, 0).icons, 3);
    QVERIFY(looks->look(4, 0).hide_value);
}

void TestConditionalFormats::a_typed_value_repaints_the_range()
{
    // A two-colour scale: typing a new largest value turns the old largest cell from blue.
    auto scale = made_rule("A1:A3", "colorScale", 1);
    scale.thresholds = {{"min", QString(), true}, {"max", QString(), true}};
    scale.colors = QStringList{"FFFFFFFF", "FF0000FF"};
    // The window must be shown and exposed before the viewport can be grabbed as an image.
    _window->show();
    QVERIFY(QTest::qWaitForWindowExposed(_window));
    SheetWidget *sheet = ruled_sheet(_window, {"1", "2", "3"}, {scale});
    // Grabs the whole viewport on each call and reads one pixel, 4 pixels inside the cell's left
    // edge at mid height.
    const auto pixel = [sheet](int row) {
        const QRect cell = sheet->visualRect(sheet->model()->index(row, 0));
        // Left of the number, which stands at the right.
        return sheet->viewport()->grab().toImage().pixelColor(cell.left() + 4, cell.center().y());
    };
    // Before the edit, 3 is the largest value, so A3 is pure blue.
    QCOMPARE(pixel(2), QColor(Qt::blue));
    sheet->setCurrentCell(1, 0);
    sheet->setFocus();
    // Typing into the current cell A2 and pressing Return enters 7, which becomes the new largest
    // value.
    QTest::keyClicks(sheet->viewport(), "7");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // Lets pending events run so the rule is evaluated again and repainted before the pixels are
    // read.
    QCoreApplication::processEvents();
    QCOMPARE(sheet_test::shown(sheet, "A2"), QString("7"));
    // Away from the cells looked at, which the selection would tint.
    sheet->setCurrentCell(5, 2);
    // A2 with 7 is now the maximum and blue. A3 with 3 lies a third of the way from 1 to 7, so it
    // becomes a paler blue with some red.
    QCOMPARE(pixel(1), QColor(Qt::blue));
    const QColor old_top = pixel(2);
    QVERIFY2(old_top != QColor(Qt::blue) && old_top.blue() == 255 && old_top.red() > 0,
             qPrintable(old_top.name()));
}

void TestConditionalFormats::rules_follow_inserted_and_deleted_lines_data()
{
    QTest::addColumn<bool>("rows");
    QTest::addColumn<QVector<int>>("deleted"); // empty: an insertion
    QTest::addColumn<int>("at");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("ranges");
    QTest::addColumn<QString>("formula");
    QTest::addColumn<QString>("moved_ranges");
    QTest::addColumn<QString>("moved_formula");
    // Row indexes are 0-based. Inserting 2 rows at 0 moves A2:A5 to A4:A7 and B1 to B3, and $C$1
    // also becomes $C$3 because absolute references follow the moved cells.
    QTest::newRow("rows inserted above") << true << QVector<int>{} << 0 << 2 << "A2:A5 B1"
                                         << "A2>$C$1"
                                         << "A4:A7 B3"
                                         << "A4>$C$3";
    // One row inserted at index 3, before row 4, stretches A2:A5 to A2:A6. The formula, written
    // for the first cell, stays the same.
    QTest::newRow("rows inserted inside") << true << QVector<int>{} << 3 << 1 << "A2:A5"
                                          << "A2>0"
                                          << "A2:A6"
                                          << "A2>0";
    // Rows from index 9 on lie below the range, so nothing changes.
    QTest::newRow("rows inserted below") << true << QVector<int>{} << 9 << 4 << "A2:A5"
                                         << "A2>0"
                                         << "A2:A5"
                                         << "A2>0";
    // The first cell's row goes: the formula is read for the next cell, now at its place (A3
    // below it, read for the old A3, is the old A4).
    QTest::newRow("first row deleted") << true << QVector<int>{1} << 0 << 0 << "A2:A5"
                                       << "A2>$A$1+A3"
                                       << "A2:A4"
                                       << "A2>$A$1+A3";
    // Deleting rows 1 and 4 (indexes 0 and 3) leaves rows 2, 3 and 5 of the range, which close up
    // as A1:A3.
    QTest::newRow("rows deleted inside and above")
        << true << QVector<int>{0, 3} << 0 << 0 << "A2:A5"
        << "A2>0"
        << "A1:A3"
        << "A1>0";
    // C10 is at row index 9; deleting it drops that part of the ranges and keeps A2:A5.
    QTest::newRow("a part deleted whole") << true << QVector<int>{9} << 0 << 0 << "A2:A5 C10"
                                          << "A2>0"
                                          << "A2:A5"
                                          << "A2>0";
    // Rows 2 and 3 hold all of A2:B3, so the rule is removed and moved returns an empty list.
    QTest::newRow("every cell deleted") << true << QVector<int>{1, 2} << 0 << 0 << "A2:B3"
                                        << "A2>0"
                                        << ""
                                        << "";
    // A column inserted at 0 moves the range and every reference one column right, including the
    // mixed references $A2 and A$1.
    QTest::newRow("columns inserted before") << false << QVector<int>{} << 0 << 1 << "A2:B5"
                                             << "$A2>A$1"
                                             << "B2:C5"
                                             << "$B2>B$1";
    // Deleting column B shrinks A1:C3 to A1:B3. C1 now sits in B and becomes B1, while A1 stays.
    QTest::newRow("a column deleted inside") << false << QVector<int>{1} << 0 << 0 << "A1:C3"
                                             << "C1>A1"
                                             << "A1:B3"
                                             << "B1>A1";
}

void TestConditionalFormats::rules_follow_inserted_and_deleted_lines()
{
    QFETCH(bool, rows);
    QFETCH(QVector<int>, deleted);
    QFETCH(int, at);
    QFETCH(int, count);
    QFETCH(QString, ranges);
    QFETCH(QString, formula);
    QFETCH(QString, moved_ranges);
    QFETCH(QString, moved_formula);
    auto rule = made_rule(ranges, "expression", 1);
    rule.formula = formula;
    // The same RowChange also describes columns, and rows chooses the axis. An empty deleted list
    // means inserting count lines at at.
    const RowChange change
        = deleted.isEmpty() ? RowChange::insertion(at, count) : RowChange::deletion(deleted);
    // An empty expected range means the rule must be dropped entirely.
    const auto moved = ConditionalRulesMove::moved({rule}, "Лист1", change, rows);
    if (moved_ranges.isEmpty()) {
        QVERIFY(moved.isEmpty());
        return;
    }
    QCOMPARE(moved.size(), 1);
    QCOMPARE(moved.at(0).ranges, moved_ranges);
    QCOMPARE(moved.at(0).formula, moved_formula);
}

void TestConditionalFormats::row_and_column_commands_move_rules_and_undo()
{
    // The rule compares each cell of B2:B4 with the cell to its left; A1 to A4 hold 1 to 4.
    auto rule = made_rule("B2:B4", "expression", 1);
    rule.formula = "B2>A2";
    rule.fill_color = "C6EFCE";
    SheetWidget *sheet = ruled_sheet(_window, {"1", "2", "3", "4"}, {rule});
    QUndoStack *stack = _window->undo_stack;
    // value(0) gives an empty rule when the sheet has none, so the lambda can be called in any
    // state.
    const auto current = [sheet] {
        const SheetLayout::ConditionalRule &held = sheet->layout.conditional_rules.value(0);
        return held.ranges + QLatin1Char(' ') + held.formula;
    };
    // Two rows inserted at 0 push the rule down two rows; the column inserted at 0 then pushes it
    // one column right.
    stack->push(new InsertDeleteRowsCommand(sheet, "insert", 0, 2));
    QCOMPARE(current(), QString("B4:B6 B4>A4"));
    stack->push(InsertDeleteColumnsCommand::insertion(sheet, 0, 1));
    QCOMPARE(current(), QString("C4:C6 C4>B4"));
    // Each undo restores the previous state in turn, and the redo reapplies only the row
    // insertion.
    stack->undo();
    QCOMPARE(current(), QString("B4:B6 B4>A4"));
    stack->undo();
    QCOMPARE(current(), QString("B2:B4 B2>A2"));
    stack->redo();
    QCOMPARE(current(), QString("B4:B6 B4>A4"));
    // The look follows: the cell now at B4 was B2.
    sheet->setItem(3, 1, new StyledFormulaWidgetItem("5"));
    QVERIFY(ConditionalLook::find(sheet)->look(3, 1).fill.isValid());
    QVERIFY(!ConditionalLook::find(sheet)->look(1, 1).fill.isValid());
}

namespace {
QString notes_fixture(const QString &name)
{
    return test_support::source_file(QStringLiteral("tests/data/xls/notes/") + name);
}
} // namespace

void TestConditionalFormats::xls_notes_and_rules_read_as_libreoffice_reads_them()
{
    // LibreOffice wrote the .xls, then read it back and wrote what it read as .xlsx.
    const SheetLayout ours = XlsReader::read(notes_fixture("notes_rules.xls")).sheets.at(0).layout;
    const SheetLayout theirs
        = XlsxReader::read(notes_fixture("notes_rules.libreoffice.xlsx")).sheets.at(0).layout;
    QCOMPARE(ours.notes.size(), 3);
    QCOMPARE(ours.notes.size(), theirs.notes.size());
    for (int i = 0; i < ours.notes.size(); ++i) {
        const SheetLayout::Note &note = ours.notes.at(i);
        const SheetLayout::Note &other = theirs.notes.at(i);
        QCOMPARE(CellAddress::name(note.row, note.col), CellAddress::name(other.row, other.col));
        QCOMPARE(note.text, other.text);
        // Authors are compared after trimming the xlsx side's author.
        QCOMPARE(note.author, other.author.trimmed());
    }
    QCOMPARE(ours.notes.at(0).text, QString("Проверено"));
    QCOMPARE(ours.notes.at(1).text, QString("Second line\nand more"));
    // Split over four CONTINUE records.
    QCOMPARE(ours.notes.at(2).text, QString("Длинное примечание. ").repeated(700));

    // Rules are compared in priority order, field by field on what both formats carry.
    const auto a = XlsxLayoutWriter::rules_in_order(ours);
    const auto b = XlsxLayoutWriter::rules_in_order(theirs);
    QCOMPARE(a.size(), 3);
    QCOMPARE(a.size(), b.size());
    for (int i = 0; i < a.size(); ++i) {
        QCOMPARE(a.at(i).ranges, b.at(i).ranges);
        QCOMPARE(a.at(i).type, b.at(i).type);
        QCOMPARE(a.at(i).operator_name, b.at(i).operator_name);
        QCOMPARE(a.at(i).formula, b.at(i).formula);
        QCOMPARE(a.at(i).formula2, b.at(i).formula2);
        QCOMPARE(a.at(i).fill_color, b.at(i).fill_color);
        QCOMPARE(a.at(i).font_color, b.at(i).font_color);
        QCOMPARE(a.at(i).bold, b.at(i).bold);
        QCOMPARE(a.at(i).italic, b.at(i).italic);
    }
    QCOMPARE(a.at(2).formula, QString("B2>A2"));
    QCOMPARE(a.at(0).fill_color, QString("FF0000"));
}

void TestConditionalFormats::xls_objects_cut_short_or_broken_are_left_out()
{
    // Every few bytes of the sheet's objects and rules spoilt in turn: the workbook opens or is
    // refused with a message, never read beyond a record.
    const QByteArray bytes = test_support::file_bytes(notes_fixture("notes_rules.xls"));
    QVERIFY(!bytes.isEmpty());
    // The spoiling starts where this byte pattern is first found in the fixture.
    const int from = bytes.indexOf(QByteArray::fromHex("5d003400"));
    QVERIFY(from > 0);
    // A fresh copy is made for each step, and one byte in it is set to 0xFF. The step moves three
    // bytes at a time, within a fixed window and never past the end of the file.
    for (int at = from; at < bytes.size() && at < from + 0x7400; at += 3) {
        QByteArray spoilt = bytes;
        spoilt[at] = char(0xFF);
        try {
            // An XlsxError is an accepted outcome; any other exception ends the test with a
            // failure.
            XlsReader::read_bytes(spoilt);
        } catch (const XlsxError &) {
        }
    }
}

QTEST_MAIN(TestConditionalFormats)
#include "tst_conditionalformats.moc"
