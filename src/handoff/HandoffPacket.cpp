#include "handoff/HandoffPacket.h"

#include "platform/AppFolders.h"
#include "platform/PrivateFolder.h"

#include <QDataStream>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

namespace {

const QString kFilePrefix = QStringLiteral("window-");
constexpr quint32 kMagic = 0x4C484B32; // "LHK2"
constexpr QDataStream::Version kStreamVersion = QDataStream::Qt_6_4;
// A packet is read within moments of being written; one this old belongs to
// a process that never started.
constexpr qint64 kAbandonedAfterSeconds = 10 * 60;

void RemoveAbandonedPackets(const QString &folder)
{
    const QDateTime cutoff = QDateTime::currentDateTimeUtc().addSecs(-kAbandonedAfterSeconds);
    const QFileInfoList files
        = QDir(folder).entryInfoList({ kFilePrefix + QLatin1Char('*') }, QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo &file : files) {
        if (file.lastModified().toUTC() < cutoff)
            QFile::remove(file.filePath());
    }
}

QByteArray Serialise(const CHandoffPacket &packet)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(kStreamVersion);
    out << kMagic << packet.url << packet.openerGeometry << packet.openerMaximized;
    return bytes;
}

std::optional<CHandoffPacket> Deserialise(const QByteArray &bytes)
{
    QDataStream in(bytes);
    in.setVersion(kStreamVersion);
    quint32 magic = 0;
    CHandoffPacket packet;
    in >> magic >> packet.url >> packet.openerGeometry >> packet.openerMaximized;
    if (magic != kMagic || in.status() != QDataStream::Ok)
        return std::nullopt;
    return packet;
}

bool IsInPacketFolder(const QFileInfo &file)
{
    return file.isAbsolute() && file.fileName().startsWith(kFilePrefix)
        && QDir::cleanPath(file.absolutePath()) == HandoffPacketFolderPath();
}

} // namespace

QString HandoffPacketFolderPath()
{
#ifdef Q_OS_UNIX
    // Memory-backed and the user's alone, and emptied at log-out.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && QFileInfo(runtime).isDir())
        return QDir::cleanPath(runtime + QStringLiteral("/lumbra-handoff"));
#endif
    return QDir::cleanPath(SettingsFolderPath() + QStringLiteral("/handoff"));
}

CWrittenPacket WriteHandoffPacket(const CHandoffPacket &packet)
{
    const QString folder = HandoffPacketFolderPath();
    if (const CResult made = MakePrivateFolder(folder); !made.ok())
        return { made, QString() };
    RemoveAbandonedPackets(folder);

    // Made with a name nobody can guess and read-write for the owner only.
    QTemporaryFile file(folder + QLatin1Char('/') + kFilePrefix + QStringLiteral("XXXXXX"));
    file.setAutoRemove(false);
    if (!file.open())
        return { { file.errorString() }, QString() };
    const QString path = file.fileName();
    const QByteArray bytes = Serialise(packet);
    const bool written = file.setPermissions(QFile::ReadOwner | QFile::WriteOwner) && file.write(bytes) == bytes.size()
        && file.flush();
    if (!written) {
        const QString reason = file.errorString();
        file.close();
        QFile::remove(path);
        return { { reason }, QString() };
    }
    file.close();
    return { {}, path };
}

std::optional<CHandoffPacket> TakeHandoffPacket()
{
    const QString path = qEnvironmentVariable(kHandoffPacketVariable);
    if (path.isEmpty())
        return std::nullopt;
    // Programs that this instance starts in turn must not find it.
    qunsetenv(kHandoffPacketVariable);

    const QFileInfo info(path);
    if (!IsInPacketFolder(info) || info.isSymLink() || !info.isFile())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    file.close();
    QFile::remove(path);
    return Deserialise(bytes);
}
