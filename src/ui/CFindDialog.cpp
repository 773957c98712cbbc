#include "ui/CFindDialog.h"

#include "browser/CBrowserPage.h"
#include "browser/CEXPLORER1.h"
#include "ui/FindDialogTemplate.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QWebEngineFindTextResult>

CFindDialog::CFindDialog(CEXPLORER1 *browser, QWidget *owner)
    : CDialogEx(FindDialogTemplate(), owner)
    , m_browser(browser)
{
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setWindowModality(Qt::NonModal);
    CreateControls();
    GetDlgItem<QRadioButton>(IDC_FIND_DOWN)->setChecked(true);
    auto *findNext = GetDlgItem<QPushButton>(IDOK);
    findNext->setEnabled(false);
    connect(GetDlgItem<QLineEdit>(IDC_FIND_TEXT), &QLineEdit::textChanged, this,
        [findNext](const QString &text) { findNext->setEnabled(!text.isEmpty()); });
    connect(findNext, &QPushButton::clicked, this, &CFindDialog::FindNext);
    connect(GetDlgItem<QPushButton>(IDCANCEL), &QPushButton::clicked, this, &QDialog::reject);
    // The keys for the next and previous match work here as in the window.
    connect(new QShortcut(QKeySequence(Qt::Key_F3), this), &QShortcut::activated, this, [this] { FindAgain(false); });
    connect(new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3), this), &QShortcut::activated, this,
        [this] { FindAgain(true); });
}

QString CFindDialog::FindText() const
{
    return GetDlgItem<QLineEdit>(IDC_FIND_TEXT)->text();
}

void CFindDialog::Open()
{
    show();
    raise();
    activateWindow();
    auto *box = GetDlgItem<QLineEdit>(IDC_FIND_TEXT);
    box->setFocus(Qt::OtherFocusReason);
    box->selectAll();
}

void CFindDialog::FindAgain(bool backward)
{
    if (FindText().isEmpty()) {
        Open();
        return;
    }
    // The highlight is on the page only while the dialog is open, so that
    // closing the dialog is always what takes it off.
    if (!isVisible())
        show();
    Find(FindText(), backward);
}

void CFindDialog::FindNext()
{
    if (!FindText().isEmpty())
        Find(FindText(), GetDlgItem<QRadioButton>(IDC_FIND_UP)->isChecked());
}

void CFindDialog::Find(const QString &text, bool backward)
{
    if (!m_browser)
        return;
    QWebEnginePage::FindFlags flags;
    if (backward)
        flags |= QWebEnginePage::FindBackward;
    if (GetDlgItem<QCheckBox>(IDC_FIND_MATCH_CASE)->isChecked())
        flags |= QWebEnginePage::FindCaseSensitively;
    const int generation = ++m_generation;
    const QPointer<CFindDialog> self(this);
    m_browser->Page()->findText(text, flags, [self, generation, text](const QWebEngineFindTextResult &result) {
        if (self && self->m_generation == generation)
            self->ShowResult(text, result.numberOfMatches());
    });
}

void CFindDialog::ShowResult(const QString &text, int matches)
{
    GetDlgItem<QLabel>(IDC_FIND_RESULT)->setText(matches > 0 ? QString() : QStringLiteral("找不到“%1”。").arg(text));
    emit Searched(text, matches);
}

void CFindDialog::done(int result)
{
    // Whatever closes the dialog (取消, Esc, the close box) takes the
    // highlight off the page; an answer still on its way is dropped.
    ++m_generation;
    GetDlgItem<QLabel>(IDC_FIND_RESULT)->clear();
    if (m_browser)
        m_browser->Page()->findText(QString());
    CDialogEx::done(result);
}
