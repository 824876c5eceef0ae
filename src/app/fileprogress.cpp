#include "app/fileprogress.h"

#include <QProgressDialog>
#include <QWidget>

namespace {
constexpr int steps = 1000;
}

int &FileProgress::delay_ms()
{
    static int delay = 500;
    return delay;
}

FileProgress::FileProgress(QWidget *window, const QString &label)
{
    if (!window || !window->isVisible())
        return;
    _dialog = std::make_unique<QProgressDialog>(label, QStringLiteral("Отмена"), 0, steps, window);
    _dialog->setWindowTitle(QStringLiteral("Gridora"));
    _dialog->setWindowModality(Qt::WindowModal);
    _dialog->setMinimumDuration(delay_ms());
    _dialog->setAutoReset(false);
    _dialog->setAutoClose(false);
    // The clock starts here: the dialog shows once the work has lasted longer than the delay.
    _dialog->setValue(0);
}

FileProgress::~FileProgress() = default;

void FileProgress::begin_phase(int end, std::int64_t total)
{
    _start = _shown;
    _end = std::max(end, _start);
    _total = std::max<std::int64_t>(total, 1);
    _done = 0;
}

bool FileProgress::advance(std::int64_t done)
{
    if (!_dialog || _cancelled)
        return !_cancelled;
    _done = done;
    const std::int64_t part = std::min(std::max<std::int64_t>(done, 0), _total);
    const int step = _start + int(part * (_end - _start) / _total);
    // Only whole steps reach the dialog: each one lets the event loop run, and a million cells
    // must not mean a million rounds of it.
    if (step > _shown) {
        _shown = step;
        _dialog->setValue(step);
    }
    _cancelled = _dialog->wasCanceled();
    return !_cancelled;
}
