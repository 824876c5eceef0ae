/*
 * Opens a legacy .xls file's compound document with libgsf and returns the bytes of its workbook
 * stream. is_compound checks the leading signature; workbook_stream opens the document over the
 * file's bytes, refuses password-protected .xlsx content, finds the stream named Workbook or else
 * Book in any letter case, bounds its size and reads it whole. Each failure goes through
 * XlsMessages or XlsxMessages, which the header describes as failing with an XlsxError.
 */
#include "files/xlscontainer.h"

#include "files/xlsmessages.h"
#include "files/xlsxlimits.h"
#include "files/xlsxmessages.h"

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-memory.h>

#include <memory>

namespace {
// Deleter for GObject-based libgsf handles: releasing an Input or Infile drops one reference with
// g_object_unref.
struct Unref
{
    void operator()(gpointer object) const
    {
        if (object)
            g_object_unref(object);
    }
};
using Input = std::unique_ptr<GsfInput, Unref>;
using Infile = std::unique_ptr<GsfInfile, Unref>;

// A stream of the document's root by name, in any letter case as writers differ.
Input child(GsfInfile *root, const char *name)
{
    // Searches only the root's direct children, comparing names without regard to letter case, and
    // returns the first match.
    const int count = gsf_infile_num_children(root);
    for (int i = 0; i < count; ++i) {
        const char *found = gsf_infile_name_by_index(root, i);
        if (found && qstricmp(found, name) == 0)
            return Input(gsf_infile_child_by_index(root, i));
    }
    return Input();
}
} // namespace

bool XlsContainer::is_compound(const QByteArray &head)
{
    // Compares the first eight bytes with the compound document's signature; a head shorter than
    // that does not match.
    return head.startsWith(QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8));
}

QByteArray XlsContainer::workbook_stream(const QByteArray &file)
{
    // FALSE leaves the buffer owned by `file`, which outlives this input, since both live only for
    // this call.
    Input input(gsf_input_memory_new(reinterpret_cast<const guint8 *>(file.constData()),
                                     gsf_off_t(file.size()), FALSE));
    if (!input)
        XlsMessages::not_opened(QStringLiteral("нет памяти"));
    GError *error = nullptr;
    // The root stays open until the stream has been read, since the stream is one of its children.
    Infile root(gsf_infile_msole_new(input.get(), &error));
    if (!root) {
        // A password-protected .xlsx names its stream in the directory even where the rest of
        // the document is past reading; the message about encryption says more than damage.
        const QString encrypted = QStringLiteral("EncryptedPackage");
        // Directory entry names are stored as UTF-16, so the raw bytes are searched for the name
        // in the UTF-16 form QString holds.
        if (file.contains(QByteArray(reinterpret_cast<const char *>(encrypted.utf16()),
                                     encrypted.size() * 2))) {
            if (error)
                g_error_free(error);
            XlsxMessages::legacy_or_encrypted(true);
        }
        // libgsf's own message is preferred when it gave one; the error is freed before the
        // failure is reported.
        const QString detail = error ? QString::fromUtf8(error->message)
                                     : QStringLiteral("составной документ не читается");
        if (error)
            g_error_free(error);
        XlsMessages::not_opened(detail);
    }
    // Checked even when the document opens, because a protected .xlsx is itself a sound compound
    // document.
    if (child(root.get(), "EncryptedPackage"))
        XlsxMessages::legacy_or_encrypted(true);
    // Workbook is tried first; Book serves files whose stream has that name.
    Input stream = child(root.get(), "Workbook");
    if (!stream)
        stream = child(root.get(), "Book");
    // Storages come back as streams too; only they have children to count.
    if (!stream
        || (GSF_IS_INFILE(stream.get()) && gsf_infile_num_children(GSF_INFILE(stream.get())) >= 0))
        XlsMessages::no_workbook_stream();
    const gsf_off_t size = gsf_input_size(stream.get());
    // The stream may be at most twice the file plus 4096 bytes: a 1,000,000-byte file allows
    // 2,004,096 bytes, and anything more is reported as too large.
    if (size > XlsxLimits::max_inflated_bytes || size > file.size() * std::int64_t(2) + 4096)
        XlsMessages::too_large(size);
    QByteArray bytes(int(size), Qt::Uninitialized);
    // An empty stream skips the read and returns an empty array; a short read is reported as a
    // truncated stream.
    if (size > 0
        && !gsf_input_read(stream.get(), size_t(size), reinterpret_cast<guint8 *>(bytes.data())))
        XlsMessages::not_opened(QStringLiteral("поток книги обрезан"));
    return bytes;
}
