// The real program, started as a user starts it: which page it opens first,
// what it prints for --help and --version, and how it ends.
#include "support/LumbraProcess.h"
#include "support/TestHttpServer.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTest>

// Each test slot starts the program in its own CLumbraProcess and judges it from outside: by
// requests m_server records, by a window title on a virtual display, or by printed output and exit
// code.
class TestStartup : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void urlOptionOpensItsPage();
    void urlWithDashesOpensWholeAddress();
    void homePageSettingOpensIt();
    void singleAddressOpensIt();
    void singleLocalFileOpensIt_data();
    void singleLocalFileOpensIt();
    void printsAndExitsWithoutWindow_data();
    void printsAndExitsWithoutWindow();
    void terminationSignalEndsItCleanly();

private:
    static void WriteConfig(const CLumbraProcess &lumbra, const QByteArray &text);
    // One server serves every slot and its pages are set once in initTestCase, so a path can
    // already have been requested earlier; that is why some slots read countFor before waiting.
    CTestHttpServer m_server;
};

void TestStartup::initTestCase()
{
    // If listening fails, the test case stops here, so no slot runs against a server that cannot
    // answer.
    QVERIFY(m_server.listen());
    m_server.setPage(QStringLiteral("/first"), QByteArray("<title>first</title>"));
    // The dashes in this path check that the address after -url is taken whole rather than split
    // at a dash.
    m_server.setPage(QStringLiteral("/a-b/x-y"), QByteArray("<title>dashes</title>"));
    m_server.setPage(QStringLiteral("/home"), QByteArray("<title>home</title>"));
    m_server.setPage(QStringLiteral("/single"), QByteArray("<title>single</title>"));
}

void TestStartup::WriteConfig(const CLumbraProcess &lumbra, const QByteArray &text)
{
    // The settings folder may not exist for a new process, and the file cannot be opened until it
    // does.
    QDir().mkpath(lumbra.settingsFolder());
    QFile file(lumbra.configFile());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
}

void TestStartup::urlOptionOpensItsPage()
{
    CLumbraProcess lumbra;
    QVERIFY(lumbra.start({ QStringLiteral("-url"), m_server.url(QStringLiteral("/first")).toString() }));
    // The program's output is the failure message, so a timeout shows what it printed.
    QVERIFY2(m_server.waitForRequest(QStringLiteral("/first"), 60000), lumbra.output().constData());
    // Fetching the page must not end the program.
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
    // The leading comment line checks that a hand-edited file is still read; toEncoded gives the
    // address as bytes to join into the QByteArray.
    WriteConfig(
        lumbra, "; edited by hand\n[Settings]\nHomePage=" + m_server.url(QStringLiteral("/home")).toEncoded() + "\n");
    QVERIFY(lumbra.start());
    QVERIFY2(m_server.waitForRequest(QStringLiteral("/home"), 60000), lumbra.output().constData());
}

void TestStartup::singleAddressOpensIt()
{
    // How the desktop starts us for a link: `lumbra %u`.
    CLumbraProcess lumbra;
    // Waiting for one more than the current count means an earlier request cannot pass the check;
    // for example, 2 earlier fetches means waiting for 3.
    const int before = m_server.countFor(QStringLiteral("/single"));
    // The address is passed bare, with no -url option.
    QVERIFY(lumbra.start({ m_server.url(QStringLiteral("/single")).toString() }));
    QVERIFY2(m_server.waitForRequestCount(QStringLiteral("/single"), before + 1, 60000), lumbra.output().constData());
}

void TestStartup::singleLocalFileOpensIt_data()
{
    // %ROOT% is the folder that holds the page, and the one the program is
    // started in.
    QTest::addColumn<QString>("argument");
    QTest::newRow("absolute path with blanks and a dash") << "%ROOT%/my -page.html";
    QTest::newRow("relative path") << "my -page.html";
    // The blank is written as %20 while the dash stays as it is.
    QTest::newRow("file: address") << "file://%ROOT%/my%20-page.html";
}

