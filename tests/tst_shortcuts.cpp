// What the page area of the old browser control gave the window by itself,
// through the real window on a local server: its keys wherever the focus is,
// the mouse's back and forward buttons, the find dialog, printing to a PDF
// file, the window's own zoom, full screen by key and by the page, the page's
// right-click menu, and Ctrl+N opening the page in a new window of the
// running instance (this test).
#include "app/CLumbraApp.h"
#include "browser/CBrowserPage.h"
#include "browser/CEXPLORER1.h"
#include "browser/CPageZoom.h"
#include "handoff/HandoffFile.h"
#include "support/EngineTestFixture.h"
#include "support/LumbraProcess.h"
#include "support/PageActions.h"
#include "support/RunningInstanceFixture.h"
#include "support/TestHttpServer.h"
#include "ui/CFindDialog.h"
#include "ui/CFullScreen.h"
#include "ui/CLumbraDlg.h"
#include "ui/CPageContextMenu.h"
#include "ui/CPagePrinter.h"
#include "ui/CWindowShortcuts.h"
#include "ui/FindDialogTemplate.h"
#include "ui/MainDialogTemplate.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineFindTextResult>
#include <QWebEngineHistory>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <memory>

namespace {

// Config text written before every start. init appends a HomePage line that points at /home on the
// test server, and ctrlNOpensPageInNewWindow expects that address after GoHome.
const QByteArray kWizardDone("[Settings]\nSetupWizard=true\n");

// The result that keys() checks after one key press. Each value has its own case in the switch
// there.
enum class EEffect {
    Refresh,
    Back,
    Forward,
    FocusAddress,
    FocusSearch,
    FindDialog,
    PrintDialog,
    ZoomIn,
    ZoomOut,
    ZoomReset,
    FullScreen,
    Close,
};

// Where FocusOn puts the focus before a key is sent. Button is the window's Home button.
enum class EFocus { Page, AddressBox, SearchBox, Button };

// Where the focus is.
QString FocusName(EFocus focus)
{
    // Used only to build the readable row names in keys_data.
    switch (focus) {
    case EFocus::Page:
        return QStringLiteral("page");
    case EFocus::AddressBox:
        return QStringLiteral("address box");
    case EFocus::SearchBox:
        return QStringLiteral("search box");
    case EFocus::Button:
        return QStringLiteral("Home button");
    }
    // Reached only for a value outside the four listed ones, and gives an empty name.
    return {};
}

} // namespace

// Lets both enums be QTest data columns and QFETCH results. initTestCase also registers them at
// run time for QVariant and QSignalSpy use.
Q_DECLARE_METATYPE(EEffect)
Q_DECLARE_METATYPE(EFocus)

class TestShortcuts : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    // init and cleanup run around every test function and every data row. Each row therefore
    // starts a fresh instance with one window, empty history and the home page from the config.
    void init();
    void cleanup();

    void keys_data();
    void keys();
    void boxKeepsItsEditingKeys();
    void escapeStopsLoadingOnlyFromThePage_data();
    void escapeStopsLoadingOnlyFromThePage();
    void mouseBackAndForwardButtons_data();
    void mouseBackAndForwardButtons();
    void clickIntoAddressBoxSelectsAll();
    void findDialog_data();
    void findDialog();
    void findNextAndPreviousAndClose();
    void printToPdf_data();
    void printToPdf();
    void printDialogPrintsToPdfWithoutPrinters();
    void zoomBelongsToTheWindow();
    void fullScreenByKey_data();
    void fullScreenByKey();
    void fullScreenByPage_data();
    void fullScreenByPage();
    void contextMenu();
    void ctrlNOpensPageInNewWindow_data();
    void ctrlNOpensPageInNewWindow();

private:
    // Loads a server path into the given window, or into m_dialog when none is given, and waits
    // for it.
    bool Load(const QString &path, CLumbraDlg *window = nullptr);
    // For pages with kReadyScript: loaded and able to take input.
    bool LoadReady(const QString &path);
    // The widget that actually takes the page's keys and mouse events.
    QWidget *PageInput() const;
    // Returns false if the window does not become active, or if the focus has not reached the
    // target within 5 seconds.
    bool FocusOn(EFocus focus);
    // Runs a script in m_dialog's page and waits up to 10 seconds for its result.
    QVariant RunScript(const QString &script);
    QString Status() const { return m_dialog->GetDlgItem<QLabel>(IDC_STATUS)->text(); }
    QLineEdit *Box(int id) const { return m_dialog->GetDlgItem<QLineEdit>(id); }
    CWindowShortcuts *Shortcuts() const { return m_dialog->findChild<CWindowShortcuts *>(); }
    // Control id to on-screen rectangle for every control of the main dialog template.
    QMap<int, QRect> ControlGeometries() const;
    QList<CLumbraDlg *> HandedWindows() const { return m_instance->HandedWindows(); }

    // This test is the running instance that the started processes hand
    // their windows to.
    std::unique_ptr<CRunningInstanceFixture> m_instance;
    // The first window of the running instance. It is reset to null by cleanup and by the Close
    // row of keys(), once that window is gone.
    CLumbraDlg *m_dialog = nullptr;
    CTestHttpServer m_server;
};

void TestShortcuts::initTestCase()
{
    // Needed so QSignalSpy and QVariant can carry the enums at run time, beside the compile-time
    // declaration.
    qRegisterMetaType<EEffect>();
    qRegisterMetaType<EFocus>();
    QVERIFY(m_server.listen());
    // /one, /two and /three carry kReadyScript so LoadReady can wait until they take input. /home
    // does not, so it is reached only through GoHome and awaited with DocumentComplete.
    m_server.setPage(QStringLiteral("/one"), QByteArray("<title>一</title>") + kReadyScript + "<p>one</p>");
    m_server.setPage(QStringLiteral("/two"), QByteArray("<title>二</title>") + kReadyScript + "<p>two</p>");
    m_server.setPage(QStringLiteral("/three"), QByteArray("<title>三</title>") + kReadyScript + "<p>three</p>");
    m_server.setPage(QStringLiteral("/home"), QByteArray("<title>home</title><p>home</p>"));
    // "lumbra" appears three times in three spellings (Lumbra, lumbra, LUMBRA). A search ignoring
    // case finds 3 and a case-sensitive one finds 1, which is what findDialog_data expects. The
    // second paragraph gives the print tests a Latin and a Chinese word to look for in the PDF.
    m_server.setPage(QStringLiteral("/text"),
        QByteArray("<title>text</title>") + kReadyScript
            + "<p>Lumbra 伦布拉 lumbra LUMBRA</p><p>PrintCheck 打印测试</p>");

    // Created once for all rows. Processes started during the tests hand their windows to this
    // instance, and HandedWindows lists them.
    m_instance = std::make_unique<CRunningInstanceFixture>();
    QVERIFY(m_instance->IsValid());
}

