// The page's right-click menu: the engine's own items, without those a
// window of this program cannot carry out (tabs, a window of the engine's
// own, the page's source), with "open link in new window" going through the
// program's new-window hand-off, and "打印..." and "查找..." at its end.
#pragma once

#include <QMenu>
#include <QObject>
#include <QPointer>

class QWebEngineView;

class CPageContextMenu : public QObject {
    Q_OBJECT
public:
    explicit CPageContextMenu(QWebEngineView *view, QObject *parent = nullptr);

    // The menu shown last, while it is open.
    QMenu *Menu() const { return m_menu; }

signals:
    void OpenLinkInNewWindow(const QString &url);
    void PrintRequested();
    void FindRequested();

private:
    void Show(const QPoint &position);

    QPointer<QWebEngineView> m_view;
    QPointer<QMenu> m_menu;
};
