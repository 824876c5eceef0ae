#include "cells/cellstyles.h"

const QString CellStyles::bold_key = QStringLiteral("bold");
const QString CellStyles::italic_key = QStringLiteral("italic");
const QString CellStyles::text_color_key = QStringLiteral("text_color");
const QString CellStyles::bg_color_key = QStringLiteral("bg_color");
const QString CellStyles::number_format_key = QStringLiteral("number_format");

CellStyles CellStyles::defaults()
{
    // Built once; every copy shares its storage until written to.
    static const CellStyles shared_defaults = [] {
        CellStyles styles;
        styles._entries = {{bold_key, QVariant(false)},
                           {italic_key, QVariant(false)},
                           {text_color_key, QVariant()},
                           {bg_color_key, QVariant()}};
        return styles;
    }();
    return shared_defaults;
}

bool CellStyles::contains(const QString &key) const
{
    for (const CellStyleEntry &entry : _entries) {
        if (entry.key == key)
            return true;
    }
    return false;
}

QVariant CellStyles::value(const QString &key) const
{
    for (const CellStyleEntry &entry : _entries) {
        if (entry.key == key)
            return entry.value;
    }
    return QVariant();
}

void CellStyles::set(const QString &key, const QVariant &value)
{
    for (CellStyleEntry &entry : _entries) {
        if (entry.key == key) {
            entry.value = value;
            return;
        }
    }
    _entries.append({key, value});
}

bool CellStyles::bold() const
{
    const QVariant v = value(bold_key);
    return v.type() == QVariant::Bool && v.toBool();
}

bool CellStyles::italic() const
{
    const QVariant v = value(italic_key);
    return v.type() == QVariant::Bool && v.toBool();
}

QString CellStyles::text_color() const
{
    const QVariant v = value(text_color_key);
    return v.type() == QVariant::String ? v.toString() : QString();
}

QString CellStyles::bg_color() const
{
    const QVariant v = value(bg_color_key);
    return v.type() == QVariant::String ? v.toString() : QString();
}

QString CellStyles::number_format() const
{
    const QVariant v = value(number_format_key);
    return v.type() == QVariant::String ? v.toString() : QString();
}
