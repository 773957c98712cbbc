// The find dialog of a main window: it looks for a text in the window's page,
// which highlights what it finds, and says in the dialog itself when the text
// is not there. Modeless and owned by the window; closing it clears the
// highlight, and it keeps its text for the next time.
#pragma once

#include "ui/CDialogEx.h"

#include <QPointer>

class CEXPLORER1;

class CFindDialog : public CDialogEx {
    Q_OBJECT
public:
    CFindDialog(CEXPLORER1 *browser, QWidget *owner);

    // Shows the dialog (or brings it forward) with its text selected.
    void Open();
    // The next match of the dialog's text, forward or backward, with its case
    // setting; without a text yet, the dialog opens to ask for one.
    void FindAgain(bool backward);
    QString FindText() const;

    void done(int result) override;

signals:
    // The page answered a search: how many matches it has (0: none).
    void Searched(const QString &text, int matches);

private:
    void FindNext();
    void Find(const QString &text, bool backward);
    void ShowResult(const QString &text, int matches);

    QPointer<CEXPLORER1> m_browser;
    int m_generation = 0; // of the latest search, so late answers are dropped
};
