#include "app/EngineSwitches.h"

#include <QtGlobal>

namespace {

const char *const kEngineArgumentsMarker = "--webEngineArgs";
const char *const kEngineSwitchesVariable = "QTWEBENGINE_CHROMIUM_FLAGS";

} // namespace

QByteArrayList EngineSwitches()
{
    // Windows of one site share one page process, as they do when a page
    // opens them in other browsers: each further window of a site costs its
    // page, not a whole process, and opens without starting one. Sites stay
    // apart from each other as before.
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
