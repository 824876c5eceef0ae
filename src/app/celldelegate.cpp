/*
 * Draws every cell of a sheet itself, with Qt's style painting only the background, selection and
 * focus. initStyleOption turns a cell's stored text into its shown text and chooses its colour,
 * font, link look, conditional look and default alignment. paint then builds a Layout for the
 * cell's own text with _layout, or, for an empty cell, for the neighbours' texts that flow over
 * it, and draws them clipped to the cell, followed by borders and, when the view draws no grid of
 * its own, the grid lines. setEditorData and setModelData work as a pair: a plain cell is edited
 * in its ShownText::edit_text form, and committing that same text writes nothing.
 */
#include "app/celldelegate.h"

#include "app/conditionallook.h"
#include "app/frozenpanes.h"
#include "app/narrowtext.h"
#include "app/showntext.h"
#include "cells/styledformulawidgetitem.h"
#include "editing/workbooksheet.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QTableView>
#include <QTableWidget>
#include <QVarLengthArray>

#include <algorithm>
#include <cmath>

namespace {
// Room between a cell's edges and its text, as Qt's own items leave it.
constexpr int text_margin = 3;

// A cell counts as empty when it has no item or its text is empty. This decides whether a
// neighbour's text may flow over it, and whether paint looks for neighbours' texts to draw in it.
bool empty_cell(const QTableWidget *table, int row, int col)
{
    const QTableWidgetItem *item = table->item(row, col);
    if (!item)
        return true;
    // For a styled item, what counts is its shown_text, not item->text(). A cell whose value a
    // conditional format hides still has shown text, so it still stops a neighbour's flow.
    if (const auto *styled = dynamic_cast<const StyledFormulaWidgetItem *>(item))
        return styled->shown_text().isEmpty();
    return item->text().isEmpty();
}

// The pen of a border's line style; `lines` becomes 2 for a double line.
QPen border_pen(const QString &style, const QColor &color, int *lines)
{
    *lines = 1;
    QPen pen(color);
    pen.setCapStyle(Qt::FlatCap);
    pen.setWidth(1);
    // Every style whose name starts with "medium", and slantDashDot, gets width 2. "thick" gets 3,
    // and any other style keeps width 1.
    const bool medium
        = style.startsWith(QLatin1String("medium")) || style == QLatin1String("slantDashDot");
    if (style == QLatin1String("thick"))
        pen.setWidth(3);
    else if (medium)
        pen.setWidth(2);
    // Qt reads dash patterns in units of the pen's width, so a medium dash is twice as long as a
    // thin one. A double border keeps width 1 and is drawn as two lines by the caller.
    if (style == QLatin1String("double"))
        *lines = 2;
    else if (style == QLatin1String("dashed") || style == QLatin1String("mediumDashed"))
        pen.setDashPattern({3, 1});
    else if (style == QLatin1String("dotted"))
        pen.setDashPattern({1, 1});
    else if (style == QLatin1String("hair"))
        pen.setDashPattern({1, 2});
    else if (style.contains(QLatin1String("DashDotDot")) || style == QLatin1String("dashDotDot"))
        pen.setDashPattern({3, 1, 1, 1, 1, 1});
    else if (style.contains(QLatin1String("ashDot")))
        pen.setDashPattern({3, 1, 1, 1});
    return pen;
}
} // namespace

// Null when the delegate's parent is not a QTableWidget. paint then falls back to the plain Qt
// drawing.
const QTableWidget *CellDelegate::_table() const
{
    return qobject_cast<const QTableWidget *>(parent());
}

// Null for an invalid index, a missing item, or an item that is a plain QTableWidgetItem.
const StyledFormulaWidgetItem *CellDelegate::_item(const QModelIndex &index) const
{
    const QTableWidget *table = _table();
    if (!table || !index.isValid())
        return nullptr;
    return dynamic_cast<const StyledFormulaWidgetItem *>(table->item(index.row(), index.column()));
}

