// Sees the input events of a page before the engine does. The engine takes
// keys, the mouse and the wheel in a child widget of the view that it may
// replace while browsing; the watcher follows it to whichever is current.
#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QWebEngineView;

class CPageInputWatcher : public QObject {
    Q_OBJECT
public:
    // handler sees every event of the page's input widget first; returning
    // true keeps it from the page.
    using Handler = std::function<bool(QEvent *event)>;

    CPageInputWatcher(QWebEngineView *view, Handler handler, QObject *parent = nullptr);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Watch(QObject *child);

    QPointer<QWebEngineView> m_view;
    Handler m_handler;
};
