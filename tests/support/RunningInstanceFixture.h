// This test process as the running instance of the program: it owns the
// engine profile and the main windows, and the real program that a window
// starts for a new window hands that window back to it. Everything it
// starts is marked, so that nothing outlives the test.
#pragma once

#include "support/EngineTestFixture.h"
#include "support/LumbraProcess.h"

#include <QList>
#include <QString>

#include <memory>

class CLumbraApp;
class CLumbraDlg;

class CRunningInstanceFixture {
public:
    // Private folders, XDG_RUNTIME_DIR among them, and the program's profile.
    CRunningInstanceFixture();
    ~CRunningInstanceFixture();

    bool IsValid() const { return !m_program.isEmpty(); }
    CEngineTestFixture &Engine() const { return *m_engine; }
    // Finds and ends the processes that the windows start.
    CLumbraProcess &Processes() const { return *m_processes; }

    // Starts the running instance with one window on the blank page; every
    // window it opens starts the marked program for a page's new window.
    // The first window, or nothing when the instance could not start.
    CLumbraDlg *Start();
    // Closes every window, ends the instance and what its windows started.
    void Stop();

    CLumbraApp *App() const { return m_app.get(); }
    CLumbraDlg *FirstWindow() const { return m_first; }
    // The windows opened since the first, in order.
    QList<CLumbraDlg *> HandedWindows() const;

private:
    std::unique_ptr<CLumbraProcess> m_processes;
    std::unique_ptr<CEngineTestFixture> m_engine;
    std::unique_ptr<CLumbraApp> m_app;
    CLumbraDlg *m_first = nullptr;
    QString m_program;
};
