#include "config/IniFile.h"

#include "config/CIniFileLock.h"
#include "config/IniStorage.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

#include <algorithm>
#include <cerrno>
#include <string>
#include <string_view>

namespace {

// A writer that is killed halfway leaves its temporary file behind; one
// this old belongs to nobody at work any more.
constexpr std::chrono::seconds kLeftoverAge { 60 };

enum class Encoding { Utf8, Utf16LE, Utf16BE };

// The file as found on disk. The scanner works on code units: the bytes
// themselves for UTF-8 (so that invalid sequences pass through untouched),
// a copy in host order for UTF-16.
struct IniBytes {
    Encoding encoding = Encoding::Utf8;
    qsizetype bomSize = 0;
    std::u16string utf16;
};

IniBytes Inspect(const QByteArray &bytes)
{
    IniBytes file;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        file.bomSize = 3;
    } else if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        const bool little = bytes.at(0) == '\xFF';
        file.encoding = little ? Encoding::Utf16LE : Encoding::Utf16BE;
        file.bomSize = 2;
        // An odd last byte is no code unit; it stays where it is in the file.
        const qsizetype units = (bytes.size() - 2) / 2;
        file.utf16.resize(units);
        const auto *data = reinterpret_cast<const uchar *>(bytes.constData()) + 2;
        for (qsizetype i = 0; i < units; ++i) {
            const uchar first = data[2 * i];
            const uchar second = data[2 * i + 1];
            file.utf16[i] = little ? char16_t(first | second << 8) : char16_t(first << 8 | second);
        }
    }
    return file;
}

QByteArray Encode(const QString &text, Encoding encoding)
{
    if (encoding == Encoding::Utf8)
        return text.toUtf8();
    QByteArray bytes;
    bytes.reserve(text.size() * 2);
    for (const QChar c : text) {
        const char high = char(c.unicode() >> 8);
        const char low = char(c.unicode() & 0xFF);
        if (encoding == Encoding::Utf16LE)
            bytes.append(low).append(high);
        else
            bytes.append(high).append(low);
    }
    return bytes;
}

template <typename Unit> bool IsBlank(Unit c)
{
    return c == Unit(' ') || c == Unit('\t');
}

template <typename Unit> std::basic_string_view<Unit> Trimmed(std::basic_string_view<Unit> text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

QString ToQString(std::string_view text)
{
    return QString::fromUtf8(text.data(), text.size());
}

QString ToQString(std::u16string_view text)
{
    return QString(reinterpret_cast<const QChar *>(text.data()), text.size());
}

bool SameName(std::string_view name, const QString &wanted)
{
    return QAnyStringView::compare(QUtf8StringView(name.data(), name.size()), wanted, Qt::CaseInsensitive) == 0;
}

bool SameName(std::u16string_view name, const QString &wanted)
{
    return QStringView(name.data(), name.size()).compare(wanted, Qt::CaseInsensitive) == 0;
}

// Where `key` of `section` is, or where it would go. Positions are in code
// units from the start of the text (after any byte-order mark).
struct KeyPlace {
    bool keyFound = false;
    qsizetype valueStart = 0; // after the '=' and the blanks that follow it
    qsizetype valueEnd = 0; // end of the line's text, before its line break

    bool sectionFound = false;
    qsizetype anchorEnd = 0; // end of the first such section's last key line (or its header)
    bool anchorTerminated = false;
};

template <typename Unit> KeyPlace FindKey(std::basic_string_view<Unit> text, const QString &section, const QString &key)
{
    using View = std::basic_string_view<Unit>;
    KeyPlace place;
    bool inSection = false;
    bool inFirstSection = false;
    const qsizetype size = qsizetype(text.size());
    qsizetype start = 0;
    while (start < size) {
        // A line ends at LF, CR LF or a lone CR.
        qsizetype contentEnd = start;
        while (contentEnd < size && text[contentEnd] != Unit('\n') && text[contentEnd] != Unit('\r'))
            ++contentEnd;
        qsizetype end = contentEnd;
        if (end < size && text[end] == Unit('\r'))
            ++end;
        if (end < size && text[end] == Unit('\n'))
            ++end;

        qsizetype first = start;
        while (first < contentEnd && IsBlank(text[first]))
            ++first;
        if (first < contentEnd && text[first] == Unit('[')) {
            const View rest = text.substr(first + 1, contentEnd - first - 1);
            const View name = Trimmed(rest.substr(0, rest.find(Unit(']'))));
            inSection = SameName(name, section);
            inFirstSection = inSection && !place.sectionFound;
            if (inFirstSection) {
                place.sectionFound = true;
                place.anchorEnd = end;
                place.anchorTerminated = end > contentEnd;
            }
        } else if (inSection && first < contentEnd && text[first] != Unit(';')) {
            const View line = text.substr(first, contentEnd - first);
            const auto equals = line.find(Unit('='));
            if (equals != View::npos) {
                const View name = Trimmed(line.substr(0, equals));
                if (!name.empty()) {
                    if (SameName(name, key)) {
                        place.keyFound = true;
                        place.valueStart = first + qsizetype(equals) + 1;
                        while (place.valueStart < contentEnd && IsBlank(text[place.valueStart]))
                            ++place.valueStart;
                        place.valueEnd = contentEnd;
                        return place;
                    }
                    if (inFirstSection) {
                        place.anchorEnd = end;
                        place.anchorTerminated = end > contentEnd;
                    }
                }
            }
        }
        start = end;
    }
    return place;
}

template <typename Unit> QString ValueAt(std::basic_string_view<Unit> text, const KeyPlace &place)
{
    auto value = Trimmed(text.substr(place.valueStart, place.valueEnd - place.valueStart));
    if (value.size() >= 2 && value.front() == value.back()
        && (value.front() == Unit('"') || value.front() == Unit('\''))) {
        value = value.substr(1, value.size() - 2);
    }
    return ToQString(value);
}

// The first line break of the file, which new lines copy.
template <typename Unit> QString LineBreakOf(std::basic_string_view<Unit> text)
{
    const auto at = std::find_if(text.begin(), text.end(), [](Unit c) { return c == Unit('\n') || c == Unit('\r'); });
    if (at == text.end()) {
#ifdef Q_OS_WIN
        return QStringLiteral("\r\n");
#else
        return QStringLiteral("\n");
#endif
    }
    if (*at == Unit('\r'))
        return at + 1 != text.end() && at[1] == Unit('\n') ? QStringLiteral("\r\n") : QStringLiteral("\r");
    return QStringLiteral("\n");
}

// The value as it must stand in the file to read back exactly: reading trims
// blanks and unwraps one pair of matching quotation marks.
QString StoredValue(const QString &value)
{
    const bool blankAtEnds = !value.isEmpty() && (IsBlank(value.front().unicode()) || IsBlank(value.back().unicode()));
    const bool wrapped = value.size() >= 2 && value.front() == value.back()
        && (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\''));
    if (blankAtEnds || wrapped)
        return QLatin1Char('"') + value + QLatin1Char('"');
    return value;
}

