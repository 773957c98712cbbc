#include "platform/PrivateFolder.h"

#include <QDir>
#include <QFile>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

CResult Fail(const QString &text)
{
    return { text };
}

} // namespace

CResult MakePrivateFolder(const QString &folder)
{
    if (!QDir().mkpath(folder))
        return Fail(QStringLiteral("无法创建文件夹“%1”").arg(QDir::toNativeSeparators(folder)));
#ifdef Q_OS_UNIX
    struct stat status;
    const QByteArray path = QFile::encodeName(folder);
    if (::lstat(path.constData(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::geteuid())
        return Fail(QStringLiteral("文件夹“%1”不属于当前用户").arg(folder));
    if ((status.st_mode & 07777) != 0700 && ::chmod(path.constData(), 0700) != 0)
        return Fail(QStringLiteral("无法将文件夹“%1”设为仅当前用户可用").arg(folder));
#endif
    return {};
}
