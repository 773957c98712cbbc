// The small things a daily user meets in the main window, on a system whose
// locale is not Chinese: every text of Qt and of the engine in Chinese, words
// typed where an address goes, a dropped link, a frame's own navigation, a
// window that will not shrink below its layout, a PDF shown in the page, the
// boxes named for a screen reader, and the start page's caption.
#include "app/ChineseInterface.h"
#include "browser/CBrowserPage.h"
#include "browser/CEXPLORER1.h"
#include "support/EngineTestFixture.h"
#include "support/TestHttpServer.h"
#include "ui/CLumbraDlg.h"
#include "ui/MainDialogTemplate.h"

#include <QAccessible>
#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <memory>

namespace {

// The smallest PDF the engine's viewer shows: one page with one line of text.
QByteArray TinyPdf()
{
    // The page's content stream: it picks a font, moves to a point and draws one string. Its byte
    // count becomes the /Length of object 4 below.
    const QByteArray stream = "BT /F1 24 Tf 72 720 Td (Lumbra PDF) Tj ET";
    // Entry i is written as object i + 1, so the references to 2, 3, 4 and 5 inside these objects
    // reach the right entries.
    QList<QByteArray> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
        "/Resources << /Font << /F1 5 0 R >> >> >>",
        "<< /Length " + QByteArray::number(stream.size()) + " >>\nstream\n" + stream + "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    };
    QByteArray pdf = "%PDF-1.4\n";
    QList<int> offsets;
    for (int i = 0; i < objects.size(); ++i) {
        // Each object's byte offset is noted before the object is appended. The header is 9 bytes,
        // so object 1 starts at offset 9.
        offsets.append(int(pdf.size()));
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    // Where the cross-reference table starts; startxref at the end repeats this number.
    const int xref = int(pdf.size());
    // The table covers objects 0 to 5, so it declares 6 entries. Entry 0 is the head of the free
    // list, with generation 65535.
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    // Each entry is exactly 20 bytes: a 10-digit zero-padded offset, a 5-digit generation, n, a
    // blank and a newline. Object 1 at offset 9 gives 0000000009 00000 n.
    for (int offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    // /Size equals the entry count, 6, and /Root names the catalog, object 1.
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
        + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

// True once any character lies in the CJK Unified Ideographs range U+4E00 to U+9FFF. An empty
// string, or Chinese punctuation alone, gives false.
bool HasChinese(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF)
            return true;
    }
    return false;
}

} // namespace

class TestEveryday : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void qtTextsAreChinese();
    void engineErrorPageIsChinese();
    void pagesAreAskedForInChinese();
    void addressBoxTellsWordsFromAddresses_data();
    void addressBoxTellsWordsFromAddresses();
    void droppedLinkPutsItsAddress();
    void frameNavigationEndsComplete();
    void windowKeepsItsTemplateSizeAtLeast();
    void pdfIsShownInThePage();
    void boxesAreNamedForScreenReaders();
    void startPageHasItsOwnCaption();

private:
    // Navigates the dialog's browser and waits up to 20 seconds for DocumentComplete.
    bool LoadAndWait(const QString &address);
    QString StatusText() const { return m_dialog->GetDlgItem<QLabel>(IDC_STATUS)->text(); }

    // The engine and its profile last for the whole run, while the dialog is made again for each
    // test.
    std::unique_ptr<CEngineTestFixture> m_engine;
    std::unique_ptr<CLumbraDlg> m_dialog;
    // Serves the pages set up once in initTestCase and records the requests it receives.
    CTestHttpServer m_server;
    QTemporaryDir m_files;
};

