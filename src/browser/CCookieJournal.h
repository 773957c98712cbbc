// The cookies that this process's engine holds, kept as the engine reports
// them, so that a new instance of the program can start with the same
// session. The engine lists no cookies on request and writes them to disk only
// now and then, so the shared profile alone does not carry them over.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QNetworkCookie>
#include <QObject>

class QWebEngineCookieStore;
class QWebEngineProfile;

class CCookieJournal : public QObject {
    Q_OBJECT
public:
    // The journal of profile, made at the first call, which should come before
    // the profile's first page; it lives as long as the profile.
    static CCookieJournal *Of(QWebEngineProfile *profile);

    // The cookies held now, session cookies included, and those removed since
    // the start, in the form Restore reads.
    QByteArray Snapshot() const;

    // Removes from profile's store the cookies that the snapshot's process had
    // removed, then adds the ones it held. Call it before the profile's first
    // request: the engine applies both before any request made later.
    static void Restore(QWebEngineProfile *profile, const QByteArray &snapshot);

private:
    explicit CCookieJournal(QWebEngineCookieStore *store, QObject *parent);

    void Note(const QNetworkCookie &cookie, bool removed);

    struct CEntry {
        QNetworkCookie cookie;
        bool removed = false;
    };
    // By name, domain and path: the three that tell one cookie from another.
    QHash<QByteArray, CEntry> m_entries;
};
