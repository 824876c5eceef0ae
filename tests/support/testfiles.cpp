/*
 * Builds paths into the source tree from the GRIDORA_SOURCE_DIR string fixed at build time, and
 * reads test files, giving an empty result instead of an error when a file cannot be opened.
 */
#include "support/testfiles.h"

#include <QDir>
#include <QFile>

namespace test_support {

QString source_file(const QString &relative)
{
    // Adjacent string literals, so GRIDORA_SOURCE_DIR must be defined as a string literal.
    return QStringLiteral(GRIDORA_SOURCE_DIR "/") + relative;
}

QString fixture(const QString &name)
{
    return source_file(QStringLiteral("tests/data/xlsx/") + name);
}

QByteArray file_bytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

QList<QStringList> expected_lines(const QString &path)
{
    QList<QStringList> lines;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return lines;
    // Text mode turns CRLF into '\n' first, so files with Windows line ends split the same way.
    for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        if (!line.isEmpty())
            lines.append(line.split(QLatin1Char('\t')));
    }
    return lines;
}

QStringList folder_entries(const QString &folder)
{
    // NoDotAndDotDot leaves out "." and "..", so an empty folder gives an empty list.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                  | QDir::NoDotAndDotDot);
}

} // namespace test_support
