// Turns that the running instances of the program take at work that must not
// overlap between processes, such as writes to a store they share. A lock
// file decides; waiting for it never blocks the event loop.
#pragma once

#include <QLockFile>
#include <QObject>
#include <QTimer>

class CSharedTurn : public QObject {
    Q_OBJECT
public:
    explicit CSharedTurn(const QString &lockFilePath, QObject *parent = nullptr);

    // Asks for the turn; Granted follows as soon as this process has it, which
    // may be before Request returns. Asking while waiting changes nothing;
    // asking while holding the turn grants it again at once.
    void Request();
    // Gives the turn to the next instance; a request still waiting is dropped.
    void Release();
    bool IsHeld() const { return m_held; }

signals:
    void Granted();

private:
    void TryTake();

    QLockFile m_lock;
    QTimer m_retry;
    bool m_held = false;
};
