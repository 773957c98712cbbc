#include "handoff/HandoffFile.h"

#include "platform/AppFolders.h"

#include <QDir>

QString HandoffFilePath()
{
    return QDir::toNativeSeparators(SettingsFolderPath() + QStringLiteral("/temp"));
}

IniWriteResult WriteHandoffUrl(const QString &url)
{
    return WriteIniValue(HandoffFilePath(), kHandoffSection, kHandoffKey, url);
}

QString ReadHandoffUrl()
{
    // A missing file must not send the new window to an address "default".
    return ReadIniValue(HandoffFilePath(), kHandoffSection, kHandoffKey).value_or(QString());
}