void TestStartup::singleLocalFileOpensIt()
{
    // How the desktop starts us for a file. A local page may not reach the
    // web, so the page shows itself by its title in the window's title, on
    // a display of its own.
    QFETCH(QString, argument);
    // The script below needs all three tools, and a missing one fails the row with a message
    // instead of letting the script run.
    for (const char *tool : { "xvfb-run", "xwininfo", "xprop" }) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            QFAIL(qPrintable(QStringLiteral("%1 is missing; `make deps` installs it").arg(QLatin1String(tool))));
    }
    CLumbraProcess lumbra;
    QFile page(lumbra.rootDir() + QStringLiteral("/my -page.html"));
    QVERIFY(page.open(QIODevice::WriteOnly));
    page.write("<title>local-page-shown</title>");
    page.close();
    // "%ROOT%/my -page.html" becomes rootDir plus "/my -page.html"; the relative row has no marker
    // and resolves against the script's cd.
    argument.replace(QLatin1String("%ROOT%"), lumbra.rootDir());

    // $1 is the folder, $2 the program, $3 its argument and $4 the title. The script polls 300
    // times at 0.2 s (about 60 s), checking every top-level window's _NET_WM_NAME. On a match it
    // stops the program and exits 0; otherwise it prints the window list for the failure message
    // and exits 1, or exits 2 if cd fails.
    const QString script = QStringLiteral(
        "cd \"$1\" || exit 2\n"
        "\"$2\" \"$3\" & program=$!\n"
        "for i in $(seq 1 300); do\n"
        "  for w in $(xwininfo -root -children | sed -n 's/^ *\\(0x[0-9a-f]*\\) .*/\\1/p'); do\n"
        "    if xprop -id \"$w\" _NET_WM_NAME | grep -F -q -- \"$4\"; then kill $program; wait $program; exit 0; fi\n"
        "  done\n"
        "  sleep 0.2\n"
        "done\n"
        "xwininfo -root -children\n"
        "kill $program; wait $program; exit 1\n");
    // Forces the program onto the X display that xvfb-run provides.
    lumbra.setEnvironmentVariable(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    lumbra.setProgram(QStringLiteral("xvfb-run"));
    // -a lets xvfb-run pick a free display; the second "sh" fills $0 so the next four arguments
    // become $1 to $4.
    QVERIFY(
        lumbra.start({ QStringLiteral("-a"), QStringLiteral("sh"), QStringLiteral("-c"), script, QStringLiteral("sh"),
            lumbra.rootDir(), QStringLiteral(LUMBRA_EXECUTABLE), argument, QStringLiteral("local-page-shown") }));
    // 120 s leaves room beyond the script's roughly 60 s loop.
    QVERIFY(lumbra.waitForExit(120000));
    QVERIFY2(lumbra.exitCode() == 0, lumbra.output().constData());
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
    // With xcb forced and DISPLAY unset, opening a window would fail, so a zero exit shows these
    // options finish before needing one.
    lumbra.unsetEnvironmentVariable(QStringLiteral("DISPLAY"));
    QVERIFY(lumbra.start({ option }));
    QVERIFY(lumbra.waitForExit(20000));
    QCOMPARE(lumbra.exitStatus(), QProcess::NormalExit);
    QCOMPARE(lumbra.exitCode(), 0);
    // contains allows other text around the expected string.
    QVERIFY2(QString::fromLocal8Bit(lumbra.output()).contains(expected), lumbra.output().constData());
}

void TestStartup::terminationSignalEndsItCleanly()
{
    CLumbraProcess lumbra;
    QVERIFY(lumbra.start({ QStringLiteral("-url"), m_server.url(QStringLiteral("/first")).toString() }));
    const int before = m_server.countFor(QStringLiteral("/first"));
    QVERIFY(m_server.waitForRequestCount(QStringLiteral("/first"), before + 1, 60000));
    // The program is asked to end only after its page was fetched, so a NormalExit with code 0
    // means it shut down from a running state.
    lumbra.terminate();
    QVERIFY(lumbra.waitForExit(20000));
    QCOMPARE(lumbra.exitStatus(), QProcess::NormalExit);
    QCOMPARE(lumbra.exitCode(), 0);
    // The engine's helpers follow their parent out within moments.
    QTRY_VERIFY2_WITH_TIMEOUT(lumbra.descendantProcesses().isEmpty(), "no engine helper outlives the program", 10000);
}

// The test runner needs no GUI of its own; the program under test runs as a separate process.
QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
