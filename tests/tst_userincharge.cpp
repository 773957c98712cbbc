// The user stays in charge of the page, through the real main window: a page
// cannot keep the user from leaving it, its dialogs reach the user in Chinese
// but only a few, it opens only web pages in new windows, it cannot start
// downloads on its own, and a local page cannot read other local files.
#include "browser/CBrowserPage.h"
#include "browser/CEXPLORER1.h"
#include "handoff/HandoffFile.h"
#include "handoff/NewWindowAddress.h"
#include "support/DialogWatcher.h"
#include "support/EngineTestFixture.h"
#include "support/LumbraProcess.h"
#include "support/TestHttpServer.h"
#include "ui/CDownloadPrompt.h"
#include "ui/CLumbraDlg.h"
#include "ui/CPageDialog.h"
#include "ui/MainDialogTemplate.h"
#include "ui/SetupWizard.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineView>
#include <QWindow>

#include <memory>

namespace {

// The engine drops a click that comes before the page's first frames; a page
// with something to click names itself "ready" once they are there.
const QByteArray kReadyScript("<script>window.addEventListener('load', function () {"
                              "  requestAnimationFrame(function () {"
                              "    requestAnimationFrame(function () { document.title = 'ready'; });"
                              "  });"
                              "});</script>");

// A page that would keep the user: its handler asks "leave this page?" (the
// engine asks only after the user has touched the page, which the page shows
// by its title).
const QByteArray kTrapPage("<html><head><title>陷阱</title>" + kReadyScript
    + "</head><body style='margin:0'>"
      "<a href='/next' style='display:block;height:100px'>下一页</a>"
      "<div style='height:100vh'>空白</div>"
      "<script>"
      "window.addEventListener('beforeunload', function (e) {"
      "  e.preventDefault(); e.returnValue = '别走'; return '别走'; });"
      "document.addEventListener('mousedown', function () { document.title = 'touched'; });"
      "</script></body></html>");

const QString kTooManyDialogs = QStringLiteral("此网页弹出的对话框过多，已阻止其余对话框。");
const QString kNewWindowRefused = QStringLiteral("已阻止打开新窗口：只有 http 和 https 网址才能在新窗口中打开。");

bool IsPageDialog(QWidget *widget)
{
    return qobject_cast<CPageDialog *>(widget) != nullptr;
}

QByteArray Attachment(const QString &name)
{
    return "attachment; filename=\"" + name.toUtf8() + "\"";
}

} // namespace

class TestUserInCharge : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void leavingPageGoesAhead_data();
    void leavingPageGoesAhead();
    void pageDialogAsksInChinese_data();
    void pageDialogAsksInChinese();
    void dialogLoopIsCutShort();
    void closingWindowEndsPageDialog_data();
    void closingWindowEndsPageDialog();
    void terminatingProgramEndsOpenDialog_data();
    void terminatingProgramEndsOpenDialog();
    void isAddressForNewWindow_data();
    void isAddressForNewWindow();
    void newWindowOnlyForWebAddresses_data();
    void newWindowOnlyForWebAddresses();
    void downloadsFollowOnlyTheUser_data();
    void downloadsFollowOnlyTheUser();
    void eachWindowOffersItsOwnDownloads();
    void localPageCannotReadOtherFiles();

private:
    QString Status() const { return m_dialog->GetDlgItem<QLabel>(IDC_STATUS)->text(); }
    QLineEdit *AddressBox() const { return m_dialog->GetDlgItem<QLineEdit>(IDC_ADDRESS); }
    void Click(int id) { QTest::mouseClick(m_dialog->GetDlgItem(id), Qt::LeftButton); }
    QWidget *PageInput() const;
    void ClickPage(const QPoint &position) { QTest::mouseClick(PageInput(), Qt::LeftButton, {}, position); }
    bool WaitForTitle(const QString &title, int timeoutMs = 20000) const;
    // Runs the action and waits for the page it leads to, drawn and able to
    // take clicks.
    bool ReadyAfter(const std::function<void()> &action);
    bool OpenReady(const QString &path);
    // Clicks a blank part of the trap page, which the engine needs before it
    // asks "leave this page?".
    bool TouchTrap();

    std::unique_ptr<CEngineTestFixture> m_engine;
    std::unique_ptr<CLumbraDlg> m_dialog;
    std::unique_ptr<CDialogWatcher> m_pageDialogs;
    // What the test does with each page dialog it sees.
    std::function<void(QWidget *)> m_answer;
    CTestHttpServer m_server;
    QTemporaryDir m_runtime;
};

void TestUserInCharge::initTestCase()
{
    // The server must be listening before any page is registered or any address is built from it,
    // since every test takes its addresses from m_server.url.
    QVERIFY(m_server.listen());
    QVERIFY(m_runtime.isValid());
    // A started instance's private packet stays in this test's folders.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
    m_engine = std::make_unique<CEngineTestFixture>();
    m_server.setPage(QStringLiteral("/trap"), kTrapPage);
    // Each simple page's title is its path without the leading slash (path + 1 skips it), so
    // "/next" starts with the title "next". kReadyScript then renames it "ready" after two frames.
    for (const char *path : { "/first", "/next", "/home", "/search" })
        m_server.setPage(QString::fromLatin1(path),
            "<html><head><title>" + QByteArray(path + 1) + "</title>" + kReadyScript + "</head><body>页</body></html>");
}

void TestUserInCharge::cleanupTestCase()
{
    // The window is released before the fixture whose profile it was built with.
    m_dialog.reset();
    m_engine.reset();
}

