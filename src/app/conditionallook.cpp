/*
 * Computes how a sheet's conditional formats make each cell look, and keeps the results so
 * painting stays cheap. The object is a named child of its sheet; the model's signals clear every
 * cache on any structural or value change. On the first look() call, _prepare sorts the rules by
 * priority, clips their ranges to the sheet and parses their formulas. look() then walks the
 * prepared rules in that order and merges what each sets into a Look, kept in a hash by cell. Data
 * a rule needs from its whole range is gathered into its Prepared only when first needed, and
 * lasts until invalidate.
 */
#include "app/conditionallook.h"

#include "app/sheetwidget.h"
#include "cells/styledformulawidgetitem.h"
#include "files/sheetlayoutreader.h"
#include "formula/formulaevaluator.h"
#include "formula/formulaparser.h"
#include "formula/formulatree.h"
#include "formula/sheetdirectory.h"
#include "formula/workbookcellsource.h"

#include <QDate>
#include <QTabWidget>

#include <algorithm>
#include <cmath>

using Rule = SheetLayout::ConditionalRule;

// One rule ready to evaluate. _prepare makes it and invalidate throws it away, so everything
// gathered here always matches the rules and values current since the last change.
struct ConditionalLook::Prepared
{
    Rule rule;
    QVector<SheetLayout::Range> ranges;
    // The cell the rule's formulas are written for: the first range's top left.
    int base_row = 0;
    int base_col = 0;
    // Each stays empty when the rule has no such formula text; expression and cellIs rules without
    // a first formula never hold.
    std::optional<FormulaTree> formula;
    std::optional<FormulaTree> formula2;
    // What the rule needs from its whole range, gathered on first need.
    bool gathered = false;
    // The range's numbers in ascending order. counts keys each non-empty text by its lowercase
    // form, and points holds one value per threshold, in threshold order.
    std::vector<double> sorted;
    double mean = 0;
    double deviation = 0;
    QHash<QString, int> counts;
    std::vector<double> points;
    double cut = 0;

    // A cell inside several overlapping ranges of the rule is still one cell of it.
    bool covers(int row, int col) const
    {
        for (const SheetLayout::Range &range : ranges)
            if (range.contains(row, col))
                return true;
        return false;
    }
};

namespace {
// The formula a rule's first cell holds, as it reads in another cell: relative rows and columns
// move by the distance, absolute ones stay.
FormulaTree moved(const FormulaTree &tree, int rows, int cols)
{
    // Example: a relative reference to B2 moved by 3 rows and 1 column reads C5, while $B$2 stays.
    // A whole-column reference keeps its rows untouched and a whole-row reference keeps its
    // columns.
    FormulaTree out = tree;
    for (FormulaTree::Reference &ref : out.references) {
        using Shape = FormulaTree::Reference::Shape;
        if (ref.shape != Shape::Columns) {
            if (!ref.top_absolute)
                ref.top += rows;
            if (!ref.bottom_absolute)
                ref.bottom += rows;
        }
        if (ref.shape != Shape::Rows) {
            if (!ref.left_absolute)
                ref.left += cols;
            if (!ref.right_absolute)
                ref.right += cols;
        }
    }
    return out;
}

QDate date_of(double serial)
{
    // Serial day numbers count from this base, so serial 2 is the first day of 1900. floor drops
    // the time of day, so a serial with a fraction falls on its whole day.
    return QDate(1899, 12, 30).addDays(qint64(std::floor(serial)));
}

bool in_period(const QString &period, const QDate &day)
{
    const QDate today = QDate::currentDate();
    // Signed distance from today: negative for the past, positive for the future. last7Days
    // therefore covers today and the six days before it.
    const qint64 days = today.daysTo(day);
    if (period == QLatin1String("today"))
        return days == 0;
    if (period == QLatin1String("yesterday"))
        return days == -1;
    if (period == QLatin1String("tomorrow"))
        return days == 1;
    if (period == QLatin1String("last7Days"))
        return days <= 0 && days > -7;
    // Weeks begin on Sunday, as the format's own formulas count them.
    const QDate week = today.addDays(-(today.dayOfWeek() % 7));
    // dayOfWeek gives 1 for Monday through 7 for Sunday, so the modulo makes Sunday 0 and `week`
    // is the latest Sunday. On a Wednesday, for example, it lies three days back.
    const qint64 from_week = week.daysTo(day);
    if (period == QLatin1String("thisWeek"))
        return from_week >= 0 && from_week < 7;
    if (period == QLatin1String("lastWeek"))
        return from_week >= -7 && from_week < 0;
    if (period == QLatin1String("nextWeek"))
        return from_week >= 7 && from_week < 14;
    // Counts calendar months and ignores the day of the month. A day in January of next year, seen
    // from December, gives 12 + 1 - 12 = 1, which is nextMonth.
    const int months = (day.year() - today.year()) * 12 + day.month() - today.month();
    if (period == QLatin1String("thisMonth"))
        return months == 0;
    if (period == QLatin1String("lastMonth"))
        return months == -1;
    if (period == QLatin1String("nextMonth"))
        return months == 1;
    // A period text not listed here never holds.
    return false;
}

// The inclusive percentile of sorted numbers, as PERCENTILE gives it.
double percentile(const std::vector<double> &sorted, double fraction)
{
    if (sorted.empty())
        return 0;
    // Fractions outside 0..1 are clamped. Example: {10, 20, 30, 40} at 0.5 gives at = 1.5, low 1
    // and high 2, so the result is 20 + 0.5 × 10 = 25.
    const double at = std::clamp(fraction, 0.0, 1.0) * double(sorted.size() - 1);
    const auto low = std::size_t(std::floor(at));
    const std::size_t high = std::min(low + 1, sorted.size() - 1);
    return sorted[low] + (at - double(low)) * (sorted[high] - sorted[low]);
}

QColor between(const QColor &a, const QColor &b, double t)
{
    // Each channel is blended linearly: t = 0 gives a and t = 1 gives b. The alpha is not blended.
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t,
                            a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t);
}

