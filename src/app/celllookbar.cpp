/*
 * Builds the cell-format controls: alignment, wrap, font and size, borders, vertical alignment,
 * rotation, underline and strike-out. It puts them on a toolbar and in the window's "Формат" menu.
 * show_cell copies a cell's styles into the controls' checked states under _showing, so the combo
 * boxes do not write those values back. Each user choice passes through _set, which skips a choice
 * that would change no selected cell and otherwise hands the setting to the window's
 * _change_number_format. set_borders builds its own ChangeStyleCommand, giving each cell its own
 * sides.
 */
#include "app/celllookbar.h"

#include "app/advancedgridoraapp.h"
#include "app/celldelegate.h"
#include "app/sheetwidget.h"
#include "cells/styledformulawidgetitem.h"
#include "editing/changestylecommand.h"

#include <QAction>
#include <QComboBox>
#include <QFontComboBox>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScopedValueRollback>
#include <QToolBar>
#include <QToolButton>
#include <QUndoStack>

#include <algorithm>

// The window is the QObject parent, so the bar lives as long as the window.
CellLookBar::CellLookBar(AdvancedGridoraApp *window)
    : QObject(window)
    , _window(window)
{
    const auto checkable = [this](const char *icon, const QString &text) {
        auto *action = new QAction(QIcon::fromTheme(QLatin1String(icon)), text, this);
        action->setCheckable(true);
        return action;
    };
    left_action = checkable("format-justify-left", QStringLiteral("По левому краю"));
    center_action = checkable("format-justify-center", QStringLiteral("По центру"));
    right_action = checkable("format-justify-right", QStringLiteral("По правому краю"));
    wrap_action = checkable("format-text-wrap", QStringLiteral("Переносить текст"));
    const std::pair<QAction *, const char *> alignments[]
        = {{left_action, "left"}, {center_action, "center"}, {right_action, "right"}};
    // triggered passes the checked state after the toggle. Pressing the alignment a cell already
    // has unchecks it, so an empty name is sent and the key is removed.
    for (const auto &[action, name] : alignments) {
        const QString align = QLatin1String(name);
        // Pressing the alignment a cell has already takes it back to the default.
        connect(action, &QAction::triggered, this,
                [this, align](bool checked) { set_alignment(checked ? align : QString()); });
    }
    connect(wrap_action, &QAction::triggered, this, &CellLookBar::set_wrap);

    font_box = new QFontComboBox;
    font_box->setObjectName(QStringLiteral("font_box"));
    font_box->setToolTip(QStringLiteral("Шрифт"));
    connect(font_box, &QFontComboBox::currentFontChanged, this, [this](const QFont &font) {
        // Changes made by show_cell are ignored here, so showing a cell does not style it.
        if (!_showing)
            set_font_name(font.family());
    });
    size_box = new QComboBox;
    size_box->setObjectName(QStringLiteral("size_box"));
    size_box->setToolTip(QStringLiteral("Размер шрифта"));
    size_box->setEditable(true);
    // The box is editable, so any number can be typed as well as picked from this list. A text
    // that does not parse as a number is ignored.
    for (int size : {6, 7, 8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72})
        size_box->addItem(QString::number(size));
    connect(size_box, &QComboBox::textActivated, this, [this](const QString &text) {
        bool ok = false;
        const double size = text.toDouble(&ok);
        if (ok && !_showing)
            set_font_size(size);
    });

    borders_button = new QToolButton;
    borders_button->setObjectName(QStringLiteral("borders_button"));
    borders_button->setText(QStringLiteral("Границы"));
    borders_button->setToolTip(QStringLiteral("Границы"));
    // InstantPopup opens the menu on a plain click; the button has no action of its own.
    borders_button->setPopupMode(QToolButton::InstantPopup);
    auto *menu = new QMenu(borders_button);
    all_borders_action = menu->addAction(QStringLiteral("Все границы"));
    outside_borders_action = menu->addAction(QStringLiteral("Внешние границы"));
    no_borders_action = menu->addAction(QStringLiteral("Без границ"));
    bottom_border_action = menu->addAction(QStringLiteral("Нижняя граница"));
    thick_outside_action = menu->addAction(QStringLiteral("Толстая внешняя граница"));
    const std::pair<QAction *, Borders> choices[]
        = {{all_borders_action, Borders::all},
           {outside_borders_action, Borders::outside},
           {no_borders_action, Borders::none},
           {bottom_border_action, Borders::bottom},
           {thick_outside_action, Borders::thick_outside}};
    for (const auto &[action, borders] : choices) {
        // The loop's binding is copied, so each lambda holds its own value.
        const Borders chosen = borders;
        connect(action, &QAction::triggered, this, [this, chosen] { set_borders(chosen); });
    }
    borders_button->setMenu(menu);

    top_action = checkable("format-align-vertical-top", QStringLiteral("По верхнему краю"));
    middle_action = checkable("format-align-vertical-center", QStringLiteral("По середине"));
    bottom_action = checkable("format-align-vertical-bottom", QStringLiteral("По нижнему краю"));
    const std::pair<QAction *, const char *> vertical[]
        = {{top_action, "top"}, {middle_action, "center"}, {bottom_action, ""}};
    for (const auto &[action, name] : vertical) {
        const QString align = QLatin1String(name);
        // Bottom is where text stands with no alignment of its own; pressing the alignment a
        // cell has already takes it back there.
        connect(action, &QAction::triggered, this, [this, align](bool checked) {
            set_vertical_alignment(checked ? align : QString());
        });
    }
    underline_action = checkable("format-text-underline", QStringLiteral("Подчёркнутый"));
    connect(underline_action, &QAction::triggered, this, &CellLookBar::set_underline);
    strike_action = checkable("format-text-strikethrough", QStringLiteral("Зачёркнутый"));
    connect(strike_action, &QAction::triggered, this, &CellLookBar::set_strike);

    rotation_button = new QToolButton;
    rotation_button->setObjectName(QStringLiteral("rotation_button"));
    rotation_button->setText(QStringLiteral("Поворот"));
    rotation_button->setToolTip(QStringLiteral("Поворот текста"));
    rotation_button->setIcon(QIcon::fromTheme(QStringLiteral("object-rotate-left")));
    rotation_button->setPopupMode(QToolButton::InstantPopup);
    auto *rotations = new QMenu(QStringLiteral("Поворот текста"), rotation_button);
    no_rotation_action = checkable("", QStringLiteral("Без поворота"));
    rotate_up_action = checkable("", QStringLiteral("Повернуть вверх (90°)"));
    rotate_down_action = checkable("", QStringLiteral("Повернуть вниз (−90°)"));
    const std::pair<QAction *, int> turns[]
        = {{no_rotation_action, 0}, {rotate_up_action, 90}, {rotate_down_action, -90}};
    for (const auto &[action, degrees] : turns) {
        const int turn = degrees;
        rotations->addAction(action);
        connect(action, &QAction::triggered, this, [this, turn] { set_rotation(turn); });
    }
    rotation_button->setMenu(rotations);
}

