#include "ui/CPageContextMenu.h"

#include "handoff/NewWindowAddress.h"

#include <QAction>
#include <QMenu>
#include <QWebEngineContextMenuRequest>
#include <QWebEngineView>

CPageContextMenu::CPageContextMenu(QWebEngineView *view, QObject *parent)
    : QObject(parent)
    , m_view(view)
{
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(view, &QWidget::customContextMenuRequested, this, &CPageContextMenu::Show);
}

void CPageContextMenu::Show(const QPoint &position)
{
    QWebEngineContextMenuRequest *request = m_view->lastContextMenuRequest();
    if (!request)
        return;
    if (m_menu)
        m_menu->close();
    QMenu *menu = m_view->createStandardContextMenu(); // deletes itself when closed
    QWebEnginePage *page = m_view->page();

    // There are no tabs, the engine opens no window itself, and a page's
    // source has no window to be shown in.
    for (QWebEnginePage::WebAction action :
        { QWebEnginePage::OpenLinkInNewTab, QWebEnginePage::OpenLinkInNewBackgroundTab, QWebEnginePage::ViewSource })
        menu->removeAction(page->action(action));

    QAction *engineNewWindow = page->action(QWebEnginePage::OpenLinkInNewWindow);
    if (menu->actions().contains(engineNewWindow)) {
        const QUrl link = request->linkUrl();
        auto *newWindow = new QAction(engineNewWindow->text(), menu);
        // Only a web page opens in a new window, as for a link's own request.
        newWindow->setEnabled(!link.isEmpty() && IsAddressForNewWindow(link));
        connect(newWindow, &QAction::triggered, this, [this, link] { emit OpenLinkInNewWindow(link.toString()); });
        menu->insertAction(engineNewWindow, newWindow);
        menu->removeAction(engineNewWindow);
    }

    // A separator right after the one the removals may have left is not
    // shown by the menu, so the end always has one line only.
    menu->addSeparator();
    connect(menu->addAction(QStringLiteral("打印...")), &QAction::triggered, this, &CPageContextMenu::PrintRequested);
    connect(menu->addAction(QStringLiteral("查找...")), &QAction::triggered, this, &CPageContextMenu::FindRequested);
    m_menu = menu;
    menu->popup(m_view->mapToGlobal(position));
}
