// Real processes of the program on one user's folders, as a user starts
// them: the first becomes the running instance, every later start hands its
// window to it and ends, so all windows share one engine and what sites
// keep in it; a killed instance leaves nothing that stops the next start,
// and the channel between them takes nothing but well-formed requests.
#include "handoff/WindowRequest.h"
#include "support/LumbraProcess.h"
#include "support/TestHttpServer.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QTest>
#include <QtEndian>

#include <csignal>
#include <memory>

namespace {

// Settings that mark the setup wizard as done, so each started process goes straight to its page;
// init appends a HomePage line to them.
const QByteArray kWizardDone("[Settings]\nSetupWizard=true\n");

} // namespace

// TestInstances: each test starts real program processes on one set of user folders created by
// init. cleanup ends them all and checks that no process survives.
class TestInstances : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void laterStartOpensWindowInRunningInstance_data();
    void laterStartOpensWindowInRunningInstance();
    void windowsShareCookiesAndSiteDataThatOutliveThem();
    void simultaneousStartsEndInOneInstance();
    void killedInstanceIsReplaced();
    void channelTakesOnlyWellFormedRequests_data();
    void channelTakesOnlyWellFormedRequests();

private:
    // A process on the shared folders.
    std::unique_ptr<CLumbraProcess> Process() const;
    QString Url(const QString &path) const { return m_server.url(path).toString(); }
    // The channel's socket, once the running instance listens.
    QString SocketPath() const;
    // Starts m_running with -url and returns true only once the server has seen a request for
    // path, i.e. the first instance is up and loading. It returns false if the start fails or the
    // 60 s wait runs out.
    bool StartRunning(const QString &path);

    CTestHttpServer m_server;
    std::unique_ptr<CLumbraProcess> m_homes; // the user's folders; ends every process started here
    // The process expected to be the running instance; each StartRunning replaces it.
    std::unique_ptr<CLumbraProcess> m_running;
};

// Each simple page titles itself with its own path, e.g. "/a" serves "<title>/a</title>".
void TestInstances::initTestCase()
{
    QVERIFY(m_server.listen());
    for (const char *path : { "/a", "/b", "/c", "/home", "/from-file", "/ok" })
        m_server.setPage(QString::fromLatin1(path), QByteArray("<title>") + path + "</title>");
    // /set gives a session cookie and a cookie that lasts a day, so a later window can show that
    // both kinds are shared.
    m_server.setPage(QStringLiteral("/set"), QByteArray("<title>set</title>"), "text/html",
        { { "Set-Cookie", "session=s1; Path=/" }, { "Set-Cookie", "kept=k1; Path=/; Max-Age=86400" } });
    m_server.setPage(QStringLiteral("/echo"), QByteArray("<title>echo</title>"));
    // /store writes to localStorage and opens an IndexedDB database, then requests /stored from
    // the success handler. A request for /stored therefore tells the test that the database open
    // has succeeded after the localStorage write.
    m_server.setPage(QStringLiteral("/store"),
        QByteArray("<script>localStorage.setItem('k', 'v'); indexedDB.open('db').onsuccess = function () {"
                   "  fetch('/stored');"
                   "};</script>"));
    m_server.setPage(QStringLiteral("/stored"), QByteArray("ok"), "text/plain");
    // /read reports the stored value in its query, e.g. "/seen?k=v" when the value survived the
    // restart.
    m_server.setPage(
        QStringLiteral("/read"), QByteArray("<script>fetch('/seen?k=' + localStorage.getItem('k'));</script>"));
    m_server.setPage(QStringLiteral("/seen"), QByteArray("ok"), "text/plain");
}

// Fresh folders for each test, so no instance, socket or site data from an earlier test is found.
void TestInstances::init()
{
    m_server.clear();
    m_homes = std::make_unique<CLumbraProcess>();
    QVERIFY(m_homes->isValid());
    QDir().mkpath(m_homes->settingsFolder());
    QFile config(m_homes->configFile());
    QVERIFY(config.open(QIODevice::WriteOnly));
    // HomePage points at /home, so a plain start shows up at the server.
    config.write(kWizardDone + "HomePage=" + m_server.url(QStringLiteral("/home")).toEncoded() + "\n");
}

// m_running goes first, then stopAll ends every process started on these folders. The check proves
// none survives before the folders themselves are removed.
void TestInstances::cleanup()
{
    m_running.reset();
    m_homes->stopAll();
    QVERIFY2(m_homes->descendantProcesses().isEmpty(), "no process outlives the test");
    m_homes.reset();
}

