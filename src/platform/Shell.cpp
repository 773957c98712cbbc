#include "platform/Shell.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#include <shellapi.h>
#endif

namespace {

// The shell's default action on a file or an address: what a double click in
// the file manager does.
bool ShellOpen(const QString &target)
{
#if defined(Q_OS_WIN)
    const auto result = reinterpret_cast<quintptr>(
        ShellExecuteW(nullptr, nullptr, reinterpret_cast<const wchar_t *>(target.utf16()), nullptr, nullptr, SW_SHOW));
    return result > 32;
#elif defined(Q_OS_MACOS)
    return QProcess::startDetached(QStringLiteral("open"), { target });
#else
    // The desktop's own opener; it knows the user's choice of program. Asked
    // for directly rather than through the window system, so that it works
    // the same on every display (and none).
    return QProcess::startDetached(QStringLiteral("xdg-open"), { target });
#endif
}

} // namespace

bool OpenWithAssociatedProgram(const QString &filePath)
{
    return ShellOpen(QDir::toNativeSeparators(filePath));
}

bool StartProgram(const QString &program, const QStringList &arguments)
{
    return QProcess::startDetached(program, arguments);
}

bool IsWebAddress(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        && !url.host().isEmpty();
}

bool OpenInDefaultBrowser(const QUrl &url)
{
    if (!IsWebAddress(url))
        return false;
    // Encoded, so that what the browser receives is the address the page had,
    // blanks and non-ASCII characters included.
    return ShellOpen(QString::fromLatin1(url.toEncoded()));
}

namespace {

struct CSettingsProgram {
    const char *desktop; // as XDG_CURRENT_DESKTOP names it
    const char *program;
    const char *argument; // nullptr: none
};

// The panels that hold the proxy settings, newest names first where a desktop
// renamed its program. NetworkManager's editor belongs to no desktop: it sets
// a proxy per connection.
const CSettingsProgram kSettingsPrograms[] = {
    { "GNOME", "gnome-control-center", "network" },
    { "Unity", "gnome-control-center", "network" },
    { "Budgie", "budgie-control-center", "network" },
    { "X-Cinnamon", "cinnamon-settings", "network" },
    { "KDE", "systemsettings", "kcm_proxy" },
    { "KDE", "systemsettings5", "proxy" },
    { "KDE", "kcmshell6", "kcm_proxy" },
    { "KDE", "kcmshell5", "proxy" },
    { "MATE", "mate-network-properties", nullptr },
    { "", "nm-connection-editor", nullptr },
};

QStringList CommandIfInstalled(const CSettingsProgram &candidate)
{
    const QString path = QStandardPaths::findExecutable(QString::fromLatin1(candidate.program));
    if (path.isEmpty())
        return {};
    QStringList command { path };
    if (candidate.argument)
        command.append(QString::fromLatin1(candidate.argument));
    return command;
}

} // namespace

QStringList NetworkSettingsCommand()
{
#ifdef Q_OS_WIN
    return {};
#else
    const QStringList desktops
        = qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString &desktop : desktops) {
        for (const CSettingsProgram &candidate : kSettingsPrograms) {
            if (desktop.compare(QLatin1String(candidate.desktop), Qt::CaseInsensitive) != 0)
                continue;
            const QStringList command = CommandIfInstalled(candidate);
            if (!command.isEmpty())
                return command;
        }
    }
    // Elsewhere a program that belongs to no desktop first; another desktop's
    // panel is still better than none.
    for (const bool neutral : { true, false }) {
        for (const CSettingsProgram &candidate : kSettingsPrograms) {
            if (neutral != (*candidate.desktop == '\0'))
                continue;
            const QStringList command = CommandIfInstalled(candidate);
            if (!command.isEmpty())
                return command;
        }
    }
    return {};
#endif
}

bool OpenNetworkSettings()
{
#ifdef Q_OS_WIN
    const auto result
        = reinterpret_cast<quintptr>(ShellExecuteW(nullptr, nullptr, L"inetcpl.cpl", nullptr, nullptr, SW_SHOW));
    return result > 32;
#else
    const QStringList command = NetworkSettingsCommand();
    if (command.isEmpty())
        return false;
    return StartProgram(command.first(), command.mid(1));
#endif
}
