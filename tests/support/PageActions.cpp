#include "support/PageActions.h"

#include "browser/CEXPLORER1.h"

#include <QSignalSpy>
#include <QTest>
#include <QWebEngineView>

bool NavigateAndWait(CEXPLORER1 *browser, const QString &address, int timeoutMs)
{
    QSignalSpy complete(browser, &CEXPLORER1::DocumentComplete);
    browser->Navigate(address);
    return complete.wait(timeoutMs);
}

bool NavigateToReadyPage(CEXPLORER1 *browser, const QString &address)
{
    QSignalSpy title(browser, &CEXPLORER1::TitleChange);
    if (!NavigateAndWait(browser, address))
        return false;
    return QTest::qWaitFor([&] { return !title.isEmpty() && title.last().at(0).toString() == QLatin1String("ready"); },
        TestTimeout::kPageMs);
}

void ClickInPage(CEXPLORER1 *browser, const QPoint &position)
{
    QWebEngineView *view = browser->View();
    QWidget *input = view->focusProxy() ? view->focusProxy() : view;
    QTest::mouseClick(input, Qt::LeftButton, {}, position);
}
