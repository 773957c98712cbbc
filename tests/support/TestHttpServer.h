// A small HTTP/1.1 server on 127.0.0.1 for tests: it serves fixture pages from
// a table and records every request it receives, in the test's own thread.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QString>
#include <QTcpServer>
#include <QUrl>

class QTcpSocket;

using CHttpHeaderList = QList<QPair<QByteArray, QByteArray>>;

// One request as the server received it.
struct CRecordedRequest {
    QString method;
    QString target; // as sent: path and query (an absolute-form target is cut to them)
    QString path; // the target's path, percent-decoded, without the query
    CHttpHeaderList headers; // in the order received, names as sent
    QMap<QString, QString> cookies; // from every Cookie header, values as sent
    QByteArray body; // de-chunked when the client sent it chunked

    // The value of the named header, the name compared without regard to case;
    // several headers of that name are joined with ", ". Empty when absent.
    QByteArray header(const QByteArray &name) const;
    bool hasHeader(const QByteArray &name) const;
};

class CTestHttpServer : public QObject {
    Q_OBJECT

public:
    explicit CTestHttpServer(QObject *parent = nullptr);
    ~CTestHttpServer() override;

    // Listens on 127.0.0.1, on a port the system picks.
    bool listen();
    quint16 port() const;
    // "http://127.0.0.1:PORT" + path; path may carry a query.
    QUrl url(const QString &path = QStringLiteral("/")) const;

    // The response to every request whose path is path (any method, any query).
    // An empty contentType sends no Content-Type header. Status, Content-Length
    // and Connection are the server's own; everything else goes in extraHeaders,
    // which may name a header more than once (Set-Cookie).
    void setPage(const QString &path, const QByteArray &body,
        const QByteArray &contentType = QByteArrayLiteral("text/html; charset=utf-8"),
        const CHttpHeaderList &extraHeaders = {});
    void setResponse(const QString &path, int status, const QByteArray &body,
        const QByteArray &contentType = QByteArrayLiteral("text/html; charset=utf-8"),
        const CHttpHeaderList &extraHeaders = {});
    // A redirect (302 unless told) to location, which may be relative.
    void setRedirect(const QString &path, const QString &location, int status = 302);
    void removePage(const QString &path);

    QList<CRecordedRequest> requests() const;
    QList<CRecordedRequest> requestsFor(const QString &path) const;
    int countFor(const QString &path) const;
    // Forgets the recorded requests (not the pages).
    void clear();

    // Spins the event loop until a request for path has been seen, the ones
    // seen before the call included. To wait for one more, use
    // waitForRequestCount(path, countFor(path) + 1, ...).
    bool waitForRequest(const QString &path, int timeoutMs = 10000);
    bool waitForRequestCount(const QString &path, int count, int timeoutMs = 10000);

signals:
    void requestReceived(const CRecordedRequest &request);

private:
    struct CResponse {
        int status = 200;
        QByteArray body;
        QByteArray contentType;
        CHttpHeaderList extraHeaders;
    };

    struct CConnection {
        QByteArray buffer;
        bool continueSent = false; // "100 Continue" sent for the request being read
        bool busy = false; // a call of ReadFrom is working through the buffer
        bool closing = false; // answered for the last time; what follows is dropped
    };

    enum class EParse { Incomplete, Complete, Bad };

    void AcceptConnections();
    void ReadFrom(QTcpSocket *socket);
    void Forget(QTcpSocket *socket);
    EParse ParseRequest(CConnection &connection, QTcpSocket *socket, CRecordedRequest &request, bool &keepAlive);
    void Respond(QTcpSocket *socket, const CRecordedRequest &request, bool keepAlive);
    void RespondBadRequest(QTcpSocket *socket);

    QTcpServer m_server;
    QHash<QString, CResponse> m_pages;
    QHash<QTcpSocket *, CConnection> m_connections;
    QList<CRecordedRequest> m_requests;
};
