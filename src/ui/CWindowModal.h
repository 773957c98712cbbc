// Runs a dialog that belongs to one main window, as a page's question or a
// save dialog does: while it is open the window's contents take no input, but
// other windows stay usable, and the window itself can still be closed (its
// close box, Alt+F4, a request to end the program), which ends the dialog.
// Qt's own modality would keep the close box from reaching the window.
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class QDialog;
class QWidget;

class CWindowModal : public QObject {
    Q_OBJECT
public:
    // Shows dialog over window and returns its result once it has ended: the
    // user answered, window closed or was deleted (Rejected), or the event
    // loops were told to end. The dialog is not deleted; it may be gone on
    // return if window was deleted meanwhile.
    static int Run(QDialog *dialog, QWidget *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit CWindowModal(QWidget *window);
    ~CWindowModal() override;

    QPointer<QWidget> m_window;
    QPointer<QWidget> m_focus;
    QList<QPointer<QWidget>> m_disabled;

signals:
    void WindowClosed();
};
