#include "browser/CUserInputWatcher.h"

#include <QChildEvent>
#include <QKeyEvent>
#include <QWidget>

namespace {

bool IsUserPress(const QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::TouchBegin:
        return true;
    case QEvent::KeyPress: {
        // A modifier alone or Escape asks for nothing, as in the engine's own
        // idea of a user's activation.
        switch (static_cast<const QKeyEvent *>(event)->key()) {
        case Qt::Key_Shift:
        case Qt::Key_Control:
        case Qt::Key_Alt:
        case Qt::Key_AltGr:
        case Qt::Key_Meta:
        case Qt::Key_Super_L:
        case Qt::Key_Super_R:
        case Qt::Key_CapsLock:
        case Qt::Key_Escape:
            return false;
        default:
            return true;
        }
    }
    default:
        return false;
    }
}

} // namespace

CUserInputWatcher::CUserInputWatcher(QWidget *root)
    : QObject(root)
{
    Watch(root);
}

void CUserInputWatcher::Watch(QObject *object)
{
    object->installEventFilter(this);
    for (QObject *child : object->children())
        Watch(child);
}

bool CUserInputWatcher::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::ChildAdded) {
        QObject *child = static_cast<QChildEvent *>(event)->child();
        if (child != this)
            Watch(child);
    } else if (IsUserPress(event)) {
        emit UserInput();
    }
    return QObject::eventFilter(watched, event);
}
