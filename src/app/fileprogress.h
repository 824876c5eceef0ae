#pragma once

#include "app/operationprogress.h"

// Progress of a long open or save: the progress of a long operation, with Cancel throughout, whose
// dialog waits about half a second before it shows.
class FileProgress : public OperationProgress
{
public:
    FileProgress(QWidget *window, const QString &label);

    // How long work lasts before the dialog shows; tests make it 0.
    static int &delay_ms();
};