void TestUserInCharge::init()
{
    // Every test starts from the same config text. A test that needs other settings rewrites it
    // itself, as leavingPageGoesAhead does with its home and search addresses.
    m_engine->WriteConfigText("[Settings]\nSetupWizard=true\n");
    // Each test function gets a fresh window on the one profile that the fixture keeps for the
    // whole run.
    m_dialog = std::make_unique<CLumbraDlg>(m_engine->Profile());
    m_dialog->show();
    // Clicks and keys sent before the window is exposed could miss it, so every test waits here
    // first.
    QVERIFY(QTest::qWaitForWindowExposed(m_dialog.get()));
    // Unless a test answers otherwise, a page dialog is cancelled, so that an
    // unexpected one fails the test instead of waiting for ever.
    m_answer = [](QWidget *dialog) { static_cast<QDialog *>(dialog)->reject(); };
    // The watcher calls back for each page dialog it sees, and the callback goes through m_answer.
    // A test can then replace the answer after init without rebuilding the watcher.
    m_pageDialogs = std::make_unique<CDialogWatcher>(IsPageDialog, [this](QWidget *dialog) {
        if (m_answer)
            m_answer(dialog);
    });
}

void TestUserInCharge::cleanup()
{
    // The watcher goes first, so that no answer lambda capturing a finished test's locals (seen,
    // texts, how, window) can run while the window is torn down.
    m_pageDialogs.reset();
    m_dialog.reset();
    m_server.clear();
    // The handoff file is removed so that newWindowOnlyForWebAddresses, which checks that none
    // exists, does not see one left by an earlier test.
    QFile::remove(HandoffFilePath());
}

QWidget *TestUserInCharge::PageInput() const
{
    // The view may forward its input to a focus proxy child. Clicking that child is what lets the
    // page see the mouse, and the view itself is used only when there is no proxy.
    QWebEngineView *view = m_dialog->Browser()->View();
    return view->focusProxy() ? view->focusProxy() : view;
}

bool TestUserInCharge::WaitForTitle(const QString &title, int timeoutMs) const
{
    return QTest::qWaitFor([&] { return m_dialog->Browser()->Page()->title() == title; }, timeoutMs);
}

bool TestUserInCharge::ReadyAfter(const std::function<void()> &action)
{
    // The spy is attached before the action runs, so a "ready" title that comes quickly is still
    // recorded. Every recorded title is scanned, not just the current one, because a later title
    // can replace it.
    QSignalSpy titles(m_dialog->Browser(), &CEXPLORER1::TitleChange);
    action();
    return QTest::qWaitFor(
        [&] {
            for (const QList<QVariant> &title : std::as_const(titles))
                if (title.at(0).toString() == QLatin1String("ready"))
                    return true;
            return false;
        },
        20000);
}

bool TestUserInCharge::OpenReady(const QString &path)
{
    return ReadyAfter([&] { m_dialog->Browser()->Navigate(m_server.url(path).toString()); });
}

bool TestUserInCharge::TouchTrap()
{
    // (40, 200) lies below the 100-pixel link at the top of the trap page, inside the blank block.
    // The click touches the page without following the link.
    ClickPage(QPoint(40, 200));
    // The trap page's mousedown handler sets this title, which shows that the engine saw the
    // touch.
    return WaitForTitle(QStringLiteral("touched"));
}

void TestUserInCharge::leavingPageGoesAhead_data()
{
    QTest::addColumn<QString>("action");
    // The empty path in the last row means the window itself must end instead of loading a page.
    QTest::addColumn<QString>("expectedPath"); // the page the action leads to
    QTest::newRow("Go") << "go"
                        << "/next";
    QTest::newRow("Enter in the address box") << "enter"
                                              << "/next";
    QTest::newRow("search") << "search"
                            << "/search";
    QTest::newRow("Back") << "back"
                          << "/first";
    QTest::newRow("Forward") << "forward"
                             << "/next";
    QTest::newRow("Refresh") << "refresh"
                             << "/trap";
    QTest::newRow("Home") << "home"
                          << "/home";
    QTest::newRow("link click") << "link"
                                << "/next";
    QTest::newRow("closing the window") << "close" << QString();
}

