// One value of an INI file, read and written in the section-and-key layout a
// user can edit by hand. Writes are atomic and serialised across processes, so
// several windows of the program may share one file.
#pragma once

#include <QString>

#include <optional>

struct IniWriteResult {
    // Empty on success; otherwise a sentence in Chinese that names the file
    // and says why it could not be written.
    QString error;
    bool ok() const { return error.isEmpty(); }
};

// The value of `key` in `section`, or nothing when the file, the section or
// the key is missing. A present empty value is the empty text.
std::optional<QString> ReadIniValue(const QString &path, const QString &section, const QString &key);

// Stores `value` under `key` in `section`, creating the folder, the file, the
// section or the key as needed. Every other line of the file stays as it was.
IniWriteResult WriteIniValue(const QString &path, const QString &section, const QString &key, const QString &value);
