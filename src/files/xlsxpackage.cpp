/*
 * Opens a workbook archive from a path or from bytes in memory. The leading bytes are checked
 * first: a non-zip file is refused, and the older container is refused as legacy or encrypted.
 * checked() then takes ownership and caps the entry count. Parts are read through ZipEntryDevice,
 * which draws on the package's shared _budget, in three ways: as XML handed to a handler by
 * parse_part, whole into memory, or streamed in chunks. parse_part sets the token and attribute
 * limits before the handler runs, clears them afterwards, and turns the flags raised meanwhile
 * into messages. relationships() maps each relationship id to a target path resolved against its
 * source part.
 */
#include "files/xlsxpackage.h"

#include "files/xlsxlimits.h"
#include "files/xlsxmessages.h"

#include <QByteArrayMatcher>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QUrl>
#include <QXmlStreamReader>

#include <algorithm>
#include <utility>

#include <zip.h>

namespace {
const char ole2_signature[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";

// A password-protected workbook is an OLE2 container holding an "EncryptedPackage" stream; its
// directory entry names the stream in UTF-16.
QByteArray encrypted_stream_name()
{
    const QString name = QStringLiteral("EncryptedPackage");
    // The name's UTF-16 code units are taken as raw bytes, two per character, which is 32 bytes
    // for these 16 characters. The result is used for a plain byte search through the container.
    return QByteArray(reinterpret_cast<const char *>(name.utf16()), name.size() * 2);
}

bool is_ole2(const QByteArray &head)
{
    // Compares exactly eight bytes; a head shorter than that never matches.
    return head.startsWith(QByteArray(ole2_signature, 8));
}

void check_signature(const QByteArray &head)
{
    // An empty head is refused as an empty file. The older container is let through so the caller
    // can tell a legacy file from an encrypted one. Anything else must begin with one of the two
    // four-byte zip heads.
    if (head.isEmpty())
        XlsxMessages::empty_file();
    if (is_ole2(head))
        return;
    if (!head.startsWith("PK\x03\x04") && !head.startsWith("PK\x05\x06"))
        XlsxMessages::not_a_zip();
}

QString zip_error_text(int code)
{
    zip_error_t error;
    // libzip describes an error only through an error object, so one is built from the code, read,
    // and released.
    zip_error_init_with_code(&error, code);
    const QString text = QString::fromUtf8(zip_error_strerror(&error));
    zip_error_fini(&error);
    return text;
}

QString resolve_target(const QString &source_part, const QString &raw_target)
{
    // The target is percent-decoded. A leading '/' counts from the package root; any other target
    // counts from the source part's folder. Empty and '.' pieces are dropped, and '..' removes the
    // previous piece. For example, source xl/workbook.xml with target worksheets/sheet1.xml gives
    // xl/worksheets/sheet1.xml, and ../customXml/item1.xml gives customXml/item1.xml. An empty
    // source resolves from the root.
    const QString target = QUrl::fromPercentEncoding(raw_target.toUtf8());
    QString path;
    if (target.startsWith(QLatin1Char('/')))
        path = target.mid(1);
    else
        path = source_part.left(source_part.lastIndexOf(QLatin1Char('/')) + 1) + target;
    QStringList out;
    for (const QString &piece : path.split(QLatin1Char('/'))) {
        if (piece.isEmpty() || piece == QLatin1String("."))
            continue;
        if (piece == QLatin1String("..")) {
            // A '..' with nothing before it is ignored, so a path never climbs above the root.
            if (!out.isEmpty())
                out.removeLast();
            continue;
        }
        out.append(piece);
    }
    return out.join(QLatin1Char('/'));
}

} // namespace

XlsxPackage::XlsxPackage(zip *archive)
    : _zip(archive)
{
    // Each package starts with the full allowance of 1 GiB, shared by every part it reads.
    _budget.remaining = XlsxLimits::max_inflated_bytes;
}

XlsxPackage::XlsxPackage(XlsxPackage &&other) noexcept
    : _zip(other._zip)
    , _budget(std::move(other._budget))
{
    // The moved-from object gives up the archive so that only one destructor discards it.
    other._zip = nullptr;
}

XlsxPackage::~XlsxPackage()
{
    // Nothing is ever written: the archive is dropped, never saved.
    if (_zip)
        zip_discard(_zip);
}

XlsxPackage XlsxPackage::open_file(const QString &path)
{
    const QFileInfo info(path);
    // A folder is named as such before any open is attempted. If the open fails, the existence
    // check decides between an unreadable file and a missing one.
    if (info.isDir())
        XlsxMessages::folder(path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (info.exists())
            XlsxMessages::unreadable_file(file.errorString());
        XlsxMessages::missing_file();
    }
    const QByteArray head = file.read(8);
    check_signature(head);
    if (is_ole2(head)) {
        const QByteArrayMatcher matcher(encrypted_stream_name());
        const int overlap = matcher.pattern().size();
        QByteArray window;
        bool encrypted = false;
        // Reads the file in 1 MiB blocks. Each window keeps the last 32 bytes of the one before,
        // so a name split across two reads is still found. The scan stops at the first match.
        while (!encrypted && !file.atEnd()) {
            window = window.right(overlap) + file.read(1 << 20);
            encrypted = matcher.indexIn(window) >= 0;
        }
        // This always throws; only zip files go past this point.
        XlsxMessages::legacy_or_encrypted(encrypted);
    }
    // The file is closed because libzip opens the path itself.
    file.close();

    int code = 0;
    zip *archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
    if (!archive)
        XlsxMessages::zip_not_opened(code, zip_error_text(code));
    return checked(archive);
}

XlsxPackage XlsxPackage::open_bytes(const QByteArray &bytes)
{
    check_signature(bytes.left(8));
    // The whole buffer is searched at once, since it is already in memory.
    if (is_ole2(bytes))
        XlsxMessages::legacy_or_encrypted(bytes.contains(encrypted_stream_name()));
    zip_error_t error;
    zip_error_init(&error);
    // With freep 0, the archive reads the caller's buffer in place, so bytes must stay alive and
    // unchanged for as long as the package is used.
    zip_source_t *source = zip_source_buffer_create(
        bytes.constData(), static_cast<zip_uint64_t>(bytes.size()), 0, &error);
    zip *archive = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
    if (!archive) {
        // A source whose archive failed to open is still the caller's to free.
        if (source)
            zip_source_free(source);
        const int code = zip_error_code_zip(&error);
        const QString detail = QString::fromUtf8(zip_error_strerror(&error));
        zip_error_fini(&error);
        XlsxMessages::zip_not_opened(code, detail);
    }
    zip_error_fini(&error);
    return checked(archive);
}

XlsxPackage XlsxPackage::checked(zip *archive)
{
    // Owned from here on, so that a refusal closes it.
    XlsxPackage package(archive);
    // The package owns the archive before the count is checked, so a refusal discards it on
    // unwinding.
    const zip_int64_t entries = zip_get_num_entries(archive, 0);
    if (entries > XlsxLimits::max_archive_entries)
        XlsxMessages::too_many_entries(entries);
    return package;
}

void XlsxPackage::set_progress(
    const std::function<bool(std::int64_t done, std::int64_t total)> &progress)
{
    if (!progress) {
        _budget.progress = nullptr;
        return;
    }
    // Each declared size is clamped to 1 GiB before it is added, and the sum is clamped again, so
    // the total matches what the budget can ever allow. Sizes of 3 GiB and 10 MiB give 1 GiB + 10
    // MiB, then 1 GiB. Entries with no known size add nothing.
    std::int64_t declared = 0;
    const zip_int64_t entries = zip_get_num_entries(_zip, 0);
    for (zip_int64_t i = 0; i < entries; ++i) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(_zip, static_cast<zip_uint64_t>(i), 0, &stat) == 0
            && (stat.valid & ZIP_STAT_SIZE))
            declared += static_cast<std::int64_t>(
                std::min<zip_uint64_t>(stat.size, XlsxLimits::max_inflated_bytes));
    }
    const std::int64_t total = std::min(declared, XlsxLimits::max_inflated_bytes);
    _budget.progress = [progress, total](std::int64_t done) { return progress(done, total); };
}