void TestUserInCharge::leavingPageGoesAhead()
{
    QFETCH(QString, action);
    QFETCH(QString, expectedPath);
    // Home and search point at the test server. Only the path of the address box is compared
    // later, so the query the search term goes into does not change the expected "/search".
    m_engine->WriteConfigText(
        "[Settings]\nSetupWizard=true\nHomePage=" + m_server.url(QStringLiteral("/home")).toEncoded()
        + "\nSearchEngine=" + m_server.url(QStringLiteral("/search?q=")).toEncoded() + "\n");

    // Back needs a page before the trap to return to.
    if (action == QLatin1String("back"))
        QVERIFY(OpenReady(QStringLiteral("/first")));
    QVERIFY(OpenReady(QStringLiteral("/trap")));
    // Forward needs a page after the trap in history: /next is opened and Back returns to the
    // trap, so Forward has /next to go to.
    if (action == QLatin1String("forward")) {
        QVERIFY(OpenReady(QStringLiteral("/next")));
        // ReadyAfter waits for the trap to be drawn again, because a click before its first frames
        // would be dropped.
        QVERIFY(ReadyAfter([this] { Click(IDC_BACK); }));
        QCOMPARE(AddressBox()->text(), m_server.url(QStringLiteral("/trap")).toString());
    }
    // The touch comes after the trap's last load, because each fresh load of the trap needs its
    // own touch before the engine would ask.
    QVERIFY(TouchTrap());

    // Both values are read before the action. Refresh must bring the trap's request count to
    // trapLoads + 1, and every other action must leave it at trapLoads, showing the trap was not
    // fetched again.
    const int trapLoads = m_server.countFor(QStringLiteral("/trap"));
    const int expectedLoads = m_server.countFor(QStringLiteral("/trap")) + 1; // for Refresh
    // Only the close row checks this spy: closing must finish the window exactly once.
    QSignalSpy finished(m_dialog.get(), &QDialog::finished);
    // The search text is set for every row, but only the search row's click uses it.
    m_dialog->GetDlgItem<QLineEdit>(IDC_SEARCH_TEXT)->setText(QStringLiteral("词"));
    // Go and Enter both act on the address box, so both rows fill it with /next first.
    if (action == QLatin1String("go") || action == QLatin1String("enter"))
        AddressBox()->setText(m_server.url(QStringLiteral("/next")).toString());
    if (action == QLatin1String("go"))
        Click(IDC_GO);
    else if (action == QLatin1String("enter"))
        QTest::keyClick(AddressBox(), Qt::Key_Return);
    else if (action == QLatin1String("search"))
        Click(IDC_SEARCH);
    else if (action == QLatin1String("back"))
        Click(IDC_BACK);
    else if (action == QLatin1String("forward"))
        Click(IDC_FORWARD);
    else if (action == QLatin1String("refresh"))
        Click(IDC_REFRESH);
    else if (action == QLatin1String("home"))
        Click(IDC_HOME);
    else if (action == QLatin1String("link"))
        ClickPage(QPoint(40, 40));
    else if (action == QLatin1String("close"))
        m_dialog->close();

    if (expectedPath.isEmpty()) {
        QCOMPARE(finished.count(), 1);
        QVERIFY(!m_dialog->isVisible());
    } else if (action == QLatin1String("refresh")) {
        QVERIFY(m_server.waitForRequestCount(expectedPath, expectedLoads, 20000));
        QVERIFY(WaitForTitle(QStringLiteral("ready")));
    } else {
        // Back and Forward may come from the cache, without a request.
        QTRY_COMPARE_WITH_TIMEOUT(QUrl(AddressBox()->text()).path(), expectedPath, 20000);
        QVERIFY(WaitForTitle(QStringLiteral("ready")));
        // Leaving to another page must not have refetched the trap along the way.
        QCOMPARE(m_server.countFor(QStringLiteral("/trap")), trapLoads);
    }
    // Nobody was asked: the page's question is not the user's business.
    QCOMPARE(m_pageDialogs->Count(), 0);
}

void TestUserInCharge::pageDialogAsksInChinese_data()
{
    QTest::addColumn<QString>("call"); // the page's script
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("typed"); // into a prompt's box, replacing its text
    QTest::addColumn<QString>("answer"); // what the page got, as JSON

    // The text holds markup, an ampersand and a JavaScript "\n" escape. The test expects it shown
    // literally, as plain text with a real line break.
    const QString text = QStringLiteral("'<b>粗体</b> & 你好\\n第二行'");
    QTest::newRow("confirm, Enter") << "confirm(" + text + ")" << int(Qt::Key_Return) << QString() << "true";
    QTest::newRow("confirm, Escape") << "confirm(" + text + ")" << int(Qt::Key_Escape) << QString() << "false";
    QTest::newRow("prompt, Enter keeps the default")
        << "prompt(" + text + ", '默认值')" << int(Qt::Key_Return) << QString() << "\"默认值\"";
    QTest::newRow("prompt, typed then Enter")
        << "prompt(" + text + ", '默认值')" << int(Qt::Key_Return) << QStringLiteral("typed 1") << "\"typed 1\"";
    QTest::newRow("prompt, Escape") << "prompt(" + text + ", '默认值')" << int(Qt::Key_Escape)
                                    << QStringLiteral("typed 1") << "null";
    // alert returns undefined, which the page turns into "returned" before JSON encoding, so the
    // expected title is answer:"returned".
    QTest::newRow("alert, Enter") << "alert(" + text + ")" << int(Qt::Key_Return) << QString() << "\"returned\"";
}

