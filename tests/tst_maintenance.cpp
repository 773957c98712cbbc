// The main window's maintenance buttons as a user meets them: the page handed
// to the system's browser, the desktop's network settings, and the cache and
// the cookies cleared in this window and in every other open one.
#include "browser/BrowserProfile.h"
#include "browser/CEXPLORER1.h"
#include "browser/CProfileMaintenance.h"
#include "support/LumbraProcess.h"
#include "support/TestHttpServer.h"
#include "ui/CLumbraDlg.h"
#include "ui/MainDialogTemplate.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineProfile>

#include <memory>
#include <vector>

namespace {

// A clearing that went well leaves the status line as it was, as the other
// maintenance buttons do.
const QString kUntouched = QStringLiteral("完成。");

// Adds Max-Age=3600 and Path=/, so the cookie outlives the session, e.g. "kept=1" becomes "kept=1;
// Max-Age=3600; Path=/".
QByteArray PersistentCookie(const QByteArray &nameValue)
{
    return nameValue + "; Max-Age=3600; Path=/";
}

} // namespace

// TestMaintenance: one profile, created once the XDG folders point at m_homes, serves each test's
// dialog and the extra windows. init makes a fresh dialog; cleanup destroys it and restores PATH
// and XDG_CURRENT_DESKTOP.
class TestMaintenance : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void systemBrowserOpensShownPage();
    void systemBrowserRefusesOtherAddresses_data();
    void systemBrowserRefusesOtherAddresses();
    void systemBrowserWithoutOpenerSaysSo();
    void internetOptionsOpensDesktopSettings_data();
    void internetOptionsOpensDesktopSettings();
    void clearingReachesOtherRunningWindows();
    void clearCacheFetchesAgain();
    void clearCookiesSendsNoneAfterwards();

private:
    bool LoadAndWait(const QString &address);
    void Click(int id);
    QString StatusText() const;
    QString AddressBoxText() const;
    void SetPath(const QString &path);
    QList<QStringList> OpenerCalls() const;
    void ServeOtherWindow(const QString &name);

    // Owns the folders that this process's profile and every instance started
    // here share, as the windows of one user do.
    std::unique_ptr<CLumbraProcess> m_homes;
    // Shared by m_dialog and every other dialog a test opens, so cache and cookies live in one
    // place.
    std::unique_ptr<QWebEngineProfile> m_profile;
    std::unique_ptr<CLumbraDlg> m_dialog;
    CTestHttpServer m_server;
    QTemporaryDir m_standIns;
    // PATH as the test started. init puts it after the opener folder, and cleanup restores it.
    QByteArray m_systemPath;
};

void TestMaintenance::initTestCase()
{
    QVERIFY(m_standIns.isValid());
    m_homes = std::make_unique<CLumbraProcess>();
    QVERIFY(m_homes->isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_homes->configHome()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_homes->dataHome()));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(m_homes->cacheHome()));
    // The XDG variables are set before this call, so the profile is created under the test's
    // folders.
    m_profile = CreateBrowserProfile();
    // The instances started here go straight to their page.
    QDir().mkpath(m_homes->settingsFolder());
    QFile config(m_homes->configFile());
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.write("[Settings]\nSetupWizard=true\n");
    config.close();

    m_systemPath = qgetenv("PATH");
    QVERIFY(CLumbraProcess::writeRecordingStandIn(m_standIns.filePath(QStringLiteral("opener")),
        QStringLiteral("xdg-open"), m_standIns.filePath(QStringLiteral("xdg-open.log"))));

    QVERIFY(m_server.listen());
    m_server.setPage(QStringLiteral("/shown"), QByteArray("<title>shown</title>"));
    m_server.setPage(QStringLiteral("/other"), QByteArray("<title>other</title>"));
    // /cached may be cached for an hour, so a repeated load comes from the cache until the cache
    // is cleared.
    m_server.setPage(QStringLiteral("/cached"), QByteArray("<title>cached</title>"),
        QByteArrayLiteral("text/html; charset=utf-8"), { { "Cache-Control", "max-age=3600" } });
    m_server.setPage(QStringLiteral("/set"), QByteArray("<title>set</title>"), QByteArrayLiteral("text/html"),
        { { "Set-Cookie", PersistentCookie("kept=1") }, { "Set-Cookie", "session=1; Path=/" } });
    m_server.setPage(QStringLiteral("/echo"), QByteArray("<title>echo</title>"));
}

