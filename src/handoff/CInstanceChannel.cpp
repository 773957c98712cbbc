#include "handoff/CInstanceChannel.h"

#include "platform/AppFolders.h"
#include "platform/PrivateFolder.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QThread>
#include <QTimer>
#include <QtEndian>

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace {

// A message is its length as four bytes, most significant first, then the
// request. The answer is one byte.
constexpr qsizetype kLengthBytes = 4;
constexpr char kTaken = 'K';
constexpr char kRefused = 'R';
constexpr int kMaxConnections = 16;
constexpr int kRetryPauseMs = 50;
const char *const kBufferProperty = "lumbraBuffer";

// One channel per pair of settings and data folders: the same user may run
// the program on other folders beside it.
QString ProfileKey()
{
    const QByteArray identity = (SettingsFolderPath() + QChar(0) + DataFolderPath()).toUtf8();
    return QString::fromLatin1(QCryptographicHash::hash(identity, QCryptographicHash::Sha256).toHex().left(16));
}

QString ChannelFolder()
{
#ifdef Q_OS_UNIX
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && QDir(runtime).exists())
        return QDir::cleanPath(runtime + QStringLiteral("/lumbra"));
#endif
    return SettingsFolderPath();
}

// Served only when the system can tell that the peer is this same user.
bool PeerIsSameUser(QLocalSocket *socket)
{
#if defined(Q_OS_LINUX)
    struct ucred credentials = {};
    socklen_t size = sizeof credentials;
    if (::getsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return false;
    return credentials.uid == ::geteuid();
#elif defined(Q_OS_UNIX)
    uid_t uid = 0;
    gid_t gid = 0;
    return ::getpeereid(int(socket->socketDescriptor()), &uid, &gid) == 0 && uid == ::geteuid();
#else
    Q_UNUSED(socket);
    return true; // the pipe itself admits the user alone
#endif
}

} // namespace

CInstanceChannel::CInstanceChannel(QObject *parent)
    : QObject(parent)
{ }

CInstanceChannel::~CInstanceChannel()
{
    Close();
}

QString CInstanceChannel::ServerName()
{
#ifdef Q_OS_WIN
    return QStringLiteral("lumbra-") + ProfileKey();
#else
    return ChannelFolder() + QStringLiteral("/instance-") + ProfileKey();
#endif
}

CInstanceChannel::Claim CInstanceChannel::ClaimOrHandOver(const CWindowRequest &request, int timeoutMs, bool listen)
{
    const QString serverName = ServerName();
    const QString folder = ChannelFolder();
    MakePrivateFolder(folder);
    m_lock = std::make_unique<QLockFile>(
        QDir(folder).filePath(QStringLiteral("instance-") + ProfileKey() + QStringLiteral(".lock")));
    // Held for as long as the instance runs: only an owner that no longer
    // runs loses it, however old it is.
    m_lock->setStaleLockTime(0);

    const QByteArray message = EncodeWindowRequest(request);
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        switch (
            Deliver(serverName, message, int(qBound<qint64>(1, deadline.remainingTime(), qint64(kMessageTimeoutMs))))) {
        case Delivery::Taken:
            m_lock.reset();
            return Claim::HandedOver;
        case Delivery::Refused:
            // The running instance will not open this request; running beside
            // it on the same profile would be worse.
            m_lock.reset();
            return Claim::Refused;
        case Delivery::NobodyListens:
            break;
        }
        // Nobody listens: either no instance runs (its socket, if any, is a
        // leftover), or one is starting or ending and holds the lock.
        if (m_lock->tryLock(0)) {
            QFile::setPermissions(m_lock->fileName(), QFile::ReadOwner | QFile::WriteOwner);
            if (listen)
                Listen(serverName);
            return Claim::RunningInstance;
        }
        if (deadline.hasExpired())
            break;
        QThread::msleep(kRetryPauseMs);
    }
    m_lock.reset();
    return Claim::NoAnswer;
}

CInstanceChannel::Delivery CInstanceChannel::Deliver(
    const QString &serverName, const QByteArray &message, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(serverName);
    if (!socket.waitForConnected(qMin(timeoutMs, 1000)))
        return Delivery::NobodyListens;
    QByteArray length(kLengthBytes, '\0');
    qToBigEndian<quint32>(quint32(message.size()), length.data());
    socket.write(length + message);
    // Writing goes on while waiting for the answer.
    if (!socket.waitForReadyRead(timeoutMs))
        return Delivery::NobodyListens;
    char answer = 0;
    socket.getChar(&answer);
    return answer == kTaken ? Delivery::Taken : Delivery::Refused;
}

bool CInstanceChannel::Listen(const QString &serverName)
{
    // The lock is ours, so a socket found there was left by an instance that
    // died.
    QLocalServer::removeServer(serverName);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    m_server->setMaxPendingConnections(kMaxConnections);
    connect(m_server, &QLocalServer::newConnection, this, &CInstanceChannel::OnNewConnection);
    if (!m_server->listen(serverName)) {
        // The windows of this start still open; later starts run on their own.
        delete m_server;
        m_server = nullptr;
        return false;
    }
    return true;
}

bool CInstanceChannel::StartListening()
{
    if (m_server)
        return true;
    return m_lock && m_lock->isLocked() && Listen(ServerName());
}

void CInstanceChannel::Close()
{
    if (m_server) {
        m_server->close();
        delete m_server;
        m_server = nullptr;
    }
}

void CInstanceChannel::OnNewConnection()
{
    while (m_server && m_server->hasPendingConnections()) {
        QLocalSocket *socket = m_server->nextPendingConnection();
        const int open = findChildren<QLocalSocket *>().size();
        if (!PeerIsSameUser(socket) || open > kMaxConnections) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        socket->setParent(this);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { OnReadyRead(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // A peer that never finishes its message is dropped.
        QTimer::singleShot(kMessageTimeoutMs, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
        OnReadyRead(socket);
    }
}

void CInstanceChannel::OnReadyRead(QLocalSocket *socket)
{
    QByteArray buffer = socket->property(kBufferProperty).toByteArray();
    buffer += socket->read(kLengthBytes + kWindowRequestMaxBytes + 1 - buffer.size());
    const auto drop = [socket](char answer) {
        socket->write(&answer, 1);
        socket->flush();
        socket->disconnectFromServer();
        socket->disconnect(socket->parent());
    };
    if (buffer.size() < kLengthBytes) {
        socket->setProperty(kBufferProperty, buffer);
        return;
    }
    const quint32 length = qFromBigEndian<quint32>(buffer.constData());
    if (length > quint32(kWindowRequestMaxBytes)) {
        drop(kRefused);
        return;
    }
    if (buffer.size() < kLengthBytes + qsizetype(length)) {
        socket->setProperty(kBufferProperty, buffer);
        return;
    }
    if (buffer.size() > kLengthBytes + qsizetype(length)) {
        drop(kRefused); // one request a connection, nothing after it
        return;
    }
    const std::optional<CWindowRequest> request = DecodeWindowRequest(buffer.mid(kLengthBytes));
    drop(request ? kTaken : kRefused);
    if (request) {
        // After the answer has gone: opening a window may take a while.
        QMetaObject::invokeMethod(
            this, [this, request = *request] { emit WindowRequested(request); }, Qt::QueuedConnection);
    }
}
