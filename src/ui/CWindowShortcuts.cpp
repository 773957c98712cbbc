#include "ui/CWindowShortcuts.h"

#include "browser/CEXPLORER1.h"
#include "browser/CPageInputWatcher.h"
#include "browser/CPageZoom.h"
#include "handoff/NewWindowAddress.h"
#include "ui/CFindDialog.h"
#include "ui/CFullScreen.h"
#include "ui/CLumbraDlg.h"
#include "ui/CPageContextMenu.h"
#include "ui/CPagePrinter.h"
#include "ui/MainDialogTemplate.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QShortcut>
#include <QUrl>
#include <QWebEngineView>

CWindowShortcuts::CWindowShortcuts(CLumbraDlg *window)
    : QObject(window)
    , m_window(window)
    , m_address(window->GetDlgItem<QLineEdit>(IDC_ADDRESS))
    , m_search(window->GetDlgItem<QLineEdit>(IDC_SEARCH_TEXT))
    , m_find(new CFindDialog(window->Browser(), window))
    , m_printer(new CPagePrinter(window->Browser(), window))
    , m_zoom(new CPageZoom(window->Browser(), this))
    , m_fullScreen(new CFullScreen(window, window->Browser()))
    , m_contextMenu(new CPageContextMenu(window->Browser()->View(), this))
{
    // The keys do what the buttons do, status text included.
    AddShortcut({ Qt::Key_F5, Qt::CTRL | Qt::Key_R }, [this] { ClickButton(IDC_REFRESH); });
    AddShortcut({ Qt::ALT | Qt::Key_Left, Qt::Key_Back }, [this] { ClickButton(IDC_BACK); });
    AddShortcut({ Qt::ALT | Qt::Key_Right, Qt::Key_Forward }, [this] { ClickButton(IDC_FORWARD); });
    AddShortcut({ Qt::CTRL | Qt::Key_L, Qt::ALT | Qt::Key_D, Qt::Key_F6 }, [this] { FocusBox(IDC_ADDRESS); });
    AddShortcut({ Qt::CTRL | Qt::Key_K, Qt::CTRL | Qt::Key_E }, [this] { FocusBox(IDC_SEARCH_TEXT); });
    AddShortcut({ Qt::CTRL | Qt::Key_F }, [this] { m_find->Open(); });
    AddShortcut(
        { Qt::Key_F3 }, [this] { m_find->FindAgain(false); }, true);
    AddShortcut(
        { Qt::SHIFT | Qt::Key_F3 }, [this] { m_find->FindAgain(true); }, true);
    AddShortcut({ Qt::CTRL | Qt::Key_P }, [this] { m_printer->OpenPrintDialog(); });
    AddShortcut(
        { Qt::CTRL | Qt::Key_Plus, Qt::CTRL | Qt::Key_Equal, Qt::CTRL | Qt::SHIFT | Qt::Key_Equal },
        [this] { m_zoom->ZoomIn(); }, true);
    AddShortcut(
        { Qt::CTRL | Qt::Key_Minus, Qt::CTRL | Qt::SHIFT | Qt::Key_Underscore }, [this] { m_zoom->ZoomOut(); }, true);
    AddShortcut({ Qt::CTRL | Qt::Key_0 }, [this] { m_zoom->ResetZoom(); });
    AddShortcut({ Qt::CTRL | Qt::Key_N }, [this] { OpenInNewWindow(m_window->Browser()->LocationURL()); });
    AddShortcut({ Qt::CTRL | Qt::Key_W }, [this] { m_window->close(); });
    AddShortcut({ Qt::Key_F11 }, [this] { m_fullScreen->Toggle(); });

    connect(m_printer, &CPagePrinter::StatusText, window, &CLumbraDlg::SetStatusText);
    connect(m_contextMenu, &CPageContextMenu::OpenLinkInNewWindow, this, &CWindowShortcuts::OpenInNewWindow);
    connect(m_contextMenu, &CPageContextMenu::PrintRequested, m_printer, &CPagePrinter::OpenPrintDialog);
    connect(m_contextMenu, &CPageContextMenu::FindRequested, m_find, &CFindDialog::Open);

    // Esc in the page leaves full screen, and there the page never sees it,
    // so that no page can keep the user in full screen. Otherwise it stops
    // loading, as 停止 does, and the page has it too: the engine keeps every
    // Esc for itself, so the window could not wait for one the page left.
    new CPageInputWatcher(
        window->Browser()->View(),
        [this](QEvent *event) {
            if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent *>(event)->key() != Qt::Key_Escape)
                return false;
            if (m_fullScreen->Leave())
                return true;
            ClickButton(IDC_STOP);
            return false;
        },
        this);
    // Esc elsewhere in the window (a key no box took) leaves full screen;
    // the mouse's back and forward buttons outside the page (the engine has
    // them inside).
    window->installEventFilter(this);
    m_address->installEventFilter(this);
    m_search->installEventFilter(this);
}

