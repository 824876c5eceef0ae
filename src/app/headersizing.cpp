/*
 * Makes each change to a sheet's header sizes a single SectionSizesCommand on the workbook's undo
 * stack. During a border drag, eventFilter marks the press on a header viewport. _resized keeps
 * each section's size before its first change, and the release turns those sizes into one command.
 * Double-clicks on a border go to fit() instead of the view's own fitting. The menu entries pick
 * sections from the whole-column or whole-row selection and push one command for all of them. When
 * the sheet has no workbook or undo stack, nothing is pushed.
 */
#include "app/headersizing.h"

#include "app/sheetwidget.h"
#include "editing/sectionlook.h"
#include "editing/sectionsizescommand.h"
#include "editing/workbook.h"

#include <QEvent>
#include <QHeaderView>
#include <QMenu>
#include <QUndoStack>

#include <algorithm>

HeaderSizing::HeaderSizing(SheetWidget *sheet)
    : QObject(sheet)
    , _sheet(sheet)
{
    for (const Qt::Orientation orientation : {Qt::Horizontal, Qt::Vertical}) {
        QHeaderView *header = _header(orientation);
        // The view's own fitting would change the size outside the history.
        if (orientation == Qt::Horizontal)
            disconnect(header, SIGNAL(sectionHandleDoubleClicked(int)), sheet,
                       SLOT(resizeColumnToContents(int)));
        else
            disconnect(header, SIGNAL(sectionHandleDoubleClicked(int)), sheet,
                       SLOT(resizeRowToContents(int)));
        connect(header, &QHeaderView::sectionHandleDoubleClicked, this,
                [this, orientation](int section) { fit(orientation, section); });
        // sectionResized carries the old size, which is what the drag needs to remember.
        connect(header, &QHeaderView::sectionResized, this,
                [this, orientation](int section, int old_size, int) {
                    _resized(orientation, section, old_size);
                });
        // Mouse events on a header arrive at its viewport, so the filter is installed there.
        header->viewport()->installEventFilter(this);
    }
}

QHeaderView *HeaderSizing::_header(Qt::Orientation orientation) const
{
    return orientation == Qt::Horizontal ? _sheet->horizontalHeader() : _sheet->verticalHeader();
}

void HeaderSizing::_resized(Qt::Orientation orientation, int section, int old_size)
{
    // Only the first old size of each section counts, so a drag over many pixels records the size
    // at the press, not some size in between.
    if (!_dragging || orientation != _dragged || _sizes_before.contains(section))
        return;
    _sizes_before.insert(section, old_size);
}

bool HeaderSizing::eventFilter(QObject *watched, QEvent *event)
{
    const Qt::Orientation orientation
        = watched == _sheet->horizontalHeader()->viewport() ? Qt::Horizontal : Qt::Vertical;
    if (event->type() == QEvent::MouseButtonPress) {
        _dragging = true;
        _dragged = orientation;
        // Any press starts a drag; a press that resizes nothing leaves the map empty, and the
        // release then pushes nothing.
        _sizes_before.clear();
    } else if (event->type() == QEvent::MouseButtonRelease && _dragging) {
        _dragging = false;
        QHeaderView *header = _header(orientation);
        QVector<SectionSizesCommand::Section> sections;
        for (auto it = _sizes_before.constBegin(); it != _sizes_before.constEnd(); ++it) {
            SectionSizesCommand::Section section;
            section.index = it.key();
            section.old_size = it.value();
            section.new_size = header->sectionSize(it.key());
            // Dragged to nothing, the section is hidden, as spreadsheets do.
            section.new_hidden = header->isSectionHidden(it.key()) || section.new_size == 0;
            if (section.new_hidden) {
                // The size from before the drag is kept, so showing the section again brings it
                // back. For example, a 64-pixel column dragged to 0 is recorded as 64 and hidden.
                section.new_size = section.old_size;
                header->resizeSection(it.key(), section.old_size);
                header->setSectionHidden(it.key(), true);
            }
            // A border dragged and then returned to its old size gives no command.
            if (section.new_size != section.old_size || section.new_hidden)
                sections.append(section);
        }
        _sizes_before.clear();
        Workbook *workbook = _sheet->workbook();
        if (!sections.isEmpty() && workbook && workbook->undo_stack)
            workbook->undo_stack->push(new SectionSizesCommand(
                _sheet, orientation, sections,
                orientation == Qt::Horizontal ? QStringLiteral("Ширина столбца")
                                              : QStringLiteral("Высота строки"),
                true));
    }
    return QObject::eventFilter(watched, event);
}

int HeaderSizing::fitting_size(Qt::Orientation orientation, int section) const
{
    QHeaderView *header = _header(orientation);
    // An empty column (or row) takes the default size, whatever an empty cell would ask for.
    bool empty = true;
    const int count = orientation == Qt::Horizontal ? _sheet->rowCount() : _sheet->columnCount();
    // The loop stops at the first cell with text; for a column it goes down the rows, and for a
    // row it goes across the columns.
    for (int other = 0; other < count && empty; ++other) {
        const QTableWidgetItem *item = orientation == Qt::Horizontal ? _sheet->item(other, section)
                                                                     : _sheet->item(section, other);
        empty = !item || item->text().isEmpty();
    }
    if (empty)
        return header->defaultSectionSize();
    const int content = orientation == Qt::Horizontal ? _sheet->content_width(section)
                                                      : _sheet->content_height(section);
    if (content <= 0)
        return header->defaultSectionSize();
    // For example, content of 12 with a minimum of 20 gives 20.
    return std::max(content, header->minimumSectionSize());
}

