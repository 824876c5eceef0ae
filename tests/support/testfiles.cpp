#include "support/testfiles.h"

#include <QDir>
#include <QFile>

namespace test_support {

QString source_file(const QString &relative)
{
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

QStringList folder_entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                  | QDir::NoDotAndDotDot);
}

} // namespace test_support