void TestUserInCharge::pageDialogAsksInChinese()
{
    QFETCH(QString, call);
    QFETCH(int, key);
    QFETCH(QString, typed);
    QFETCH(QString, answer);
    // The page calls the row's dialog from a zero timer after load, then writes the JSON of the
    // result into its title after "answer:". The test waits for that prefix.
    m_server.setPage(QStringLiteral("/ask"),
        "<html><body><script>window.onload = function () { setTimeout(function () {"
        "  var r = "
            + call.toUtf8()
            + ";"
              "  document.title = 'answer:' + JSON.stringify(r === undefined ? 'returned' : r);"
              "}, 0); };</script></body></html>");
    // A settings wizard beside the window must stay usable meanwhile.
    QPointer<SetupWizard> wizard = SetupWizard::OpenModeless();

    // Records how the dialog looked at the moment it appeared, for checks made after the page has
    // its answer. qtModal starts as true, so a dialog that never appears cannot pass the not-modal
    // check.
    struct Seen {
        QString title, text, input, defaultButton;
        Qt::TextFormat format = Qt::AutoText;
        QStringList buttons;
        bool windowContentsDisabled = false;
        bool qtModal = true;
    } seen;
    // The lambda captures seen, typed, key and wizard by reference. That holds only because the
    // test does not return before the page's title shows the answer.
    m_answer = [&](QWidget *widget) {
        auto *dialog = static_cast<CPageDialog *>(widget);
        seen.title = dialog->windowTitle();
        seen.text = dialog->TextLabel()->text();
        seen.format = dialog->TextLabel()->textFormat();
        // "(none)" stands for a dialog with no input box, which is what confirm and alert must
        // show.
        seen.input = dialog->InputBox() ? dialog->InputBox()->text() : QStringLiteral("(none)");
        for (QAbstractButton *button : dialog->findChild<QDialogButtonBox *>()->buttons()) {
            seen.buttons << button->text();
            if (static_cast<QPushButton *>(button)->isDefault())
                seen.defaultButton = button->text();
        }
        // While asking, both the Go button and the browser must be disabled.
        seen.windowContentsDisabled = !m_dialog->GetDlgItem(IDC_GO)->isEnabled() && !m_dialog->Browser()->isEnabled();
        // Any application-modal widget or window, or a disabled wizard, counts as modality that
        // reaches beyond the window's contents.
        seen.qtModal = QApplication::activeModalWidget() != nullptr || QGuiApplication::modalWindow() != nullptr
            || (wizard && !wizard->isEnabled());
        if (!typed.isEmpty())
            QTest::keyClicks(dialog->InputBox(), typed);
        // KeyTarget picks the widget the key goes to, so Return and Escape act as the dialog's
        // accept and reject.
        QTest::keyClick(CDialogWatcher::KeyTarget(dialog), Qt::Key(key));
    };
    m_dialog->Browser()->Navigate(m_server.url(QStringLiteral("/ask")).toString());
    QTRY_VERIFY_WITH_TIMEOUT(m_dialog->Browser()->Page()->title().startsWith(QLatin1String("answer:")), 20000);
    // The wizard is closed before the checks, because a failing QCOMPARE returns at once and would
    // leave it open.
    if (wizard)
        wizard->close();

    QCOMPARE(m_dialog->Browser()->Page()->title(), QStringLiteral("answer:") + answer);
    QCOMPARE(m_pageDialogs->Count(), 1);
    // The title names the host the page came from, and the test server is local.
    QCOMPARE(seen.title, QStringLiteral("127.0.0.1 上的网页显示"));
    QCOMPARE(seen.text, QStringLiteral("<b>粗体</b> & 你好\n第二行"));
    // Plain text keeps the page's "<b>" tags from being drawn as bold.
    QCOMPARE(seen.format, Qt::PlainText);
    QCOMPARE(seen.defaultButton, QStringLiteral("确定"));
    // An alert offers only the default button. Confirm and prompt offer two, one of them the
    // cancel button.
    if (call.startsWith(QLatin1String("alert"))) {
        QCOMPARE(seen.buttons, QStringList { QStringLiteral("确定") });
    } else {
        QCOMPARE(seen.buttons.size(), 2);
        QVERIFY(seen.buttons.contains(QStringLiteral("取消")));
    }
    QCOMPARE(
        seen.input, call.startsWith(QLatin1String("prompt")) ? QStringLiteral("默认值") : QStringLiteral("(none)"));
    QVERIFY2(seen.windowContentsDisabled, "the window takes no input while the page asks");
    QVERIFY2(!seen.qtModal, "nothing but the window's contents is blocked");
    // Once answered, the window takes input again.
    QVERIFY(m_dialog->GetDlgItem(IDC_GO)->isEnabled());
    QVERIFY(m_dialog->Browser()->isEnabled());
}

void TestUserInCharge::dialogLoopIsCutShort()
{
    // The page tries ten alerts in a row, then a confirm and a prompt, all from one timer
    // callback.
    m_server.setPage(QStringLiteral("/loop"),
        "<html><body><script>window.onload = function () { setTimeout(function () {"
        "  for (var i = 1; i <= 10; ++i) alert('第 ' + i + ' 次');"
        "  var c = confirm('还要吗？'); var p = prompt('名字', 'x');"
        "  document.title = 'done:' + c + ':' + p;"
        "}, 0); };</script></body></html>");
    QStringList texts;
    m_answer = [&](QWidget *widget) {
        texts << static_cast<CPageDialog *>(widget)->TextLabel()->text();
        QTest::keyClick(CDialogWatcher::KeyTarget(widget), Qt::Key_Return);
    };
    AddressBox()->setText(m_server.url(QStringLiteral("/loop")).toString());
    Click(IDC_GO);
    // After three alerts the rest are cut off without asking anyone. The confirm then yields false
    // and the prompt null, giving the title "done:false:null".
    QVERIFY(WaitForTitle(QStringLiteral("done:false:null")));
    // Only the first three alerts reached the user.
    QCOMPARE(texts, QStringList({ "第 1 次", "第 2 次", "第 3 次" }));
    // The window tells the user in its status bar that dialogs were blocked.
    QTRY_COMPARE(Status(), kTooManyDialogs);

    // The window is the user's again, and going to a page is what lets the
    // page ask again.
    QVERIFY(m_dialog->GetDlgItem(IDC_GO)->isEnabled());
    // Loading other content is what resets the limit for the next page.
    m_dialog->Browser()->Page()->setHtml(QStringLiteral("<title>blank</title>"));
    QVERIFY(WaitForTitle(QStringLiteral("blank")));
    AddressBox()->setText(m_server.url(QStringLiteral("/loop")).toString());
    Click(IDC_GO);
    QVERIFY(WaitForTitle(QStringLiteral("done:false:null")));
    // The second run again shows three alerts, making six in all.
    QCOMPARE(texts.size(), 6);
}

void TestUserInCharge::closingWindowEndsPageDialog_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("close box") << "close box";
    QTest::newRow("closed by the program") << "close";
    QTest::newRow("closed, then deleted at once") << "delete later";
}

