#include "files/zipentrydevice.h"

#include <QElapsedTimer>

#include <zip.h>

ZipEntryDevice::ZipEntryDevice(zip *archive, std::int64_t index, Budget *budget)
    : _budget(budget)
{
    _file = zip_fopen_index(archive, static_cast<zip_uint64_t>(index), 0);
    if (!_file) {
        _failure = QString::fromUtf8(zip_strerror(archive));
        return;
    }
    QIODevice::open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

ZipEntryDevice::~ZipEntryDevice()
{
    ZipEntryDevice::close();
}

void ZipEntryDevice::close()
{
    if (_file) {
        zip_fclose(_file);
        _file = nullptr;
    }
    QIODevice::close();
}

qint64 ZipEntryDevice::readData(char *data, qint64 max_size)
{
    if (!_file || !_failure.isEmpty())
        return -1;
    if (_budget->remaining <= 0) {
        // One byte more tells a part that ends exactly at the limit from one that goes on.
        char probe;
        if (zip_fread(_file, &probe, 1) == 0)
            return 0;
        _budget_exceeded = true;
        _failure = QStringLiteral("limit");
        return -1;
    }
    const qint64 wanted = std::min<qint64>(max_size, _budget->remaining);
    QElapsedTimer timer;
    timer.start();
    const zip_int64_t got = zip_fread(_file, data, static_cast<zip_uint64_t>(wanted));
    _budget->inflate_ns += timer.nsecsElapsed();
    if (got < 0) {
        _failure = QString::fromUtf8(zip_file_strerror(_file));
        return -1;
    }
    _budget->remaining -= got;
    return got;
}
