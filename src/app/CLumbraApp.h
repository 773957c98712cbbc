// The application: it decides whether this start hands its window to the
// instance that already runs for the user's profile or becomes that
// instance, and then owns the engine profile and every main window, opening
// one for each start that is handed over. It ends when its last main window
// has closed, and cleans up in the order the engine needs.
#pragma once

#include "handoff/WindowRequest.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class CInstanceChannel;
class CLumbraDlg;
class QWebEngineProfile;

class CLumbraApp : public QObject {
    Q_OBJECT
public:
    explicit CLumbraApp(const QString &argumentText);
    ~CLumbraApp() override;

    // Hands this start's window to the instance that already runs (false:
    // the process ends now, with ExitCode), or makes this process the running
    // instance (true). Needs no application object: a start that only hands
    // its window over never loads the windowing system or the engine's
    // graphics.
    bool ClaimRunningInstance();
    // Runs the program until its last main window has closed, or hands the
    // window to the running instance and returns at once. Always false: the
    // process ends afterwards, whatever other windows are still open.
    bool InitInstance();
    // What the process should exit with once InitInstance has returned.
    int ExitCode() const { return m_exitCode; }

    // As the running instance, with a profile made by the caller (tests),
    // without running an event loop: listens for windows handed over, and
    // opens the window of request. The profile must outlive this object.
    bool StartAsRunningInstance(QWebEngineProfile *profile, const CWindowRequest &request);

    // Opens a main window for request, placed beside its opener if it has one.
    CLumbraDlg *OpenWindow(const CWindowRequest &request);
    QList<CLumbraDlg *> Windows() const;

signals:
    void WindowOpened(CLumbraDlg *window);
    // The last main window has closed.
    void LastWindowClosed();

public slots:
    // A request from outside (SIGTERM, SIGINT) to end the program now: every
    // main window closes.
    void CloseRequested();

private:
    void OnWindowFinished(CLumbraDlg *window);
    // Stops taking windows, then closes the windows, the profile and the
    // channel, in the order the engine needs.
    void ShutDown();
    void PlaceBesideOpener(CLumbraDlg *window, const CWindowRequest &request) const;

    QString m_argumentText;
    CWindowRequest m_startRequest;
    int m_exitCode = 0;
    std::unique_ptr<CInstanceChannel> m_channel;
    std::unique_ptr<QWebEngineProfile> m_ownProfile;
    QWebEngineProfile *m_profile = nullptr;
    QList<QPointer<CLumbraDlg>> m_windows;
    bool m_ending = false;
};