void TestShortcuts::cleanupTestCase()
{
    // Destroyed before the server member, whose pages the instance may still be showing.
    m_instance.reset();
}

void TestShortcuts::init()
{
    // Rewritten before each Start, so every row starts with the same settings.
    m_instance->Engine().WriteConfigText(
        kWizardDone + "HomePage=" + m_server.url(QStringLiteral("/home")).toEncoded() + "\n");
    // Removes the previous hand-off file, so ReadHandoffUrl in contextMenu reads only what that
    // row wrote.
    QFile::remove(HandoffFilePath());
    QVERIFY(m_instance->Start());
    m_dialog = m_instance->FirstWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_dialog));
    // Every check here goes through the window's CWindowShortcuts child, so the row stops early if
    // there is none.
    QVERIFY(Shortcuts());
}

void TestShortcuts::cleanup()
{
    // Ends the instance and its windows. m_dialog would otherwise point at a closed window.
    m_instance->Stop();
    m_dialog = nullptr;
    m_server.clear();
}

bool TestShortcuts::Load(const QString &path, CLumbraDlg *window)
{
    return NavigateAndWait((window ? window : m_dialog)->Browser(), m_server.url(path).toString());
}

bool TestShortcuts::LoadReady(const QString &path)
{
    return NavigateToReadyPage(m_dialog->Browser(), m_server.url(path).toString());
}

QWidget *TestShortcuts::PageInput() const
{
    QWebEngineView *view = m_dialog->Browser()->View();
    // When the engine's view has a focus proxy, keys and clicks are sent there. Otherwise they go
    // to the view itself.
    return view->focusProxy() ? view->focusProxy() : view;
}

bool TestShortcuts::FocusOn(EFocus focus)
{
    QWidget *target = nullptr;
    switch (focus) {
    case EFocus::Page:
        target = PageInput();
        break;
    case EFocus::AddressBox:
        target = Box(IDC_ADDRESS);
        break;
    case EFocus::SearchBox:
        target = Box(IDC_SEARCH_TEXT);
        break;
    case EFocus::Button:
        target = m_dialog->GetDlgItem(IDC_HOME);
        break;
    }
    // Focus set on an inactive window does not become QApplication::focusWidget(), so the window
    // is activated and awaited first.
    m_dialog->activateWindow();
    if (!QTest::qWaitForWindowActive(m_dialog))
        return false;
    target->setFocus(Qt::OtherFocusReason);
    return QTest::qWaitFor([target] { return QApplication::focusWidget() == target; }, 5000);
}

QVariant TestShortcuts::RunScript(const QString &script)
{
    QVariant result;
    bool done = false;
    // runJavaScript answers asynchronously. The callback fills the captured locals, and the wait
    // below spins the event loop until it has run.
    m_dialog->Browser()->Page()->runJavaScript(script, [&](const QVariant &value) {
        result = value;
        done = true;
    });
    if (!QTest::qWaitFor([&] { return done; }, 10000))
        return QStringLiteral("(no answer)");
    return result;
}

QMap<int, QRect> TestShortcuts::ControlGeometries() const
{
    QMap<int, QRect> geometries;
    for (const ControlTemplate &control : MainDialogTemplate().controls) {
        QWidget *widget = m_dialog->GetDlgItem(control.id);
        // Hidden controls are recorded as an empty rectangle. A comparison of two maps therefore
        // catches a change of visibility as well as a change of position or size.
        geometries.insert(control.id, widget->isVisible() ? widget->geometry() : QRect());
    }
    return geometries;
}

void TestShortcuts::keys_data()
{
    // Stored as an int because QKeyCombination is passed through toCombined() and rebuilt with
    // fromCombined() in keys().
    QTest::addColumn<int>("combined"); // QKeyCombination::toCombined()
    QTest::addColumn<EFocus>("focus");
    QTest::addColumn<EEffect>("effect");

    // Some effects have more than one key, for example F5 and Ctrl+R both refresh, and Ctrl+Plus
    // and Ctrl+Equal both zoom in.
    const QList<QPair<QKeyCombination, EEffect>> keys = {
        { Qt::Key_F5, EEffect::Refresh },
        { Qt::CTRL | Qt::Key_R, EEffect::Refresh },
        { Qt::ALT | Qt::Key_Left, EEffect::Back },
        { Qt::ALT | Qt::Key_Right, EEffect::Forward },
        { Qt::CTRL | Qt::Key_L, EEffect::FocusAddress },
        { Qt::ALT | Qt::Key_D, EEffect::FocusAddress },
        { Qt::Key_F6, EEffect::FocusAddress },
        { Qt::CTRL | Qt::Key_K, EEffect::FocusSearch },
        { Qt::CTRL | Qt::Key_E, EEffect::FocusSearch },
        { Qt::CTRL | Qt::Key_F, EEffect::FindDialog },
        { Qt::CTRL | Qt::Key_P, EEffect::PrintDialog },
        { Qt::CTRL | Qt::Key_Plus, EEffect::ZoomIn },
        { Qt::CTRL | Qt::Key_Equal, EEffect::ZoomIn },
        { Qt::CTRL | Qt::Key_Minus, EEffect::ZoomOut },
        { Qt::CTRL | Qt::Key_0, EEffect::ZoomReset },
        { Qt::Key_F11, EEffect::FullScreen },
        { Qt::CTRL | Qt::Key_W, EEffect::Close },
    };
    // Crosses each of the 17 keys with the four focus places before the filter below.
    for (const auto &[key, effect] : keys) {
        for (EFocus focus : { EFocus::Page, EFocus::AddressBox, EFocus::SearchBox, EFocus::Button }) {
            // Every key from the page and the address box; a few from the
            // other places too.
            if ((focus == EFocus::SearchBox || focus == EFocus::Button) && key != (Qt::CTRL | Qt::Key_L)
                && key != (Qt::CTRL | Qt::Key_K) && key != QKeyCombination(Qt::Key_F5)
                && key != (Qt::CTRL | Qt::Key_Plus))
                continue;
            // Row names read like "Ctrl+L in the address box". They come from the key's text and
            // FocusName.
            QTest::addRow("%s in the %s", qPrintable(QKeySequence(key).toString()), qPrintable(FocusName(focus)))
                << key.toCombined() << focus << effect;
        }
    }
}

