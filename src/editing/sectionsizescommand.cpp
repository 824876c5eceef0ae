/*
 * Records the old and new size and hidden state of each section and moves one header, chosen by
 * orientation, between them: redo applies the new values, undo the old ones.
 */
#include "editing/sectionsizescommand.h"

#include "editing/workbooksheet.h"

#include <QHeaderView>

SectionSizesCommand::SectionSizesCommand(WorkbookSheet *sheet,
                                         Qt::Orientation orientation,
                                         const QVector<Section> &sections,
                                         const QString &text,
                                         bool already_applied)
    : sheet(sheet)
    , orientation(orientation)
    , sections(sections)
    , _skip_redo(already_applied)
{
    setText(text);
}

void SectionSizesCommand::_apply(bool after)
{
    QHeaderView *header
        = orientation == Qt::Horizontal ? sheet->horizontalHeader() : sheet->verticalHeader();
    for (const Section &section : sections) {
        // Sections past the header's current count are left alone.
        if (section.index >= header->count())
            continue;
        const bool hidden = after ? section.new_hidden : section.old_hidden;
        // A hidden section keeps its size for the moment it is shown again.
        header->setSectionHidden(section.index, false);
        header->resizeSection(section.index, after ? section.new_size : section.old_size);
        header->setSectionHidden(section.index, hidden);
    }
}

void SectionSizesCommand::redo()
{
    // QUndoStack::push calls redo at once. For a dragged border the header already shows the new
    // size, so only that first call is skipped and later redos apply it.
    if (_skip_redo) {
        _skip_redo = false;
        return;
    }
    _apply(true);
}

void SectionSizesCommand::undo()
{
    _apply(false);
}
