/*
 * Passes a SheetLayout to the libxlsxwriter library in two steps. write() calls the library
 * directly for merges, rows, panes, tab colour, visibility, notes, links, conditional rules and
 * the autofilter. with_elements() then edits the sheet part's XML text. It rebuilds each cfRule
 * the library wrote, replaces sheetFormatPr, and inserts cols and dataValidations. The two steps
 * are linked by rule order. write() hands the rules to the library sorted by priority, and the
 * library numbers them 1, 2, ... in that order. with_rules() uses each written priority as an
 * index into the rule list it is given. The anonymous helpers map the layout's attribute names to
 * the library's enum values.
 */
#include "files/xlsxlayoutwriter.h"

#include "cells/borderstylenumbers.h"
#include "files/sheetlayoutreader.h"

#include <QHash>
#include <QStringList>

#include <xlsxwriter.h>

#include <algorithm>
#include <charconv>
#include <vector>

namespace {
// Parses the text as hex, so "FF0000" gives 0xFF0000. Text that does not parse also gives 0, and
// so comes out black.
lxw_color_t color_of(const QString &rgb)
{
    // The library takes 0 for no colour and names black apart.
    const lxw_color_t color = lxw_color_t(rgb.toUInt(nullptr, 16));
    return color == 0 ? lxw_color_t(LXW_COLOR_BLACK) : color;
}

// The first range of a list such as "A1:B2 D4".
bool first_range(const QString &ranges, SheetLayout::Range *range)
{
    // Splitting "A1:B2 D4" gives "A1:B2" and "D4", and only "A1:B2" is parsed. An empty or
    // all-space list gives false.
    const QStringList parts = ranges.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return !parts.isEmpty() && SheetLayoutReader::parse_range(parts.first(), range);
}

// Maps a cellIs operator name to the library's criteria. Any other name gives 0, which
// rule_options treats as a rule it cannot express.
std::uint8_t rule_criteria(const QString &name)
{
    static const QHash<QString, std::uint8_t> criteria{
        {QStringLiteral("between"), LXW_CONDITIONAL_CRITERIA_BETWEEN},
        {QStringLiteral("notBetween"), LXW_CONDITIONAL_CRITERIA_NOT_BETWEEN},
        {QStringLiteral("equal"), LXW_CONDITIONAL_CRITERIA_EQUAL_TO},
        {QStringLiteral("notEqual"), LXW_CONDITIONAL_CRITERIA_NOT_EQUAL_TO},
        {QStringLiteral("greaterThan"), LXW_CONDITIONAL_CRITERIA_GREATER_THAN},
        {QStringLiteral("lessThan"), LXW_CONDITIONAL_CRITERIA_LESS_THAN},
        {QStringLiteral("greaterThanOrEqual"), LXW_CONDITIONAL_CRITERIA_GREATER_THAN_OR_EQUAL_TO},
        {QStringLiteral("lessThanOrEqual"), LXW_CONDITIONAL_CRITERIA_LESS_THAN_OR_EQUAL_TO},
    };
    return criteria.value(name, 0);
}

// Maps an underline name to the library's kind. An empty name means none, and any other
// unrecognised name, "single" included, falls through to a single underline.
std::uint8_t underline_kind(const QString &name)
{
    if (name.isEmpty())
        return LXW_UNDERLINE_NONE;
    if (name == QLatin1String("double"))
        return LXW_UNDERLINE_DOUBLE;
    if (name == QLatin1String("singleAccounting"))
        return LXW_UNDERLINE_SINGLE_ACCOUNTING;
    if (name == QLatin1String("doubleAccounting"))
        return LXW_UNDERLINE_DOUBLE_ACCOUNTING;
    return LXW_UNDERLINE_SINGLE;
}

// True when the rule sets any part of a differential style. Only then does write_rule build a
// format for it.
bool has_look(const SheetLayout::ConditionalRule &rule)
{
    return !rule.fill_color.isEmpty() || !rule.font_color.isEmpty() || rule.bold || rule.italic
           || !rule.underline.isEmpty() || rule.strike || !rule.left_edge.style.isEmpty()
           || !rule.right_edge.style.isEmpty() || !rule.top_edge.style.isEmpty()
           || !rule.bottom_edge.style.isEmpty() || !rule.number_format.isEmpty();
}

lxw_format *look_format(lxw_workbook *workbook, const SheetLayout::ConditionalRule &rule)
{
    // Each call adds a new format to the workbook, so every rule with a look gets its own.
    lxw_format *format = workbook_add_format(workbook);
    if (!rule.fill_color.isEmpty())
        format_set_bg_color(format, color_of(rule.fill_color));
    if (!rule.font_color.isEmpty())
        format_set_font_color(format, color_of(rule.font_color));
    if (rule.bold)
        format_set_bold(format);
    if (rule.italic)
        format_set_italic(format);
    if (!rule.underline.isEmpty())
        format_set_underline(format, underline_kind(rule.underline));
    if (rule.strike)
        format_set_font_strikeout(format);
    using Edge = SheetLayout::ConditionalRule::Edge;
    // Sets one border side. The colour is applied only when a style is set, so a colour without a
    // style is dropped.
    const auto edge = [format](const Edge &e, void (*style)(lxw_format *, std::uint8_t),
                               void (*color)(lxw_format *, lxw_color_t)) {
        if (e.style.isEmpty())
            return;
        // The style name is turned into the number BorderStyleNumbers gives for it, then narrowed
        // to the library's byte.
        style(format, std::uint8_t(BorderStyleNumbers::number(e.style)));
        if (!e.color.isEmpty())
            color(format, color_of(e.color));
    };
    edge(rule.left_edge, format_set_left, format_set_left_color);
    edge(rule.right_edge, format_set_right, format_set_right_color);
    edge(rule.top_edge, format_set_top, format_set_top_color);
    edge(rule.bottom_edge, format_set_bottom, format_set_bottom_color);
    if (!rule.number_format.isEmpty())
        format_set_num_format(format, rule.number_format.toUtf8().constData());
    return format;
}

std::uint8_t threshold_kind(const QString &type)
{
    static const QHash<QString, std::uint8_t> kinds{
        {QStringLiteral("min"), LXW_CONDITIONAL_RULE_TYPE_MINIMUM},
        {QStringLiteral("num"), LXW_CONDITIONAL_RULE_TYPE_NUMBER},
        {QStringLiteral("percent"), LXW_CONDITIONAL_RULE_TYPE_PERCENT},
        {QStringLiteral("percentile"), LXW_CONDITIONAL_RULE_TYPE_PERCENTILE},
        {QStringLiteral("formula"), LXW_CONDITIONAL_RULE_TYPE_FORMULA},
        {QStringLiteral("max"), LXW_CONDITIONAL_RULE_TYPE_MAXIMUM},
    };
    // A threshold type not in the table gives LXW_CONDITIONAL_RULE_TYPE_NONE.
    return kinds.value(type, LXW_CONDITIONAL_RULE_TYPE_NONE);
}

std::uint8_t icon_style(const QString &name)
{
    static const QStringList names{
        QStringLiteral("3Arrows"),         QStringLiteral("3ArrowsGray"),
        QStringLiteral("3Flags"),          QStringLiteral("3TrafficLights1"),
        QStringLiteral("3TrafficLights2"), QStringLiteral("3Signs"),
        QStringLiteral("3Symbols"),        QStringLiteral("3Symbols2"),
        QStringLiteral("4Arrows"),         QStringLiteral("4ArrowsGray"),
        QStringLiteral("4RedToBlack"),     QStringLiteral("4Rating"),
        QStringLiteral("4TrafficLights"),  QStringLiteral("5Arrows"),
        QStringLiteral("5ArrowsGray"),     QStringLiteral("5Rating"),
        QStringLiteral("5Quarters"),
    };
    // The sets of a later version (3Stars, 3Triangles, 5Boxes) go to the library as the set of
    // as many icons that it knows; the file's own name is written back afterwards.
    const int index = names.indexOf(name);
    // The list must stay in the library's enum order, because the index is an offset from the
    // first set. For example, "3Arrows" at index 0 gives LXW_CONDITIONAL_ICONS_3_ARROWS_COLORED,
    // and "4Arrows" at index 8 gives that value plus 8.
    if (index >= 0)
        return std::uint8_t(LXW_CONDITIONAL_ICONS_3_ARROWS_COLORED + index);
    // An unknown name keeps only its icon count: "5Boxes" becomes 5 quarters, "3Stars" falls
    // through to 3 unrimmed traffic lights.
    if (name.startsWith(QLatin1Char('5')))
        return LXW_CONDITIONAL_ICONS_5_QUARTERS;
    if (name.startsWith(QLatin1Char('4')))
        return LXW_CONDITIONAL_ICONS_4_RATINGS;
    return LXW_CONDITIONAL_ICONS_3_TRAFFIC_LIGHTS_UNRIMMED;
}

// The texts the library's options point into, alive until the rule is handed over.
struct RuleTexts
{
    QByteArray formula;
    QByteArray formula2;
    QByteArray ranges;
    QByteArray text;
    // One buffer per threshold point, at the same index as the point whose string option points
    // into it.
    QByteArray values[3];
};

// Fills the library's options for a rule as far as they reach; false for a kind it has none for.
bool rule_options(const SheetLayout::ConditionalRule &rule,
                  RuleTexts *texts,
                  lxw_conditional_format *options)
{
    static const QHash<QString, std::uint8_t> plain{
        {QStringLiteral("duplicateValues"), LXW_CONDITIONAL_TYPE_DUPLICATE},
        {QStringLiteral("uniqueValues"), LXW_CONDITIONAL_TYPE_UNIQUE},
        {QStringLiteral("containsBlanks"), LXW_CONDITIONAL_TYPE_BLANKS},
        {QStringLiteral("notContainsBlanks"), LXW_CONDITIONAL_TYPE_NO_BLANKS},
        {QStringLiteral("containsErrors"), LXW_CONDITIONAL_TYPE_ERRORS},
        {QStringLiteral("notContainsErrors"), LXW_CONDITIONAL_TYPE_NO_ERRORS},
    };
    static const QHash<QString, std::uint8_t> texts_criteria{
        {QStringLiteral("containsText"), LXW_CONDITIONAL_CRITERIA_TEXT_CONTAINING},
        {QStringLiteral("notContainsText"), LXW_CONDITIONAL_CRITERIA_TEXT_NOT_CONTAINING},
        {QStringLiteral("beginsWith"), LXW_CONDITIONAL_CRITERIA_TEXT_BEGINS_WITH},
        {QStringLiteral("endsWith"), LXW_CONDITIONAL_CRITERIA_TEXT_ENDS_WITH},
    };
    static const QHash<QString, std::uint8_t> periods{
        {QStringLiteral("yesterday"), LXW_CONDITIONAL_CRITERIA_TIME_PERIOD_YESTERDAY},
        {QStringLiteral("today"), LXW_CONDITIONAL_CRITERIA_TIME_PERIOD_TODAY},
        {QStringLiteral("tomorrow"), LXW_CONDITIONAL_CRITERIA_TIME_PERIOD_TOMORROW},
        {QStringLiteral("last7Days"), LXW_CONDITIONAL_CRITERIA_TIME_PERIOD_LAST_7_DAYS},
        {QStringLiteral("lastWeek"), LXW_CONDITIONAL_CRITERIA_TIME_PERIOD_LAST_WEEK},
        {QStringLiteral("thisWeek"), LXW_CONDITIONAL_CRITERIA_TIME_PERIOD_THIS_WEEK},
        {QStringLiteral("nextWeek"), LXW_CONDITIONAL_CRITERIA_TIME_PERIOD_NEXT_WEEK},
        {QStringLiteral("lastMonth"), LXW_CONDITIONAL_CRITERIA_TIME_PERIOD_LAST_MONTH},
        {QStringLiteral("thisMonth"), LXW_CONDITIONAL_CRITERIA_TIME_PERIOD_THIS_MONTH},
        {QStringLiteral("nextMonth"), LXW_CONDITIONAL_CRITERIA_TIME_PERIOD_NEXT_MONTH},
    };
    // The UTF-8 copies are made before branching, and the options point into them. They must stay
    // unchanged until worksheet_conditional_format_range has run.
    texts->formula = rule.formula.toUtf8();
    texts->formula2 = rule.formula2.toUtf8();
    texts->text = rule.text.toUtf8();
    // The library's option fields take a non-const char pointer, so the buffer's data is passed
    // through a cast.
    char *const formula = const_cast<char *>(texts->formula.constData());
    const QString &type = rule.type;
    if (type == QLatin1String("cellIs")) {
        options->type = LXW_CONDITIONAL_TYPE_CELL;
        options->criteria = rule_criteria(rule.operator_name);
        // A cellIs rule needs both a known operator and a first formula. Otherwise the caller
        // stands in a placeholder.
        if (options->criteria == 0 || rule.formula.isEmpty())
            return false;
        // Between and not-between take formula and formula2 as the two bounds. Every other
        // operator takes formula as its single value.
        if (options->criteria == LXW_CONDITIONAL_CRITERIA_BETWEEN
            || options->criteria == LXW_CONDITIONAL_CRITERIA_NOT_BETWEEN) {
            options->min_value_string = formula;
            options->max_value_string = const_cast<char *>(texts->formula2.constData());
        } else {
            options->value_string = formula;
        }
    } else if (type == QLatin1String("expression")) {
        if (rule.formula.isEmpty())
            return false;
        options->type = LXW_CONDITIONAL_TYPE_FORMULA;
        options->value_string = formula;
    } else if (plain.contains(type)) {
        options->type = plain.value(type);
    } else if (texts_criteria.contains(type)) {
        options->type = LXW_CONDITIONAL_TYPE_TEXT;
        options->criteria = texts_criteria.value(type);
        // The comparison text comes from the rule's text attribute, not from its formula.
        options->value_string = const_cast<char *>(texts->text.constData());
    } else if (type == QLatin1String("timePeriod")) {
        options->type = LXW_CONDITIONAL_TYPE_TIME_PERIOD;
        // An unknown period name gives 0 and is rejected, like an unknown cellIs operator.
        options->criteria = periods.value(rule.time_period, 0);
        if (options->criteria == 0)
            return false;
    } else if (type == QLatin1String("top10")) {
        options->type = rule.bottom ? LXW_CONDITIONAL_TYPE_BOTTOM : LXW_CONDITIONAL_TYPE_TOP;
        options->criteria = rule.percent ? LXW_CONDITIONAL_CRITERIA_TOP_OR_BOTTOM_PERCENT : 0;
        // A rank of 0 or less becomes 1. The percent flag selects the percent criteria, and 0
        // means a count of items.
        options->value = std::max(1, rule.rank);
    } else if (type == QLatin1String("aboveAverage")) {
        options->type = LXW_CONDITIONAL_TYPE_AVERAGE;
        // Relies on the library listing the std-dev criteria as above, below pairs for 1, 2 and 3
        // deviations. For example, std_dev 2 above gives 1_STD_DEV_ABOVE + 2. Any value over 3 is
        // capped at 3.
        if (rule.std_dev > 0)
            options->criteria = std::uint8_t(
                (rule.above_average ? LXW_CONDITIONAL_CRITERIA_AVERAGE_1_STD_DEV_ABOVE
                                    : LXW_CONDITIONAL_CRITERIA_AVERAGE_1_STD_DEV_BELOW)
                + 2 * (std::min(rule.std_dev, 3) - 1));
        else if (rule.above_average)
            options->criteria = rule.equal_average ? LXW_CONDITIONAL_CRITERIA_AVERAGE_ABOVE_OR_EQUAL
                                                   : LXW_CONDITIONAL_CRITERIA_AVERAGE_ABOVE;
        else
            options->criteria = rule.equal_average ? LXW_CONDITIONAL_CRITERIA_AVERAGE_BELOW_OR_EQUAL
                                                   : LXW_CONDITIONAL_CRITERIA_AVERAGE_BELOW;
    } else if (type == QLatin1String("colorScale") || type == QLatin1String("dataBar")) {
        const bool bar = type == QLatin1String("dataBar");
        const int points = int(rule.thresholds.size());
        // The ternary binds last. A data bar needs exactly 2 thresholds. A colour scale needs 2 or
        // 3 thresholds and at least one colour.
        if (bar ? points != 2 : (points != 2 && points != 3) || rule.colors.isEmpty())
            return false;
        options->type = bar           ? LXW_CONDITIONAL_DATA_BAR
                        : points == 2 ? LXW_CONDITIONAL_2_COLOR_SCALE
                                      : LXW_CONDITIONAL_3_COLOR_SCALE;
        // Slot 1 is the mid option for three points and the max option for two, so the loop below
        // fills min, mid, max or min, max alike. Slot 2 is only reached with three points.
        std::uint8_t *kinds[3] = {&options->min_rule_type,
                                  points == 3 ? &options->mid_rule_type : &options->max_rule_type,
                                  &options->max_rule_type};
        double *values[3]
            = {&options->min_value, points == 3 ? &options->mid_value : &options->max_value,
               &options->max_value};
        char **strings[3] = {&options->min_value_string,
                             points == 3 ? &options->mid_value_string : &options->max_value_string,
                             &options->max_value_string};
        lxw_color_t *colors[3]
            = {&options->min_color, points == 3 ? &options->mid_color : &options->max_color,
               &options->max_color};
        for (int point = 0; point < points; ++point) {
            const SheetLayout::ConditionalRule::Threshold &threshold = rule.thresholds.at(point);
            *kinds[point] = threshold_kind(threshold.type);
            bool number = false;
            const double value = threshold.value.toDouble(&number);
            // A numeric value such as "50" goes in as a number. Other text such as a formula goes
            // in as a string held in texts->values. An empty value sets neither.
            if (number) {
                *values[point] = value;
            } else if (!threshold.value.isEmpty()) {
                texts->values[point] = threshold.value.toUtf8();
                *strings[point] = const_cast<char *>(texts->values[point].constData());
            }
            // right(6) drops the alpha byte of an "FFRRGGBB" colour. Points beyond the listed
            // colours keep the zeroed default.
            if (!bar && point < rule.colors.size())
                *colors[point] = color_of(rule.colors.at(point).right(6));
        }
        if (bar) {
            if (!rule.colors.isEmpty())
                options->bar_color = color_of(rule.colors.first().right(6));
            // The library's flags say "only the bar" and "only the icons", the opposite of
            // showValue.
            options->bar_only = rule.show_value ? LXW_FALSE : LXW_TRUE;
        }
    } else if (type == QLatin1String("iconSet")) {
        options->type = LXW_CONDITIONAL_TYPE_ICON_SETS;
        options->icon_style = icon_style(rule.icon_set);
        options->reverse_icons = rule.reverse ? LXW_TRUE : LXW_FALSE;
        options->icons_only = rule.show_value ? LXW_FALSE : LXW_TRUE;
    } else {
        // Any other type is left to write_rule's placeholder.
        return false;
    }
    return true;
}

// Hands one rule to the library; false when it took none.
bool write_rule(lxw_workbook *workbook,
                lxw_worksheet *sheet,
                const SheetLayout::ConditionalRule &rule)
{
    SheetLayout::Range range;
    // A rule with no parsable first range is not written at all and is not counted among the
    // written rules.
    if (!first_range(rule.ranges, &range))
        return false;
    RuleTexts texts;
    // Zero-initialised, so every option the rule does not set stays at the library's default.
    lxw_conditional_format options = {};
    const bool known = rule_options(rule, &texts, &options);
    // The placeholder keeps the library's numbering in step with the rule list. with_rules later
    // replaces its cfRule with the rule as read.
    if (!known) {
        // A kind the library has no words for still takes its place among the rules, as a
        // formula, and is written as read afterwards.
        options = {};
        options.type = LXW_CONDITIONAL_TYPE_FORMULA;
        options.value_string = const_cast<char *>("FALSE");
    }
    // Scales, data bars and icon sets carry no differential style, so their look is never
    // attached.
    if (has_look(rule) && options.type != LXW_CONDITIONAL_2_COLOR_SCALE
        && options.type != LXW_CONDITIONAL_3_COLOR_SCALE && options.type != LXW_CONDITIONAL_DATA_BAR
        && options.type != LXW_CONDITIONAL_TYPE_ICON_SETS)
        options.format = look_format(workbook, rule);
    options.stop_if_true = rule.stop ? LXW_TRUE : LXW_FALSE;
    // The library is anchored at the first range. The whole space-separated list is passed only
    // when there is more than one range, and its buffer lives in texts until the call returns.
    texts.ranges = rule.ranges.toUtf8();
    if (rule.ranges.contains(QLatin1Char(' ')))
        options.multi_range = const_cast<char *>(texts.ranges.constData());
    lxw_error error = worksheet_conditional_format_range(
        sheet, lxw_row_t(range.top), lxw_col_t(range.left), lxw_row_t(range.bottom),
        lxw_col_t(range.right), &options);
    // When the library rejects a rule it could express, the rule is retried as the FALSE
    // placeholder. The retry keeps its format and ranges, so the rule still takes its slot. A
    // placeholder that fails is not retried.
    if (error != LXW_NO_ERROR && known) {
        lxw_format *format = options.format;
        char *multi_range = options.multi_range;
        options = {};
        options.type = LXW_CONDITIONAL_TYPE_FORMULA;
        options.value_string = const_cast<char *>("FALSE");
        options.format = format;
        options.multi_range = multi_range;
        error = worksheet_conditional_format_range(sheet, lxw_row_t(range.top),
                                                   lxw_col_t(range.left), lxw_row_t(range.bottom),
                                                   lxw_col_t(range.right), &options);
    }
    // True when the first or the retried call succeeded. write() appends the rule to the written
    // list only in that case.
    return error == LXW_NO_ERROR;
}
} // namespace

