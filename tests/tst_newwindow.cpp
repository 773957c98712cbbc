// A page's new window as the user meets it: a click starts the real program,
// which hands the window to the running instance (here, this test), so the
// new window shares everything its opener has; quick clicks each get a window
// of their own; a page cannot open windows on its own; and the program
// started by hand with the switch opens the address left in the hand-off file.
#include "app/CLumbraApp.h"
#include "browser/CBrowserPage.h"
#include "browser/CEXPLORER1.h"
#include "handoff/HandoffFile.h"
#include "handoff/HandoffPacket.h"
#include "support/EngineTestFixture.h"
#include "support/LumbraProcess.h"
#include "support/PageActions.h"
#include "support/RunningInstanceFixture.h"
#include "support/TestHttpServer.h"
#include "ui/CLumbraDlg.h"
#include "ui/MainDialogTemplate.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <memory>

namespace {

const QByteArray kWizardDone("[Settings]\nSetupWizard=true\n");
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
    void closingOneWindowLeavesTheOthers();

private:
    bool LoadInDialog(const QString &path);
    // For pages with kReadyScript: loaded and able to take clicks.
    bool LoadReadyPage(const QString &path);
    void ClickAt(const QPoint &position);
    QStringList PacketFiles() const;
    QList<CLumbraDlg *> HandedWindows() const { return m_instance->HandedWindows(); }

    // This test is the running instance that the started processes hand
    // their windows to.
    std::unique_ptr<CRunningInstanceFixture> m_instance;
    CLumbraDlg *m_dialog = nullptr;
    CTestHttpServer m_server;
};

void TestNewWindow::initTestCase()
{
    QVERIFY(m_server.listen());
    m_instance = std::make_unique<CRunningInstanceFixture>();
    QVERIFY(m_instance->IsValid());
    // The user has been through the first-use wizard, so no instance waits in it.
    m_instance->Engine().WriteConfigText(kWizardDone);
}

void TestNewWindow::cleanupTestCase()
{
    m_instance.reset();
}

void TestNewWindow::init()
{
    QFile::remove(HandoffFilePath());
    QVERIFY(m_instance->Start());
    QCOMPARE(m_instance->App()->Windows().size(), 1);
    m_dialog = m_instance->FirstWindow();
    QVERIFY(QTest::qWaitForWindowExposed(m_dialog));
}

void TestNewWindow::cleanup()
{
    m_instance->Stop();
    m_dialog = nullptr;
    QVERIFY2(m_instance->Processes().descendantProcesses().isEmpty(), "no instance outlives the test");
    m_server.clear();
}

bool TestNewWindow::LoadInDialog(const QString &path)
{
    return NavigateAndWait(m_dialog->Browser(), m_server.url(path).toString());
}

bool TestNewWindow::LoadReadyPage(const QString &path)
{
    return NavigateToReadyPage(m_dialog->Browser(), m_server.url(path).toString());
}

void TestNewWindow::ClickAt(const QPoint &position)
{
    ClickInPage(m_dialog->Browser(), position);
}

