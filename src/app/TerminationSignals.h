// Turns SIGTERM and SIGINT into a Qt signal delivered on the user-interface
// thread, so that a request to end the program closes the main window the
// normal way and the engine shuts down cleanly.
#pragma once

#include <QObject>

class CTerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit CTerminationSignals(QObject *parent = nullptr);

signals:
    void Received();
};