// std::to_chars with no format gives the shortest text that reads back as the same double. For
// example, 8.43 gives "8.43" and 15.0 gives "15". The 64-byte buffer is more than that shortest
// form needs.
QByteArray XlsxLayoutWriter::number_text(double value)
{
    char digits[64];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    return QByteArray(digits, int(end - digits));
}

void XlsxLayoutWriter::write(lxw_workbook *workbook,
                             lxw_worksheet *sheet,
                             const SheetLayout &layout,
                             QVector<SheetLayout::ConditionalRule> *written_rules)
{
    // Each merge gets an empty string and no format. The cells written afterwards replace these
    // blanks.
    for (const SheetLayout::Range &range : layout.merges)
        worksheet_merge_range(sheet, lxw_row_t(range.top), lxw_col_t(range.left),
                              lxw_row_t(range.bottom), lxw_col_t(range.right), "", nullptr);
    // A default height of 0 or less means the layout has none, so the standard height is used for
    // rows below. The library's default row is changed only when the layout has its own height.
    const double default_height = layout.default_row_height > 0 ? layout.default_row_height
                                                                : SheetLayout::standard_row_height;
    if (layout.default_row_height > 0)
        worksheet_set_default_row(sheet, layout.default_row_height, LXW_FALSE);
    for (const SheetLayout::Row &row : layout.rows) {
        lxw_row_col_options options = {};
        options.hidden = row.hidden ? LXW_TRUE : LXW_FALSE;
        // A negative row height means "not set", so the row gets the default height while still
        // carrying its hidden flag.
        worksheet_set_row_opt(sheet, lxw_row_t(row.row),
                              row.height >= 0 ? row.height : default_height, nullptr, &options);
    }
    // Panes are frozen only when rows or columns are frozen. The scrolled top-left cell is kept no
    // lower than the split. For example, 2 frozen rows with scrolled_top 0 give top row 2.
    if (layout.frozen_rows > 0 || layout.frozen_columns > 0)
        worksheet_freeze_panes_opt(
            sheet, lxw_row_t(layout.frozen_rows), lxw_col_t(layout.frozen_columns),
            lxw_row_t(std::max(layout.scrolled_top, layout.frozen_rows)),
            lxw_col_t(std::max(layout.scrolled_left, layout.frozen_columns)), 0);
    if (!layout.tab_color.isEmpty())
        worksheet_set_tab_color(sheet, color_of(layout.tab_color));
    // A sheet with any visibility but visible is hidden and never selected, even if the layout
    // marks it selected.
    if (layout.visibility != SheetLayout::Visibility::visible)
        worksheet_hide(sheet);
    else if (layout.selected)
        worksheet_select(sheet);
    for (const SheetLayout::Note &note : layout.notes) {
        // The UTF-8 buffers live for the loop body, which covers the call that reads them.
        const QByteArray text = note.text.toUtf8();
        const QByteArray author = note.author.toUtf8();
        lxw_comment_options options = {};
        // An empty author is left unset, so the library's own default author applies.
        if (!author.isEmpty())
            options.author = const_cast<char *>(author.constData());
        worksheet_write_comment_opt(sheet, lxw_row_t(note.row), lxw_col_t(note.col),
                                    text.constData(), &options);
    }
    for (const SheetLayout::Link &link : layout.links) {
        // A link without a URL points inside the workbook through the library's "internal:"
        // prefix, so a location "Sheet2!A1" becomes "internal:Sheet2!A1".
        const QByteArray url
            = link.url.isEmpty() ? "internal:" + link.location.toUtf8() : link.url.toUtf8();
        const QByteArray tooltip = link.tooltip.toUtf8();
        worksheet_write_url_opt(sheet, lxw_row_t(link.row), lxw_col_t(link.col), url.constData(),
                                nullptr, nullptr,
                                tooltip.isEmpty() ? nullptr : tooltip.constData());
    }
    // Rules go to the library by priority. Only the ones it took are appended, so entry i of
    // written_rules is the rule it numbers i + 1.
    for (const SheetLayout::ConditionalRule &rule : rules_in_order(layout))
        if (write_rule(workbook, sheet, rule) && written_rules)
            written_rules->append(rule);
    // The autofilter is set last, after all the other layout parts.
    if (layout.has_autofilter)
        worksheet_autofilter(sheet, lxw_row_t(layout.autofilter.top),
                             lxw_col_t(layout.autofilter.left), lxw_row_t(layout.autofilter.bottom),
                             lxw_col_t(layout.autofilter.right));
}