SheetDirectory directory_of(QTableWidget *sheet)
{
    // The nearest tab-widget ancestor lists the workbook's sheets for formulas to read. A sheet
    // outside any tab widget gets a directory holding only itself, under an empty name.
    for (QWidget *up = sheet->parentWidget(); up; up = up->parentWidget())
        if (auto *tabs = qobject_cast<QTabWidget *>(up))
            return SheetDirectory(tabs);
    SheetDirectory alone;
    alone.add(sheet, QString());
    return alone;
}

QColor rgb_color(const QString &rgb)
{
    // Only the last six hex digits are kept, so an eight-digit ARGB text drops its alpha pair.
    // Empty text gives an invalid colour, which Look treats as unset.
    return rgb.isEmpty() ? QColor() : QColor(QLatin1Char('#') + rgb.right(6));
}
} // namespace

// Parented to the sheet, so it lives as long as the sheet does. The object name is what find()
// looks for.
ConditionalLook::ConditionalLook(SheetWidget *sheet)
    : QObject(sheet)
    , _sheet(sheet)
{
    setObjectName(QStringLiteral("conditionalLook"));
    QAbstractItemModel *model = sheet->model();
    // Inserted or removed lines change which cells the rules' ranges cover, so every cached look
    // is dropped.
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved,
                        &QAbstractItemModel::columnsInserted, &QAbstractItemModel::columnsRemoved})
        connect(model, signal, this, &ConditionalLook::invalidate);
    connect(model, &QAbstractItemModel::modelReset, this, &ConditionalLook::invalidate);
    // Edits and recalculation write cells with the sheet's own signals blocked; the model's
    // still tell of every changed value.
    connect(model, &QAbstractItemModel::dataChanged, this, &ConditionalLook::_cells_changed);
}

ConditionalLook::~ConditionalLook() = default;

ConditionalLook *ConditionalLook::of(SheetWidget *sheet)
{
    // At most one per sheet: the constructor is private and this reuses an existing child.
    if (ConditionalLook *looks = find(sheet))
        return looks;
    return new ConditionalLook(sheet);
}

ConditionalLook *ConditionalLook::find(const QTableWidget *table)
{
    if (!table)
        return nullptr;
    // Direct children only, so a table nested inside this one never yields this table's looks.
    return table->findChild<ConditionalLook *>(QStringLiteral("conditionalLook"),
                                               Qt::FindDirectChildrenOnly);
}

