// Clearing this program's engine data, its HTTP cache or its cookies, in every
// running window. The window where the user asks clears its own profile and
// leaves a notice; every other instance on the same data folder then clears
// its own (cookies one instance after the other), so that no window keeps,
// sends or writes back what was cleared.
#pragma once

#include <QObject>
#include <QTimer>

class CInstanceNotices;
class CSharedTurn;
class QWebEngineProfile;

class CProfileMaintenance : public QObject {
    Q_OBJECT
public:
    // The maintenance of profile, made at the first call, which
    // CreateBrowserProfile makes; it lives as long as the profile.
    static CProfileMaintenance *Of(QWebEngineProfile *profile);

    void ClearHttpCache();
    void ClearCookies();

    // How long after a clearing a newly started instance still clears too:
    // until then the other instances may not all have written the clearing
    // to the store on disk that the new one reads.
    static constexpr qint64 kSettlingTimeMs = 15000;

signals:
    // The clearing asked for here has been handed to the engine; requests
    // made from now on find the data gone. (Not for a clearing that another
    // window asked for.)
    void HttpCacheCleared();
    void CookiesCleared();

private:
    explicit CProfileMaintenance(QWebEngineProfile *profile);

    void ClearHttpCacheHere();
    void OnNotice(const QString &kind);
    void OnCookieTurn();
    void ClearCookiesHere(bool askedHere);

    QWebEngineProfile *m_profile;
    CInstanceNotices *m_notices;
    CSharedTurn *m_cookieTurn;
    // Keeps the turn while the engine writes the deletions to disk.
    QTimer m_holdCookieTurn;
    bool m_cookieClearWaiting = false;
    bool m_cookieClearAskedHere = false;
};
