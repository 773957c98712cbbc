// A page's new window as the user meets it: a click opens it in a new instance
// of the real program, which continues the session; quick clicks each get a
// window of their own; a page cannot open windows on its own; and the program
// started by hand with the switch opens the address left in the hand-off file.
#include "browser/CBrowserPage.h"
#include "browser/CCookieJournal.h"
#include "browser/CEXPLORER1.h"
#include "handoff/HandoffFile.h"
#include "handoff/HandoffPacket.h"
#include "support/EngineTestFixture.h"
#include "support/LumbraProcess.h"
#include "support/TestHttpServer.h"
#include "ui/CLumbraDlg.h"
#include "ui/MainDialogTemplate.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <memory>

namespace {

const QByteArray kWizardDone("[Settings]\nSetupWizard=true\n");
// The engine drops a click that comes before the page's first frames; a page
// with links to click names itself "ready" once they are there.
const QByteArray kReadyScript("<script>window.onload = function () {"
                              "  requestAnimationFrame(function () {"
                              "    requestAnimationFrame(function () { document.title = 'ready'; });"
                              "  });"
                              "};</script>");

} // namespace

class TestNewWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void linkClickOpensPageInNewInstanceWithSession();
    void quickClicksEachOpenTheirOwnAddress();
    void pageCannotOpenWindowsOnItsOwn();
    void clickOpensOneWindowNotMany();
    void startedByHandOpensHandoffAddress_data();
    void startedByHandOpensHandoffAddress();
    void handedOverCookiesKeepTheirScope();

private:
    bool LoadInDialog(const QString &path);
    // For pages with kReadyScript: loaded and able to take clicks.
    bool LoadReadyPage(const QString &path);
    void ClickAt(const QPoint &position);
    QStringList PacketFiles() const;
    static QStringList CommandLineOf(qint64 pid);

    std::unique_ptr<CLumbraProcess> m_instances; // finds and ends the instances the window starts
    std::unique_ptr<CEngineTestFixture> m_engine;
    std::unique_ptr<CLumbraDlg> m_dialog;
    CTestHttpServer m_server;
    QString m_program;
};

void TestNewWindow::initTestCase()
{
    QVERIFY(m_server.listen());
    m_instances = std::make_unique<CLumbraProcess>();
    QVERIFY(m_instances->isValid());
    // The instances run as the user's windows do, in the same folders as the
    // window that starts them: this test's.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_instances->runtimeDir()));
    m_engine = std::make_unique<CEngineTestFixture>();
    // The user has been through the first-use wizard, so no instance waits in it.
    m_engine->WriteConfigText(kWizardDone);

    // The running executable here is the test; the window starts the real
    // program instead, through a script that marks it so that it can be
    // found and ended.
    m_program = m_instances->rootDir() + QStringLiteral("/lumbra-marked");
    QFile script(m_program);
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write(
        QStringLiteral("#!/bin/sh\nexport LUMBRA_TEST_RUN='%1'\nexec '%2' \"$@\"\n")
            .arg(m_instances->environment().value(QStringLiteral("LUMBRA_TEST_RUN")), QStringLiteral(LUMBRA_EXECUTABLE))
            .toUtf8());
    script.close();
    QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

void TestNewWindow::cleanupTestCase()
{
    m_dialog.reset();
    m_engine.reset();
    m_instances.reset();
}

void TestNewWindow::init()
{
    QFile::remove(HandoffFilePath());
    m_dialog = std::make_unique<CLumbraDlg>(m_engine->Profile(), QString());
    m_dialog->Launcher().SetExecutable(m_program);
    m_dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_dialog.get()));
}

void TestNewWindow::cleanup()
{
    m_dialog.reset();
    m_instances->stopAll();
    QVERIFY2(m_instances->descendantProcesses().isEmpty(), "no instance outlives the test");
    m_server.clear();
}

bool TestNewWindow::LoadInDialog(const QString &path)
{
    QSignalSpy complete(m_dialog->Browser(), &CEXPLORER1::DocumentComplete);
    m_dialog->Browser()->Navigate(m_server.url(path).toString());
    return complete.wait(20000);
}

bool TestNewWindow::LoadReadyPage(const QString &path)
{
    QSignalSpy title(m_dialog->Browser(), &CEXPLORER1::TitleChange);
    if (!LoadInDialog(path))
        return false;
    return QTest::qWaitFor(
        [&] { return !title.isEmpty() && title.last().at(0).toString() == QLatin1String("ready"); }, 20000);
}

