#include "app/rowsorter.h"

#include "formula/numbertext.h"
#include "formula/referencerewriter.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// One cell as a sort key: its kind first (number, text, empty), then its number or text.
struct SortValue
{
    enum Kind { number = 0, text = 1, empty = 2 };
    Kind kind = empty;
    double value = 0;
    std::optional<QCollatorSortKey> text_key;
};

const QCollator &russian()
{
    static const QCollator collator = [] {
        QCollator made(QLocale(QLocale::Russian, QLocale::Russia));
        made.setCaseSensitivity(Qt::CaseInsensitive);
        made.setNumericMode(false);
        return made;
    }();
    return collator;
}

SortValue sort_value(const CellRecord &record)
{
    SortValue out;
    const QString &text = record.text;
    if (text.trimmed().isEmpty())
        return out;
    if (const std::optional<double> number = NumberText::read(text);
        number && std::isfinite(*number)) {
        out.kind = SortValue::number;
        out.value = *number;
        return out;
    }
    out.kind = SortValue::text;
    // The common collation takes Ё for a kind of Е; Russian dictionaries put it after Е, before
    // Ж. After Е comes a letter that sorts past Я, so that Ё stands between Е and Ж.
    QString key = text;
    key.replace(QChar(0x0451), QStringLiteral("е\u0467"));
    key.replace(QChar(0x0401), QStringLiteral("Е\u0467"));
    out.text_key = russian().sortKey(key);
    return out;
}

// <0, 0, >0 as `a` goes before, with or after `b`, ascending; empties are placed by the caller.
int compare_values(const SortValue &a, const SortValue &b)
{
    if (a.kind != b.kind)
        return a.kind < b.kind ? -1 : 1;
    if (a.kind == SortValue::number)
        return a.value < b.value ? -1 : (b.value < a.value ? 1 : 0);
    if (a.kind == SortValue::text)
        return a.text_key->compare(*b.text_key);
    return 0;
}

} // namespace

QVector<int> RowSorter::order(const QVector<QVector<CellRecord>> &rows, const QVector<Key> &keys)
{
    const int count = rows.size();
    // The keys read once per cell, not once per comparison.
    QVector<QVector<SortValue>> values(keys.size());
    for (int k = 0; k < keys.size(); ++k) {
        values[k].reserve(count);
        for (const QVector<CellRecord> &row : rows)
            values[k].append(keys[k].column < row.size() ? sort_value(row[keys[k].column])
                                                         : SortValue());
    }
    QVector<int> order(count);
    for (int i = 0; i < count; ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](int left, int right) {
        for (int k = 0; k < keys.size(); ++k) {
            const SortValue &a = values[k][left];
            const SortValue &b = values[k][right];
            // Empty cells go last, whichever the direction.
            if ((a.kind == SortValue::empty) != (b.kind == SortValue::empty))
                return b.kind == SortValue::empty;
            const int compared = compare_values(a, b);
            if (compared != 0)
                return keys[k].ascending ? compared < 0 : compared > 0;
        }
        return false;
    });
    return order;
}

CellBlock RowSorter::sorted_block(const QVector<QVector<CellRecord>> &rows,
                                  const QVector<int> &order)
{
    CellBlock block;
    block.reserve(order.size());
    for (int place = 0; place < order.size(); ++place) {
        const QVector<CellRecord> &source = rows[order[place]];
        CellRecordRow records;
        records.reserve(source.size());
        for (CellRecord record : source) {
            if (!record.formula.isEmpty()) {
                if (const std::optional<QString> moved
                    = ReferenceRewriter::move_relative(record.formula, place - order[place], 0))
                    record.formula = *moved;
                record.text = record.formula;
            }
            records.append(std::move(record));
        }
        block.append(std::move(records));
    }
    return block;
}