QByteArray XlsxLayoutWriter::cols_element(const SheetLayout &layout)
{
    QByteArray xml;
    for (const SheetLayout::Columns &columns : layout.columns) {
        // A column with neither a width nor the hidden flag needs no entry.
        if (columns.width < 0 && !columns.hidden)
            continue;
        // Column indexes are zero-based in the layout and one-based in the part. For example,
        // columns 0 to 2 at width 8.43 give <col min="1" max="3" width="8.43" customWidth="1"/>.
        xml += "<col min=\"" + QByteArray::number(columns.first + 1) + "\" max=\""
               + QByteArray::number(columns.last + 1) + '"';
        if (columns.width >= 0)
            xml += " width=\"" + number_text(columns.width) + "\" customWidth=\"1\"";
        if (columns.hidden)
            xml += " hidden=\"1\"";
        xml += "/>";
    }
    // Nothing at all when no column qualified, so no empty <cols/> is inserted.
    return xml.isEmpty() ? xml : "<cols>" + xml + "</cols>";
}

QByteArray XlsxLayoutWriter::format_element(const SheetLayout &layout)
{
    // Without either width the library's own element is left as it is.
    if (layout.default_column_width <= 0 && layout.base_column_width <= 0)
        return QByteArray();
    QByteArray xml = "<sheetFormatPr";
    if (layout.base_column_width > 0)
        xml += " baseColWidth=\"" + number_text(layout.base_column_width) + '"';
    if (layout.default_column_width > 0)
        xml += " defaultColWidth=\"" + number_text(layout.default_column_width) + '"';
    // defaultRowHeight is always written, falling back to the standard height. customHeight marks
    // it as the layout's own.
    xml += " defaultRowHeight=\""
           + number_text(layout.default_row_height > 0 ? layout.default_row_height
                                                       : SheetLayout::standard_row_height)
           + '"';
    if (layout.default_row_height > 0)
        xml += " customHeight=\"1\"";
    return xml + "/>";
}

