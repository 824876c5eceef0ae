#pragma once

#include "files/csvformat.h"

#include <QFile>
#include <QString>
#include <QStringList>

#include <memory>

class AtomicSaveFile;
class QTextEncoder;

// Writes records of texts as a delimited text file in the format's encoding and separator, with
// CR LF after each record as Windows programs write them. A field is quoted where it holds the
// separator, a quote, a line break or spaces at its ends. The file replaces its target only on
// close(); every failure is an XlsxError.
class CsvWriter
{
public:
    CsvWriter(const QString &path, const CsvFormat &format);
    ~CsvWriter();
    CsvWriter(const CsvWriter &) = delete;
    CsvWriter &operator=(const CsvWriter &) = delete;

    void write_record(const QStringList &fields);
    void close();

    // One record's text, without its line break.
    static QString record_text(const QStringList &fields, QChar separator, QChar quote);

private:
    void _write(const QByteArray &bytes);

    std::unique_ptr<AtomicSaveFile> _target;
    QFile _file;
    std::unique_ptr<QTextEncoder> _encoder;
    CsvFormat _format;
    QByteArray _buffer;
};
