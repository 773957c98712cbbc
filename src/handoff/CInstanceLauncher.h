// Starts a new process of the program for a page's new window: the address
// goes into the hand-off file, and with the requesting window's place into a
// private packet for that one process, which is then started detached with
// the switch -NewWindowFromTemp. That process hands the window to the running
// instance. Requests are carried out one after the other, in order, and never
// hold up the thread: while another process has the hand-off file locked, the
// write is tried again on a timer.
#pragma once

#include "config/CIniWriter.h"
#include "handoff/HandoffPacket.h"

#include <QList>
#include <QObject>
#include <QString>

class CInstanceLauncher : public QObject {
    Q_OBJECT
public:
    explicit CInstanceLauncher(QObject *parent = nullptr);

    // The program started; the running executable unless set otherwise.
    QString Executable() const { return m_executable; }
    void SetExecutable(const QString &path) { m_executable = path; }

    // Finished follows once for each request, in the order of the requests;
    // at once when nothing had to wait.
    void StartNewInstance(const CHandoffPacket &packet);

signals:
    // On failure, a sentence for the status line.
    void Finished(const CResult &result);

private:
    void WriteNextHandoff();
    void OnHandoffWritten(const IniWriteResult &written);
    CResult Start(const CHandoffPacket &packet, const IniWriteResult &fileWritten) const;

    QString m_executable;
    CIniWriter m_writer;
    QList<CHandoffPacket> m_queue; // the first one's file is being written
};
