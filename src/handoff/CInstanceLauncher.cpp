#include "handoff/CInstanceLauncher.h"

#include "handoff/HandoffFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>

CInstanceLauncher::CInstanceLauncher(QObject *parent)
    : QObject(parent)
    , m_executable(QCoreApplication::applicationFilePath())
{
    connect(&m_writer, &CIniWriter::Finished, this, &CInstanceLauncher::OnHandoffWritten);
}

void CInstanceLauncher::StartNewInstance(const CHandoffPacket &packet)
{
    m_queue.append(packet);
    if (m_queue.size() == 1)
        WriteNextHandoff();
}

void CInstanceLauncher::WriteNextHandoff()
{
    // The shared file comes first, as it always has: a process that gets no
    // packet, or a user who starts the program by hand with the switch, still
    // finds the address there.
    m_writer.Start({ { HandoffFilePath(), kHandoffSection, kHandoffKey, m_queue.first().url } });
}

void CInstanceLauncher::OnHandoffWritten(const IniWriteResult &written)
{
    const CHandoffPacket packet = m_queue.takeFirst();
    const CResult result = Start(packet, written);
    if (!m_queue.isEmpty())
        WriteNextHandoff();
    emit Finished(result);
}

CResult CInstanceLauncher::Start(const CHandoffPacket &packet, const IniWriteResult &fileWritten) const
{
    // The packet is what keeps quick successive requests apart: the file only
    // ever holds the latest address.
    const QString packetPath = WriteHandoffPacket(packet).path;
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
    // Detached: it hands its window over and ends on its own.
    if (!process.startDetached()) {
        if (!packetPath.isEmpty())
            QFile::remove(packetPath);
        return { QStringLiteral("无法打开新窗口：无法启动“%1”。").arg(QDir::toNativeSeparators(m_executable)) };
    }
    return {};
}
