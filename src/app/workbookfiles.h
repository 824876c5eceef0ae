#pragma once

#include <QString>

class AdvancedGridoraApp;
class SheetWidget;
struct SheetData;

// The window's side of opening and saving: a read workbook becomes tabs and items, and the tabs
// become a written file, with a busy cursor while it lasts and a message box when it fails.
class WorkbookFiles
{
public:
    // Steps after the path is known: read, replace the tabs, recalculate, take the path. False
    // when the file could not be read; the workbook is then left as it was.
    static bool open(AdvancedGridoraApp &window, const QString &path);
    // Writes every tab in tab order to the path; false when nothing could be written.
    static bool save(AdvancedGridoraApp &window, const QString &path);
    // Puts a read sheet's values into a new sheet as items, every cell of its grid one item.
    static void fill_sheet(AdvancedGridoraApp &window, SheetWidget *table, const SheetData &data);
};
