// The page area of the main window: the web engine behind the small set of
// operations and events that the rest of the program drives it with.
#pragma once

#include <QWidget>

class CBrowserPage;
class QWebEngineProfile;
class QWebEngineView;

class CEXPLORER1 : public QWidget {
    Q_OBJECT
public:
    explicit CEXPLORER1(QWebEngineProfile *profile, QWidget *parent = nullptr);
    ~CEXPLORER1() override;

    // Navigate, GoBack, GoForward, GoHome and Refresh are the user's own
    // requests: a file they lead to is offered for saving, and the page they
    // lead to may raise its few dialogs again.
    //
    // Opens the text as a user would have typed it: a full address as it is,
    // a host name as a web address, an existing local file as a file address,
    // and the empty text as a blank page.
    void Navigate(const QString &url);
    void GoBack();
    void GoForward();
    void GoHome();
    void Refresh();
    void Stop();
    QString LocationURL() const;
    void SetSilent(bool silent);

    // The address Navigate opens for a typed text.
    static QUrl AddressFromUserText(const QString &text);

    QWebEngineView *View() const { return m_view; }
    CBrowserPage *Page() const { return m_page; }

signals:
    // Setting *cancel keeps the engine from opening anything itself.
    void NewWindow3(bool *cancel, bool userInitiated, const QString &contextUrl, const QString &url);
    void TitleChange(const QString &title);
    void NavigateComplete2(const QString &url);
    void BeforeNavigate2(const QString &url, bool isMainFrame);
    void DocumentComplete(const QString &url);
    // The page's process crashed or was killed; Refresh loads the page again.
    void PageProcessStopped();

private:
    QWebEngineView *m_view;
    CBrowserPage *m_page;
};