void TestUserInCharge::closingWindowEndsPageDialog()
{
    QFETCH(QString, how);
    // The page alerts, then fetches /after only once the alert returns.
    m_server.setPage(QStringLiteral("/hold"),
        "<html><body><script>window.onload = function () { setTimeout(function () {"
        "  alert('等一下'); fetch('/after');"
        "}, 0); };</script></body></html>");
    // QPointer becomes null when the window is deleted, which the delete-later row checks at the
    // end.
    QPointer<CLumbraDlg> window = m_dialog.get();
    QSignalSpy finished(window.data(), &QDialog::finished);
    // Instead of answering, the callback closes the window that owns the dialog. The row decides
    // whether through the native window or the widget's close.
    m_answer = [&](QWidget *) {
        // The page dialog stays open; its window goes.
        if (how == QLatin1String("close box"))
            window->windowHandle()->close();
        else
            window->close();
        // release() gives up unique_ptr ownership, so deleteLater alone destroys the window and
        // cleanup's reset finds m_dialog null.
        if (how == QLatin1String("delete later"))
            m_dialog.release()->deleteLater();
    };
    window->Browser()->Navigate(m_server.url(QStringLiteral("/hold")).toString());
    QTRY_COMPARE_WITH_TIMEOUT(m_pageDialogs->Count(), 1, 20000);
    // Closing the window must take its open page dialog down with it.
    QTRY_VERIFY(!m_pageDialogs->Visible());
    QCOMPARE(finished.count(), 1);
    if (how == QLatin1String("delete later")) {
        QTRY_VERIFY(!window);
        // The dialog is destroyed together with the deleted window.
        QVERIFY(!m_pageDialogs->Last());
    } else {
        QVERIFY(!window->isVisible());
    }
}

void TestUserInCharge::terminatingProgramEndsOpenDialog_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("asking"); // requested once the dialog is up
    QTest::addColumn<QString>("answered"); // requested only once it is answered
    // For the save dialog row the file address itself is the request that shows the dialog is
    // coming, and there is no page script to request anything after an answer.
    QTest::newRow("page's alert") << "/held"
                                  << "/asking"
                                  << "/answered";
    QTest::newRow("save dialog") << "/files/big.zip"
                                 << "/files/big.zip" << QString();
}

void TestUserInCharge::terminatingProgramEndsOpenDialog()
{
    QFETCH(QString, address);
    QFETCH(QString, asking);
    QFETCH(QString, answered);
    // The alert waits for the /asking fetch to settle. A request for /asking tells the test the
    // alert is about to appear, and /answered is fetched only after someone answers it.
    m_server.setPage(QStringLiteral("/held"),
        "<html><body><script>window.onload = function () {"
        "  fetch('/asking').finally(function () { alert('别关我'); fetch('/answered'); });"
        "};</script></body></html>");
    // 4096 bytes served with an attachment header, so opening this address leads to a save dialog
    // rather than a page.
    m_server.setPage(QStringLiteral("/files/big.zip"), QByteArray(4096, 'z'), "application/zip",
        { { "Content-Disposition", Attachment(QStringLiteral("big.zip")) } });
    // A separate instance of the program, not the window in this process, so that it can be
    // terminated.
    CLumbraProcess lumbra;
    QVERIFY(lumbra.isValid());
    // Its config folder and file are written before it starts, so it reads them at start-up.
    QDir().mkpath(lumbra.settingsFolder());
    QFile config(lumbra.configFile());
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.write("[Settings]\nSetupWizard=true\n");
    config.close();
    QVERIFY(lumbra.start({ QStringLiteral("-url"), m_server.url(address).toString() }));
    // A program start can be slow, hence the 60-second wait. Its output is shown if the wait
    // fails.
    QVERIFY2(m_server.waitForRequest(asking, 60000), lumbra.output().constData());
    // The dialog waits for the user's answer...
    QTest::qWait(1500);
    if (!answered.isEmpty())
        QCOMPARE(m_server.countFor(answered), 0);
    QVERIFY(lumbra.isRunning());
    // ...and a request to end the program ends it all the same.
    lumbra.terminate();
    QVERIFY2(lumbra.waitForExit(20000), lumbra.output().constData());
    // Even with a dialog open, a termination request must give a normal exit with code 0.
    QCOMPARE(lumbra.exitStatus(), QProcess::NormalExit);
    QCOMPARE(lumbra.exitCode(), 0);
}

void TestUserInCharge::isAddressForNewWindow_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("allowed");
    // Only http and https with a host, about:blank and an empty address are allowed. The scheme's
    // case does not matter, as the capitalised HTTPS row shows.
    QTest::newRow("http") << "http://example.org/a?b#c" << true;
    QTest::newRow("https, scheme in capitals") << "HTTPS://example.org/" << true;
    QTest::newRow("blank page") << "about:blank" << true;
    QTest::newRow("no address") << "" << true;
    // about:blank with the #blocked fragment is refused even though plain about:blank is allowed,
    // so the whole address is checked and not only its scheme.
    QTest::newRow("refused javascript:") << "about:blank#blocked" << false;
    QTest::newRow("other about: page") << "about:srcdoc" << false;
    QTest::newRow("data:") << "data:text/html,<b>x</b>" << false;
    QTest::newRow("javascript:") << "javascript:alert(1)" << false;
    QTest::newRow("file:") << "file:///etc/passwd" << false;
    QTest::newRow("blob:") << "blob:http://example.org/0b1e" << false;
    QTest::newRow("filesystem:") << "filesystem:http://example.org/temporary/a" << false;
    QTest::newRow("view-source:") << "view-source:http://example.org/" << false;
    QTest::newRow("ftp:") << "ftp://example.org/" << false;
    // http without a host is refused although its scheme is allowed.
    QTest::newRow("http without a host") << "http:relative" << false;
}

