// Offers a file the page cannot show for saving: the user picks where (or
// declines), and the status line follows the download to its end.
#pragma once

#include <QObject>

class QWebEngineDownloadRequest;
class QWebEngineProfile;
class QWidget;

class CDownloadPrompt : public QObject {
    Q_OBJECT
public:
    // `window` owns the save dialog; downloads of `profile` are offered there.
    CDownloadPrompt(QWebEngineProfile *profile, QWidget *window);

    // What the save dialog would suggest for a download, for tests to pick.
    static QString SuggestedPath(const QWebEngineDownloadRequest *download);

signals:
    void StatusChanged(const QString &text);
    // Emitted with the dialog before it runs, so tests can answer it.
    void SaveDialogOpened(QWidget *dialog);

private:
    void Offer(QWebEngineDownloadRequest *download);
    void Follow(QWebEngineDownloadRequest *download);

    QWidget *m_window;
};
