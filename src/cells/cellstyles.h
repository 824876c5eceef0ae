#pragma once

#include <QString>
#include <QVariant>
#include <QVector>

// One entry of a cell's styles: a key and its value (bool, colour name or format code text, or
// a null QVariant).
struct CellStyleEntry
{
    QString key;
    QVariant value;

    bool operator==(const CellStyleEntry &other) const
    {
        return key == other.key && value == other.value;
    }
};

// The styles of a cell: an ordered map whose keys keep the order in which they were first set.
// It is a value: copies never see each other's changes. The storage is implicitly shared, so the
// many cells that hold the default styles share one block of memory until one of them changes.
class CellStyles
{
public:
    static const QString bold_key;
    static const QString italic_key;
    static const QString text_color_key;
    static const QString bg_color_key;
    // The number format's code, as files write it ("0.00", "dd.mm.yyyy"); absent means General.
    static const QString number_format_key;

    // The empty map, as a cut leaves it.
    CellStyles() = default;
    // "bold" false, "italic" false, "text_color" null, "bg_color" null, in that order.
    static CellStyles defaults();

    bool contains(const QString &key) const;
    // The value of a key, or a null QVariant when the map lacks it.
    QVariant value(const QString &key) const;
    // Replaces the value in place when the key is present, appends it otherwise.
    void set(const QString &key, const QVariant &value);

    const QVector<CellStyleEntry> &entries() const { return _entries; }
    int size() const { return _entries.size(); }
    bool isEmpty() const { return _entries.isEmpty(); }

    bool bold() const;
    bool italic() const;
    // Colour name, or empty when unset.
    QString text_color() const;
    QString bg_color() const;
    // The number format's code, or empty for General.
    QString number_format() const;

    bool operator==(const CellStyles &other) const { return _entries == other._entries; }
    bool operator!=(const CellStyles &other) const { return !(*this == other); }

private:
    QVector<CellStyleEntry> _entries;
};
