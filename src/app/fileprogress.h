#pragma once

#include <QString>

#include <cstdint>
#include <memory>

class QProgressDialog;
class QWidget;

// Progress of a long open or save, shown in a window-modal dialog with a Cancel button once the
// work has lasted about half a second. Work that a hidden window does (the command line) shows
// nothing. The work is split into phases, each a share of the bar.
class FileProgress
{
public:
    FileProgress(QWidget *window, const QString &label);
    ~FileProgress();
    FileProgress(const FileProgress &) = delete;
    FileProgress &operator=(const FileProgress &) = delete;

    // The next part of the work covers the bar up to `end` (of 1000) and counts `total` units.
    void begin_phase(int end, std::int64_t total);
    // `done` of the phase's units are done; false once the user has cancelled.
    bool advance(std::int64_t done);
    // `units` more of the phase's units are done.
    bool add(std::int64_t units) { return advance(_done + units); }
    bool cancelled() const { return _cancelled; }

    // How long work lasts before the dialog shows; tests make it 0.
    static int &delay_ms();

private:
    std::unique_ptr<QProgressDialog> _dialog;
    int _start = 0;
    int _end = 0;
    int _shown = 0;
    std::int64_t _total = 0;
    std::int64_t _done = 0;
    bool _cancelled = false;
};
