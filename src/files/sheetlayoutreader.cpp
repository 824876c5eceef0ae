/*
 * Turns the parts of a sheet's XML that lie outside its cell data into a SheetLayout.
 * start_element acts on each element's local name and its parent, text gathers character data, and
 * end_element stores that text into the last validation or conditional rule before it pops the
 * element. The `_open` stack of element names is what `_inside` reads, so every start must be
 * matched by an end for the parent checks to hold. A rule's colour scale, data bar, icon set and
 * thresholds are read only while `_in_rule` is set, between a kept cfRule's start and its end.
 * Merged ranges are filtered once, when mergeCells closes, and link ids and rule styles grow in
 * step with links and rules.
 */
#include "files/sheetlayoutreader.h"

#include "cells/celladdress.h"
#include "cells/sheetlimits.h"
#include "files/xlsxcellvalue.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace {
// A cell reference's position, tolerating the $ of absolute references.
bool parse_cell(QString text, int *row, int *col)
{
    // Removing every $ makes "$B$2" and "B2" give the same position. A negative position, or one
    // at or beyond SheetLimits, is refused, so only positions inside the grid reach the int
    // conversion and the outputs are written only on success.
    text.remove(QLatin1Char('$'));
    qint64 r = 0;
    qint64 c = 0;
    if (!XlsxCellValue::parse_reference(text, &r, &c) || r < 0 || c < 0
        || r >= SheetLimits::max_rows || c >= SheetLimits::max_columns)
        return false;
    *row = int(r);
    *col = int(c);
    return true;
}

// An upper-case ARGB or RGB colour text as RRGGBB, or empty.
QString rgb_of(const QString &argb)
{
    // Trimmed and upper-cased first, so lower-case input works. An eight-character ARGB text loses
    // its first two characters, so "FF1A2B3C" becomes "1A2B3C". Any length other than six after
    // that gives an empty string.
    QString text = argb.trimmed().toUpper();
    if (text.size() == 8)
        text = text.mid(2);
    if (text.size() != 6)
        return QString();
    for (const QChar c : text)
        if (!c.isDigit() && (c < QLatin1Char('A') || c > QLatin1Char('F')))
            return QString();
    return text;
}
} // namespace

SheetLayoutReader::SheetLayoutReader(SheetLayout *layout)
    : _layout(layout)
{}

// Returns the first attribute whose name matches. An absent attribute gives a null QString, which
// callers tell apart from an empty value with isNull, as the showValue and gte checks do.
QString SheetLayoutReader::_value(const Attributes &attributes, const char *name)
{
    for (const auto &attribute : attributes)
        if (attribute.first == QLatin1String(name))
            return attribute.second;
    return QString();
}

bool SheetLayoutReader::_inside(const char *name) const
{
    // True when the parent of the element being handled is `name`. start_element pushes the
    // current name before its checks, and end_element checks before it pops, so in both cases the
    // parent is second from the top.
    return _open.size() >= 2 && _open.at(_open.size() - 2) == QLatin1String(name);
}

bool SheetLayoutReader::parse_number(const QString &text, double *number)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return false;
    *number = value;
    return true;
}

bool SheetLayoutReader::parse_flag(const QString &text)
{
    // Only "1" and "true" count as true; "0", "false", empty, absent and any other text give
    // false.
    return text == QLatin1String("1") || text == QLatin1String("true");
}

bool SheetLayoutReader::parse_range(const QString &text, SheetLayout::Range *range)
{
    const QStringList parts = text.trimmed().split(QLatin1Char(':'));
    // More than one colon fails. A lone cell such as "C3" becomes a one-cell range. For two cells
    // the corners are put in order, so "C4:B2" gives the same range as "B2:C4". On failure *range
    // may be partly written.
    if (parts.size() > 2 || !parse_cell(parts.first(), &range->top, &range->left))
        return false;
    if (parts.size() == 1) {
        range->bottom = range->top;
        range->right = range->left;
        return true;
    }
    if (!parse_cell(parts.at(1), &range->bottom, &range->right))
        return false;
    if (range->bottom < range->top)
        std::swap(range->bottom, range->top);
    if (range->right < range->left)
        std::swap(range->right, range->left);
    return true;
}

