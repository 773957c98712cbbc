#include "browser/CProfileMaintenance.h"

#include <QDir>
#include <QRegularExpression>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>

namespace {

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
{ }

void CProfileMaintenance::ClearHttpCache()
{
    // The engine's own clearing ends by replacing the profile's network layer,
    // and a page that is loading at that moment (or waits for a cache entry
    // being deleted) never finishes loading again. Removing the entries'
    // files has the same effect on the cache without that: it is done when
    // this returns, for every window of the profile at once.
    if (!RemoveCacheEntryFiles(m_profile->cachePath()))
        m_profile->clearHttpCache();
}

void CProfileMaintenance::ClearCookies()
{
    // One engine process holds every window, so this is all it takes: no
    // window keeps, sends or writes back a cookie from before.
    m_profile->cookieStore()->deleteAllCookies();
}