void HeaderSizing::fit(Qt::Orientation orientation, int section)
{
    QHeaderView *header = _header(orientation);
    if (section < 0 || section >= header->count())
        return;
    SectionSizesCommand::Section change;
    change.index = section;
    change.old_size = header->sectionSize(section);
    change.new_size = fitting_size(orientation, section);
    // Nothing to undo when the size already fits, so no command is pushed.
    if (change.new_size == change.old_size)
        return;
    Workbook *workbook = _sheet->workbook();
    if (!workbook || !workbook->undo_stack)
        return;
    workbook->undo_stack->push(new SectionSizesCommand(
        _sheet, orientation, {change},
        orientation == Qt::Horizontal ? QStringLiteral("Автоподбор ширины столбца")
                                      : QStringLiteral("Автоподбор высоты строки")));
}

QVector<int> HeaderSizing::_selected_sections(Qt::Orientation orientation) const
{
    QVector<int> sections;
    // Only whole selected columns or rows count. A selection of single cells gives an empty list.
    const QModelIndexList whole = orientation == Qt::Horizontal
                                      ? _sheet->selectionModel()->selectedColumns()
                                      : _sheet->selectionModel()->selectedRows();
    for (const QModelIndex &index : whole)
        sections.append(orientation == Qt::Horizontal ? index.column() : index.row());
    // Sorted, so sections_to_show can take the first and last as the ends of the range.
    std::sort(sections.begin(), sections.end());
    return sections;
}

QVector<int> HeaderSizing::sections_to_hide(Qt::Orientation orientation, int section) const
{
    const QVector<int> selected = _selected_sections(orientation);
    // A menu over a selected section acts on the whole selection; over any other section, it acts
    // on that section alone.
    if (selected.contains(section))
        return selected;
    return {section};
}

QVector<int> HeaderSizing::sections_to_show(Qt::Orientation orientation, int section) const
{
    QHeaderView *header = _header(orientation);
    QVector<int> selected = _selected_sections(orientation);
    int first = section;
    int last = section;
    if (!selected.isEmpty() && selected.contains(section)) {
        first = selected.first();
        last = selected.last();
    }
    // The hidden sections right before and after the range count too: a hidden column has no
    // header of its own to be clicked.
    while (first > 0 && header->isSectionHidden(first - 1))
        --first;
    while (last + 1 < header->count() && header->isSectionHidden(last + 1))
        ++last;
    QVector<int> hidden;
    for (int index = first; index <= last; ++index)
        if (header->isSectionHidden(index))
            hidden.append(index);
    return hidden;
}

void HeaderSizing::hide_sections(Qt::Orientation orientation,
                                 const QVector<int> &indexes,
                                 bool hide)
{
    QHeaderView *header = _header(orientation);
    QVector<SectionSizesCommand::Section> sections;
    for (const int index : indexes) {
        // Out-of-range sections, and sections already in the wanted state, are skipped, so the
        // command holds only real changes.
        if (index < 0 || index >= header->count() || header->isSectionHidden(index) == hide)
            continue;
        SectionSizesCommand::Section section;
        section.index = index;
        // The size stays the same; only the hidden flag flips.
        section.old_size = section.new_size = SectionLook::of(header, index).size;
        section.old_hidden = !hide;
        section.new_hidden = hide;
        sections.append(section);
    }
    Workbook *workbook = _sheet->workbook();
    if (sections.isEmpty() || !workbook || !workbook->undo_stack)
        return;
    const bool columns = orientation == Qt::Horizontal;
    workbook->undo_stack->push(new SectionSizesCommand(
        _sheet, orientation, sections,
        hide ? (columns ? QStringLiteral("Скрытие столбцов") : QStringLiteral("Скрытие строк"))
             : (columns ? QStringLiteral("Показ столбцов") : QStringLiteral("Показ строк"))));
}

void HeaderSizing::add_menu_entries(QMenu *menu, Qt::Orientation orientation, int section)
{
    // The lists are worked out when the menu is built and copied into the lambdas, so a later
    // change of selection does not change what the actions do.
    const QVector<int> to_hide = sections_to_hide(orientation, section);
    const QVector<int> to_show = sections_to_show(orientation, section);
    QAction *hide = menu->addAction(QStringLiteral("Скрыть"));
    connect(hide, &QAction::triggered, this,
            [this, orientation, to_hide] { hide_sections(orientation, to_hide, true); });
    QAction *show = menu->addAction(QStringLiteral("Показать"));
    show->setEnabled(!to_show.isEmpty());
    connect(show, &QAction::triggered, this,
            [this, orientation, to_show] { hide_sections(orientation, to_show, false); });
}