void CellLookBar::add_to(QToolBar *bar)
{
    bar->addWidget(font_box);
    bar->addWidget(size_box);
    bar->addSeparator();
    bar->addAction(left_action);
    bar->addAction(center_action);
    bar->addAction(right_action);
    bar->addAction(wrap_action);
    bar->addWidget(borders_button);
    bar->addSeparator();
    bar->addAction(top_action);
    bar->addAction(middle_action);
    bar->addAction(bottom_action);
    bar->addWidget(rotation_button);
    bar->addAction(underline_action);
    bar->addAction(strike_action);
    // Without a QMainWindow parent, the controls go only on the toolbar.
    auto *window = qobject_cast<QMainWindow *>(bar->parentWidget());
    if (!window)
        return;
    for (QAction *entry : window->menuBar()->actions()) {
        // The menu is found by its text with the mnemonic '&' removed. The same QAction objects
        // are added to the menu, so the toolbar and the menu share one checked state.
        if (!entry->menu() || entry->text().remove(QLatin1Char('&')) != QStringLiteral("Формат"))
            continue;
        QMenu *format = entry->menu();
        format->addSeparator();
        QMenu *vertical = format->addMenu(QStringLiteral("Вертикальное выравнивание"));
        vertical->addAction(top_action);
        vertical->addAction(middle_action);
        vertical->addAction(bottom_action);
        format->addMenu(rotation_button->menu());
        format->addAction(underline_action);
        format->addAction(strike_action);
    }
}