// Each process copies the folders of m_homes, so processes made here meet as one user's processes.
std::unique_ptr<CLumbraProcess> TestInstances::Process() const
{
    auto process = std::make_unique<CLumbraProcess>();
    process->setHomesFrom(*m_homes);
    // Marked as the homes' own, so that they find and end it with the rest.
    const QString marker = QStringLiteral("LUMBRA_TEST_RUN");
    process->setEnvironmentVariable(marker, m_homes->environment().value(marker));
    return process;
}

// Lists entries named instance-* in <runtime dir>/lumbra. QDir::System is needed because a socket
// is not a regular file. The .lock file beside the socket is skipped, so "instance-x" is returned
// but "instance-x.lock" is not. Empty while no socket exists yet.
QString TestInstances::SocketPath() const
{
    const QDir folder(m_homes->runtimeDir() + QStringLiteral("/lumbra"));
    const QStringList sockets = folder.entryList({ QStringLiteral("instance-*") }, QDir::System);
    for (const QString &name : sockets) {
        if (!name.endsWith(QLatin1String(".lock")))
            return folder.filePath(name);
    }
    return QString();
}

bool TestInstances::StartRunning(const QString &path)
{
    m_running = Process();
    if (!m_running->start({ QStringLiteral("-url"), Url(path) }))
        return false;
    return m_server.waitForRequest(path, 60000);
}

// arguments may hold %1, which becomes the server base. A non-empty handoffFile is written to
// <settings>/temp before the first instance starts. expected is the one path the running instance
// may request after the hand-off.
void TestInstances::laterStartOpensWindowInRunningInstance_data()
{
    QTest::addColumn<QStringList>("arguments"); // %1 stands for the server
    QTest::addColumn<QByteArray>("handoffFile");
    QTest::addColumn<QString>("expected");
    QTest::newRow("-url") << QStringList { QStringLiteral("-url"), QStringLiteral("%1/b") } << QByteArray()
                          << QStringLiteral("/b");
    QTest::newRow("plain start: home page") << QStringList() << QByteArray() << "/home";
    QTest::newRow("new window") << QStringList { QStringLiteral("-NewWindowFromTemp") }
                                << QByteArray("[NewWindow]\nurl=%1/from-file\n") << "/from-file";
    // With both -url and -NewWindowFromTemp, the command-line address wins over the file's: /b is
    // requested and the file: address never loads.
    QTest::newRow("new window with a forged address: -url")
        << QStringList { QStringLiteral("-url"), QStringLiteral("%1/b"), QStringLiteral("-NewWindowFromTemp") }
        << QByteArray("[NewWindow]\nurl=file:///etc/passwd\n") << "/b";
}

