// Full screen for a main window: the whole window on F11, or the page alone
// when the page asks for it (a video's full-screen button). Esc or F11 leaves
// either, and the window comes back exactly as it was.
#pragma once

#include <QObject>
#include <QPointer>

class CDialogEx;
class CEXPLORER1;
class QWebEngineFullScreenRequest;

class CFullScreen : public QObject {
    Q_OBJECT
public:
    CFullScreen(CDialogEx *window, CEXPLORER1 *browser);

    // F11: the page's full screen ends; otherwise the window's goes on or off.
    void Toggle();
    // Esc: leaves whichever full screen is on; false when none was.
    bool Leave();
    bool IsPageFullScreen() const { return m_pageFullScreen; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void OnFullScreenRequested(QWebEngineFullScreenRequest request);
    void ShowPageAlone();
    void RestoreFromPage();
    void LeavePage();

    CDialogEx *m_window;
    QPointer<CEXPLORER1> m_browser;
    Qt::WindowStates m_stateBeforeWindow = Qt::WindowNoState; // before F11
    Qt::WindowStates m_stateBeforePage = Qt::WindowNoState; // before the page's full screen
    bool m_pageFullScreen = false;
};
