/*
 * Feeds pieces of decoded text through a small state machine and hands each field and each record
 * end to a Sink. A field stays a pointer range into the current piece until it must be copied:
 * when its text is not contiguous, or when the piece ends while the field is still open. feed()
 * may be called with any number of consecutive pieces, and finish() must follow the last one.
 * Errors name _field_line, the line the field started on.
 */
#include "files/csvtokenizer.h"

#include "files/xlsxerror.h"
#include "files/xlsxmessages.h"

CsvTokenizer::CsvTokenizer(QChar separator, QChar quote, int max_field)
    : _separator(separator.unicode())
    , _quote(quote.unicode())
    , _has_quote(!quote.isNull())
    , _max_field(max_field)
{}

void CsvTokenizer::_append(const QChar *from, const QChar *to)
{
    if (from == to)
        return;
    // The count is the whole field so far plus the new text, so the limit holds across pieces and
    // doubled quotes.
    const std::int64_t size = (_gathered ? _field.size() : _range_end - _range_begin) + (to - from);
    if (size > _max_field)
        throw XlsxError(QStringLiteral("В строке %1 файла поле длиннее %2 знаков: столько "
                                       "ячейка не вмещает.")
                            .arg(XlsxMessages::number_text(_field_line),
                                 XlsxMessages::number_text(_max_field)));
    // The first text sets the range and text right after it extends the range. Any other text
    // first copies the range into _field: in "a""b" the skipped closing quote breaks contiguity.
    if (!_gathered) {
        if (_range_begin == _range_end) {
            _range_begin = from;
            _range_end = to;
            return;
        }
        if (_range_end == from) {
            _range_end = to;
            return;
        }
        _gather();
    }
    _field.append(from, int(to - from));
}

void CsvTokenizer::_gather()
{
    if (_gathered)
        return;
    _field.resize(0);
    _field.append(_range_begin, int(_range_end - _range_begin));
    _range_begin = _range_end = nullptr;
    _gathered = true;
}

void CsvTokenizer::_end_field(Sink &sink)
{
    // Only a field that has passed a closing quote reports quoted.
    const bool quoted = _state == State::after_quote || _state == State::quoted_tail;
    if (_gathered)
        sink.field(_field.constData(), _field.size(), quoted);
    else
        sink.field(_range_begin, int(_range_end - _range_begin), quoted);
    _range_begin = _range_end = nullptr;
    _gathered = false;
    _field.resize(0);
    _state = State::field_start;
    _field_line = _line;
}

void CsvTokenizer::feed(const QChar *text, int size, Sink &sink)
{
    const QChar *p = text;
    const QChar *const end = text + size;
    // A CR that ended the previous piece already ended its record, so an LF opening this piece is
    // skipped rather than read as a blank line.
    if (_after_cr && p < end && p->unicode() == '\n')
        ++p;
    _after_cr = false;
    while (p < end) {
        if (_state == State::quoted) {
            // Everything up to the closing quote is the field's, line breaks included.
            const QChar *start = p;
            while (p < end && p->unicode() != _quote) {
                const ushort c = p->unicode();
                if (c == '\n' || (c == '\r' && (p + 1 == end || p[1].unicode() != '\n')))
                    ++_line;
                ++p;
            }
            _append(start, p);
            if (p == end)
                break;
            ++p;
            _state = State::after_quote;
            continue;
        }
        if (_state == State::after_quote && p->unicode() == _quote && _has_quote) {
            // A doubled quote inside quotes is one quote.
            _append(p, p + 1);
            ++p;
            _state = State::quoted;
            continue;
        }
        if (_state == State::field_start) {
            const ushort c = p->unicode();
            // A line break met here with no record open is a blank line, which yields record_end()
            // without any field.
            if (c != '\n' && c != '\r')
                _record_open = true;
            if (_has_quote && p->unicode() == _quote) {
                _state = State::quoted;
                ++p;
                continue;
            }
            _state = State::plain;
        } else if (_state == State::after_quote) {
            _state = State::quoted_tail;
        }
        // Plain text, or what follows a closing quote, runs to a separator or a line break.
        const QChar *start = p;
        while (p < end) {
            const ushort c = p->unicode();
            if (c == _separator || c == '\n' || c == '\r')
                break;
            ++p;
        }
        _append(start, p);
        if (p == end)
            break;
        const ushort c = p->unicode();
        ++p;
        if (c == _separator) {
            _end_field(sink);
            // After a separator the record has one more field even if the line ends next: "a,"
            // then LF gives "a" and an empty field.
            _record_open = true;
            continue;
        }
        // A line break ends the record.
        if (c == '\r') {
            if (p == end)
                _after_cr = true;
            else if (p->unicode() == '\n')
                ++p;
        }
        ++_line;
        if (_record_open) {
            _end_field(sink);
        } else {
            _state = State::field_start;
            _field_line = _line;
        }
        _record_open = false;
        sink.record_end();
    }
    // The piece is gone after this call; a field still open keeps its own copy.
    if (_range_begin != _range_end)
        _gather();
}

void CsvTokenizer::finish(Sink &sink)
{
    // This emits a last field that has no line break after it. After a final line break the state
    // is field_start with no record open, so nothing is added.
    if (_record_open || _state != State::field_start) {
        _end_field(sink);
        sink.record_end();
    }
    _record_open = false;
    _after_cr = false;
}
