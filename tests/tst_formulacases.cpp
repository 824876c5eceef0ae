#include "app/advancedgridoraapp.h"
#include "app/sheetwidget.h"
#include "app/workbookfiles.h"
#include "cells/styledformulawidgetitem.h"
#include "formula/formulavalue.h"
#include "formula/recalculator.h"

#include <QFile>
#include <QSet>
#include <QTabWidget>
#include <QtTest>

#include <cmath>

// The formula cases of tests/data/formulas, opened and computed by the editor, against the values
// LibreOffice and gnumeric computed for the same workbook.
class TestFormulaCases : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void values_match_real_programs_data();
    void values_match_real_programs();

private:
    AdvancedGridoraApp *_window = nullptr;
    SheetWidget *_cases = nullptr;
    QHash<QString, int> _rows;
};

namespace {

const QString folder = QStringLiteral(GRIDORA_SOURCE_DIR "/tests/data/formulas/");

struct Expected
{
    QString formula;
    QString kind;
    QString value;
};

// case → (formula, kind, value) of one program's .tsv file.
QHash<QString, Expected> read_expected(const QString &name)
{
    QHash<QString, Expected> cases;
    QFile file(folder + name);
    if (!file.open(QIODevice::ReadOnly))
        return cases;
    file.readLine();
    while (!file.atEnd()) {
        QString line = QString::fromUtf8(file.readLine());
        line.chop(line.endsWith(QLatin1Char('\n')) ? 1 : 0);
        const QStringList fields = line.split(QLatin1Char('\t'));
        if (fields.size() != 4)
            continue;
        QString value = fields[3];
        value.replace(QLatin1String("\\t"), QLatin1String("\t"))
            .replace(QLatin1String("\\n"), QLatin1String("\n"))
            .replace(QLatin1String("\\\\"), QLatin1String("\\"));
        cases.insert(fields[0], {fields[1], fields[2], value});
    }
    return cases;
}

// Where the two programs disagree, the cases where the editor gives gnumeric's value; in every
// other case of disagreement it gives LibreOffice's.
const QSet<QString> &gnumeric_chosen()
{
    static const QSet<QString> cases{
        // Booleans are a kind of their own in workbook files, as in gnumeric; LibreOffice reads
        // them as the numbers 1 and 0.
        "isnumber_boolean_cell",
        "concat_operator",
        "concatenate_kinds",
        "concat_range_with_empty",
        "len_boolean",
        "compare_boolean_number",
        "compare_boolean_text",
        // An argument outside a function's domain is #NUM!, an index past a table #REF!.
        "sqrt_negative",
        "ln_zero",
        "log_negative",
        "log_base_one",
        "date_negative_year",
        "weekday_bad_type",
        "vlookup_column_too_far",
        "hlookup_row_too_far",
        "index_row_out_of_range",
        "power_fraction_of_negative",
        "power_zero_zero",
        // Letters compare by code point: ё after я.
        "compare_yo_order",
        // The empty text is found at the start.
        "find_empty_needle",
        // An exact lookup of a text finds no number.
        "vlookup_text_versus_number",
        // Large whole numbers become text in plain digits.
        "concat_big",
        // Arguments outside a function's domain, in the wider library too.
        "acosh_below_one",
        "acoth_inside",
        "atanh_one",
        "base_bad_radix",
        "binom_dist_bad",
        "ceiling_signs_differ",
        "combin_too_many",
        "convert_kinds_differ",
        "datedif_reversed",
        "ddb_bad",
        "dec2bin_too_big",
        "dec2hex_too_few_places",
        "decimal_bad_digit",
        "expondist_negative",
        "fact_negative",
        "floor_signs_differ",
        "gamma_pole",
        "gcd_negative",
        "geomean_negative",
        "hex2dec_bad",
        "imreal_bad",
        "ipmt_bad_period",
        "irr_no_root",
        "large_too_far",
        "median_none",
        "minverse_singular",
        "mround_signs_differ",
        "norm_dist_bad_sd",
        "norm_inv_bad",
        "percentile_bad",
        "percentile_exc_outside",
        "quartile_bad",
        "tdist_bad_tails",
        "yearfrac_bad_basis",
        // A division by zero is #DIV/0!, also where a function divides.
        "atan2_origin",
        "floor_zero_step",
        "quotient_zero",
        // No value met more than once, and the code of no character.
        "mode_none",
        "code_empty",
        // Among values met equally often the first one met is the mode.
        "mode_first_of_equals",
        // A reference that would start before the sheet.
        "offset_before_sheet",
        // A blank cell is even; ROWS of a single value is 1.
        "isodd_empty_cell",
        "rows_of_number",
        // Booleans are a kind of their own: MAXA gives a number, TYPE(TRUE) is 4.
        "maxa_booleans",
        "type_boolean",
        // The pound is 0.45359237 kg exactly.
        "convert_pounds",
    };
    return cases;
}

// Cases where the editor keeps a rule of its own, with its value.
struct Own
{
    const char *kind;
    const char *value;
};
const QHash<QString, Own> &own_rules()
{
    static const QHash<QString, Own> cases{
        // A cell's text that reads as a number is a number, also the text cell "5" of the file.
        {"sum_skips_text", {"number", "10"}},
        {"count_skips_text", {"number", "2"}},
        {"isnumber_text_number_cell", {"boolean", "TRUE"}},
        {"istext_text_cell", {"boolean", "FALSE"}},
        {"sum_skips_text_and_booleans", {"number", "11"}},
        {"average_mixed_kinds", {"number", "2.75"}},
        {"count_mixed_kinds", {"number", "4"}},
        {"sumproduct_text_cells", {"number", "15"}},
        {"countif_mixed_greater", {"number", "3"}},
        {"countif_any_text_mixed", {"number", "2"}},
        {"countif_number_matches_text", {"number", "2"}},
        // In arithmetic a cell reads as its text read as a number: 0 for a text or a boolean.
        {"text_cell_times", {"number", "0"}},
        {"boolean_cell_plus", {"number", "1"}},
        // Serials of the 1900 date system count the 29th of February 1900 as day 60.
        {"date_first_serial", {"number", "1"}},
        {"date_leap_day_1900", {"number", "60"}},
        {"day_serial_1", {"number", "1"}},
        {"day_serial_59", {"number", "28"}},
        {"day_serial_60", {"number", "29"}},
        // The A-forms read the text cell "5" as the number it holds.
        {"averagea_mixed", {"number", "1.5"}},
        {"stdeva_plain", {"number", "2.6299556396765835"}},
        {"stdevpa_plain", {"number", "2.277608394786075"}},
        {"vara_plain", {"number", "6.916666666666667"}},
        {"varpa_plain", {"number", "5.1875"}},
        // Money is shown in rubles, by the number formats every cell uses.
        {"dollar_rubles", {"text", "1\u00a0234.57 ₽"}},
        {"dollar_negative", {"text", "-1\u00a0200 ₽"}},
        // Arrays of different sizes have #N/A where one has no item, and a total of them is
        // #N/A: both programs leave those items out silently.
        {"sum_sizes_differ", {"error", "#N/A"}},
    };
    return cases;
}

QString kind_name(const FormulaValue &value)
{
    switch (value.kind()) {
    case FormulaValue::Kind::Number:
        return QStringLiteral("number");
    case FormulaValue::Kind::Text:
        return QStringLiteral("text");
    case FormulaValue::Kind::Boolean:
        return QStringLiteral("boolean");
    case FormulaValue::Kind::Error:
        return QStringLiteral("error");
    default:
        return QStringLiteral("empty");
    }
}

} // namespace

