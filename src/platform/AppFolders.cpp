#include "platform/AppFolders.h"

#include <QDir>

namespace {

const QString kMakerAndProduct = QStringLiteral("Corvane/Lumbra");

QString UserConfigRoot()
{
#ifdef Q_OS_WIN
    return qEnvironmentVariable("APPDATA");
#else
    // The XDG rules ignore a relative value, so do we.
    const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg))
        return xdg;
    return QDir::homePath() + QStringLiteral("/.config");
#endif
}

} // namespace

QString SettingsFolderPath()
{
    return QDir::cleanPath(UserConfigRoot() + QLatin1Char('/') + kMakerAndProduct);
}

namespace {

QString XdgFolder(const char *variable, const QString &fallbackBelowHome)
{
    const QString value = qEnvironmentVariable(variable);
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return value;
    return QDir::homePath() + QLatin1Char('/') + fallbackBelowHome;
}

} // namespace

QString DataFolderPath()
{
#ifdef Q_OS_WIN
    return QDir::cleanPath(qEnvironmentVariable("LOCALAPPDATA") + QLatin1Char('/') + kMakerAndProduct);
#else
    return QDir::cleanPath(
        XdgFolder("XDG_DATA_HOME", QStringLiteral(".local/share")) + QLatin1Char('/') + kMakerAndProduct);
#endif
}

QString CacheFolderPath()
{
#ifdef Q_OS_WIN
    return QDir::cleanPath(
        qEnvironmentVariable("LOCALAPPDATA") + QStringLiteral("/") + kMakerAndProduct + QStringLiteral("/Cache"));
#else
    return QDir::cleanPath(XdgFolder("XDG_CACHE_HOME", QStringLiteral(".cache")) + QLatin1Char('/') + kMakerAndProduct);
#endif
}