void TestShortcuts::keys()
{
    QFETCH(int, combined);
    QFETCH(EFocus, focus);
    const QKeyCombination key = QKeyCombination::fromCombined(combined);
    QFETCH(EEffect, effect);

    // History: one, two, three, and back to two, so that both Back and
    // Forward have somewhere to go.
    QVERIFY(LoadReady(QStringLiteral("/one")));
    // After /three, going back leaves /two current, with /one behind and /three ahead.
    QVERIFY(LoadReady(QStringLiteral("/two")));
    QVERIFY(LoadReady(QStringLiteral("/three")));
    QSignalSpy back(m_dialog->Browser(), &CEXPLORER1::DocumentComplete);
    m_dialog->Browser()->GoBack();
    QVERIFY(back.wait(20000));
    QCOMPARE(QUrl(m_dialog->Browser()->LocationURL()).path(), QStringLiteral("/two"));
    // The address as shown, which FocusAddress must select entirely.
    const QString address = Box(IDC_ADDRESS)->text();
    // Gives the search box text, so FocusSearch can be checked by its selection.
    Box(IDC_SEARCH_TEXT)->setText(QStringLiteral("搜索词"));
    // Starting at 1.5 puts a known step on either side. One step up must give 1.75, one step down
    // 1.25, and reset 1.0.
    m_dialog->Browser()->Page()->setZoomFactor(1.5);
    QVERIFY(FocusOn(focus));
    // The widget actually holding the focus, which for the page is the focus proxy.
    QWidget *target = QApplication::focusWidget();
    // The request count before the key, so a refresh shows up as one more request for /two.
    const int twoRequests = m_server.countFor(QStringLiteral("/two"));
    // finished fires only if the key closes the window. complete counts page loads caused by the
    // key.
    QSignalSpy finished(m_dialog, &QDialog::finished);
    QSignalSpy complete(m_dialog->Browser(), &CEXPLORER1::DocumentComplete);

    QTest::keyClick(target, key.key(), key.keyboardModifiers());

    const auto pathShown = [this] { return QUrl(m_dialog->Browser()->LocationURL()).path(); };
    switch (effect) {
    case EEffect::Refresh:
        QCOMPARE(Status(), QStringLiteral("已刷新页面。"));
        // The refresh must reach the server, not only set the status line.
        QVERIFY(m_server.waitForRequestCount(QStringLiteral("/two"), twoRequests + 1));
        break;
    case EEffect::Back:
        QTRY_COMPARE(pathShown(), QStringLiteral("/one"));
        break;
    case EEffect::Forward:
        QTRY_COMPARE(pathShown(), QStringLiteral("/three"));
        break;
    case EEffect::FocusAddress:
    case EEffect::FocusSearch: {
        QLineEdit *box = Box(effect == EEffect::FocusAddress ? IDC_ADDRESS : IDC_SEARCH_TEXT);
        QTRY_COMPARE(QApplication::focusWidget(), box);
        // The box takes focus with its whole text selected.
        QCOMPARE(box->selectedText(), effect == EEffect::FocusAddress ? address : QStringLiteral("搜索词"));
        break;
    }
    case EEffect::FindDialog:
        QTRY_VERIFY(Shortcuts()->FindDialog()->isVisible());
        break;
    case EEffect::PrintDialog: {
        QTRY_VERIFY(Shortcuts()->Printer()->PrintDialog() && Shortcuts()->Printer()->PrintDialog()->isVisible());
        QPrintDialog *dialog = Shortcuts()->Printer()->PrintDialog();
        // The print dialog belongs to the main window and blocks only that window. It is rejected
        // so no dialog is left open for the next row.
        QCOMPARE(dialog->parentWidget(), m_dialog);
        QCOMPARE(dialog->windowModality(), Qt::WindowModal);
        dialog->reject();
        break;
    }
    case EEffect::ZoomIn:
        QCOMPARE(m_dialog->Browser()->Page()->zoomFactor(), 1.75);
        break;
    case EEffect::ZoomOut:
        QCOMPARE(m_dialog->Browser()->Page()->zoomFactor(), 1.25);
        break;
    case EEffect::ZoomReset:
        QCOMPARE(m_dialog->Browser()->Page()->zoomFactor(), 1.0);
        break;
    case EEffect::FullScreen:
        QTRY_VERIFY(m_dialog->isFullScreen());
        break;
    case EEffect::Close:
        // The window finishes once and the application has no window left. m_dialog is cleared and
        // the row returns, so nothing below touches the closed window.
        QTRY_COMPARE(finished.size(), 1);
        QTRY_VERIFY(m_instance->App()->Windows().isEmpty());
        m_dialog = nullptr;
        return;
    }
    // No key other than Ctrl+W may close the window.
    QCOMPARE(finished.size(), 0);
    // Only Refresh, Back and Forward load anything.
    if (effect != EEffect::Refresh && effect != EEffect::Back && effect != EEffect::Forward) {
        // After 200 ms without a DocumentComplete, a focus, zoom, dialog or full-screen key is
        // known not to have loaded a page.
        QTest::qWait(200);
        QCOMPARE(complete.size(), 0);
    }
}

