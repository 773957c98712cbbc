#include "ui/CLumbraDlg.h"

#include "browser/CBrowserPage.h"
#include "browser/CEXPLORER1.h"
#include "browser/CProfileMaintenance.h"
#include "config/Config.h"
#include "handoff/NewWindowAddress.h"
#include "platform/Shell.h"
#include "search/AddressText.h"
#include "search/Search.h"
#include "ui/AboutDialogTemplate.h"
#include "ui/CAboutDlg.h"
#include "ui/CDownloadPrompt.h"
#include "ui/CPageDialog.h"
#include "ui/CWindowShortcuts.h"
#include "ui/DialogFonts.h"
#include "ui/MainDialogTemplate.h"
#include "ui/SetupWizard.h"

#include <QAction>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>
#include <QWebEngineView>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#endif

namespace {

const QString kProductSuffix = QStringLiteral(" - 伦布拉");
const QString kPopupBlocked = QStringLiteral("已阻止弹出窗口。");

bool IsEnterKeyPress(const QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto *key = static_cast<const QKeyEvent *>(event);
    // Ctrl and Shift do not matter; Alt+Enter is a system key and stays one.
    return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !(key->modifiers() & Qt::AltModifier);
}

} // namespace

CLumbraDlg::CLumbraDlg(QWebEngineProfile *profile, const CWindowRequest &start, QWidget *parent)
    : CDialogEx(MainDialogTemplate(), parent)
    , m_icon(QStringLiteral(":/lumbra/IDR_MAINFRAME.png"))
    , m_start(start)
{
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
        | Qt::WindowCloseButtonHint);
    CreateControls([this, profile](const ControlTemplate &) {
        m_browser = new CEXPLORER1(profile, this);
        return m_browser;
    });
    m_downloads = new CDownloadPrompt(profile, m_browser->Page(), this);
    connect(m_downloads, &CDownloadPrompt::StatusChanged, this, &CLumbraDlg::SetStatusText);
    connect(m_downloads, &CDownloadPrompt::Refused, this, &CLumbraDlg::ShowPageNotice);
    ConnectButtons();
    ConnectPageEvents();
    connect(&m_launcher, &CInstanceLauncher::Finished, this, [this](const CResult &result) {
        if (!result.ok())
            SetStatusText(result.error);
    });
    GetDlgItem(IDC_ADDRESS)->installEventFilter(this);
    GetDlgItem(IDC_SEARCH_TEXT)->installEventFilter(this);
    // Named by the labels before them, as on Windows, for screen readers.
    GetDlgItem(IDC_ADDRESS)->setAccessibleName(GetDlgItem<QLabel>(IDC_ADDRESS_LABEL)->text());
    GetDlgItem(IDC_SEARCH_TEXT)->setAccessibleName(GetDlgItem<QLabel>(IDC_SEARCH_LABEL)->text());

    m_maintenance = CProfileMaintenance::Of(profile);

    // Where the window manager owns the window menu, the About item lives in
    // a menu of the window's own and on F1. Like a window-menu command it
    // runs once the menu has closed.
    m_aboutAction = new QAction(AboutMenuText(), this);
    connect(
        m_aboutAction, &QAction::triggered, this, [this] { OnSysCommand(IDM_ABOUTBOX); }, Qt::QueuedConnection);
#ifndef Q_OS_WIN
    m_aboutAction->setShortcut(QKeySequence(Qt::Key_F1));
    m_aboutAction->setShortcutContext(Qt::WindowShortcut);
    addAction(m_aboutAction);
#endif
    // The keys, find, print, zoom, full screen and page menu of the window.
    new CWindowShortcuts(this);
}

CLumbraDlg::~CLumbraDlg()
{
    // The page and its view go first, while the profile they use still lives.
    delete m_browser;
}

void CLumbraDlg::ConnectButtons()
{
    const auto onClick
        = [this](int id, auto handler) { connect(GetDlgItem<QPushButton>(id), &QPushButton::clicked, this, handler); };
    onClick(IDC_GO, &CLumbraDlg::NavigateFromAddressBox);
    onClick(IDC_BACK, [this] { m_browser->GoBack(); });
    onClick(IDC_FORWARD, [this] { m_browser->GoForward(); });
    onClick(IDC_REFRESH, &CLumbraDlg::OnRefresh);
    onClick(IDC_STOP, &CLumbraDlg::OnStop);
    onClick(IDC_HOME, &CLumbraDlg::NavigateHome);
    onClick(IDC_SEARCH, &CLumbraDlg::SearchFromBox);
    onClick(IDC_SYSTEM_BROWSER, &CLumbraDlg::OnSystemBrowser);
    // Every window shares the profile, so a clearing reaches all of them at
    // once. Like the other maintenance buttons, they leave the status line
    // alone when all went well.
    onClick(IDC_CLEAR_CACHE, [this] { m_maintenance->ClearHttpCache(); });
    onClick(IDC_CLEAR_COOKIES, [this] { m_maintenance->ClearCookies(); });
    onClick(IDC_INTERNET_OPTIONS, &CLumbraDlg::OnInternetOptions);
    // Every click opens a wizard of its own, which nobody owns: this window
    // stays usable beside it, and closing this window ends the program anyway.
    onClick(IDC_SETTINGS, [] { SetupWizard::OpenModeless(); });
}