QColor ConditionalLook::color_of(const QString &text)
{
    return rgb_color(text);
}

void ConditionalLook::invalidate()
{
    // With the flag cleared, the next look() runs _prepare again, which re-reads the layout's
    // rules and rebuilds the directory.
    _prepared = false;
    _rules.clear();
    _looks.clear();
}

void ConditionalLook::_cells_changed()
{
    // A sheet without rules has nothing to drop, and skips the repaint too.
    if (_sheet->layout.conditional_rules.isEmpty())
        return;
    // A value in a rule's range may change the look of every cell of it (a scale, a rank), and
    // a value elsewhere may be what an expression reads: every look is computed anew.
    invalidate();
    _sheet->viewport()->update();
}

void ConditionalLook::_prepare()
{
    // Set first, so a layout with no usable rules is not prepared again on every look().
    _prepared = true;
    _rules.clear();
    _directory = std::make_unique<SheetDirectory>(directory_of(_sheet));
    const int rows = _sheet->rowCount();
    const int cols = _sheet->columnCount();
    // A copy, sorted by priority. The sort is stable, so rules of equal priority keep their order
    // in the layout.
    QVector<Rule> ordered = _sheet->layout.conditional_rules;
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const Rule &a, const Rule &b) { return a.priority < b.priority; });
    for (const Rule &rule : ordered) {
        auto prepared = std::make_unique<Prepared>();
        prepared->rule = rule;
        // The ranges text is separated by spaces. A part that fails to parse, or that starts below
        // or right of the sheet, is dropped; the rest are clipped. Example: A1:A1048576 on a
        // 100-row sheet ends at row index 99.
        for (const QString &part : rule.ranges.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            SheetLayout::Range range;
            if (!SheetLayoutReader::parse_range(part, &range) || range.top >= rows
                || range.left >= cols)
                continue;
            range.bottom = std::min(range.bottom, rows - 1);
            range.right = std::min(range.right, cols - 1);
            // The base is the first range that survives, which is not the first part of the text
            // when earlier parts were dropped.
            if (prepared->ranges.isEmpty()) {
                prepared->base_row = range.top;
                prepared->base_col = range.left;
            }
            prepared->ranges.append(range);
        }
        // A rule with no usable range is left out entirely and never holds.
        if (prepared->ranges.isEmpty())
            continue;
        if (!rule.formula.isEmpty())
            prepared->formula = FormulaParser::parse(rule.formula);
        if (!rule.formula2.isEmpty())
            prepared->formula2 = FormulaParser::parse(rule.formula2);
        _rules.push_back(std::move(prepared));
    }
}

namespace {
const QString &cell_text(const QTableWidget *sheet, int row, int col)
{
    // Returned by reference, so cells without text need a lasting empty string. Only styled
    // formula items give their shown text; any other item reads as empty.
    static const QString none;
    const QTableWidgetItem *item = sheet->item(row, col);
    if (!item)
        return none;
    if (const auto *styled = dynamic_cast<const StyledFormulaWidgetItem *>(item))
        return styled->shown_text();
    return none;
}

// Evaluates a rule's formula as it reads in (row, col).
FormulaValue evaluated(const FormulaTree &tree,
                       int rows,
                       int cols,
                       QTableWidget *sheet,
                       const SheetDirectory &directory)
{
    // The tree is moved by the offset from the rule's base cell, evaluated against the workbook,
    // and the result is reduced with FormulaEvaluator::scalar.
    const FormulaTree here = moved(tree, rows, cols);
    WorkbookCellSource source(directory, sheet);
    return FormulaEvaluator::scalar(FormulaEvaluator::evaluate(here, source), source);
}

} // namespace

