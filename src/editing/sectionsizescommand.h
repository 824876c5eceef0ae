#pragma once

#include <QUndoCommand>
#include <QVector>

class WorkbookSheet;

// Changes the size or the hidden state of some columns or rows: a header border dragged, a
// column fitted to its content, sections hidden or shown.
class SectionSizesCommand : public QUndoCommand
{
public:
    struct Section
    {
        int index = 0;
        int old_size = 0;
        bool old_hidden = false;
        int new_size = 0;
        bool new_hidden = false;
    };

    // already_applied: the sections stand as they should after the change (the user dragged a
    // border), so the first redo has nothing to do.
    SectionSizesCommand(WorkbookSheet *sheet,
                        Qt::Orientation orientation,
                        const QVector<Section> &sections,
                        const QString &text,
                        bool already_applied = false);

    void redo() override;
    void undo() override;

    WorkbookSheet *sheet;
    Qt::Orientation orientation;
    QVector<Section> sections;

private:
    void _apply(bool after);

    bool _skip_redo;
};
