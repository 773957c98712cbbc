#include "ui/CLumbraDlg.h"

#include "app/CommandLine.h"
#include "browser/CEXPLORER1.h"
#include "config/Config.h"
#include "ui/DialogFonts.h"
#include "ui/MainDialogTemplate.h"

#include <QCloseEvent>
#include <QLabel>

CLumbraDlg::CLumbraDlg(QWebEngineProfile *profile, const QString &argumentText, QWidget *parent)
    : CDialogEx(MainDialogTemplate(), parent)
    , m_icon(QStringLiteral(":/lumbra/IDR_MAINFRAME.png"))
    , m_argumentText(argumentText)
{
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
                   | Qt::WindowCloseButtonHint);
    CreateControls([this, profile](const ControlTemplate &) {
        m_browser = new CEXPLORER1(profile, this);
        return m_browser;
    });
}

CLumbraDlg::~CLumbraDlg()
{
    // The page and its view go first, while the profile they use still lives.
    delete m_browser;
}

bool CLumbraDlg::OnInitDialog()
{
    setWindowIcon(m_icon);
    m_browser->SetSilent(true);

    const CommandLineOptions options = ParseCommandLine(m_argumentText);
    if (!options.addressOption.isEmpty())
        m_browser->Navigate(options.addressOption);
    else
        NavigateHome();

    ApplyMainWindowFont();
    return true;
}

void CLumbraDlg::ApplyMainWindowFont()
{
    const QFont font = MainWindowFont();
    for (int id : { IDC_ADDRESS, IDC_ADDRESS_LABEL, IDC_GO, IDC_BACK, IDC_FORWARD, IDC_REFRESH, IDC_STOP, IDC_HOME,
                    IDC_SYSTEM_BROWSER, IDC_CLEAR_CACHE, IDC_CLEAR_COOKIES, IDC_STATUS, IDC_SEARCH_TEXT, IDC_SEARCH,
                    IDC_SEARCH_LABEL, IDC_SETTINGS })
        GetDlgItem(id)->setFont(font);
}

void CLumbraDlg::SetStatusText(const QString &text)
{
    GetDlgItem<QLabel>(IDC_STATUS)->setText(text);
}

void CLumbraDlg::NavigateHome()
{
    const QString homePage = ReadConfigValue(kSettingsSection, QStringLiteral("HomePage"));
    if (homePage == kDefaultConfigValue)
        m_browser->GoHome();
    else
        m_browser->Navigate(homePage);
}

void CLumbraDlg::accept()
{
}

void CLumbraDlg::reject()
{
}

void CLumbraDlg::closeEvent(QCloseEvent *event)
{
    // The close box, Alt+F4 and a request from outside end the window at
    // once, without a question.
    QDialog::done(QDialog::Rejected);
    event->accept();
}
