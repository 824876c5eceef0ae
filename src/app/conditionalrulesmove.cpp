/*
 * Rewrites a sheet's conditional rules after rows or columns are inserted or deleted; `rows` tells
 * which the RowChange counts. moved passes each parsed range through moved_range and keeps
 * unparsed parts unchanged. It then passes the rule's formulas through followed, which first
 * rebases them and then shifts their references with ReferenceRewriter. follow stores the result
 * in the sheet's layout and invalidates its ConditionalLook so the next paint rebuilds the looks.
 */
#include "app/conditionalrulesmove.h"

#include "app/conditionallook.h"
#include "app/sheetwidget.h"
#include "files/sheetlayoutreader.h"
#include "formula/referencerewriter.h"

#include <QStringList>

namespace {
// The first and last line of a range, rows or columns.
int &first_of(SheetLayout::Range &range, bool rows)
{
    // References, so callers can read and write either axis of a range through one code path.
    return rows ? range.top : range.left;
}
int &last_of(SheetLayout::Range &range, bool rows)
{
    return rows ? range.bottom : range.right;
}

// A formula of the rule written for its first cell, as it reads after the change.
QString followed(const QString &formula,
                 const QString &sheet_name,
                 const RowChange &change,
                 bool rows,
                 int rebase)
{
    if (formula.isEmpty())
        return formula;
    // The rewriter works on formula text starting with '=', so one is added and later removed. Any
    // failed step returns the formula unchanged.
    QString text = QLatin1Char('=') + formula;
    if (rebase != 0) {
        const auto based
            = ReferenceRewriter::move_relative(text, rows ? rebase : 0, rows ? 0 : rebase);
        if (!based)
            return formula;
        text = *based;
    }
    const auto shifted
        = rows ? ReferenceRewriter::shift_rows(text, sheet_name, sheet_name, change)
               : ReferenceRewriter::shift_columns(text, sheet_name, sheet_name, change);
    if (!shifted || !shifted->startsWith(QLatin1Char('=')))
        return formula;
    return shifted->mid(1);
}
} // namespace

std::optional<SheetLayout::Range> ConditionalRulesMove::moved_range(const SheetLayout::Range &range,
                                                                    const RowChange &change,
                                                                    bool rows)
{
    SheetLayout::Range out = range;
    const int first = first_of(out, rows);
    const int last = last_of(out, rows);
    // An insertion maps both ends through the change and never removes a range.
    if (change.is_insertion()) {
        // Lines inserted at the first line push the range; inside it they grow it.
        first_of(out, rows) = change.moved(first);
        last_of(out, rows) = change.moved(last);
        return out;
    }
    int kept = last - first + 1;
    for (const int line : change.deleted)
        if (line >= first && line <= last)
            --kept;
    if (kept <= 0)
        return std::nullopt;
    first_of(out, rows) = change.moved(first);
    last_of(out, rows) = first_of(out, rows) + kept - 1;
    return out;
}

QVector<SheetLayout::ConditionalRule>
ConditionalRulesMove::moved(const QVector<SheetLayout::ConditionalRule> &rules,
                            const QString &sheet_name,
                            const RowChange &change,
                            bool rows)
{
    QVector<SheetLayout::ConditionalRule> out;
    out.reserve(rules.size());
    for (SheetLayout::ConditionalRule rule : rules) {
        QStringList parts;
        bool first_part = true;
        int rebase = 0;
        for (const QString &part : rule.ranges.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            SheetLayout::Range range;
            if (!SheetLayoutReader::parse_range(part, &range)) {
                parts.append(part);
                continue;
            }
            const auto moved = moved_range(range, change, rows);
            if (first_part && !change.is_insertion()) {
                // The formulas are written for the first cell: when its line goes, for the
                // first line of the range that is left.
                int line = first_of(range, rows);
                while (line <= last_of(range, rows) && change.is_deleted(line))
                    ++line;
                rebase = line - first_of(range, rows);
            }
            first_part = false;
            // A range wholly deleted leaves the text. The rule stays while any part remains,
            // unparsed parts included.
            if (moved)
                parts.append(SheetLayoutReader::range_name(*moved));
        }
        if (parts.isEmpty())
            continue;
        rule.ranges = parts.join(QLatin1Char(' '));
        rule.formula = followed(rule.formula, sheet_name, change, rows, rebase);
        rule.formula2 = followed(rule.formula2, sheet_name, change, rows, rebase);
        // Threshold formulas are evaluated as written rather than moved to each cell, so they are
        // shifted without a rebase.
        for (SheetLayout::ConditionalRule::Threshold &threshold : rule.thresholds)
            if (threshold.type == QLatin1String("formula"))
                threshold.value = followed(threshold.value, sheet_name, change, rows, 0);
        out.append(rule);
    }
    return out;
}

void ConditionalRulesMove::follow(SheetWidget *sheet,
                                  const QString &sheet_name,
                                  const RowChange &change,
                                  bool rows)
{
    // Nothing is done for a null sheet or one without rules.
    if (!sheet || sheet->layout.conditional_rules.isEmpty())
        return;
    sheet->layout.conditional_rules
        = moved(sheet->layout.conditional_rules, sheet_name, change, rows);
    if (ConditionalLook *looks = ConditionalLook::find(sheet))
        looks->invalidate();
}
