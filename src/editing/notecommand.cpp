/*
 * Keeps one note per cell position in the sheet's layout list. The constructor records the note
 * the cell has. Redo writes the new text and undo writes the recorded one, both through _set,
 * which edits, removes or appends the entry and repaints the viewport. An empty text means no
 * note.
 */
#include "editing/notecommand.h"

#include "editing/workbooksheet.h"

NoteCommand::NoteCommand(WorkbookSheet *sheet, int row, int col, const QString &text)
    : sheet(sheet)
    , row(row)
    , col(col)
    , new_text(text)
{
    // With more than one entry for the cell the last one wins; with none, old_text stays null, so
    // undo removes the note that redo made.
    for (const SheetLayout::Note &note : sheet->layout.notes) {
        if (note.row == row && note.col == col) {
            old_text = note.text;
            old_author = note.author;
        }
    }
    setText(text.isEmpty() ? QStringLiteral("Удаление примечания")
                           : QStringLiteral("Изменение примечания"));
}

QString NoteCommand::note_of(const WorkbookSheet *sheet, int row, int col)
{
    for (const SheetLayout::Note &note : sheet->layout.notes)
        if (note.row == row && note.col == col)
            return note.text;
    return QString();
}

void NoteCommand::_set(
    WorkbookSheet *sheet, int row, int col, const QString &text, const QString &author)
{
    QVector<SheetLayout::Note> &notes = sheet->layout.notes;
    for (int index = 0; index < notes.size(); ++index) {
        if (notes.at(index).row != row || notes.at(index).col != col)
            continue;
        if (text.isEmpty()) {
            notes.removeAt(index);
        } else {
            notes[index].text = text;
            notes[index].author = author;
        }
        sheet->viewport()->update();
        return;
    }
    // An empty text for a cell with no note changes nothing but the repaint.
    if (!text.isEmpty())
        notes.append({row, col, author, text});
    sheet->viewport()->update();
}

void NoteCommand::redo()
{
    _set(sheet, row, col, new_text, old_author);
}

void NoteCommand::undo()
{
    _set(sheet, row, col, old_text, old_author);
}
