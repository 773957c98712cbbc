#include "app/CLumbraApp.h"

#include "browser/BrowserProfile.h"
#include "ui/CLumbraDlg.h"

#include <QWebEngineProfile>

CLumbraApp::CLumbraApp(const QString &argumentText)
    : m_argumentText(argumentText)
{ }

CLumbraApp::~CLumbraApp() = default;

bool CLumbraApp::InitInstance()
{
    m_profile = CreateBrowserProfile();
    {
        CLumbraDlg dialog(m_profile.get(), m_argumentText);
        connect(this, &CLumbraApp::CloseRequested, &dialog, &QWidget::close);
        dialog.DoModal();
    }
    // The window and its page are gone; the profile may follow.
    m_profile.reset();
    return false;
}
