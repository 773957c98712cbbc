#include "support/TestHttpServer.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpSocket>
#include <QTest>

namespace {

// Limits that keep a broken or hostile client from growing a buffer forever.
constexpr qsizetype kMaxHeaderBytes = 64 * 1024;
constexpr qsizetype kMaxBodyBytes = 64 * 1024 * 1024;

QByteArray ReasonPhrase(int status)
{
    switch (status) {
    case 100:
        return "Continue";
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 304:
        return "Not Modified";
    case 307:
        return "Temporary Redirect";
    case 308:
        return "Permanent Redirect";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

// 1xx, 204 and 304 responses carry no body, and no length either.
bool StatusHasBody(int status)
{
    return status >= 200 && status != 204 && status != 304;
}

QString PathKey(const QString &path)
{
    const qsizetype query = path.indexOf(QLatin1Char('?'));
    return query < 0 ? path : path.left(query);
}

bool IsTokenChar(char c)
{
    if (c >= '0' && c <= '9')
        return true;
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
        return true;
    return c && QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
}

bool IsToken(const QByteArray &text)
{
    if (text.isEmpty())
        return false;
    for (const char c : text) {
        if (!IsTokenChar(c))
            return false;
    }
    return true;
}

bool HeaderListHas(const CHttpHeaderList &headers, const QByteArray &name, const QByteArray &token)
{
    for (const auto &header : headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        for (const QByteArray &part : header.second.split(',')) {
            if (part.trimmed().compare(token, Qt::CaseInsensitive) == 0)
                return true;
        }
    }
    return false;
}

void ParseCookies(CRecordedRequest &request)
{
    for (const auto &header : std::as_const(request.headers)) {
        if (header.first.compare("cookie", Qt::CaseInsensitive) != 0)
            continue;
        for (const QByteArray &pair : header.second.split(';')) {
            const QByteArray trimmed = pair.trimmed();
            if (trimmed.isEmpty())
                continue;
            const qsizetype equals = trimmed.indexOf('=');
            if (equals < 0)
                request.cookies.insert(QString::fromUtf8(trimmed), QString());
            else
                request.cookies.insert(QString::fromUtf8(trimmed.left(equals).trimmed()),
                    QString::fromUtf8(trimmed.mid(equals + 1).trimmed()));
        }
    }
}

// Splits a request target into what CRecordedRequest keeps of it.
void SetTarget(CRecordedRequest &request, const QByteArray &rawTarget)
{
    QByteArray target = rawTarget;
    if (!target.startsWith('/') && target.contains("://")) {
        // Absolute form, as sent to a proxy: keep the path and the query.
        const QUrl url = QUrl::fromEncoded(target);
        target = url.path(QUrl::FullyEncoded).toUtf8();
        if (target.isEmpty())
            target = "/";
        if (url.hasQuery())
            target += '?' + url.query(QUrl::FullyEncoded).toUtf8();
    }
    request.target = QString::fromUtf8(target);
    const qsizetype query = target.indexOf('?');
    request.path = QUrl::fromPercentEncoding(query < 0 ? target : target.left(query));
}

enum class EChunks { Incomplete, Complete, Bad };

// Decodes a chunked body that starts at from; on success end is the offset
// just past it.
EChunks DecodeChunked(const QByteArray &buffer, qsizetype from, QByteArray &body, qsizetype &end)
{
    body.clear();
    qsizetype pos = from;
    for (;;) {
        const qsizetype lineEnd = buffer.indexOf("\r\n", pos);
        if (lineEnd < 0)
            return buffer.size() - pos > 1024 ? EChunks::Bad : EChunks::Incomplete;
        QByteArray sizeText = buffer.mid(pos, lineEnd - pos);
        const qsizetype extension = sizeText.indexOf(';');
        if (extension >= 0)
            sizeText.truncate(extension);
        bool ok = false;
        const qlonglong size = sizeText.trimmed().toLongLong(&ok, 16);
        if (!ok || size < 0 || body.size() + size > kMaxBodyBytes)
            return EChunks::Bad;
        pos = lineEnd + 2;
        if (size == 0) {
            // The last chunk; trailers, if any, end with an empty line.
            if (buffer.size() - pos >= 2 && buffer.mid(pos, 2) == "\r\n") {
                end = pos + 2;
                return EChunks::Complete;
            }
            const qsizetype trailersEnd = buffer.indexOf("\r\n\r\n", pos);
            if (trailersEnd < 0)
                return buffer.size() - pos > kMaxHeaderBytes ? EChunks::Bad : EChunks::Incomplete;
            end = trailersEnd + 4;
            return EChunks::Complete;
        }
        if (buffer.size() - pos < size + 2)
            return EChunks::Incomplete;
        if (buffer.mid(pos + size, 2) != "\r\n")
            return EChunks::Bad;
        body += buffer.mid(pos, size);
        pos += size + 2;
    }
}

} // namespace

QByteArray CRecordedRequest::header(const QByteArray &name) const
{
    QByteArray value;
    bool found = false;
    for (const auto &header : headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        if (found)
            value += ", ";
        value += header.second;
        found = true;
    }
    return value;
}

bool CRecordedRequest::hasHeader(const QByteArray &name) const
{
    for (const auto &header : headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

CTestHttpServer::CTestHttpServer(QObject *parent)
    : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &CTestHttpServer::AcceptConnections);
}

CTestHttpServer::~CTestHttpServer()
{
    // The sockets are children of m_server, which outlives the members below
    // it; let none of them call back into a half-destroyed server.
    m_server.close();
    const auto sockets = m_connections.keys();
    m_connections.clear();
    for (QTcpSocket *socket : sockets) {
        disconnect(socket, nullptr, this, nullptr);
        socket->abort();
        delete socket;
    }
}

bool CTestHttpServer::listen()
{
    if (m_server.isListening())
        return true;
    return m_server.listen(QHostAddress::LocalHost, 0);
}

quint16 CTestHttpServer::port() const
{
    return m_server.serverPort();
}

QUrl CTestHttpServer::url(const QString &path) const
{
    QString tail = path;
    if (!tail.startsWith(QLatin1Char('/')))
        tail.prepend(QLatin1Char('/'));
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port()) + tail);
}