void TestInstances::laterStartOpensWindowInRunningInstance()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, handoffFile);
    QFETCH(QString, expected);
    // Url("/") ends with a slash. Chopping it leaves the base address, so "%1/b" becomes a full
    // address without a doubled slash.
    QString server = Url(QStringLiteral("/"));
    server.chop(1);
    if (!handoffFile.isEmpty()) {
        QFile file(m_homes->settingsFolder() + QStringLiteral("/temp"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(handoffFile.replace("%1", server.toUtf8()));
    }
    QVERIFY2(StartRunning(QStringLiteral("/a")), m_running->output().constData());
    // Cleared once the first instance is up, so the checks below see only requests caused by the
    // later start.
    m_server.clear();

    auto later = Process();
    for (QString &argument : arguments)
        argument.replace(QStringLiteral("%1"), server);
    QVERIFY(later->start(arguments));
    // The later process must end with 0 within 20 s, having given its window to the running
    // instance instead of staying on as a second one.
    QVERIFY2(later->waitForExit(20000), "the later start hands its window over and ends");
    QCOMPARE(later->exitCode(), 0);
    QVERIFY2(m_server.waitForRequest(expected, 60000), m_running->output().constData());
    // A 300 ms grace period lets a stray late request still be caught by the loop below;
    // /favicon.ico is the only extra path allowed.
    QTest::qWait(300);
    for (const CRecordedRequest &request : m_server.requests())
        QVERIFY2(request.path == expected || request.path == QLatin1String("/favicon.ico"), qPrintable(request.path));
    // One program on the screen: the running instance with both windows.
    QCOMPARE(m_homes->runningInstances(), QList<qint64> { m_running->processId() });

    // SIGTERM ends it, both windows at once, cleanly.
    m_running->terminate();
    QVERIFY(m_running->waitForExit(20000));
    QCOMPARE(m_running->exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_running->exitCode(), 0);
    // The engine's helper processes must be gone within 10 s too.
    QTRY_VERIFY_WITH_TIMEOUT(m_homes->descendantProcesses().isEmpty(), 10000);
}

// The second start hands its window to the first instance, so its /echo request must carry both
// cookies that /set gave.
void TestInstances::windowsShareCookiesAndSiteDataThatOutliveThem()
{
    QVERIFY2(StartRunning(QStringLiteral("/set")), m_running->output().constData());
    // A window opened from a terminal sends the first window's cookies, the
    // session's too, with its very first request.
    auto second = Process();
    QVERIFY(second->start({ QStringLiteral("-url"), Url(QStringLiteral("/echo")) }));
    QVERIFY2(m_server.waitForRequest(QStringLiteral("/echo"), 60000), m_running->output().constData());
    // first() is the very first /echo request, so cookies that arrive only on a later request do
    // not pass.
    const CRecordedRequest echo = m_server.requestsFor(QStringLiteral("/echo")).first();
    QCOMPARE(echo.cookies.value(QStringLiteral("session")), QStringLiteral("s1"));
    QCOMPARE(echo.cookies.value(QStringLiteral("kept")), QStringLiteral("k1"));

    // What a later window keeps in the site's storage is there after every
    // window has closed and the program starts again.
    auto third = Process();
    QVERIFY(third->start({ QStringLiteral("-url"), Url(QStringLiteral("/store")) }));
    // Waiting for /stored means the storage writes are done before the instance is ended.
    QVERIFY2(m_server.waitForRequest(QStringLiteral("/stored"), 60000), m_running->output().constData());
    m_running->terminate();
    QVERIFY(m_running->waitForExit(20000));
    QTRY_VERIFY_WITH_TIMEOUT(m_homes->descendantProcesses().isEmpty(), 10000);

    // A new first instance on the same folders; /read must find the value the earlier session
    // stored.
    QVERIFY2(StartRunning(QStringLiteral("/read")), m_running->output().constData());
    QVERIFY(m_server.waitForRequest(QStringLiteral("/seen"), 20000));
    // target includes the query. A lost value makes getItem return null, and the report then reads
    // "k=null".
    QCOMPARE(m_server.requestsFor(QStringLiteral("/seen")).first().target, QStringLiteral("/seen?k=v"));
}

// Two starts at once, before either is the running instance. Both pages must load, then within 20
// s only one running instance may remain, with at least one of the two processes ended.
void TestInstances::simultaneousStartsEndInOneInstance()
{
    auto first = Process();
    auto second = Process();
    QVERIFY(first->start({ QStringLiteral("-url"), Url(QStringLiteral("/a")) }));
    QVERIFY(second->start({ QStringLiteral("-url"), Url(QStringLiteral("/b")) }));
    QVERIFY2(m_server.waitForRequest(QStringLiteral("/a"), 60000), first->output().constData());
    QVERIFY2(m_server.waitForRequest(QStringLiteral("/b"), 60000), second->output().constData());
    QTRY_COMPARE_WITH_TIMEOUT(m_homes->runningInstances().size(), 1, 20000);
    QVERIFY(!first->isRunning() || !second->isRunning());
}

// SIGKILL gives the instance no chance to remove its socket, as checked below. The next start must
// still become the running instance despite the stale socket.
void TestInstances::killedInstanceIsReplaced()
{
    QVERIFY2(StartRunning(QStringLiteral("/a")), m_running->output().constData());
    const QString socket = SocketPath();
    QVERIFY(!socket.isEmpty());
    ::kill(pid_t(m_running->processId()), SIGKILL);
    QVERIFY(m_running->waitForExit());
    m_running->stop(); // and its engine's helpers
    QVERIFY2(QFile::exists(socket), "a killed instance leaves its socket behind");

    // next must load /c itself and keep running, instead of handing off to the dead socket and
    // ending.
    auto next = Process();
    QVERIFY(next->start({ QStringLiteral("-url"), Url(QStringLiteral("/c")) }));
    QVERIFY2(m_server.waitForRequest(QStringLiteral("/c"), 60000), next->output().constData());
    QVERIFY(next->isRunning());
    // And it is the running instance now: the next start goes to it.
    auto after = Process();
    QVERIFY(after->start({ QStringLiteral("-url"), Url(QStringLiteral("/b")) }));
    // after ends, and /b must then be requested by next, which shows the hand-off reached the new
    // instance.
    QVERIFY(after->waitForExit(20000));
    QVERIFY2(m_server.waitForRequest(QStringLiteral("/b"), 60000), next->output().constData());
}

void TestInstances::channelTakesOnlyWellFormedRequests_data()
{
    // A body is sent behind its true length; raw bytes go as they are. %1
    // stands for the server: a page opened from a bad request would ask it
    // for /leak.
    QTest::addColumn<QByteArray>("body");
    // Rows with a body are framed by the test with a 4-byte big-endian length; raw rows go out
    // unchanged. "length beyond the limit" claims 0x7FFFFFFF bytes and sends only "{}". "nothing
    // after the length" claims 256 bytes and sends none.
    QTest::addColumn<QByteArray>("raw");
    // Builds a properly encoded CWindowRequest of the given kind and address, with the other two
    // fields left as {} and false.
    const auto request = [](CWindowRequest::Kind kind, const QString &address) {
        return EncodeWindowRequest({ kind, address, {}, false });
    };
    const QString leak = QStringLiteral("%1/leak");
    const QString dataPage = QStringLiteral("data:text/html,<script>fetch('%1/leak')</script>");
    QTest::newRow("garbage") << QByteArray("hello") << QByteArray();
    QTest::newRow("not a request") << QByteArray(R"({"kind":"new-window"})") << QByteArray();
    QTest::newRow("unknown kind") << QByteArray(R"({"kind":"run","address":"%1/leak"})") << QByteArray();
    // An otherwise valid request whose address carries about 70 KiB of 'x' after the query mark.
    QTest::newRow("oversized address") << request(
        CWindowRequest::Kind::NewWindow, leak + QStringLiteral("?") + QString(70 * 1024, QLatin1Char('x')))
                                       << QByteArray();
    // Well-formed requests with data:, javascript: and file: addresses. Any of them that opened a
    // page with the running server base in place of %1 would make it ask for /leak.
    QTest::newRow("data: window") << request(CWindowRequest::Kind::NewWindow, dataPage) << QByteArray();
    QTest::newRow("data: address") << request(CWindowRequest::Kind::Address, dataPage) << QByteArray();
    QTest::newRow("javascript: address") << request(
        CWindowRequest::Kind::Address, QStringLiteral("javascript:fetch('%1/leak')"))
                                         << QByteArray();
    QTest::newRow("file: window") << request(CWindowRequest::Kind::NewWindow, QStringLiteral("file:///etc/passwd"))
                                  << QByteArray();
    QTest::newRow("length beyond the limit") << QByteArray() << QByteArray("\x7F\xFF\xFF\xFF{}", 6);
    QTest::newRow("nothing after the length") << QByteArray() << QByteArray("\x00\x00\x01\x00", 4);
}

// Writes one message straight to the running instance's socket, then checks that it did nothing.
// /leak is never requested, and the instance keeps running as the only one.
void TestInstances::channelTakesOnlyWellFormedRequests()
{
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, raw);
    QString server = Url(QStringLiteral("/"));
    server.chop(1);
    // /leak is served, so a request for it is recorded and counted.
    m_server.setPage(QStringLiteral("/leak"), QByteArray("<p>leak</p>"));
    QVERIFY2(StartRunning(QStringLiteral("/a")), m_running->output().constData());
    QVERIFY(!SocketPath().isEmpty());
#ifdef Q_OS_UNIX
    // The socket's folder must grant nothing to group or others: masking its permissions with
    // those six bits must leave no bit set.
    QCOMPARE(QFileInfo(QFileInfo(SocketPath()).absolutePath()).permissions()
            & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther
                | QFile::ExeOther),
        QFile::Permissions());