struct Splice {
    qsizetype position = 0; // in code units of the text
    qsizetype removed = 0;
    QString inserted;
};

template <typename Unit>
Splice ChangeFor(std::basic_string_view<Unit> text, const QString &section, const QString &key, const QString &value)
{
    const KeyPlace place = FindKey(text, section, key);
    const QString stored = StoredValue(value);
    if (place.keyFound)
        return { place.valueStart, place.valueEnd - place.valueStart, stored };

    const QString lineBreak = LineBreakOf(text);
    const QString keyLine = key + QLatin1Char('=') + stored;
    if (place.sectionFound) {
        if (place.anchorTerminated)
            return { place.anchorEnd, 0, keyLine + lineBreak };
        return { place.anchorEnd, 0, lineBreak + keyLine };
    }
    QString added;
    if (!text.empty() && text.back() != Unit('\n') && text.back() != Unit('\r'))
        added = lineBreak;
    added += QLatin1Char('[') + section + QLatin1Char(']') + lineBreak + keyLine + lineBreak;
    return { qsizetype(text.size()), 0, added };
}

QByteArray Updated(const QByteArray &bytes, const QString &section, const QString &key, const QString &value)
{
    const IniBytes file = Inspect(bytes);
    Splice change;
    qsizetype unitSize = 1;
    if (file.encoding == Encoding::Utf8) {
        const std::string_view text(bytes.constData() + file.bomSize, bytes.size() - file.bomSize);
        change = ChangeFor(text, section, key, value);
    } else {
        change = ChangeFor(std::u16string_view(file.utf16), section, key, value);
        unitSize = 2;
    }
    QByteArray result = bytes;
    result.replace(
        file.bomSize + change.position * unitSize, change.removed * unitSize, Encode(change.inserted, file.encoding));
    return result;
}

bool HasLineBreakOrNul(const QString &text)
{
    return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r')) || text.contains(QChar(0));
}

bool HasBlankAtEnds(const QString &text)
{
    return IsBlank(text.front().unicode()) || IsBlank(text.back().unicode());
}

bool IsReadOnly(const QFileInfo &info)
{
    if (!info.isWritable())
        return true;
#ifndef Q_OS_WIN
    // Root passes every access check, yet a file or folder that nobody may
    // write to is plainly meant to be left alone.
    const auto writeBits = QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;
    if (!(info.permissions() & writeBits))
        return true;
#endif
    return false;
}

IniWriteResult Failure(const QString &path, const QString &reason)
{
    IniWriteResult result;
    result.error = QStringLiteral("无法保存设置文件“%1”：%2。").arg(QDir::toNativeSeparators(path), reason);
    return result;
}

QString FolderNotWritable(const QString &folder)
{
    return QStringLiteral("文件夹“%1”不可写").arg(QDir::toNativeSeparators(folder));
}