QString SheetLayoutReader::range_name(const SheetLayout::Range &range)
{
    // Reverses parse_range for an ordered range: a one-cell range gives only its cell name, and
    // any other range gives "first:last".
    const QString first = CellAddress::name(range.top, range.left);
    if (range.top == range.bottom && range.left == range.right)
        return first;
    return first + QLatin1Char(':') + CellAddress::name(range.bottom, range.right);
}

QVector<SheetLayout::Range>
SheetLayoutReader::sound_merges(const QVector<SheetLayout::Range> &merges)
{
    // Tens of thousands of merged ranges are seen in one sheet: the kept ones are looked up by
    // their top row, among those that may still reach down to the new one.
    QVector<SheetLayout::Range> kept;
    kept.reserve(merges.size());
    // Maps the top row of each kept range to its index in `kept`. `tallest` is the largest bottom
    // minus top of any kept range. A kept range that overlaps the new one must start no lower than
    // the new bottom and no higher than new top minus tallest. For example, with tallest 3 and a
    // new range on rows 10 to 12, only kept ranges with tops from 7 to 12 are compared. When two
    // ranges overlap, the earlier one wins.
    std::multimap<int, int> by_top;
    int tallest = 0;
    for (const SheetLayout::Range &range : merges) {
        // A one-cell merge merges nothing, so it is dropped.
        if (range.top == range.bottom && range.left == range.right)
            continue;
        bool overlaps = false;
        for (auto it = by_top.lower_bound(range.top - tallest);
             it != by_top.end() && it->first <= range.bottom; ++it) {
            if (kept.at(it->second).overlaps(range)) {
                overlaps = true;
                break;
            }
        }
        if (overlaps)
            continue;
        // kept.size() is the index the range gets when it is appended below.
        by_top.emplace(range.top, kept.size());
        tallest = std::max(tallest, range.bottom - range.top);
        kept.append(range);
    }
    return kept;
}

