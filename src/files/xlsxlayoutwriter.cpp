#include "files/xlsxlayoutwriter.h"

#include "files/sheetlayoutreader.h"

#include <QHash>
#include <QStringList>

#include <xlsxwriter.h>

#include <charconv>
#include <vector>

namespace {
lxw_color_t color_of(const QString &rgb)
{
    // The library takes 0 for no colour and names black apart.
    const lxw_color_t color = lxw_color_t(rgb.toUInt(nullptr, 16));
    return color == 0 ? lxw_color_t(LXW_COLOR_BLACK) : color;
}

// The first range of a list such as "A1:B2 D4".
bool first_range(const QString &ranges, SheetLayout::Range *range)
{
    const QStringList parts = ranges.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return !parts.isEmpty() && SheetLayoutReader::parse_range(parts.first(), range);
}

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

void write_rule(lxw_workbook *workbook,
                lxw_worksheet *sheet,
                const SheetLayout::ConditionalRule &rule)
{
    SheetLayout::Range range;
    if (!first_range(rule.ranges, &range) || rule.formula.isEmpty())
        return;
    const QByteArray formula = rule.formula.toUtf8();
    const QByteArray formula2 = rule.formula2.toUtf8();
    const QByteArray ranges = rule.ranges.toUtf8();
    lxw_conditional_format options = {};
    if (rule.type == QLatin1String("cellIs")) {
        options.type = LXW_CONDITIONAL_TYPE_CELL;
        options.criteria = rule_criteria(rule.operator_name);
        if (options.criteria == 0)
            return;
        if (options.criteria == LXW_CONDITIONAL_CRITERIA_BETWEEN
            || options.criteria == LXW_CONDITIONAL_CRITERIA_NOT_BETWEEN) {
            options.min_value_string = const_cast<char *>(formula.constData());
            options.max_value_string = const_cast<char *>(formula2.constData());
        } else {
            options.value_string = const_cast<char *>(formula.constData());
        }
    } else if (rule.type == QLatin1String("expression")) {
        options.type = LXW_CONDITIONAL_TYPE_FORMULA;
        options.value_string = const_cast<char *>(formula.constData());
    } else {
        return;
    }
    lxw_format *format = workbook_add_format(workbook);
    if (!rule.fill_color.isEmpty())
        format_set_bg_color(format, color_of(rule.fill_color));
    if (!rule.font_color.isEmpty())
        format_set_font_color(format, color_of(rule.font_color));
    if (rule.bold)
        format_set_bold(format);
    if (rule.italic)
        format_set_italic(format);
    options.format = format;
    options.stop_if_true = rule.stop ? LXW_TRUE : LXW_FALSE;
    if (rule.ranges.contains(QLatin1Char(' ')))
        options.multi_range = const_cast<char *>(ranges.constData());
    worksheet_conditional_format_range(sheet, lxw_row_t(range.top), lxw_col_t(range.left),
                                       lxw_row_t(range.bottom), lxw_col_t(range.right), &options);
}
} // namespace

QByteArray XlsxLayoutWriter::number_text(double value)
{
    char digits[64];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    return QByteArray(digits, int(end - digits));
}