QFont CellDelegate::cell_font(const QFont &base, const CellStyles &styles)
{
    QFont font = base;
    // With no layout styles the sheet's font is returned unchanged. Only the family, a positive
    // point size, underline and strike-out are taken from the styles.
    if (styles.isEmpty() || !styles.has_layout())
        return font;
    if (const QString name = styles.text_value(CellStyles::font_name_key); !name.isEmpty())
        font.setFamily(name);
    if (const double size = styles.font_size(); size > 0)
        font.setPointSizeF(size);
    if (styles.flag(CellStyles::underline_key))
        font.setUnderline(true);
    if (styles.flag(CellStyles::strike_key))
        font.setStrikeOut(true);
    return font;
}

int CellDelegate::wrapped_height(const QString &text, const QFont &font, int width)
{
    const QFontMetrics metrics(font);
    // The wrap width is the cell width less the text margin on both sides, kept at least 1; for
    // example, 100 pixels leaves 94. The height of 1 << 20 only serves so the bounding rectangle
    // never cuts the text short.
    const QRect bounds
        = metrics.boundingRect(QRect(0, 0, std::max(1, width - 2 * text_margin), 1 << 20),
                               Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text);
    return bounds.height() + 4;
}

void CellDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    const StyledFormulaWidgetItem *item = _item(index);
    // Whether the cell holds a number is judged on the stored text, before it is replaced by its
    // formatted form. A cell with no styled item is judged against empty styles.
    const bool number = item ? ShownText::shows_number(option->text, item->styles)
                             : ShownText::shows_number(option->text, CellStyles());
    QColor colour;
    if (item && !option->text.isEmpty()) {
        // A number format may give the text a colour of its own. That colour takes the place of
        // the palette's text colour.
        option->text = ShownText::shown(option->text, item->styles, &colour);
        if (colour.isValid())
            option->palette.setBrush(QPalette::Text, colour);
    }
    if (item)
        option->font = cell_font(option->font, item->styles);
    // A link of no colour of its own shows as links do: blue and underlined.
    if (item && !colour.isValid() && item->styles.text_color().isEmpty()
        && _is_link(index.row(), index.column())) {
        option->palette.setBrush(QPalette::Text, link_color());
        option->font.setUnderline(true);
    }
    // The conditional look is applied last, so it wins over the format's colour, the link colour
    // and the cell's font. It may also clear the text.
    _apply_conditional_look(option, index);
    // An alignment the item itself carries wins. The one QStyledItemDelegate already set is then
    // kept as it is.
    if (index.data(Qt::TextAlignmentRole).isValid())
        return;
    Qt::Alignment horizontal = number ? Qt::AlignRight : Qt::AlignLeft;
    Qt::Alignment vertical = Qt::AlignBottom;
    if (item && item->styles.has_layout()) {
        const QString h = item->styles.text_value(CellStyles::h_align_key);
        // "fill" lays out from the left, and "center_across" is centred within this cell only. An
        // unknown name keeps the number or text default.
        if (h == QLatin1String("left") || h == QLatin1String("fill"))
            horizontal = Qt::AlignLeft;
        else if (h == QLatin1String("right"))
            horizontal = Qt::AlignRight;
        else if (h == QLatin1String("center") || h == QLatin1String("center_across"))
            horizontal = Qt::AlignHCenter;
        else if (h == QLatin1String("justify"))
            horizontal = Qt::AlignJustify;
        const QString v = item->styles.text_value(CellStyles::v_align_key);
        if (v == QLatin1String("top"))
            vertical = Qt::AlignTop;
        else if (v == QLatin1String("center"))
            vertical = Qt::AlignVCenter;
    }
    // Spreadsheets stand a cell's text on its bottom edge unless told otherwise.
    option->displayAlignment = horizontal | vertical;
}

