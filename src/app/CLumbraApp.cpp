#include "app/CLumbraApp.h"

#include "app/StartRequest.h"
#include "browser/BrowserProfile.h"
#include "handoff/CInstanceChannel.h"
#include "ui/CLumbraDlg.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWebEngineProfile>

#include <cstdio>

namespace {

// How far a new window stands from its opener, as peers cascade them.
constexpr int kCascadeOffset = 30;
// How much of a cascaded window must stay on its screen, right and below.
constexpr int kCascadeRoom = 100;

void PrintError(const QString &text)
{
    std::fputs((text + QLatin1Char('\n')).toLocal8Bit().constData(), stderr);
}

} // namespace

CLumbraApp::CLumbraApp(const QString &argumentText)
    : m_argumentText(argumentText)
{ }

CLumbraApp::~CLumbraApp()
{
    ShutDown();
}

void CLumbraApp::ShutDown()
{
    // A start from now on must not hand its window to an instance that is
    // shutting its engine down; it waits for the lock instead.
    if (m_channel)
        m_channel->Close();
    // Windows, with their pages, go before the profile they use; the channel
    // and its lock last, so that a start waiting for this instance to end
    // finds the profile free.
    for (const QPointer<CLumbraDlg> &window : std::as_const(m_windows))
        delete window.data();
    m_windows.clear();
    m_ownProfile.reset();
    m_channel.reset();
}

bool CLumbraApp::ClaimRunningInstance()
{
    m_startRequest = StartRequestFromCommandLine(m_argumentText);
    m_channel = std::make_unique<CInstanceChannel>();
    // It listens once the application object exists.
    switch (m_channel->ClaimOrHandOver(m_startRequest, CInstanceChannel::kClaimTimeoutMs, false)) {
    case CInstanceChannel::Claim::HandedOver:
        return false;
    case CInstanceChannel::Claim::Refused:
        PrintError(QStringLiteral("正在运行的伦布拉拒绝打开这个地址：%1").arg(m_startRequest.address));
        m_exitCode = 1;
        return false;
    case CInstanceChannel::Claim::NoAnswer:
        PrintError(QStringLiteral("伦布拉已在运行，但没有响应，无法打开新窗口。"));
        m_exitCode = 1;
        return false;
    case CInstanceChannel::Claim::RunningInstance:
        break;
    }
    return true;
}

bool CLumbraApp::InitInstance()
{
    if (!m_channel && !ClaimRunningInstance())
        return false;
    m_channel->StartListening();

    m_ownProfile = CreateBrowserProfile();
    StartAsRunningInstance(m_ownProfile.get(), m_startRequest);
    if (!m_windows.isEmpty()) {
        connect(this, &CLumbraApp::LastWindowClosed, qApp, &QCoreApplication::quit);
        QCoreApplication::exec();
    }
    // Now, while the application object still lives: this object was made
    // before it and goes after it.
    ShutDown();
    return false;
}

bool CLumbraApp::StartAsRunningInstance(QWebEngineProfile *profile, const CWindowRequest &request)
{
    m_profile = profile;
    if (!m_channel) {
        m_channel = std::make_unique<CInstanceChannel>();
        if (m_channel->ClaimOrHandOver(request, 0) != CInstanceChannel::Claim::RunningInstance)
            return false;
    }
    connect(m_channel.get(), &CInstanceChannel::WindowRequested, this, [this](const CWindowRequest &handed) {
        if (!m_ending)
            OpenWindow(handed);
    });
    OpenWindow(request);
    return true;
}

CLumbraDlg *CLumbraApp::OpenWindow(const CWindowRequest &request)
{
    auto *window = new CLumbraDlg(m_profile, request);
    m_windows.append(window);
    connect(window, &QDialog::finished, this, [this, window] { OnWindowFinished(window); });
    bool endedEarly = false;
    const QMetaObject::Connection early
        = connect(window, &QDialog::finished, this, [&endedEarly] { endedEarly = true; });
    window->Create();
    disconnect(early);
    // A request to quit may end the window while it initialises (while its
    // first-use wizard is open); it is then never shown.
    if (endedEarly)
        return nullptr;
    PlaceBesideOpener(window, request);
    emit WindowOpened(window);
    return window;
}

QList<CLumbraDlg *> CLumbraApp::Windows() const
{
    QList<CLumbraDlg *> windows;
    for (const QPointer<CLumbraDlg> &window : m_windows) {
        if (window && !window->isHidden())
            windows.append(window);
    }
    return windows;
}

void CLumbraApp::PlaceBesideOpener(CLumbraDlg *window, const CWindowRequest &request) const
{
    if (request.openerGeometry.isEmpty()) {
        window->show();
        return;
    }
    const QRect opener = request.openerGeometry;
    QScreen *screen = QGuiApplication::screenAt(opener.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (request.openerMaximized) {
        if (screen)
            window->move(screen->availableGeometry().topLeft());
        window->showMaximized();
        return;
    }
    QRect placed = opener.translated(kCascadeOffset, kCascadeOffset);
    if (screen) {
        const QRect available = screen->availableGeometry();
        // Back to the screen's top left corner once the cascade would carry
        // the window's corner (and its title bar) off the screen.
        if (!available.adjusted(0, 0, -kCascadeRoom, -kCascadeRoom).contains(placed.topLeft()))
            placed.moveTopLeft(available.topLeft());
    }
    window->resize(placed.size());
    window->move(placed.topLeft());
    window->show();
}

void CLumbraApp::OnWindowFinished(CLumbraDlg *window)
{
    m_windows.removeAll(window);
    m_windows.removeAll(nullptr);
    // After the handlers of this close have run; a page dialog of the window
    // may still be returning.
    window->deleteLater();
    if (m_windows.isEmpty()) {
        m_ending = true;
        if (m_channel)
            m_channel->Close();
        emit LastWindowClosed();
    }
}

void CLumbraApp::CloseRequested()
{
    m_ending = true;
    const QList<QPointer<CLumbraDlg>> windows = m_windows;
    for (const QPointer<CLumbraDlg> &window : windows) {
        if (window)
            window->close();
    }
    // Dialogs run their own event loops; quitting ends them all.
    if (m_windows.isEmpty())
        QCoreApplication::quit();
}
