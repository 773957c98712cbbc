#include "app/CLumbraApp.h"
#include "app/ChineseInterface.h"
#include "app/CommandLine.h"
#include "app/TerminationSignals.h"

#include <Version.h>

#include <QApplication>
#include <QStringList>

#include <cstdio>

namespace {

QStringList ArgumentsWithoutProgram(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

} // namespace

int main(int argc, char **argv)
{
    // Decided before any window or engine exists, so that --help and
    // --version work without a display.
    const QString argumentText = ArgumentText(ArgumentsWithoutProgram(argc, argv));
    const CommandLineOptions options = ParseCommandLine(argumentText);
    if (options.showHelp || options.showVersion) {
        const QString text = options.showHelp
            ? CommandLineHelpText()
            : QStringLiteral("伦布拉 (Lumbra) %1\n").arg(QStringLiteral(LUMBRA_VERSION));
        std::fputs(text.toLocal8Bit().constData(), stdout);
        return 0;
    }

    // A start that hands its window to the running instance ends here,
    // before it connects to the display or loads the engine's graphics,
    // which would cost it more than all the rest.
    CLumbraApp lumbra(argumentText);
    if (!lumbra.ClaimRunningInstance())
        return lumbra.ExitCode();

    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Lumbra"));
    QApplication::setOrganizationName(QStringLiteral("Corvane"));
    QApplication::setApplicationVersion(QStringLiteral(LUMBRA_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("lumbra"));
    UseChineseInterface();
    // The last main window ends the program, not the last window: a settings
    // window left open must not keep it alive, nor end it early.
    QApplication::setQuitOnLastWindowClosed(false);

    CTerminationSignals terminationSignals;
    QObject::connect(&terminationSignals, &CTerminationSignals::Received, &lumbra, &CLumbraApp::CloseRequested);
    lumbra.InitInstance();
    return lumbra.ExitCode();
}