#endif

    // An empty raw means a body row: %1 is filled in, four zero bytes go in front, and the body's
    // size is then written over them in big-endian order. The 5-byte "hello" is sent as 00 00 00
    // 05 followed by hello.
    QByteArray message = raw;
    if (message.isEmpty()) {
        body.replace("%1", server.toUtf8());
        message = QByteArray(4, '\0') + body;
        qToBigEndian<quint32>(quint32(body.size()), message.data());
    }
    QLocalSocket socket;
    socket.connectToServer(SocketPath());
    QVERIFY(socket.waitForConnected(5000));
    socket.write(message);
    socket.flush();
    // Refused, or dropped once the time for a message is up: never taken.
    if (socket.waitForReadyRead(7000))
        QCOMPARE(socket.read(1), QByteArray("R"));
    // abort drops the connection at once. A reply, if one came within 7 s, had to be the single
    // byte 'R'.
    socket.abort();

    // A well-formed request still opens; the bad one opened nothing.
    auto later = Process();
    QVERIFY(later->start({ QStringLiteral("-url"), Url(QStringLiteral("/ok")) }));
    QVERIFY2(m_server.waitForRequest(QStringLiteral("/ok"), 60000), m_running->output().constData());
    QTest::qWait(500);
    QCOMPARE(m_server.countFor(QStringLiteral("/leak")), 0);
    QVERIFY(m_running->isRunning());
    // Still exactly one running instance: the bad message started no other.
    QCOMPARE(m_homes->runningInstances(), QList<qint64> { m_running->processId() });
}

QTEST_GUILESS_MAIN(TestInstances)
#include "tst_instances.moc"
