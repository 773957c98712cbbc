#include "config/CIniFileLock.h"

#include "config/IniStorage.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QStorageInfo>
#include <QSysInfo>
#include <QThread>

#include <cerrno>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// A writer holds the lock for milliseconds; a waiter that looks often gets
// its turn soon after it is free.
constexpr unsigned long kPollMs = 5;
// Taking over a lock and then finding it taken again means others are at the
// same work; after a few rounds the usual waiting goes on.
constexpr int kMostTakeovers = 8;

#ifdef Q_OS_UNIX
qint64 MillisecondsSinceModified(const struct stat &status)
{
#ifdef Q_OS_DARWIN
    const struct timespec &modified = status.st_mtimespec;
#else
    const struct timespec &modified = status.st_mtim;
#endif
    return QDateTime::currentMSecsSinceEpoch() - (qint64(modified.tv_sec) * 1000 + modified.tv_nsec / 1000000);
}

// Whether the owner named in a lock file (QLockFile's layout: process id,
// program, host name, machine id, boot id, a line each) is surely gone. A
// file that names no owner is abandoned once it is older than a writer needs
// to fill it in.
bool IsAbandoned(const QByteArray &content, qint64 ageMs)
{
    const QList<QByteArray> lines = content.split('\n');
    bool isNumber = false;
    const qint64 pid = lines.value(0).toLongLong(&isNumber);
    if (!isNumber || pid <= 0 || lines.size() < 2)
        return qAbs(ageMs) > CIniFileLock::kFillInTime.count();

    const QString hostName = QString::fromUtf8(lines.value(2));
    const QByteArray machineId = lines.value(3);
    const QByteArray bootId = lines.value(4);
    bool sameMachine = hostName.isEmpty() || hostName == QSysInfo::machineHostName();
    if (!machineId.isEmpty() && !QSysInfo::machineUniqueId().isEmpty())
        sameMachine = machineId == QSysInfo::machineUniqueId();
    // Of an owner on another machine nothing can be known from here.
    if (!sameMachine)
        return false;
    if (!bootId.isEmpty() && bootId != QSysInfo::bootUniqueId())
        return true;
    return ::kill(pid_t(pid), 0) == -1 && errno == ESRCH;
}
#endif

} // namespace

CIniFileLock::CIniFileLock(const QString &filePath)
    : m_lockPath(filePath + QStringLiteral(".lock"))
    , m_lock(m_lockPath)
{
    // QLockFile would take over a lock merely because it is old, even one
    // whose owner is still at work; abandoned locks are recognised below.
    m_lock.setStaleLockTime(0);
}

CIniFileLock::Outcome CIniFileLock::Lock(std::chrono::milliseconds wait)
{
    m_failureReason.clear();
    m_lockUnreadable = false;
    const QString shownPath = QDir::toNativeSeparators(m_lockPath);

    // Reading a pipe in its place would block, and a folder or a link would
    // never go away by itself.
    const FileKind kind = KindOf(m_lockPath);
    if (QFileInfo(m_lockPath).isSymLink() || (kind != FileKind::Missing && kind != FileKind::Regular)) {
        m_failureReason = QStringLiteral("锁文件“%1”不是普通文件，请删除它").arg(shownPath);
        return Outcome::Failed;
    }

    // QLockFile serialises its own takeovers with a second lock file; one
    // left behind would hold them up for half a minute, and stay about.
    const QString takeoverLockPath = m_lockPath + QStringLiteral(".rmlock");
    const QDeadlineTimer deadline(wait);
    int takeovers = 0;
    for (;;) {
        errno = 0;
        if (m_lock.tryLock(0)) {
#ifdef Q_OS_UNIX
            QFile::setPermissions(m_lockPath, QFile::ReadOwner | QFile::WriteOwner);
#endif
            TakeOverIfAbandoned(takeoverLockPath);
            return Outcome::Locked;
        }
        const int error = errno;
        switch (m_lock.error()) {
        case QLockFile::LockFailedError:
            break;
        case QLockFile::PermissionError:
            m_failureReason = QStringLiteral("文件夹“%1”不可写")
                                  .arg(QDir::toNativeSeparators(QFileInfo(m_lockPath).absolutePath()));
            return Outcome::Failed;
        default: {
            // QLockFile gives up on a lock file that it could make but not
            // fill in; on a full disk that is all it says.
            const QStorageInfo storage(QFileInfo(m_lockPath).absolutePath());
            const bool diskFull = error == ENOSPC || (storage.isValid() && storage.bytesAvailable() == 0);
            m_failureReason
                = diskFull ? QStringLiteral("磁盘已满") : QStringLiteral("无法创建锁文件“%1”").arg(shownPath);
            return Outcome::Failed;
        }
        }

        if (TakeOverIfAbandoned(m_lockPath) == Takeover::Removed && ++takeovers < kMostTakeovers)
            continue;
        TakeOverIfAbandoned(takeoverLockPath);

        if (deadline.hasExpired()) {
            if (m_lockUnreadable) {
                m_failureReason = QStringLiteral("锁文件“%1”无法读取，无法判断是否有别的程序正在写入").arg(shownPath);
                return Outcome::Failed;
            }
            return Outcome::Busy;
        }
        QThread::msleep(kPollMs);
    }
}

CIniFileLock::Takeover CIniFileLock::TakeOverIfAbandoned(const QString &lockPath)
{
#ifdef Q_OS_UNIX
    // Everything is judged on one open file, so that a lock file made anew
    // meanwhile under the same name is never the one removed.
    const QByteArray name = QFile::encodeName(lockPath);
    const int fd = ::open(name.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        if (errno == ENOENT)
            return Takeover::Removed; // gone already: try again at once
        if ((errno == EACCES || errno == EPERM) && lockPath == m_lockPath)
            m_lockUnreadable = true;
        return Takeover::Kept;
    }
    const auto closeFile = qScopeGuard([fd] { ::close(fd); });

    struct stat status;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
        return Takeover::Kept;
    char buffer[1024];
    const ssize_t size = ::pread(fd, buffer, sizeof buffer, 0);
    const QByteArray content(buffer, size > 0 ? qsizetype(size) : 0);
    if (!IsAbandoned(content, MillisecondsSinceModified(status)))
        return Takeover::Kept;
    // A writer that runs holds this lock on its lock file for as long as it
    // owns it; the system drops it when the writer ends, killed or not.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return Takeover::Kept;
    struct stat current;
    if (::lstat(name.constData(), &current) != 0 || current.st_dev != status.st_dev
        || current.st_ino != status.st_ino) {
        return Takeover::Kept;
    }
    return ::unlink(name.constData()) == 0 ? Takeover::Removed : Takeover::Kept;
#else
    // QLockFile itself recognises an owner that no longer runs; a lock file
    // that names none is removed once it is old enough. Windows refuses to
    // remove it while a writer that runs has it open.
    const QFileInfo info(lockPath);
    if (!info.exists())
        return Takeover::Removed;
    QLockFile probe(lockPath);
    qint64 pid = 0;
    if (probe.getLockInfo(&pid, nullptr, nullptr))
        return Takeover::Kept;
    if (qAbs(info.lastModified().msecsTo(QDateTime::currentDateTime())) <= kFillInTime.count())
        return Takeover::Kept;
    return probe.removeStaleLockFile() ? Takeover::Removed : Takeover::Kept;
#endif
}
