#include "ui/CFullScreen.h"

#include "browser/CBrowserPage.h"
#include "browser/CEXPLORER1.h"
#include "ui/CDialogEx.h"

#include <QEvent>
#include <QWebEngineFullScreenRequest>
#include <QWebEngineSettings>

CFullScreen::CFullScreen(CDialogEx *window, CEXPLORER1 *browser)
    : QObject(window)
    , m_window(window)
    , m_browser(browser)
{
    browser->Page()->settings()->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, true);
    connect(browser->Page(), &QWebEnginePage::fullScreenRequested, this, &CFullScreen::OnFullScreenRequested);
    window->installEventFilter(this);
}

void CFullScreen::Toggle()
{
    if (m_pageFullScreen) {
        LeavePage();
        return;
    }
    if (m_window->isFullScreen()) {
        m_window->setWindowState(m_stateBeforeWindow & ~Qt::WindowFullScreen);
        return;
    }
    m_stateBeforeWindow = m_window->windowState();
    m_window->setWindowState((m_stateBeforeWindow & ~Qt::WindowMinimized) | Qt::WindowFullScreen);
}

bool CFullScreen::Leave()
{
    if (m_pageFullScreen) {
        LeavePage();
        return true;
    }
    if (m_window->isFullScreen()) {
        m_window->setWindowState(m_stateBeforeWindow & ~Qt::WindowFullScreen);
        return true;
    }
    return false;
}

void CFullScreen::OnFullScreenRequested(QWebEngineFullScreenRequest request)
{
    request.accept();
    if (request.toggleOn() && !m_pageFullScreen)
        ShowPageAlone();
    else if (!request.toggleOn() && m_pageFullScreen)
        RestoreFromPage();
}

void CFullScreen::ShowPageAlone()
{
    m_pageFullScreen = true;
    m_stateBeforePage = m_window->windowState();
    m_window->ShowControlAlone(m_browser);
    if (!m_window->isFullScreen())
        m_window->setWindowState((m_stateBeforePage & ~Qt::WindowMinimized) | Qt::WindowFullScreen);
}

void CFullScreen::RestoreFromPage()
{
    m_pageFullScreen = false;
    m_window->setWindowState(m_stateBeforePage);
    m_window->ShowAllControls();
}

void CFullScreen::LeavePage()
{
    // The window comes back at once; the page then leaves its own full
    // screen, and its request to do so finds nothing more to do.
    RestoreFromPage();
    if (m_browser)
        m_browser->Page()->triggerAction(QWebEnginePage::ExitFullScreen);
}

bool CFullScreen::eventFilter(QObject *watched, QEvent *event)
{
    // The window manager took the window out of full screen: the page's
    // full screen ends with it.
    if (watched == m_window && event->type() == QEvent::WindowStateChange && m_pageFullScreen
        && !m_window->isFullScreen())
        LeavePage();
    return QObject::eventFilter(watched, event);
}
