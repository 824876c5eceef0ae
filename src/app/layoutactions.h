#pragma once

#include <QObject>

class AdvancedGridoraApp;
class QAction;
class SheetWidget;

// The window's commands on a sheet's layout: "Объединить ячейки" and "Разъединить" (Формат menu
// and toolbar), "Закрепить области" and "Показать лист…" (Вид menu).
class LayoutActions : public QObject
{
    Q_OBJECT

public:
    explicit LayoutActions(AdvancedGridoraApp *window);

    // The window's layout actions, made by its start-up.
    static LayoutActions *of(AdvancedGridoraApp *window);

    // Merges the selected range, asking first when cells other than the top-left one hold
    // values; false when nothing was merged.
    bool merge_selection();
    // Splits every merged range that touches the selection.
    void split_selection();
    // Freezes the rows above and the columns left of the current cell, or unfreezes.
    void toggle_freeze();
    void show_hidden_sheet();

    QAction *merge_action = nullptr;
    QAction *split_action = nullptr;
    QAction *freeze_action = nullptr;
    QAction *show_sheet_action = nullptr;
    QAction *note_action = nullptr;

private:
    void _update_freeze_check();

    AdvancedGridoraApp *_window;
};
