#pragma once

#include <QIODevice>
#include <QString>

#include <cstdint>
#include <functional>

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
        // Told the bytes inflated so far after every read; answering false stops the reading
        // as a failure, for good.
        std::function<bool(std::int64_t)> progress;
        std::int64_t inflated = 0;
        bool stopped = false;
        // Bytes the parser may take without finishing a token, counted from `token_start`
        // (which the parser's user moves on after each token); 0 for no bound. A parser holds
        // a whole token in memory, so one endless text would otherwise hold the whole part.
        std::int64_t token_limit = 0;
        std::int64_t token_start = 0;
        bool token_too_long = false;
        // Attributes one start tag may have; 0 for no bound. Parsers compare each attribute
        // with every earlier one of its tag, so a tag of a hundred thousand would take minutes.
        int attribute_limit = 0;
        bool too_many_attributes = false;
    };

    ZipEntryDevice(zip *archive, std::int64_t index, Budget *budget);
    ~ZipEntryDevice() override;

    bool isSequential() const override { return true; }
    void close() override;

    // Why reading stopped early: empty while the part reads cleanly.
    QString failure() const { return _failure; }
    bool budget_exceeded() const { return _budget_exceeded; }
    bool stopped() const { return _budget->stopped; }
    // The parser has finished a token: the next one is counted from here.
    void start_token() { _budget->token_start = _budget->inflated; }

protected:
    qint64 readData(char *data, qint64 max_size) override;
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    void count_attributes(const char *data, qint64 size);

    enum class Markup : char { text, tag, value, other };
    Markup _markup = Markup::text;
    char _quote = 0;
    int _attributes = 0;
    zip_file *_file = nullptr;
    Budget *_budget;
    QString _failure;
    bool _budget_exceeded = false;
};
