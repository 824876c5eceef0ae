#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

class AdvancedGridoraApp;
class CellStyles;
class QAction;
class QComboBox;
class QFontComboBox;
class QToolBar;
class QToolButton;

// The toolbar of a cell's look: alignment (left, centre, right), wrapping, the font and its
// size, and the borders of the selection. Each change is one undoable command over the
// selected cells; the controls show the current cell's look.
class CellLookBar : public QObject
{
    Q_OBJECT

public:
    // Borders that the borders button sets over the selection as a whole.
    enum class Borders { all, outside, none, bottom, thick_outside };

    explicit CellLookBar(AdvancedGridoraApp *window);

    // Puts the controls on a toolbar of the window, and those of text beside the alignment into
    // the window's Формат menu.
    void add_to(QToolBar *bar);
    // Shows the look of the current cell; null styles for a cell without any.
    void show_cell(const CellStyles *styles);

    // The selected cells take horizontal alignment `name` (left, center, right), or lose theirs
    // for an empty name.
    void set_alignment(const QString &name);
    void set_wrap(bool wrap);
    void set_font_name(const QString &name);
    void set_font_size(double size);
    // Vertical alignment `name` (top, center), or the default, bottom, for an empty name.
    void set_vertical_alignment(const QString &name);
    // Degrees counter-clockwise: 0, 90 or -90.
    void set_rotation(int degrees);
    void set_underline(bool underline);
    void set_strike(bool strike);
    // Every cell of the selected ranges, empty ones included, takes its part of the borders.
    void set_borders(Borders borders);

    QAction *left_action = nullptr;
    QAction *center_action = nullptr;
    QAction *right_action = nullptr;
    QAction *wrap_action = nullptr;
    QFontComboBox *font_box = nullptr;
    QComboBox *size_box = nullptr;
    QToolButton *borders_button = nullptr;
    QAction *all_borders_action = nullptr;
    QAction *outside_borders_action = nullptr;
    QAction *no_borders_action = nullptr;
    QAction *bottom_border_action = nullptr;
    QAction *thick_outside_action = nullptr;
    QAction *top_action = nullptr;
    QAction *middle_action = nullptr;
    QAction *bottom_action = nullptr;
    QAction *underline_action = nullptr;
    QAction *strike_action = nullptr;
    QToolButton *rotation_button = nullptr;
    QAction *no_rotation_action = nullptr;
    QAction *rotate_up_action = nullptr;
    QAction *rotate_down_action = nullptr;

    // More cells than this in the selected ranges take no borders: a whole column of a big sheet
    // would make a million cells for nothing.
    static constexpr int max_border_cells = 1 << 20;

private:
    // The controls show the current cell's look again.
    void show_current();
    void _set(const QString &key, const QVariant &value, const QString &description);

    AdvancedGridoraApp *_window;
    // While the controls show a cell, their signals are no user's choice.
    bool _showing = false;
};
