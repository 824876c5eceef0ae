#include "app/operationprogress.h"

#include <QProgressDialog>
#include <QWidget>

#include <algorithm>

namespace {
constexpr int steps = 1000;
}

int &OperationProgress::delay_ms()
{
    static int delay = 300;
    return delay;
}

std::function<void(QProgressDialog *)> &OperationProgress::watch_for_tests()
{
    static std::function<void(QProgressDialog *)> watch;
    return watch;
}

OperationProgress::OperationProgress(QWidget *window, const QString &label)
    : OperationProgress(window, label, delay_ms())
{}

OperationProgress::OperationProgress(QWidget *window, const QString &label, int delay)
{
    if (!window || !window->isVisible())
        return;
    _dialog = std::make_unique<QProgressDialog>(label, QStringLiteral("Отмена"), 0, steps, window);
    _dialog->setWindowTitle(QStringLiteral("Gridora"));
    _dialog->setWindowModality(Qt::WindowModal);
    _dialog->setMinimumDuration(delay);
    _dialog->setAutoReset(false);
    _dialog->setAutoClose(false);
    // The clock starts here: the dialog shows once the work has lasted longer than the delay,
    // or once the steps so far promise that it will.
    _dialog->setValue(0);
}

OperationProgress::~OperationProgress() = default;

void OperationProgress::begin_phase(int end, std::int64_t total)
{
    _start = _shown;
    _end = std::clamp(end, _start, steps);
    _total = std::max<std::int64_t>(total, 1);
    _done = 0;
}

void OperationProgress::begin_writing(int end, std::int64_t total)
{
    if (_dialog)
        _dialog->setCancelButton(nullptr);
    begin_phase(end, total);
    // The phase starts now: a dialog that the work so far has earned shows before the writing.
    advance(0);
}

bool OperationProgress::advance(std::int64_t done)
{
    _done = done;
    if (!_dialog || _cancelled)
        return !_cancelled;
    const std::int64_t part = std::clamp<std::int64_t>(done, 0, _total);
    const int step = _start + int(part * (_end - _start) / _total);
    // Only whole steps reach the dialog: each lets the event loop run, and a million cells must
    // not mean a million rounds of it. The first step of a phase always does.
    if (step > _shown || done == 0) {
        _shown = std::max(_shown, step);
        _dialog->setValue(std::max(_shown, 1));
        if (const auto &watch = watch_for_tests())
            watch(_dialog.get());
    }
    _cancelled = _dialog->wasCanceled();
    return !_cancelled;
}