namespace {
// toHtmlEscaped escapes &, <, > and the double quote, so the result fits both attribute values and
// element text.
QByteArray escaped(const QString &text)
{
    return text.toHtmlEscaped().toUtf8();
}
} // namespace

QByteArray XlsxLayoutWriter::validations_element(const SheetLayout &layout)
{
    // Written as read: the library would drop the operator that is the default, and write a
    // list's other attributes its own way.
    QByteArray xml;
    for (const SheetLayout::Validation &validation : layout.validations) {
        xml += "<dataValidation";
        if (!validation.type.isEmpty())
            xml += " type=\"" + escaped(validation.type) + '"';
        if (!validation.error_style.isEmpty())
            xml += " errorStyle=\"" + escaped(validation.error_style) + '"';
        if (!validation.operator_name.isEmpty())
            xml += " operator=\"" + escaped(validation.operator_name) + '"';
        if (validation.allow_blank)
            xml += " allowBlank=\"1\"";
        if (validation.hide_drop_down)
            xml += " showDropDown=\"1\"";
        if (validation.show_input)
            xml += " showInputMessage=\"1\"";
        if (validation.show_error)
            xml += " showErrorMessage=\"1\"";
        // isNull rather than isEmpty, so a message read as an empty attribute is written back
        // empty, while an absent one stays absent.
        const auto text = [&xml](const char *name, const QString &value) {
            if (!value.isNull())
                xml += QByteArray(" ") + name + "=\"" + escaped(value) + '"';
        };
        text("errorTitle", validation.error_title);
        text("error", validation.error);
        text("promptTitle", validation.prompt_title);
        text("prompt", validation.prompt);
        // sqref is always written, even when the ranges are empty.
        xml += " sqref=\"" + escaped(validation.ranges) + "\">";
        if (!validation.formula1.isNull())
            xml += "<formula1>" + escaped(validation.formula1) + "</formula1>";
        if (!validation.formula2.isNull())
            xml += "<formula2>" + escaped(validation.formula2) + "</formula2>";
        xml += "</dataValidation>";
    }
    if (xml.isEmpty())
        return xml;
    // The count is the number of validations, one dataValidation element each.
    return "<dataValidations count=\"" + QByteArray::number(layout.validations.size()) + "\">" + xml
           + "</dataValidations>";
}