bool CellDelegate::_layout(
    int row, int col, const QRect &cell, const QStyleOptionViewItem &option, Layout *out) const
{
    const QTableWidget *table = _table();
    // Assumes _table() is not null: paint calls this only after checking that.
    const auto *item = dynamic_cast<const StyledFormulaWidgetItem *>(table->item(row, col));
    // Empty text includes a value cleared by a conditional look, so such a cell draws no text of
    // its own.
    if (option.text.isEmpty())
        return false;
    static const CellStyles no_styles;
    const CellStyles &styles = item ? item->styles : no_styles;
    out->font = option.font;
    out->color = option.palette.color(QPalette::Text);
    out->text = option.text;
    out->rotation = 0;
    out->fill = false;
    const QFontMetrics metrics(out->font);
    // The text area leaves text_margin pixels at each side and one pixel at the top and bottom.
    QRect inner = cell.adjusted(text_margin, 1, -text_margin, -1);
    const Qt::Alignment alignment = option.displayAlignment;
    const bool layout = styles.has_layout();
    if (layout) {
        if (const int indent = styles.int_value(CellStyles::indent_key); indent > 0) {
            // Each indent level is three spaces wide. For example, indent 2 with a 4-pixel space
            // takes 24 pixels, from the right edge for right-aligned text and from the left edge
            // otherwise.
            const int room = indent * 3 * metrics.horizontalAdvance(QLatin1Char(' '));
            if (alignment & Qt::AlignRight)
                inner.setRight(inner.right() - room);
            else
                inner.setLeft(inner.left() + room);
        }
        // Rotation is kept within -90..90 degrees.
        out->rotation = std::clamp(styles.int_value(CellStyles::rotation_key), -90, 90);
    }
    out->flags = int(alignment);
    out->rect = inner;
    const bool wrap
        = layout && (styles.flag(CellStyles::wrap_key) || (alignment & Qt::AlignJustify));
    // Rotated and wrapped texts stay inside the cell: they never flow, fill or narrow.
    if (out->rotation != 0)
        return true;
    if (wrap) {
        out->flags |= Qt::TextWordWrap;
        return true;
    }
    if (layout && styles.text_value(CellStyles::h_align_key) == QLatin1String("fill")) {
        // The text repeated as often as it fits whole, as a row of dashes fills a cell.
        const int one = std::max(1, metrics.horizontalAdvance(out->text));
        // The text is repeated as many times as fits whole, at least once. For example, a 5-pixel
        // "-" in a 60-pixel area becomes twelve dashes.
        out->text = out->text.repeated(std::max(1, inner.width() / one));
        return true;
    }
    // The number test reads the item's shown_text, because option.text has already been formatted
    // by initStyleOption.
    const QString &held = item ? item->shown_text() : option.text;
    if (ShownText::shows_number(held, styles)) {
        // A number never flows into its neighbours; NarrowText shortens it to fit the cell
        // instead. The flag passed is true when the cell has no number format of its own.
        out->text = NarrowText::fitted(out->text, styles.number_format().isEmpty(), metrics,
                                       inner.width());
        return true;
    }
    // need is the number of pixels by which the text is wider than the area.
    int need = metrics.horizontalAdvance(out->text) - inner.width();
    if (need <= 0)
        return true;
    // The text flows over the empty cells beside it: rightwards from the left, leftwards from
    // the right, both ways from the centre.
    const bool rightwards = !(alignment & Qt::AlignRight);
    const bool leftwards = (alignment & Qt::AlignRight) || (alignment & Qt::AlignHCenter);
    // Centred text grows both ways, each by half of the need rounded up. For example, 7 pixels too
    // wide becomes 4 each way.
    if (rightwards && leftwards)
        need = (need + 1) / 2;
    if (rightwards) {
        int grown = 0;
        // The area grows by whole column widths and may overshoot need. It stops at the first cell
        // that is not empty, at the table's edge, or after max_flow_columns.
        for (int c = col + 1;
             grown < need && c < table->columnCount() && c <= col + max_flow_columns; ++c) {
            if (!empty_cell(table, row, c))
                break;
            grown += table->columnWidth(c);
        }
        // The rectangle may now reach past the cell. paint still clips each cell's drawing to that
        // cell, and each neighbour draws its own part of the text.
        out->rect.setRight(out->rect.right() + grown);
    }
    if (leftwards) {
        int grown = 0;
        for (int c = col - 1; grown < need && c >= 0 && c >= col - max_flow_columns; --c) {
            if (!empty_cell(table, row, c))
                break;
            grown += table->columnWidth(c);
        }
        out->rect.setLeft(out->rect.left() - grown);
    }
    return true;
}

