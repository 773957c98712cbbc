// Starts a new process of the program for a page's new window: the address
// goes into the hand-off file, and with the requesting window's place into a
// private packet for that one process, which is then started detached with
// the switch -NewWindowFromTemp. That process hands the window to the running
// instance.
#pragma once

#include "handoff/HandoffPacket.h"

#include <QString>

struct CLaunchResult {
    // Empty when the instance started; otherwise a sentence in Chinese for
    // the status line.
    QString error;
    bool ok() const { return error.isEmpty(); }
};

class CInstanceLauncher {
public:
    CInstanceLauncher();

    // The program started; the running executable unless set otherwise.
    QString Executable() const { return m_executable; }
    void SetExecutable(const QString &path) { m_executable = path; }

    CLaunchResult StartNewInstance(const CHandoffPacket &packet) const;

private:
    QString m_executable;
};
