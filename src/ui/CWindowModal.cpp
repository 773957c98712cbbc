#include "ui/CWindowModal.h"

#include <QDialog>
#include <QEvent>
#include <QEventLoop>

CWindowModal::CWindowModal(QWidget *window)
    : m_window(window)
    , m_focus(window->focusWidget())
{
    // The window's own controls, not the window: a disabled window would
    // disable the dialog on it too.
    for (QWidget *child : window->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (!child->isWindow() && child->isEnabled()) {
            child->setEnabled(false);
            m_disabled.append(child);
        }
    }
    window->installEventFilter(this);
}

CWindowModal::~CWindowModal()
{
    for (const QPointer<QWidget> &child : std::as_const(m_disabled))
        if (child)
            child->setEnabled(true);
    if (m_window && m_focus && m_window->isVisible())
        m_focus->setFocus();
}

bool CWindowModal::eventFilter(QObject *watched, QEvent *event)
{
    // Closing hides the window; minimising it is the window system's doing
    // and leaves the question open.
    if (watched == m_window && event->type() == QEvent::Hide && !event->spontaneous())
        emit WindowClosed();
    return QObject::eventFilter(watched, event);
}

int CWindowModal::Run(QDialog *dialog, QWidget *window)
{
    const QPointer<QDialog> guarded(dialog);
    if (!window || !window->isVisible())
        return QDialog::Rejected;
    CWindowModal block(window);
    QEventLoop loop;
    connect(dialog, &QDialog::finished, &loop, &QEventLoop::quit);
    connect(dialog, &QObject::destroyed, &loop, &QEventLoop::quit);
    connect(&block, &CWindowModal::WindowClosed, dialog, &QDialog::reject);
    dialog->setWindowModality(Qt::NonModal);
    dialog->setResult(QDialog::Rejected);
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    loop.exec(QEventLoop::DialogExec);
    if (!guarded)
        return QDialog::Rejected;
    // The loops were told to end (the program is ending): the question goes.
    if (guarded->isVisible())
        guarded->hide();
    return guarded->result();
}
