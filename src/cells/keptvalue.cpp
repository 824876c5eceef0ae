/*
 * Keeps a formula's cached value on its table item as a three-element list of formula text, kind
 * letter and shown text, stored under a private data role. of() returns the value only while the
 * item's formula equals the stored one. carry() re-keys it when references in the formula are
 * rewritten. clear() drops the value. names_other_workbook() scans formula text, skipping text
 * constants, to tell whether the value needs keeping at all.
 */
#include "cells/keptvalue.h"

#include <QTableWidgetItem>
#include <QVariantList>

namespace {
constexpr int kept_value_role = Qt::UserRole + 0x4102;

bool name_character(QChar c)
{
    // The characters that may form a sheet name or a name after a workbook bracket, including "."
    // and "\" as in file paths.
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('.')
           || c == QLatin1Char('\\');
}

// Whether a workbook in brackets at `open` is followed by a sheet's name (or none) and "!".
bool book_then_sheet(QStringView text, int open)
{
    // The close must come before any further "[". Example: "[1]Sheet1!A1" with open 0 finds close
    // 2, skips "Sheet1" and finds "!", so it returns true. "[1]!Name" reaches "!" at once, which
    // is the case with no sheet.
    const int close = text.indexOf(QLatin1Char(']'), open + 1);
    if (close < 0 || text.mid(open + 1, close - open - 1).contains(QLatin1Char('[')))
        return false;
    int at = close + 1;
    while (at < text.size() && name_character(text.at(at)))
        ++at;
    return at < text.size() && text.at(at) == QLatin1Char('!');
}
} // namespace

bool KeptValue::names_other_workbook(QStringView formula)
{
    const int size = int(formula.size());
    for (int i = 0; i < size; ++i) {
        const QChar c = formula.at(i);
        // Skipping the constant's body keeps brackets and quotes inside it, as in "[1]x!", from
        // being read as references.
        if (c == QLatin1Char('"')) {
            // A text constant: "" inside it is a quote.
            for (++i; i < size; ++i) {
                if (formula.at(i) == QLatin1Char('"')) {
                    if (i + 1 < size && formula.at(i + 1) == QLatin1Char('"'))
                        ++i;
                    else
                        break;
                }
            }
        } else if (c == QLatin1Char('\'')) {
            // A quoted sheet name: a workbook in brackets inside it, often after a folder.
            const int open = i;
            for (++i; i < size; ++i) {
                if (formula.at(i) == QLatin1Char('\'')) {
                    if (i + 1 < size && formula.at(i + 1) == QLatin1Char('\''))
                        ++i;
                    else
                        break;
                }
            }
            // When the closing quote is missing, i ends at size and the view runs to the end of
            // the text. The max guards against a negative length.
            const QStringView quoted = formula.mid(open + 1, std::max(0, i - open - 1));
            const int bracket = int(quoted.indexOf(QLatin1Char('[')));
            // A "[" followed later by "]" inside the quotes counts only if "!" follows the closing
            // quote directly. For example, 'C:\dir\[book.xlsx]Sheet0'!A1 returns true.
            if (bracket >= 0 && quoted.indexOf(QLatin1Char(']'), bracket) > bracket && i + 1 < size
                && formula.at(i + 1) == QLatin1Char('!'))
                return true;
        } else if (c == QLatin1Char('[')) {
            // A bracket right after a name is a table's column; one that starts a reference and
            // is followed by a sheet and "!" names a workbook.
            int before = i - 1;
            // Spaces are skipped first, so "Table1 [Col]" still counts as a table column.
            // "Table1[Col]" and "[[#This Row]" do not start a reference, because of the name
            // character or the "[" before them.
            while (before >= 0 && formula.at(before).isSpace())
                --before;
            const bool starts
                = before < 0
                  || !(name_character(formula.at(before)) || formula.at(before) == QLatin1Char(']')
                       || formula.at(before) == QLatin1Char('['));
            if (starts && book_then_sheet(formula, i))
                return true;
        }
    }
    return false;
}

std::optional<KeptValue> KeptValue::of(const QTableWidgetItem *item, const QString &formula)
{
    if (!item || formula.isEmpty())
        return std::nullopt;
    // An item that never received a mark holds an invalid QVariant here.
    const QVariant data = item->data(kept_value_role);
    if (!data.isValid())
        return std::nullopt;
    const QVariantList fields = data.toList();
    // The stored formula must match exactly, so any edit to the cell's formula makes the mark void
    // without removing it.
    if (fields.size() != 3 || fields.at(0).toString() != formula)
        return std::nullopt;
    const QString kind = fields.at(1).toString();
    // Data not produced by set() is refused unless its kind is a single letter among the four enum
    // values, so the cast below always names a valid Kind.
    if (kind.size() != 1 || !QStringLiteral("nsbe").contains(kind.at(0)))
        return std::nullopt;
    return KeptValue{Kind(kind.at(0).toLatin1()), fields.at(2).toString()};
}

void KeptValue::set(QTableWidgetItem *item, const QString &formula, const KeptValue &value)
{
    // The item must not be null. The kind is stored as its one-letter text, so it round-trips
    // through of().
    item->setData(kept_value_role,
                  QVariantList{formula, QString(QLatin1Char(char(value.kind))), value.text});
}

void KeptValue::clear(QTableWidgetItem *item)
{
    // Items without a mark are left untouched, so no setData call happens for them.
    if (item && item->data(kept_value_role).isValid())
        item->setData(kept_value_role, QVariant());
}

void KeptValue::carry(QTableWidgetItem *item, const QString &before, const QString &after)
{
    // Nothing happens when there is no mark or when it belongs to a formula other than `before`.
    if (const auto kept = of(item, before))
        set(item, after, *kept);
}

int KeptValue::role()
{
    return kept_value_role;
}
