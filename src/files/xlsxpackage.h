#pragma once

#include "files/zipentrydevice.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

class QXmlStreamReader;
struct zip;

// The package of a workbook file: the zip archive, its parts inflated within one budget for the
// whole file, and the relationships between parts. Opening refuses what is no .xlsx package (an
// empty file, another format, a legacy or encrypted workbook, a broken archive) with its sentence.
class XlsxPackage
{
public:
    struct Relationship
    {
        QString type;
        QString target;
    };

    static XlsxPackage open_file(const QString &path);
    static XlsxPackage open_bytes(const QByteArray &bytes);
    ~XlsxPackage();
    XlsxPackage(XlsxPackage &&other) noexcept;
    XlsxPackage &operator=(XlsxPackage &&) = delete;
    XlsxPackage(const XlsxPackage &) = delete;
    XlsxPackage &operator=(const XlsxPackage &) = delete;

    // The archive's index of a part, its name matched ignoring case; -1 when it has none.
    std::int64_t locate(const QString &part) const;

    // Streams one part through the XML parser: handle() walks its tokens with next(). A missing
    // part fails when it is required and is skipped otherwise (false).
    bool parse_part(const QString &part,
                    bool required,
                    const std::function<void(QXmlStreamReader &)> &handle);
    // The next token of a part; false at its end or at an error, which parse_part() reports.
    static bool next(QXmlStreamReader &xml, const QString &part);
    // Passes over the element the parser stands on, token by token like next().
    static void skip(QXmlStreamReader &xml, const QString &part);
    // Appends the text of the element the parser stands on, the way readElementText() reads it,
    // but calls `too_long` (which throws) once the raw text is longer than any cell's could be:
    // a small file can hold a text of a billion characters.
    static void read_text(QXmlStreamReader &xml,
                          const QString &part,
                          QString *text,
                          const std::function<void()> &too_long);
    // Whether the current element has that local name.
    static bool name_is(const QXmlStreamReader &xml, const char *name);
    // An attribute of the current start element, or a null text.
    static QString attribute(const QXmlStreamReader &xml, const char *name);

    // Every part whole, up to max_size bytes; nothing when it is larger, not there, or does not
    // inflate cleanly (the budget is then as it was).
    std::optional<QByteArray> read_whole(const QString &part, std::int64_t max_size);
    // Hands a part's bytes to `take` piece by piece as they inflate, within the budget, and an
    // empty piece at the end. False, with the budget as it was, when the part is not there, is
    // larger than the budget allows, does not inflate cleanly, or `take` answers false; what
    // `take` throws goes through.
    bool stream_part(const QString &part, const std::function<bool(std::string_view)> &take);

    // The internal relationships of a relationships part by id, targets resolved to part names.
    QHash<QString, Relationship> relationships(const QString &part);
    // The relationships part of a part: xl/_rels/workbook.xml.rels for xl/workbook.xml.
    static QString relationships_part_of(const QString &part);

    // Bytes that may still be inflated; a reader that reads a part again restores it.
    std::int64_t budget() const { return _budget.remaining; }
    void restore_budget(std::int64_t remaining) { _budget.remaining = remaining; }
    std::int64_t inflate_ns() const { return _budget.inflate_ns; }

    // From here on told the bytes inflated so far and the bytes all parts declare (each bounded
    // by the budget) after every read; answering false stops the read with an XlsxError.
    void set_progress(const std::function<bool(std::int64_t done, std::int64_t total)> &progress);

private:
    explicit XlsxPackage(zip *archive);
    // Takes the archive and refuses one with more entries than any workbook needs.
    static XlsxPackage checked(zip *archive);

    zip *_zip;
    ZipEntryDevice::Budget _budget;
};