bool ConditionalLook::_holds(Prepared &p, int row, int col)
{
    const Rule &rule = p.rule;
    const QString &type = rule.type;
    const QString &text = cell_text(_sheet, row, col);
    const FormulaValue value = FormulaValue::from_cell_text(text);
    // Runs at most once per rule and reads each cell of every range. Blank cells are skipped,
    // numbers go into `sorted`, and every non-empty text is counted. The deviation is the sample
    // one (n - 1): {2, 4, 6} has mean 4 and squares 8, giving sqrt(4) = 2. A single number gives
    // 0.
    const auto gather = [this, &p] {
        if (p.gathered)
            return;
        p.gathered = true;
        for (const SheetLayout::Range &range : p.ranges)
            for (int r = range.top; r <= range.bottom; ++r)
                for (int c = range.left; c <= range.right; ++c) {
                    const QString &t = cell_text(_sheet, r, c);
                    if (t.isEmpty())
                        continue;
                    const FormulaValue v = FormulaValue::from_cell_text(t);
                    if (v.is_number())
                        p.sorted.push_back(v.as_number());
                    ++p.counts[t.toLower()];
                }
        std::sort(p.sorted.begin(), p.sorted.end());
        if (!p.sorted.empty()) {
            double sum = 0;
            for (double x : p.sorted)
                sum += x;
            p.mean = sum / double(p.sorted.size());
            double squares = 0;
            for (double x : p.sorted)
                squares += (x - p.mean) * (x - p.mean);
            p.deviation
                = p.sorted.size() > 1 ? std::sqrt(squares / double(p.sorted.size() - 1)) : 0;
        }
    };
    if (type == QLatin1String("expression") || type == QLatin1String("cellIs")) {
        if (!p.formula)
            return false;
        const SheetDirectory &directory = *_directory;
        // The offset from the rule's base cell. With base B2 and cell D5, dr is 3 and dc is 2.
        const int dr = row - p.base_row;
        const int dc = col - p.base_col;
        const FormulaValue first = evaluated(*p.formula, dr, dc, _sheet, directory);
        if (type == QLatin1String("expression")) {
            WorkbookCellSource source(directory, _sheet);
            const FormulaValue truth = FormulaEvaluator::logical(first, source);
            // Holds only for a logical TRUE. An error or a value that does not turn into a boolean
            // does not hold.
            return truth.is_boolean() && truth.as_boolean();
        }
        // An error on either side fails every operator, notEqual included.
        if (first.is_error() || value.is_error())
            return false;
        // Negative, zero or positive as the cell's value is below, equal to or above the first
        // formula's value.
        const int against = FormulaEvaluator::compare(value, first);
        const QString &op = rule.operator_name;
        if (op == QLatin1String("between") || op == QLatin1String("notBetween")) {
            if (!p.formula2)
                return false;
            const FormulaValue second = evaluated(*p.formula2, dr, dc, _sheet, directory);
            // The two bounds may come in either order. "between 10 and 5" is swapped to 5..10, so
            // 7 holds.
            const bool ordered = FormulaEvaluator::compare(first, second) <= 0;
            const FormulaValue &lower = ordered ? first : second;
            const FormulaValue &upper = ordered ? second : first;
            const bool inside = FormulaEvaluator::compare(value, lower) >= 0
                                && FormulaEvaluator::compare(value, upper) <= 0;
            return op == QLatin1String("between") ? inside : !inside;
        }
        if (op == QLatin1String("equal"))
            return against == 0;
        if (op == QLatin1String("notEqual"))
            return against != 0;
        if (op == QLatin1String("greaterThan"))
            return against > 0;
        if (op == QLatin1String("lessThan"))
            return against < 0;
        if (op == QLatin1String("greaterThanOrEqual"))
            return against >= 0;
        if (op == QLatin1String("lessThanOrEqual"))
            return against <= 0;
        return false;
    }
    // Matching ignores case. An empty search text never holds for containsText and always holds
    // for notContainsText.
    if (type == QLatin1String("containsText"))
        return !rule.text.isEmpty() && text.contains(rule.text, Qt::CaseInsensitive);
    if (type == QLatin1String("notContainsText"))
        return rule.text.isEmpty() || !text.contains(rule.text, Qt::CaseInsensitive);
    if (type == QLatin1String("beginsWith"))
        return text.startsWith(rule.text, Qt::CaseInsensitive);
    if (type == QLatin1String("endsWith"))
        return text.endsWith(rule.text, Qt::CaseInsensitive);
    // A cell holding only whitespace counts as blank.
    if (type == QLatin1String("containsBlanks"))
        return text.trimmed().isEmpty();
    if (type == QLatin1String("notContainsBlanks"))
        return !text.trimmed().isEmpty();
    // A formula that fails shows "#ERROR!", which is no error code of the format but is one.
    const bool error = value.is_error() || text == QLatin1String("#ERROR!");
    if (type == QLatin1String("containsErrors"))
        return error;
    if (type == QLatin1String("notContainsErrors"))
        return !error;
    if (type == QLatin1String("timePeriod"))
        return value.is_number() && in_period(rule.time_period, date_of(value.as_number()));
    // Duplicates are found by shown text, ignoring case. A blank cell is neither duplicate nor
    // unique.
    if (type == QLatin1String("duplicateValues") || type == QLatin1String("uniqueValues")) {
        if (text.isEmpty())
            return false;
        gather();
        const bool repeated = p.counts.value(text.toLower()) > 1;
        return type == QLatin1String("duplicateValues") ? repeated : !repeated;
    }
    // Every type below needs the cell to hold a number.
    if (!value.is_number())
        return false;
    const double x = value.as_number();
    if (type == QLatin1String("top10")) {
        gather();
        if (p.sorted.empty())
            return false;
        // Example: 20 numbers with a 10 percent rank gives count 2, so a top rule holds for x >=
        // sorted[18]. The clamp keeps at least one and at most all values, and ties at the cut all
        // hold.
        const auto n = qint64(p.sorted.size());
        qint64 count
            = rule.percent ? qint64(std::floor(double(n) * rule.rank / 100.0)) : qint64(rule.rank);
        count = std::clamp<qint64>(count, 1, n);
        return rule.bottom ? x <= p.sorted[std::size_t(count - 1)]
                           : x >= p.sorted[std::size_t(n - count)];
    }
    if (type == QLatin1String("aboveAverage")) {
        gather();
        // std_dev moves the cut by that many deviations from the mean. equal_average includes the
        // mean itself only when std_dev is 0.
        const double shift = rule.std_dev * p.deviation;
        if (rule.above_average)
            return rule.equal_average && rule.std_dev == 0 ? x >= p.mean : x > p.mean + shift;
        return rule.equal_average && rule.std_dev == 0 ? x <= p.mean : x < p.mean - shift;
    }
    return false;
}

