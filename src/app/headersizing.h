#pragma once

#include <QHash>
#include <QObject>
#include <QVector>

class QHeaderView;
class QMenu;
class SheetWidget;

// What the user does to a sheet's header borders, each as one undoable command: a dragged
// border sets a size, a double-click on it fits the column (or row) to its content, and the
// header menus hide and show columns and rows.
class HeaderSizing : public QObject
{
    Q_OBJECT

public:
    explicit HeaderSizing(SheetWidget *sheet);

    // "Скрыть" and "Показать" for the section under the menu and the selected ones.
    void add_menu_entries(QMenu *menu, Qt::Orientation orientation, int section);

    // The sections that "Скрыть" and "Показать" change for a menu over `section`.
    QVector<int> sections_to_hide(Qt::Orientation orientation, int section) const;
    QVector<int> sections_to_show(Qt::Orientation orientation, int section) const;
    void hide_sections(Qt::Orientation orientation, const QVector<int> &sections, bool hide);
    // The size that fits a column's (or row's) content, or the default size of an empty one.
    int fitting_size(Qt::Orientation orientation, int section) const;
    void fit(Qt::Orientation orientation, int section);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QHeaderView *_header(Qt::Orientation orientation) const;
    void _resized(Qt::Orientation orientation, int section, int old_size);
    // The selected whole columns (or rows), or none.
    QVector<int> _selected_sections(Qt::Orientation orientation) const;

    SheetWidget *_sheet;
    // A drag of a border under way: the sizes before it, by section.
    Qt::Orientation _dragged = Qt::Horizontal;
    bool _dragging = false;
    QHash<int, int> _sizes_before;
};