void CTestHttpServer::setPage(
    const QString &path, const QByteArray &body, const QByteArray &contentType, const CHttpHeaderList &extraHeaders)
{
    setResponse(path, 200, body, contentType, extraHeaders);
}

void CTestHttpServer::setResponse(const QString &path, int status, const QByteArray &body,
    const QByteArray &contentType, const CHttpHeaderList &extraHeaders)
{
    m_pages.insert(PathKey(path), CResponse { status, body, contentType, extraHeaders });
}

void CTestHttpServer::setRedirect(const QString &path, const QString &location, int status)
{
    setResponse(path, status, QByteArray(), QByteArray(), { { QByteArrayLiteral("Location"), location.toUtf8() } });
}

void CTestHttpServer::removePage(const QString &path)
{
    m_pages.remove(PathKey(path));
}

QList<CRecordedRequest> CTestHttpServer::requests() const
{
    return m_requests;
}

QList<CRecordedRequest> CTestHttpServer::requestsFor(const QString &path) const
{
    QList<CRecordedRequest> matching;
    for (const CRecordedRequest &request : m_requests) {
        if (request.path == path)
            matching.append(request);
    }
    return matching;
}

int CTestHttpServer::countFor(const QString &path) const
{
    int count = 0;
    for (const CRecordedRequest &request : m_requests) {
        if (request.path == path)
            ++count;
    }
    return count;
}

void CTestHttpServer::clear()
{
    m_requests.clear();
}

bool CTestHttpServer::waitForRequest(const QString &path, int timeoutMs)
{
    return waitForRequestCount(path, 1, timeoutMs);
}

bool CTestHttpServer::waitForRequestCount(const QString &path, int count, int timeoutMs)
{
    return QTest::qWaitFor([&] { return countFor(path) >= count; }, timeoutMs);
}

void CTestHttpServer::AcceptConnections()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        m_connections.insert(socket, CConnection());
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { ReadFrom(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] { Forget(socket); });
        if (socket->bytesAvailable() > 0)
            ReadFrom(socket);
        // A client that came and went before we got to it sends no more signals.
        if (socket->state() != QAbstractSocket::ConnectedState)
            Forget(socket);
    }
}

void CTestHttpServer::Forget(QTcpSocket *socket)
{
    if (m_connections.remove(socket) == 0)
        return;
    disconnect(socket, nullptr, this, nullptr);
    socket->deleteLater();
}

void CTestHttpServer::ReadFrom(QTcpSocket *socket)
{
    auto it = m_connections.find(socket);
    if (it == m_connections.end())
        return;
    if (it->closing) {
        socket->readAll();
        return;
    }
    it->buffer += socket->readAll();
    // A slot of requestReceived may spin the event loop and so bring us back
    // here; the outer call goes on with whatever has arrived meanwhile.
    if (it->busy)
        return;
    it->busy = true;

    QPointer<QTcpSocket> guard(socket);
    for (;;) {
        it = m_connections.find(socket);
        if (!guard || it == m_connections.end())
            return;
        CRecordedRequest request;
        bool keepAlive = true;
        const EParse result = ParseRequest(*it, socket, request, keepAlive);
        if (result == EParse::Incomplete) {
            it->busy = false;
            return;
        }
        if (result == EParse::Bad) {
            it->busy = false;
            it->closing = true;
            it->buffer.clear();
            RespondBadRequest(socket);
            return;
        }
        m_requests.append(request);
        emit requestReceived(request);
        if (!guard || !m_connections.contains(socket))
            return;
        Respond(socket, request, keepAlive);
        if (!keepAlive) {
            it = m_connections.find(socket);
            it->closing = true;
            it->busy = false;
            it->buffer.clear();
            socket->disconnectFromHost();
            return;
        }
    }
}

