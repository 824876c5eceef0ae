#pragma once

#include <QChar>
#include <QString>

#include <cstdint>

// Splits decoded text into records and fields as it arrives, piece by piece: fields quoted with
// separators, doubled quotes and line breaks inside; records ended by CR LF, LF or CR; records of
// any number of fields. A piece may end anywhere, inside a quoted field or between CR and LF.
class CsvTokenizer
{
public:
    // Where the fields go.
    class Sink
    {
    public:
        virtual ~Sink() = default;
        // The next field of the current record, valid during the call only; `quoted` when it
        // was written in quotes.
        virtual void field(const QChar *text, int size, bool quoted) = 0;
        // The current record is complete; a blank line is a record without fields.
        virtual void record_end() = 0;
    };

    // `quote`: a null character reads every quote as an ordinary character. A field longer than
    // `max_field` characters stops the read with an XlsxError naming its line.
    CsvTokenizer(QChar separator, QChar quote, int max_field);

    void feed(const QChar *text, int size, Sink &sink);
    // The end of the text: a last record without a line break is complete as well.
    void finish(Sink &sink);

    // The line (from 1) that the current field started on.
    std::int64_t line() const { return _field_line; }

private:
    // quoted_tail: text after a closing quote, kept as the field's (as other programs keep it)
    // and never read as a quote again.
    enum class State { field_start, plain, quoted, after_quote, quoted_tail };

    void _end_field(Sink &sink);
    void _append(const QChar *from, const QChar *to);
    void _gather();

    ushort _separator;
    ushort _quote;
    bool _has_quote;
    int _max_field;
    State _state = State::field_start;
    // The previous piece ended in CR: an LF starting this one belongs to it.
    bool _after_cr = false;
    bool _record_open = false;
    // The field read so far: a range of the current piece while it is one, so that most fields
    // are never copied; otherwise (a doubled quote, a field across pieces) gathered in _field.
    const QChar *_range_begin = nullptr;
    const QChar *_range_end = nullptr;
    bool _gathered = false;
    QString _field;
    std::int64_t _line = 1;
    std::int64_t _field_line = 1;
};
