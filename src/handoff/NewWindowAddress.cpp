#include "handoff/NewWindowAddress.h"

#include <QUrl>

bool IsAddressForNewWindow(const QUrl &url)
{
    if (url.isEmpty())
        return true;
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme(); // QUrl keeps schemes in lower case
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        return !url.host().isEmpty();
    // Only the blank page itself: the engine reports a refused javascript:
    // address as about:blank#blocked.
    return url == QUrl(QStringLiteral("about:blank"));
}