std::int64_t XlsxPackage::locate(const QString &part) const
{
    if (part.isEmpty())
        return -1;
    // The name is looked up case-insensitively; a miss gives -1, as does an empty name.
    return zip_name_locate(_zip, part.toUtf8().constData(), ZIP_FL_NOCASE);
}

bool XlsxPackage::parse_part(const QString &part,
                             bool required,
                             const std::function<void(QXmlStreamReader &)> &handle)
{
    const std::int64_t index = locate(part);
    if (index < 0) {
        if (required)
            XlsxMessages::missing_part(part);
        return false;
    }
    zip_stat_t stat;
    zip_stat_init(&stat);
    // A declared size that exceeds the remaining allowance is refused before anything is inflated.
    // If the size is not known, this check is skipped.
    if (zip_stat_index(_zip, static_cast<zip_uint64_t>(index), 0, &stat) == 0
        && (stat.valid & ZIP_STAT_SIZE) && static_cast<std::int64_t>(stat.size) > _budget.remaining)
        XlsxMessages::too_large();
    ZipEntryDevice device(_zip, index, &_budget);
    if (!device.isOpen())
        XlsxMessages::part_not_opened(part, device.failure());
    QXmlStreamReader xml(&device);
    _budget.token_limit = XlsxLimits::max_token_bytes;
    // Token length is measured from the bytes inflated so far, so earlier parts do not count
    // against this part's first token.
    _budget.token_start = _budget.inflated;
    _budget.attribute_limit = XlsxLimits::max_attributes;
    _budget.token_too_long = false;
    _budget.too_many_attributes = false;
    handle(xml);
    // Cleared so the limits hold only while this part's XML is being parsed.
    _budget.token_limit = 0;
    _budget.attribute_limit = 0;
    // The specific causes are checked before the XML error. When one of them cut the stream short,
    // the user sees that cause and not the parse error it left behind.
    if (_budget.too_many_attributes)
        XlsxMessages::too_many_attributes(part);
    if (device.stopped())
        XlsxMessages::stopped();
    if (_budget.token_too_long)
        XlsxMessages::token_too_long(part);
    if (device.budget_exceeded())
        XlsxMessages::too_large();
    if (!device.failure().isEmpty())
        XlsxMessages::part_not_inflated(part, device.failure());
    if (xml.hasError())
        XlsxMessages::bad_xml(part, xml.lineNumber(), xml.columnNumber(), xml.errorString());
    return true;
}

