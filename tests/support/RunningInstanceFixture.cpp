#include "support/RunningInstanceFixture.h"

#include "app/CLumbraApp.h"
#include "ui/CLumbraDlg.h"

#include <QFile>

CRunningInstanceFixture::CRunningInstanceFixture()
    : m_processes(std::make_unique<CLumbraProcess>())
{
    if (!m_processes->isValid())
        return;
    // The started programs run as the user's windows do, in the same folders
    // as the window that starts them: this test's.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_processes->runtimeDir()));
    m_engine = std::make_unique<CEngineTestFixture>();
    // The running executable here is the test; a window starts the real
    // program instead, through a script that marks it.
    m_program = m_processes->writeMarkedLauncher();
}

CRunningInstanceFixture::~CRunningInstanceFixture()
{
    Stop();
    m_engine.reset();
}

CLumbraDlg *CRunningInstanceFixture::Start()
{
    m_app = std::make_unique<CLumbraApp>(QString());
    QObject::connect(m_app.get(), &CLumbraApp::WindowOpened, m_app.get(),
        [this](CLumbraDlg *window) { window->Launcher().SetExecutable(m_program); });
    if (!m_app->StartAsRunningInstance(m_engine->Profile(), CWindowRequest::ForAddress(QStringLiteral("about:blank")))
        || m_app->Windows().isEmpty())
        return nullptr;
    m_first = m_app->Windows().first();
    return m_first;
}

void CRunningInstanceFixture::Stop()
{
    m_app.reset();
    m_first = nullptr;
    if (m_processes)
        m_processes->stopAll();
}

QList<CLumbraDlg *> CRunningInstanceFixture::HandedWindows() const
{
    QList<CLumbraDlg *> windows = m_app->Windows();
    windows.removeAll(m_first);
    return windows;
}
