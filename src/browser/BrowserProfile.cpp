#include "browser/BrowserProfile.h"

#include "platform/AppFolders.h"

#include <QWebEngineProfile>

std::unique_ptr<QWebEngineProfile> CreateBrowserProfile()
{
    auto profile = std::make_unique<QWebEngineProfile>(QStringLiteral("Lumbra"));
    profile->setPersistentStoragePath(DataFolderPath() + QStringLiteral("/engine"));
    profile->setCachePath(CacheFolderPath() + QStringLiteral("/engine"));
    profile->setHttpCacheType(QWebEngineProfile::DiskHttpCache);
    profile->setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);
    return profile;
}