void CellDelegate::_draw(QPainter *painter, const Layout &layout, const QRect &clip) const
{
    painter->save();
    // IntersectClip keeps any clip the painter already has.
    painter->setClipRect(clip, Qt::IntersectClip);
    painter->setFont(layout.font);
    painter->setPen(layout.color);
    if (layout.rotation == 0) {
        painter->drawText(layout.rect, layout.flags, layout.text);
    } else {
        // Turned about the cell's centre; upright text runs along the cell's height.
        const QRect &rect = layout.rect;
        painter->translate(rect.center());
        // QPainter::rotate turns clockwise on screen, so the angle is negated: a positive rotation
        // turns the text up, counterclockwise.
        painter->rotate(-layout.rotation);
        const bool upright = std::abs(layout.rotation) > 45;
        // Beyond 45 degrees the text box swaps the cell's width and height. At smaller angles it
        // keeps the cell's shape.
        const int w = upright ? rect.height() : rect.width();
        const int h = upright ? rect.width() : rect.height();
        int flags = layout.flags;
        if (upright) {
            // Turned up, the text runs from the cell's bottom, and the cell's left is the text's
            // top; turned down, the other way round. The cell's alignments change axes.
            const bool up = layout.rotation > 0;
            const int h_align = layout.flags & Qt::AlignHorizontal_Mask;
            const int v_align = layout.flags & Qt::AlignVertical_Mask;
            flags &= ~int(Qt::AlignHorizontal_Mask | Qt::AlignVertical_Mask);
            if (h_align & Qt::AlignHCenter)
                flags |= Qt::AlignVCenter;
            else
                flags |= ((h_align & Qt::AlignRight) != 0) != up ? Qt::AlignTop : Qt::AlignBottom;
            if (v_align & Qt::AlignVCenter)
                flags |= Qt::AlignHCenter;
            else
                flags |= ((v_align & Qt::AlignTop) != 0) != up ? Qt::AlignLeft : Qt::AlignRight;
        }
        // The box is centred on the origin, which the translate above placed at the cell's centre.
        painter->drawText(QRect(-w / 2, -h / 2, w, h), flags, layout.text);
    }
    painter->restore();
}

void CellDelegate::_draw_borders(QPainter *painter,
                                 const QRect &cell,
                                 const CellStyles &styles) const
{
    if (styles.isEmpty() || !styles.has_layout())
        return;
    painter->save();
    // Antialiasing is turned off so that border lines fall on whole pixels.
    painter->setRenderHint(QPainter::Antialiasing, false);
    const QVector<QString> &keys = CellStyles::border_keys();
    // Sides 0 to 3 are the left, right, top and bottom borders. Any further key is the diagonal,
    // handled by the default case.
    for (int side = 0; side < keys.size(); ++side) {
        QString style;
        QString color_name;
        if (!CellStyles::split_border(styles.text_value(keys.at(side)), &style, &color_name))
            continue;
        // A border with no colour, or with a colour name that does not parse, is drawn black.
        const QColor color = color_name.isEmpty() ? QColor(Qt::black) : QColor(color_name);
        int lines = 1;
        QPen pen = border_pen(style, color.isValid() ? color : QColor(Qt::black), &lines);
        painter->setPen(pen);
        // The line is moved inward by half its width so that a wide pen stays inside the cell; a
        // 3-pixel line is moved by 1.
        const int inset = pen.width() / 2;
        for (int line = 0; line < lines; ++line) {
            // A second line of a double border stands two pixels inside the first.
            const int d = inset + 2 * line;
            switch (side) {
            case 0:
                painter->drawLine(cell.left() + d, cell.top(), cell.left() + d, cell.bottom());
                break;
            case 1:
                painter->drawLine(cell.right() - d, cell.top(), cell.right() - d, cell.bottom());
                break;
            case 2:
                painter->drawLine(cell.left(), cell.top() + d, cell.right(), cell.top() + d);
                break;
            case 3:
                painter->drawLine(cell.left(), cell.bottom() - d, cell.right(), cell.bottom() - d);
                break;
            default: {
                const QString way = styles.text_value(CellStyles::diagonal_key);
                // Any diagonal setting other than "up", including "both", draws the top-left to
                // bottom-right line. "up" and "both" draw the other one.
                if (way != QLatin1String("up"))
                    painter->drawLine(cell.topLeft(), cell.bottomRight());
                if (way == QLatin1String("up") || way == QLatin1String("both"))
                    painter->drawLine(cell.bottomLeft(), cell.topRight());
                // Setting line to lines ends the loop, so a double diagonal is drawn only once.
                line = lines;
                break;
            }
            }
        }
    }
    painter->restore();
}

