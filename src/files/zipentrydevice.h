#pragma once

#include <QIODevice>
#include <QString>

#include <cstdint>

struct zip;
struct zip_file;

// One part of a zip archive, inflated as it is read, for a streaming XML parse. It stops with an
// error once the bytes inflated from the whole archive pass a shared budget, whatever the archive's
// directory claimed; the budget and the time spent inflating are kept by the caller.
class ZipEntryDevice : public QIODevice
{
public:
    struct Budget
    {
        std::int64_t remaining = 0;
        std::int64_t inflate_ns = 0;
    };

    ZipEntryDevice(zip *archive, std::int64_t index, Budget *budget);
    ~ZipEntryDevice() override;

    bool isSequential() const override { return true; }
    void close() override;

    // Why reading stopped early: empty while the part reads cleanly.
    QString failure() const { return _failure; }
    bool budget_exceeded() const { return _budget_exceeded; }

protected:
    qint64 readData(char *data, qint64 max_size) override;
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    zip_file *_file = nullptr;
    Budget *_budget;
    QString _failure;
    bool _budget_exceeded = false;
};
