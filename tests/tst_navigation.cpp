// The main window while browsing: buttons, the Enter key in the two boxes,
// searches, and what the status line, address box and caption show as pages
// load, fail and crash.
#include "browser/CBrowserPage.h"
#include "browser/CEXPLORER1.h"
#include "search/Search.h"
#include "support/EngineTestFixture.h"
#include "support/TestHttpServer.h"
#include "ui/CDownloadPrompt.h"
#include "ui/CLumbraDlg.h"
#include "ui/MainDialogTemplate.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

#include <csignal>
#include <memory>

namespace {

// Keeps requests for hosts other than the local server from leaving the
// machine, and remembers them.
class CBlockRemoteRequests : public QWebEngineUrlRequestInterceptor {
public:
    // A request is blocked and recorded only when its scheme starts with "http" and its host is
    // not 127.0.0.1. Other schemes, such as qrc or about, pass untouched.
    void interceptRequest(QWebEngineUrlRequestInfo &info) override
    {
        const QUrl url = info.requestUrl();
        if (url.scheme().startsWith(QLatin1String("http")) && url.host() != QLatin1String("127.0.0.1")) {
            blocked.append(url);
            info.block(true);
        }
    }
    // Every blocked address, in order. Nothing clears it, so it keeps growing across all tests of
    // the run.
    QList<QUrl> blocked;
};

} // namespace

// The tests share one engine fixture, one interceptor and one HTTP server for the whole run. init
// deletes the settings file, then builds, shows and activates a fresh dialog for every test.
class TestNavigation : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void goOpensAddressBoxTextAndShowsEvents();
    void enterKey_data();
    void enterKey();
    void searchSendsEncodedQuery_data();
    void searchSendsEncodedQuery();
    void searchWithoutSettingGoesToBaidu();
    void framesChangeStatusOncePerNavigation();
    void captionShowsWholeTitle_data();
    void captionShowsWholeTitle();
    void refreshAndStopShowTheirTexts();
    void typedAddressIsReplacedOnNextPage();
    void backAndForwardWalkHistory();
    void shownAddressOpensSamePageAgain_data();
    void shownAddressOpensSamePageAgain();
    void killedPageProcessIsReportedAndRefreshRecovers();
    void downloadAsksWhereToSave_data();
    void downloadAsksWhereToSave();

private:
    // Runs the action and waits for the page it starts to complete.
    bool CompletesAfter(const std::function<void()> &action, int timeoutMs = 20000);
    // Current text of the status line.
    QString Status() const { return m_dialog->GetDlgItem<QLabel>(IDC_STATUS)->text(); }
    QLineEdit *AddressBox() const { return m_dialog->GetDlgItem<QLineEdit>(IDC_ADDRESS); }
    QLineEdit *SearchBox() const { return m_dialog->GetDlgItem<QLineEdit>(IDC_SEARCH_TEXT); }
    // A left click at the centre of the control with the given template id.
    void Click(int id) { QTest::mouseClick(m_dialog->GetDlgItem(id), Qt::LeftButton); }
    void Open(const QString &path);

    std::unique_ptr<CEngineTestFixture> m_engine;
    std::unique_ptr<CLumbraDlg> m_dialog;
    // Set on the profile in initTestCase and removed in cleanupTestCase before the engine goes.
    // The profile keeps only a pointer to it and does not own it.
    CBlockRemoteRequests m_interceptor;
    // Serves the pages registered by path and keeps a log of requests, which tests clear before
    // checking.
    CTestHttpServer m_server;
};