void CellDelegate::paint(QPainter *painter,
                         const QStyleOptionViewItem &option,
                         const QModelIndex &index) const
{
    const QTableWidget *table = _table();
    if (!table) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem opt = option;
    // Works on a copy, so the caller's option keeps its raw text.
    initStyleOption(&opt, index);
    const bool selected = opt.state & QStyle::State_Selected;
    const QColor selected_text = opt.palette.color(QPalette::HighlightedText);
    // Background, selection and focus as the style draws them; the text is ours.
    QStyleOptionViewItem back = opt;
    // The text is cleared so the style draws no text; this delegate draws the text itself below.
    back.text.clear();
    const QWidget *widget = opt.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &back, painter, widget);

    const int row = index.row();
    const int col = index.column();
    // Data bars and icons are drawn over the background and under the text.
    _draw_conditional_marks(painter, opt.rect, index);
    // Every text drawn in this cell, its own or its neighbours' flowing over it.
    QVarLengthArray<Layout, 2> texts;
    Layout layout;
    if (_layout(row, col, opt.rect, opt, &layout)) {
        texts.append(layout);
    } else if (opt.text.isEmpty()) {
        // The parts of the neighbours' texts that flow over this empty cell.
        const int grid = table->showGrid() ? 1 : 0;
        for (int step : {-1, 1}) {
            // From this cell's left edge to the neighbour's.
            int offset = step > 0 ? table->columnWidth(col) : 0;
            for (int c = col + step;
                 c >= 0 && c < table->columnCount() && std::abs(c - col) <= max_flow_columns;
                 c += step) {
                const int width = table->columnWidth(c);
                if (step < 0)
                    offset -= width;
                // Only the first non-empty cell in each direction can flow here. The search stops
                // at it whether or not its text reaches this cell.
                if (!empty_cell(table, row, c)) {
                    const QRect other(opt.rect.left() + offset, opt.rect.top(), width - grid,
                                      opt.rect.height());
                    QStyleOptionViewItem neighbour = option;
                    neighbour.rect = other;
                    // The neighbour is laid out as unselected. The text colour is set from this
                    // cell's own selection further on.
                    neighbour.state &= ~QStyle::State_Selected;
                    const QModelIndex at = index.sibling(row, c);
                    initStyleOption(&neighbour, at);
                    // A neighbour's text is kept only if its grown rectangle reaches into this
                    // cell.
                    if (_layout(row, c, other, neighbour, &layout)
                        && layout.rect.intersects(opt.rect))
                        texts.append(layout);
                    break;
                }
                if (step > 0)
                    offset += width;
            }
        }
    }
    // A text that runs on past the right edge hides the grid line there, as spreadsheets draw
    // it: the line's pixels take the cell's background and the text.
    const auto *view = qobject_cast<const QTableView *>(widget);
    // The view shows a grid but draws it with no pen, so this delegate draws the lines on the
    // pixel right of and below the cell.
    const bool own_grid = view && view->showGrid() && view->gridStyle() == Qt::NoPen;
    bool flows_on = false;
    for (const Layout &text : texts)
        flows_on = flows_on || text.rect.right() > opt.rect.right();
    QRect clip = opt.rect;
    // When text runs past the right edge, the clip takes in the grid pixel as well. That pixel is
    // painted with the cell's highlight, background or base colour, so the text runs on through
    // it.
    if (own_grid && flows_on) {
        clip.setRight(clip.right() + 1);
        const QRect line(opt.rect.right() + 1, opt.rect.top(), 1, opt.rect.height());
        if (selected)
            painter->fillRect(line, opt.palette.brush(QPalette::Highlight));
        else if (opt.backgroundBrush.style() != Qt::NoBrush)
            painter->fillRect(line, opt.backgroundBrush);
        else
            painter->fillRect(line, opt.palette.brush(QPalette::Base));
    }
    for (Layout &text : texts) {
        // In a selected cell every text, including a neighbour's, uses the highlighted text
        // colour.
        if (selected)
            text.color = selected_text;
        _draw(painter, text, clip);
    }
    // Borders are drawn over the text.
    if (const StyledFormulaWidgetItem *item = _item(index))
        _draw_borders(painter, opt.rect, item->styles);
    if (own_grid) {
        painter->save();
        const int hint = style->styleHint(QStyle::SH_Table_GridLineColor, &opt, widget);
        // Width 0 gives a cosmetic one-pixel line.
        painter->setPen(QPen(QColor::fromRgba(static_cast<QRgb>(hint)), 0));
        const QRect &cell = opt.rect;
        painter->drawLine(cell.left(), cell.bottom() + 1, cell.right() + 1, cell.bottom() + 1);
        // The right grid line is left out when text flows on, so the line does not cut through it.
        if (!flows_on)
            painter->drawLine(cell.right() + 1, cell.top(), cell.right() + 1, cell.bottom());
        painter->restore();
    }
}

