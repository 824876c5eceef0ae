#pragma once

#include <QObject>
#include <QPointer>
#include <QUrl>

#include <functional>

class QWidget;
class SheetWidget;

// What a sheet keeps beside its cells and shows: a red corner and a tooltip on a cell with a
// note, "Примечание…" to add or edit one, and links that Ctrl+click opens. Only web and mail
// links leave the program; others (file:, javascript:, ...) are refused with a message.
class SheetExtras : public QObject
{
    Q_OBJECT

public:
    explicit SheetExtras(SheetWidget *sheet);

    // Asks for the current cell's note ("Примечание…"); an empty text removes it.
    void edit_note();
    // Opens the link of a cell: true when it was opened (or, inside the workbook, followed).
    bool open_link(int row, int col);
    // Whether a link's target may be handed to the desktop.
    static bool may_open(const QUrl &url);

    // Where tests see the refusal that the status bar shows.
    QString last_refusal;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _place_marks();

    SheetWidget *_sheet;
    QPointer<QWidget> _marks;
};
