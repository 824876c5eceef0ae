#pragma once

#include "cells/sheetlayout.h"

#include <QStringList>

class QTabWidget;
class QWidget;
struct WorkbookData;

// The sheets' tabs as the file describes them: hidden sheets keep a tab that is not shown, a tab
// colour shows as a coloured marker, and the file's active sheet is the current tab.
class SheetTabs
{
public:
    static void show_read_tabs(QTabWidget *tabs, const WorkbookData &workbook);
    // A tab's marker of the colour RRGGBB, or none for an empty text.
    static void show_tab_color(QTabWidget *tabs, int index, const QString &rgb);
    // What a save writes of a tab's sheet: its layout, whether it is hidden, and whether it is
    // the selected one.
    static SheetLayout layout_to_save(QTabWidget *tabs, int index);
    // The names of the hidden sheets, in tab order.
    static QStringList hidden_sheets(QTabWidget *tabs);
    // Asks which hidden sheet to show ("Показать лист…") and shows it; nothing when none is
    // hidden or the user cancels.
    static void ask_to_show(QTabWidget *tabs, QWidget *parent);
    // Shows a hidden sheet's tab and makes it the current one.
    static void show_sheet(QTabWidget *tabs, const QString &name);
};
