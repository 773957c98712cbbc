// The engine wrapper: how typed text becomes an address, the events a page
// load reports, and the silence of a page's own dialogs.
#include "browser/CEXPLORER1.h"
#include "platform/SystemHomePage.h"
#include "support/EngineTestFixture.h"
#include "support/TestHttpServer.h"

#include <QApplication>
#include <QDir>
#include <QSignalSpy>
#include <QTemporaryFile>
#include <QTest>
#include <QWebEngineView>

#include <memory>

// Builds a new browser window before every test and destroys it after, on top of one engine
// fixture and one local HTTP server that last for the whole run. Signals, history and titles
// therefore never carry over between tests. The server's request counts let a test prove that an
// address was never fetched.
class TestBrowser : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void addressFromUserText_data();
    void addressFromUserText();
    void existingLocalFileOpensAsFile();
    void loadReportsEveryEvent();
    void framesReportBeforeNavigateButAddressIsThePage();
    void goHomeOpensStartPageWithoutNetwork();
    void emptyTextOpensBlankPage();
    void silentPageRaisesNoDialog();
    void newWindowRequestOpensNothingHere();

private:
    // Returns false when no DocumentComplete arrives within 20 seconds, which covers loads that
    // hang as well as loads that fail to report.
    bool LoadAndWait(const QString &text);

    // Created once in initTestCase, and reset after the browser in cleanupTestCase, because every
    // browser is built from its Profile().
    std::unique_ptr<CEngineTestFixture> m_engine;
    std::unique_ptr<CEXPLORER1> m_browser;
    // Serves every page the tests load: most are registered in initTestCase, and /link is added by
    // the test that needs it.
    CTestHttpServer m_server;
};

// /frames holds two iframes, so one load makes three requests. /dialogs calls alert, confirm and
// prompt, then writes their results into the title where the test can read them. /target is the
// page that must never be requested.
void TestBrowser::initTestCase()
{
    m_engine = std::make_unique<CEngineTestFixture>();
    // listen() chooses the port, so every address is built through m_server.url() and none is
    // written out in the tests.
    QVERIFY(m_server.listen());
    m_server.setPage(
        QStringLiteral("/page"), QByteArray("<html><head><title>第一页</title></head><body>你好</body></html>"));
    m_server.setPage(QStringLiteral("/frames"),
        QByteArray("<html><head><title>框架</title></head><body>"
                   "<iframe src=\"/inner1\"></iframe><iframe src=\"/inner2\"></iframe></body></html>"));
    m_server.setPage(QStringLiteral("/inner1"), QByteArray("<p>1</p>"));
    m_server.setPage(QStringLiteral("/inner2"), QByteArray("<p>2</p>"));
    m_server.setPage(QStringLiteral("/dialogs"),
        QByteArray("<html><body><script>"
                   "alert('a'); var c = confirm('c'); var p = prompt('p', 'x');"
                   "document.title = 'confirm=' + c + ' prompt=' + p;"
                   "console.log('noise');"
                   "</script></body></html>"));
    m_server.setPage(QStringLiteral("/target"), QByteArray("<p>target</p>"));
}

void TestBrowser::cleanupTestCase()
{
    // The browser is released before the engine fixture whose profile it was built on.
    m_browser.reset();
    m_engine.reset();
}

void TestBrowser::init()
{
    // SetSilent(true) comes before any Navigate, so every page in this suite loads with page
    // dialogs suppressed, not only the /dialogs page.
    m_browser = std::make_unique<CEXPLORER1>(m_engine->Profile());
    m_browser->resize(640, 480);
    m_browser->show();
    m_browser->SetSilent(true);
}

void TestBrowser::cleanup()
{
    m_browser.reset();
}

bool TestBrowser::LoadAndWait(const QString &text)
{
    // The spy is attached before Navigate, so a completion emitted during the call is still
    // recorded.
    QSignalSpy complete(m_browser.get(), &CEXPLORER1::DocumentComplete);
    m_browser->Navigate(text);
    return complete.wait(20000);
}

