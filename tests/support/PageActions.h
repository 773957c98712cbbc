// What tests do to a page the way a user would: open an address and wait for
// it, wait until it can take clicks, click in it.
#pragma once

#include "support/TestTimeouts.h"

#include <QByteArray>
#include <QPoint>
#include <QString>

class CEXPLORER1;

// The engine drops a click that comes before the page's first frames; a page
// with this script in its head names itself "ready" once they are there.
// Inline, so that pages built from it at start-up find it made.
inline const QByteArray kReadyScript("<script>window.addEventListener('load', function () {"
                                     "  requestAnimationFrame(function () {"
                                     "    requestAnimationFrame(function () { document.title = 'ready'; });"
                                     "  });"
                                     "});</script>");

// Opens address and waits for the page's DocumentComplete.
bool NavigateAndWait(CEXPLORER1 *browser, const QString &address, int timeoutMs = TestTimeout::kPageMs);
// For pages with kReadyScript: loaded and able to take clicks.
bool NavigateToReadyPage(CEXPLORER1 *browser, const QString &address);
// A left click at position of the page's view, where the engine takes input.
void ClickInPage(CEXPLORER1 *browser, const QPoint &position);