void TestNavigation::initTestCase()
{
    m_engine = std::make_unique<CEngineTestFixture>();
    // Installed before any dialog exists, so every load in every test passes through it.
    m_engine->Profile()->setUrlRequestInterceptor(&m_interceptor);
    QVERIFY(m_server.listen());
    m_server.setPage(QStringLiteral("/one"), QByteArray("<title>一</title><p>1</p>"));
    m_server.setPage(QStringLiteral("/two"), QByteArray("<title>二</title><p>2</p>"));
    // One load of this page makes three navigations: the page itself and its two iframes.
    m_server.setPage(QStringLiteral("/frames"),
        QByteArray("<title>框架</title><iframe src='/inner1'></iframe><iframe src='/inner2'></iframe>"));
    m_server.setPage(QStringLiteral("/inner1"), QByteArray("<p>a</p>"));
    m_server.setPage(QStringLiteral("/inner2"), QByteArray("<p>b</p>"));
    m_server.setPage(QStringLiteral("/search"), QByteArray("<title>results</title>"));
}

void TestNavigation::cleanupTestCase()
{
    m_dialog.reset();
    // Detached while the engine fixture and its profile still exist.
    m_engine->Profile()->setUrlRequestInterceptor(nullptr);
    m_engine.reset();
}

void TestNavigation::init()
{
    // Each test starts without a settings file, so settings written by one test do not carry into
    // the next.
    QFile::remove(m_engine->ConfigFile());
    m_dialog = std::make_unique<CLumbraDlg>(m_engine->Profile());
    // Clicks and key presses in the tests need a visible, active window.
    m_dialog->show();
    QVERIFY(QTest::qWaitForWindowActive(m_dialog.get()));
}

void TestNavigation::cleanup()
{
    m_dialog.reset();
}

bool TestNavigation::CompletesAfter(const std::function<void()> &action, int timeoutMs)
{
    // The spy is created before the action runs, so a DocumentComplete emitted during the action
    // is still caught.
    QSignalSpy complete(m_dialog->Browser(), &CEXPLORER1::DocumentComplete);
    action();
    // Success needs both DocumentComplete and the status showing the completion text, polled until
    // timeoutMs (20 s by default). A timeout returns false.
    return QTest::qWaitFor([&] { return !complete.isEmpty() && Status() == QStringLiteral("完成。"); }, timeoutMs);
}

void TestNavigation::Open(const QString &path)
{
    AddressBox()->setText(m_server.url(path).toString());
    // A failing QVERIFY here returns only from Open, not from the calling test, which then carries
    // on.
    QVERIFY(CompletesAfter([this] { Click(IDC_GO); }));
}

void TestNavigation::goOpensAddressBoxTextAndShowsEvents()
{
    const QString address = m_server.url(QStringLiteral("/one")).toString();
    QStringList statusAtBeforeNavigate;
    // The status is sampled at the moment BeforeNavigate2 fires. This proves the loading text is
    // already set when the navigation starts.
    connect(m_dialog->Browser(), &CEXPLORER1::BeforeNavigate2, this, [&] { statusAtBeforeNavigate << Status(); });
    AddressBox()->setText(address);
    QVERIFY(CompletesAfter([this] { Click(IDC_GO); }));
    // value(0) yields an empty string when no navigation was seen, so the comparison fails instead
    // of reading past the end.
    QCOMPARE(statusAtBeforeNavigate.value(0), QStringLiteral("正在载入：") + address + QStringLiteral(" ..."));
    QCOMPARE(AddressBox()->text(), address);
    // Polled, because the title can arrive after the load completes.
    QTRY_COMPARE(m_dialog->windowTitle(), QStringLiteral("一 - 伦布拉"));
}