void TestFormulaCases::initTestCase()
{
    _window = new AdvancedGridoraApp;
    WorkbookFiles::open(*_window, folder + QStringLiteral("formula_cases.xlsx"));
    for (int i = 0; i < _window->tab_widget->count(); ++i) {
        if (_window->tab_widget->tabText(i) == QStringLiteral("Случаи"))
            _cases = qobject_cast<SheetWidget *>(_window->tab_widget->widget(i));
    }
    QVERIFY(_cases);
    for (int row = 0; row < _cases->rowCount(); ++row) {
        if (const QTableWidgetItem *item = _cases->item(row, 0))
            _rows.insert(item->text(), row);
    }
}

void TestFormulaCases::cleanupTestCase()
{
    delete _window;
}

void TestFormulaCases::values_match_real_programs_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("formula");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("value");

    const auto libreoffice = read_expected(QStringLiteral("expected_libreoffice.tsv"));
    const auto gnumeric = read_expected(QStringLiteral("expected_gnumeric.tsv"));
    QVERIFY(!libreoffice.isEmpty());
    QStringList names = libreoffice.keys();
    names.sort();
    for (const QString &name : names) {
        Expected expected = libreoffice.value(name);
        // A function newer than both programs: its twin computes the same with older ones.
        const QString twin = QStringLiteral("twin_") + name;
        if (libreoffice.contains(twin)) {
            expected.kind = libreoffice.value(twin).kind;
            expected.value = libreoffice.value(twin).value;
        }
        if (gnumeric_chosen().contains(name))
            expected = gnumeric.value(name);
        if (own_rules().contains(name)) {
            expected.kind = QLatin1String(own_rules().value(name).kind);
            expected.value = QString::fromUtf8(own_rules().value(name).value);
        }
        QTest::newRow(qPrintable(name))
            << name << expected.formula << expected.kind << expected.value;
    }
}

void TestFormulaCases::values_match_real_programs()
{
    QFETCH(QString, name);
    QFETCH(QString, formula);
    QFETCH(QString, kind);
    QFETCH(QString, value);
    QVERIFY2(_rows.contains(name), qPrintable(name));
    const int row = _rows.value(name);
    const auto *item = dynamic_cast<const StyledFormulaWidgetItem *>(_cases->item(row, 1));
    QVERIFY(item);
    QCOMPARE(item->formula, formula);
    const auto computed = _window->recalculator()->last_value(_cases, row, 1);
    QVERIFY(computed);
    const QString context = formula + QStringLiteral(" gives ") + computed->display();
    QVERIFY2(kind_name(*computed) == kind, qPrintable(context + " of kind " + kind_name(*computed)
                                                      + ", expected " + kind + " " + value));
    if (kind == QLatin1String("number")) {
        const double expected = value.toDouble();
        const double got = computed->as_number();
        QVERIFY2(std::fabs(got - expected) <= 1e-12 * std::max(1.0, std::fabs(expected)),
                 qPrintable(context + ", expected " + value));
    } else if (kind == QLatin1String("text")) {
        QCOMPARE(computed->as_text(), value);
    } else if (kind == QLatin1String("boolean")) {
        QCOMPARE(computed->as_boolean() ? QStringLiteral("TRUE") : QStringLiteral("FALSE"), value);
    } else if (kind == QLatin1String("error")) {
        QCOMPARE(FormulaValue::error_text(computed->error_code()), value);
        QCOMPARE(item->text(), QStringLiteral("#ERROR!"));
    }
}

QTEST_MAIN(TestFormulaCases)
#include "tst_formulacases.moc"
