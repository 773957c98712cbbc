// The hand-off file: where a window leaves the address of a page's new window
// for the instance of the program that it starts to open it. It holds one
// address, the last one handed over, and stays after it has been read.
#pragma once

#include "config/IniFile.h"

#include <QString>

inline const QString kHandoffSection = QStringLiteral("NewWindow");
inline const QString kHandoffKey = QStringLiteral("url");

// The file "temp" in the settings folder, beside config.ini.
QString HandoffFilePath();

// Stores url as the file's address; the settings folder is made when missing.
IniWriteResult WriteHandoffUrl(const QString &url);

// The address stored last, whole. The empty text when there is none: no file,
// no section, no key, or an empty value.
QString ReadHandoffUrl();