void TestNavigation::enterKey_data()
{
    QTest::addColumn<int>("focusId");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("expectedPath"); // empty: nothing is opened

    const QList<QPair<QString, int>> boxes = { { "address", IDC_ADDRESS }, { "search", IDC_SEARCH_TEXT } };
    const QList<QPair<QString, int>> keys = { { "Return", Qt::Key_Return }, { "keypad Enter", Qt::Key_Enter } };
    const QList<QPair<QString, int>> modifiers
        = { { "", 0 }, { "Ctrl+", Qt::ControlModifier }, { "Shift+", Qt::ShiftModifier }, { "Alt+", Qt::AltModifier } };
    for (const auto &[boxName, box] : boxes)
        for (const auto &[keyName, key] : keys)
            for (const auto &[modifierName, modifier] : modifiers) {
                // Every combination except Alt is expected to act. That gives 2 boxes × 2 keys × 4
                // modifiers = 16 rows, 12 of which expect a navigation.
                const bool acts = modifier != Qt::AltModifier;
                // The address box holds the address of /one. The search box searches through the
                // SearchEngine setting written in the test, which points at /search.
                const QString path = box == IDC_ADDRESS ? QStringLiteral("/one") : QStringLiteral("/search");
                QTest::newRow(qPrintable(modifierName + keyName + QStringLiteral(" in the ") + boxName + " box"))
                    << box << key << modifier << (acts ? path : QString());
            }
    // One further row: Return with focus on the Go button opens the address box's page.
    QTest::newRow("Return on the Go button") << int(IDC_GO) << int(Qt::Key_Return) << 0 << "/one";
}

void TestNavigation::enterKey()
{
    QFETCH(int, focusId);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, expectedPath);

    // Written after init deleted the file and after the dialog was built, so the dialog has to
    // read the search engine setting when it searches.
    m_engine->WriteConfigText(
        "[Settings]\nSearchEngine=" + m_server.url(QStringLiteral("/search?q=")).toEncoded() + "\n");
    AddressBox()->setText(m_server.url(QStringLiteral("/one")).toString());
    SearchBox()->setText(QStringLiteral("词"));
    QSignalSpy addressReturn(AddressBox(), &QLineEdit::returnPressed);
    QSignalSpy searchReturn(SearchBox(), &QLineEdit::returnPressed);
    QSignalSpy finished(m_dialog.get(), &QDialog::finished);
    QSignalSpy navigations(m_dialog->Browser(), &CEXPLORER1::BeforeNavigate2);
    QWidget *target = m_dialog->GetDlgItem(focusId);
    target->setFocus();

    QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    // When a row expects nothing, 300 ms without any BeforeNavigate2 counts as nothing opened.
    if (expectedPath.isEmpty()) {
        QTest::qWait(300);
        QCOMPARE(navigations.count(), 0);
    } else {
        QVERIFY(navigations.wait(5000));
        // Only the path is compared, so the query text carried by a search does not matter here.
        QCOMPARE(QUrl(navigations.first().at(0).toString()).path(), expectedPath);
    }
    // The box never sees a key that was taken, and no key closes the window.
    if (!expectedPath.isEmpty())
        QCOMPARE(addressReturn.count() + searchReturn.count(), 0);
    QCOMPARE(finished.count(), 0);
    QVERIFY(m_dialog->isVisible());
}

void TestNavigation::searchSendsEncodedQuery_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("pressEnter");
    QTest::newRow("Chinese words, Enter") << "北京 天气" << true;
    QTest::newRow("Chinese words, button") << "北京 天气" << false;
    QTest::newRow("plus and percent, button") << "1+1=2 100%" << false;
    // The expected target is built by EncodeQuery from the same raw text, blanks included. This
    // row therefore pins down that the box text reaches the encoder unchanged.
    QTest::newRow("blanks at the ends, Enter") << "  词  " << true;
    // Even an empty box must send a request to /search.
    QTest::newRow("empty box, button") << "" << false;
}

