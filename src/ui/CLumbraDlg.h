// The main window: the two rows of buttons, the address and search boxes, the
// page and the status line.
#pragma once

#include "ui/CDialogEx.h"

#include <QIcon>

class CDownloadPrompt;
class CEXPLORER1;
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

    // Enter and Escape go to these, as in any dialog; neither closes the
    // main window.
    void accept() override;
    void reject() override;

protected:
    bool OnInitDialog() override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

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

    QIcon m_icon;
    CDownloadPrompt *m_downloads = nullptr;
    CEXPLORER1 *m_browser = nullptr;
    QString m_argumentText;
};
