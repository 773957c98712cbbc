#include "handoff/CInstanceLauncher.h"

#include "handoff/HandoffFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>

CInstanceLauncher::CInstanceLauncher()
    : m_executable(QCoreApplication::applicationFilePath())
{ }

CLaunchResult CInstanceLauncher::StartNewInstance(const CHandoffPacket &packet) const
{
    // The shared file comes first, as it always has: an instance that gets no
    // packet, or a user who starts the program by hand with the switch, still
    // finds the address there.
    const IniWriteResult fileWritten = WriteHandoffUrl(packet.url);
    // The packet is what keeps quick successive requests apart: the file only
    // ever holds the latest address.
    QString packetError;
    const QString packetPath = WriteHandoffPacket(packet, &packetError);
    if (!fileWritten.ok() && packetPath.isEmpty())
        return { QStringLiteral("无法打开新窗口：%1").arg(fileWritten.error) };

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (packetPath.isEmpty())
        environment.remove(QString::fromLatin1(kHandoffPacketVariable));
    else
        environment.insert(QString::fromLatin1(kHandoffPacketVariable), packetPath);

    QProcess process;
    process.setProgram(m_executable);
    process.setArguments({ QStringLiteral("-NewWindowFromTemp") });
    process.setProcessEnvironment(environment);
    // Detached: closing either window leaves the other running.
    if (!process.startDetached()) {
        if (!packetPath.isEmpty())
            QFile::remove(packetPath);
        return { QStringLiteral("无法打开新窗口：无法启动“%1”。").arg(QDir::toNativeSeparators(m_executable)) };
    }
    return {};
}
