#pragma once

#include <QByteArray>
#include <QVector>

#include <cstdint>

// Walks the records of a workbook stream of the legacy binary format: a type, a length of at
// most 8,224 bytes and the data. A record's CONTINUE records are joined to it, with the places
// where each one began kept, since a string split across them starts again with its flags there.
// Nothing is allocated beyond the stream itself and the joined data, which the chain bound caps.
class BiffRecordReader
{
public:
    static constexpr int max_record_length = 8224;
    static constexpr std::uint16_t continue_type = 0x003C;

    struct Record
    {
        std::uint16_t type = 0;
        // Offset in the stream of the record's header.
        int offset = 0;
        QByteArray data;
        // Offsets in `data` where each joined CONTINUE record's data begins.
        QVector<int> continues;
    };

    explicit BiffRecordReader(const QByteArray &stream);

    // Moves to a stream offset, such as where a sheet's records begin; false beyond the stream.
    bool seek(std::int64_t offset);
    // The next record; false at the stream's end. A record whose length passes the format's
    // bound or the stream's end fails with an XlsxError.
    bool next(Record *record);
    // The type of the record after the current one, or 0 at the end.
    std::uint16_t peek_type() const;

private:
    bool header(int at, std::uint16_t *type, int *length) const;

    const QByteArray &_stream;
    int _at = 0;
};