void TestShortcuts::boxKeepsItsEditingKeys()
{
    QLineEdit *box = Box(IDC_ADDRESS);
    box->setText(QStringLiteral("http://example.test/path"));
    QVERIFY(FocusOn(EFocus::AddressBox));
    // The cursor starts mid-text, so End and Home each have to move it.
    box->setCursorPosition(4);
    QTest::keyClick(box, Qt::Key_End);
    QCOMPARE(box->cursorPosition(), box->text().size());
    QTest::keyClick(box, Qt::Key_Home);
    QCOMPARE(box->cursorPosition(), 0);
    // Ctrl+A selects all in the box.
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(box->selectedText(), box->text());
    QTest::keyClicks(box, QStringLiteral("abc"));
    QCOMPARE(box->text(), QStringLiteral("abc"));
    // Ctrl+Z undoes the typing inside the box, so its text is no longer "abc".
    QTest::keyClick(box, Qt::Key_Z, Qt::ControlModifier);
    QVERIFY(box->text() != QStringLiteral("abc"));
    // None of the editing keys moved the focus out of the box.
    QCOMPARE(QApplication::focusWidget(), box);
}

void TestShortcuts::escapeStopsLoadingOnlyFromThePage_data()
{
    QTest::addColumn<EFocus>("focus");
    QTest::addColumn<bool>("stops");
    // Esc stops loading only when the page has the focus.
    QTest::newRow("page") << EFocus::Page << true;
    QTest::newRow("address box") << EFocus::AddressBox << false;
}

void TestShortcuts::escapeStopsLoadingOnlyFromThePage()
{
    QFETCH(EFocus, focus);
    QFETCH(bool, stops);
    // A picture from a server that never answers keeps the page loading.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    m_server.setPage(QStringLiteral("/slow"),
        QByteArray("<title>slow</title><p>slow</p><img src='http://127.0.0.1:")
            + QByteArray::number(silent.serverPort()) + "/never.png'>");
    QSignalSpy title(m_dialog->Browser(), &CEXPLORER1::TitleChange);
    QSignalSpy complete(m_dialog->Browser(), &CEXPLORER1::DocumentComplete);
    m_dialog->Browser()->Navigate(m_server.url(QStringLiteral("/slow")).toString());
    // The title shows the document was parsed while its load is still open.
    QTRY_VERIFY_WITH_TIMEOUT(!title.isEmpty() && title.last().at(0).toString() == QLatin1String("slow"), 20000);
    QTRY_VERIFY(silent.hasPendingConnections() || silent.isListening());
    // 300 ms with no DocumentComplete confirms the load is still pending before Esc is sent.
    QTest::qWait(300);
    QCOMPARE(complete.size(), 0);
    QVERIFY(FocusOn(focus));

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    if (stops) {
        // From the page, Esc stops the load, shows the stopped status, and the load then
        // completes.
        QTRY_COMPARE(Status(), QStringLiteral("已停止载入页面。"));
        QVERIFY(complete.wait(10000));
    } else {
        // From the address box, Esc leaves the load running and the stopped status is not shown.
        QTest::qWait(500);
        QCOMPARE(complete.size(), 0);
        QVERIFY(Status() != QStringLiteral("已停止载入页面。"));
    }
    // Esc, which a QDialog would otherwise treat as reject, left the window open in both rows.
    QVERIFY(m_dialog->isVisible());
}

void TestShortcuts::mouseBackAndForwardButtons_data()
{
    QTest::addColumn<bool>("overPage");
    QTest::newRow("over the page") << true;
    QTest::newRow("over the status line") << false;
}

void TestShortcuts::mouseBackAndForwardButtons()
{
    QFETCH(bool, overPage);
    QVERIFY(LoadReady(QStringLiteral("/one")));
    QVERIFY(LoadReady(QStringLiteral("/two")));
    QVERIFY(LoadReady(QStringLiteral("/three")));
    // The history index of /three, for counting steps back.
    const int three = m_dialog->Browser()->Page()->history()->currentItemIndex();
    // The status label checks that the buttons work anywhere in the window, not only over the
    // page.
    QWidget *target = overPage ? PageInput() : m_dialog->GetDlgItem(IDC_STATUS);
    const auto pathShown = [this] { return QUrl(m_dialog->Browser()->LocationURL()).path(); };

    QTest::mouseClick(target, Qt::BackButton, {}, QPoint(20, 5));
    QTRY_COMPARE(pathShown(), QStringLiteral("/two"));
    // One press, one step.
    QTest::qWait(500);
    QCOMPARE(pathShown(), QStringLiteral("/two"));
    QCOMPARE(m_dialog->Browser()->Page()->history()->currentItemIndex(), three - 1);
    // The expected title is not the served title of /two. This waits for the page's ready script
    // to have run again, so the page can take the Forward click.
    QTRY_COMPARE(m_dialog->windowTitle(), QStringLiteral("ready - 伦布拉"));
    QTest::mouseClick(target, Qt::ForwardButton, {}, QPoint(20, 5));
    QTRY_COMPARE(pathShown(), QStringLiteral("/three"));
}

void TestShortcuts::clickIntoAddressBoxSelectsAll()
{
    QLineEdit *box = Box(IDC_ADDRESS);
    box->setText(QStringLiteral("http://example.test/a/long/path"));
    // The focus starts on the Home button, so the click is the one that brings the focus into the
    // box.
    QVERIFY(FocusOn(EFocus::Button));

    // The first click into an unfocused box selects the whole address.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(30, box->height() / 2));
    QCOMPARE(QApplication::focusWidget(), box);
    QCOMPARE(box->selectedText(), box->text());
    // A second click places the cursor as in any box.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(30, box->height() / 2));
    // Once the box has the focus, a click just places the cursor and clears the selection.
    QVERIFY(!box->hasSelectedText());
}

void TestShortcuts::findDialog_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("matchCase");
    QTest::addColumn<int>("matches");
    // Traced on /text: ignoring case, "lumbra" matches Lumbra, lumbra and LUMBRA, giving 3. With
    // case, only the exact spelling matches, giving 1. "lUMBRa" matches nothing.
    QTest::newRow("any case") << "lumbra" << false << 3;
    QTest::newRow("case: lower") << "lumbra" << true << 1;
    QTest::newRow("case: capital") << "Lumbra" << true << 1;
    QTest::newRow("Chinese") << "伦布拉" << false << 1;
    QTest::newRow("nowhere") << "不存在的词" << false << 0;
    QTest::newRow("wrong case") << "lUMBRa" << true << 0;
}

