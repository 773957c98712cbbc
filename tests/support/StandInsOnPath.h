// Recording stand-ins for the programs the browser hands work to (xdg-open,
// the updater, settings programs), first on PATH for as long as this object
// lives: each call is logged instead of run.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class CStandInsOnPath {
public:
    explicit CStandInsOnPath(const QStringList &programs = { QStringLiteral("xdg-open") });
    // PATH as it was before.
    ~CStandInsOnPath();

    bool IsValid() const { return m_valid; }
    QString Folder() const { return m_folder.path(); }
    // The calls of program since the last Forget, one list of arguments each.
    QList<QStringList> Calls(const QString &program = QStringLiteral("xdg-open")) const;
    void Forget();

private:
    QTemporaryDir m_folder;
    QStringList m_programs;
    QByteArray m_systemPath;
    bool m_valid = false;
};
