#include "browser/BrowserProfile.h"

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
    // Pages in Chinese where a site has them, as the interface is.
    profile->setHttpAcceptLanguage(QStringLiteral("zh-CN,zh;q=0.9,en;q=0.8"));
    // A PDF is shown in the page by the engine's own viewer, not offered for
    // saving; the viewer's own download button still asks where to save.
    profile->settings()->setAttribute(QWebEngineSettings::PluginsEnabled, true);
    profile->settings()->setAttribute(QWebEngineSettings::PdfViewerEnabled, true);
    // A local file shown as a page reaches nothing on the network, so nothing
    // it reads can leave the machine. Its own images, styles and scripts need
    // local files; what else it may read is limited per page (CLocalFileGuard).
    profile->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    profile->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
    return profile;
}
