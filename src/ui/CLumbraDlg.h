// The main window: the two rows of buttons, the address and search boxes, the
// page and the status line.
#pragma once

#include "ui/CDialogEx.h"

#include <QIcon>

class CEXPLORER1;
class QWebEngineProfile;

class CLumbraDlg : public CDialogEx {
    Q_OBJECT
public:
    CLumbraDlg(QWebEngineProfile *profile, const QString &argumentText, QWidget *parent = nullptr);
    ~CLumbraDlg() override;

    void SetStatusText(const QString &text);
    void NavigateHome();

    CEXPLORER1 *Browser() const { return m_browser; }

    // Enter and Escape go to these, as in any dialog; neither closes the
    // main window.
    void accept() override;
    void reject() override;

protected:
    bool OnInitDialog() override;
    void closeEvent(QCloseEvent *event) override;

private:
    void ApplyMainWindowFont();

    QIcon m_icon;
    CEXPLORER1 *m_browser = nullptr;
    QString m_argumentText;
};
