// Offers a file that the user asked for and the page cannot show for saving:
// the user picks where (or declines), and the status line follows the
// download to its end. A download the page started on its own, with no click
// or key of the user, is refused without a question, as is any download while
// a save dialog is open.
#pragma once

#include <QObject>
#include <QPointer>

class CBrowserPage;
class QWebEngineDownloadRequest;
class QWebEngineProfile;
class QWidget;

class CDownloadPrompt : public QObject {
    Q_OBJECT
public:
    // `window` owns the save dialog; the downloads of `page`, one of the pages
    // on `profile`, are offered there.
    CDownloadPrompt(QWebEngineProfile *profile, CBrowserPage *page, QWidget *window);

    // What the save dialog would suggest for a download, for tests to pick.
    static QString SuggestedPath(const QWebEngineDownloadRequest *download);
    // Whether a save dialog is open in any window of the program.
    static bool IsSaveDialogOpen();

signals:
    void StatusChanged(const QString &text);
    // A download was refused; the text says which and why.
    void Refused(const QString &text);
    // Emitted with the dialog before it runs, so tests can answer it.
    void SaveDialogOpened(QWidget *dialog);

private:
    void Offer(QWebEngineDownloadRequest *download);
    // Asks where to save; the empty text when the user declined or the
    // window closed meanwhile.
    QString AskWhereToSave(QWebEngineDownloadRequest *download);
    void Follow(QWebEngineDownloadRequest *download);

    QPointer<CBrowserPage> m_page;
    QWidget *m_window;
};