CTestHttpServer::EParse CTestHttpServer::ParseRequest(
    CConnection &connection, QTcpSocket *socket, CRecordedRequest &request, bool &keepAlive)
{
    QByteArray &buffer = connection.buffer;
    // Empty lines before a request are allowed and ignored.
    qsizetype start = 0;
    while (start < buffer.size() && (buffer[start] == '\r' || buffer[start] == '\n'))
        ++start;
    if (start > 0)
        buffer.remove(0, start);

    qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    qsizetype separator = 4;
    const qsizetype bareEnd = buffer.indexOf("\n\n");
    if (bareEnd >= 0 && (headEnd < 0 || bareEnd < headEnd)) {
        headEnd = bareEnd;
        separator = 2;
    }
    if (headEnd < 0)
        return buffer.size() > kMaxHeaderBytes ? EParse::Bad : EParse::Incomplete;
    if (headEnd > kMaxHeaderBytes)
        return EParse::Bad;

    QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    for (QByteArray &line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }

    const QList<QByteArray> requestLine = lines.first().split(' ');
    if (requestLine.size() != 3 || !IsToken(requestLine[0]) || requestLine[1].isEmpty()
        || !requestLine[2].startsWith("HTTP/1."))
        return EParse::Bad;
    request.method = QString::fromLatin1(requestLine[0]);
    SetTarget(request, requestLine[1]);

    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray &line = lines[i];
        if ((line.startsWith(' ') || line.startsWith('\t')) && !request.headers.isEmpty()) {
            // An old-style continuation of the previous header's value.
            request.headers.last().second += ' ' + line.trimmed();
            continue;
        }
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0 || !IsToken(line.left(colon)))
            return EParse::Bad;
        request.headers.append({ line.left(colon), line.mid(colon + 1).trimmed() });
    }

    const bool http10 = requestLine[2] == "HTTP/1.0";
    if (HeaderListHas(request.headers, "connection", "close"))
        keepAlive = false;
    else
        keepAlive = !http10 || HeaderListHas(request.headers, "connection", "keep-alive");

    const qsizetype bodyStart = headEnd + separator;
    qsizetype end = bodyStart;
    const bool expectsContinue = HeaderListHas(request.headers, "expect", "100-continue");
    if (HeaderListHas(request.headers, "transfer-encoding", "chunked")) {
        const EChunks chunks = DecodeChunked(buffer, bodyStart, request.body, end);
        if (chunks == EChunks::Bad)
            return EParse::Bad;
        if (chunks == EChunks::Incomplete) {
            if (expectsContinue && !connection.continueSent) {
                socket->write("HTTP/1.1 100 Continue\r\n\r\n");
                connection.continueSent = true;
            }
            return EParse::Incomplete;
        }
    } else if (request.hasHeader("content-length")) {
        bool ok = false;
        const qlonglong length = request.header("content-length").toLongLong(&ok);
        if (!ok || length < 0 || length > kMaxBodyBytes)
            return EParse::Bad;
        if (buffer.size() - bodyStart < length) {
            if (expectsContinue && !connection.continueSent) {
                socket->write("HTTP/1.1 100 Continue\r\n\r\n");
                connection.continueSent = true;
            }
            return EParse::Incomplete;
        }
        request.body = buffer.mid(bodyStart, length);
        end = bodyStart + length;
    }

    ParseCookies(request);
    buffer.remove(0, end);
    connection.continueSent = false;
    return EParse::Complete;
}

void CTestHttpServer::Respond(QTcpSocket *socket, const CRecordedRequest &request, bool keepAlive)
{
    if (socket->state() != QAbstractSocket::ConnectedState)
        return;

    CResponse response;
    const auto page = m_pages.constFind(request.path);
    if (page != m_pages.constEnd()) {
        response = *page;
    } else {
        response.status = 404;
        response.body = "<!DOCTYPE html><html><head><title>404</title></head>"
                        "<body>Not found</body></html>\n";
        response.contentType = "text/html; charset=utf-8";
    }

    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + ReasonPhrase(response.status) + "\r\n";
    if (!response.contentType.isEmpty())
        head += "Content-Type: " + response.contentType + "\r\n";
    const bool hasBody = StatusHasBody(response.status);
    if (hasBody)
        head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    head += keepAlive ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
    for (const auto &header : std::as_const(response.extraHeaders))
        head += header.first + ": " + header.second + "\r\n";
    head += "\r\n";

    socket->write(head);
    if (hasBody && request.method != QLatin1String("HEAD"))
        socket->write(response.body);
}

void CTestHttpServer::RespondBadRequest(QTcpSocket *socket)
{
    if (socket->state() != QAbstractSocket::ConnectedState)
        return;
    const QByteArray body = "Bad request\n";
    socket->write("HTTP/1.1 400 Bad Request\r\n"
                  "Content-Type: text/plain; charset=utf-8\r\n"
                  "Content-Length: "
        + QByteArray::number(body.size())
        + "\r\n"
          "Connection: close\r\n\r\n"
        + body);
    socket->disconnectFromHost();
}