void SheetLayoutReader::start_element(const QString &name, const Attributes &attributes)
{
    // The name is pushed first so that `_inside` in the branches below sees the parent. `_text` is
    // cleared so a formula's text starts at its own element.
    _open.append(name);
    _text.clear();
    if (name == QLatin1String("col") && _inside("cols")) {
        // min and max are one-based column numbers. An absent or non-numeric value gives 0, and
        // the element is dropped. A max beyond the grid is cut to the last column. For example,
        // min 2 and max 4 give columns 1 to 3. A column run is stored only when it has a usable
        // width or is hidden.
        const int first = _value(attributes, "min").toInt();
        const int last = _value(attributes, "max").toInt();
        if (first < 1 || first > SheetLimits::max_columns || last < first)
            return;
        SheetLayout::Columns columns;
        columns.first = first - 1;
        columns.last = std::min(last, SheetLimits::max_columns) - 1;
        double width = -1;
        if (parse_number(_value(attributes, "width"), &width) && width >= 0)
            columns.width = std::min(width, SheetLayout::max_column_width);
        columns.hidden = parse_flag(_value(attributes, "hidden"));
        if (columns.width >= 0 || columns.hidden)
            _layout->columns.append(columns);
    } else if (name == QLatin1String("sheetFormatPr")) {
        // A positive defaultColWidth wins. baseColWidth is read only when there is none. Values
        // that are not positive or do not parse leave the layout's defaults as they are.
        double width = -1;
        if (parse_number(_value(attributes, "defaultColWidth"), &width) && width > 0)
            _layout->default_column_width = std::min(width, SheetLayout::max_column_width);
        else if (parse_number(_value(attributes, "baseColWidth"), &width) && width > 0)
            _layout->base_column_width = std::min(width, SheetLayout::max_column_width);
        double height = -1;
        if (parse_number(_value(attributes, "defaultRowHeight"), &height) && height > 0)
            _layout->default_row_height = std::min(height, SheetLayout::max_row_height);
    } else if (name == QLatin1String("mergeCell") && _inside("mergeCells")) {
        SheetLayout::Range range;
        if (parse_range(_value(attributes, "ref"), &range))
            _layout->merges.append(range);
    } else if (name == QLatin1String("sheetView") && _inside("sheetViews")) {
        // Each sheetView overwrites `selected`, so the last view's tabSelected decides it.
        _layout->selected = parse_flag(_value(attributes, "tabSelected"));
    } else if (name == QLatin1String("pane") && _inside("sheetView")) {
        const QString state = _value(attributes, "state");
        // Only frozen panes are read. Any other pane state leaves the freeze counts and scroll
        // position unchanged.
        if (state != QLatin1String("frozen") && state != QLatin1String("frozenSplit"))
            return;
        double columns = 0;
        double rows = 0;
        // An absent or malformed split stays 0. Each count is clamped to the grid and then cut
        // toward zero by the int conversion.
        parse_number(_value(attributes, "xSplit"), &columns);
        parse_number(_value(attributes, "ySplit"), &rows);
        _layout->frozen_columns
            = int(std::clamp(columns, 0.0, double(SheetLimits::max_columns - 1)));
        _layout->frozen_rows = int(std::clamp(rows, 0.0, double(SheetLimits::max_rows - 1)));
        // topLeftCell is raised to at least the frozen counts. With 2 frozen rows and a
        // topLeftCell in the first row, scrolled_top becomes 2. Without a valid topLeftCell,
        // scrolling starts right after the frozen part.
        int top = _layout->frozen_rows;
        int left = _layout->frozen_columns;
        if (parse_cell(_value(attributes, "topLeftCell"), &top, &left)) {
            _layout->scrolled_top = std::max(top, _layout->frozen_rows);
            _layout->scrolled_left = std::max(left, _layout->frozen_columns);
        } else {
            _layout->scrolled_top = _layout->frozen_rows;
            _layout->scrolled_left = _layout->frozen_columns;
        }
    } else if (name == QLatin1String("tabColor") && _inside("sheetPr")) {
        // A colour that rgb_of rejects leaves an empty tab colour.
        _layout->tab_color = rgb_of(_value(attributes, "rgb"));
    } else if (name == QLatin1String("hyperlink") && _inside("hyperlinks")) {
        SheetLayout::Range range;
        // Only the ref's top-left cell is kept. An unparsable ref adds neither a link nor an id,
        // which keeps `_link_ids` at the same indexes as `layout->links`.
        if (!parse_range(_value(attributes, "ref"), &range))
            return;
        SheetLayout::Link link;
        link.row = range.top;
        link.col = range.left;
        link.location = _value(attributes, "location");
        link.tooltip = _value(attributes, "tooltip");
        _layout->links.append(link);
        _link_ids.append(_value(attributes, "id"));
    } else if (name == QLatin1String("dataValidation") && _inside("dataValidations")) {
        SheetLayout::Validation validation;
        validation.type = _value(attributes, "type");
        validation.operator_name = _value(attributes, "operator");
        // simplified collapses whitespace runs between the space-separated ranges. The validation
        // is stored only when sqref has text. formula1 and formula2 are filled in when those
        // children end.
        validation.ranges = _value(attributes, "sqref").simplified();
        validation.allow_blank = parse_flag(_value(attributes, "allowBlank"));
        validation.hide_drop_down = parse_flag(_value(attributes, "showDropDown"));
        validation.show_input = parse_flag(_value(attributes, "showInputMessage"));
        validation.show_error = parse_flag(_value(attributes, "showErrorMessage"));
        validation.error_style = _value(attributes, "errorStyle");
        validation.prompt_title = _value(attributes, "promptTitle");
        validation.prompt = _value(attributes, "prompt");
        validation.error_title = _value(attributes, "errorTitle");
        validation.error = _value(attributes, "error");
        if (!validation.ranges.isEmpty())
            _layout->validations.append(validation);
    } else if (name == QLatin1String("conditionalFormatting")) {
        // Every cfRule inside this element takes these ranges.
        _sqref = _value(attributes, "sqref").simplified();
    } else if (name == QLatin1String("cfRule") && _inside("conditionalFormatting")) {
        // A cfRule without ranges is skipped. `_in_rule` stays unset, so its colour scale,
        // thresholds and formulas are ignored.
        if (_sqref.isEmpty())
            return;
        SheetLayout::ConditionalRule rule;
        rule.ranges = _sqref;
        rule.type = _value(attributes, "type");
        rule.operator_name = _value(attributes, "operator");
        // A priority that is absent, non-numeric or below 1 becomes 1.
        rule.priority = std::max(1, _value(attributes, "priority").toInt());
        rule.stop = parse_flag(_value(attributes, "stopIfTrue"));
        read_rule_attributes(attributes, &rule);
        bool ok = false;
        // An absent or non-numeric dxfId gives -1. It is appended right after the rule so the two
        // lists share indexes.
        const int style = _value(attributes, "dxfId").toInt(&ok);
        _layout->conditional_rules.append(rule);
        _rule_styles.append(ok ? style : -1);
        _in_rule = true;
    } else if (_in_rule && !_layout->conditional_rules.isEmpty()
               && (name == QLatin1String("colorScale") || name == QLatin1String("dataBar")
                   || name == QLatin1String("iconSet"))
               && _inside("cfRule")) {
        // The rule just appended by the enclosing cfRule. showValue changes it only when the
        // attribute is present.
        SheetLayout::ConditionalRule &rule = _layout->conditional_rules.last();
        const QString show = _value(attributes, "showValue");
        if (!show.isNull())
            rule.show_value = parse_flag(show);
        if (name == QLatin1String("dataBar")) {
            bool ok = false;
            // Data bar lengths are clamped to 0..100, and only when they parse.
            const int shortest = _value(attributes, "minLength").toInt(&ok);
            if (ok)
                rule.min_length = std::clamp(shortest, 0, 100);
            const int longest = _value(attributes, "maxLength").toInt(&ok);
            if (ok)
                rule.max_length = std::clamp(longest, 0, 100);
        } else if (name == QLatin1String("iconSet")) {
            // An absent or empty iconSet name falls back to "3TrafficLights1".
            rule.icon_set = _value(attributes, "iconSet");
            if (rule.icon_set.isEmpty())
                rule.icon_set = QStringLiteral("3TrafficLights1");
            rule.reverse = parse_flag(_value(attributes, "reverse"));
            const QString percent = _value(attributes, "percent");
            if (!percent.isNull())
                rule.icon_percent = parse_flag(percent);
        }
    } else if (_in_rule && !_layout->conditional_rules.isEmpty() && name == QLatin1String("cfvo")
               && (_inside("colorScale") || _inside("dataBar") || _inside("iconSet"))) {
        SheetLayout::ConditionalRule &rule = _layout->conditional_rules.last();
        // Five points are the most any kind has.
        if (rule.thresholds.size() < 5) {
            SheetLayout::ConditionalRule::Threshold threshold;
            threshold.type = _value(attributes, "type");
            threshold.value = _value(attributes, "val");
            const QString gte = _value(attributes, "gte");
            // An absent gte counts as true.
            threshold.gte = gte.isNull() || parse_flag(gte);
            rule.thresholds.append(threshold);
        }
    } else if (_in_rule && !_layout->conditional_rules.isEmpty() && name == QLatin1String("color")
               && (_inside("colorScale") || _inside("dataBar"))) {
        SheetLayout::ConditionalRule &rule = _layout->conditional_rules.last();
        // Colours are kept as eight-character ARGB. A six-character RGB gets "FF" in front, and
        // anything rgb_of rejects is stored as "FF000000". Only the first three colours are kept.
        QString argb = _value(attributes, "rgb").trimmed().toUpper();
        if (argb.size() == 6)
            argb.prepend(QLatin1String("FF"));
        if (rule.colors.size() < 3)
            rule.colors.append(rgb_of(argb).isEmpty() ? QStringLiteral("FF000000") : argb);
    } else if (name == QLatin1String("autoFilter") && _open.size() == 2) {
        // Only an autoFilter directly under the root, with two names open, sets the sheet's
        // filter. has_autofilter records whether its ref parsed.
        _layout->has_autofilter = parse_range(_value(attributes, "ref"), &_layout->autofilter);
    }
}

