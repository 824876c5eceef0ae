#pragma once

#include <QByteArray>
#include <QString>

// A new file that replaces its target in one step: it is written beside the target (as an unnamed
// file where the file system allows, so that even a killed process leaves nothing behind), flushed
// to disk and renamed over the target. Until commit() the target is untouched; a file that is
// never committed is removed.
class AtomicSaveFile
{
public:
    explicit AtomicSaveFile(const QString &target);
    ~AtomicSaveFile();
    AtomicSaveFile(const AtomicSaveFile &) = delete;
    AtomicSaveFile &operator=(const AtomicSaveFile &) = delete;

    // The path under which a library opens and writes the new file.
    const QByteArray &write_path() const { return _write_path; }
    // Flushes the new file and puts it in the target's place; throws XlsxError on failure.
    void commit();

    // A Russian sentence for a failed file operation, from its errno.
    static QString describe_failure(int error_number, const QString &folder);

private:
    void discard();

    QString _target;
    QString _folder;
    int _fd = -1;
    bool _anonymous = false;
    QByteArray _write_path;
    QByteArray _named_temporary;
};