void CellLookBar::show_cell(const CellStyles *styles)
{
    // _showing is true for the rest of this method and goes back to its old value on return.
    const QScopedValueRollback<bool> showing(_showing, true);
    // With no styles (an empty or plain cell), nothing is checked except bottom alignment and no
    // rotation.
    const QString align = styles ? styles->text_value(CellStyles::h_align_key) : QString();
    left_action->setChecked(align == QLatin1String("left"));
    center_action->setChecked(align == QLatin1String("center"));
    right_action->setChecked(align == QLatin1String("right"));
    wrap_action->setChecked(styles && styles->flag(CellStyles::wrap_key));
    const QString vertical = styles ? styles->text_value(CellStyles::v_align_key) : QString();
    top_action->setChecked(vertical == QLatin1String("top"));
    middle_action->setChecked(vertical == QLatin1String("center"));
    // Bottom is checked for any vertical alignment other than top or center, the empty one
    // included.
    bottom_action->setChecked(vertical != QLatin1String("top")
                              && vertical != QLatin1String("center"));
    const int rotation = styles ? styles->int_value(CellStyles::rotation_key) : 0;
    // Only exactly 0, 90 and -90 check a rotation. A cell turned by, say, 45 degrees checks none
    // of them.
    no_rotation_action->setChecked(rotation == 0);
    rotate_up_action->setChecked(rotation == 90);
    rotate_down_action->setChecked(rotation == -90);
    underline_action->setChecked(styles && styles->flag(CellStyles::underline_key));
    strike_action->setChecked(styles && styles->flag(CellStyles::strike_key));
    const SheetWidget *sheet = _window->current_sheet_widget();
    const QFont font
        = CellDelegate::cell_font(sheet ? sheet->font() : QFont(), styles ? *styles : CellStyles());
    // setChecked on the actions above fires no triggered signal. The combo boxes do emit on a
    // change, so their signals are blocked as well.
    const QSignalBlocker font_blocker(font_box);
    font_box->setCurrentFont(font);
    const QSignalBlocker size_blocker(size_box);
    size_box->setEditText(QString::number(font.pointSizeF()));
}

void CellLookBar::_set(const QString &key, const QVariant &value, const QString &description)
{
    // A choice that changes no cell is no step of the history (a combo box may report one
    // choice twice).
    const SheetWidget *sheet = _window->current_sheet_widget();
    if (!sheet)
        return;
    // A current cell with no item counts as a change, since applying the style creates its styles.
    bool changes = !sheet->item(sheet->currentRow(), sheet->currentColumn());
    for (const QTableWidgetItem *item : sheet->selectedItems()) {
        const auto *styled = dynamic_cast<const StyledFormulaWidgetItem *>(item);
        // Any selected plain item, or any styled item whose value for the key differs, makes the
        // choice a change.
        changes = changes || !styled || styled->styles.value(key) != value;
    }
    if (!changes)
        return;
    _window->_change_number_format(ChangeStyleCommand::setting(key, value), description);
}

void CellLookBar::set_alignment(const QString &name)
{
    // An empty name becomes an invalid QVariant, which takes the alignment off.
    _set(CellStyles::h_align_key, name.isEmpty() ? QVariant() : QVariant(name),
         QStringLiteral("Выравнивание"));
}

void CellLookBar::set_wrap(bool wrap)
{
    _set(CellStyles::wrap_key, wrap, QStringLiteral("Перенос текста"));
}

void CellLookBar::show_current()
{
    const SheetWidget *sheet = _window->current_sheet_widget();
    const auto *styled = sheet ? dynamic_cast<const StyledFormulaWidgetItem *>(
                             sheet->item(sheet->currentRow(), sheet->currentColumn()))
                               : nullptr;
    show_cell(styled ? &styled->styles : nullptr);
}

void CellLookBar::set_vertical_alignment(const QString &name)
{
    _set(CellStyles::v_align_key, name.isEmpty() ? QVariant() : QVariant(name),
         QStringLiteral("Вертикальное выравнивание"));
    // A press that changed nothing must not leave its button showing what the cell does not have.
    show_current();
}

void CellLookBar::set_rotation(int degrees)
{
    // The rotation actions are not exclusive. Reshowing the cell leaves checked only the one that
    // matches.
    _set(CellStyles::rotation_key, degrees == 0 ? QVariant() : QVariant(degrees),
         QStringLiteral("Поворот текста"));
    show_current();
}

void CellLookBar::set_underline(bool underline)
{
    // Turning underline off stores an invalid QVariant rather than false, so the key is removed.
    _set(CellStyles::underline_key, underline ? QVariant(true) : QVariant(),
         QStringLiteral("Подчёркивание"));
    show_current();
}

