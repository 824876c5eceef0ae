/*
 * Stores and reads an array-formula mark as a five-field list on a private item role: the formula,
 * the cell's offset and the block's size. of() accepts the mark only when its formula equals the
 * one passed in and the offsets fall inside the block, so a stale or malformed mark reads as
 * nothing. carry() rewrites the stored formula while keeping the offset and size. The brace
 * helpers turn a formula into its shown form and pull it back out of typed text.
 */
#include "cells/arraypart.h"

#include <QTableWidgetItem>
#include <QVariantList>

namespace {
// A role no view reads: the item keeps it in its own list of values.
constexpr int array_part_role = Qt::UserRole + 0x4101;
} // namespace

std::optional<ArrayPart> ArrayPart::of(const QTableWidgetItem *item, const QString &formula)
{
    if (!item || formula.isEmpty())
        return std::nullopt;
    const QVariant data = item->data(array_part_role);
    if (!data.isValid())
        return std::nullopt;
    const QVariantList fields = data.toList();
    // Once the cell holds another formula, the old mark stops counting even though it is never
    // cleared.
    if (fields.size() != 5 || fields.at(0).toString() != formula)
        return std::nullopt;
    ArrayPart part;
    part.row = fields.at(1).toInt();
    part.col = fields.at(2).toInt();
    part.rows = fields.at(3).toInt();
    part.columns = fields.at(4).toInt();
    // Offsets run from 0 to size − 1, so row 2 in a block of 2 rows is rejected.
    if (part.rows < 1 || part.columns < 1 || part.row < 0 || part.col < 0 || part.row >= part.rows
        || part.col >= part.columns)
        return std::nullopt;
    return part;
}

void ArrayPart::set(QTableWidgetItem *item, const QString &formula, const ArrayPart &part)
{
    item->setData(array_part_role, mark(formula, part));
}

QVariantList ArrayPart::mark(const QString &formula, const ArrayPart &part)
{
    return QVariantList{formula, part.row, part.col, part.rows, part.columns};
}

void ArrayPart::clear(QTableWidgetItem *item)
{
    if (item && item->data(array_part_role).isValid())
        item->setData(array_part_role, QVariant());
}

void ArrayPart::carry(QTableWidgetItem *item, const QString &before, const QString &after)
{
    if (const auto part = of(item, before))
        set(item, after, *part);
}

int ArrayPart::role()
{
    return array_part_role;
}

QString ArrayPart::shown_formula(const QString &formula)
{
    return QLatin1Char('{') + formula + QLatin1Char('}');
}

QString ArrayPart::typed_formula(const QString &text)
{
    const QString trimmed = text.trimmed();
    // "{= A1*2 }" loses its outer braces to give "= A1*2"; the leading "=" stays, and "{=}" gives
    // "=".
    if (trimmed.size() < 3 || !trimmed.startsWith(QLatin1String("{="))
        || !trimmed.endsWith(QLatin1Char('}')))
        return QString();
    return trimmed.mid(1, trimmed.size() - 2).trimmed();
}
