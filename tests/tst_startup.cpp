// The real program, started as a user starts it: which page it opens first,
// what it prints for --help and --version, and how it ends.
#include "support/LumbraProcess.h"
#include "support/TestHttpServer.h"

#include <QDir>
#include <QFile>
#include <QTest>

class TestStartup : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void urlOptionOpensItsPage();
    void urlWithDashesOpensWholeAddress();
    void homePageSettingOpensIt();
    void singleAddressOpensIt_data();
    void singleAddressOpensIt();
    void printsAndExitsWithoutWindow_data();
    void printsAndExitsWithoutWindow();
    void terminationSignalEndsItCleanly();

private:
    static void WriteConfig(const CLumbraProcess &lumbra, const QByteArray &text);
    CTestHttpServer m_server;
};

void TestStartup::initTestCase()
{
    QVERIFY(m_server.listen());
    m_server.setPage(QStringLiteral("/first"), QByteArray("<title>first</title>"));
    m_server.setPage(QStringLiteral("/a-b/x-y"), QByteArray("<title>dashes</title>"));
    m_server.setPage(QStringLiteral("/home"), QByteArray("<title>home</title>"));
    m_server.setPage(QStringLiteral("/single"), QByteArray("<title>single</title>"));
    m_server.setPage(QStringLiteral("/from-file"), QByteArray("<title>beacon</title>"));
}

void TestStartup::WriteConfig(const CLumbraProcess &lumbra, const QByteArray &text)
{
    QDir().mkpath(lumbra.settingsFolder());
    QFile file(lumbra.configFile());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
}

void TestStartup::urlOptionOpensItsPage()
{
    CLumbraProcess lumbra;
    QVERIFY(lumbra.start({ QStringLiteral("-url"), m_server.url(QStringLiteral("/first")).toString() }));
    QVERIFY2(m_server.waitForRequest(QStringLiteral("/first"), 60000), lumbra.output().constData());
    QVERIFY(lumbra.isRunning());
}

void TestStartup::urlWithDashesOpensWholeAddress()
{
    CLumbraProcess lumbra;
    QVERIFY(lumbra.start({ QStringLiteral("-url"), m_server.url(QStringLiteral("/a-b/x-y")).toString() }));
    QVERIFY2(m_server.waitForRequest(QStringLiteral("/a-b/x-y"), 60000), lumbra.output().constData());
}

void TestStartup::homePageSettingOpensIt()
{
    CLumbraProcess lumbra;
    WriteConfig(
        lumbra, "; edited by hand\n[Settings]\nHomePage=" + m_server.url(QStringLiteral("/home")).toEncoded() + "\n");
    QVERIFY(lumbra.start());
    QVERIFY2(m_server.waitForRequest(QStringLiteral("/home"), 60000), lumbra.output().constData());
}

void TestStartup::singleAddressOpensIt_data()
{
    // How the desktop starts us for a link or a file: `lumbra %u`. A local
    // page tells the server that it was shown by asking for /from-file.
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("expectedRequest");
    QTest::newRow("web address") << "%SERVER%/single"
                                 << "/single";
    QTest::newRow("local path with blanks and a dash") << "%ROOT%/my -page.html"
                                                       << "/from-file";
    QTest::newRow("file: address") << "file://%ROOT%/my%20-page.html"
                                   << "/from-file";
}

void TestStartup::singleAddressOpensIt()
{
    QFETCH(QString, argument);
    QFETCH(QString, expectedRequest);
    CLumbraProcess lumbra;
    QFile page(lumbra.rootDir() + QStringLiteral("/my -page.html"));
    QVERIFY(page.open(QIODevice::WriteOnly));
    page.write("<title>local</title><img src=\"" + m_server.url(QStringLiteral("/from-file")).toEncoded() + "\">");
    page.close();
    argument.replace(QLatin1String("%SERVER%"), m_server.url(QStringLiteral("/")).toString().chopped(1));
    argument.replace(QLatin1String("%ROOT%"), lumbra.rootDir());

    const int before = m_server.countFor(expectedRequest);
    QVERIFY(lumbra.start({ argument }));
    QVERIFY2(m_server.waitForRequestCount(expectedRequest, before + 1, 60000), lumbra.output().constData());
}

void TestStartup::printsAndExitsWithoutWindow_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("expected");
    QTest::newRow("version") << "--version"
                             << "1.1.0";
    QTest::newRow("help") << "--help"
                          << "-url";
}

void TestStartup::printsAndExitsWithoutWindow()
{
    QFETCH(QString, option);
    QFETCH(QString, expected);
    CLumbraProcess lumbra;
    // No display of any kind: these must not need one.
    lumbra.setEnvironmentVariable(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    lumbra.unsetEnvironmentVariable(QStringLiteral("DISPLAY"));
    QVERIFY(lumbra.start({ option }));
    QVERIFY(lumbra.waitForExit(20000));
    QCOMPARE(lumbra.exitStatus(), QProcess::NormalExit);
    QCOMPARE(lumbra.exitCode(), 0);
    QVERIFY2(QString::fromLocal8Bit(lumbra.output()).contains(expected), lumbra.output().constData());
}

void TestStartup::terminationSignalEndsItCleanly()
{
    CLumbraProcess lumbra;
    QVERIFY(lumbra.start({ QStringLiteral("-url"), m_server.url(QStringLiteral("/first")).toString() }));
    const int before = m_server.countFor(QStringLiteral("/first"));
    QVERIFY(m_server.waitForRequestCount(QStringLiteral("/first"), before + 1, 60000));
    lumbra.terminate();
    QVERIFY(lumbra.waitForExit(20000));
    QCOMPARE(lumbra.exitStatus(), QProcess::NormalExit);
    QCOMPARE(lumbra.exitCode(), 0);
    // The engine's helpers follow their parent out within moments.
    QTRY_VERIFY2_WITH_TIMEOUT(lumbra.descendantProcesses().isEmpty(), "no engine helper outlives the program", 10000);
}

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