void TestNavigation::searchSendsEncodedQuery()
{
    QFETCH(QString, query);
    QFETCH(bool, pressEnter);
    const QString prefix = m_server.url(QStringLiteral("/search")).toString() + QStringLiteral("?q=");
    m_engine->WriteConfigText("[Settings]\nSearchEngine=" + prefix.toUtf8() + "\n");
    // Clears the request log, so first() below is this search's request.
    m_server.clear();

    SearchBox()->setText(query);
    if (pressEnter) {
        SearchBox()->setFocus();
        QTest::keyClick(SearchBox(), Qt::Key_Return);
    } else {
        Click(IDC_SEARCH);
    }
    QVERIFY(m_server.waitForRequest(QStringLiteral("/search"), 20000));
    // The raw request target, exactly as the server received it, must be "/search?q=" followed by
    // EncodeQuery of the box text.
    QCOMPARE(m_server.requestsFor(QStringLiteral("/search")).first().target,
        QStringLiteral("/search?q=") + EncodeQuery(query));
    // Searching leaves the box's text as typed.
    QCOMPARE(SearchBox()->text(), query);
}

void TestNavigation::searchWithoutSettingGoesToBaidu()
{
    QSignalSpy navigations(m_dialog->Browser(), &CEXPLORER1::BeforeNavigate2);
    SearchBox()->setText(QStringLiteral("中文"));
    Click(IDC_SEARCH);
    QVERIFY(navigations.wait(5000));
    QCOMPARE(
        QUrl(navigations.first().at(0).toString()), QUrl(BaiduSearchPrefix + QStringLiteral("%E4%B8%AD%E6%96%87")));
    QTRY_VERIFY(m_interceptor.blocked.contains(QUrl(BaiduSearchPrefix + QStringLiteral("%E4%B8%AD%E6%96%87"))));
}

void TestNavigation::framesChangeStatusOncePerNavigation()
{
    QStringList statusAtBeforeNavigate;
    QStringList addresses;
    connect(m_dialog->Browser(), &CEXPLORER1::BeforeNavigate2, this, [&](const QString &url) {
        statusAtBeforeNavigate << Status();
        addresses << url;
    });
    const QString page = m_server.url(QStringLiteral("/frames")).toString();
    AddressBox()->setText(page);
    QVERIFY(CompletesAfter([this] { Click(IDC_GO); }));
    // Three navigations: the page and both iframes. Each one finds the status already naming its
    // own address when it begins.
    QTRY_COMPARE(addresses.size(), 3);
    for (int i = 0; i < addresses.size(); ++i)
        QCOMPARE(statusAtBeforeNavigate.at(i), QStringLiteral("正在载入：") + addresses.at(i) + QStringLiteral(" ..."));
    QVERIFY(addresses.contains(m_server.url(QStringLiteral("/inner2")).toString()));
    QTRY_COMPARE(Status(), QStringLiteral("完成。"));
    // The address box keeps the top-level page, never a frame's address.
    QCOMPARE(AddressBox()->text(), page);
}

void TestNavigation::captionShowsWholeTitle_data()
{
    QTest::addColumn<QString>("title");
    QTest::newRow("Chinese") << "新闻";
    // A 300-character title must appear in the caption without being cut.
    QTest::newRow("300 characters") << QString(300, QLatin1Char('t'));
    QTest::newRow("markup is text") << "<b>a</b> & b";
}

void TestNavigation::captionShowsWholeTitle()
{
    QFETCH(QString, title);
    // Escaped in the HTML, so the page's title is the row's text literally, markup and ampersand
    // included.
    m_server.setPage(QStringLiteral("/titled"), "<title>" + title.toHtmlEscaped().toUtf8() + "</title><p>x</p>");
    Open(QStringLiteral("/titled"));
    QTRY_COMPARE(m_dialog->windowTitle(), title + QStringLiteral(" - 伦布拉"));
}

void TestNavigation::refreshAndStopShowTheirTexts()
{
    Open(QStringLiteral("/one"));
    // The status is checked inside the action, right after the click. The refresh text must
    // therefore appear at once, before the reload completes.
    QVERIFY(CompletesAfter([this] {
        Click(IDC_REFRESH);
        QCOMPARE(Status(), QStringLiteral("已刷新页面。"));
    }));
    // Stop, clicked after the load has finished, still sets its text immediately.
    Click(IDC_STOP);
    QCOMPARE(Status(), QStringLiteral("已停止载入页面。"));

    // A title the engine reports empty still gets the product's name.
    emit m_dialog->Browser()->TitleChange(QString());
    QCOMPARE(m_dialog->windowTitle(), QStringLiteral(" - 伦布拉"));
}