// Each row gives the typed text and the address it must become. Together the rows fix the order of
// the rules: trim blanks, map empty text to about:blank, keep full addresses as they are, turn
// paths into file addresses, and put http in front of anything else.
void TestBrowser::addressFromUserText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("address");
    QTest::newRow("full address") << "https://example.org/a?b=c#d"
                                  << "https://example.org/a?b=c#d";
    QTest::newRow("host name gets http") << "example.org"
                                         << "http://example.org";
    QTest::newRow("host and path") << "example.org/路径"
                                   << "http://example.org/路径";
    // Blanks are trimmed before the host rule applies, so this row gives the same address as the
    // bare host name.
    QTest::newRow("blanks around") << "  example.org  "
                                   << "http://example.org";
    // Empty text and all-blank text both give about:blank, so the trim happens before the empty
    // check.
    QTest::newRow("empty") << ""
                           << "about:blank";
    QTest::newRow("only blanks") << "   "
                                 << "about:blank";
    QTest::newRow("about page") << "about:blank"
                                << "about:blank";
    // An absolute path becomes a file address even when no such file exists. A relative name only
    // does so when the file exists, as existingLocalFileOpensAsFile shows.
    QTest::newRow("absolute file path") << "/no/such/file.html"
                                        << "file:///no/such/file.html";
    // A host with a port and a path still gets http in front, and both the port and the path are
    // kept.
    QTest::newRow("loopback with port") << "127.0.0.1:8080/x"
                                        << "http://127.0.0.1:8080/x";
}

void TestBrowser::addressFromUserText()
{
    QFETCH(QString, text);
    QFETCH(QString, address);
    QCOMPARE(CEXPLORER1::AddressFromUserText(text), QUrl(address));
}

// The temporary file is created in the current folder, so relativeFilePath gives a bare name such
// as "page-XXXXXX.html" with the X's filled in. The expected address is built from the absolute
// name.
void TestBrowser::existingLocalFileOpensAsFile()
{
    // The file must exist on disk for the bare name to be read as a file rather than as a host;
    // that is why open() is checked.
    QTemporaryFile file(QDir::currentPath() + QStringLiteral("/page-XXXXXX.html"));
    QVERIFY(file.open());
    const QString relative = QDir::current().relativeFilePath(file.fileName());
    QCOMPARE(CEXPLORER1::AddressFromUserText(relative), QUrl::fromLocalFile(file.fileName()));
}

// Checks the three events of one top-level load. BeforeNavigate2 carries the address typed in
// argument 0 and a flag in argument 1 that is true for the page itself. The last NavigateComplete2
// carries that same address, and the title comes from the page's <title>.
void TestBrowser::loadReportsEveryEvent()
{
    QSignalSpy before(m_browser.get(), &CEXPLORER1::BeforeNavigate2);
    QSignalSpy committed(m_browser.get(), &CEXPLORER1::NavigateComplete2);
    QSignalSpy title(m_browser.get(), &CEXPLORER1::TitleChange);
    const QString address = m_server.url(QStringLiteral("/page")).toString();
    QVERIFY(LoadAndWait(address));

    QVERIFY(!before.isEmpty());
    QCOMPARE(before.first().at(0).toString(), address);
    // The flag is true for the page itself; framesReportBeforeNavigateButAddressIsThePage collects
    // the events where it is false as frame loads.
    QVERIFY(before.first().at(1).toBool());
    QVERIFY(!committed.isEmpty());
    QCOMPARE(committed.last().at(0).toString(), address);
    // The title may be reported after DocumentComplete, so this polls instead of checking once.
    QTRY_VERIFY(!title.isEmpty());
    QCOMPARE(title.last().at(0).toString(), QStringLiteral("第一页"));
    QCOMPARE(m_browser->LocationURL(), address);
}

// The page embeds /inner1 and /inner2. Each frame must raise its own BeforeNavigate2 with the flag
// false, but every NavigateComplete2 must still carry the page's own address.
void TestBrowser::framesReportBeforeNavigateButAddressIsThePage()
{
    QSignalSpy before(m_browser.get(), &CEXPLORER1::BeforeNavigate2);
    QSignalSpy committed(m_browser.get(), &CEXPLORER1::NavigateComplete2);
    const QString page = m_server.url(QStringLiteral("/frames")).toString();
    QVERIFY(LoadAndWait(page));
    // Waits until the server has seen the second frame's request, so both frame loads have started
    // before the events are counted.
    QTRY_VERIFY(m_server.countFor(QStringLiteral("/inner2")) > 0);

    QStringList frameAddresses;
    for (const QList<QVariant> &event : std::as_const(before))
        if (!event.at(1).toBool())
            frameAddresses << event.at(0).toString();
    // There must be exactly two frame events, one for each iframe; the top-level event has the
    // flag true and is left out.
    QTRY_COMPARE(frameAddresses.size(), 2);
    QVERIFY(frameAddresses.contains(m_server.url(QStringLiteral("/inner1")).toString()));
    // A frame commit that reported its own address would fail here.
    for (const QList<QVariant> &event : std::as_const(committed))
        QCOMPARE(event.at(0).toString(), page);
}

