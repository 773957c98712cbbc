#include "platform/CInstanceNotices.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <algorithm>

namespace {

// A notice's file name: the time it was left in milliseconds since the epoch,
// the tag of the instance that left it, a number counting that instance's
// notices, and the kind as the extension: "1765936800000-4711x9f3a-1.cookies".
bool ParseName(const QString &fileName, qint64 &postedMs, QString &tag, QString &kind)
{
    const qsizetype dot = fileName.indexOf(QLatin1Char('.'));
    if (dot <= 0 || dot == fileName.size() - 1)
        return false;
    const QStringList parts = fileName.left(dot).split(QLatin1Char('-'));
    if (parts.size() != 3)
        return false;
    bool ok = false;
    postedMs = parts[0].toLongLong(&ok);
    if (!ok)
        return false;
    tag = parts[1];
    kind = fileName.mid(dot + 1);
    return true;
}

bool IsValidKind(const QString &kind)
{
    if (kind.isEmpty())
        return false;
    return std::all_of(kind.cbegin(), kind.cend(), [](QChar c) {
        return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            || c.isDigit() || c == QLatin1Char('-');
    });
}

} // namespace

CInstanceNotices::CInstanceNotices(const QString &folder, QObject *parent)
    : QObject(parent)
    , m_folder(folder)
    , m_ownTag(QStringLiteral("%1x%2")
                   .arg(QCoreApplication::applicationPid())
                   .arg(QRandomGenerator::global()->generate(), 0, 16))
    , m_startMs(QDateTime::currentMSecsSinceEpoch())
{
    QDir().mkpath(m_folder);
    // Watching first and listing afterwards: a notice left in between is in
    // the listing, one left later wakes the watcher; none is missed.
    m_watcher.addPath(m_folder);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &CInstanceNotices::Rescan);
    m_atStart = List();
    for (const CNotice &notice : std::as_const(m_atStart))
        m_seen.insert(notice.fileName);
}

QList<CInstanceNotices::CNotice> CInstanceNotices::List() const
{
    QList<CNotice> notices;
    const QStringList names = QDir(m_folder).entryList(QDir::Files | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        CNotice notice;
        QString tag;
        if (ParseName(name, notice.postedMs, tag, notice.kind) && IsValidKind(notice.kind)) {
            notice.fileName = name;
            notices.append(notice);
        }
    }
    std::stable_sort(
        notices.begin(), notices.end(), [](const CNotice &a, const CNotice &b) { return a.postedMs < b.postedMs; });
    return notices;
}

bool CInstanceNotices::Post(const QString &kind)
{
    if (!IsValidKind(kind))
        return false;
    const QList<CNotice> existing = List();
    RemoveExpired(existing);
    QDir().mkpath(m_folder);
    const QString name = QStringLiteral("%1-%2-%3.%4")
                             .arg(QDateTime::currentMSecsSinceEpoch())
                             .arg(m_ownTag)
                             .arg(++m_sequence)
                             .arg(kind);
    // The notice is its name alone, so the file is complete the moment it
    // exists; no instance can read it half written.
    m_seen.insert(name);
    QFile file(m_folder + QLatin1Char('/') + name);
    return file.open(QIODevice::WriteOnly | QIODevice::NewOnly);
}

void CInstanceNotices::RemoveExpired(const QList<CNotice> &notices) const
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    for (const CNotice &notice : notices) {
        if (now - notice.postedMs > kLifetimeMs)
            QFile::remove(m_folder + QLatin1Char('/') + notice.fileName);
    }
}

QStringList CInstanceNotices::KindsPostedBeforeStart(qint64 maxAgeMs) const
{
    QStringList kinds;
    for (const CNotice &notice : m_atStart) {
        if (m_startMs - notice.postedMs <= maxAgeMs)
            kinds.append(notice.kind);
    }
    return kinds;
}

void CInstanceNotices::Rescan()
{
    // A folder that was removed and made again (the user tidying up) is no
    // longer watched; watch the new one.
    if (!m_watcher.directories().contains(m_folder) && QDir().mkpath(m_folder))
        m_watcher.addPath(m_folder);

    const QString ownPart = QLatin1Char('-') + m_ownTag + QLatin1Char('-');
    for (const CNotice &notice : List()) {
        if (m_seen.contains(notice.fileName))
            continue;
        m_seen.insert(notice.fileName);
        if (!notice.fileName.contains(ownPart))
            emit Received(notice.kind);
    }
}