void CLumbraDlg::ConnectPageEvents()
{
    connect(m_browser, &CEXPLORER1::BeforeNavigate2, this, &CLumbraDlg::OnBeforeNavigate2);
    connect(m_browser, &CEXPLORER1::NavigateComplete2, this, &CLumbraDlg::OnNavigateComplete2);
    connect(m_browser, &CEXPLORER1::TitleChange, this, &CLumbraDlg::OnTitleChange);
    connect(m_browser, &CEXPLORER1::DocumentComplete, this, &CLumbraDlg::OnDocumentComplete);
    connect(m_browser, &CEXPLORER1::PageProcessStopped, this, &CLumbraDlg::OnPageProcessStopped);
    connect(m_browser, &CEXPLORER1::NewWindow3, this, &CLumbraDlg::OnNewWindow3);
    connect(m_browser->Page(), &CBrowserPage::DialogRequested, this, &CLumbraDlg::OnPageDialog);
    connect(m_browser->Page(), &CBrowserPage::DialogsBlocked, this,
        [this] { ShowPageNotice(QStringLiteral("此网页弹出的对话框过多，已阻止其余对话框。")); });
}

void CLumbraDlg::OnPageDialog(CBrowserPage::DialogRequest *request)
{
    // This window and its page may both be gone when the answer is in.
    CPageDialog::Answer(this, *request);
}

bool CLumbraDlg::OnInitDialog()
{
    AppendAboutToWindowMenu();
    setWindowIcon(m_icon);
    m_browser->SetSilent(true);
    // Before the start address is chosen, so that a home page saved in the
    // wizard is the first page.
    SetupWizard::RunFirstUseCheck(this);

    // The start's command line was read when the program decided where this
    // window opens (the hand-off address first, then -url).
    if (m_start.kind == CWindowRequest::Kind::Home)
        NavigateHome();
    else
        m_browser->Navigate(m_start.address);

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
    SearchFor(GetDlgItem<QLineEdit>(IDC_SEARCH_TEXT)->text());
}

void CLumbraDlg::SearchFor(const QString &words)
{
    const QString engine = ReadConfigValue(kSettingsSection, QStringLiteral("SearchEngine"));
    m_browser->Navigate(SearchAddress(engine, words));
}

void CLumbraDlg::NavigateFromAddressBox()
{
    // Words typed where an address goes are searched for, as the search box
    // would: otherwise they would end in a blank page, and the text is gone.
    const QString text = AddressBoxText();
    if (IsSearchText(text))
        SearchFor(text);
    else
        m_browser->Navigate(text);
}

QString CLumbraDlg::AddressBoxText() const
{
    return GetDlgItem<QLineEdit>(IDC_ADDRESS)->text();
}

