#include "browser/CPageInputWatcher.h"

#include <QChildEvent>
#include <QWebEngineView>

CPageInputWatcher::CPageInputWatcher(QWebEngineView *view, Handler handler, QObject *parent)
    : QObject(parent)
    , m_view(view)
    , m_handler(std::move(handler))
{
    view->installEventFilter(this);
    for (QObject *child : view->children())
        Watch(child);
}

void CPageInputWatcher::Watch(QObject *child)
{
    if (child->isWidgetType())
        child->installEventFilter(this);
}

bool CPageInputWatcher::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_view) {
        if (event->type() == QEvent::ChildAdded)
            Watch(static_cast<QChildEvent *>(event)->child());
        return false;
    }
    return m_handler(event);
}
