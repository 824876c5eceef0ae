/*
 * Builds file progress with one delay that every instance reads and tests can change.
 */
#include "app/fileprogress.h"

int &FileProgress::delay_ms()
{
    static int delay = 500;
    return delay;
}

FileProgress::FileProgress(QWidget *window, const QString &label)
    : OperationProgress(window, label, delay_ms())
{}