QStringList TestNewWindow::PacketFiles() const
{
    return QDir(HandoffPacketFolderPath()).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

void TestNewWindow::linkClickOpensPageInNewInstanceWithSession()
{
    const CHttpHeaderList cookies
        = { { "Set-Cookie", "session=s1; Path=/" }, { "Set-Cookie", "keep=p1; Path=/; Max-Age=86400" } };
    // The opener keeps something in the site's storage; the new window reads
    // it and keeps something of its own.
    m_server.setPage(QStringLiteral("/start"),
        QByteArray("<html><head><title>起点</title><script>localStorage.setItem('ka', 'va');</script>") + kReadyScript
            + QByteArray("</head><body style='margin:0'>"
                         "<a target='_blank' href='/opened?a=1&amp;b=%E4%B8%AD' "
                         "style='display:block;width:100%;height:100vh'>打开</a></body></html>"),
        "text/html; charset=utf-8", cookies);
    m_server.setPage(QStringLiteral("/opened"),
        QByteArray("<title>新窗口</title><script>localStorage.setItem('kb', 'vb');"
                   "fetch('/seen?ka=' + localStorage.getItem('ka'));</script>"));
    m_server.setPage(QStringLiteral("/seen"), QByteArray("ok"), "text/plain");
    m_server.setPage(QStringLiteral("/later"),
        QByteArray("<script>fetch('/seen-later?kb=' + localStorage.getItem('kb'));</script>"));
    m_server.setPage(QStringLiteral("/seen-later"), QByteArray("ok"), "text/plain");
    QVERIFY(LoadReadyPage(QStringLiteral("/start")));
    const QString startTitle = m_dialog->windowTitle();
    QSignalSpy newWindow(m_dialog->Browser(), &CEXPLORER1::NewWindow3);
    QSignalSpy opened(m_instance->App(), &CLumbraApp::WindowOpened);

    ClickAt(QPoint(40, 40));
    QVERIFY2(m_server.waitForRequest(QStringLiteral("/opened"), 60000), "the new window opens the link");

    // The new window's very first request goes out with the session.
    const CRecordedRequest first = m_server.requestsFor(QStringLiteral("/opened")).first();
    QCOMPARE(first.target, QStringLiteral("/opened?a=1&b=%E4%B8%AD"));
    QCOMPARE(first.cookies.value(QStringLiteral("session")), QStringLiteral("s1"));
    QCOMPARE(first.cookies.value(QStringLiteral("keep")), QStringLiteral("p1"));
    QVERIFY(m_server.waitForRequest(QStringLiteral("/seen")));
    QCOMPARE(m_server.requestsFor(QStringLiteral("/seen")).first().target, QStringLiteral("/seen?ka=va"));

    // It is a window of this process; the process started for it handed it
    // over and ended.
    QCOMPARE(opened.size(), 1);
    QCOMPARE(HandedWindows().size(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(m_instance->Processes().runningInstances().isEmpty(), 20000);
    QCOMPARE(ReadHandoffUrl(), m_server.url(QStringLiteral("/opened?a=1&b=%E4%B8%AD")).toString());
    QVERIFY2(PacketFiles().isEmpty(), "the started process took its packet");
    // Placed as peers place them: cascaded from its opener, at its size.
    QCOMPARE(HandedWindows().first()->pos(), m_dialog->pos() + QPoint(30, 30));
    QCOMPARE(HandedWindows().first()->size(), m_dialog->size());

    // The window that asked stays as it was, and opened nothing itself.
    QCOMPARE(newWindow.size(), 1);
    QCOMPARE(m_dialog->Browser()->LocationURL(), m_server.url(QStringLiteral("/start")).toString());
    QCOMPARE(m_dialog->windowTitle(), startTitle);
    QCOMPARE(m_dialog->GetDlgItem<QLabel>(IDC_STATUS)->text(), QStringLiteral("完成。"));
    QCOMPARE(m_server.countFor(QStringLiteral("/opened")), 1);

    // What the new window kept is there for a window opened after it closed.
    HandedWindows().first()->close();
    QTRY_COMPARE(m_instance->App()->Windows().size(), 1);
    CLumbraDlg *later
        = m_instance->App()->OpenWindow(CWindowRequest::ForAddress(m_server.url(QStringLiteral("/later")).toString()));
    QVERIFY(later);
    QVERIFY(m_server.waitForRequest(QStringLiteral("/seen-later")));
    QCOMPARE(m_server.requestsFor(QStringLiteral("/seen-later")).first().target, QStringLiteral("/seen-later?kb=vb"));

    // The program started by hand with the switch opens the same address
    // again, in this process too.
    CLumbraProcess byHand;
    byHand.setHomesFrom(m_instance->Processes());
    for (const char *name : { "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME" })
        byHand.setEnvironmentVariable(QString::fromLatin1(name), qEnvironmentVariable(name));
    QVERIFY(byHand.start({ QStringLiteral("-NewWindowFromTemp") }));
    QVERIFY2(m_server.waitForRequestCount(QStringLiteral("/opened"), 2, 60000), byHand.output().constData());
    QVERIFY(byHand.waitForExit());
    QCOMPARE(byHand.exitCode(), 0);
    QCOMPARE(m_instance->App()->Windows().size(), 3);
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
    // All in this one process, one window each.
    QTRY_COMPARE_WITH_TIMEOUT(HandedWindows().size(), count, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(m_instance->Processes().runningInstances().isEmpty(), 30000);
    const auto shown = [this] {
        QStringList paths;
        for (CLumbraDlg *window : HandedWindows())
            paths.append(QUrl(window->Browser()->LocationURL()).path());
        paths.sort();
        return paths;
    };
    QTRY_COMPARE_WITH_TIMEOUT(shown(),
        (QStringList { QStringLiteral("/w1"), QStringLiteral("/w2"), QStringLiteral("/w3"), QStringLiteral("/w4"),
            QStringLiteral("/w5") }),
        20000);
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
    QVERIFY(m_instance->Processes().descendantProcesses().isEmpty());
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
    QTRY_COMPARE_WITH_TIMEOUT(HandedWindows().size(), 1, 30000);
    QTest::qWait(1500);
    QCOMPARE(HandedWindows().size(), 1);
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
                                  << QStringList { QStringLiteral("-NewWindowFromTemp"),
                                         QStringLiteral("-NewWindowFromTemp") }
                                  << QStringLiteral("/from-file");
    // Only a web page's address opens from the file: anything else is a
    // missing address.
    for (const char *forged : { "data:text/html,<p>x</p>", "javascript:alert(1)", "file:///etc/passwd",
             "view-source:http://127.0.0.1/", "default" }) {
        QTest::addRow("forged %s: -url", forged) << QByteArray("[NewWindow]\nurl=") + forged + "\n"
                                                 << true << urlAndHandoff << "/by-url";
    }
    QTest::newRow("forged data: home page")
        << QByteArray("[NewWindow]\nurl=data:text/html,x\n") << true << handoffOnly << "/home";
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

void TestNewWindow::closingOneWindowLeavesTheOthers()
{
    m_server.setPage(QStringLiteral("/second"), QByteArray("<title>second</title>"));
    m_server.setPage(QStringLiteral("/third"), QByteArray("<title>third</title>"));
    QSignalSpy last(m_instance->App(), &CLumbraApp::LastWindowClosed);
    CLumbraDlg *second
        = m_instance->App()->OpenWindow(CWindowRequest::ForAddress(m_server.url(QStringLiteral("/second")).toString()));
    QVERIFY(second);
    QVERIFY(m_server.waitForRequest(QStringLiteral("/second")));

    // The first window goes; the program and the other window go on.
    m_dialog->close();
    QTRY_COMPARE(m_instance->App()->Windows(), QList<CLumbraDlg *> { second });
    QCOMPARE(last.size(), 0);
    QSignalSpy complete(second->Browser(), &CEXPLORER1::DocumentComplete);
    second->Browser()->Navigate(m_server.url(QStringLiteral("/third")).toString());
    QVERIFY(complete.wait(20000));
    QCOMPARE(second->windowTitle(), QStringLiteral("third - 伦布拉"));

    // A request from outside closes what is left.
    m_instance->App()->CloseRequested();
    QTRY_VERIFY(m_instance->App()->Windows().isEmpty());
    QCOMPARE(last.size(), 1);
    m_dialog = nullptr;
}

QTEST_MAIN(TestNewWindow)
#include "tst_newwindow.moc"
