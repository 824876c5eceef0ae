/*
 * Writes the file through an AtomicSaveFile: records go to its write path, and the target is
 * replaced only when close() succeeds. Each record is encoded as it arrives and added to a buffer.
 * The buffer goes to the file once it reaches 1 MiB, and whatever remains goes on close(). The
 * constructor puts any byte order mark at the buffer's start, because the encoder is made to write
 * none.
 */
#include "files/csvwriter.h"

#include "files/atomicsavefile.h"
#include "files/xlsxerror.h"

#include <QTextCodec>
#include <QTextEncoder>

#include <cerrno>

namespace {

// Bytes gathered before they go to the file.
constexpr int buffer_size = 1 << 20;

} // namespace

CsvWriter::CsvWriter(const QString &path, const CsvFormat &format)
    : _target(std::make_unique<AtomicSaveFile>(path))
    , _encoder(CsvFormat::codec(format.encoding)->makeEncoder(QTextCodec::IgnoreHeader))
    , _format(format)
{
    _file.setFileName(QFile::decodeName(_target->write_path()));
    if (!_file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw XlsxError(AtomicSaveFile::describe_failure(errno ? errno : EACCES, path));
    // UTF-16 cannot be read back without its mark; UTF-8 takes one when asked.
    switch (format.encoding) {
    case CsvFormat::Encoding::utf8:
        if (format.byte_order_mark)
            _buffer.append("\xEF\xBB\xBF");
        break;
    case CsvFormat::Encoding::utf16le:
        _buffer.append("\xFF\xFE");
        break;
    case CsvFormat::Encoding::utf16be:
        _buffer.append("\xFE\xFF");
        break;
    default:
        break;
    }
}

CsvWriter::~CsvWriter() = default;

QString CsvWriter::record_text(const QStringList &fields, QChar separator, QChar quote)
{
    QString line;
    for (int i = 0; i < fields.size(); ++i) {
        if (i > 0)
            line.append(separator);
        const QString &field = fields.at(i);
        // A null quote writes every field as it is. Spaces at either end are judged by
        // QChar::isSpace, so a tab or a no-break space there also quotes the field. An empty field
        // is never quoted.
        const bool quoted
            = !quote.isNull()
              && (field.contains(separator) || field.contains(quote)
                  || field.contains(QLatin1Char('\n')) || field.contains(QLatin1Char('\r'))
                  || (!field.isEmpty() && (field.front().isSpace() || field.back().isSpace())));
        if (!quoted) {
            line.append(field);
            continue;
        }
        QString inner = field;
        // Quotes inside are doubled: the field say "hi" is written as "say ""hi""".
        inner.replace(quote, QString(2, quote));
        line.append(quote).append(inner).append(quote);
    }
    return line;
}

void CsvWriter::_write(const QByteArray &bytes)
{
    // A write that takes fewer bytes than it was given is a failure.
    if (_file.write(bytes) != bytes.size())
        throw XlsxError(QStringLiteral("Файл не удаётся записать (%1).").arg(_file.errorString()));
}

void CsvWriter::write_record(const QStringList &fields)
{
    QString line = record_text(fields, _format.separator, _format.quote);
    line.append(QLatin1String("\r\n"));
    _buffer.append(_encoder->fromUnicode(line));
    // The buffer can pass 1 MiB by one record before it is written.
    if (_buffer.size() >= buffer_size) {
        _write(_buffer);
        _buffer.clear();
    }
}

void CsvWriter::close()
{
    _write(_buffer);
    _buffer.clear();
    // Flushing reports errors from QFile's own buffer. commit() comes last, so a failed write or
    // flush throws before the target is replaced.
    if (!_file.flush())
        throw XlsxError(QStringLiteral("Файл не удаётся записать (%1).").arg(_file.errorString()));
    _file.close();
    _target->commit();
}
