// What the page area of the old browser control gave a main window by itself:
// its keys (wherever the focus is in the window, the page included), the find
// dialog, printing, zoom, full screen and the page's right-click menu. A text
// box keeps the keys it needs for editing.
#pragma once

#include <QKeySequence>
#include <QList>
#include <QObject>

#include <functional>

class CFindDialog;
class CFullScreen;
class CLumbraDlg;
class CPageContextMenu;
class CPagePrinter;
class CPageZoom;
class QKeyEvent;
class QLineEdit;

class CWindowShortcuts : public QObject {
    Q_OBJECT
public:
    explicit CWindowShortcuts(CLumbraDlg *window);

    CFindDialog *FindDialog() const { return m_find; }
    CPagePrinter *Printer() const { return m_printer; }
    CPageZoom *Zoom() const { return m_zoom; }
    CFullScreen *FullScreen() const { return m_fullScreen; }
    CPageContextMenu *ContextMenu() const { return m_contextMenu; }

    // Opens url in a new window of the program, through the same hand-off as
    // a page's link; an address that is not a web page opens the home page.
    void OpenInNewWindow(const QString &url);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void AddShortcut(const QList<QKeySequence> &keys, const std::function<void()> &action, bool repeats = false);
    void ClickButton(int id);
    void FocusBox(int id);
    bool IsWindowKey(const QKeyEvent *event) const;

    CLumbraDlg *m_window;
    QLineEdit *m_address;
    QLineEdit *m_search;
    CFindDialog *m_find;
    CPagePrinter *m_printer;
    CPageZoom *m_zoom;
    CFullScreen *m_fullScreen;
    CPageContextMenu *m_contextMenu;
    QList<QKeySequence> m_keys; // every key of the window
    bool m_selectOnRelease = false; // a click has just put the focus into the address box
};