bool CellDelegate::_is_link(int row, int col) const
{
    const auto *sheet = dynamic_cast<const WorkbookSheet *>(_table());
    if (!sheet || sheet->layout.links.isEmpty())
        return false;
    // The copy shares the links' storage: while it is held, any change to them detaches, so a
    // different address means different links.
    if (_links_seen.constData() != sheet->layout.links.constData()) {
        _links_seen = sheet->layout.links;
        _link_cells.clear();
        // Each cell becomes one 64-bit key: the row in the high 32 bits and the column, as
        // unsigned, in the low 32.
        for (const SheetLayout::Link &link : qAsConst(_links_seen))
            _link_cells.insert(qint64(link.row) << 32 | quint32(link.col));
    }
    return _link_cells.contains(qint64(row) << 32 | quint32(col));
}

QWidget *CellDelegate::createEditor(QWidget *parent,
                                    const QStyleOptionViewItem &option,
                                    const QModelIndex &index) const
{
    // The editor's parent must be the viewport of the frozen view that covers the cell; otherwise
    // the editor would open under that view.
    if (QTableView *frozen = FrozenPanes::view_over(option.widget, index))
        parent = frozen->viewport();
    return QStyledItemDelegate::createEditor(parent, option, index);
}

void CellDelegate::updateEditorGeometry(QWidget *editor,
                                        const QStyleOptionViewItem &option,
                                        const QModelIndex &index) const
{
    QTableView *frozen = FrozenPanes::view_over(option.widget, index);
    // Only an editor that createEditor placed in a frozen viewport is positioned in that view's
    // own coordinates.
    if (!frozen || editor->parentWidget() != frozen->viewport()) {
        QStyledItemDelegate::updateEditorGeometry(editor, option, index);
        return;
    }
    QStyleOptionViewItem placed = option;
    placed.rect = frozen->visualRect(index);
    QStyledItemDelegate::updateEditorGeometry(editor, placed, index);
}