void TestUserInCharge::isAddressForNewWindow()
{
    QFETCH(QString, address);
    QFETCH(bool, allowed);
    QCOMPARE(IsAddressForNewWindow(QUrl(address)), allowed);
}

void TestUserInCharge::newWindowOnlyForWebAddresses_data()
{
    QTest::addColumn<QByteArray>("clickable"); // the page's body; empty: asked for directly
    QTest::addColumn<QString>("address"); // asked for directly
    QTest::addColumn<bool>("started");

    // The link fills the whole viewport, so a click at (40, 40) always hits it.
    const auto link = [](const QByteArray &href) {
        return "<a target='_blank' href='" + href + "' style='display:block;height:100vh'>打开</a>";
    };
    QTest::newRow("data: link") << link("data:text/html,<h1>假的登录页</h1>") << QString() << false;
    // The new window is asked for by the click's own script through window.open, not by a link.
    QTest::newRow("data: opened by the click's script")
        << QByteArray("<div onclick=\"window.open('data:text/html,x')\" style='height:100vh'>点</div>") << QString()
        << false;
    QTest::newRow("javascript: link") << link("javascript:alert(1)") << QString() << false;
    // The blob address is only set by the page's script once it has loaded.
    QTest::newRow("blob: link") << QByteArray("<a id=a target=_blank style='display:block;height:100vh'>打开</a>"
                                              "<script>document.getElementById('a').href = URL.createObjectURL("
                                              "new Blob(['<h1>x</h1>'], { type: 'text/html' }));</script>")
                                << QString() << false;
    // Rows with no page emit the new-window request themselves with this address.
    QTest::newRow("file:") << QByteArray() << "file:///etc/passwd" << false;
    QTest::newRow("view-source:") << QByteArray() << "view-source:http://127.0.0.1/" << false;
    QTest::newRow("web page") << link("/opened") << QString() << true;
}

void TestUserInCharge::newWindowOnlyForWebAddresses()
{
    QFETCH(QByteArray, clickable);
    QFETCH(QString, address);
    QFETCH(bool, started);
    QTemporaryDir folder;
    const QString log = folder.filePath(QStringLiteral("started.log"));
    // A program file named lumbra is written into the folder and the window's launcher is pointed
    // at it. Each time the window starts a new window, a call is recorded in the log and read back
    // with readRecordedCalls.
    QVERIFY(CLumbraProcess::writeRecordingStandIn(folder.path(), QStringLiteral("lumbra"), log));
    m_dialog->Launcher().SetExecutable(folder.filePath(QStringLiteral("lumbra")));
    // Catches the engine's new-window request raised by a click, so the test knows it has arrived.
    QSignalSpy requests(m_dialog->Browser(), &CEXPLORER1::NewWindow3);

    if (clickable.isEmpty()) {
        bool cancel = false;
        // The signal is raised as the engine would raise it. Only refused rows take this path, so
        // the window must set cancel to true.
        emit m_dialog->Browser()->NewWindow3(&cancel, true, m_dialog->Browser()->LocationURL(), address);
        QVERIFY(cancel);
    } else {
        m_server.setPage(QStringLiteral("/opener"),
            "<html><head>" + kReadyScript + "</head><body style='margin:0'>" + clickable + "</body></html>");
        QVERIFY(OpenReady(QStringLiteral("/opener")));
        ClickPage(QPoint(40, 40));
        // The click must reach the window as a new-window request before the outcome is checked.
        QVERIFY(requests.wait(10000));
    }

    if (started) {
        // Exactly one program start, and the handoff file carries the web address that was opened.
        QTRY_COMPARE_WITH_TIMEOUT(CLumbraProcess::readRecordedCalls(log).size(), 1, 10000);
        QCOMPARE(ReadHandoffUrl(), m_server.url(QStringLiteral("/opened")).toString());
    } else {
        // Every refused row tells the user through the status bar.
        QCOMPARE(Status(), kNewWindowRefused);
        // Long enough for a started program to have shown itself.
        QTest::qWait(1000);
        QVERIFY(CLumbraProcess::readRecordedCalls(log).isEmpty());
        QVERIFY(!QFileInfo::exists(HandoffFilePath()));
        // The window stays where it was. Direct rows never loaded a page, so the scheme is empty,
        // and clicked rows stay on the http opener page.
        QCOMPARE(QUrl(m_dialog->Browser()->LocationURL()).scheme(), clickable.isEmpty() ? "" : "http");
    }
}

void TestUserInCharge::downloadsFollowOnlyTheUser_data()
{
    QTest::addColumn<QByteArray>("page"); // empty: the address is the file's
    QTest::addColumn<bool>("click");
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("asks");

    // Filler that fills the page, for rows whose download is not behind a click.
    const QByteArray blank("<div style='height:100vh'>页</div>");
    // Only a clicked link and a typed address count as the user asking. Each row after these
    // starts the download from the page's own script, a meta refresh or a later page.
    QTest::newRow("link clicked") << QByteArray(
        "<a href='/files/clicked.zip' style='display:block;height:100vh'>下载</a>")
                                  << true << "clicked.zip" << true;
    QTest::newRow("address typed, server redirects") << QByteArray() << false << "typed.zip" << true;
    QTest::newRow("script's timer") << blank
            + "<script>setTimeout(function () {"
              "  location.href = '/files/timer.zip'; }, 300);</script>"
                                    << false << "timer.zip" << false;
    QTest::newRow("meta refresh") << "<meta http-equiv='refresh' content='0;url=/files/meta.zip'>" + blank << false
                                  << "meta.zip" << false;
    QTest::newRow("redirect while loading")
        << "<script>location.href = '/files/inline.zip';</script>" + blank << false << "inline.zip" << false;
    QTest::newRow("script clicks a download link")
        << "<a id=a download href='/files/auto.zip'>x</a><script>window.onload = function () {"
           "  document.getElementById('a').click(); };</script>"
            + blank
        << false << "auto.zip" << false;
    // The user clicks, but the page it leads to starts the download on a timer, and that click
    // does not carry over to it.
    QTest::newRow("click leads to a page that downloads")
        << QByteArray("<a href='/later' style='display:block;height:100vh'>去</a>") << true << "later.zip" << false;
}

