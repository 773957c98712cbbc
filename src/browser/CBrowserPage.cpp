#include "browser/CBrowserPage.h"

#include "browser/CLocalFileGuard.h"

#include <QAuthenticator>
#include <QCoreApplication>
#include <QPointer>
#include <QRandomGenerator>
#include <QWebEngineCertificateError>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

namespace {

// How long a press in the page counts as the user's asking for what follows:
// a navigation starts at once, a download only once the server has answered.
constexpr qint64 kInputLeadsToNavigationMs = 5000;
constexpr qint64 kInputLeadsToDownloadMs = 10000;

// The engine asks "leave this page?" through the page's confirm, with this
// text of its own (translated when a translation is loaded).
const char kLeaveQuestion[] = "Are you sure you want to leave this page? Changes that you made may not be saved.";

bool IsLeaveQuestion(const QString &text)
{
    return text == QLatin1String(kLeaveQuestion)
        || text == QCoreApplication::translate("QWebEnginePage", kLeaveQuestion);
}

bool IsRecent(const QElapsedTimer &timer, qint64 windowMs)
{
    return timer.isValid() && timer.elapsed() <= windowMs;
}

} // namespace

CBrowserPage::CBrowserPage(QWebEngineProfile *profile, QObject *parent)
    : QWebEnginePage(profile, parent)
    , m_localFileGuard(new CLocalFileGuard(this))
{
    setUrlRequestInterceptor(m_localFileGuard);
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
    // Once the user's navigation has become a page, whatever that page does
    // next is its own doing. A commit changes the address; a page that loads
    // under the same address (Refresh) is done when it has loaded.
    connect(this, &QWebEnginePage::urlChanged, this, [this] { m_userNavigationPending = false; });
    connect(this, &QWebEnginePage::loadFinished, this, [this](bool ok) {
        if (ok)
            m_userNavigationPending = false;
    });
}

CBrowserPage::~CBrowserPage()
{
    setUrlRequestInterceptor(nullptr);
}

void CBrowserPage::SetSilent(bool silent)
{
    m_silent = silent;
}

void CBrowserPage::NoteUserInput()
{
    m_userInput.start();
}

void CBrowserPage::NoteUserCommand()
{
    m_userCommand.start();
}

bool CBrowserPage::TakeUserRequestForDownload()
{
    if (m_userNavigationPending) {
        m_userNavigationPending = false;
        return true;
    }
    if (IsRecent(m_userInput, kInputLeadsToDownloadMs)) {
        m_userInput.invalidate();
        return true;
    }
    return false;
}

bool CBrowserPage::IsUsersNavigation(NavigationType type)
{
    // What the window asks for arrives as typed, back/forward or reload; a
    // page's script can navigate in those ways too, but not right after the
    // user asked for one. Each of the user's actions leads to one navigation.
    const bool commanded
        = type == NavigationTypeTyped || type == NavigationTypeBackForward || type == NavigationTypeReload;
    if (commanded && IsRecent(m_userCommand, kInputLeadsToNavigationMs)) {
        m_userCommand.invalidate();
        return true;
    }
    if (IsRecent(m_userInput, kInputLeadsToNavigationMs)) {
        m_userInput.invalidate();
        return true;
    }
    return false;
}

bool CBrowserPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    // A server's redirect continues the navigation it answers; the engine
    // reports a page's own redirect (script, meta refresh) the same way, but
    // only after the first page has been committed, which ends the user's.
    if (isMainFrame && type != NavigationTypeRedirect) {
        m_userNavigationPending = IsUsersNavigation(type);
        if (m_userNavigationPending)
            m_dialogsRaised = 0;
    }
    emit NavigationRequested(url, isMainFrame);
    return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
}

bool CBrowserPage::RaiseDialog(DialogRequest &request)
{
    if (m_dialogsRaised > kDialogLimit)
        return false;
    if (m_dialogsRaised == kDialogLimit) {
        ++m_dialogsRaised; // reported once
        emit DialogsBlocked();
        return false;
    }
    ++m_dialogsRaised;
    emit DialogRequested(&request);
    return true;
}

void CBrowserPage::javaScriptAlert(const QUrl &securityOrigin, const QString &msg)
{
    DialogRequest request;
    request.securityOrigin = securityOrigin;
    request.text = msg;
    const QPointer<CBrowserPage> alive(this);
    if (RaiseDialog(request) && alive && !request.answered && !m_silent)
        QWebEnginePage::javaScriptAlert(securityOrigin, msg);
}

bool CBrowserPage::javaScriptConfirm(const QUrl &securityOrigin, const QString &msg)
{
    // Whatever the page's "leave this page?" handler says, the navigation or
    // the closing that the user asked for goes ahead.
    if (IsLeaveQuestion(msg))
        return true;
    DialogRequest request;
    request.kind = DialogRequest::Kind::Confirm;
    request.securityOrigin = securityOrigin;
    request.text = msg;
    const QPointer<CBrowserPage> alive(this);
    if (!RaiseDialog(request) || !alive)
        return false;
    if (request.answered)
        return request.accepted;
    return !m_silent && QWebEnginePage::javaScriptConfirm(securityOrigin, msg);
}

bool CBrowserPage::javaScriptPrompt(
    const QUrl &securityOrigin, const QString &msg, const QString &defaultValue, QString *result)
{
    DialogRequest request;
    request.kind = DialogRequest::Kind::Prompt;
    request.securityOrigin = securityOrigin;
    request.text = msg;
    request.defaultValue = defaultValue;
    const QPointer<CBrowserPage> alive(this);
    if (!RaiseDialog(request) || !alive)
        return false;
    if (request.answered) {
        if (request.accepted)
            *result = request.value;
        return request.accepted;
    }
    return !m_silent && QWebEnginePage::javaScriptPrompt(securityOrigin, msg, defaultValue, result);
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
