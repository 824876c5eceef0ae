#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class QProgressDialog;
class QWidget;

// Progress of a long operation on cells (fill, sort, find all, replace all), shown in a
// window-modal dialog once the operation has lasted, or promises to last, past 300 ms. The work
// is split into phases, each a share of the bar. While the cells are only read, Cancel stops the
// operation with the sheet as it was; once they are written, the dialog offers no Cancel.
// A hidden window (the command line, most tests) shows nothing.
class OperationProgress
{
public:
    OperationProgress(QWidget *window, const QString &label);
    ~OperationProgress();
    OperationProgress(const OperationProgress &) = delete;
    OperationProgress &operator=(const OperationProgress &) = delete;

    // The next part of the work covers the bar up to `end` (of 1000) and counts `total` units.
    void begin_phase(int end, std::int64_t total);
    // The part of the work that writes the cells: from here on nothing can be cancelled.
    void begin_writing(int end, std::int64_t total);
    // `done` of the phase's units are done; false once the user has cancelled.
    bool advance(std::int64_t done);
    // `units` more of the phase's units are done.
    bool add(std::int64_t units) { return advance(_done + units); }
    bool cancelled() const { return _cancelled; }

    // How long work lasts before the dialog shows; tests make it 0.
    static int &delay_ms();
    // Runs after every step that reaches the dialog: tests see it there, and may cancel it.
    static std::function<void(QProgressDialog *)> &watch_for_tests();

protected:
    // Progress whose dialog waits `delay` ms before it shows.
    OperationProgress(QWidget *window, const QString &label, int delay);

private:
    std::unique_ptr<QProgressDialog> _dialog;
    int _start = 0;
    int _end = 0;
    int _shown = 0;
    std::int64_t _total = 1;
    std::int64_t _done = 0;
    bool _cancelled = false;
};
