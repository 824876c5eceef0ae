#pragma once

#include "cells/sheetlayout.h"

#include <QColor>
#include <QSet>
#include <QStyledItemDelegate>
#include <QVector>

class CellStyles;
class QTableWidget;
class StyledFormulaWidgetItem;

// Paints the cells of a sheet: a cell shows its text through its number format, and a cell that
// holds a number stands at the right, as in every spreadsheet, unless its styles ask for an
// alignment of their own. A cell of a number format is edited in the form it shows.
//
// Beyond what Qt draws, it draws a cell as spreadsheets do: its font, alignment, wrapping,
// indent and rotation, its borders, a text that flows over empty neighbours, and a number that
// gives way in a narrow cell (see NarrowText). Each cell draws only inside itself, the parts of
// its neighbours' texts that flow over it included, so a repaint of any one cell is whole.
class CellDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter,
               const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    // A frozen cell's editor opens in the frozen view that shows the cell, not under it.
    QWidget *createEditor(QWidget *parent,
                          const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor,
                              const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;
    void setModelData(QWidget *editor,
                      QAbstractItemModel *model,
                      const QModelIndex &index) const override;

    // The font a cell of these styles shows, from the sheet's font.
    static QFont cell_font(const QFont &base, const CellStyles &styles);
    // The height a wrapped cell's text needs at `width` pixels, margins included.
    static int wrapped_height(const QString &text, const QFont &font, int width);
    // The colour of a link's text when its cell has none of its own (that of the format's
    // Hyperlink style).
    static QColor link_color() { return QColor(0x05, 0x63, 0xC1); }
    // The farthest a text flows over its neighbours, in columns each way.
    static constexpr int max_flow_columns = 64;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;

private:
    const StyledFormulaWidgetItem *_item(const QModelIndex &index) const;
    const QTableWidget *_table() const;
    // Whether the sheet holds a link at the cell.
    bool _is_link(int row, int col) const;
    // A cell's text laid out: where it is drawn (wider than the cell when it flows), what, how.
    struct Layout
    {
        QString text;
        QRect rect;
        int flags = 0;
        QFont font;
        QColor color;
        int rotation = 0;
        bool fill = false;
    };
    // The layout of the cell at (row, col) drawn in `cell` (its rectangle in the viewport); false
    // for a cell with no text.
    bool _layout(
        int row, int col, const QRect &cell, const QStyleOptionViewItem &option, Layout *out) const;
    void _draw(QPainter *painter, const Layout &layout, const QRect &clip) const;
    void _draw_borders(QPainter *painter, const QRect &cell, const CellStyles &styles) const;
    // The look the sheet's conditional formats give a cell: its fill, font and hidden value,
    // and then its data bar and icon, drawn under the text.
    void _apply_conditional_look(QStyleOptionViewItem *option, const QModelIndex &index) const;
    void
    _draw_conditional_marks(QPainter *painter, const QRect &cell, const QModelIndex &index) const;

    mutable QVector<SheetLayout::Link> _links_seen;
    mutable QSet<qint64> _link_cells;
};
