#include "support/DialogWatcher.h"

#include <QApplication>

CDialogWatcher::CDialogWatcher(Predicate matches, Handler handler, QObject *parent)
    : QObject(parent)
    , m_matches(std::move(matches))
    , m_handler(std::move(handler))
{
    // A timer, not an event of the dialog: it also fires inside the nested
    // wait that the dialog runs.
    m_timer.setInterval(20);
    connect(&m_timer, &QTimer::timeout, this, &CDialogWatcher::Poll);
    m_timer.start();
}

QWidget *CDialogWatcher::Visible() const
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && m_matches(widget))
            return widget;
    return nullptr;
}

QWidget *CDialogWatcher::KeyTarget(QWidget *dialog)
{
    return dialog->focusWidget() ? dialog->focusWidget() : dialog;
}

void CDialogWatcher::Poll()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (!widget->isVisible() || !m_matches(widget))
            continue;
        bool seen = false;
        for (const QPointer<QWidget> &known : std::as_const(m_seen))
            seen = seen || known == widget;
        if (seen)
            continue;
        m_seen.append(widget);
        if (m_handler)
            m_handler(widget);
        return; // the handler may have changed the list of windows
    }
}
