#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

#include <cstdint>

class QTextCodec;

// Reads the fields of one record's data, the joined CONTINUE records included. A read past the
// end gives zeros and clears ok(), so that a record cut short is left out as a whole rather than
// read from memory beyond it.
class BiffCursor
{
public:
    BiffCursor(const QByteArray &data, const QVector<int> &continues = QVector<int>());

    bool ok() const { return _ok; }
    int position() const { return _at; }
    int remaining() const { return _ok ? _data.size() - _at : 0; }
    void skip(std::int64_t bytes);
    void seek(int position);

    std::uint8_t u8();
    std::uint16_t u16();
    std::uint32_t u32();
    double f64();
    // The bytes from here, at most `count` of them, without moving.
    const char *here() const { return _data.constData() + _at; }

    // A string of the later format: its character count in `count_bytes` bytes (1 or 2), flags,
    // and characters of one or two bytes each; rich-text runs and phonetic data are passed over.
    // Where a CONTINUE record begins inside the characters, it starts with fresh flags.
    QString unicode_string(int count_bytes);
    // The same characters without the count, which the caller read: flags, then the characters.
    QString unicode_characters(int count);
    // A string of the earlier format: its length in `count_bytes` bytes, then bytes of the
    // workbook's code page.
    QString byte_string(int count_bytes, const QTextCodec *codec);
    QString bytes_as_text(int count, const QTextCodec *codec);

private:
    // The next CONTINUE boundary after the current position, or the data's end.
    int boundary() const;

    const QByteArray &_data;
    // A copy: the list is implicitly shared, and callers often pass none.
    const QVector<int> _continues;
    int _at = 0;
    bool _ok = true;
};
