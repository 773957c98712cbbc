#include "browser/CBrowserPage.h"

#include <QAuthenticator>
#include <QRandomGenerator>
#include <QWebEngineCertificateError>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

CBrowserPage::CBrowserPage(QWebEngineProfile *profile, QObject *parent)
    : QWebEnginePage(profile, parent)
{
    // A certificate error is refused unless a handler defers or accepts it,
    // and nothing is shown, so the signal needs no connection at all.
    connect(this, &QWebEnginePage::authenticationRequired, this,
        [this](const QUrl &, QAuthenticator *authenticator) { DeclineAuthentication(authenticator); });
    connect(this, &QWebEnginePage::proxyAuthenticationRequired, this,
        [this](const QUrl &, QAuthenticator *authenticator, const QString &) { DeclineAuthentication(authenticator); });
    connect(this, &QWebEnginePage::featurePermissionRequested, this, &CBrowserPage::DeclinePermission);

    m_frameLoadedToken = QStringLiteral("lumbra-frame-loaded-%1").arg(QRandomGenerator::system()->generate64(), 16, 16);
    QWebEngineScript frameLoaded;
    frameLoaded.setName(QStringLiteral("lumbra-frame-loaded"));
    frameLoaded.setWorldId(QWebEngineScript::ApplicationWorld);
    frameLoaded.setInjectionPoint(QWebEngineScript::Deferred);
    frameLoaded.setRunsOnSubFrames(true);
    frameLoaded.setSourceCode(
        QStringLiteral("if (window !== window.top) console.log('%1 ' + location.href);").arg(m_frameLoadedToken));
    scripts().insert(frameLoaded);
}

void CBrowserPage::SetSilent(bool silent)
{
    m_silent = silent;
}

bool CBrowserPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    emit NavigationRequested(url, isMainFrame);
    return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
}

void CBrowserPage::javaScriptAlert(const QUrl &securityOrigin, const QString &msg)
{
    if (!m_silent)
        QWebEnginePage::javaScriptAlert(securityOrigin, msg);
}

bool CBrowserPage::javaScriptConfirm(const QUrl &securityOrigin, const QString &msg)
{
    return m_silent ? false : QWebEnginePage::javaScriptConfirm(securityOrigin, msg);
}

bool CBrowserPage::javaScriptPrompt(
    const QUrl &securityOrigin, const QString &msg, const QString &defaultValue, QString *result)
{
    return m_silent ? false : QWebEnginePage::javaScriptPrompt(securityOrigin, msg, defaultValue, result);
}

void CBrowserPage::javaScriptConsoleMessage(
    JavaScriptConsoleMessageLevel level, const QString &message, int lineNumber, const QString &sourceID)
{
    if (message.startsWith(m_frameLoadedToken + QLatin1Char(' '))) {
        emit FrameLoaded(QUrl(message.mid(m_frameLoadedToken.size() + 1)));
        return;
    }
    // A page's own logging is not the user's business; a silent browser keeps
    // the terminal clean.
    if (!m_silent)
        QWebEnginePage::javaScriptConsoleMessage(level, message, lineNumber, sourceID);
}

void CBrowserPage::DeclineAuthentication(QAuthenticator *authenticator)
{
    // Without a dialog to ask the user there are no credentials to give; a
    // null authenticator cancels the request and the page shows the server's
    // own answer.
    *authenticator = QAuthenticator();
}

void CBrowserPage::DeclinePermission(const QUrl &securityOrigin, Feature feature)
{
    // Camera, location, notifications and the like would need a question to
    // the user, and this browser has no such question: the answer is "no".
    setFeaturePermission(securityOrigin, feature, PermissionDeniedByUser);
}