// Dialog before the profile it uses, and profile before the folders it stores into.
void TestMaintenance::cleanupTestCase()
{
    m_dialog.reset();
    m_profile.reset();
    m_homes.reset();
}

void TestMaintenance::init()
{
    SetPath(m_standIns.filePath(QStringLiteral("opener")) + QLatin1Char(':') + QString::fromLocal8Bit(m_systemPath));
    QFile::remove(m_standIns.filePath(QStringLiteral("xdg-open.log")));
    m_dialog = std::make_unique<CLumbraDlg>(m_profile.get());
    m_dialog->show();
    // Clicks go to a window that is really on screen.
    QVERIFY(QTest::qWaitForWindowExposed(m_dialog.get()));
}

void TestMaintenance::cleanup()
{
    m_dialog.reset();
    qputenv("PATH", m_systemPath);
    qunsetenv("XDG_CURRENT_DESKTOP");
}

// The spy exists before Navigate, so a DocumentComplete emitted quickly is not missed; the result
// is false after 20 s without one.
bool TestMaintenance::LoadAndWait(const QString &address)
{
    QSignalSpy complete(m_dialog->Browser(), &CEXPLORER1::DocumentComplete);
    m_dialog->Browser()->Navigate(address);
    return complete.wait(20000);
}

// Finds the button by its dialog id and clicks it with the mouse, as a user would.
void TestMaintenance::Click(int id)
{
    QTest::mouseClick(m_dialog->GetDlgItem<QPushButton>(id), Qt::LeftButton);
}

QString TestMaintenance::StatusText() const
{
    return m_dialog->GetDlgItem<QLabel>(IDC_STATUS)->text();
}

QString TestMaintenance::AddressBoxText() const
{
    return m_dialog->GetDlgItem<QLineEdit>(IDC_ADDRESS)->text();
}

void TestMaintenance::SetPath(const QString &path)
{
    qputenv("PATH", QFile::encodeName(path));
}

QList<QStringList> TestMaintenance::OpenerCalls() const
{
    return CLumbraProcess::readRecordedCalls(m_standIns.filePath(QStringLiteral("xdg-open.log")));
}

// The query is percent-encoded UTF-8. Comparing as QUrl accepts either the encoded or the decoded
// form of the same address.
void TestMaintenance::systemBrowserOpensShownPage()
{
    const QString shown = m_server.url(QStringLiteral("/shown?q=%E4%BD%A0%E5%A5%BD")).toString();
    QVERIFY(LoadAndWait(shown));
    const QString caption = m_dialog->windowTitle();
    // Typed but never opened: the page shown is what goes out.
    m_dialog->GetDlgItem<QLineEdit>(IDC_ADDRESS)->setText(m_server.url(QStringLiteral("/other")).toString());
    // A prior status text, so the test can check that a successful hand-over leaves it alone.
    m_dialog->SetStatusText(QStringLiteral("之前的状态"));

    Click(IDC_SYSTEM_BROWSER);
    QTRY_COMPARE(OpenerCalls().size(), 1);
    QCOMPARE(QUrl(OpenerCalls().at(0).value(0)), QUrl(shown));
    // Exactly one argument, the address, with no option before it.
    QCOMPARE(OpenerCalls().at(0).size(), 1);

    // Each click hands the page over again.
    Click(IDC_SYSTEM_BROWSER);
    QTRY_COMPARE(OpenerCalls().size(), 2);
    QCOMPARE(QUrl(OpenerCalls().at(1).value(0)), QUrl(shown));

    // Success leaves the status line, the typed address and the title as they were.
    QCOMPARE(StatusText(), QStringLiteral("之前的状态"));
    QCOMPARE(AddressBoxText(), m_server.url(QStringLiteral("/other")).toString());
    QCOMPARE(m_dialog->windowTitle(), caption);
}