QVector<SheetLayout::ConditionalRule> XlsxLayoutWriter::rules_in_order(const SheetLayout &layout)
{
    QVector<SheetLayout::ConditionalRule> rules = layout.conditional_rules;
    // A stable sort keeps rules of equal priority in the order they were read.
    std::stable_sort(rules.begin(), rules.end(),
                     [](const SheetLayout::ConditionalRule &a,
                        const SheetLayout::ConditionalRule &b) { return a.priority < b.priority; });
    return rules;
}

namespace {
// The value of an attribute in a start tag, or a null array.
QByteArray attribute_of(const QByteArray &tag, const char *name)
{
    // The leading space keeps a name from matching the tail of a longer attribute name. For
    // example, priority in <cfRule type="cellIs" dxfId="3" priority="2"> gives "2".
    const QByteArray key = QByteArray(" ") + name + "=\"";
    const int at = tag.indexOf(key);
    if (at < 0)
        return QByteArray();
    const int start = at + key.size();
    const int end = tag.indexOf('"', start);
    // A missing attribute or an unterminated value gives a null array.
    return end < 0 ? QByteArray() : tag.mid(start, end - start);
}

// Every whole element `name` in a text, one after another.
QByteArray elements_of(const QByteArray &body, const char *name)
{
    const QByteArray open = QByteArray("<") + name;
    const QByteArray close = QByteArray("</") + name + ">";
    QByteArray found;
    int at = 0;
    // Each match runs from "<name" to the next "</name>", and the matches are joined in order. For
    // example, a body with two formula elements gives both, one after the other.
    while ((at = body.indexOf(open, at)) >= 0) {
        const int end = body.indexOf(close, at);
        // The scan stops at the first element with no closing tag, keeping what was found before
        // it.
        if (end < 0)
            break;
        found += body.mid(at, end + close.size() - at);
        at = end + close.size();
    }
    return found;
}
} // namespace

