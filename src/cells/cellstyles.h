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
    // Alignment: "h_align" one of left, center, right, fill, justify, center_across; "v_align"
    // one of top, center, bottom (absent: bottom); "wrap" a bool; "indent" an int of levels;
    // "rotation" an int of degrees, -90 to 90, counter-clockwise.
    static const QString h_align_key;
    static const QString v_align_key;
    static const QString wrap_key;
    static const QString indent_key;
    static const QString rotation_key;
    // Font beside bold and italic: "font_name" a family name, "font_size" a double of points,
    // "underline" and "strike" bools. Absent name or size: the workbook's default font.
    static const QString font_name_key;
    static const QString font_size_key;
    static const QString underline_key;
    static const QString strike_key;
    // Borders: each a text "<style>" or "<style> #rrggbb" (no colour: automatic, black), the
    // style one of border_styles(). "diagonal" says which way the diagonal runs: up, down, both.
    static const QString border_left_key;
    static const QString border_right_key;
    static const QString border_top_key;
    static const QString border_bottom_key;
    static const QString border_diagonal_key;
    static const QString diagonal_key;
    // The borders in drawing order: left, right, top, bottom, diagonal.
    static const QVector<QString> &border_keys();
    // Every line style a border may have, as the file format names them.
    static const QVector<QString> &border_styles();
    // A border's value from its parts; empty when the style is none of border_styles().
    static QString border_value(const QString &style, const QString &color = QString());
    // The parts of a border's value; false when it names no known style.
    static bool split_border(const QString &value, QString *style, QString *color);
    // The bounds a font size is held within; a file may say anything.
    static constexpr double min_font_size = 1;
    static constexpr double max_font_size = 409;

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
    // Alignment, font and border values, each empty (0, false) when absent or of another kind.
    QString text_value(const QString &key) const;
    bool flag(const QString &key) const;
    int int_value(const QString &key) const;
    double font_size() const;
    // Whether any key beside number format, bold, italic and colours is present with a value:
    // a style the delegate has to read for itself.
    bool has_layout() const;

    bool operator==(const CellStyles &other) const { return _entries == other._entries; }
    bool operator!=(const CellStyles &other) const { return !(*this == other); }

private:
    QVector<CellStyleEntry> _entries;
};
