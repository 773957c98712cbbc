// The engine's page as the main window uses it: it reports every navigation
// before it starts (frames included), answers the engine's own questions on
// the user's behalf, hands the page's own dialogs to the window that shows
// them (a few per page), and tells what the user asked for from what the page
// does on its own.
#pragma once

#include <QElapsedTimer>
#include <QWebEnginePage>

class CLocalFileGuard;

class CBrowserPage : public QWebEnginePage {
    Q_OBJECT
public:
    // A dialog of the page's own script: alert, confirm or prompt.
    struct DialogRequest {
        enum class Kind { Alert, Confirm, Prompt };
        Kind kind = Kind::Alert;
        QUrl securityOrigin; // the site the page comes from
        QString text;
        QString defaultValue; // prompt only
        // Filled in by whoever showed the dialog.
        bool answered = false;
        bool accepted = false;
        QString value; // prompt only
    };

    // The dialogs a page may raise before the user goes to another page.
    static constexpr int kDialogLimit = 3;

    explicit CBrowserPage(QWebEngineProfile *profile, QObject *parent = nullptr);
    ~CBrowserPage() override;

    // Silent: nothing of the engine's own is shown; a page's dialog that no
    // window answers is answered "no" at once.
    void SetSilent(bool silent);
    bool IsSilent() const { return m_silent; }

    // The user pressed a key or a mouse button in the page.
    void NoteUserInput();
    // The user asked the window to go somewhere: Go, a search, Back, Forward,
    // Refresh, Home.
    void NoteUserCommand();
    // Whether a download that starts now follows from what the user did: the
    // navigation the user asked for turned out to be a file, or the user
    // pressed something in the page a moment ago. Each of the user's actions
    // answers yes once.
    bool TakeUserRequestForDownload();

signals:
    void NavigationRequested(const QUrl &url, bool isMainFrame);
    // A frame inside the page has loaded its document; the engine reports
    // only the page as a whole itself.
    void FrameLoaded(const QUrl &url);
    // A page's own dialog, while the page may still raise one. The receiver
    // shows it, fills in the answer and returns; the page may be gone by then.
    void DialogRequested(CBrowserPage::DialogRequest *request);
    // The page reached the limit: its first dialog that is not shown.
    void DialogsBlocked();

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
    void javaScriptAlert(const QUrl &securityOrigin, const QString &msg) override;
    bool javaScriptConfirm(const QUrl &securityOrigin, const QString &msg) override;
    bool javaScriptPrompt(
        const QUrl &securityOrigin, const QString &msg, const QString &defaultValue, QString *result) override;
    void javaScriptConsoleMessage(
        JavaScriptConsoleMessageLevel level, const QString &message, int lineNumber, const QString &sourceID) override;

private:
    void DeclineAuthentication(QAuthenticator *authenticator);
    void DeclinePermission(const QUrl &securityOrigin, Feature feature);
    // False when the page may raise no more dialogs; otherwise the request
    // has gone to the receivers, and the page may be deleted on return.
    bool RaiseDialog(DialogRequest &request);
    bool IsUsersNavigation(NavigationType type);

    CLocalFileGuard *m_localFileGuard;
    bool m_silent = false;
    // Said by our own script in each frame, which the page's scripts cannot
    // see, so that no page can make up a frame's end.
    QString m_frameLoadedToken;
    int m_dialogsRaised = 0; // since the user last went to a page
    QElapsedTimer m_userInput; // invalid: none that is still unused
    QElapsedTimer m_userCommand;
    // The user's navigation has not yet become a page: if it becomes a
    // download, the user asked for that download.
    bool m_userNavigationPending = false;
};