// Whether a failure with the system's error code `error` came from a full
// disk; some failures leave no code, so the free space is looked at too.
bool IsDiskFull(const QString &folder, int error, qint64 needed)
{
    if (error == ENOSPC)
        return true;
    const QStorageInfo storage(folder);
    return storage.isValid() && storage.bytesAvailable() >= 0 && storage.bytesAvailable() < needed;
}

const QString kDiskFull = QStringLiteral("磁盘已满");

} // namespace

std::optional<QString> ReadIniValue(const QString &path, const QString &section, const QString &key)
{
    const FileContent file = ReadRegularFile(path);
    if (file.kind != FileKind::Regular || !file.error.isEmpty())
        return std::nullopt;
    const QByteArray &bytes = file.bytes;
    const IniBytes inspected = Inspect(bytes);
    if (inspected.encoding == Encoding::Utf8) {
        const std::string_view text(bytes.constData() + inspected.bomSize, bytes.size() - inspected.bomSize);
        const KeyPlace place = FindKey(text, section, key);
        if (place.keyFound)
            return ValueAt(text, place);
        return std::nullopt;
    }
    const std::u16string_view text(inspected.utf16);
    const KeyPlace place = FindKey(text, section, key);
    if (place.keyFound)
        return ValueAt(text, place);
    return std::nullopt;
}

IniWriteResult WriteIniValue(const QString &path, const QString &section, const QString &key, const QString &value,
    std::chrono::milliseconds lockWait)
{
    if (HasLineBreakOrNul(value))
        return Failure(path, QStringLiteral("值中含有换行符或空字符，无法写成一行"));
    if (section.isEmpty() || HasLineBreakOrNul(section) || HasBlankAtEnds(section)
        || section.contains(QLatin1Char(']'))) {
        return Failure(
            path, QStringLiteral("节名“%1”无效：不能为空，不能含有“]”、换行符或空字符，两端不能有空白").arg(section));
    }
    if (key.isEmpty() || HasLineBreakOrNul(key) || HasBlankAtEnds(key) || key.contains(QLatin1Char('='))
        || key.startsWith(QLatin1Char(';')) || key.startsWith(QLatin1Char('['))) {
        return Failure(path,
            QStringLiteral("键名“%1”无效：不能为空，不能含有“=”、换行符或空字符，"
                           "不能以“;”或“[”开头，两端不能有空白")
                .arg(key));
    }

    const QString folder = QFileInfo(path).absolutePath();
    int folderError = 0;
    if (!MakeMissingFoldersPrivate(folder, &folderError)) {
        if (folderError == ENOSPC)
            return Failure(path, kDiskFull);
        return Failure(path, QStringLiteral("无法创建文件夹“%1”").arg(QDir::toNativeSeparators(folder)));
    }
#ifndef Q_OS_WIN
    // Checked before the lock, whose file could not be made there either.
    // (On Windows a folder's read-only flag does not stop writing into it.)
    if (IsReadOnly(QFileInfo(folder)))
        return Failure(path, FolderNotWritable(folder));
#endif
    // Refused before the lock too: a folder or a pipe there is no passing state.
    if (const FileKind kind = KindOf(path); kind != FileKind::Missing && kind != FileKind::Regular)
        return Failure(path, NotRegularReason(kind));

    // Every writer reads, changes and replaces the whole file, so writers in
    // other processes must wait their turn or one of two updates is lost.
    CIniFileLock lock(path);
    switch (lock.Lock(lockWait)) {
    case CIniFileLock::Outcome::Locked:
        break;
    case CIniFileLock::Outcome::Busy: {
        IniWriteResult result = Failure(path, QStringLiteral("另一个程序正在写入该文件，请稍后再试"));
        result.busy = true;
        return result;
    }
    case CIniFileLock::Outcome::Failed:
        return Failure(path, lock.FailureReason());
    }

    const QString target = ReplacedFile(path);
    RemoveLeftovers(target, kLeftoverAge);

    const QFileInfo info(target);
    if (info.exists() && IsReadOnly(info))
        return Failure(path, QStringLiteral("文件是只读的"));
    const FileContent current = ReadRegularFile(target);
    if (current.kind != FileKind::Missing && current.kind != FileKind::Regular)
        return Failure(path, NotRegularReason(current.kind));
    if (!current.error.isEmpty())
        return Failure(path, current.error);
    const bool existed = current.kind == FileKind::Regular;

    const QByteArray updated = Updated(current.bytes, section, key, value);
    if (existed && updated == current.bytes)
        return {};

    // Written beside the file and renamed over it, so that a reader, a crash
    // or a full disk never meets half a file.
    const ReplaceResult replaced = ReplaceFileContent(target, updated);
    if (!replaced.ok()) {
        if (IsDiskFull(info.absolutePath(), replaced.error, updated.size()))
            return Failure(path, kDiskFull);
        return Failure(path, replaced.errorString);
    }
    return {};
}
