#include "browser/CProfileMaintenance.h"

#include "platform/CInstanceNotices.h"
#include "platform/CSharedTurn.h"

#include <QDir>
#include <QRegularExpression>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>

namespace {

const QString kCacheNotice = QStringLiteral("cache");
const QString kCookiesNotice = QStringLiteral("cookies");

// Every instance keeps its cookies in memory and writes them now and then to
// one database on disk that all of them share. The engine drops a write that
// meets another process's write, so instances that delete their cookies at
// the same moment can lose deletions, and the deleted cookies come back in
// the next window that starts. They delete one after the other instead,
// each keeping the turn for this long after its last deletion.
constexpr int kCookieWriteTimeMs = 1000;

// Where the engine keeps it the HTTP cache holds each entry in files of its
// own, named after a hash of the entry's key, beside an index that is only a
// hint: an entry whose files are gone is a miss, and the engine fetches it
// again. (The other form, on Windows, keeps all entries in a few block files
// named data_0 and up.) Removes the entries' files; false when the cache is
// kept in the other form.
bool RemoveCacheEntryFiles(const QString &cachePath)
{
    QDir entries(cachePath + QStringLiteral("/Cache/Cache_Data"));
    if (!entries.exists())
        entries.setPath(cachePath + QStringLiteral("/Cache"));
    if (!entries.exists())
        return true; // nothing cached yet
    if (entries.exists(QStringLiteral("data_0")))
        return false;
    static const QRegularExpression entryFile(QStringLiteral("^[0-9a-f]{16}_(0|1|s)$"));
    const QStringList names = entries.entryList(QDir::Files);
    for (const QString &name : names) {
        if (entryFile.match(name).hasMatch())
            entries.remove(name);
    }
    return true;
}

} // namespace

CProfileMaintenance *CProfileMaintenance::Of(QWebEngineProfile *profile)
{
    auto *existing = profile->findChild<CProfileMaintenance *>(QString(), Qt::FindDirectChildrenOnly);
    return existing ? existing : new CProfileMaintenance(profile);
}

CProfileMaintenance::CProfileMaintenance(QWebEngineProfile *profile)
    : QObject(profile)
    , m_profile(profile)
{
    // Beside the engine's own folder: the instances that share that folder
    // are the ones that must hear of a clearing.
    const QDir dataFolder(QDir::cleanPath(profile->persistentStoragePath() + QStringLiteral("/..")));
    m_notices = new CInstanceNotices(dataFolder.filePath(QStringLiteral("notices")), this);
    m_cookieTurn = new CSharedTurn(dataFolder.filePath(QStringLiteral("cookies.lock")), this);
    m_holdCookieTurn.setSingleShot(true);
    m_holdCookieTurn.setInterval(kCookieWriteTimeMs);

    connect(m_notices, &CInstanceNotices::Received, this, &CProfileMaintenance::OnNotice);
    connect(m_cookieTurn, &CSharedTurn::Granted, this, &CProfileMaintenance::OnCookieTurn);
    connect(&m_holdCookieTurn, &QTimer::timeout, m_cookieTurn, &CSharedTurn::Release);
    connect(profile->cookieStore(), &QWebEngineCookieStore::cookieRemoved, this, [this] {
        if (m_holdCookieTurn.isActive())
            m_holdCookieTurn.start();
    });

    // A clearing of cookies a moment ago may not be on disk yet. The engine
    // has read nothing so far, and what is asked of it now comes before any
    // request, and before cookies that a window hands to this instance.
    if (m_notices->KindsPostedBeforeStart(kSettlingTimeMs).contains(kCookiesNotice))
        m_profile->cookieStore()->deleteAllCookies();
}

void CProfileMaintenance::ClearHttpCache()
{
    ClearHttpCacheHere();
    m_notices->Post(kCacheNotice);
    emit HttpCacheCleared();
}

void CProfileMaintenance::ClearHttpCacheHere()
{
    // The engine's own clearing ends by replacing the profile's network layer,
    // and a page that is loading at that moment (or waits for a cache entry
    // being deleted) never finishes loading again. Removing the entries'
    // files has the same effect on the cache without that: it is done when
    // this returns, and as every window shares the files, in every window at
    // once.
    if (!RemoveCacheEntryFiles(m_profile->cachePath()))
        m_profile->clearHttpCache();
}

void CProfileMaintenance::ClearCookies()
{
    ClearCookiesHere(true);
}

void CProfileMaintenance::ClearCookiesHere(bool askedHere)
{
    m_cookieClearWaiting = true;
    m_cookieClearAskedHere = m_cookieClearAskedHere || askedHere;
    m_cookieTurn->Request();
}

void CProfileMaintenance::OnNotice(const QString &kind)
{
    // Cache entries kept as files of their own are gone already; a cache in
    // block files keeps its state in each process's memory, so each instance
    // clears its own.
    if (kind == kCacheNotice)
        ClearHttpCacheHere();
    else if (kind == kCookiesNotice)
        ClearCookiesHere(false);
}

void CProfileMaintenance::OnCookieTurn()
{
    if (!m_cookieClearWaiting)
        return;
    m_cookieClearWaiting = false;
    m_profile->cookieStore()->deleteAllCookies();
    m_holdCookieTurn.start();
    if (m_cookieClearAskedHere) {
        m_cookieClearAskedHere = false;
        m_notices->Post(kCookiesNotice);
        emit CookiesCleared();
    }
}