QByteArray XlsxLayoutWriter::rule_element(const SheetLayout::ConditionalRule &rule,
                                          const QByteArray &dxf,
                                          const QByteArray &library_formulas,
                                          const QByteArray &library_extension)
{
    // Attributes whose value is the schema default are left out, so a rule is written back with
    // only the attributes that differ.
    QByteArray xml = "<cfRule type=\"" + escaped(rule.type) + '"';
    if (!dxf.isEmpty())
        xml += " dxfId=\"" + dxf + '"';
    xml += " priority=\"" + QByteArray::number(rule.priority) + '"';
    if (rule.stop)
        xml += " stopIfTrue=\"1\"";
    const bool average = rule.type == QLatin1String("aboveAverage");
    // aboveAverage defaults to true, so it is written only as "0".
    if (average && !rule.above_average)
        xml += " aboveAverage=\"0\"";
    if (rule.percent)
        xml += " percent=\"1\"";
    if (rule.bottom)
        xml += " bottom=\"1\"";
    if (!rule.operator_name.isEmpty())
        xml += " operator=\"" + escaped(rule.operator_name) + '"';
    if (!rule.text.isEmpty())
        xml += " text=\"" + escaped(rule.text) + '"';
    if (!rule.time_period.isEmpty())
        xml += " timePeriod=\"" + escaped(rule.time_period) + '"';
    if (rule.rank > 0)
        xml += " rank=\"" + QByteArray::number(rule.rank) + '"';
    if (average && rule.std_dev > 0)
        xml += " stdDev=\"" + QByteArray::number(rule.std_dev) + '"';
    if (average && rule.equal_average)
        xml += " equalAverage=\"1\"";
    xml += '>';
    // The rule's own formulas win. formula2 is written only after a first formula, in the order
    // between rules need.
    if (!rule.formula.isNull()) {
        xml += "<formula>" + escaped(rule.formula) + "</formula>";
        if (!rule.formula2.isNull())
            xml += "<formula>" + escaped(rule.formula2) + "</formula>";
    } else {
        // A file that left out the formula a kind is evaluated by (a text or a period) gets the
        // library's.
        xml += library_formulas;
    }
    // gte defaults to true and belongs only to icon sets, so gte="0" is written just for their
    // thresholds.
    const auto thresholds = [&xml, &rule](bool icons) {
        for (const SheetLayout::ConditionalRule::Threshold &threshold : rule.thresholds) {
            xml += "<cfvo type=\"" + escaped(threshold.type) + '"';
            if (!threshold.value.isNull())
                xml += " val=\"" + escaped(threshold.value) + '"';
            if (icons && !threshold.gte)
                xml += " gte=\"0\"";
            xml += "/>";
        }
    };
    const auto colors = [&xml, &rule] {
        for (const QString &color : rule.colors)
            xml += "<color rgb=\"" + escaped(color) + "\"/>";
    };
    if (rule.type == QLatin1String("colorScale")) {
        xml += "<colorScale>";
        thresholds(false);
        colors();
        xml += "</colorScale>";
    } else if (rule.type == QLatin1String("dataBar")) {
        xml += "<dataBar";
        // A negative length means the rule read none, so the attribute stays out.
        if (rule.min_length >= 0)
            xml += " minLength=\"" + QByteArray::number(rule.min_length) + '"';
        if (rule.max_length >= 0)
            xml += " maxLength=\"" + QByteArray::number(rule.max_length) + '"';
        if (!rule.show_value)
            xml += " showValue=\"0\"";
        xml += '>';
        thresholds(false);
        colors();
        xml += "</dataBar>";
    } else if (rule.type == QLatin1String("iconSet")) {
        xml += "<iconSet iconSet=\"" + escaped(rule.icon_set) + '"';
        if (!rule.show_value)
            xml += " showValue=\"0\"";
        // The icon set's own percent flag defaults to true, apart from the rule's top-10 percent
        // attribute written above.
        if (!rule.icon_percent)
            xml += " percent=\"0\"";
        if (rule.reverse)
            xml += " reverse=\"1\"";
        xml += '>';
        thresholds(true);
        xml += "</iconSet>";
    }
    // The library's extension goes last inside the rule, after the formulas and any scale, bar or
    // icon set.
    return xml + library_extension + "</cfRule>";
}