void TestEveryday::initTestCase()
{
    // Under a Chinese system locale, Chinese texts would appear without UseChineseInterface, and
    // the tests would prove nothing.
    QVERIFY2(!QLocale::system().name().startsWith(QLatin1String("zh")), "run under a locale that is not Chinese");
    // As the program does, before the engine starts.
    UseChineseInterface();
    m_engine = std::make_unique<CEngineTestFixture>();
    m_engine->WriteConfigText(
        "[Settings]\nSetupWizard=true\nSearchEngine=" + m_server.url(QStringLiteral("/search?q=")).toEncoded() + "\n");
    QVERIFY(m_server.listen());
    // The search setting is the server's /search address with the query prefix, so a typed search
    // arrives at this server as a request the tests can read.
    m_engine->WriteConfigText(
        "[Settings]\nSetupWizard=true\nSearchEngine=" + m_server.url(QStringLiteral("/search?q=")).toEncoded() + "\n");
    m_server.setPage(QStringLiteral("/page"), QByteArray("<title>page</title>"));
    m_server.setPage(QStringLiteral("/search"), QByteArray("<title>search</title>"));
    m_server.setPage(
        QStringLiteral("/framed"), QByteArray("<title>framed</title><iframe id='f' src='/frame1'></iframe>"));
    m_server.setPage(QStringLiteral("/frame1"), QByteArray("<p>one</p>"));
    m_server.setPage(QStringLiteral("/frame2"), QByteArray("<p>two</p>"));
    // Served with the PDF content type, so the engine gets it as a PDF document.
    m_server.setPage(QStringLiteral("/doc.pdf"), TinyPdf(), "application/pdf");
}

void TestEveryday::cleanupTestCase()
{
    // The dialog uses the engine's profile, so the dialog goes first.
    m_dialog.reset();
    m_engine.reset();
}

void TestEveryday::init()
{
    // Each test gets a new window on the shared profile, shown and exposed before the test starts.
    m_dialog = std::make_unique<CLumbraDlg>(m_engine->Profile());
    m_dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_dialog.get()));
    // Requests the new window may have caused are cleared, so each test's request checks see only
    // its own.
    m_server.clear();
}

void TestEveryday::cleanup()
{
    // One test's page, address and status cannot carry into the next.
    m_dialog.reset();
}

bool TestEveryday::LoadAndWait(const QString &address)
{
    // The spy exists before Navigate, so a DocumentComplete that comes quickly is still counted.
    // Gives false when 20 seconds pass without one.
    QSignalSpy complete(m_dialog->Browser(), &CEXPLORER1::DocumentComplete);
    m_dialog->Browser()->Navigate(address);
    return complete.wait(20000);
}

void TestEveryday::qtTextsAreChinese()
{
    // A box's own menu, a dialog's buttons and the page's menu.
    QLineEdit *address = m_dialog->GetDlgItem<QLineEdit>(IDC_ADDRESS);
    // The standard menu belongs to the caller, so the unique_ptr deletes it.
    std::unique_ptr<QMenu> boxMenu(address->createStandardContextMenu());
    QStringList texts;
    for (QAction *action : boxMenu->actions()) {
        // Separators carry no text and are left out.
        if (!action->isSeparator())
            texts.append(action->text());
    }
    // An empty list would pass the loop below with nothing checked.
    QVERIFY(!texts.isEmpty());
    for (const QString &text : texts)
        QVERIFY2(HasChinese(text), qPrintable(text));
    // A new button box takes its texts from the Qt translation in force, so these exact strings
    // show it is loaded.
    QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QCOMPARE(buttons.button(QDialogButtonBox::Ok)->text(), QStringLiteral("确定"));
    QCOMPARE(buttons.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("取消"));
    // Standard page actions, whose texts come from the engine rather than from Qt widgets.
    for (auto action : { QWebEnginePage::Back, QWebEnginePage::Reload, QWebEnginePage::CopyLinkToClipboard,
             QWebEnginePage::SavePage, QWebEnginePage::ViewSource }) {
        const QString text = m_dialog->Browser()->Page()->action(action)->text();
        QVERIFY2(HasChinese(text), qPrintable(text));
    }
}

void TestEveryday::engineErrorPageIsChinese()
{
    // Nothing listens on port 9 of the loopback.
    QVERIFY(LoadAndWait(QStringLiteral("http://127.0.0.1:9/")));
    // The text arrives later, and may arrive after this test has ended.
    auto text = std::make_shared<QString>();
    // Each try asks for the text again and judges the answer to an earlier try, so the first try
    // sees an empty string and fails. The shared pointer keeps the string alive for a callback
    // that comes after the test has returned.
    const auto askForText = [this, text] {
        m_dialog->Browser()->Page()->toPlainText([text](const QString &plain) { *text = plain; });
        return HasChinese(*text);
    };
    // On failure the message shows the last text received.
    QTRY_VERIFY2_WITH_TIMEOUT(askForText(), qPrintable(*text), 10000);
}

void TestEveryday::pagesAreAskedForInChinese()
{
    QVERIFY(LoadAndWait(m_server.url(QStringLiteral("/page")).toString()));
    // Only the first request for /page is checked: Chinese first, then English with the lowest
    // weight.
    QCOMPARE(m_server.requestsFor(QStringLiteral("/page")).first().header("Accept-Language"),
        QByteArray("zh-CN,zh;q=0.9,en;q=0.8"));
}