void SheetLayoutReader::text(const QString &text)
{
    // Text may arrive in several pieces, which are appended until the next start or end clears
    // them.
    _text += text;
}

void SheetLayoutReader::end_element(const QString &name)
{
    // Checked before the pop below, so `_inside` tests the parent element.
    if (name == QLatin1String("formula1") && _inside("dataValidation")
        && !_layout->validations.isEmpty())
        _layout->validations.last().formula1 = _text;
    else if (name == QLatin1String("formula2") && _inside("dataValidation")
             && !_layout->validations.isEmpty())
        _layout->validations.last().formula2 = _text;
    else if (name == QLatin1String("formula") && _inside("cfRule") && _in_rule
             && !_layout->conditional_rules.isEmpty()) {
        // The first formula fills `formula` and any later one fills `formula2`. The choice depends
        // on `formula` staying null until it is assigned.
        SheetLayout::ConditionalRule &rule = _layout->conditional_rules.last();
        (rule.formula.isNull() ? rule.formula : rule.formula2) = _text;
    } else if (name == QLatin1String("mergeCells")) {
        // Merges are filtered once, after all of them have been read.
        _layout->merges = sound_merges(_layout->merges);
    } else if (name == QLatin1String("cfRule")) {
        _in_rule = false;
    }
    // Cleared so that text following this end is not joined to this element's text.
    _text.clear();
    if (!_open.isEmpty())
        _open.removeLast();
}

