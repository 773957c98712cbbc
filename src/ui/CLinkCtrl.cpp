#include "ui/CLinkCtrl.h"

#include "platform/Shell.h"

#include <QKeyEvent>
#include <QStyleOptionFocusRect>
#include <QStylePainter>
#include <QUrl>

namespace {

bool IsEnterKey(const QKeyEvent *event)
{
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

} // namespace

CLinkCtrl::CLinkCtrl(const QString &caption, QWidget *parent)
    : QAbstractButton(parent)
{
    setText(caption);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &QAbstractButton::clicked, this, &CLinkCtrl::Open);
}

void CLinkCtrl::SetURL(const QString &url)
{
    m_url = url;
}

void CLinkCtrl::SetURLPrefix(const QString &prefix)
{
    m_prefix = prefix;
}

QString CLinkCtrl::Address() const
{
    if (m_prefix.isEmpty() || m_url.startsWith(m_prefix, Qt::CaseInsensitive))
        return m_url;
    return m_prefix + m_url;
}

void CLinkCtrl::Open()
{
    // A failure of the system to open it is not reported: the box only offers
    // the address, and the user still sees it as the link's target.
    OpenInDefaultBrowser(QUrl(Address()));
    m_visited = true;
    update();
}

QSize CLinkCtrl::sizeHint() const
{
    const QFontMetrics metrics(font());
    return metrics.size(Qt::TextSingleLine, text()) + QSize(4, 4);
}

void CLinkCtrl::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    QFont linkFont = font();
    linkFont.setUnderline(true);
    painter.setFont(linkFont);
    painter.setPen(palette().color(m_visited ? QPalette::LinkVisited : QPalette::Link));
    const QRect textRect
        = QFontMetrics(linkFont).boundingRect(rect().adjusted(2, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter, text());
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());

    if (hasFocus()) {
        QStyleOptionFocusRect option;
        option.initFrom(this);
        option.rect = textRect.adjusted(-1, -1, 1, 1);
        option.backgroundColor = palette().color(QPalette::Window);
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, option);
    }
}

// Enter works as on a push button with the focus, and takes the key from the
// dialog, whose default button would otherwise close the box.
void CLinkCtrl::keyPressEvent(QKeyEvent *event)
{
    if (IsEnterKey(event)) {
        if (!event->isAutoRepeat())
            setDown(true);
        event->accept();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void CLinkCtrl::keyReleaseEvent(QKeyEvent *event)
{
    if (IsEnterKey(event)) {
        event->accept();
        if (!event->isAutoRepeat() && isDown()) {
            setDown(false);
            click();
        }
        return;
    }
    QAbstractButton::keyReleaseEvent(event);
}
