/*
 * Splits a stream, held by reference, into records: each is a 4-byte little-endian header (type,
 * then length) followed by its data. CONTINUE records that come after a record are joined onto it.
 * next() reads at _at and leaves _at past the record and its continuations. seek() moves _at, and
 * peek_type() reads the header there without moving. header() is the bounds check shared by every
 * read. A Record without continuations points into the stream, so the stream must outlive the
 * reader and such records.
 */
#include "files/biffrecordreader.h"

#include "files/xlsmessages.h"

#include <QtEndian>

namespace {
// Bytes of CONTINUE records joined to one record: a shared string table of the largest workbook
// the editor opens holds its text in at most this many, and no other record comes near.
constexpr std::int64_t max_joined_bytes = std::int64_t(512) << 20;
} // namespace

BiffRecordReader::BiffRecordReader(const QByteArray &stream)
    : _stream(stream)
{}

bool BiffRecordReader::seek(std::int64_t offset)
{
    if (offset < 0 || offset >= _stream.size())
        return false;
    _at = int(offset);
    return true;
}

bool BiffRecordReader::header(int at, std::uint16_t *type, int *length) const
{
    // Fewer than 4 bytes left means no header, which is the normal end of the stream.
    if (at + 4 > _stream.size())
        return false;
    const auto *bytes = reinterpret_cast<const uchar *>(_stream.constData()) + at;
    *type = qFromLittleEndian<quint16>(bytes);
    *length = qFromLittleEndian<quint16>(bytes + 2);
    if (*length > max_record_length)
        XlsMessages::long_record(at, *length);
    if (at + 4 + *length > _stream.size())
        XlsMessages::cut_record(at);
    return true;
}

bool BiffRecordReader::next(Record *record)
{
    std::uint16_t type = 0;
    int length = 0;
    if (!header(_at, &type, &length))
        return false;
    record->type = type;
    record->offset = _at;
    record->continues.clear();
    // fromRawData copies nothing.
    record->data = QByteArray::fromRawData(_stream.constData() + _at + 4, length);
    _at += 4 + length;
    std::uint16_t next_type = 0;
    int next_length = 0;
    // Kept 64-bit so that summing lengths across a long chain cannot overflow.
    std::int64_t joined = length;
    while (header(_at, &next_type, &next_length) && next_type == continue_type) {
        joined += next_length;
        if (joined > max_joined_bytes)
            XlsMessages::long_continue_chain(record->offset);
        if (record->continues.isEmpty())
            record->data = QByteArray(record->data.constData(), record->data.size());
        // Example: a 100-byte record followed by a 50-byte CONTINUE gives continues {100} and 150
        // bytes of data.
        record->continues.append(record->data.size());
        record->data.append(_stream.constData() + _at + 4, next_length);
        _at += 4 + next_length;
    }
    return true;
}

std::uint16_t BiffRecordReader::peek_type() const
{
    if (_at + 4 > _stream.size())
        return 0;
    return qFromLittleEndian<quint16>(reinterpret_cast<const uchar *>(_stream.constData()) + _at);
}
