#include "platform/SystemHomePage.h"

QUrl SystemHomePageUrl()
{
    // Served from the program's resources; the engine reads qrc: natively.
    return QUrl(QStringLiteral("qrc:/lumbra/start.html"));
}
