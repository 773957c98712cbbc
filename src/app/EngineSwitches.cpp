#include "app/EngineSwitches.h"

#include <QtGlobal>

namespace {

const char *const kEngineArgumentsMarker = "--webEngineArgs";
const char *const kEngineSwitchesVariable = "QTWEBENGINE_CHROMIUM_FLAGS";

} // namespace

QByteArrayList EngineSwitches()
{
    // Windows of one site share one page process. The engine would start a
    // process for every window, since each of ours opens on its own page
    // rather than as the page's child: with this, a further window of a site
    // costs its page, not a process, and opens without waiting for one to
    // start. Different sites still never share a process; a page process
    // that fails takes the windows of its site with it.
    return { QByteArrayLiteral("--process-per-site") };
}

QByteArrayList ArgumentsWithEngineSwitches(const QByteArrayList &arguments)
{
    if (qEnvironmentVariableIsSet(kEngineSwitchesVariable)) {
        QByteArray value = qgetenv(kEngineSwitchesVariable);
        const QByteArrayList present = value.simplified().split(' ');
        for (const QByteArray &engineSwitch : EngineSwitches()) {
            if (present.contains(engineSwitch))
                continue;
            if (!value.trimmed().isEmpty())
                value += ' ';
            value += engineSwitch;
        }
        qputenv(kEngineSwitchesVariable, value);
        return arguments;
    }
    QByteArrayList result = arguments;
    const qsizetype marker = result.indexOf(kEngineArgumentsMarker);
    const QByteArrayList present = marker < 0 ? QByteArrayList() : result.mid(marker + 1);
    if (marker < 0)
        result.append(kEngineArgumentsMarker);
    for (const QByteArray &engineSwitch : EngineSwitches()) {
        if (!present.contains(engineSwitch))
            result.append(engineSwitch);
    }
    return result;
}