void TestShortcuts::findDialog()
{
    QFETCH(QString, text);
    QFETCH(bool, matchCase);
    QFETCH(int, matches);
    QVERIFY(LoadReady(QStringLiteral("/text")));
    QVERIFY(FocusOn(EFocus::Page));
    // Ctrl+F from the page opens the find dialog.
    QTest::keyClick(PageInput(), Qt::Key_F, Qt::ControlModifier);
    CFindDialog *find = Shortcuts()->FindDialog();
    QTRY_VERIFY(find->isVisible());
    QCOMPARE(find->windowTitle(), QStringLiteral("查找"));
    QCOMPARE(find->parentWidget(), m_dialog);
    // The find dialog is not modal and the main window stays enabled, so the page remains usable
    // while it is open.
    QVERIFY(!find->isModal());
    QVERIFY(m_dialog->isEnabled());
    auto *box = find->GetDlgItem<QLineEdit>(IDC_FIND_TEXT);
    // Its text box takes the focus, so typing goes straight into it.
    QTRY_COMPARE(QApplication::focusWidget(), box);

    box->insert(text);
    find->GetDlgItem<QCheckBox>(IDC_FIND_MATCH_CASE)->setChecked(matchCase);
    QSignalSpy searched(find, &CFindDialog::Searched);
    QSignalSpy pageFound(m_dialog->Browser()->Page(), &QWebEnginePage::findTextFinished);
    // Return triggers the dialog's default button.
    QTest::keyClick(box, Qt::Key_Return); // the default button, 查找下一个
    QVERIFY(searched.wait(10000));
    // The second argument of Searched is the number of matches found.
    QCOMPARE(searched.first().at(1).toInt(), matches);
    QTRY_VERIFY(!pageFound.isEmpty());
    // The engine's own result agrees with the count the dialog reports.
    QCOMPARE(pageFound.last().at(0).value<QWebEngineFindTextResult>().numberOfMatches(), matches);
    const QString result = find->GetDlgItem<QLabel>(IDC_FIND_RESULT)->text();
    // The result label is empty on a hit. Otherwise it names the text that was not found.
    QCOMPARE(result, matches ? QString() : QStringLiteral("找不到“%1”。").arg(text));
    // No message box, the dialog stays.
    QVERIFY(find->isVisible());
    // The not-found case shows no message box; only the label changes.
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
}

void TestShortcuts::findNextAndPreviousAndClose()
{
    QVERIFY(LoadReady(QStringLiteral("/text")));
    CFindDialog *find = Shortcuts()->FindDialog();
    QSignalSpy pageFound(m_dialog->Browser()->Page(), &QWebEnginePage::findTextFinished);
    // -1 until the engine has answered at least once. After that it is the active match number,
    // counted from 1.
    const auto active = [&] {
        return pageFound.isEmpty() ? -1 : pageFound.last().at(0).value<QWebEngineFindTextResult>().activeMatch();
    };
    // Without a text yet, F3 asks for one.
    QVERIFY(FocusOn(EFocus::Page));
    // F3 with no search text yet opens the dialog instead of searching.
    QTest::keyClick(PageInput(), Qt::Key_F3);
    QTRY_VERIFY(find->isVisible());
    auto *box = find->GetDlgItem<QLineEdit>(IDC_FIND_TEXT);
    QTest::keyClicks(box, QStringLiteral("lumbra"));
    QTest::mouseClick(find->GetDlgItem(IDOK), Qt::LeftButton);
    QTRY_COMPARE(active(), 1);

    // F3 and Shift+F3 from the page, and the direction of the dialog.
    QVERIFY(FocusOn(EFocus::Page));
    QTest::keyClick(PageInput(), Qt::Key_F3);
    // F3 goes to the next match, 1 to 2, and Shift+F3 goes back to 1.
    QTRY_COMPARE(active(), 2);
    QTest::keyClick(PageInput(), Qt::Key_F3, Qt::ShiftModifier);
    QTRY_COMPARE(active(), 1);
    // With the Up direction, searching from match 1 wraps to the last match, 3 of 3.
    find->GetDlgItem<QRadioButton>(IDC_FIND_UP)->setChecked(true);
    QTest::mouseClick(find->GetDlgItem(IDOK), Qt::LeftButton);
    QTRY_COMPARE(active(), 3);

    // 取消 closes it and takes the highlight off the page.
    pageFound.clear();
    QTest::mouseClick(find->GetDlgItem(IDCANCEL), Qt::LeftButton);
    QVERIFY(!find->isVisible());
    QTRY_VERIFY(!pageFound.isEmpty());
    // Closing searches with zero matches, which removes the highlight from the page.
    QCOMPARE(pageFound.last().at(0).value<QWebEngineFindTextResult>().numberOfMatches(), 0);

    // Opened again, it has the last text, selected, ready to be typed over.
    QVERIFY(FocusOn(EFocus::AddressBox));
    // Ctrl+F works from the address box too.
    QTest::keyClick(Box(IDC_ADDRESS), Qt::Key_F, Qt::ControlModifier);
    QTRY_VERIFY(find->isVisible());
    QTRY_COMPARE(QApplication::focusWidget(), box);
    // The dialog keeps the last text, selected, so typing replaces it.
    QCOMPARE(box->selectedText(), QStringLiteral("lumbra"));
    // Esc closes it too.
    QTest::keyClick(box, Qt::Key_Escape);
    QVERIFY(!find->isVisible());
    QVERIFY(m_dialog->isVisible());
}

void TestShortcuts::printToPdf_data()
{
    QTest::addColumn<bool>("writable");
    QTest::newRow("to a file") << true;
    QTest::newRow("to a folder that is not there") << false;
}

