// The application: it owns the engine profile that the main window's page
// uses, runs the main window until it closes, and then cleans up in the order
// the engine needs.
#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QWebEngineProfile;

class CLumbraApp : public QObject {
    Q_OBJECT
public:
    explicit CLumbraApp(const QString &argumentText);
    ~CLumbraApp() override;

    // Runs the main window; returns when it has closed. Always false: the
    // process ends afterwards, whatever other windows are still open.
    bool InitInstance();

signals:
    // A request from outside (SIGTERM, SIGINT) to end the main window now.
    void CloseRequested();

private:
    QString m_argumentText;
    std::unique_ptr<QWebEngineProfile> m_profile;
};
