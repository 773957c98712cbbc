#include "platform/InstallLayout.h"

#include <QCoreApplication>
#include <QDir>

#if !defined(LUMBRA_INSTALL_BINDIR) || !defined(LUMBRA_INSTALL_LIBEXECDIR) || !defined(LUMBRA_INSTALL_FULL_BINDIR)     \
    || !defined(LUMBRA_INSTALL_FULL_LIBEXECDIR)
#error "the build must say where the program is installed"
#endif

namespace {

#ifndef Q_OS_WIN
// Our own folder under libexecDir, so that no other package's `updater` is taken.
QString InstalledUpdater(const QString &libexecDir)
{
    return QDir::cleanPath(libexecDir + QStringLiteral("/lumbra/updater"));
}
#endif

} // namespace

QString UpdaterPathFor(const QString &executableFolder)
{
    const QString folder = QDir::cleanPath(executableFolder);
#ifdef Q_OS_WIN
    return QDir::toNativeSeparators(folder + QStringLiteral("/updater.exe"));
#else
    const QString bindir = QStringLiteral(LUMBRA_INSTALL_BINDIR);
    const QString libexecDir = QStringLiteral(LUMBRA_INSTALL_LIBEXECDIR);
    if (folder == QDir::cleanPath(QStringLiteral(LUMBRA_INSTALL_FULL_BINDIR)))
        return InstalledUpdater(QStringLiteral(LUMBRA_INSTALL_FULL_LIBEXECDIR));
    const QString bindirSuffix = QLatin1Char('/') + QDir::cleanPath(bindir);
    if (QDir::isRelativePath(bindir) && QDir::isRelativePath(libexecDir) && folder.endsWith(bindirSuffix)) {
        const QString prefix = folder.chopped(bindirSuffix.size());
        return InstalledUpdater(prefix + QLatin1Char('/') + libexecDir);
    }
    return folder + QStringLiteral("/updater");
#endif
}

QString UpdaterPath()
{
    return UpdaterPathFor(QCoreApplication::applicationDirPath());
}