void TestShortcuts::printToPdf()
{
    QFETCH(bool, writable);
    QVERIFY(LoadReady(QStringLiteral("/text")));
    QTemporaryDir folder;
    // The "missing" folder does not exist inside the temporary folder, so the PDF cannot be
    // written there.
    const QString file = folder.filePath(writable ? QStringLiteral("页面.pdf") : QStringLiteral("missing/页面.pdf"));
    // A printer set to a PDF file, passed straight to Print, so no dialog is involved.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(file);
    CPagePrinter *pagePrinter = Shortcuts()->Printer();
    QSignalSpy finished(pagePrinter, &CPagePrinter::Finished);

    pagePrinter->Print(&printer);
    QVERIFY(finished.wait(30000));
    // Finished carries true only when the file was written.
    QCOMPARE(finished.first().at(0).toBool(), writable);
    if (!writable) {
        QCOMPARE(Status(), QStringLiteral("打印失败：无法写入“%1”。").arg(file));
        // A failed print leaves no file behind.
        QVERIFY(!QFile::exists(file));
        return;
    }
    QCOMPARE(Status(), QStringLiteral("已将页面打印到“%1”。").arg(file));
    QVERIFY(QFile::exists(file));
    QProcess pdftotext;
    // Turns the PDF into text on standard output ("-"). The row needs this tool installed.
    pdftotext.start(QStringLiteral("pdftotext"), { file, QStringLiteral("-") });
    QVERIFY2(pdftotext.waitForFinished(20000), "pdftotext (poppler-utils) is installed");
    const QString text = QString::fromUtf8(pdftotext.readAllStandardOutput());
    // Both the Latin and the Chinese words must be in the PDF's text, not only drawn as shapes.
    QVERIFY2(text.contains(QStringLiteral("PrintCheck")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("打印测试")), qPrintable(text));
}

void TestShortcuts::printDialogPrintsToPdfWithoutPrinters()
{
    // With a real printer the dialog would not propose the PDF file this row checks.
    if (!QPrinterInfo::availablePrinters().isEmpty())
        QSKIP("this machine has printers; the dialog would offer one of them first");
    // The dialog proposes a PDF file named after the page in the home folder.
    QTemporaryDir home;
    const QByteArray realHome = qgetenv("HOME");
    // HOME points at a temporary folder, so the proposed file lands there. It is restored right
    // after the wait, before any check can end the row early.
    qputenv("HOME", QFile::encodeName(home.path()));
    m_server.setPage(
        QStringLiteral("/named"), QByteArray("<title>a/b:c</title>") + kReadyScript + "<p>PrintCheck 打印测试</p>");
    QVERIFY(LoadReady(QStringLiteral("/named")));
    // The title gets a slash and a colon. Each becomes an underscore in the proposed name: "报告
    // a/b:c" gives "报告 a_b_c.pdf".
    m_dialog->Browser()->Page()->runJavaScript(QStringLiteral("document.title = '报告 a/b:c'"));
    QTRY_COMPARE(m_dialog->Browser()->Page()->title(), QStringLiteral("报告 a/b:c"));
    QVERIFY(FocusOn(EFocus::Page));
    CPagePrinter *pagePrinter = Shortcuts()->Printer();
    QSignalSpy finished(pagePrinter, &CPagePrinter::Finished);

    QTest::keyClick(PageInput(), Qt::Key_P, Qt::ControlModifier);
    QTRY_VERIFY(pagePrinter->PrintDialog() && pagePrinter->PrintDialog()->isVisible());
    // Accepting without changes prints to the proposed file.
    pagePrinter->PrintDialog()->accept();
    const bool printed = finished.wait(30000);
    qputenv("HOME", realHome);
    QVERIFY(printed);
    // On failure the status line is shown as the message.
    QVERIFY2(finished.first().at(0).toBool(), qPrintable(Status()));
    const QString file = home.filePath(QStringLiteral("报告 a_b_c.pdf"));
    QVERIFY2(QFile::exists(file), qPrintable(QDir(home.path()).entryList().join(QLatin1Char(' '))));
    QCOMPARE(Status(), QStringLiteral("已将页面打印到“%1”。").arg(file));
}

void TestShortcuts::zoomBelongsToTheWindow()
{
    QVERIFY(LoadReady(QStringLiteral("/one")));
    // A second window of the same instance, showing the same server.
    CLumbraDlg *other
        = m_instance->App()->OpenWindow(CWindowRequest::ForAddress(m_server.url(QStringLiteral("/two")).toString()));
    QVERIFY(other);
    QTRY_VERIFY_WITH_TIMEOUT(other->Browser()->LocationURL().endsWith(QLatin1String("/two")), 20000);
    QVERIFY(QTest::qWaitForWindowExposed(other));
    // Opening the other window may take the activation, so m_dialog is made active again before
    // the keys.
    m_dialog->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_dialog));
    QVERIFY(FocusOn(EFocus::Page));
    CPageZoom *zoom = Shortcuts()->Zoom();

    QTest::keyClick(PageInput(), Qt::Key_Plus, Qt::ControlModifier);
    QTest::keyClick(PageInput(), Qt::Key_Plus, Qt::ControlModifier);
    // Two Ctrl+Plus steps from 1.0 reach 1.25. CPageZoom reports that factor.
    QCOMPARE(zoom->Factor(), 1.25);
    // The same site in another window keeps its own factor.
    QVERIFY(Load(QStringLiteral("/three"), other));
    QCOMPARE(other->Browser()->Page()->zoomFactor(), 1.0);

    // Another site in this window keeps this window's factor.
    QUrl elsewhere = m_server.url(QStringLiteral("/two"));
    // The same server under the host name localhost gives another site address.
    elsewhere.setHost(QStringLiteral("localhost"));
    QSignalSpy complete(m_dialog->Browser(), &CEXPLORER1::DocumentComplete);
    m_dialog->Browser()->Navigate(elsewhere.toString());
    QVERIFY(complete.wait(20000));
    QCOMPARE(m_dialog->Browser()->Page()->zoomFactor(), 1.25);

    // Ctrl+wheel zooms as the engine does, and the window keeps that too.
    QVERIFY(LoadReady(QStringLiteral("/one")));
    QWidget *input = PageInput();
    const QPointF at(50, 50);
    // One wheel notch up (120) with Ctrl held, sent straight to the page's input widget.
    QWheelEvent wheel(at, input->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::ControlModifier,
        Qt::NoScrollPhase, false);
    QApplication::sendEvent(input, &wheel);
    // Above the 1.25 set by keys, so the wheel zoomed in.
    QTRY_VERIFY(m_dialog->Browser()->Page()->zoomFactor() > 1.26);
    const qreal wheeled = m_dialog->Browser()->Page()->zoomFactor();
    QVERIFY(LoadReady(QStringLiteral("/two")));
    // The wheel factor survives the next page and is what CPageZoom reports, even if it is not one
    // of the steps.
    QCOMPARE(m_dialog->Browser()->Page()->zoomFactor(), wheeled);
    QCOMPARE(zoom->Factor(), wheeled);

    // Down the steps to the smallest, and back to 100 %.
    for (int i = 0; i < 30; ++i)
        QTest::keyClick(PageInput(), Qt::Key_Minus, Qt::ControlModifier);
    QCOMPARE(m_dialog->Browser()->Page()->zoomFactor(), CPageZoom::Steps().first());
    QTest::keyClick(PageInput(), Qt::Key_0, Qt::ControlModifier);
    QCOMPARE(m_dialog->Browser()->Page()->zoomFactor(), 1.0);
    // Reset gives 1.0, and the other window is still at 1.0 throughout.
    QCOMPARE(other->Browser()->Page()->zoomFactor(), 1.0);
}

