#include "browser/BrowserProfile.h"

#include "browser/CProfileMaintenance.h"
#include "platform/AppFolders.h"

#include <QWebEngineProfile>
#include <QWebEngineSettings>

std::unique_ptr<QWebEngineProfile> CreateBrowserProfile()
{
    auto profile = std::make_unique<QWebEngineProfile>(QStringLiteral("Lumbra"));
    profile->setPersistentStoragePath(DataFolderPath() + QStringLiteral("/engine"));
    profile->setCachePath(CacheFolderPath() + QStringLiteral("/engine"));
    profile->setHttpCacheType(QWebEngineProfile::DiskHttpCache);
    profile->setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);
    // A local file shown as a page reaches nothing on the network, so nothing
    // it reads can leave the machine. Its own images, styles and scripts need
    // local files; what else it may read is limited per page (CLocalFileGuard).
    profile->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    profile->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
    // From the start, so that a clearing in another window reaches this one.
    CProfileMaintenance::Of(profile.get());
    return profile;
}
