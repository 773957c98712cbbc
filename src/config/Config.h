// The user's settings file: its path and the two operations through which
// every part of the program reads or changes one setting. Nothing is cached:
// each call goes to the file, so a change made in one window is seen by the
// next read in any other.
#pragma once

#include "config/IniFile.h"

#include <QString>

// What a read returns for a missing file, section or key; also a value the
// program stores itself for "the built-in choice".
inline const QString kDefaultConfigValue = QStringLiteral("default");
inline const QString kSettingsSection = QStringLiteral("Settings");

QString ConfigPath();
QString ReadConfigValue(const QString &section, const QString &key);
IniWriteResult WriteConfigValue(const QString &section, const QString &key, const QString &value);