void TestNewWindow::ClickAt(const QPoint &position)
{
    QWebEngineView *view = m_dialog->Browser()->View();
    QWidget *input = view->focusProxy() ? view->focusProxy() : view;
    QTest::mouseClick(input, Qt::LeftButton, {}, position);
}

QStringList TestNewWindow::PacketFiles() const
{
    return QDir(HandoffPacketFolderPath()).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

QStringList TestNewWindow::CommandLineOf(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList arguments;
    for (const QByteArray &argument : file.readAll().split('\0'))
        arguments.append(QString::fromLocal8Bit(argument));
    if (!arguments.isEmpty() && arguments.last().isEmpty())
        arguments.removeLast();
    return arguments;
}

void TestNewWindow::linkClickOpensPageInNewInstanceWithSession()
{
    const CHttpHeaderList cookies
        = { { "Set-Cookie", "session=s1; Path=/" }, { "Set-Cookie", "keep=p1; Path=/; Max-Age=86400" } };
    m_server.setPage(QStringLiteral("/start"),
        QByteArray("<html><head><title>起点</title>") + kReadyScript
            + QByteArray("</head><body style='margin:0'>"
                         "<a target='_blank' href='/opened?a=1&amp;b=%E4%B8%AD' "
                         "style='display:block;width:100%;height:100vh'>打开</a></body></html>"),
        "text/html; charset=utf-8", cookies);
    m_server.setPage(QStringLiteral("/opened"), QByteArray("<title>新窗口</title>"));
    QVERIFY(LoadReadyPage(QStringLiteral("/start")));
    const QString startTitle = m_dialog->windowTitle();
    QSignalSpy newWindow(m_dialog->Browser(), &CEXPLORER1::NewWindow3);

    ClickAt(QPoint(40, 40));
    QVERIFY2(m_server.waitForRequest(QStringLiteral("/opened"), 60000), "the new instance opens the link");

    // The new instance's very first request goes out with the session.
    const CRecordedRequest first = m_server.requestsFor(QStringLiteral("/opened")).first();
    QCOMPARE(first.target, QStringLiteral("/opened?a=1&b=%E4%B8%AD"));
    QCOMPARE(first.cookies.value(QStringLiteral("session")), QStringLiteral("s1"));
    QCOMPARE(first.cookies.value(QStringLiteral("keep")), QStringLiteral("p1"));

    const QList<qint64> instances = m_instances->runningInstances();
    QCOMPARE(instances.size(), 1);
    QCOMPARE(CommandLineOf(instances.first()).mid(1), QStringList { QStringLiteral("-NewWindowFromTemp") });
    QCOMPARE(ReadHandoffUrl(), m_server.url(QStringLiteral("/opened?a=1&b=%E4%B8%AD")).toString());
    QVERIFY2(PacketFiles().isEmpty(), "the instance took its packet");

    // The window that asked stays as it was, and opened nothing itself.
    QCOMPARE(newWindow.size(), 1);
    QCOMPARE(m_dialog->Browser()->LocationURL(), m_server.url(QStringLiteral("/start")).toString());
    QCOMPARE(m_dialog->windowTitle(), startTitle);
    QCOMPARE(m_dialog->GetDlgItem<QLabel>(IDC_STATUS)->text(), QStringLiteral("完成。"));
    QCOMPARE(m_server.countFor(QStringLiteral("/opened")), 1);
    for (QWidget *window : QApplication::topLevelWidgets())
        QVERIFY(window == m_dialog.get() || !window->isVisible());

    // The program started by hand with the switch opens the same address again.
    CLumbraProcess byHand;
    byHand.setEnvironmentVariable(QStringLiteral("XDG_CONFIG_HOME"), qEnvironmentVariable("XDG_CONFIG_HOME"));
    QVERIFY(byHand.start({ QStringLiteral("-NewWindowFromTemp") }));
    QVERIFY2(m_server.waitForRequestCount(QStringLiteral("/opened"), 2, 60000), byHand.output().constData());
    QVERIFY2(m_instances->runningInstances().size() == 1, "the first new window keeps running");
}

void TestNewWindow::quickClicksEachOpenTheirOwnAddress()
{
    constexpr int count = 5;
    QByteArray page("<html><head>" + kReadyScript + "</head><body style='margin:0'>");
    for (int i = 1; i <= count; ++i) {
        m_server.setPage(QStringLiteral("/w%1").arg(i), QByteArray("<p>") + QByteArray::number(i) + "</p>");
        page += "<a target='_blank' href='/w" + QByteArray::number(i)
            + "' style='display:block;width:100%;height:50px'>" + QByteArray::number(i) + "</a>";
    }
    m_server.setPage(QStringLiteral("/five"), page + "</body></html>");
    QVERIFY(LoadReadyPage(QStringLiteral("/five")));
    QSignalSpy newWindow(m_dialog->Browser(), &CEXPLORER1::NewWindow3);

    // All five are asked for before the first new instance can have started.
    for (int i = 0; i < count; ++i)
        ClickAt(QPoint(40, 25 + 50 * i));
    QTRY_COMPARE_WITH_TIMEOUT(newWindow.size(), count, 20000);

    for (int i = 1; i <= count; ++i)
        QVERIFY2(m_server.waitForRequest(QStringLiteral("/w%1").arg(i), 90000), qPrintable(QString::number(i)));
    QTRY_COMPARE_WITH_TIMEOUT(m_instances->runningInstances().size(), count, 30000);
    for (int i = 1; i <= count; ++i)
        QCOMPARE(m_server.countFor(QStringLiteral("/w%1").arg(i)), 1);
    QTRY_VERIFY(PacketFiles().isEmpty());
}

void TestNewWindow::pageCannotOpenWindowsOnItsOwn()
{
    m_server.setPage(QStringLiteral("/popups"),
        QByteArray("<html><body><script>window.onload = function () {"
                   "  for (var i = 0; i < 20; ++i) window.open('/popup' + i);"
                   "};</script>弹出</body></html>"));
    QSignalSpy newWindow(m_dialog->Browser(), &CEXPLORER1::NewWindow3);
    QVERIFY(LoadInDialog(QStringLiteral("/popups")));
    QTRY_COMPARE_WITH_TIMEOUT(newWindow.size(), 20, 20000);

    QCOMPARE(m_dialog->GetDlgItem<QLabel>(IDC_STATUS)->text(), QStringLiteral("已阻止弹出窗口。"));
    QVERIFY(!QFileInfo::exists(HandoffFilePath()));
    QVERIFY(PacketFiles().isEmpty());
    // Long enough for a started program to have shown itself.
    QTest::qWait(1500);
    QVERIFY(m_instances->descendantProcesses().isEmpty());
    for (int i = 0; i < 20; ++i)
        QCOMPARE(m_server.countFor(QStringLiteral("/popup%1").arg(i)), 0);
    QCOMPARE(m_dialog->Browser()->LocationURL(), m_server.url(QStringLiteral("/popups")).toString());
}

void TestNewWindow::clickOpensOneWindowNotMany()
{
    // A click allows one window; the rest of the loop is the page's own doing.
    m_server.setPage(QStringLiteral("/many"),
        QByteArray("<html><head>" + kReadyScript
            + "</head><body style='margin:0'>"
              "<div onclick=\"for (var i = 0; i < 10; ++i) window.open('/many' + i);\" "
              "style='width:100%;height:100vh'>点我</div></body></html>"));
    for (int i = 0; i < 10; ++i)
        m_server.setPage(QStringLiteral("/many%1").arg(i), QByteArray("<p>many</p>"));
    QVERIFY(LoadReadyPage(QStringLiteral("/many")));
    QSignalSpy newWindow(m_dialog->Browser(), &CEXPLORER1::NewWindow3);
    ClickAt(QPoint(40, 40));
    QTRY_COMPARE_WITH_TIMEOUT(newWindow.size(), 10, 20000);

    QVERIFY(m_server.waitForRequest(QStringLiteral("/many0"), 60000));
    QCOMPARE(m_dialog->GetDlgItem<QLabel>(IDC_STATUS)->text(), QStringLiteral("已阻止弹出窗口。"));
    QTRY_COMPARE_WITH_TIMEOUT(m_instances->runningInstances().size(), 1, 30000);
    QTest::qWait(1500);
    QCOMPARE(m_instances->runningInstances().size(), 1);
    for (int i = 1; i < 10; ++i)
        QCOMPARE(m_server.countFor(QStringLiteral("/many%1").arg(i)), 0);
}

void TestNewWindow::startedByHandOpensHandoffAddress_data()
{
    QTest::addColumn<QByteArray>("handoffFile"); // null: none
    QTest::addColumn<bool>("homePageSet");
    QTest::addColumn<QStringList>("arguments"); // %1 stands for the server
    QTest::addColumn<QString>("expected");
    const QStringList handoffOnly = { QStringLiteral("-NewWindowFromTemp") };
    const QStringList urlAndHandoff
        = { QStringLiteral("-url"), QStringLiteral("%1/by-url"), QStringLiteral("-NewWindowFromTemp") };
    const QByteArray fileWithAddress("[NewWindow]\nurl=%1/from-file\n");
    QTest::newRow("file address") << fileWithAddress << true << handoffOnly << "/from-file";
    QTest::newRow("file address before -url") << fileWithAddress << true << urlAndHandoff << "/from-file";
    QTest::newRow("no file: -url") << QByteArray() << true << urlAndHandoff << "/by-url";
    QTest::newRow("no file: home page") << QByteArray() << true << handoffOnly << "/home";
    QTest::newRow("empty address: -url") << QByteArray("[NewWindow]\nurl=\n") << true << urlAndHandoff << "/by-url";
    QTest::newRow("switch twice") << fileWithAddress << false
                                  << QStringList { "-NewWindowFromTemp", "-NewWindowFromTemp" } << "/from-file";
}

void TestNewWindow::startedByHandOpensHandoffAddress()
{
    QFETCH(QByteArray, handoffFile);
    QFETCH(bool, homePageSet);
    QFETCH(QStringList, arguments);
    QFETCH(QString, expected);
    QString server = m_server.url(QStringLiteral("/")).toString();
    server.chop(1);
    for (const char *path : { "/from-file", "/by-url", "/home" })
        m_server.setPage(QString::fromLatin1(path), QByteArray("<p>") + path + "</p>");

    CLumbraProcess lumbra;
    QDir().mkpath(lumbra.settingsFolder());
    if (!handoffFile.isNull()) {
        QFile file(lumbra.settingsFolder() + QStringLiteral("/temp"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(handoffFile.replace("%1", server.toUtf8()));
    }
    QFile config(lumbra.configFile());
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.write(kWizardDone);
    if (homePageSet)
        config.write("HomePage=" + server.toUtf8() + "/home\n");
    config.close();
    for (QString &argument : arguments)
        argument.replace(QStringLiteral("%1"), server);
    QVERIFY(lumbra.start(arguments));
    QVERIFY2(m_server.waitForRequest(expected, 60000), lumbra.output().constData());
    QCOMPARE(m_server.requests().size(), 1);
}

void TestNewWindow::handedOverCookiesKeepTheirScope()
{
    // *.localhost is the loopback to the engine: hosts with a shared domain.
    const int port = m_server.port();
    const auto at = [port](const char *host, const char *path) {
        return QStringLiteral("http://%1:%2%3").arg(QLatin1String(host)).arg(port).arg(QLatin1String(path));
    };
    m_server.setPage(QStringLiteral("/set"), QByteArray("<p>set</p>"), "text/html",
        { { "Set-Cookie", "hostOnly=h; Path=/" }, { "Set-Cookie", "wide=w; Domain=shop.localhost; Path=/" },
            { "Set-Cookie", "narrow=n; Path=/only" }, { "Set-Cookie", "gone=old; Path=/" } });
    m_server.setPage(QStringLiteral("/unset"), QByteArray("<p>unset</p>"), "text/html",
        { { "Set-Cookie", "gone=; Path=/; Max-Age=0" } });
    m_server.setPage(QStringLiteral("/check"), QByteArray("<p>check</p>"));
    QSignalSpy complete(m_dialog->Browser(), &CEXPLORER1::DocumentComplete);
    m_dialog->Browser()->Navigate(at("app.shop.localhost", "/set"));
    QVERIFY(complete.wait(20000));
    m_dialog->Browser()->Navigate(at("app.shop.localhost", "/unset"));
    QVERIFY(complete.wait(20000));
    QTest::qWait(200);
    const QByteArray snapshot = CCookieJournal::Of(m_engine->Profile())->Snapshot();

    // Another process's store, which still has the cookie the page removed.
    QWebEngineProfile other;
    other.cookieStore()->setCookie(QNetworkCookie("gone", "stale"), QUrl(at("app.shop.localhost", "/")));
    CCookieJournal::Restore(&other, snapshot);
    {
        CEXPLORER1 browser(&other);
        QSignalSpy loaded(&browser, &CEXPLORER1::DocumentComplete);
        m_server.clear();
        for (const char *host : { "app.shop.localhost", "other.shop.localhost" }) {
            browser.Navigate(at(host, "/check"));
            QVERIFY(loaded.wait(20000));
        }
    }
    const QList<CRecordedRequest> checks = m_server.requestsFor(QStringLiteral("/check"));
    QCOMPARE(checks.size(), 2);
    QCOMPARE(checks[0].cookies, (QMap<QString, QString> { { "hostOnly", "h" }, { "wide", "w" } }));
    QCOMPARE(checks[1].cookies, (QMap<QString, QString> { { "wide", "w" } }));
}

QTEST_MAIN(TestNewWindow)
#include "tst_newwindow.moc"