void CellLookBar::set_strike(bool strike)
{
    _set(CellStyles::strike_key, strike ? QVariant(true) : QVariant(),
         QStringLiteral("Зачёркивание"));
    show_current();
}

void CellLookBar::set_font_name(const QString &name)
{
    // An empty family name is ignored.
    if (!name.isEmpty())
        _set(CellStyles::font_name_key, name, QStringLiteral("Шрифт"));
}

void CellLookBar::set_font_size(double size)
{
    // A typed size is kept within CellStyles' minimum and maximum. For example, 500 becomes
    // max_font_size.
    _set(CellStyles::font_size_key,
         std::clamp(size, CellStyles::min_font_size, CellStyles::max_font_size),
         QStringLiteral("Размер шрифта"));
}

void CellLookBar::set_borders(Borders borders)
{
    SheetWidget *sheet = _window->current_sheet_widget();
    if (!sheet)
        return;
    const QList<QTableWidgetSelectionRange> ranges = sheet->selectedRanges();
    QVector<std::pair<int, int>> cells;
    qint64 count = 0;
    for (const QTableWidgetSelectionRange &range : ranges)
        count += qint64(range.rowCount()) * range.columnCount();
    if (count == 0 || count > max_border_cells)
        return;
    // Per cell, in the order of `cells`: which of left, right, top, bottom it takes.
    QVector<quint8> sides;
    for (const QTableWidgetSelectionRange &range : ranges) {
        for (int row = range.topRow(); row <= range.bottomRow(); ++row) {
            for (int col = range.leftColumn(); col <= range.rightColumn(); ++col) {
                quint8 mask = 0;
                const bool outer_left = col == range.leftColumn();
                const bool outer_right = col == range.rightColumn();
                const bool outer_top = row == range.topRow();
                const bool outer_bottom = row == range.bottomRow();
                switch (borders) {
                case Borders::all:
                    mask = 0xF;
                    break;
                case Borders::outside:
                case Borders::thick_outside:
                    // Bits 1, 2, 4 and 8 are left, right, top and bottom, the order of
                    // border_keys. For example, in a 2×2 outside border the top-left cell gets 1 |
                    // 4 = 5.
                    mask = quint8(outer_left) | quint8(outer_right) << 1 | quint8(outer_top) << 2
                           | quint8(outer_bottom) << 3;
                    break;
                case Borders::bottom:
                    mask = quint8(outer_bottom) << 3;
                    break;
                case Borders::none:
                    break;
                }
                // Cells that take no side are left out of the command. For "none", every selected
                // cell is listed so that its borders can be cleared.
                if (borders != Borders::none && mask == 0)
                    continue;
                cells.append({row, col});
                sides.append(mask);
            }
        }
    }
    if (cells.isEmpty())
        return;
    const QString line
        = borders == Borders::thick_outside ? QStringLiteral("thick") : QStringLiteral("thin");
    // Each cell finds its own sides by its position: the command calls this once per cell.
    QHash<quint64, quint8> by_cell;
    for (int i = 0; i < cells.size(); ++i)
        by_cell.insert(quint64(quint32(cells[i].first)) << 32 | quint32(cells[i].second), sides[i]);
    // The lambda captures by value because the command keeps it and calls it for each cell.
    auto style = [by_cell, line, borders](StyledFormulaWidgetItem *item) {
        const QVector<QString> &keys = CellStyles::border_keys();
        if (borders == Borders::none) {
            for (const QString &key : keys)
                if (item->styles.contains(key))
                    item->styles.set(key, QVariant());
            if (item->styles.contains(CellStyles::diagonal_key))
                item->styles.set(CellStyles::diagonal_key, QVariant());
            return;
        }
        const quint8 mask
            = by_cell.value(quint64(quint32(item->row())) << 32 | quint32(item->column()));
        // Sides are only ever added, so borders a cell already has stay. The diagonal key, past
        // the first four, is never set here.
        for (int side = 0; side < 4; ++side)
            if (mask & (1 << side))
                item->styles.set(keys.at(side), line);
    };
    const QString description
        = borders == Borders::none ? QStringLiteral("Без границ") : QStringLiteral("Границы");
    // QUndoStack::push runs the command's redo at once, which applies the borders.
    _window->undo_stack->push(new ChangeStyleCommand(sheet, cells, style, description));
}
