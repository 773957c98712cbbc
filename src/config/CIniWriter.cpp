#include "config/CIniWriter.h"

namespace {

// Each attempt waits this long for a lock, so the thread is never held up
// for more than a moment, and the next attempt comes as soon after.
constexpr std::chrono::milliseconds kAttemptWait { 20 };
constexpr std::chrono::milliseconds kRetryInterval { 25 };

} // namespace

CIniWriter::CIniWriter(QObject *parent)
    : QObject(parent)
{
    m_retry.setSingleShot(true);
    m_retry.setInterval(kRetryInterval);
    connect(&m_retry, &QTimer::timeout, this, &CIniWriter::WriteWhatIsPossible);
}

bool CIniWriter::Start(const QList<IniEntry> &entries, std::chrono::milliseconds patience)
{
    if (m_busy)
        return false;
    m_busy = true;
    m_pending = entries;
    m_deadline.setRemainingTime(patience);
    WriteWhatIsPossible();
    return true;
}

void CIniWriter::WriteWhatIsPossible()
{
    while (!m_pending.isEmpty()) {
        const IniEntry &entry = m_pending.constFirst();
        const IniWriteResult result = WriteIniValue(entry.path, entry.section, entry.key, entry.value, kAttemptWait);
        if (result.busy && !m_deadline.hasExpired()) {
            m_retry.start();
            return;
        }
        if (!result.ok()) {
            Finish(result);
            return;
        }
        m_pending.removeFirst();
    }
    Finish({});
}

void CIniWriter::Finish(const IniWriteResult &result)
{
    m_pending.clear();
    m_busy = false;
    emit Finished(result);
}
