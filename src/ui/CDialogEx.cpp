#include "ui/CDialogEx.h"

#include "ui/CLinkCtrl.h"
#include "ui/DialogUnits.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QEventLoop>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>

CDialogEx::CDialogEx(const DialogTemplate &dialogTemplate, QWidget *parent)
    : QDialog(parent)
    , m_template(dialogTemplate)
{
    setWindowTitle(m_template.caption);
    setFont(TemplateFont());
}

QFont CDialogEx::TemplateFont() const
{
    QFont font(m_template.fontFamily);
    font.setPointSize(m_template.fontPointSize);
    return font;
}

void CDialogEx::CreateControls(const CustomControlFactory &makeCustom)
{
    const CDialogUnits units(TemplateFont());
    QWidget *previous = nullptr;
    QButtonGroup *radioGroup = nullptr;
    for (const ControlTemplate &control : std::as_const(m_template.controls)) {
        QWidget *widget = MakeControl(control, makeCustom);
        widget->setObjectName(QLatin1String(control.name));
        widget->setGeometry(units.ToPixels(control.units));
        if (control.disabled)
            widget->setEnabled(false);
        if (!control.tabStop)
            widget->setFocusPolicy(widget->focusPolicy() == Qt::NoFocus ? Qt::NoFocus : Qt::ClickFocus);
        else if (previous)
            setTabOrder(previous, widget);
        if (control.tabStop)
            previous = widget;

        // Radio buttons belong together from one that starts a group up to the
        // next control that starts one, as in any dialog.
        if (control.kind == ControlKind::RadioButton) {
            if (control.group || !radioGroup) {
                radioGroup = new QButtonGroup(this);
                radioGroup->setExclusive(true);
            }
            radioGroup->addButton(static_cast<QRadioButton *>(widget));
        } else if (control.group) {
            radioGroup = nullptr;
        }

        m_controls.insert(control.id, widget);
        m_placed.append({ widget, widget->geometry(), control.layout });
    }
    m_createdClientSize = units.ToPixels(m_template.units);
    resize(m_createdClientSize);
    if (!m_template.resizable)
        setFixedSize(m_createdClientSize);
    else // the percentages apply above the template's size, never below it
        setMinimumSize(m_createdClientSize);
}

QWidget *CDialogEx::MakeControl(const ControlTemplate &control, const CustomControlFactory &makeCustom)
{
    switch (control.kind) {
    case ControlKind::PushButton:
    case ControlKind::DefaultPushButton: {
        auto *button = new QPushButton(control.caption, this);
        button->setDefault(control.kind == ControlKind::DefaultPushButton);
        return button;
    }
    case ControlKind::EditBox:
        return new QLineEdit(control.caption, this);
    case ControlKind::StaticText: {
        auto *label = new QLabel(this);
        // Texts such as page addresses come from outside; never read as markup.
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        label->setText(control.caption);
        return label;
    }
    case ControlKind::StaticIcon: {
        // The caption names the icon resource; as on Windows, the icon keeps
        // its own size, whatever the control's.
        auto *label = new QLabel(this);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        const int size = style()->pixelMetric(QStyle::PM_LargeIconSize, nullptr, this);
        label->setPixmap(QIcon(QStringLiteral(":/lumbra/%1.png").arg(control.caption)).pixmap(size, size));
        return label;
    }
    case ControlKind::RadioButton:
        return new QRadioButton(control.caption, this);
    case ControlKind::CheckBox:
        return new QCheckBox(control.caption, this);
    case ControlKind::GroupBox:
        return new QGroupBox(control.caption, this);
    case ControlKind::Link: {
        auto *link = new CLinkCtrl(control.caption, this);
        for (const LinkInitData &linkData : std::as_const(m_template.links)) {
            if (linkData.id != control.id)
                continue;
            link->SetURL(linkData.url);
            link->SetURLPrefix(linkData.urlPrefix);
            link->setToolTip(
                linkData.tooltip.isEmpty() && linkData.fullTextTooltip ? link->Address() : linkData.tooltip);
        }
        return link;
    }
    case ControlKind::Custom:
        break;
    }
    QWidget *custom = makeCustom ? makeCustom(control) : nullptr;
    Q_ASSERT(custom);
    custom->setParent(this);
    return custom;
}

int CDialogEx::DoModal()
{
    // A dialog may be ended while it initialises (a request to quit that
    // comes while another window asks the user something); it is then not
    // shown at all.
    bool endedEarly = false;
    const QMetaObject::Connection early = connect(this, &QDialog::finished, this, [&endedEarly] { endedEarly = true; });
    OnInitDialog();
    disconnect(early);
    if (endedEarly)
        return result();
    if (parentWidget()) {
        // It blocks its owner, not the program's other main windows.
        if (windowModality() == Qt::NonModal)
            setWindowModality(Qt::WindowModal);
        return exec();
    }
    show();
    QEventLoop loop;
    connect(this, &QDialog::finished, &loop, &QEventLoop::exit);
    return loop.exec();
}

void CDialogEx::Create()
{
    OnInitDialog();
}

void CDialogEx::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    ApplyDynamicLayout();
}

void CDialogEx::ShowControlAlone(QWidget *control)
{
    if (m_alone)
        ShowAllControls();
    m_alone = control;
    for (const PlacedControl &placed : std::as_const(m_placed)) {
        if (placed.widget != control && !placed.widget->isHidden()) {
            m_hiddenForAlone.append(placed.widget);
            placed.widget->hide();
        }
    }
    ApplyDynamicLayout();
}

void CDialogEx::ShowAllControls()
{
    if (!m_alone)
        return;
    m_alone = nullptr;
    for (QWidget *widget : std::as_const(m_hiddenForAlone))
        widget->show();
    m_hiddenForAlone.clear();
    ApplyDynamicLayout();
}

void CDialogEx::ApplyDynamicLayout()
{
    if (m_alone) {
        m_alone->setGeometry(rect());
        return;
    }
    if (m_createdClientSize.isEmpty())
        return;
    const int dx = width() - m_createdClientSize.width();
    const int dy = height() - m_createdClientSize.height();
    for (const PlacedControl &placed : std::as_const(m_placed)) {
        const LayoutPercentages &p = placed.layout;
        QRect rect = placed.created;
        rect.translate(dx * p.moveX / 100, dy * p.moveY / 100);
        rect.setSize(rect.size() + QSize(dx * p.sizeX / 100, dy * p.sizeY / 100));
        placed.widget->setGeometry(rect);
    }
}
