// The floor the browser is measured against: the engine alone, one view on a
// named persistent profile like the browser's, showing the address given on
// the command line. Nothing else.
#include <QApplication>
#include <QDir>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <memory>

int main(int argc, char **argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    const QString dataHome = qEnvironmentVariable("XDG_DATA_HOME", QDir::homePath() + QStringLiteral("/.local/share"));
    const QString cacheHome = qEnvironmentVariable("XDG_CACHE_HOME", QDir::homePath() + QStringLiteral("/.cache"));

    int result = 0;
    {
        QWebEngineProfile profile(QStringLiteral("BareView"));
        profile.setPersistentStoragePath(dataHome + QStringLiteral("/BareView/engine"));
        profile.setCachePath(cacheHome + QStringLiteral("/BareView/engine"));
        QWebEngineView view;
        auto *page = new QWebEnginePage(&profile, &view);
        view.setPage(page);
        view.resize(1024, 700);
        view.show();
        if (argc > 1)
            view.setUrl(QUrl::fromUserInput(QString::fromLocal8Bit(argv[1])));
        result = application.exec();
        view.setPage(nullptr);
        delete page;
    }
    return result;
}
