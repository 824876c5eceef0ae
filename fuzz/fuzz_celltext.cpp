#include "files/xlsxerror.h"
#include "files/xlsxreader.h"
#include "files/xlsxwriter.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {
// Every part of the saved file is XML that a parser takes whole.
void check_parts(const QString &path)
{
    int code = 0;
    zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
    if (!archive)
        std::abort();
    for (zip_int64_t index = 0; index < zip_get_num_entries(archive, 0); ++index) {
        zip_stat_t stat;
        if (zip_stat_index(archive, zip_uint64_t(index), 0, &stat) != 0)
            std::abort();
        QByteArray bytes(int(stat.size), Qt::Uninitialized);
        zip_file_t *part = zip_fopen_index(archive, zip_uint64_t(index), 0);
        if (!part || zip_fread(part, bytes.data(), stat.size) != zip_int64_t(stat.size))
            std::abort();
        zip_fclose(part);
        QXmlStreamReader xml(bytes);
        while (!xml.atEnd())
            xml.readNext();
        if (xml.hasError()) {
            std::fprintf(stderr, "%s is no XML: %s\n", stat.name, qPrintable(xml.errorString()));
            std::abort();
        }
    }
    zip_discard(archive);
}
} // namespace

// Any cell texts, saved and opened again, come back exactly, and the saved file is one that XML
// parsers read. The input is UTF-16: its first unit says into how many cells (1 to 4) the rest
// is cut, so that lone surrogates, NUL and every other unit reach the writer.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 2 || size > 1 << 18)
        return 0;
    const int units = int(size / 2);
    QString all(units, Qt::Uninitialized);
    for (int i = 0; i < units; ++i)
        all[i] = QChar(ushort(data[2 * i] | (data[2 * i + 1] << 8)));
    const int cells = 1 + all.at(0).unicode() % 4;
    const QString rest = all.mid(1);
    QStringList texts;
    const int piece = (rest.size() + cells - 1) / cells;
    for (int i = 0; i < cells; ++i)
        texts.append(rest.mid(i * piece, piece));

    static QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("texts.xlsx"));
    try {
        XlsxWriter writer(path, {QStringLiteral("Тексты")});
        writer.add_sheet(QStringLiteral("Тексты"));
        for (int i = 0; i < texts.size(); ++i)
            writer.write_text(i, i % 2, texts.at(i));
        writer.close();
    } catch (const XlsxError &) {
        // Longer than the format allows: refused with a message, and that is all.
        return 0;
    }
    check_parts(path);
    const WorkbookData workbook = XlsxReader::read(path);
    for (int i = 0; i < texts.size(); ++i) {
        const QString back = workbook.sheets.at(0).value(i, i % 2);
        if (back != texts.at(i)) {
            std::fprintf(stderr, "cell %d came back as %d units instead of %d\n", i,
                         int(back.size()), int(texts.at(i).size()));
            std::abort();
        }
    }
    return 0;
}