void SheetLayoutReader::read_rule_attributes(const Attributes &attributes,
                                             SheetLayout::ConditionalRule *rule)
{
    // Absent attributes give neutral values: empty texts, false flags, rank 0 and stdDev 0.
    // aboveAverage is the exception and is true when absent. A negative rank becomes 0, and stdDev
    // is clamped to 0..3.
    rule->text = _value(attributes, "text");
    rule->time_period = _value(attributes, "timePeriod");
    rule->rank = std::max(0, _value(attributes, "rank").toInt());
    rule->percent = parse_flag(_value(attributes, "percent"));
    rule->bottom = parse_flag(_value(attributes, "bottom"));
    const QString above = _value(attributes, "aboveAverage");
    rule->above_average = above.isNull() || parse_flag(above);
    rule->equal_average = parse_flag(_value(attributes, "equalAverage"));
    rule->std_dev = std::clamp(_value(attributes, "stdDev").toInt(), 0, 3);
}

void SheetLayoutReader::row(int row, const QString &height, const QString &hidden)
{
    SheetLayout::Row format;
    format.row = row;
    double points = -1;
    // A negative or unparsable height is left out, and a larger one is cut to max_row_height. A
    // row entry is stored only when it has a height or is hidden.
    if (!height.isNull() && parse_number(height, &points) && points >= 0)
        format.height = std::min(points, SheetLayout::max_row_height);
    format.hidden = !hidden.isNull() && parse_flag(hidden);
    if (format.height >= 0 || format.hidden)
        _layout->rows.append(format);
}