void TestShortcuts::fullScreenByKey_data()
{
    QTest::addColumn<EFocus>("focus");
    QTest::addColumn<bool>("maximizedBefore");
    QTest::addColumn<int>("leaveKey");
    QTest::newRow("F11 in the page") << EFocus::Page << false << int(Qt::Key_F11);
    QTest::newRow("Esc in the page") << EFocus::Page << false << int(Qt::Key_Escape);
    QTest::newRow("Esc in the address box") << EFocus::AddressBox << false << int(Qt::Key_Escape);
    // Starting maximized checks that leaving full screen brings back the maximized state, not the
    // normal one.
    QTest::newRow("F11 from maximized") << EFocus::Button << true << int(Qt::Key_F11);
}

void TestShortcuts::fullScreenByKey()
{
    QFETCH(EFocus, focus);
    QFETCH(bool, maximizedBefore);
    QFETCH(int, leaveKey);
    QVERIFY(LoadReady(QStringLiteral("/one")));
    if (maximizedBefore) {
        m_dialog->showMaximized();
        QTRY_VERIFY(m_dialog->isMaximized());
    }
    // A short wait lets pending layout finish before the geometries are recorded.
    QTest::qWait(100);
    const QMap<int, QRect> before = ControlGeometries();
    const Qt::WindowStates stateBefore = m_dialog->windowState();
    QVERIFY(FocusOn(focus));

    // F11 always enters. leaveKey is the one that leaves.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F11);
    QTRY_VERIFY(m_dialog->isFullScreen());
    // The whole window: every control is still there.
    for (const QRect &geometry : ControlGeometries())
        QVERIFY(!geometry.isEmpty());
    // The focus is set again before the leaving key, so that key goes to the same place as the
    // first.
    QVERIFY(FocusOn(focus));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(leaveKey));
    QTRY_VERIFY(!m_dialog->isFullScreen());
    // The window returns to its earlier state, for example maximized in the last row.
    QCOMPARE(m_dialog->windowState(), stateBefore);
    QTRY_COMPARE(ControlGeometries(), before);
}

void TestShortcuts::fullScreenByPage_data()
{
    // Zero means the page's script leaves full screen, not a key.
    QTest::addColumn<int>("leaveKey"); // 0: the page leaves by itself
    QTest::newRow("Esc") << int(Qt::Key_Escape);
    QTest::newRow("F11") << int(Qt::Key_F11);
    QTest::newRow("the page leaves") << 0;
}

void TestShortcuts::fullScreenByPage()
{
    QFETCH(int, leaveKey);
    // A page that takes Esc for itself cannot keep the user in full screen.
    m_server.setPage(QStringLiteral("/video"),
        QByteArray("<html><head><title>video</title>") + kReadyScript
            + "</head><body style='margin:0'>"
              "<div id='player' style='width:100%;height:100vh;background:#345' "
              "onclick='this.requestFullscreen()'>播放</div>"
              "<script>document.addEventListener('keydown', function (e) { e.preventDefault(); });</script>"
              "</body></html>");
    QVERIFY(LoadReady(QStringLiteral("/video")));
    QTest::qWait(100);
    const QMap<int, QRect> before = ControlGeometries();
    const QRect windowBefore = m_dialog->geometry();

    // Clicking the player makes the page request full screen.
    QTest::mouseClick(PageInput(), Qt::LeftButton, {}, QPoint(40, 40));
    QTRY_VERIFY(m_dialog->isFullScreen());
    QTRY_COMPARE(RunScript(QStringLiteral("document.fullscreenElement ? document.fullscreenElement.id : ''")),
        QVariant(QStringLiteral("player")));
    // The page alone fills the window.
    QTRY_COMPARE(m_dialog->Browser()->geometry(), m_dialog->rect());
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        if (it.key() != IDC_BROWSER)
            QVERIFY2(!m_dialog->GetDlgItem(it.key())->isVisible(), qPrintable(QString::number(it.key())));
    }

    QVERIFY(FocusOn(EFocus::Page));
    // Leaves by the row's key, or through the page's own exitFullscreen.
    if (leaveKey)
        QTest::keyClick(PageInput(), Qt::Key(leaveKey));
    else
        RunScript(QStringLiteral("document.exitFullscreen(); true"));
    QTRY_VERIFY(!m_dialog->isFullScreen());
    QTRY_COMPARE(ControlGeometries(), before);
    QTRY_COMPARE(m_dialog->geometry(), windowBefore);
    // Both sides agree: the window is out of full screen and the document has no full-screen
    // element.
    QTRY_COMPARE(RunScript(QStringLiteral("document.fullscreenElement === null")), QVariant(true));
    QVERIFY(!Shortcuts()->FullScreen()->IsPageFullScreen());
}