QByteArray XlsxLayoutWriter::with_rules(const QByteArray &xml,
                                        const QVector<SheetLayout::ConditionalRule> &rules)
{
    // The library numbers the rules 1, 2, ... in the order they were handed to it, whatever
    // the ranges it groups them by.
    QByteArray out;
    out.reserve(xml.size());
    int at = 0;
    int rule_at = 0;
    while ((rule_at = xml.indexOf("<cfRule ", at)) >= 0) {
        const int tag_end = xml.indexOf('>', rule_at);
        if (tag_end < 0)
            break;
        // A start tag ending in "/>" is a whole rule with no body. Otherwise the rule runs to its
        // closing tag.
        const bool closed = xml.at(tag_end - 1) == '/';
        const int body_end = closed ? tag_end + 1 : xml.indexOf("</cfRule>", tag_end);
        if (body_end < 0)
            break;
        // The sizeof of the literal counts its terminating null, hence the minus 1, so end falls
        // just past "</cfRule>".
        const int end = closed ? body_end : body_end + int(sizeof "</cfRule>") - 1;
        const QByteArray tag = xml.mid(rule_at, tag_end + 1 - rule_at);
        // Priority 1 maps to rules[0]. A missing priority reads as 0 and so gives -1.
        const int index = attribute_of(tag, "priority").toInt() - 1;
        out += xml.mid(at, rule_at - at);
        // A priority outside the list leaves the library's element unchanged.
        if (index >= 0 && index < rules.size()) {
            const QByteArray body
                = closed ? QByteArray() : xml.mid(tag_end + 1, body_end - tag_end - 1);
            out += rule_element(rules.at(index), attribute_of(tag, "dxfId"),
                                elements_of(body, "formula"), elements_of(body, "extLst"));
        } else {
            out += xml.mid(rule_at, end - rule_at);
        }
        // Text between rules is copied as it stands, and the scan resumes after the rule just
        // handled.
        at = end;
    }
    // The rest of the part after the last rule is copied as is, including anything after a
    // malformed tag that stopped the scan.
    out += xml.mid(at);
    return out;
}