void TestEveryday::addressBoxTellsWordsFromAddresses_data()
{
    QTest::addColumn<QString>("typed"); // %1: the server's host:port
    // A search: the request the server receives; an address: where the page goes.
    QTest::addColumn<QString>("expected");
    // The blank becomes %20 and each Chinese character becomes percent-escaped UTF-8 bytes.
    QTest::newRow("words") << "伦布拉 浏览器"
                           << "/search?q=%E4%BC%A6%E5%B8%83%E6%8B%89%20%E6%B5%8F%E8%A7%88%E5%99%A8";
    QTest::newRow("one word") << "weather"
                              << "/search?q=weather";
    // A dot between digits does not turn the words into an address.
    QTest::newRow("words with a dot") << "what is 1.5"
                                      << "/search?q=what%20is%201.5";
    // The row expects & and = to stay as typed in the query, while the blank and # are escaped.
    QTest::newRow("words with symbols") << "a&b=c #1"
                                        << "/search?q=a&b=c%20%231";
    QTest::newRow("full address") << "http://%1/page"
                                  << "http://%1/page";
    QTest::newRow("host:port") << "%1/page"
                               << "http://%1/page";
    // A single name without a dot, and a name with one below, are both taken as hosts, with a /
    // path added.
    QTest::newRow("localhost") << "localhost"
                               << "http://localhost/";
    QTest::newRow("host name with a dot") << "example.invalid"
                                          << "http://example.invalid/";
    // A non-http scheme passes through as typed.
    QTest::newRow("about page") << "about:blank"
                                << "about:blank";
}

void TestEveryday::addressBoxTellsWordsFromAddresses()
{
    QFETCH(QString, typed);
    QFETCH(QString, expected);
    const QString server = m_server.url().authority();
    typed.replace(QStringLiteral("%1"), server);
    expected.replace(QStringLiteral("%1"), server);
    // The box is used on a window already showing a page; clearing afterwards keeps this load's
    // request from counting.
    QVERIFY(LoadAndWait(m_server.url(QStringLiteral("/page")).toString()));
    m_server.clear();
    // Made before Return is pressed, so the first navigation is caught.
    QSignalSpy navigations(m_dialog->Browser(), &CEXPLORER1::BeforeNavigate2);
    QLineEdit *address = m_dialog->GetDlgItem<QLineEdit>(IDC_ADDRESS);
    address->setFocus();
    address->setText(typed);
    QTest::keyClick(address, Qt::Key_Return);
    // Searches are judged by the target the server receives, addresses by where the browser goes.
    if (expected.startsWith(QLatin1String("/search"))) {
        QVERIFY(m_server.waitForRequest(QStringLiteral("/search"), 20000));
        QCOMPARE(m_server.requestsFor(QStringLiteral("/search")).first().target, expected);
        return;
    }
    // Either the first BeforeNavigate2 address or the current location may match, so a host that
    // never loads, such as example.invalid, still passes once navigation to it began.
    const auto wentTo = [&] {
        const QUrl first = navigations.isEmpty() ? QUrl() : QUrl(navigations.first().at(0).toString());
        return first == QUrl(expected) || QUrl(m_dialog->Browser()->LocationURL()) == QUrl(expected);
    };
    QTRY_VERIFY_WITH_TIMEOUT(wentTo(), 20000);
    // An address must not also send a search.
    QCOMPARE(m_server.countFor(QStringLiteral("/search")), 0);
}

void TestEveryday::droppedLinkPutsItsAddress()
{
    QLineEdit *address = m_dialog->GetDlgItem<QLineEdit>(IDC_ADDRESS);
    // The old text is gone only if the drop sets the whole text.
    address->setText(QStringLiteral("old"));
    QMimeData link;
    // The drag carries both a text and a link; the box must take the link's address, not the text.
    link.setText(QStringLiteral("链接的文字"));
    link.setUrls({ QUrl(QStringLiteral("http://example.invalid/a?b=1")) });
    const QPoint at = address->rect().center();
    // The enter event comes first, as in a real drag.
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::LinkAction, &link, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(address, &enter);
    QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::LinkAction, &link, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(address, &drop);
    QCOMPARE(address->text(), QStringLiteral("http://example.invalid/a?b=1"));
}