bool CLumbraDlg::eventFilter(QObject *watched, QEvent *event)
{
    // A link dropped on the address box brings its address, not its text.
    if (event->type() == QEvent::Drop && watched == GetDlgItem(IDC_ADDRESS)) {
        auto *drop = static_cast<QDropEvent *>(event);
        if (drop->mimeData()->hasUrls() && !drop->mimeData()->urls().isEmpty()) {
            auto *box = GetDlgItem<QLineEdit>(IDC_ADDRESS);
            box->setText(drop->mimeData()->urls().constFirst().toString());
            box->setFocus(Qt::OtherFocusReason);
            drop->acceptProposedAction();
            return true;
        }
    }
    if (IsEnterKeyPress(event)) {
        if (watched == GetDlgItem(IDC_ADDRESS)) {
            NavigateFromAddressBox();
            return true;
        }
        if (watched == GetDlgItem(IDC_SEARCH_TEXT)) {
            SearchFromBox();
            return true;
        }
    }
    return CDialogEx::eventFilter(watched, event);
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

// The status line shows what was written last, with one exception: a notice
// of something refused on the page's behalf (a pop-up, a download) outlives
// the page's own "完成。" and goes when the next page begins to load.
void CLumbraDlg::OnBeforeNavigate2(const QString &url, bool isMainFrame)
{
    if (isMainFrame)
        m_pageNotice.clear();
    SetStatusText(QStringLiteral("正在载入：") + url + QStringLiteral(" ..."));
}

void CLumbraDlg::ShowPageNotice(const QString &text)
{
    m_pageNotice = text;
    SetStatusText(text);
}

void CLumbraDlg::OnNavigateComplete2()
{
    GetDlgItem<QLineEdit>(IDC_ADDRESS)->setText(m_browser->LocationURL());
}

void CLumbraDlg::OnTitleChange(const QString &title)
{
    m_browser->setAccessibleName(title);
    m_browser->View()->setAccessibleName(title);
    setWindowTitle(title + kProductSuffix);
}

void CLumbraDlg::OnDocumentComplete()
{
    SetStatusText(m_pageNotice.isEmpty() ? QStringLiteral("完成。") : m_pageNotice);
}

void CLumbraDlg::OnPageProcessStopped()
{
    SetStatusText(QStringLiteral("页面已停止工作。点击“刷新”重新载入。"));
}

void CLumbraDlg::OnNewWindow3(bool *cancel, bool userInitiated, const QString &, const QString &url)
{
    // The engine opens nothing itself: the window comes through a new process
    // of the program, which hands it to the running instance.
    *cancel = true;
    // Only a click or a key may open a window; a page on its own may not.
    if (!userInitiated) {
        ShowPageNotice(kPopupBlocked);
        return;
    }
    // And only a web page: a window of the page's own making (data:,
    // javascript:, a local file, a blob) is not put before the user.
    if (!IsAddressForNewWindow(QUrl(url))) {
        ShowPageNotice(QStringLiteral("已阻止打开新窗口：只有 http 和 https 网址才能在新窗口中打开。"));
        return;
    }
    m_launcher.StartNewInstance({ url, QRect(pos(), size()), isMaximized() });
}

void CLumbraDlg::accept() { }

void CLumbraDlg::reject() { }

void CLumbraDlg::closeEvent(QCloseEvent *event)
{
    // The close box, Alt+F4 and a request from outside end the window at
    // once, without a question.
    QDialog::done(QDialog::Rejected);
    event->accept();
}

void CLumbraDlg::OnSystemBrowser()
{
    // The page shown, not what may have been typed into the address box.
    const QUrl url(m_browser->LocationURL());
    if (!IsWebAddress(url)) {
        SetStatusText(QStringLiteral("此页面不能在系统浏览器中打开：只有 http 和 https 网址才会交给系统浏览器。"));
        return;
    }
    if (!OpenInDefaultBrowser(url))
        SetStatusText(QStringLiteral("无法打开系统浏览器。"));
}

void CLumbraDlg::OnInternetOptions()
{
    if (!OpenNetworkSettings())
        SetStatusText(QStringLiteral("这个系统上没有 Internet 选项，也没有找到网络代理设置程序。"));
}

bool CLumbraDlg::OnSysCommand(int id)
{
    if ((id & 0xFFF0) != IDM_ABOUTBOX)
        return false;
    CAboutDlg about(this);
    about.DoModal();
    return true;
}

void CLumbraDlg::AppendAboutToWindowMenu()
{
#ifdef Q_OS_WIN
    HMENU menu = GetSystemMenu(reinterpret_cast<HWND>(winId()), FALSE);
    const QString text = AboutMenuText();
    if (!menu || text.isEmpty())
        return;
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING, IDM_ABOUTBOX, reinterpret_cast<LPCWSTR>(text.utf16()));
#endif
}

#ifdef Q_OS_WIN
bool CLumbraDlg::nativeEvent(const QByteArray &eventType, void *message, qintptr *result)
{
    const auto *msg = static_cast<const MSG *>(message);
    if (eventType == "windows_generic_MSG" && msg->message == WM_SYSCOMMAND && OnSysCommand(int(msg->wParam))) {
        *result = 0;
        return true;
    }
    return CDialogEx::nativeEvent(eventType, message, result);
}
#endif

// The button rows, the labels and the status line take no menu of their own;
// their right click ends up here. The boxes and the page keep their menus.
void CLumbraDlg::contextMenuEvent(QContextMenuEvent *event)
{
#ifdef Q_OS_WIN
    CDialogEx::contextMenuEvent(event);
#else
    // The window menu's own commands, so that the About item stands where
    // it would on Windows: at the end, after a separator.
    QMenu menu(this);
    const bool normal = !isMaximized() && !isMinimized();
    menu.addAction(QStringLiteral("还原(&R)"), this, &QWidget::showNormal)->setEnabled(!normal);
    menu.addAction(QStringLiteral("最小化(&N)"), this, &QWidget::showMinimized);
    menu.addAction(QStringLiteral("最大化(&X)"), this, &QWidget::showMaximized)->setEnabled(!isMaximized());
    menu.addSeparator();
    menu.addAction(QStringLiteral("关闭(&C)"), this, &QWidget::close);
    menu.addSeparator();
    menu.addAction(m_aboutAction);
    menu.exec(event->globalPos());
#endif
}
