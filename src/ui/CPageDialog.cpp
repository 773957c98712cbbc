/*
 * Builds the dialog for a page's alert, confirm or prompt, and answers the request through it.
 * Answer creates the dialog over the window and runs it with CWindowModal, so only that window is
 * blocked. It then writes answered, accepted and, for an accepted prompt, the typed value back
 * into the request.
 */
#include "ui/CPageDialog.h"

#include "ui/CWindowModal.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

// Wide enough for a sentence, narrow enough to read; a long text scrolls
// instead of pushing the buttons off the screen.
constexpr int kTextWidth = 420;
constexpr int kTextMaxHeight = 360;

} // namespace

CPageDialog::CPageDialog(const CBrowserPage::DialogRequest &request, QWidget *window)
    : QDialog(window, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , m_text(new QLabel(request.text))
{
    using Kind = CBrowserPage::DialogRequest::Kind;
    setWindowTitle(TitleFor(request.securityOrigin));

    // The page's words, never its markup.
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The label gets the full height of its text wrapped at kTextWidth before it goes into the
    // scroll area, which shows at most kTextMaxHeight of it; a text 900 pixels tall scrolls inside
    // a 360-pixel view.
    m_text->resize(kTextWidth, m_text->heightForWidth(kTextWidth));
    auto *scroll = new QScrollArea;
    scroll->setWidget(m_text);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFocusPolicy(Qt::NoFocus);
    // The width adds the scroll bar's width, so the bar does not cover the wrapped text when it
    // appears.
    scroll->setFixedSize(
        kTextWidth + scroll->verticalScrollBar()->sizeHint().width(), qMin(m_text->height(), kTextMaxHeight));

    auto *layout = new QVBoxLayout(this);
    // The dialog is held at its layout's size hint, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(scroll);
    if (request.kind == Kind::Prompt) {
        m_input = new QLineEdit(request.defaultValue);
        m_input->selectAll();
        layout->addWidget(m_input);
    }

    auto *buttons = new QDialogButtonBox;
    QPushButton *ok = buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    ok->setDefault(true);
    // An alert only informs; there is nothing to decline.
    if (request.kind != Kind::Alert)
        buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole)->setAutoDefault(false);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // A prompt's text box takes focus with its default selected, so typing replaces the default.
    if (m_input)
        m_input->setFocus();
    else
        ok->setFocus();
}

QString CPageDialog::TitleFor(const QUrl &securityOrigin)
{
    // The origin's host is used when it has one; otherwise the whole origin string is used.
    const QString site = securityOrigin.host().isEmpty() ? securityOrigin.toString() : securityOrigin.host();
    // A page of no site at all (a data: page) has the opaque origin "null".
    if (site.isEmpty() || site == QLatin1String("null"))
        return QStringLiteral("网页显示");
    return site + QStringLiteral(" 上的网页显示");
}

QString CPageDialog::Value() const
{
    return m_input ? m_input->text() : QString();
}

void CPageDialog::Answer(QWidget *window, CBrowserPage::DialogRequest &request)
{
    const QPointer<CPageDialog> dialog = new CPageDialog(request, window);
    const bool accepted = CWindowModal::Run(dialog, window) == QDialog::Accepted;
    request.answered = true;
    // Acceptance also needs the dialog to still exist: if it was deleted along with the window,
    // the request counts as declined and no value is read.
    request.accepted = accepted && dialog;
    if (dialog) {
        if (request.accepted)
            request.value = dialog->Value();
        // Run does not delete the dialog, so it is deleted here once its value has been read.
        delete dialog;
    }
}