bool XlsxPackage::next(QXmlStreamReader &xml, const QString &part)
{
    const QXmlStreamReader::TokenType token = xml.readNext();
    // Marks where the next token begins, for the per-token byte count. The cast skips this for a
    // reader on any other device.
    if (auto *device = dynamic_cast<ZipEntryDevice *>(xml.device()))
        device->start_token();
    if (token == QXmlStreamReader::DTD)
        // Entity declarations can make a few kilobytes expand to gigabytes; no part of a workbook
        // needs a DTD.
        XlsxMessages::dtd(part);
    // Returns false at the end or on an error, so every loop built on next() stops there.
    return !xml.atEnd() && !xml.hasError();
}

void XlsxPackage::skip(QXmlStreamReader &xml, const QString &part)
{
    // Expects the reader to be on a start element and returns after its matching end element, or
    // at the end or on an error.
    int depth = 1;
    while (depth > 0 && next(xml, part)) {
        if (xml.isStartElement())
            ++depth;
        else if (xml.isEndElement())
            --depth;
    }
}

void XlsxPackage::read_text(QXmlStreamReader &xml,
                            const QString &part,
                            QString *text,
                            const std::function<void()> &too_long)
{
    // Each _xHHHH_ escape stands for one character.
    constexpr int raw_limit = 7 * XlsxLimits::max_cell_text;
    while (next(xml, part)) {
        // Character runs are joined until the element's end. A nested element raises an XML error,
        // which parse_part then reports as bad XML.
        if (xml.isCharacters()) {
            if (text->size() + xml.text().size() > raw_limit)
                too_long();
            text->append(xml.text());
        } else if (xml.isEndElement()) {
            return;
        } else if (xml.isStartElement()) {
            xml.raiseError(QStringLiteral("Expected character data."));
            return;
        }
    }
}

bool XlsxPackage::name_is(const QXmlStreamReader &xml, const char *name)
{
    // name() is the local name, so any namespace prefix is ignored.
    return xml.name() == QLatin1String(name);
}

// Returns the first attribute whose local name matches, from any namespace, or a null QString when
// there is none.
QString XlsxPackage::attribute(const QXmlStreamReader &xml, const char *name)
{
    const QXmlStreamAttributes attributes = xml.attributes();
    for (const QXmlStreamAttribute &a : attributes)
        if (a.name() == QLatin1String(name))
            return a.value().toString();
    return QString();
}

