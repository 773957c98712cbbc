#include "config/Config.h"

#include "platform/AppFolders.h"

#include <QDir>

namespace {

const QString kConfigFileName = QStringLiteral("config.ini");

} // namespace

QString ConfigPath()
{
    return QDir::toNativeSeparators(SettingsFolderPath() + QLatin1Char('/') + kConfigFileName);
}

QString ReadConfigValue(const QString &section, const QString &key)
{
    return ReadIniValue(ConfigPath(), section, key).value_or(kDefaultConfigValue);
}

IniWriteResult WriteConfigValue(const QString &section, const QString &key, const QString &value)
{
    return WriteIniValue(ConfigPath(), section, key, value);
}
