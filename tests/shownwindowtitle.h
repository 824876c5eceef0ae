#pragma once

#include <QWidget>
#include <QWindow>

// The title as the window system shows it: Qt's marker of unsaved changes replaced by "*" or
// removed. Makes the native window when there is none yet.
inline QString shown_window_title(QWidget *window)
{
    window->winId();
    return window->windowHandle()->title();
}
