// A page's own alert, confirm or prompt, shown in Chinese over the main
// window: titled with the site it comes from, the page's text as plain text,
// "确定" (the default) and "取消", and for a prompt a text box.
#pragma once

#include "browser/CBrowserPage.h"

#include <QDialog>

class QLabel;
class QLineEdit;

class CPageDialog : public QDialog {
    Q_OBJECT
public:
    CPageDialog(const CBrowserPage::DialogRequest &request, QWidget *window);

    // Shows the request's dialog modal to window alone and fills in the
    // answer. Closing the window ends the dialog as if cancelled; window and
    // the page may both be gone when this returns.
    static void Answer(QWidget *window, CBrowserPage::DialogRequest &request);

    // "<host> 上的网页显示", or the whole origin when it has no host;
    // "网页显示" for a page of no site.
    static QString TitleFor(const QUrl &securityOrigin);

    QLabel *TextLabel() const { return m_text; }
    QLineEdit *InputBox() const { return m_input; } // prompt only
    QString Value() const;

private:
    QLabel *m_text;
    QLineEdit *m_input = nullptr;
};
