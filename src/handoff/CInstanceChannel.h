// The private channel through which a started process hands its window to
// the instance of the program that already runs for the same user and
// profile, so that one engine process holds every window. Only the user can
// reach it; the running instance reads nothing from it but well-formed window
// requests of a bounded size.
#pragma once

#include "handoff/WindowRequest.h"

#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;
class QLocalSocket;
class QLockFile;

class CInstanceChannel : public QObject {
    Q_OBJECT
public:
    explicit CInstanceChannel(QObject *parent = nullptr);
    ~CInstanceChannel() override;

    enum class Claim {
        RunningInstance, // none ran: this process is it now, and listens
        HandedOver, // the running instance took the request; this process may end
        Refused, // the running instance would not open this request
        NoAnswer, // an instance holds the profile but took no request in time
    };
    // Hands request to the running instance, or makes this process the
    // running instance when there is none. Blocks for at most timeoutMs; call
    // it before any window exists. It needs no application object, so a start
    // that only hands its window over can end before it loads any windowing.
    // Without listen, the new running instance listens from StartListening
    // on; a start in between waits for it.
    Claim ClaimOrHandOver(const CWindowRequest &request, int timeoutMs = kClaimTimeoutMs, bool listen = true);
    // The running instance, once it can serve them (its application object
    // exists), listens for windows handed over. False when it cannot.
    bool StartListening();

    // Takes no more requests: the program is ending. A process started from
    // now on waits until this one is gone, then runs on its own.
    void Close();

    // Where the channel of this user's settings and data folders lives: in a
    // folder of the user's own under $XDG_RUNTIME_DIR, else the settings folder.
    static QString ServerName();

    // A start waits this long for an instance that is still starting or
    // ending before it gives up.
    static constexpr int kClaimTimeoutMs = 15000;
    // How long the running instance waits for a connection's whole message.
    static constexpr int kMessageTimeoutMs = 5000;

signals:
    // A started process asked for a window; it has been told it was taken.
    void WindowRequested(const CWindowRequest &request);

private:
    enum class Delivery { Taken, Refused, NobodyListens };
    static Delivery Deliver(const QString &serverName, const QByteArray &message, int timeoutMs);
    bool Listen(const QString &serverName);
    void OnNewConnection();
    void OnReadyRead(QLocalSocket *socket);

    std::unique_ptr<QLockFile> m_lock;
    QLocalServer *m_server = nullptr;
};
