/*
 * Writes a save to a fresh file and puts it over the target with rename. The constructor resolves
 * a symbolic link and opens an unnamed O_TMPFILE in the folder, or else a hidden file with a
 * random name. Callers write through write_path, then commit flushes, copies the mode, names an
 * unnamed file, renames it and syncs the folder. A failure at any step, or destruction without
 * commit, removes the temporary and leaves the target as it was.
 */
#include "files/atomicsavefile.h"

#include "files/xlsxerror.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
QString quoted(const QString &text)
{
    return QStringLiteral("«") + text + QStringLiteral("»");
}

QString resolved_target(const QString &path)
{
    const QFileInfo info(path);
    if (info.isSymLink()) {
        // Replacing the link itself would cut it from the file it names.
        const QString canonical = info.canonicalFilePath();
        // A dangling link has no canonical path; its target as written is used instead.
        return canonical.isEmpty() ? info.symLinkTarget() : canonical;
    }
    return info.absoluteFilePath();
}

mode_t new_file_mode(const QByteArray &target)
{
    struct stat existing;
    // An existing target keeps its permission bits.
    if (::stat(target.constData(), &existing) == 0)
        return existing.st_mode & 07777;
    // umask can only be read by setting it, so it is set and put back at once; with umask 022 a
    // new file gets 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

QByteArray temporary_name(const QString &folder, const QString &target)
{
    // The name is the target's name behind a dot plus 16 hex digits of a random 64-bit number, so
    // clashes are rare and are retried.
    const QString name
        = QStringLiteral("%1/.%2.%3.tmp")
              .arg(folder, QFileInfo(target).fileName())
              .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
    return QFile::encodeName(name);
}
} // namespace

QString AtomicSaveFile::describe_failure(int error_number, const QString &folder)
{
    const QString reason = QString::fromLocal8Bit(std::strerror(error_number));
    switch (error_number) {
    case EACCES:
    case EPERM:
        return QStringLiteral("Нет прав на запись в папку %1 (%2).").arg(quoted(folder), reason);
    case EROFS:
        return QStringLiteral("Папка %1 находится на диске, доступном только для чтения (%2).")
            .arg(quoted(folder), reason);
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return QStringLiteral("На диске не хватает места для файла, или файл больше допустимого "
                              "размера (%1). Прежний файл не изменён.")
            .arg(reason);
    case ENOENT:
    case ENOTDIR:
        // Some file systems (/proc, /sys) answer so for a file they will not make.
        if (QFileInfo(folder).isDir())
            return QStringLiteral("В папке %1 нельзя создавать файлы (%2).")
                .arg(quoted(folder), reason);
        return QStringLiteral("Папки %1 нет (%2).").arg(quoted(folder), reason);
    default:
        return QStringLiteral("Файл не удаётся записать (%1). Прежний файл не изменён.")
            .arg(reason);
    }
}

AtomicSaveFile::AtomicSaveFile(const QString &target)
    : _target(resolved_target(target))
    , _folder(QFileInfo(_target).absolutePath())
{
    if (QFileInfo(_target).isDir())
        throw XlsxError(QStringLiteral("%1 — это папка, а не файл.").arg(quoted(target)));
    const QByteArray folder = QFile::encodeName(_folder);
    // Opened 0600 while it is written; commit sets the final mode.
    _fd = ::open(folder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (_fd >= 0) {
        _anonymous = true;
        // A library wants a path rather than a descriptor; this path reaches the unnamed file
        // while it stays open, provided the path is writable here.
        _write_path = "/proc/self/fd/" + QByteArray::number(_fd);
        if (::access(_write_path.constData(), W_OK) == 0)
            return;
        ::close(_fd);
        _fd = -1;
        _anonymous = false;
    } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
        throw XlsxError(describe_failure(errno, _folder));
    }
    // File systems without unnamed files get a hidden temporary name beside the target.
    for (int attempt = 0; attempt < 100 && _fd < 0; ++attempt) {
        _named_temporary = temporary_name(_folder, _target);
        // O_EXCL never opens an existing file; EEXIST tries a new random name, up to 100 times.
        _fd = ::open(_named_temporary.constData(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
        if (_fd < 0 && errno != EEXIST)
            throw XlsxError(describe_failure(errno, _folder));
    }
    if (_fd < 0)
        throw XlsxError(describe_failure(EEXIST, _folder));
    _write_path = _named_temporary;
}

AtomicSaveFile::~AtomicSaveFile()
{
    discard();
}

void AtomicSaveFile::discard()
{
    if (!_named_temporary.isEmpty()) {
        ::unlink(_named_temporary.constData());
        _named_temporary.clear();
    }
    if (_fd >= 0) {
        ::close(_fd);
        _fd = -1;
    }
}

void AtomicSaveFile::commit()
{
    const QByteArray target = QFile::encodeName(_target);
    // failed always throws after discard, so no step after a failure runs.
    const auto failed = [this](int error_number) {
        discard();
        throw XlsxError(describe_failure(error_number, _folder));
    };
    // A second commit after a failed one finds the descriptor closed.
    if (_fd < 0)
        failed(EBADF);
    if (::fsync(_fd) != 0 || ::fchmod(_fd, new_file_mode(target)) != 0)
        failed(errno);
    if (_anonymous) {
        // An unnamed file can only be given a new name, never put over an existing one: it gets a
        // temporary name for the moment between link and rename.
        for (int attempt = 0; attempt < 100 && _named_temporary.isEmpty(); ++attempt) {
            const QByteArray name = temporary_name(_folder, _target);
            // AT_SYMLINK_FOLLOW makes linkat name the open file the /proc path points to, rather
            // than the path itself.
            if (::linkat(AT_FDCWD, _write_path.constData(), AT_FDCWD, name.constData(),
                         AT_SYMLINK_FOLLOW)
                == 0)
                _named_temporary = name;
            else if (errno != EEXIST)
                failed(errno);
        }
        if (_named_temporary.isEmpty())
            failed(EEXIST);
    }
    if (::rename(_named_temporary.constData(), target.constData()) != 0)
        failed(errno);
    // The temporary name now belongs to the target; clearing it keeps discard from unlinking it.
    _named_temporary.clear();
    ::close(_fd);
    _fd = -1;
    // The rename itself must reach the disk too, or a crash could bring the old file back.
    const int folder = ::open(QFile::encodeName(_folder).constData(), O_RDONLY | O_DIRECTORY);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
}
