// The lock that lets one writer at a time change an INI file that several
// processes share: a lock file beside it. A lock left behind by a writer that
// is gone (it ended without removing it, or was killed before it could write
// its name into it) is taken over within a second; the lock of a writer that
// still runs is never taken, however long it has held it.
#pragma once

#include <QLockFile>
#include <QString>

#include <chrono>

class CIniFileLock {
public:
    enum class Outcome { Locked, Busy, Failed };

    // How old an empty or unreadable lock file must be before it counts as
    // abandoned: a writer fills in its new lock file at once.
    static constexpr std::chrono::milliseconds kFillInTime { 250 };

    // The lock of the INI file at `filePath`; nothing is locked yet.
    explicit CIniFileLock(const QString &filePath);
    // Releases the lock if it is held.
    ~CIniFileLock() = default;
    CIniFileLock(const CIniFileLock &) = delete;
    CIniFileLock &operator=(const CIniFileLock &) = delete;

    // Takes the lock, waiting at most `wait` for another writer to release it.
    Outcome Lock(std::chrono::milliseconds wait);

    // After Failed: why, in Chinese ("磁盘已满" for a full disk).
    QString FailureReason() const { return m_failureReason; }

    QString LockFilePath() const { return m_lockPath; }

private:
    enum class Takeover { Removed, Kept };
    Takeover TakeOverIfAbandoned(const QString &lockPath);

    QString m_lockPath;
    QLockFile m_lock;
    QString m_failureReason;
    bool m_lockUnreadable = false;
};
