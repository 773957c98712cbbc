#include "browser/CEXPLORER1.h"

#include "browser/CBrowserPage.h"
#include "browser/CUserInputWatcher.h"
#include "platform/SystemHomePage.h"

#include <QDir>
#include <QVBoxLayout>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineView>

CEXPLORER1::CEXPLORER1(QWebEngineProfile *profile, QWidget *parent)
    : QWidget(parent)
    , m_view(new QWebEngineView(this))
    , m_page(new CBrowserPage(profile, m_view))
{
    m_view->setPage(m_page);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    setFocusProxy(m_view);
    setFocusPolicy(Qt::StrongFocus);

    // What the user presses in the page is what lets it navigate and
    // download on the user's behalf.
    connect(new CUserInputWatcher(m_view), &CUserInputWatcher::UserInput, m_page, &CBrowserPage::NoteUserInput);
    connect(m_page, &CBrowserPage::NavigationRequested, this,
        [this](const QUrl &url, bool isMainFrame) { emit BeforeNavigate2(url.toString(), isMainFrame); });
    connect(m_page, &QWebEnginePage::urlChanged, this, [this] { emit NavigateComplete2(LocationURL()); });
    connect(m_page, &QWebEnginePage::titleChanged, this, &CEXPLORER1::TitleChange);
    connect(m_page, &QWebEnginePage::loadFinished, this, [this] { emit DocumentComplete(LocationURL()); });
    // A frame's own navigation ends with the events the page's would.
    connect(m_page, &CBrowserPage::FrameLoaded, this, [this](const QUrl &url) {
        emit NavigateComplete2(LocationURL());
        emit DocumentComplete(url.toString());
    });
    connect(m_page, &QWebEnginePage::renderProcessTerminated, this,
        [this](QWebEnginePage::RenderProcessTerminationStatus status) {
            if (status != QWebEnginePage::NormalTerminationStatus)
                emit PageProcessStopped();
        });
    connect(m_page, &QWebEnginePage::newWindowRequested, this, [this](QWebEngineNewWindowRequest &request) {
        bool cancel = false;
        emit NewWindow3(&cancel, request.isUserInitiated(), LocationURL(), request.requestedUrl().toString());
        // The request is never opened in this process, whatever the handler
        // decided: each window of the program is a process of its own.
    });
}

CEXPLORER1::~CEXPLORER1()
{
    // The page must go before the view that shows it, and both before the
    // profile, which outlives every window.
    m_view->setPage(nullptr);
    delete m_page;
    delete m_view;
}

QUrl CEXPLORER1::AddressFromUserText(const QString &text)
{
    if (text.trimmed().isEmpty())
        return QUrl(QStringLiteral("about:blank"));
    const QUrl url = QUrl::fromUserInput(text, QDir::currentPath());
    return url.isValid() ? url : QUrl(text, QUrl::TolerantMode);
}

void CEXPLORER1::Navigate(const QString &url)
{
    m_page->NoteUserCommand();
    m_page->load(AddressFromUserText(url));
}

void CEXPLORER1::GoBack()
{
    m_page->NoteUserCommand();
    m_page->triggerAction(QWebEnginePage::Back);
}

void CEXPLORER1::GoForward()
{
    m_page->NoteUserCommand();
    m_page->triggerAction(QWebEnginePage::Forward);
}

void CEXPLORER1::GoHome()
{
    m_page->NoteUserCommand();
    m_page->load(SystemHomePageUrl());
}

void CEXPLORER1::Refresh()
{
    m_page->NoteUserCommand();
    m_page->triggerAction(QWebEnginePage::Reload);
}

void CEXPLORER1::Stop()
{
    m_page->triggerAction(QWebEnginePage::Stop);
}

QString CEXPLORER1::LocationURL() const
{
    return m_page->url().toString();
}

void CEXPLORER1::SetSilent(bool silent)
{
    m_page->SetSilent(silent);
}