void TestUserInCharge::downloadsFollowOnlyTheUser()
{
    QFETCH(QByteArray, page);
    QFETCH(bool, click);
    QFETCH(QString, file);
    QFETCH(bool, asks);
    // The row's file is served as an attachment under its own name.
    m_server.setPage(QStringLiteral("/files/") + file, QByteArray(4096, 'z'), "application/zip",
        { { "Content-Disposition", Attachment(file) } });
    // A typed /typed is redirected by the server to the file. A redirect of an address the user
    // typed still counts as the user's request.
    m_server.setRedirect(QStringLiteral("/typed"), QStringLiteral("/files/typed.zip"));
    m_server.setPage(QStringLiteral("/later"),
        "<html><body>谢谢<script>setTimeout(function () { location.href = '/files/later.zip'; }, 300);"
        "</script></body></html>");
    // The window's own download prompt. Its signals tell the test whether a save dialog opened or
    // a download was refused.
    auto *prompt = m_dialog->findChild<CDownloadPrompt *>();
    QVERIFY(prompt);
    QSignalSpy refused(prompt, &CDownloadPrompt::Refused);
    int saveDialogs = 0;
    // Each save dialog is counted and then rejected from a zero timer, once it has opened. The
    // rejection leads to the cancelled status the asking rows expect.
    connect(prompt, &CDownloadPrompt::SaveDialogOpened, this, [&](QWidget *dialog) {
        ++saveDialogs;
        // The dialog is the timer's context, so the rejection is dropped if the dialog is already
        // gone.
        QTimer::singleShot(0, dialog, [dialog] { static_cast<QFileDialog *>(dialog)->reject(); });
    });

    if (page.isEmpty()) {
        m_dialog->Browser()->Navigate(m_server.url(QStringLiteral("/typed")).toString());
    } else {
        m_server.setPage(QStringLiteral("/downloader"),
            "<html><head>" + kReadyScript + "</head><body style='margin:0'>" + page + "</body></html>");
        // A click needs the page ready, or the engine drops it.
        if (click) {
            QVERIFY(OpenReady(QStringLiteral("/downloader")));
            ClickPage(QPoint(40, 40));
        } else {
            m_dialog->Browser()->Navigate(m_server.url(QStringLiteral("/downloader")).toString());
        }
    }

    if (asks) {
        // Asking rows get exactly one save dialog, whose rejection shows the cancelled message
        // with the file's name, and no refusal.
        QTRY_VERIFY_WITH_TIMEOUT(Status() == QStringLiteral("已取消下载：") + file, 20000);
        QCOMPARE(saveDialogs, 1);
        QCOMPARE(refused.count(), 0);
    } else {
        // The refusal signal carries the same message the status bar shows, naming the file.
        QTRY_COMPARE_WITH_TIMEOUT(refused.count(), 1, 20000);
        QCOMPARE(refused.first().at(0).toString(), QStringLiteral("已阻止网页自行开始的下载：") + file);
        QTRY_COMPARE(Status(), QStringLiteral("已阻止网页自行开始的下载：") + file);
        QCOMPARE(saveDialogs, 0);
    }
    // In every row the file's address is requested exactly once. What differs is only whether the
    // user is asked.
    QCOMPARE(m_server.countFor(QStringLiteral("/files/") + file), 1);
}

void TestUserInCharge::eachWindowOffersItsOwnDownloads()
{
    m_server.setPage(QStringLiteral("/files/theirs.zip"), QByteArray(4096, 'z'), "application/zip",
        { { "Content-Disposition", Attachment(QStringLiteral("theirs.zip")) } });
    // A second window on the same profile, whose user asks for a file.
    CLumbraDlg other(m_engine->Profile());
    other.show();
    QVERIFY(QTest::qWaitForWindowExposed(&other));
    // Each window has its own prompt, so the first window's prompt must stay silent.
    auto *mine = m_dialog->findChild<CDownloadPrompt *>();
    auto *theirs = other.findChild<CDownloadPrompt *>();
    QSignalSpy mineOpened(mine, &CDownloadPrompt::SaveDialogOpened);
    QSignalSpy mineRefused(mine, &CDownloadPrompt::Refused);
    bool openWhileAsking = false;
    QWidget *dialogParent = nullptr;
    connect(theirs, &CDownloadPrompt::SaveDialogOpened, this, [&](QWidget *dialog) {
        // Checked from a zero timer so the dialog is fully open. The static flag must report an
        // open save dialog, and the dialog must belong to the second window.
        QTimer::singleShot(0, dialog, [&, dialog] {
            openWhileAsking = CDownloadPrompt::IsSaveDialogOpen();
            dialogParent = dialog->parentWidget();
            static_cast<QFileDialog *>(dialog)->reject();
        });
    });
    other.Browser()->Navigate(m_server.url(QStringLiteral("/files/theirs.zip")).toString());
    QTRY_COMPARE_WITH_TIMEOUT(
        other.GetDlgItem<QLabel>(IDC_STATUS)->text(), QStringLiteral("已取消下载：theirs.zip"), 20000);

    QVERIFY(openWhileAsking);
    QCOMPARE(dialogParent, &other);
    // Once rejected, no save dialog is reported open.
    QVERIFY(!CDownloadPrompt::IsSaveDialogOpen());
    QCOMPARE(mineOpened.count(), 0);
    QCOMPARE(mineRefused.count(), 0);
    // The first window's status still shows this text, so no download message reached it.
    QCOMPARE(Status(), QStringLiteral("开始导航..."));
}

