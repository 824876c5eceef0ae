#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QTimer;
class QWidget;

namespace test_support {

// Runs `answer` on the next modal dialog as soon as it shows, from inside the dialog's own event
// loop: the one way tests answer modal dialogs. The watch ends by itself after ten seconds; a
// test that expects no dialog, or replaces its answer, deletes the returned timer.
QTimer *answer_next_modal(const std::function<void(QWidget *)> &answer);

// Closes the next message box, keeping its text and title.
void close_next_message_box(QString *text, QString *title = nullptr);

// Picks a path in the next file dialog, or cancels it when the path is empty; keeps the dialog's
// caption and name filters.
void choose_in_next_file_dialog(const QString &path,
                                QString *caption = nullptr,
                                QStringList *filters = nullptr);

// Triggers the entry of the next popup menu that bears `text`; closes a menu without one.
void choose_in_next_menu(const QString &text);

} // namespace test_support