void XlsxLayoutWriter::write(lxw_workbook *workbook,
                             lxw_worksheet *sheet,
                             const SheetLayout &layout)
{
    for (const SheetLayout::Range &range : layout.merges)
        worksheet_merge_range(sheet, lxw_row_t(range.top), lxw_col_t(range.left),
                              lxw_row_t(range.bottom), lxw_col_t(range.right), "", nullptr);
    const double default_height = layout.default_row_height > 0 ? layout.default_row_height
                                                                : SheetLayout::standard_row_height;
    if (layout.default_row_height > 0)
        worksheet_set_default_row(sheet, layout.default_row_height, LXW_FALSE);
    for (const SheetLayout::Row &row : layout.rows) {
        lxw_row_col_options options = {};
        options.hidden = row.hidden ? LXW_TRUE : LXW_FALSE;
        worksheet_set_row_opt(sheet, lxw_row_t(row.row),
                              row.height >= 0 ? row.height : default_height, nullptr, &options);
    }
    if (layout.frozen_rows > 0 || layout.frozen_columns > 0)
        worksheet_freeze_panes_opt(
            sheet, lxw_row_t(layout.frozen_rows), lxw_col_t(layout.frozen_columns),
            lxw_row_t(std::max(layout.scrolled_top, layout.frozen_rows)),
            lxw_col_t(std::max(layout.scrolled_left, layout.frozen_columns)), 0);
    if (!layout.tab_color.isEmpty())
        worksheet_set_tab_color(sheet, color_of(layout.tab_color));
    if (layout.visibility != SheetLayout::Visibility::visible)
        worksheet_hide(sheet);
    else if (layout.selected)
        worksheet_select(sheet);
    for (const SheetLayout::Note &note : layout.notes) {
        const QByteArray text = note.text.toUtf8();
        const QByteArray author = note.author.toUtf8();
        lxw_comment_options options = {};
        if (!author.isEmpty())
            options.author = const_cast<char *>(author.constData());
        worksheet_write_comment_opt(sheet, lxw_row_t(note.row), lxw_col_t(note.col),
                                    text.constData(), &options);
    }
    for (const SheetLayout::Link &link : layout.links) {
        const QByteArray url
            = link.url.isEmpty() ? "internal:" + link.location.toUtf8() : link.url.toUtf8();
        const QByteArray tooltip = link.tooltip.toUtf8();
        worksheet_write_url_opt(sheet, lxw_row_t(link.row), lxw_col_t(link.col), url.constData(),
                                nullptr, nullptr,
                                tooltip.isEmpty() ? nullptr : tooltip.constData());
    }
    for (const SheetLayout::ConditionalRule &rule : layout.conditional_rules)
        write_rule(workbook, sheet, rule);
    if (layout.has_autofilter)
        worksheet_autofilter(sheet, lxw_row_t(layout.autofilter.top),
                             lxw_col_t(layout.autofilter.left), lxw_row_t(layout.autofilter.bottom),
                             lxw_col_t(layout.autofilter.right));
}

QByteArray XlsxLayoutWriter::cols_element(const SheetLayout &layout)
{
    QByteArray xml;
    for (const SheetLayout::Columns &columns : layout.columns) {
        if (columns.width < 0 && !columns.hidden)
            continue;
        xml += "<col min=\"" + QByteArray::number(columns.first + 1) + "\" max=\""
               + QByteArray::number(columns.last + 1) + '"';
        if (columns.width >= 0)
            xml += " width=\"" + number_text(columns.width) + "\" customWidth=\"1\"";
        if (columns.hidden)
            xml += " hidden=\"1\"";
        xml += "/>";
    }
    return xml.isEmpty() ? xml : "<cols>" + xml + "</cols>";
}

QByteArray XlsxLayoutWriter::format_element(const SheetLayout &layout)
{
    if (layout.default_column_width <= 0 && layout.base_column_width <= 0)
        return QByteArray();
    QByteArray xml = "<sheetFormatPr";
    if (layout.base_column_width > 0)
        xml += " baseColWidth=\"" + number_text(layout.base_column_width) + '"';
    if (layout.default_column_width > 0)
        xml += " defaultColWidth=\"" + number_text(layout.default_column_width) + '"';
    xml += " defaultRowHeight=\""
           + number_text(layout.default_row_height > 0 ? layout.default_row_height
                                                       : SheetLayout::standard_row_height)
           + '"';
    if (layout.default_row_height > 0)
        xml += " customHeight=\"1\"";
    return xml + "/>";
}

namespace {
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
        const auto text = [&xml](const char *name, const QString &value) {
            if (!value.isNull())
                xml += QByteArray(" ") + name + "=\"" + escaped(value) + '"';
        };
        text("errorTitle", validation.error_title);
        text("error", validation.error);
        text("promptTitle", validation.prompt_title);
        text("prompt", validation.prompt);
        xml += " sqref=\"" + escaped(validation.ranges) + "\">";
        if (!validation.formula1.isNull())
            xml += "<formula1>" + escaped(validation.formula1) + "</formula1>";
        if (!validation.formula2.isNull())
            xml += "<formula2>" + escaped(validation.formula2) + "</formula2>";
        xml += "</dataValidation>";
    }
    if (xml.isEmpty())
        return xml;
    return "<dataValidations count=\"" + QByteArray::number(layout.validations.size()) + "\">" + xml
           + "</dataValidations>";
}

QByteArray XlsxLayoutWriter::with_elements(const QByteArray &xml, const SheetLayout &layout)
{
    QByteArray out = xml;
    const QByteArray format = format_element(layout);
    if (!format.isEmpty()) {
        const int at = out.indexOf("<sheetFormatPr");
        const int end = at < 0 ? -1 : out.indexOf("/>", at);
        if (end >= 0)
            out.replace(at, end + 2 - at, format);
    }
    const QByteArray cols = cols_element(layout);
    if (!cols.isEmpty()) {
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
