// Clearing this program's engine data, its HTTP cache or its cookies. Every
// main window shares the one profile of the running instance, so a clearing
// asked for in one window holds in all of them at once.
#pragma once

#include <QObject>

class QWebEngineProfile;

class CProfileMaintenance : public QObject {
    Q_OBJECT
public:
    // The maintenance of profile, made at the first call; it lives as long as
    // the profile.
    static CProfileMaintenance *Of(QWebEngineProfile *profile);

    // Both are done when they return: requests made from then on find the
    // data gone.
    void ClearHttpCache();
    void ClearCookies();

private:
    explicit CProfileMaintenance(QWebEngineProfile *profile);

    QWebEngineProfile *m_profile;
};
