// Where the program keeps the user's settings: one folder per user, shared by
// every running window of the program.
#pragma once

#include <QString>

// %APPDATA%\Corvane\Lumbra on Windows; $XDG_CONFIG_HOME/Corvane/Lumbra
// (default ~/.config/Corvane/Lumbra) elsewhere. Read afresh at every call, so
// that tests and the user may point the environment elsewhere.
QString SettingsFolderPath();

// The engine's persistent data (cookies, local storage) and its HTTP cache.
// $XDG_DATA_HOME/Corvane/Lumbra and $XDG_CACHE_HOME/Corvane/Lumbra here,
// %LOCALAPPDATA%\Corvane\Lumbra on Windows.
QString DataFolderPath();
QString CacheFolderPath();
