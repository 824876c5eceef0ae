#pragma once

#include <QString>
#include <QUndoCommand>

class WorkbookSheet;

// Sets a cell's note, or removes it with an empty text; undo puts back the note it had.
class NoteCommand : public QUndoCommand
{
public:
    NoteCommand(WorkbookSheet *sheet, int row, int col, const QString &text);

    void redo() override;
    void undo() override;

    // A cell's note, or a null text.
    static QString note_of(const WorkbookSheet *sheet, int row, int col);

    WorkbookSheet *sheet;
    int row;
    int col;
    QString old_text;
    QString old_author;
    QString new_text;

private:
    static void
    _set(WorkbookSheet *sheet, int row, int col, const QString &text, const QString &author);
};