void TestShortcuts::contextMenu()
{
    // Two full-width links, each 100 pixels tall. (40,40) hits the web link and (40,140) the
    // script link.
    m_server.setPage(QStringLiteral("/links"),
        QByteArray("<html><head><title>links</title>") + kReadyScript
            + "</head><body style='margin:0'>"
              "<a href='/two?from=menu' style='display:block;width:100%;height:100px'>链接</a>"
              "<a href='javascript:void(0)' style='display:block;width:100%;height:100px'>脚本</a>"
              "</body></html>");
    QVERIFY(LoadReady(QStringLiteral("/links")));
    CPageContextMenu *pageMenu = Shortcuts()->ContextMenu();
    const auto openMenuAt = [&](const QPoint &position) -> QMenu * {
        QTest::mouseClick(PageInput(), Qt::RightButton, {}, position);
        // Null if the menu is not shown within 10 seconds.
        if (!QTest::qWaitFor([&] { return pageMenu->Menu() && pageMenu->Menu()->isVisible(); }, 10000))
            return nullptr;
        return pageMenu->Menu();
    };
    // Finds a menu entry by its text, or null if there is none.
    const auto actionNamed = [](QMenu *menu, const QString &text) -> QAction * {
        for (QAction *action : menu->actions())
            if (action->text() == text)
                return action;
        return nullptr;
    };
    QWebEnginePage *page = m_dialog->Browser()->Page();

    QMenu *menu = openMenuAt(QPoint(40, 40));
    QVERIFY(menu);
    const QList<QAction *> actions = menu->actions();
    // The engine's own new-tab, new-window and view-source actions are not in the menu.
    QVERIFY(!actions.contains(page->action(QWebEnginePage::OpenLinkInNewTab)));
    QVERIFY(!actions.contains(page->action(QWebEnginePage::OpenLinkInNewWindow)));
    QVERIFY(!actions.contains(page->action(QWebEnginePage::ViewSource)));
    QVERIFY(actions.size() >= 3);
    // The menu ends with a separator, 打印... and 查找..., in that order.
    QCOMPARE(actions.at(actions.size() - 1)->text(), QStringLiteral("查找..."));
    QCOMPARE(actions.at(actions.size() - 2)->text(), QStringLiteral("打印..."));
    QVERIFY(actions.at(actions.size() - 3)->isSeparator());
    // A new-window entry with the engine action's text is still there, as a separate action.
    QAction *newWindow = actionNamed(menu, page->action(QWebEnginePage::OpenLinkInNewWindow)->text());
    QVERIFY(newWindow);
    QVERIFY(newWindow->isEnabled());

    // 查找... and 打印... open their dialogs.
    actionNamed(menu, QStringLiteral("查找..."))->trigger();
    menu->close();
    QTRY_VERIFY(Shortcuts()->FindDialog()->isVisible());
    Shortcuts()->FindDialog()->reject();
    menu = openMenuAt(QPoint(40, 40));
    QVERIFY(menu);
    actionNamed(menu, QStringLiteral("打印..."))->trigger();
    menu->close();
    // PrintDialog is set while the dialog is open and becomes null once it is rejected.
    QTRY_VERIFY(Shortcuts()->Printer()->PrintDialog());
    Shortcuts()->Printer()->PrintDialog()->reject();
    QTRY_VERIFY(!Shortcuts()->Printer()->PrintDialog());

    // A link that is no web page cannot go to a new window.
    menu = openMenuAt(QPoint(40, 140));
    QVERIFY(menu);
    newWindow = actionNamed(menu, page->action(QWebEnginePage::OpenLinkInNewWindow)->text());
    QVERIFY(newWindow);
    // The script link's new-window entry is present but disabled.
    QVERIFY(!newWindow->isEnabled());
    menu->close();

    // The link's new window comes through the hand-off, in this instance.
    menu = openMenuAt(QPoint(40, 40));
    QVERIFY(menu);
    // Counts the engine's own new-window event, which must not fire.
    QSignalSpy engineNewWindow(m_dialog->Browser(), &CEXPLORER1::NewWindow3);
    actionNamed(menu, page->action(QWebEnginePage::OpenLinkInNewWindow)->text())->trigger();
    menu->close();
    // The new window asks the server for the link with its query.
    QVERIFY2(m_server.waitForRequest(QStringLiteral("/two"), 60000), "the new window opens the link");
    QCOMPARE(m_server.requestsFor(QStringLiteral("/two")).first().target, QStringLiteral("/two?from=menu"));
    QTRY_COMPARE_WITH_TIMEOUT(HandedWindows().size(), 1, 30000);
    // The hand-off file holds the link's full address.
    QCOMPARE(ReadHandoffUrl(), m_server.url(QStringLiteral("/two?from=menu")).toString());
    QCOMPARE(engineNewWindow.size(), 0);
    // The window the menu came from stays on /links.
    QCOMPARE(QUrl(m_dialog->Browser()->LocationURL()).path(), QStringLiteral("/links"));
}

void TestShortcuts::ctrlNOpensPageInNewWindow_data()
{
    QTest::addColumn<bool>("webPage");
    QTest::newRow("web page: the same page") << true;
    QTest::newRow("start page: the home page") << false;
}

void TestShortcuts::ctrlNOpensPageInNewWindow()
{
    QFETCH(bool, webPage);
    QString expected;
    if (webPage) {
        QVERIFY(LoadReady(QStringLiteral("/one")));
        // For a web page the new window must show the current address.
        expected = m_dialog->Browser()->LocationURL();
    } else {
        QSignalSpy complete(m_dialog->Browser(), &CEXPLORER1::DocumentComplete);
        m_dialog->Browser()->GoHome();
        QVERIFY(complete.wait(20000));
        // For the home page the expected address is the HomePage written by init.
        expected = m_server.url(QStringLiteral("/home")).toString();
    }
    const QString expectedPath = QUrl(expected).path();
    // The request count before Ctrl+N, so the new window's load shows as one more request.
    const int requestsBefore = m_server.countFor(expectedPath);
    QVERIFY(FocusOn(EFocus::Page));

    QTest::keyClick(PageInput(), Qt::Key_N, Qt::ControlModifier);
    QVERIFY2(m_server.waitForRequestCount(expectedPath, requestsBefore + 1, 60000), "the new window opens");
    QTRY_COMPARE_WITH_TIMEOUT(HandedWindows().size(), 1, 30000);
    // The single handed window shows the expected address.
    QTRY_COMPARE_WITH_TIMEOUT(HandedWindows().first()->Browser()->LocationURL(), expected, 20000);
    // No started process is still running once its window has been handed over.
    QTRY_VERIFY_WITH_TIMEOUT(m_instance->Processes().runningInstances().isEmpty(), 20000);
    // The window that asked stays as it was.
    QCOMPARE(m_instance->App()->Windows().size(), 2);
    QVERIFY(m_dialog->isVisible());
}

QTEST_MAIN(TestShortcuts)
#include "tst_shortcuts.moc"
