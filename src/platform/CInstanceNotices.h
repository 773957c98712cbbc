// Short notices that one running instance of the program leaves for every
// other instance that watches the same folder: an empty file per notice,
// named after what it says. Nothing is read at start-up but the folder's
// listing.
#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

class CInstanceNotices : public QObject {
    Q_OBJECT
public:
    // Watches folder, creating it when it is missing.
    explicit CInstanceNotices(const QString &folder, QObject *parent = nullptr);

    // Leaves a notice of kind (letters, digits and dashes) for the others.
    // False when it could not be written.
    bool Post(const QString &kind);

    // The kinds of the notices that other instances left no more than
    // maxAgeMs before this object was made, oldest first.
    QStringList KindsPostedBeforeStart(qint64 maxAgeMs) const;

    // How long a notice stays in the folder: long enough for every instance
    // to have seen it, short enough that the folder stays small.
    static constexpr qint64 kLifetimeMs = 10 * 60 * 1000;

signals:
    // Another instance left a notice after this object was made.
    void Received(const QString &kind);

private:
    struct CNotice {
        QString fileName;
        qint64 postedMs = 0;
        QString kind;
    };

    QList<CNotice> List() const;
    void Rescan();
    void RemoveExpired(const QList<CNotice> &notices) const;

    QString m_folder;
    QFileSystemWatcher m_watcher;
    QString m_ownTag; // part of the names of this process's own notices
    quint64 m_sequence = 0;
    qint64 m_startMs = 0;
    QList<CNotice> m_atStart;
    QSet<QString> m_seen;
};
