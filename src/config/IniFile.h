// One value of an INI file, read and written in the section-and-key layout a
// user can edit by hand. Writes are atomic and serialised across processes, so
// several windows of the program may share one file.
#pragma once

#include "platform/Result.h"

#include <QString>

#include <chrono>
#include <optional>

// On failure the sentence names the file and says why it could not be written.
struct IniWriteResult : CResult {
    // Another writer held the file locked for the whole wait: nothing is
    // wrong with the file, and the same write may well succeed a moment later.
    bool busy = false;
};

// How long a write waits for another writer to finish: short enough for the
// interface thread, which must never stop for long. Writers that may wait
// longer say so, or retry on a timer (CIniWriter).
inline constexpr std::chrono::milliseconds kInterfaceLockWait { 100 };

// The value of `key` in `section`, or nothing when the file, the section or
// the key is missing. A present empty value is the empty text. A path that is
// not a regular file (a folder, a pipe, a device) reads as missing, at once.
std::optional<QString> ReadIniValue(const QString &path, const QString &section, const QString &key);

// Stores `value` under `key` in `section`, creating the folder, the file, the
// section or the key as needed. Every other line of the file stays as it was.
// Folders and files made here are open to their user only; an existing file
// keeps its mode. Waits at most `lockWait` for another writer of the file.
IniWriteResult WriteIniValue(const QString &path, const QString &section, const QString &key, const QString &value,
    std::chrono::milliseconds lockWait = kInterfaceLockWait);