std::optional<QByteArray> XlsxPackage::read_whole(const QString &part, std::int64_t max_size)
{
    const std::int64_t index = locate(part);
    if (index < 0)
        return std::nullopt;
    zip_stat_t stat;
    zip_stat_init(&stat);
    // Every refusal here returns nullopt without a message: an absent part, an unknown size, a
    // size over max_size, or a size over the remaining allowance.
    if (zip_stat_index(_zip, static_cast<zip_uint64_t>(index), 0, &stat) != 0
        || !(stat.valid & ZIP_STAT_SIZE) || static_cast<std::int64_t>(stat.size) > max_size
        || static_cast<std::int64_t>(stat.size) > _budget.remaining)
        return std::nullopt;
    const std::int64_t budget_before = _budget.remaining;
    QByteArray bytes(int(stat.size), Qt::Uninitialized);
    ZipEntryDevice device(_zip, index, &_budget);
    qint64 got = 0;
    if (device.isOpen()) {
        while (got < bytes.size()) {
            const qint64 read = device.read(bytes.data() + got, bytes.size() - got);
            if (read <= 0)
                break;
            got += read;
        }
    }
    // A one-byte read after the buffer is full shows whether the part holds more than its declared
    // size. Any shortfall, surplus or fault restores the allowance, so a failed read costs
    // nothing.
    char probe;
    if (!device.isOpen() || got != bytes.size() || device.read(&probe, 1) != 0
        || !device.failure().isEmpty()) {
        _budget.remaining = budget_before;
        return std::nullopt;
    }
    return bytes;
}

bool XlsxPackage::stream_part(const QString &part,
                              const std::function<bool(std::string_view)> &take)
{
    const std::int64_t index = locate(part);
    if (index < 0)
        return false;
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(_zip, static_cast<zip_uint64_t>(index), 0, &stat) != 0
        || !(stat.valid & ZIP_STAT_SIZE)
        || static_cast<std::int64_t>(stat.size) > _budget.remaining)
        return false;
    const std::int64_t remaining_before = _budget.remaining;
    const std::int64_t inflated_before = _budget.inflated;
    ZipEntryDevice device(_zip, index, &_budget);
    // A multiple of what the XML parser reads at a time: a part that stops inflating part way
    // gives both readers the same bytes before the fault.
    QByteArray piece(64 * 1024, Qt::Uninitialized);
    bool complete = device.isOpen();
    while (complete) {
        const qint64 got = device.read(piece.data(), piece.size());
        // A read of zero bytes is the end of the part. take then gets an empty view as the end
        // mark, and its answer decides the result.
        if (got == 0) {
            complete = take(std::string_view());
            break;
        }
        complete = got > 0 && take(std::string_view(piece.constData(), std::size_t(got)));
    }
    // A stop by take or a read fault undoes both counters, so the part is charged only when it is
    // taken in full.
    if (!complete) {
        _budget.remaining = remaining_before;
        _budget.inflated = inflated_before;
    }
    return complete;
}

QHash<QString, XlsxPackage::Relationship> XlsxPackage::relationships(const QString &part)
{
    QHash<QString, Relationship> relationships;
    // Maps the relationships part back to its source: xl/_rels/workbook.xml.rels gives
    // xl/workbook.xml, and _rels/.rels gives an empty source, so its targets resolve from the
    // root.
    const QString source = part.left(part.indexOf(QLatin1String("_rels/")))
                           + part.mid(part.lastIndexOf(QLatin1Char('/')) + 1).chopped(5);
    parse_part(part, false, [&](QXmlStreamReader &xml) {
        while (next(xml, part)) {
            if (!xml.isStartElement() || !name_is(xml, "Relationship"))
                continue;
            // External targets are left out, so every target kept names a part inside the package.
            if (attribute(xml, "TargetMode") == QLatin1String("External"))
                continue;
            Relationship relationship;
            relationship.type = attribute(xml, "Type");
            relationship.target = resolve_target(source, attribute(xml, "Target"));
            // A repeated Id replaces the earlier entry.
            relationships.insert(attribute(xml, "Id"), relationship);
        }
    });
    return relationships;
}

QString XlsxPackage::relationships_part_of(const QString &part)
{
    // The inverse of the mapping in relationships(): xl/workbook.xml gives
    // xl/_rels/workbook.xml.rels. A part with no slash gets _rels/ at the root.
    const int slash = part.lastIndexOf(QLatin1Char('/'));
    return part.left(slash + 1) + QStringLiteral("_rels/") + part.mid(slash + 1)
           + QStringLiteral(".rels");
}