// Pages that are neither http nor https. "file" is turned into the URL of a real local file inside
// the test.
void TestMaintenance::systemBrowserRefusesOtherAddresses_data()
{
    QTest::addColumn<QString>("page"); // empty: no page loaded yet

    QTest::newRow("before any page") << QString();
    QTest::newRow("blank page") << QStringLiteral("about:blank");
    QTest::newRow("data page") << QStringLiteral("data:text/html,<title>x</title>");
    QTest::newRow("start page") << QStringLiteral("qrc:/lumbra/start.html");
    QTest::newRow("local file") << QStringLiteral("file");
}

void TestMaintenance::systemBrowserRefusesOtherAddresses()
{
    QFETCH(QString, page);

    // The folder lives for the whole test, so the file stays loadable while it is shown.
    QTemporaryDir folder;
    if (page == QLatin1String("file")) {
        QFile file(folder.filePath(QStringLiteral("page.html")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("<title>local</title>");
        file.close();
        page = QUrl::fromLocalFile(file.fileName()).toString();
    }
    // An empty page loads nothing, which leaves the dialog as init made it.
    if (!page.isEmpty())
        QVERIFY(LoadAndWait(page));
    const QString caption = m_dialog->windowTitle();
    const QString address = AddressBoxText();

    Click(IDC_SYSTEM_BROWSER);
    // The refusal explains itself on the status line and leaves the address box and the title
    // alone.
    QCOMPARE(StatusText(), QStringLiteral("此页面不能在系统浏览器中打开：只有 http 和 https 网址才会交给系统浏览器。"));
    QCOMPARE(AddressBoxText(), address);
    QCOMPARE(m_dialog->windowTitle(), caption);

    // A web page afterwards goes out, and is the only call the opener saw.
    const QString web = m_server.url(QStringLiteral("/shown")).toString();
    QVERIFY(LoadAndWait(web));
    Click(IDC_SYSTEM_BROWSER);
    // The count covers every call since init, so 1 also proves that the refused click made no
    // call.
    QTRY_COMPARE(OpenerCalls().size(), 1);
    QCOMPARE(OpenerCalls().at(0), QStringList { web });
}

// PATH names only an empty folder, so no xdg-open can be found, and the click must say so on the
// status line.
void TestMaintenance::systemBrowserWithoutOpenerSaysSo()
{
    QTemporaryDir empty;
    SetPath(empty.path());
    QVERIFY(LoadAndWait(m_server.url(QStringLiteral("/shown")).toString()));
    Click(IDC_SYSTEM_BROWSER);
    QCOMPARE(StatusText(), QStringLiteral("无法打开系统浏览器。"));
}

void TestMaintenance::internetOptionsOpensDesktopSettings_data()
{
    QTest::addColumn<QStringList>("installed");
    QTest::addColumn<QString>("desktop");
    QTest::addColumn<QString>("expectedProgram"); // empty: none, the status line says so
    QTest::addColumn<QStringList>("expectedArguments");

    const QStringList gnomeAndKde = { "gnome-control-center", "systemsettings" };
    QTest::newRow("GNOME") << gnomeAndKde << "GNOME"
                           << "gnome-control-center" << QStringList { "network" };
    // XDG_CURRENT_DESKTOP may be a colon-separated list; GNOME in "ubuntu:GNOME" picks
    // gnome-control-center with "network".
    QTest::newRow("desktop named in a list") << gnomeAndKde << "ubuntu:GNOME"
                                             << "gnome-control-center" << QStringList { "network" };
    QTest::newRow("KDE Plasma") << gnomeAndKde << "KDE"
                                << "systemsettings" << QStringList { "kcm_proxy" };
    // When KDE has no systemsettings, kcmshell5 is used with "proxy".
    QTest::newRow("older KDE Plasma") << QStringList { "kcmshell5" } << "KDE"
                                      << "kcmshell5" << QStringList { "proxy" };
    QTest::newRow("MATE") << QStringList { "mate-network-properties", "gnome-control-center" } << "MATE"
                          << "mate-network-properties" << QStringList {};
    // On an unknown desktop nm-connection-editor is preferred over gnome-control-center when both
    // exist. When only the latter exists, it is used with "network".
    QTest::newRow("other desktop: the desktop-neutral editor first")
        << QStringList { "gnome-control-center", "nm-connection-editor" } << "XFCE"
        << "nm-connection-editor" << QStringList {};
    QTest::newRow("other desktop: another desktop's panel") << QStringList { "gnome-control-center" } << "LXQt"
                                                            << "gnome-control-center" << QStringList { "network" };
    // With no candidate on PATH, the status line names the lack.
    QTest::newRow("nothing installed") << QStringList {} << "GNOME" << QString() << QStringList {};
}

void TestMaintenance::internetOptionsOpensDesktopSettings()
{
    QFETCH(QStringList, installed);
    QFETCH(QString, desktop);
    QFETCH(QString, expectedProgram);
    QFETCH(QStringList, expectedArguments);

    QTemporaryDir bin;
    for (const QString &program : installed)
        QVERIFY(CLumbraProcess::writeRecordingStandIn(bin.path(), program, bin.filePath(program + ".log")));
    SetPath(bin.path());
    qputenv("XDG_CURRENT_DESKTOP", desktop.toUtf8());
    m_dialog->SetStatusText(QStringLiteral("之前的状态"));

    Click(IDC_INTERNET_OPTIONS);
    if (expectedProgram.isEmpty()) {
        QCOMPARE(StatusText(), QStringLiteral("这个系统上没有 Internet 选项，也没有找到网络代理设置程序。"));
        return;
    }
    const QString log = bin.filePath(expectedProgram + ".log");
    QTRY_COMPARE(CLumbraProcess::readRecordedCalls(log).size(), 1);
    const QStringList arguments = CLumbraProcess::readRecordedCalls(log).at(0);
    // A recorded call consisting of one empty argument counts as a call without arguments.
    QCOMPARE(arguments.size() == 1 && arguments.at(0).isEmpty() ? QStringList() : arguments, expectedArguments);
    QCOMPARE(StatusText(), QStringLiteral("之前的状态"));
    for (const QString &program : installed) {
        if (program != expectedProgram)
            QVERIFY2(!QFile::exists(bin.filePath(program + ".log")), qPrintable(program));
    }
}

// Loading /cached, then /other, then /cached reaches the server once for /cached, the third load
// coming from the cache. After clearing, the same loads make a second request.
void TestMaintenance::clearCacheFetchesAgain()
{
    const QString cached = m_server.url(QStringLiteral("/cached")).toString();
    const QString other = m_server.url(QStringLiteral("/other")).toString();
    QVERIFY(LoadAndWait(cached));
    QVERIFY(LoadAndWait(other));
    QVERIFY(LoadAndWait(cached));
    QCOMPARE(m_server.countFor(QStringLiteral("/cached")), 1); // the second came from the cache
    const QString caption = m_dialog->windowTitle();
    const QString address = AddressBoxText();
    QCOMPARE(StatusText(), kUntouched);

    Click(IDC_CLEAR_CACHE);
    QCOMPARE(StatusText(), kUntouched);
    QCOMPARE(m_dialog->windowTitle(), caption);
    QCOMPARE(AddressBoxText(), address);

    QVERIFY(LoadAndWait(other));
    QVERIFY(LoadAndWait(cached));
    QCOMPARE(m_server.countFor(QStringLiteral("/cached")), 2);

    // A second click clears again what was cached since.
    QVERIFY(LoadAndWait(other));
    Click(IDC_CLEAR_CACHE);
    QVERIFY(LoadAndWait(cached));
    QCOMPARE(m_server.countFor(QStringLiteral("/cached")), 3);
}

// /set gives a lasting and a session cookie, and /echo shows both being sent before the click and
// neither after it.
void TestMaintenance::clearCookiesSendsNoneAfterwards()
{
    // Starts the server's request log afresh for this test.
    m_server.clear();
    QVERIFY(LoadAndWait(m_server.url(QStringLiteral("/set")).toString()));
    QVERIFY(LoadAndWait(m_server.url(QStringLiteral("/echo")).toString()));
    QCOMPARE(m_server.requestsFor(QStringLiteral("/echo")).last().cookies.value(QStringLiteral("kept")),
        QStringLiteral("1"));
    QCOMPARE(m_server.requestsFor(QStringLiteral("/echo")).last().cookies.value(QStringLiteral("session")),
        QStringLiteral("1"));
    const QString caption = m_dialog->windowTitle();
    const QString address = AddressBoxText();

    QCOMPARE(StatusText(), kUntouched);
    Click(IDC_CLEAR_COOKIES);
    QCOMPARE(StatusText(), kUntouched);
    QCOMPARE(m_dialog->windowTitle(), caption);
    QCOMPARE(AddressBoxText(), address);
    QVERIFY(LoadAndWait(m_server.url(QStringLiteral("/echo")).toString()));
    QVERIFY(m_server.requestsFor(QStringLiteral("/echo")).last().cookies.isEmpty());

    // Cookies set after a clearing go with the next click too.
    QVERIFY(LoadAndWait(m_server.url(QStringLiteral("/set")).toString()));
    Click(IDC_CLEAR_COOKIES);
    QVERIFY(LoadAndWait(m_server.url(QStringLiteral("/echo")).toString()));
    QVERIFY(m_server.requestsFor(QStringLiteral("/echo")).last().cookies.isEmpty());
}

// For "second" it serves /second, which sets "second-session=1" and every 200 ms requests
// /second/poll?<time> and /second/cached. The changing query keeps the poll from coming out of the
// cache, while /second/cached may be cached for an hour.
void TestMaintenance::ServeOtherWindow(const QString &name)
{
    // The other window sets a cookie for the session, and then keeps asking
    // for a page and for a cached resource, as a page that polls would.
    m_server.setPage(QStringLiteral("/%1").arg(name),
        QStringLiteral("<title>%1</title><script>"
                       "setInterval(function () {"
                       "  fetch('/%1/poll?' + Date.now());"
                       "  fetch('/%1/cached');"
                       "}, 200);</script>")
            .arg(name)
            .toUtf8(),
        QByteArrayLiteral("text/html; charset=utf-8"), { { "Set-Cookie", name.toUtf8() + "-session=1; Path=/" } });
    m_server.setPage(QStringLiteral("/%1/poll").arg(name), QByteArray("ok"), QByteArrayLiteral("text/plain"));
    m_server.setPage(QStringLiteral("/%1/cached").arg(name), QByteArray("ok"), QByteArrayLiteral("text/plain"),
        { { "Cache-Control", "max-age=3600" } });
}

// Two more dialogs on the same profile poll in the background. One click of each clearing button
// in m_dialog must reach them, in their cookies and in their cache.
void TestMaintenance::clearingReachesOtherRunningWindows()
{
    const QStringList names = { QStringLiteral("second"), QStringLiteral("third") };
    for (const QString &name : names)
        ServeOtherWindow(name);
    m_server.clear();
    QVERIFY(LoadAndWait(m_server.url(QStringLiteral("/set")).toString()));

    // Other main windows of the same running program, on its one profile.
    std::vector<std::unique_ptr<CLumbraDlg>> others;
    for (const QString &name : names) {
        others.push_back(std::make_unique<CLumbraDlg>(m_profile.get()));
        others.back()->show();
        others.back()->Browser()->Navigate(m_server.url(QLatin1Char('/') + name).toString());
    }
    // Every request the named window made to its poll path.
    const auto polls = [this](const QString &name) { return m_server.requestsFor(QLatin1Char('/') + name + "/poll"); };
    for (const QString &name : names) {
        // The lasting cookie of the first window, the session's of its own.
        const auto polledWithCookies = [&] {
            const QList<CRecordedRequest> seen = polls(name);
            return !seen.isEmpty() && seen.last().cookies.value(QStringLiteral("kept")) == QLatin1String("1")
                && seen.last().cookies.value(name + "-session") == QLatin1String("1");
        };
        // Both cookies must arrive: kept from /set in m_dialog, and the session cookie from the
        // window's own page.
        QVERIFY(QTest::qWaitFor(polledWithCookies, 20000));
        // A few polls later the resource still comes from the cache.
        QVERIFY(m_server.waitForRequestCount(QLatin1Char('/') + name + "/poll", polls(name).size() + 3));
        QCOMPARE(m_server.countFor(QLatin1Char('/') + name + "/cached"), 1);
    }

    // Both clicks happen in m_dialog only.
    Click(IDC_CLEAR_COOKIES);
    Click(IDC_CLEAR_CACHE);
    QCOMPARE(StatusText(), kUntouched);

    // Each other window's polls go without cookies from some moment on, and
    // stay so; its cached resource is fetched again.
    for (const QString &name : names) {
        const auto polledWithoutCookies
            = [&] { return !polls(name).isEmpty() && polls(name).last().cookies.isEmpty(); };
        QVERIFY(QTest::qWaitFor(polledWithoutCookies, 20000));
        // Index of the first poll seen without cookies. If 12 polls are recorded when the wait
        // ends, it is 11; the test then waits for 16 and requires every poll from index 11 on to
        // carry no cookies.
        const qsizetype clearedFrom = polls(name).size() - 1;
        QVERIFY(m_server.waitForRequestCount(QLatin1Char('/') + name + "/poll", int(clearedFrom) + 5));
        const QList<CRecordedRequest> seen = polls(name);
        for (qsizetype j = clearedFrom; j < seen.size(); ++j)
            QVERIFY2(seen.at(j).cookies.isEmpty(), seen.at(j).header("Cookie").constData());
        // A second request for /cached shows that the other window's cache was cleared too.
        QVERIFY(m_server.waitForRequestCount(QLatin1Char('/') + name + "/cached", 2));
    }

    // A window opened afterwards finds none of the cleared cookies, and this
    // window sends none either.
    others.clear();
    // A new dialog on the same profile. Its spy is made before Navigate, as in LoadAndWait, which
    // works only on m_dialog.
    CLumbraDlg later(m_profile.get());
    later.show();
    QSignalSpy complete(later.Browser(), &CEXPLORER1::DocumentComplete);
    later.Browser()->Navigate(m_server.url(QStringLiteral("/echo")).toString());
    QVERIFY(complete.wait(20000));
    QVERIFY2(m_server.requestsFor(QStringLiteral("/echo")).last().cookies.isEmpty(),
        m_server.requestsFor(QStringLiteral("/echo")).last().header("Cookie").constData());
    // m_dialog itself must also send no cookie after the clearing.
    QVERIFY(LoadAndWait(m_server.url(QStringLiteral("/other")).toString()));
    QVERIFY(m_server.requestsFor(QStringLiteral("/other")).last().cookies.isEmpty());
}

// QTEST_MAIN, because this test shows widgets in its own process.
QTEST_MAIN(TestMaintenance)
#include "tst_maintenance.moc"