void CWindowShortcuts::AddShortcut(const QList<QKeySequence> &keys, const std::function<void()> &action, bool repeats)
{
    for (const QKeySequence &key : keys) {
        auto *shortcut = new QShortcut(key, m_window);
        shortcut->setContext(Qt::WindowShortcut);
        // Held down, only a key that steps through something repeats (F3
        // through the matches, Ctrl+Plus through the zoom steps); a held
        // Ctrl+N opens one window.
        shortcut->setAutoRepeat(repeats);
        connect(shortcut, &QShortcut::activated, this, action);
        m_keys.append(key);
    }
}

void CWindowShortcuts::ClickButton(int id)
{
    m_window->GetDlgItem<QPushButton>(id)->click();
}

void CWindowShortcuts::FocusBox(int id)
{
    auto *box = m_window->GetDlgItem<QLineEdit>(id);
    box->setFocus(Qt::ShortcutFocusReason);
    box->selectAll();
}

void CWindowShortcuts::OpenInNewWindow(const QString &url)
{
    // A page that is not a web page (the start page, a local file) does not
    // travel to another window; the new window opens the home page.
    const QString address = IsAddressForNewWindow(QUrl(url)) ? url : QString();
    m_window->Launcher().StartNewInstance(
        { address, QRect(m_window->pos(), m_window->size()), m_window->isMaximized() });
}

bool CWindowShortcuts::IsWindowKey(const QKeyEvent *event) const
{
    const QKeySequence key(event->keyCombination());
    const QKeySequence withoutKeypad(QKeyCombination(event->modifiers() & ~Qt::KeypadModifier, Qt::Key(event->key())));
    return m_keys.contains(key) || m_keys.contains(withoutKeypad);
}

bool CWindowShortcuts::eventFilter(QObject *watched, QEvent *event)
{

    const bool inBox = watched == m_address || watched == m_search;
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // A box would take some of the window's keys as editing keys of its
        // own (Ctrl+K, Ctrl+E on some systems); the window's keys win there.
        // Its real editing keys (Ctrl+A, Ctrl+Z, Home, End) are none of them.
        if (inBox && IsWindowKey(static_cast<QKeyEvent *>(event))) {
            event->ignore();
            return true;
        }
        break;
    case QEvent::KeyPress:
        if (static_cast<QKeyEvent *>(event)->key() != Qt::Key_Escape)
            break;
        if (watched == m_window)
            return m_fullScreen->Leave();
        break;
    case QEvent::MouseButtonPress: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::BackButton || mouse->button() == Qt::ForwardButton) {
            ClickButton(mouse->button() == Qt::BackButton ? IDC_BACK : IDC_FORWARD);
            return true;
        }
        break;
    }
    case QEvent::FocusIn:
        // A click that puts the focus into the address box selects its
        // whole text, ready to be typed over; a drag selects what it covers.
        if (watched == m_address && static_cast<QFocusEvent *>(event)->reason() == Qt::MouseFocusReason)
            m_selectOnRelease = true;
        break;
    case QEvent::MouseButtonRelease:
        if (watched == m_address && m_selectOnRelease) {
            m_selectOnRelease = false;
            if (!m_address->hasSelectedText())
                m_address->selectAll();
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
