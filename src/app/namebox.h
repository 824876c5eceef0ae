#pragma once

#include <QLineEdit>

class AdvancedGridoraApp;
class QAction;
class QKeyEvent;
class SheetWidget;

// The box left of the formula bar: shows the current cell or the selected range, and goes to a
// cell or range typed in it (B3, B2:C5, Лист2!A1) or named by a defined name, as Ctrl+G's
// "Перейти" does.
class NameBox : public QLineEdit
{
    Q_OBJECT

public:
    NameBox(AdvancedGridoraApp *window, QWidget *parent);

    // Opens "Перейти" (Ctrl+G): asks for an address and goes to it.
    QAction *go_to_action() const { return _go_to_action; }

    // B3 for one cell, B2:C5 for one selected range; the current cell when several are selected.
    void show_selection(const SheetWidget *sheet);
    // Goes to the cell or range that `address` names, switching sheet and growing it as needed.
    // False, after a warning to the user, when it names none the workbook can have.
    bool go_to(const QString &address);
    void ask_and_go();

protected:
    // Esc gives the sheet its focus back and the box its text.
    void keyPressEvent(QKeyEvent *event) override;

private:
    void _warn(const QString &message);

    AdvancedGridoraApp *_window;
    QAction *_go_to_action;
};
