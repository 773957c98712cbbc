#include "browser/CCookieJournal.h"

#include <QDataStream>
#include <QDateTime>
#include <QIODevice>
#include <QList>
#include <QUrl>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>

namespace {

constexpr quint32 kFormat = 1;
constexpr QDataStream::Version kStreamVersion = QDataStream::Qt_6_4;

QByteArray KeyOf(const QNetworkCookie &cookie)
{
    return cookie.name() + '\0' + cookie.domain().toUtf8() + '\0' + cookie.path().toUtf8();
}

// The engine names a cookie that only its own host gets by that host, and one
// that the host's subdomains get too by the domain with a leading dot. The
// address it is set for says which, as a response's would.
QUrl OriginOf(const QNetworkCookie &cookie)
{
    QString host = cookie.domain();
    if (host.startsWith(QLatin1Char('.')))
        host.remove(0, 1);
    QUrl origin;
    origin.setScheme(cookie.isSecure() ? QStringLiteral("https") : QStringLiteral("http"));
    origin.setHost(host);
    origin.setPath(QStringLiteral("/"));
    return origin;
}

QNetworkCookie ForOrigin(QNetworkCookie cookie)
{
    if (!cookie.domain().startsWith(QLatin1Char('.')))
        cookie.setDomain(QString());
    return cookie;
}

QList<QNetworkCookie> Parse(const QList<QByteArray> &rawCookies)
{
    QList<QNetworkCookie> cookies;
    for (const QByteArray &raw : rawCookies) {
        const QList<QNetworkCookie> parsed = QNetworkCookie::parseCookies(raw);
        if (parsed.size() == 1)
            cookies.append(parsed.first());
    }
    return cookies;
}

} // namespace

CCookieJournal::CCookieJournal(QWebEngineCookieStore *store, QObject *parent)
    : QObject(parent)
{
    connect(store, &QWebEngineCookieStore::cookieAdded, this,
        [this](const QNetworkCookie &cookie) { Note(cookie, false); });
    connect(store, &QWebEngineCookieStore::cookieRemoved, this,
        [this](const QNetworkCookie &cookie) { Note(cookie, true); });
}

CCookieJournal *CCookieJournal::Of(QWebEngineProfile *profile)
{
    auto *journal = profile->findChild<CCookieJournal *>(QString(), Qt::FindDirectChildrenOnly);
    if (!journal)
        journal = new CCookieJournal(profile->cookieStore(), profile);
    return journal;
}

void CCookieJournal::Note(const QNetworkCookie &cookie, bool removed)
{
    // The engine reports a changed cookie as removed, then added anew.
    m_entries.insert(KeyOf(cookie), { cookie, removed });
}

QByteArray CCookieJournal::Snapshot() const
{
    QList<QByteArray> held;
    QList<QByteArray> removed;
    for (const CEntry &entry : m_entries) {
        const QByteArray raw = entry.cookie.toRawForm(QNetworkCookie::Full);
        (entry.removed ? removed : held).append(raw);
    }
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(kStreamVersion);
    out << kFormat << held << removed;
    return bytes;
}

void CCookieJournal::Restore(QWebEngineProfile *profile, const QByteArray &snapshot)
{
    QDataStream in(snapshot);
    in.setVersion(kStreamVersion);
    quint32 format = 0;
    QList<QByteArray> held;
    QList<QByteArray> removed;
    in >> format >> held >> removed;
    if (format != kFormat || in.status() != QDataStream::Ok)
        return;

    // The store applies these in the order given, and before the requests of
    // any page loaded afterwards.
    QWebEngineCookieStore *store = profile->cookieStore();
    for (const QNetworkCookie &cookie : Parse(removed))
        store->deleteCookie(ForOrigin(cookie), OriginOf(cookie));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const QNetworkCookie &cookie : Parse(held)) {
        if (cookie.isSessionCookie() || cookie.expirationDate() > now)
            store->setCookie(ForOrigin(cookie), OriginOf(cookie));
    }
}
