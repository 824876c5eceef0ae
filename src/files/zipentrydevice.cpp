/*
 * Reads one entry of a zip archive as an unbuffered, read-only QIODevice and charges every
 * inflated byte against a Budget held by pointer. readData fails with -1 and records a short
 * reason in _failure in several cases: the budget is stopped, the current token outgrows its
 * limit, the remaining bytes run out, a start tag carries too many attributes, or the progress
 * callback asks to stop. Once _failure is set, every later read fails too. count_attributes keeps
 * its markup state between reads, so a tag split across two chunks is still counted.
 */
#include "files/zipentrydevice.h"

#include <QElapsedTimer>

#include <zip.h>

ZipEntryDevice::ZipEntryDevice(zip *archive, std::int64_t index, Budget *budget)
    : _budget(budget)
{
    // If the entry cannot be opened, the device stays closed and _failure holds the archive's
    // message.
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
    if (_budget->stopped) {
        _failure = QStringLiteral("stopped");
        return -1;
    }
    // Measured from the token's start, so with token_start 1000 and token_limit 500, reading fails
    // once inflated reaches 1501.
    if (_budget->token_limit > 0
        && _budget->inflated - _budget->token_start > _budget->token_limit) {
        _budget->token_too_long = true;
        _failure = QStringLiteral("token");
        return -1;
    }
    if (_budget->remaining <= 0) {
        // One byte more tells a part that ends exactly at the limit from one that goes on.
        char probe;
        if (zip_fread(_file, &probe, 1) == 0)
            return 0;
        _budget_exceeded = true;
        _failure = QStringLiteral("limit");
        return -1;
    }
    // With max_size 16384 and remaining 100, only 100 bytes are read, and the next call takes the
    // probe path.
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
    _budget->inflated += got;
    if (_budget->attribute_limit > 0) {
        count_attributes(data, got);
        if (_budget->too_many_attributes) {
            _failure = QStringLiteral("attributes");
            return -1;
        }
    }
    // A false return sets the budget's stopped flag, so every later read against this budget fails
    // at the first check.
    if (_budget->progress && !_budget->progress(_budget->inflated)) {
        _budget->stopped = true;
        _failure = QStringLiteral("stopped");
        return -1;
    }
    return got;
}

// Follows the markup just far enough to count the attributes of each start tag: an equals sign
// inside a tag and outside quotes begins one. Comments, declarations and processing instructions
// end at their first '>'; a tag inside a comment may be counted, never one missed.
void ZipEntryDevice::count_attributes(const char *data, qint64 size)
{
    for (qint64 i = 0; i < size; ++i) {
        const char c = data[i];
        switch (_markup) {
        case Markup::text:
            if (c == '<') {
                _markup = Markup::tag;
                _attributes = 0;
                // The lookahead only sees this chunk, so a '<' ending the chunk is taken as a tag,
                // and its equals signs may then be counted.
                if (i + 1 < size && (data[i + 1] == '!' || data[i + 1] == '?'))
                    _markup = Markup::other;
            }
            break;
        case Markup::tag:
            if (c == '>') {
                _markup = Markup::text;
            } else if (c == '"' || c == '\'') {
                _quote = c;
                _markup = Markup::value;
            } else if (c == '=' && ++_attributes > _budget->attribute_limit) {
                _budget->too_many_attributes = true;
                return;
            }
            break;
        case Markup::value:
            // While inside quotes, '>' and '=' are ignored until the matching quote returns to the
            // tag.
            if (c == _quote)
                _markup = Markup::tag;
            break;
        case Markup::other:
            if (c == '>')
                _markup = Markup::text;
            break;
        }
    }
}
