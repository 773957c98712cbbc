#include "config/IniStorage.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#ifdef Q_OS_WIN
#include <io.h>
#include <qt_windows.h>
#endif

namespace {

// A temporary file is named after its file, hidden, with a random middle
// that no user picks for a file of their own: ".config.ini.<16 hex>.partial".
const QString kLeftoverSuffix = QStringLiteral(".partial");
constexpr int kRandomDigits = 16;

QString TemporaryNameFor(const QString &fileName)
{
    const QString random
        = QStringLiteral("%1").arg(QRandomGenerator::global()->generate64(), kRandomDigits, 16, QLatin1Char('0'));
    return QLatin1Char('.') + fileName + QLatin1Char('.') + random + kLeftoverSuffix;
}

bool IsLowerHex(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) {
        return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'));
    });
}

#ifdef Q_OS_UNIX
FileKind KindOfMode(mode_t mode)
{
    if (S_ISREG(mode))
        return FileKind::Regular;
    if (S_ISDIR(mode))
        return FileKind::Folder;
    return FileKind::Other;
}
#endif

// Flushes what was written to `file` down to the disk.
bool SyncToDisk(QFile &file)
{
#if defined(Q_OS_LINUX)
    return ::fdatasync(file.handle()) == 0;
#elif defined(Q_OS_UNIX)
    return ::fsync(file.handle()) == 0;
#elif defined(Q_OS_WIN)
    return ::_commit(file.handle()) == 0;
#else
    return true;
#endif
}

bool RenameOver(const QString &from, const QString &to)
{
#ifdef Q_OS_WIN
    return ::MoveFileExW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(from).utf16()),
               reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(to).utf16()),
               MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
        != 0;
#else
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
#endif
}

} // namespace

FileKind KindOf(const QString &path)
{
#ifdef Q_OS_UNIX
    struct stat status;
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return FileKind::Missing;
    return KindOfMode(status.st_mode);
#else
    const QFileInfo info(path);
    if (!info.exists())
        return FileKind::Missing;
    if (info.isDir())
        return FileKind::Folder;
    return info.isFile() ? FileKind::Regular : FileKind::Other;
#endif
}

QString NotRegularReason(FileKind kind)
{
    if (kind == FileKind::Folder)
        return QStringLiteral("该路径是一个文件夹，不是普通文件");
    return QStringLiteral("该路径不是普通文件（而是管道、设备或套接字）");
}

FileContent ReadRegularFile(const QString &path)
{
    FileContent content;
#ifdef Q_OS_UNIX
    // Opened without waiting for a writer, as a pipe would make us wait, and
    // looked at before anything is read from it.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return content;
        content.kind = KindOf(path);
        if (content.kind == FileKind::Regular)
            content.error = qt_error_string(errno);
        return content;
    }
    struct stat status;
    if (::fstat(fd, &status) != 0) {
        content.kind = FileKind::Regular;
        content.error = qt_error_string(errno);
        ::close(fd);
        return content;
    }
    content.kind = KindOfMode(status.st_mode);
    if (content.kind != FileKind::Regular) {
        ::close(fd);
        return content;
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        content.error = file.errorString();
        return content;
    }
#else
    content.kind = KindOf(path);
    if (content.kind != FileKind::Regular)
        return content;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (!QFileInfo::exists(path))
            content.kind = FileKind::Missing;
        else
            content.error = file.errorString();
        return content;
    }
#endif
    content.bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        content.error = file.errorString();
    return content;
}

bool MakeMissingFoldersPrivate(const QString &folder, int *error)
{
    *error = 0;
    QString current = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    QStringList missing;
    while (!QFileInfo::exists(current) && !QFileInfo(current).isSymLink()) {
        missing.prepend(current);
        const QString parent = QFileInfo(current).path();
        if (parent == current)
            break;
        current = parent;
    }
    for (const QString &path : std::as_const(missing)) {
#ifdef Q_OS_UNIX
        if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0 && errno != EEXIST) {
            *error = errno;
            return false;
        }
#else
        if (!QDir().mkdir(path) && !QFileInfo(path).isDir())
            return false;
#endif
    }
    return QFileInfo(folder).isDir();
}

QString ReplacedFile(const QString &path)
{
    QFileInfo info(path);
    // A loop of links ends somewhere; what then stands at the path is replaced.
    for (int depth = 0; info.isSymLink(); ++depth) {
        if (depth == 40)
            return path;
        info.setFile(info.symLinkTarget());
    }
    return info.filePath();
}

ReplaceResult ReplaceFileContent(const QString &path, const QByteArray &bytes)
{
    const QFileInfo info(path);
    const bool existed = info.exists();
    const QFile::Permissions mode = existed ? info.permissions() : QFile::ReadOwner | QFile::WriteOwner;
    QFile temporary(info.absoluteDir().filePath(TemporaryNameFor(info.fileName())));

    const auto failed = [&temporary](int error, const QString &reason) {
        temporary.close();
        temporary.remove();
        return ReplaceResult { error, reason };
    };
    const auto systemFailed = [&failed](int error) { return failed(error, qt_error_string(error)); };

#ifdef Q_OS_UNIX
    // Made with its final mode, so that not even its first bytes are open to
    // others on the way.
    const bool opened = temporary.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFile::ReadOwner | QFile::WriteOwner);
#else
    const bool opened = temporary.open(QIODevice::WriteOnly | QIODevice::NewOnly);
#endif
    if (!opened)
        return { errno, temporary.errorString() };
    if (temporary.write(bytes) != bytes.size() || !temporary.flush())
        return failed(errno, temporary.errorString());
    if (!SyncToDisk(temporary))
        return systemFailed(errno);
#ifdef Q_OS_UNIX
    if (existed && !temporary.setPermissions(mode))
        return failed(errno, temporary.errorString());
#else
    Q_UNUSED(mode);
#endif
    temporary.close();
    if (temporary.error() != QFileDevice::NoError)
        return failed(errno, temporary.errorString());
    if (!RenameOver(temporary.fileName(), path))
        return systemFailed(errno);
    return {};
}

void RemoveLeftovers(const QString &path, std::chrono::seconds age)
{
    const QFileInfo file(path);
    QDir folder = file.absoluteDir();
    folder.setNameFilters({ QLatin1Char('*') + kLeftoverSuffix });
    folder.setFilter(QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const qint64 ageMs = std::chrono::duration_cast<std::chrono::milliseconds>(age).count();
    for (const QFileInfo &entry : folder.entryInfoList()) {
        if (IsLeftoverName(entry.fileName(), file.fileName()) && entry.lastModified().msecsTo(now) > ageMs)
            QFile::remove(entry.absoluteFilePath());
    }
}

bool IsLeftoverName(const QString &name, const QString &fileName)
{
    const QString prefix = QLatin1Char('.') + fileName + QLatin1Char('.');
    if (!name.startsWith(prefix) || !name.endsWith(kLeftoverSuffix))
        return false;
    const QStringView middle
        = QStringView(name).mid(prefix.size(), name.size() - prefix.size() - kLeftoverSuffix.size());
    return middle.size() == kRandomDigits && IsLowerHex(middle);
}