// Home must come from SystemHomePageUrl. The server's request count, taken before and after, must
// be unchanged, which shows the start page is served without going through the network.
void TestBrowser::goHomeOpensStartPageWithoutNetwork()
{
    QSignalSpy complete(m_browser.get(), &CEXPLORER1::DocumentComplete);
    QSignalSpy title(m_browser.get(), &CEXPLORER1::TitleChange);
    // Taken before GoHome, so any request the home load made to the local server would show up as
    // a difference.
    const int requestsBefore = m_server.requests().size();
    m_browser->GoHome();
    QVERIFY(complete.wait(20000));
    QCOMPARE(m_browser->LocationURL(), SystemHomePageUrl().toString());
    QTRY_VERIFY(!title.isEmpty());
    // Its own title, so that the caption does not read "伦布拉 - 伦布拉".
    QCOMPARE(title.last().at(0).toString(), QStringLiteral("起始页"));
    QCOMPARE(m_server.requests().size(), requestsBefore);
}

void TestBrowser::emptyTextOpensBlankPage()
{
    // A null QString goes through the same path as typed empty text and must still end in a
    // DocumentComplete.
    QVERIFY(LoadAndWait(QString()));
    QCOMPARE(m_browser->LocationURL(), QStringLiteral("about:blank"));
}

// With silent mode on, the page's confirm must return false and its prompt must return null. The
// script records both in the title, so the title shows what the dialogs returned even though none
// was shown.
void TestBrowser::silentPageRaisesNoDialog()
{
    QSignalSpy title(m_browser.get(), &CEXPLORER1::TitleChange);
    QVERIFY(LoadAndWait(m_server.url(QStringLiteral("/dialogs")).toString()));
    // Waits for the title the script sets, not just any title change, before comparing its exact
    // text.
    QTRY_VERIFY(!title.isEmpty() && title.last().at(0).toString().startsWith(QLatin1String("confirm=")));
    QCOMPARE(title.last().at(0).toString(), QStringLiteral("confirm=false prompt=null"));
    // A dialog that was shown would be a visible top-level widget other than the browser; its
    // objectName is printed if one is found.
    for (QWidget *window : QApplication::topLevelWidgets())
        QVERIFY2(window == m_browser.get() || !window->isVisible(), qPrintable(window->objectName()));
}

// The page holds a link with target='_blank' that covers the top 400 pixels. A real click on it
// must raise NewWindow3. The handler cancels the request, and afterwards the server must have had
// no request for /target and no new window may be visible.
void TestBrowser::newWindowRequestOpensNothingHere()
{
    QSignalSpy newWindow(m_browser.get(), &CEXPLORER1::NewWindow3);
    // The slot vetoes the request by writing through the bool pointer in argument 0. It is
    // connected before the click, so it runs before NewWindow3 returns.
    connect(m_browser.get(), &CEXPLORER1::NewWindow3, this,
        [](bool *cancel, bool, const QString &, const QString &) { *cancel = true; });
    // A user's click is what lets a page ask for a window.
    m_server.setPage(QStringLiteral("/link"),
        QByteArray("<html><body style='margin:0'><a target='_blank' href='/target' "
                   "style='display:block;width:100%;height:400px'>go</a>"
                   "<script>requestAnimationFrame(() => requestAnimationFrame(() => "
                   "{ document.title = 'ready'; }));</script></body></html>"));
    QSignalSpy title(m_browser.get(), &CEXPLORER1::TitleChange);
    QVERIFY(LoadAndWait(m_server.url(QStringLiteral("/link")).toString()));
    // A click before the page has drawn its first frames is dropped by the
    // engine; the title says when it has.
    QTRY_VERIFY_WITH_TIMEOUT(!title.isEmpty() && title.last().at(0).toString() == QLatin1String("ready"), 10000);
    // The mouse event is sent to the view's focus proxy when it has one, because that is the
    // widget that receives input in a web engine view.
    QWidget *input = m_browser->View()->focusProxy() ? m_browser->View()->focusProxy() : m_browser->View();
    // The point (50, 50) lies inside the link, because the body has no margin and the link is a
    // 400-pixel block across the full width.
    QTest::mouseClick(input, Qt::LeftButton, {}, QPoint(50, 50));
    QVERIFY(newWindow.wait(10000));
    // Argument 3 carries the requested address and argument 1 carries a flag that must be true for
    // this click-made request.
    QCOMPARE(newWindow.first().at(3).toString(), m_server.url(QStringLiteral("/target")).toString());
    QVERIFY(newWindow.first().at(1).toBool());
    // Gives a request that was not cancelled time to reach the server before the count of /target
    // requests is checked.
    QTest::qWait(300);
    QCOMPARE(m_server.countFor(QStringLiteral("/target")), 0);
    for (QWidget *window : QApplication::topLevelWidgets())
        QVERIFY(window == m_browser.get() || !window->isVisible());
}

QTEST_MAIN(TestBrowser)
#include "tst_browser.moc"
