#include "ui/CLumbraDlg.h"

#include "app/CommandLine.h"
#include "browser/CEXPLORER1.h"
#include "config/Config.h"
#include "search/Search.h"
#include "ui/CDownloadPrompt.h"
#include "ui/DialogFonts.h"
#include "ui/MainDialogTemplate.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

const QString kProductSuffix = QStringLiteral(" - 伦布拉");

bool IsEnterKeyPress(const QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto *key = static_cast<const QKeyEvent *>(event);
    // Ctrl and Shift do not matter; Alt+Enter is a system key and stays one.
    return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !(key->modifiers() & Qt::AltModifier);
}

} // namespace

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
    m_downloads = new CDownloadPrompt(profile, this);
    connect(m_downloads, &CDownloadPrompt::StatusChanged, this, &CLumbraDlg::SetStatusText);
    ConnectButtons();
    ConnectPageEvents();
    GetDlgItem(IDC_ADDRESS)->installEventFilter(this);
    GetDlgItem(IDC_SEARCH_TEXT)->installEventFilter(this);
}

CLumbraDlg::~CLumbraDlg()
{
    // The page and its view go first, while the profile they use still lives.
    delete m_browser;
}

void CLumbraDlg::ConnectButtons()
{
    const auto onClick = [this](int id, auto handler) {
        connect(GetDlgItem<QPushButton>(id), &QPushButton::clicked, this, handler);
    };
    onClick(IDC_GO, &CLumbraDlg::OnGo);
    onClick(IDC_BACK, [this] { m_browser->GoBack(); });
    onClick(IDC_FORWARD, [this] { m_browser->GoForward(); });
    onClick(IDC_REFRESH, &CLumbraDlg::OnRefresh);
    onClick(IDC_STOP, &CLumbraDlg::OnStop);
    onClick(IDC_HOME, &CLumbraDlg::NavigateHome);
    onClick(IDC_SEARCH, &CLumbraDlg::SearchFromBox);
}

void CLumbraDlg::ConnectPageEvents()
{
    connect(m_browser, &CEXPLORER1::BeforeNavigate2, this, &CLumbraDlg::OnBeforeNavigate2);
    connect(m_browser, &CEXPLORER1::NavigateComplete2, this, &CLumbraDlg::OnNavigateComplete2);
    connect(m_browser, &CEXPLORER1::TitleChange, this, &CLumbraDlg::OnTitleChange);
    connect(m_browser, &CEXPLORER1::DocumentComplete, this, &CLumbraDlg::OnDocumentComplete);
    connect(m_browser, &CEXPLORER1::PageProcessStopped, this, &CLumbraDlg::OnPageProcessStopped);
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

void CLumbraDlg::SearchFromBox()
{
    const QString engine = ReadConfigValue(kSettingsSection, QStringLiteral("SearchEngine"));
    m_browser->Navigate(SearchAddress(engine, GetDlgItem<QLineEdit>(IDC_SEARCH_TEXT)->text()));
}

QString CLumbraDlg::AddressBoxText() const
{
    return GetDlgItem<QLineEdit>(IDC_ADDRESS)->text();
}

bool CLumbraDlg::eventFilter(QObject *watched, QEvent *event)
{
    if (IsEnterKeyPress(event)) {
        if (watched == GetDlgItem(IDC_ADDRESS)) {
            m_browser->Navigate(AddressBoxText());
            return true;
        }
        if (watched == GetDlgItem(IDC_SEARCH_TEXT)) {
            SearchFromBox();
            return true;
        }
    }
    return CDialogEx::eventFilter(watched, event);
}

void CLumbraDlg::OnGo()
{
    m_browser->Navigate(AddressBoxText());
}

void CLumbraDlg::OnRefresh()
{
    m_browser->Refresh();
    SetStatusText(QStringLiteral("已刷新页面。"));
}

void CLumbraDlg::OnStop()
{
    m_browser->Stop();
    SetStatusText(QStringLiteral("已停止载入页面。"));
}

void CLumbraDlg::OnBeforeNavigate2(const QString &url)
{
    SetStatusText(QStringLiteral("正在载入：") + url + QStringLiteral(" ..."));
}

void CLumbraDlg::OnNavigateComplete2()
{
    GetDlgItem<QLineEdit>(IDC_ADDRESS)->setText(m_browser->LocationURL());
}

void CLumbraDlg::OnTitleChange(const QString &title)
{
    setWindowTitle(title + kProductSuffix);
}

void CLumbraDlg::OnDocumentComplete()
{
    SetStatusText(QStringLiteral("完成。"));
}

void CLumbraDlg::OnPageProcessStopped()
{
    SetStatusText(QStringLiteral("页面已停止工作。点击“刷新”重新载入。"));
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