void TestNavigation::typedAddressIsReplacedOnNextPage()
{
    Open(QStringLiteral("/one"));
    AddressBox()->setText(QStringLiteral("typed but not sent"));
    // Navigate is called directly, not through Go, so the typed text is never used. The box must
    // then show /two's address.
    QVERIFY(CompletesAfter([this] { m_dialog->Browser()->Navigate(m_server.url(QStringLiteral("/two")).toString()); }));
    QCOMPARE(AddressBox()->text(), m_server.url(QStringLiteral("/two")).toString());
}

void TestNavigation::backAndForwardWalkHistory()
{
    // With no history both do nothing visible.
    Click(IDC_BACK);
    Click(IDC_FORWARD);
    // The 200 ms wait gives any reaction time to happen. The status must still show its initial
    // text.
    QTest::qWait(200);
    QCOMPARE(Status(), QStringLiteral("开始导航..."));

    Open(QStringLiteral("/one"));
    Open(QStringLiteral("/two"));
    Click(IDC_BACK);
    QTRY_COMPARE(AddressBox()->text(), m_server.url(QStringLiteral("/one")).toString());
    Click(IDC_FORWARD);
    QTRY_COMPARE(AddressBox()->text(), m_server.url(QStringLiteral("/two")).toString());
    QVERIFY(m_dialog->GetDlgItem(IDC_BACK)->isEnabled());
    QVERIFY(m_dialog->GetDlgItem(IDC_FORWARD)->isEnabled());
}

void TestNavigation::shownAddressOpensSamePageAgain_data()
{
    QTest::addColumn<QString>("target"); // as the server sees it
    // Each target is written exactly as the server should receive it, percent escapes included.
    QTest::newRow("Chinese path") << "/%E8%B7%AF%E5%BE%84?q=%E4%B8%AD";
    QTest::newRow("encoded blank and slash") << "/a%20b%2Fc?x=1%202";
    QTest::newRow("plus and percent") << "/p?q=1+1%25&r=%26";
    QTest::newRow("GBK bytes") << "/g?q=%D6%D0";
}

void TestNavigation::shownAddressOpensSamePageAgain()
{
    QFETCH(QString, target);
    // StrictMode makes QUrl parse the target without repairing it, and isValid rejects it
    // otherwise.
    const QUrl first
        = QUrl(m_server.url(QStringLiteral("/")).toString(QUrl::StripTrailingSlash) + target, QUrl::StrictMode);
    QVERIFY(first.isValid());
    m_server.setPage(first.path(), QByteArray("<p>page</p>"));
    m_server.clear();
    // FullyEncoded hands Navigate the escapes as they stand.
    QVERIFY(CompletesAfter([&] { m_dialog->Browser()->Navigate(first.toString(QUrl::FullyEncoded)); }));
    // The page's own request: a late favicon request of the page before may
    // come first.
    QTRY_VERIFY(!m_server.requestsFor(first.path()).isEmpty());
    // The target the server saw on the first load is the reference for the second.
    const QString seenFirst = m_server.requestsFor(first.path()).first().target;

    m_server.clear();
    Click(IDC_GO); // the address box's text, as shown
    QVERIFY(m_server.waitForRequest(first.path(), 20000));
    // Going again from the address box's text must produce the same request target, byte for byte.
    // The shown address therefore has to round-trip through Go.
    QCOMPARE(m_server.requestsFor(first.path()).first().target, seenFirst);
}

