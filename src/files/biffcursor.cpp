/*
 * Walks a byte array of record data with a position and an ok flag that only goes from true to
 * false. Each reader checks the bytes left first; when they are too few it returns zero or a null
 * string and clears ok. The string readers also use the sorted CONTINUE offsets, through boundary,
 * to read fresh flags where a record break falls inside the characters.
 */
#include "files/biffcursor.h"

#include <QTextCodec>
#include <QtEndian>

#include <algorithm>
#include <cstring>

BiffCursor::BiffCursor(const QByteArray &data, const QVector<int> &continues)
    : _data(data)
    , _continues(continues)
{}

void BiffCursor::skip(std::int64_t bytes)
{
    // On failure the position jumps to the end, so later reads fail too.
    if (bytes < 0 || bytes > _data.size() - _at) {
        _ok = false;
        _at = _data.size();
        return;
    }
    _at += int(bytes);
}

void BiffCursor::seek(int position)
{
    // Unlike skip, a bad seek leaves the position where it was.
    if (position < 0 || position > _data.size()) {
        _ok = false;
        return;
    }
    _at = position;
}

std::uint8_t BiffCursor::u8()
{
    if (_at + 1 > _data.size()) {
        _ok = false;
        return 0;
    }
    return std::uint8_t(_data.at(_at++));
}

std::uint16_t BiffCursor::u16()
{
    if (_at + 2 > _data.size()) {
        _ok = false;
        _at = _data.size();
        return 0;
    }
    const auto value = qFromLittleEndian<quint16>(_data.constData() + _at);
    _at += 2;
    return value;
}

std::uint32_t BiffCursor::u32()
{
    if (_at + 4 > _data.size()) {
        _ok = false;
        _at = _data.size();
        return 0;
    }
    const auto value = qFromLittleEndian<quint32>(_data.constData() + _at);
    _at += 4;
    return value;
}

double BiffCursor::f64()
{
    if (_at + 8 > _data.size()) {
        _ok = false;
        _at = _data.size();
        return 0;
    }
    // The eight bytes are read as an integer and their bits copied into the double.
    const quint64 bits = qFromLittleEndian<quint64>(_data.constData() + _at);
    _at += 8;
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

int BiffCursor::boundary() const
{
    // The offsets must be ascending; upper_bound finds the first one strictly after the position.
    const auto found = std::upper_bound(_continues.begin(), _continues.end(), _at);
    return found == _continues.end() ? _data.size() : *found;
}

QString BiffCursor::unicode_string(int count_bytes)
{
    const int count = count_bytes == 1 ? u8() : u16();
    return unicode_characters(count);
}

QString BiffCursor::unicode_characters(int count)
{
    // Flag bit 0x08 adds a u16 run count and bit 0x04 a u32 phonetic byte size; both are skipped
    // after the characters, at four bytes per run.
    std::uint8_t flags = u8();
    int runs = 0;
    std::uint32_t phonetic = 0;
    if (flags & 0x08)
        runs = u16();
    if (flags & 0x04)
        phonetic = u32();
    if (!_ok)
        return QString();
    QString text;
    // Never more than the data could hold, whatever the count says.
    text.reserve(std::min(count, remaining()));
    while (text.size() < count) {
        int end = boundary();
        // The position meets the boundary only at the data's end, where characters are still owed.
        if (_at == end) {
            _ok = false;
            return QString();
        }
        if (std::binary_search(_continues.begin(), _continues.end(), _at)) {
            // A CONTINUE record that splits the characters begins with their width again.
            flags = u8();
            end = boundary();
        }
        const bool wide = flags & 0x01;
        // Example: for 5 wide characters with 6 bytes before the next CONTINUE, 3 are taken here,
        // then that record's flag byte is read and the last 2 follow it.
        const int available = (end - _at) / (wide ? 2 : 1);
        const int take = std::min(count - text.size(), available);
        // A single byte left for a wide character gives none, which counts as a break.
        if (take <= 0) {
            _ok = false;
            return QString();
        }
        const char *from = _data.constData() + _at;
        if (wide) {
            const int start = text.size();
            text.resize(start + take);
            QChar *into = text.data() + start;
            for (int i = 0; i < take; ++i)
                into[i] = QChar(qFromLittleEndian<quint16>(from + 2 * i));
        } else {
            text.append(QLatin1String(from, take));
        }
        _at += take * (wide ? 2 : 1);
    }
    skip(std::int64_t(runs) * 4);
    skip(phonetic);
    return _ok ? text : QString();
}

QString BiffCursor::byte_string(int count_bytes, const QTextCodec *codec)
{
    const int count = count_bytes == 1 ? u8() : u16();
    return bytes_as_text(count, codec);
}

QString BiffCursor::bytes_as_text(int count, const QTextCodec *codec)
{
    if (count > remaining()) {
        _ok = false;
        return QString();
    }
    const char *from = _data.constData() + _at;
    _at += count;
    // Without a codec each byte is read as Latin-1.
    return codec ? codec->toUnicode(from, count) : QString::fromLatin1(from, count);
}