const ConditionalLook::Look &ConditionalLook::look(int row, int col)
{
    if (!_prepared)
        _prepare();
    // Row in the high 32 bits and column in the low 32, one key per cell.
    const quint64 key = (quint64(quint32(row)) << 32) | quint32(col);
    const auto kept = _looks.constFind(key);
    if (kept != _looks.constEnd())
        return *kept;
    Look look;
    // The first rule to set a fill keeps it. A colour scale's fill counts as set too, so later
    // rules cannot replace it.
    bool fill_set = false;
    for (const std::unique_ptr<Prepared> &held : _rules) {
        Prepared &p = *held;
        if (!p.covers(row, col))
            continue;
        const Rule &rule = p.rule;
        const bool scale = rule.type == QLatin1String("colorScale");
        const bool bar = rule.type == QLatin1String("dataBar");
        const bool icons = rule.type == QLatin1String("iconSet");
        // Scales, bars and icon sets never go through _holds and never stop the walk. A cell
        // without a number gets nothing from them.
        if (scale || bar || icons) {
            const FormulaValue value = FormulaValue::from_cell_text(cell_text(_sheet, row, col));
            if (!value.is_number())
                continue;
            const double x = value.as_number();
            // The points of the rule as numbers of the range.
            if (!p.gathered) {
                const auto gather_all = [this, &p] {
                    p.gathered = true;
                    for (const SheetLayout::Range &range : p.ranges)
                        for (int r = range.top; r <= range.bottom; ++r)
                            for (int c = range.left; c <= range.right; ++c) {
                                const FormulaValue v
                                    = FormulaValue::from_cell_text(cell_text(_sheet, r, c));
                                if (v.is_number())
                                    p.sorted.push_back(v.as_number());
                            }
                    std::sort(p.sorted.begin(), p.sorted.end());
                };
                gather_all();
                const double low = p.sorted.empty() ? 0 : p.sorted.front();
                const double high = p.sorted.empty() ? 0 : p.sorted.back();
                const SheetDirectory &directory = *_directory;
                for (const Rule::Threshold &threshold : rule.thresholds) {
                    const double given = threshold.value.toDouble();
                    double point = 0;
                    if (threshold.type == QLatin1String("min"))
                        point = low;
                    else if (threshold.type == QLatin1String("max"))
                        point = high;
                    else if (threshold.type == QLatin1String("percent"))
                        point = low + (high - low) * given / 100.0;
                    else if (threshold.type == QLatin1String("percentile"))
                        point = percentile(p.sorted, given / 100.0);
                    else if (threshold.type == QLatin1String("formula")) {
                        const auto tree = FormulaParser::parse(threshold.value);
                        const FormulaValue v
                            = tree ? evaluated(*tree, 0, 0, _sheet, directory) : FormulaValue();
                        point = v.is_number() ? v.as_number() : 0;
                    } else {
                        point = given;
                    }
                    p.points.push_back(point);
                }
            }
            // A rule without thresholds adds nothing.
            if (p.points.empty())
                continue;
            // Needs at least two points and one colour per point. Values at or below the first
            // point take the first colour, and values at or above the last take the last. Example:
            // points {0, 50, 100} and x = 75 pick segment 1 and blend its two colours at t = 0.5.
            if (scale && !fill_set && p.points.size() >= 2
                && int(p.points.size()) == rule.colors.size()) {
                const std::size_t last = p.points.size() - 1;
                QColor color = color_of(rule.colors.first());
                if (x >= p.points[last]) {
                    color = color_of(rule.colors.last());
                } else if (x > p.points[0]) {
                    std::size_t i = 0;
                    while (i + 1 < last && x >= p.points[i + 1])
                        ++i;
                    const double a = p.points[i];
                    const double b = p.points[i + 1];
                    color = between(color_of(rule.colors.at(int(i))),
                                    color_of(rule.colors.at(int(i + 1))),
                                    b > a ? (x - a) / (b - a) : 1.0);
                }
                look.fill = color;
                fill_set = true;
            } else if (bar && look.bar < 0 && p.points.size() == 2) {
                const double a = p.points[0];
                const double b = p.points[1];
                const double t = b > a ? std::clamp((x - a) / (b - a), 0.0, 1.0) : 1.0;
                const double shortest = (rule.min_length >= 0 ? rule.min_length : 10) / 100.0;
                const double longest = (rule.max_length >= 0 ? rule.max_length : 90) / 100.0;
                look.bar = shortest + (longest - shortest) * t;
                // The default bar colour applies when the rule lists no colour.
                look.bar_color = rule.colors.isEmpty() ? QColor(0x63, 0x8e, 0xc6)
                                                       : color_of(rule.colors.first());
                look.hide_value = look.hide_value || !rule.show_value;
            } else if (icons && look.icon < 0) {
                // The icon is the last threshold, from the second on, that the value passes; the
                // first threshold never changes it. Example: thresholds 0, 33 and 67 with gte, x =
                // 80 gives icon 2 of 3, or 0 when reversed.
                int icon = 0;
                for (std::size_t i = 1; i < p.points.size(); ++i) {
                    const bool gte = rule.thresholds.at(int(i)).gte;
                    if (gte ? x >= p.points[i] : x > p.points[i])
                        icon = int(i);
                }
                look.icons = int(p.points.size());
                look.icon = rule.reverse ? look.icons - 1 - icon : icon;
                look.hide_value = look.hide_value || !rule.show_value;
            }
            continue;
        }
        // Every other type depends on _holds for this cell.
        if (!_holds(p, row, col))
            continue;
        // Fill and font colour come from the first rule that holds and sets them. The style flags
        // build up from every rule that holds until one stops.
        if (!fill_set && !rule.fill_color.isEmpty()) {
            look.fill = rgb_color(rule.fill_color);
            fill_set = true;
        }
        if (!look.font_color.isValid() && !rule.font_color.isEmpty())
            look.font_color = rgb_color(rule.font_color);
        look.bold = look.bold || rule.bold;
        look.italic = look.italic || rule.italic;
        // Any non-empty underline text counts as underlined.
        look.underline = look.underline || !rule.underline.isEmpty();
        look.strike = look.strike || rule.strike;
        // Stop applies only when the rule holds, so a rule that does not hold never cuts off later
        // ones.
        if (rule.stop)
            break;
    }
    // Empty looks are cached too, so a cell no rule holds for is not computed again.
    return *_looks.insert(key, look);
}
