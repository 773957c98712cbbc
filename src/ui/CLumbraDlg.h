// The main window: the two rows of buttons, the address and search boxes, the
// page and the status line.
#pragma once

#include "browser/CBrowserPage.h"
#include "handoff/CInstanceLauncher.h"
#include "handoff/WindowRequest.h"
#include "ui/CDialogEx.h"

#include <QIcon>

class CDownloadPrompt;
class CEXPLORER1;
class CProfileMaintenance;
class QAction;
class QWebEngineProfile;

class CLumbraDlg : public CDialogEx {
    Q_OBJECT
public:
    // start says what the window opens first; the default is the home page.
    explicit CLumbraDlg(QWebEngineProfile *profile, const CWindowRequest &start = {}, QWidget *parent = nullptr);
    ~CLumbraDlg() override;

    void SetStatusText(const QString &text);
    void NavigateHome();
    void SearchFromBox();
    // A search for words with the configured engine, read afresh.
    void SearchFor(const QString &words);
    // Go and Enter in the address box: the address, or a search for words.
    void NavigateFromAddressBox();
    // Something refused on the page's behalf; it stays in the status line
    // until the next page begins to load.
    void ShowPageNotice(const QString &text);

    CEXPLORER1 *Browser() const { return m_browser; }
    // Starts the instances that open a page's new windows.
    CInstanceLauncher &Launcher() { return m_launcher; }

    // A command of the window menu; true when it was the About command (its
    // id with the low four bits cleared), which runs the About box.
    bool OnSysCommand(int id);

    // Enter and Escape go to these, as in any dialog; neither closes the
    // main window.
    void accept() override;
    void reject() override;

protected:
    bool OnInitDialog() override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
#ifdef Q_OS_WIN
    bool nativeEvent(const QByteArray &eventType, void *message, qintptr *result) override;
#endif

private:
    void ConnectButtons();
    void ConnectPageEvents();
    void ApplyMainWindowFont();
    QString AddressBoxText() const;

    void OnRefresh();
    void OnStop();
    void OnBeforeNavigate2(const QString &url, bool isMainFrame);
    void OnNavigateComplete2();
    void OnTitleChange(const QString &title);
    void OnDocumentComplete();
    void OnPageProcessStopped();
    void OnNewWindow3(bool *cancel, bool userInitiated, const QString &contextUrl, const QString &url);
    void OnPageDialog(CBrowserPage::DialogRequest *request);
    void OnSystemBrowser();
    void OnInternetOptions();
    void AppendAboutToWindowMenu();

    QIcon m_icon;
    CDownloadPrompt *m_downloads = nullptr;
    CEXPLORER1 *m_browser = nullptr;
    CWindowRequest m_start;
    CInstanceLauncher m_launcher;
    QString m_pageNotice; // since the current page began to load
    CProfileMaintenance *m_maintenance = nullptr;
    QAction *m_aboutAction = nullptr;
};
