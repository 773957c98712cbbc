// Answers the dialogs that a test expects while the program waits in them:
// each top-level widget that the test's predicate picks is handed to the
// handler once, soon after it is shown, from within the program's own wait.
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

class CDialogWatcher : public QObject {
    Q_OBJECT
public:
    using Predicate = std::function<bool(QWidget *)>;
    using Handler = std::function<void(QWidget *)>;

    CDialogWatcher(Predicate matches, Handler handler, QObject *parent = nullptr);

    // Every dialog handed to the handler so far (null once deleted).
    int Count() const { return int(m_seen.size()); }
    QWidget *Last() const { return m_seen.isEmpty() ? nullptr : m_seen.constLast().data(); }
    // A top-level widget the predicate picks that is on the screen now.
    QWidget *Visible() const;

    // The focus widget of the dialog, where a user's key goes.
    static QWidget *KeyTarget(QWidget *dialog);

private:
    void Poll();

    Predicate m_matches;
    Handler m_handler;
    QList<QPointer<QWidget>> m_seen;
    QTimer m_timer;
};
