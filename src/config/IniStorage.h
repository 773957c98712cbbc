// How the INI module meets the file system: folders and files that only their
// user may open, reading nothing but regular files (a pipe or a device would
// hold the reader up), and replacing a file atomically, together with the
// sweeping of what an interrupted replacement leaves behind.
#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>

enum class FileKind {
    Missing,
    Regular,
    Folder,
    Other, // a pipe, a device or a socket
};

// What stands at `path`, symbolic links followed, found without opening it.
FileKind KindOf(const QString &path);

// Why a path that is not a regular file cannot serve as one, in Chinese.
QString NotRegularReason(FileKind kind);

struct FileContent {
    FileKind kind = FileKind::Missing;
    QByteArray bytes;
    QString error; // set when a regular file could not be read
};

// The whole of a regular file. Anything else is reported by its kind and not
// read at all, so that a pipe or a device never blocks the caller.
FileContent ReadRegularFile(const QString &path);

// Creates `folder` and every missing folder above it, each open to its user
// only (0700 on Unix); folders that exist stay as they are. On failure returns
// false with the system's error code in `error`.
bool MakeMissingFoldersPrivate(const QString &folder, int *error);

// The file that a write to `path` replaces: the end of its chain of symbolic
// links, so that a link into the user's own dotfiles stays a link.
QString ReplacedFile(const QString &path);

struct ReplaceResult {
    int error = 0; // the system's error code, 0 when unknown
    QString errorString; // empty on success
    bool ok() const { return errorString.isEmpty(); }
};

// Replaces the content of `path` with `bytes`: written into a temporary file
// beside it, flushed to the disk and renamed over it, so that nobody ever
// meets half a file. A new file is open to its user only (0600 on Unix); an
// existing file keeps its mode.
ReplaceResult ReplaceFileContent(const QString &path, const QByteArray &bytes);

// Removes the temporary files of replacements of `path` that were cut short
// (the writer was killed or the machine went down) once they are older than
// `age`; younger ones may belong to a writer still at work.
void RemoveLeftovers(const QString &path, std::chrono::seconds age);

// Whether `name` is the name of such a temporary file of the file `fileName`.
bool IsLeftoverName(const QString &name, const QString &fileName);