void TestNavigation::killedPageProcessIsReportedAndRefreshRecovers()
{
#ifdef Q_OS_UNIX
    Open(QStringLiteral("/one"));
    // A positive pid means a render process is running for the page.
    const qint64 pid = m_dialog->Browser()->Page()->renderProcessPid();
    QVERIFY(pid > 0);
    QSignalSpy stopped(m_dialog->Browser(), &CEXPLORER1::PageProcessStopped);
    ::kill(pid_t(pid), SIGKILL);
    // The browser must report the stopped process within 10 s, while the dialog stays open.
    QVERIFY(stopped.wait(10000));
    QVERIFY2(Status().contains(QStringLiteral("页面已停止工作")), qPrintable(Status()));
    QVERIFY(m_dialog->isVisible());

    // Counted before the refresh, so exactly one more request proves the page was fetched again
    // from the server.
    const int before = m_server.countFor(QStringLiteral("/one"));
    Click(IDC_REFRESH);
    QCOMPARE(Status(), QStringLiteral("已刷新页面。"));
    QVERIFY(m_server.waitForRequestCount(QStringLiteral("/one"), before + 1, 20000));
    QTRY_COMPARE_WITH_TIMEOUT(Status(), QStringLiteral("完成。"), 20000);
    // A new render process is running after recovery.
    QVERIFY(m_dialog->Browser()->Page()->renderProcessPid() > 0);
#else
    QSKIP("needs a way to kill the page's process");
#endif
}

void TestNavigation::downloadAsksWhereToSave_data()
{
    QTest::addColumn<bool>("accept");
    QTest::newRow("saved where the user chose") << true;
    QTest::newRow("declined, nothing saved") << false;
}

void TestNavigation::downloadAsksWhereToSave()
{
    QFETCH(bool, accept);
    // 64 KiB of 'z' bytes, compared in full against the saved file.
    const QByteArray archive(64 * 1024, 'z');
    // The attachment disposition makes the response a download, not a page to show.
    m_server.setPage(QStringLiteral("/files/data.zip"), archive, "application/zip",
        { { "Content-Disposition", "attachment; filename=\"data.zip\"" } });
    // The folder and its contents are removed when it goes out of scope at the end of the test.
    QTemporaryDir folder;
    const QString target = folder.filePath(QStringLiteral("保存的.zip"));

    // The dialog owns the prompt, so it is found among its children by type. The prompt hands each
    // save dialog it opens to SaveDialogOpened.
    auto *prompt = m_dialog->findChild<CDownloadPrompt *>();
    QVERIFY(prompt);
    QString dialogTitle;
    connect(prompt, &CDownloadPrompt::SaveDialogOpened, this, [&](QWidget *widget) {
        auto *dialog = qobject_cast<QFileDialog *>(widget);
        dialogTitle = dialog->windowTitle();
        // The answer is deferred by a zero-delay timer, so the file dialog is accepted or rejected
        // after the signal handler has returned.
        QTimer::singleShot(0, dialog, [=] {
            if (accept) {
                dialog->selectFile(target);
                QMetaObject::invokeMethod(dialog, "accept");
            } else {
                dialog->reject();
            }
        });
    });
    m_dialog->Browser()->Navigate(m_server.url(QStringLiteral("/files/data.zip")).toString());
    // dialogTitle stays empty until the save dialog opens, which makes it the wait condition.
    QTRY_VERIFY_WITH_TIMEOUT(!dialogTitle.isEmpty(), 20000);
    QCOMPARE(dialogTitle, QStringLiteral("保存文件"));
    if (accept) {
        QTRY_VERIFY_WITH_TIMEOUT(Status().startsWith(QStringLiteral("下载完成：")), 20000);
        QFile saved(target);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), archive);
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(Status().startsWith(QStringLiteral("已取消下载")), 20000);
        // The extra 300 ms gives a late write time to appear before the folder is checked for
        // files.
        QTest::qWait(300);
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::NoDotAndDotDot).size(), 0);
    }
}

QTEST_MAIN(TestNavigation)
#include "tst_navigation.moc"