void TestUserInCharge::localPageCannotReadOtherFiles()
{
    // The page lives in page/ and a second secret in other/, both under one temporary root.
    QTemporaryDir root;
    QVERIFY(root.isValid());
    QDir(root.path()).mkpath(QStringLiteral("page"));
    QDir(root.path()).mkpath(QStringLiteral("other"));
    const auto write = [&](const QString &path, const QByteArray &bytes) {
        QFile file(root.filePath(path));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    // An image file placed beside the page. The page reports its naturalWidth, which the test
    // expects to be 1.
    const QByteArray png = QByteArray::fromBase64(
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==");
    write(QStringLiteral("page/pic.png"), png);
    write(QStringLiteral("page/beside.js"), "window.besideScript = 'yes';");
    write(QStringLiteral("page/beside.css"), "body { color: rgb(1, 2, 3); }");
    write(QStringLiteral("page/secret.txt"), "SECRET-BESIDE");
    write(QStringLiteral("other/secret.txt"), "SECRET-OTHER");
    // The server's base address without a trailing slash, so appending "/leak-..." gives a single
    // slash.
    const QByteArray server = m_server.url(QStringLiteral("/")).toString(QUrl::StripTrailingSlash).toUtf8();
    // The page loads its styles, script and image from beside itself, then tries four reads of
    // local files and one POST to the server, each recorded as "ERR" if it throws. It also sends a
    // beacon, loads an image from the server and finally navigates there. The results go into the
    // title as JSON.
    write(QStringLiteral("page/page.html"),
        "<html><head><link rel=stylesheet href='beside.css'><script src='beside.js'></script></head><body>"
        "<img id=img src='pic.png'><iframe id=frame src='../other/secret.txt'></iframe>"
        "<img src='"
            + server
            + "/leak-image'>"
              "<script>"
              "var r = {};"
              "async function attempt(name, f) { try { r[name] = String(await f()); } catch (e) { r[name] = 'ERR'; } }"
              "window.onload = async function () {"
              "  r.image = document.getElementById('img').naturalWidth;"
              "  r.script = window.besideScript || 'no';"
              "  r.style = getComputedStyle(document.body).color;"
              "  await attempt('frame', function () {"
              "    return document.getElementById('frame').contentDocument.body.innerText; });"
              "  await attempt('fetchBeside', async function () { return (await fetch('secret.txt')).text(); });"
              "  await attempt('fetchOther', async function () {"
              "    return (await fetch('"
            + QUrl::fromLocalFile(root.filePath(QStringLiteral("other/secret.txt"))).toEncoded()
            + "')).text(); });"
              "  await attempt('xhr', function () { var x = new XMLHttpRequest();"
              "    x.open('GET', '../other/secret.txt', false); x.send(); return x.responseText; });"
              "  await attempt('send', async function () { await fetch('"
            + server
            + "/leak-fetch', { method: 'POST', mode: 'no-cors', body: 'x' }); return 'sent'; });"
              "  navigator.sendBeacon('"
            + server
            + "/leak-beacon', 'x');"
              "  document.title = JSON.stringify(r);"
              "  setTimeout(function () { location.href = '"
            + server
            + "/leak-navigation'; }, 100);"
              "};</script></body></html>");

    // A plain local path, not a URL, is handed to Navigate.
    m_dialog->Browser()->Navigate(root.filePath(QStringLiteral("page/page.html")));
    // The page's title starts with "{" only once its results have been written as JSON.
    QTRY_VERIFY_WITH_TIMEOUT(m_dialog->Browser()->Page()->title().startsWith(QLatin1Char('{')), 20000);
    const QJsonObject result = QJsonDocument::fromJson(m_dialog->Browser()->Page()->title().toUtf8()).object();
    // Its own images, styles and scripts from beside it...
    QCOMPARE(result.value(QLatin1String("image")).toInt(), 1);
    QCOMPARE(result.value(QLatin1String("script")).toString(), QStringLiteral("yes"));
    QCOMPARE(result.value(QLatin1String("style")).toString(), QStringLiteral("rgb(1, 2, 3)"));
    // ...but no other local file, beside it or elsewhere...
    for (const char *attempt : { "frame", "fetchBeside", "fetchOther", "xhr", "send" })
        QVERIFY2(result.value(QLatin1String(attempt)).toString() == QLatin1String("ERR"),
            qPrintable(
                QString::fromLatin1(attempt) + QStringLiteral(": ") + result.value(QLatin1String(attempt)).toString()));
    // ...and nothing reaches the network.
    QTest::qWait(1500);
    // Not one request reached the server: not the image, the POST, the beacon, nor the navigation
    // the page starts 100 ms after writing its title.
    QCOMPARE(m_server.requests().size(), 0);
}

QTEST_MAIN(TestUserInCharge)
#include "tst_userincharge.moc"