QByteArray XlsxLayoutWriter::with_elements(const QByteArray &xml, const SheetLayout &layout)
{
    // The part is scanned for cfRule elements only when the layout has conditional rules.
    QByteArray out
        = layout.conditional_rules.isEmpty() ? xml : with_rules(xml, layout.conditional_rules);
    const QByteArray format = format_element(layout);
    if (!format.isEmpty()) {
        // Replaces the library's element up to its first "/>". Without one, the layout's element
        // is not added.
        const int at = out.indexOf("<sheetFormatPr");
        const int end = at < 0 ? -1 : out.indexOf("/>", at);
        if (end >= 0)
            out.replace(at, end + 2 - at, format);
    }
    const QByteArray cols = cols_element(layout);
    if (!cols.isEmpty()) {
        // cols is inserted just before sheetData, where the part's element order puts it.
        const int at = out.indexOf("<sheetData");
        if (at >= 0)
            out.insert(at, cols);
    }
    const QByteArray validations = validations_element(layout);
    if (!validations.isEmpty()) {
        // In the part's order: after the conditional formats, before the links and the page.
        for (const char *next : {"<hyperlinks", "<printOptions", "<pageMargins", "</worksheet>"}) {
            const int at = out.indexOf(next);
            if (at >= 0) {
                out.insert(at, validations);
                break;
            }
        }
    }
    return out;
}
