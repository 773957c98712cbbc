// Writes a few INI values one after another without holding up the thread it
// lives on: while another process has a file locked, it tries again on a timer
// instead of waiting, and reports once, at the end, how the writing went.
#pragma once

#include "config/IniFile.h"

#include <QDeadlineTimer>
#include <QList>
#include <QObject>
#include <QTimer>

#include <chrono>

// One value to store: `key` = `value` in `section` of the INI file at `path`.
struct IniEntry {
    QString path;
    QString section;
    QString key;
    QString value;
};

class CIniWriter : public QObject {
    Q_OBJECT
public:
    // How long a job keeps trying while a file stays locked by other writers.
    static constexpr std::chrono::milliseconds kDefaultPatience { 3000 };

    explicit CIniWriter(QObject *parent = nullptr);

    // Writes `entries` in their order. An entry whose file another writer
    // holds is tried again until `patience` has passed; any other failure
    // ends the job at once, and the entries after it are not written. Emits
    // Finished once per job; when nothing had to wait, that happens before
    // Start returns. While a job runs, Start does nothing and returns false.
    bool Start(const QList<IniEntry> &entries, std::chrono::milliseconds patience = kDefaultPatience);

    bool IsBusy() const { return m_busy; }

signals:
    // Success, or the first failure as a sentence in Chinese that names the
    // file and the reason.
    void Finished(const IniWriteResult &result);

private:
    void WriteWhatIsPossible();
    void Finish(const IniWriteResult &result);

    QList<IniEntry> m_pending;
    QDeadlineTimer m_deadline;
    QTimer m_retry;
    bool m_busy = false;
};
