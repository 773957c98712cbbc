#include "platform/CSharedTurn.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Often enough that a waiting instance follows close behind; a failed try is
// one system call.
constexpr int kRetryMs = 50;

} // namespace

CSharedTurn::CSharedTurn(const QString &lockFilePath, QObject *parent)
    : QObject(parent)
    , m_lock(lockFilePath)
{
    // A holder that hangs loses the turn after this long; one that died loses
    // it at once (QLockFile sees that its process is gone).
    m_lock.setStaleLockTime(30000);
    m_retry.setInterval(kRetryMs);
    connect(&m_retry, &QTimer::timeout, this, &CSharedTurn::TryTake);
}

void CSharedTurn::Request()
{
    if (m_held) {
        emit Granted();
        return;
    }
    if (m_retry.isActive())
        return;
    TryTake();
}

void CSharedTurn::TryTake()
{
    QDir().mkpath(QFileInfo(m_lock.fileName()).absolutePath());
    if (m_lock.tryLock(0)) {
        m_retry.stop();
        m_held = true;
        emit Granted();
        return;
    }
    if (m_lock.error() != QLockFile::LockFailedError) {
        // No lock file can be made here (a read-only folder): waiting would
        // be for ever, so the work goes ahead without a turn.
        m_retry.stop();
        m_held = false;
        emit Granted();
        return;
    }
    m_retry.start();
}

void CSharedTurn::Release()
{
    m_retry.stop();
    if (m_held) {
        m_held = false;
        m_lock.unlock();
    }
}