void CellDelegate::_apply_conditional_look(QStyleOptionViewItem *option,
                                           const QModelIndex &index) const
{
    ConditionalLook *looks = ConditionalLook::find(_table());
    if (!looks)
        return;
    // Any field left unset in the look keeps what the number format and the cell's styles gave.
    const ConditionalLook::Look &look = looks->look(index.row(), index.column());
    if (!look.any())
        return;
    if (look.fill.isValid())
        option->backgroundBrush = look.fill;
    if (look.font_color.isValid())
        option->palette.setBrush(QPalette::Text, look.font_color);
    if (look.bold)
        option->font.setBold(true);
    if (look.italic)
        option->font.setItalic(true);
    if (look.underline)
        option->font.setUnderline(true);
    if (look.strike)
        option->font.setStrikeOut(true);
    // A hidden value leaves empty text, so the cell draws no text of its own.
    if (look.hide_value)
        option->text.clear();
}

void CellDelegate::_draw_conditional_marks(QPainter *painter,
                                           const QRect &cell,
                                           const QModelIndex &index) const
{
    ConditionalLook *looks = ConditionalLook::find(_table());
    if (!looks)
        return;
    const ConditionalLook::Look &look = looks->look(index.row(), index.column());
    // A negative bar value means the cell has no data bar.
    if (look.bar >= 0) {
        // A bar fading from its colour to white, as the format's gradient bars are drawn.
        const QRect inner = cell.adjusted(1, 2, -2, -2);
        // The bar width is the fraction of the inner width, rounded. For example, a 100-pixel cell
        // leaves 97 pixels, and a fraction of 0.5 gives 49.
        const QRect bar(inner.left(), inner.top(), int(std::lround(inner.width() * look.bar)),
                        inner.height());
        QLinearGradient gradient(bar.topLeft(), bar.topRight());
        gradient.setColorAt(0, look.bar_color);
        gradient.setColorAt(1, look.bar_color.lighter(170));
        painter->fillRect(bar, gradient);
    }
    // At least two icons are needed, which also keeps the division by icons - 1 above zero.
    if (look.icon >= 0 && look.icons > 1) {
        // Drawn simply: a dot graded from red (the lowest) through yellow to green.
        const double t = double(look.icon) / double(look.icons - 1);
        // For example, with three icons, icon 0 gives (0.9, 0.3, 0.2), icon 1 gives (0.9, 0.8,
        // 0.2), and icon 2 gives (0.2, 0.8, 0.2).
        const QColor color = t < 0.5 ? QColor::fromRgbF(0.9, 0.3 + 1.0 * t, 0.2)
                                     : QColor::fromRgbF(0.9 - 1.4 * (t - 0.5), 0.8, 0.2);
        // The dot is the row height less 6, kept within 4..12 pixels. For example, a 14-pixel row
        // gives an 8-pixel dot.
        const int size = std::max(4, std::min(cell.height() - 6, 12));
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->setPen(color.darker(130));
        painter->setBrush(color);
        painter->drawEllipse(QRect(cell.left() + 3, cell.center().y() - size / 2, size, size));
        painter->restore();
    }
}

void CellDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    QStyledItemDelegate::setEditorData(editor, index);
    const StyledFormulaWidgetItem *item = _item(index);
    auto *line = qobject_cast<QLineEdit *>(editor);
    // Formula cells, plain items and editors other than a QLineEdit keep the text the base class
    // set.
    if (!item || !line || !item->formula.isEmpty())
        return;
    const QString edit = ShownText::edit_text(item->shown_text(), item->styles);
    if (edit != item->shown_text())
        line->setText(edit);
}

void CellDelegate::setModelData(QWidget *editor,
                                QAbstractItemModel *model,
                                const QModelIndex &index) const
{
    const StyledFormulaWidgetItem *item = _item(index);
    const auto *line = qobject_cast<const QLineEdit *>(editor);
    // A cell edited in its shown form and committed unchanged is no edit at all.
    if (item && line && item->formula.isEmpty()
        && line->text() == ShownText::edit_text(item->shown_text(), item->styles))
        return;
    QStyledItemDelegate::setModelData(editor, model, index);
}