void TestEveryday::frameNavigationEndsComplete()
{
    QVERIFY(LoadAndWait(m_server.url(QStringLiteral("/framed")).toString()));
    // The framed page is done before the frame changes, so the status that follows comes from the
    // frame alone.
    QTRY_COMPARE(StatusText(), QStringLiteral("完成。"));
    QSignalSpy navigations(m_dialog->Browser(), &CEXPLORER1::BeforeNavigate2);
    // A made-up text, so the last check shows the frame's completion puts the page's address back.
    m_dialog->GetDlgItem<QLineEdit>(IDC_ADDRESS)->setText(QStringLiteral("typed"));
    // Changing the iframe's src starts a navigation inside one frame, from the page and not the
    // user.
    m_dialog->Browser()->Page()->runJavaScript(QStringLiteral("document.getElementById('f').src = '/frame2';"));
    QVERIFY(m_server.waitForRequest(QStringLiteral("/frame2")));
    QTRY_VERIFY(!navigations.isEmpty());
    // The second argument of the first BeforeNavigate2 is expected false for this frame
    // navigation.
    QCOMPARE(navigations.first().at(1).toBool(), false);
    // "正在载入：…" for the frame, then "完成。", as for a page.
    QTRY_COMPARE_WITH_TIMEOUT(StatusText(), QStringLiteral("完成。"), 10000);
    // And the address box shows the whole page's address again.
    QCOMPARE(m_dialog->GetDlgItem<QLineEdit>(IDC_ADDRESS)->text(), m_server.url(QStringLiteral("/framed")).toString());
}

void TestEveryday::windowKeepsItsTemplateSizeAtLeast()
{
    // The size the window opens at is its template size, and it must also be its minimum.
    const QSize templateSize = m_dialog->size();
    QCOMPARE(m_dialog->minimumSize(), templateSize);
    // A smaller size is refused and the window comes back to the template size.
    m_dialog->resize(400, 300);
    QTRY_COMPARE(m_dialog->size(), templateSize);
    // Larger works, and the controls follow.
    m_dialog->resize(templateSize + QSize(200, 100));
    QTRY_COMPARE(m_dialog->size(), templateSize + QSize(200, 100));
    // After growing, the search box and the address box still do not overlap.
    QVERIFY(
        !m_dialog->GetDlgItem(IDC_SEARCH_TEXT)->geometry().intersects(m_dialog->GetDlgItem(IDC_ADDRESS)->geometry()));
}

void TestEveryday::pdfIsShownInThePage()
{
    // Any download asked for during the load or just after fails the test.
    QSignalSpy downloads(m_engine->Profile(), &QWebEngineProfile::downloadRequested);
    const QString pdf = m_server.url(QStringLiteral("/doc.pdf")).toString();
    QVERIFY(LoadAndWait(pdf));
    // The location stays the PDF's address, so the document was not swapped for another page.
    QCOMPARE(m_dialog->Browser()->LocationURL(), pdf);
    // Half a second gives a late download request time to arrive.
    QTest::qWait(500);
    QCOMPARE(downloads.size(), 0);
}

void TestEveryday::boxesAreNamedForScreenReaders()
{
    // Each box's accessible name is its label's text, colon included.
    QCOMPARE(QAccessible::queryAccessibleInterface(m_dialog->GetDlgItem(IDC_ADDRESS))->text(QAccessible::Name),
        QStringLiteral("地址:"));
    QCOMPARE(QAccessible::queryAccessibleInterface(m_dialog->GetDlgItem(IDC_SEARCH_TEXT))->text(QAccessible::Name),
        QStringLiteral("搜索:"));
    QVERIFY(LoadAndWait(m_server.url(QStringLiteral("/page")).toString()));
    // The view's name follows the page title, page, set by the server; it may come after the load,
    // hence the retry.
    QTRY_COMPARE(QAccessible::queryAccessibleInterface(m_dialog->Browser()->View())->text(QAccessible::Name),
        QStringLiteral("page"));
}

void TestEveryday::startPageHasItsOwnCaption()
{
    m_dialog->Browser()->GoHome();
    // The start page loads asynchronously, so the caption is awaited for up to 10 seconds.
    QTRY_COMPARE_WITH_TIMEOUT(m_dialog->windowTitle(), QStringLiteral("起始页 - 伦布拉"), 10000);
}

QTEST_MAIN(TestEveryday)
#include "tst_everyday.moc"
