// The engine's page as the main window uses it: it reports every navigation
// before it starts (frames included) and, when silent, answers on the user's
// behalf every dialog that a page raises on its own.
#pragma once

#include <QWebEnginePage>

class CBrowserPage : public QWebEnginePage {
    Q_OBJECT
public:
    explicit CBrowserPage(QWebEngineProfile *profile, QObject *parent = nullptr);

    void SetSilent(bool silent);
    bool IsSilent() const { return m_silent; }

signals:
    void NavigationRequested(const QUrl &url, bool isMainFrame);
    // A frame inside the page has loaded its document; the engine reports
    // only the page as a whole itself.
    void FrameLoaded(const QUrl &url);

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

    bool m_silent = false;
    // Said by our own script in each frame, which the page's scripts cannot
    // see, so that no page can make up a frame's end.
    QString m_frameLoadedToken;
};
