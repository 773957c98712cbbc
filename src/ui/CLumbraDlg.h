// The main window: the two rows of buttons, the address and search boxes, the
// page and the status line.
#pragma once

#include "browser/CBrowserPage.h"
#include "handoff/CInstanceLauncher.h"
#include "ui/CDialogEx.h"

#include <QIcon>

#include <optional>

class CDownloadPrompt;
class CEXPLORER1;
class CProfileMaintenance;
class QAction;
class QWebEngineProfile;

class CLumbraDlg : public CDialogEx {
    Q_OBJECT
public:
    CLumbraDlg(QWebEngineProfile *profile, const QString &argumentText, QWidget *parent = nullptr);
    ~CLumbraDlg() override;

    void SetStatusText(const QString &text);
    void NavigateHome();
    void SearchFromBox();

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

    void OnGo();
    void OnRefresh();
    void OnStop();
    void OnBeforeNavigate2(const QString &url);
    void OnNavigateComplete2();
    void OnTitleChange(const QString &title);
    void OnDocumentComplete();
    void OnPageProcessStopped();
    void OnNewWindow3(bool *cancel, bool userInitiated, const QString &contextUrl, const QString &url);
    void OnPageDialog(CBrowserPage::DialogRequest *request);
    // A status text about what the page was refused; it stays past the
    // page's "完成。" until the next page.
    void ShowPageNotice(const QString &text);
    void OnSystemBrowser();
    void OnInternetOptions();
    void AppendAboutToWindowMenu();

    QIcon m_icon;
    CDownloadPrompt *m_downloads = nullptr;
    CEXPLORER1 *m_browser = nullptr;
    QString m_argumentText;
    CInstanceLauncher m_launcher;
    // What the window that started this instance handed over, if one did.
    std::optional<CHandoffPacket> m_handoff;
    QString m_pageNotice; // since the current page began to load
    CProfileMaintenance *m_maintenance = nullptr;
    QAction *m_aboutAction = nullptr;
};
