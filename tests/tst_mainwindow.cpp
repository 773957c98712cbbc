// The main window as a user meets it: its controls, how they follow the
// window's size, which keys leave it open and what ends it.
#include "app/StartRequest.h"
#include "browser/CEXPLORER1.h"
#include "support/EngineTestFixture.h"
#include "ui/CLumbraDlg.h"
#include "ui/MainDialogTemplate.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <memory>

// Qt Test runs each private slot as a test function. init and cleanup wrap every one of them, so
// each test starts with a new CLumbraDlg built on the single engine fixture that initTestCase
// creates for the whole run.
class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void startsWithTemplateTexts();
    void fontsAfterInitialisation();
    void controlsInTabOrder();
    void resizeMovesAndGrowsControls_data();
    void resizeMovesAndGrowsControls();
    void enterAndEscapeLeaveItOpen_data();
    void enterAndEscapeLeaveItOpen();
    void closingEndsRunWhileAnotherWindowIsOpen();
    void setStatusTextShowsTextAsIs();
    void startAddress_data();
    void startAddress();

private:
    // Created once for the run. It is destroyed in cleanupTestCase, after cleanup has already
    // reset the last dialog, because every dialog is constructed from its Profile().
    std::unique_ptr<CEngineTestFixture> m_engine;
    // Replaced before every test function and reset after it. startAddress replaces it once more
    // with a dialog given its own start request.
    std::unique_ptr<CLumbraDlg> m_dialog;
};

void TestMainWindow::initTestCase()
{
    m_engine = std::make_unique<CEngineTestFixture>();
}

void TestMainWindow::cleanupTestCase()
{
    m_engine.reset();
}

void TestMainWindow::init()
{
    m_dialog = std::make_unique<CLumbraDlg>(m_engine->Profile());
}

void TestMainWindow::cleanup()
{
    m_dialog.reset();
}

void TestMainWindow::startsWithTemplateTexts()
{
    // Checks the state straight after construction, before DoModal has ever run. The texts are
    // compared verbatim, including the trailing dots of the status line.
    QCOMPARE(m_dialog->windowTitle(), QStringLiteral("伦布拉"));
    QCOMPARE(m_dialog->GetDlgItem<QLabel>(IDC_STATUS)->text(), QStringLiteral("开始导航..."));
    const QList<QPair<int, QString>> captions = {
        { IDC_GO, QStringLiteral("前往") },
        { IDC_BACK, QStringLiteral("后退") },
        { IDC_FORWARD, QStringLiteral("前进") },
        { IDC_REFRESH, QStringLiteral("刷新") },
        { IDC_STOP, QStringLiteral("停止") },
        { IDC_HOME, QStringLiteral("主页") },
        { IDC_SYSTEM_BROWSER, QStringLiteral("系统浏览器") },
        { IDC_CLEAR_CACHE, QStringLiteral("清除缓存") },
        { IDC_CLEAR_COOKIES, QStringLiteral("清除Cookies") },
        { IDC_INTERNET_OPTIONS, QStringLiteral("Internet选项") },
        { IDC_SEARCH, QStringLiteral("搜索") },
        { IDC_SETTINGS, QStringLiteral("设置") },
    };
    // Each button must exist, show its caption and not be a default button. On a QDialog, Enter
    // presses the default button, so a default one here would defeat enterAndEscapeLeaveItOpen.
    for (const auto &[id, caption] : captions) {
        auto *button = m_dialog->GetDlgItem<QPushButton>(id);
        QVERIFY(button);
        QCOMPARE(button->text(), caption);
        QVERIFY2(!button->isDefault(), "no button of the main window is the default one");
    }
    QCOMPARE(m_dialog->GetDlgItem<QLabel>(IDC_ADDRESS_LABEL)->text(), QStringLiteral("地址:"));
    QCOMPARE(m_dialog->GetDlgItem<QLabel>(IDC_SEARCH_LABEL)->text(), QStringLiteral("搜索:"));
    QVERIFY(m_dialog->GetDlgItem<QLineEdit>(IDC_ADDRESS)->text().isEmpty());
    QVERIFY(m_dialog->GetDlgItem<QLineEdit>(IDC_SEARCH_TEXT)->text().isEmpty());
    // The browser control reached through its template id must be the very object Browser()
    // returns.
    QCOMPARE(m_dialog->GetDlgItem(IDC_BROWSER), m_dialog->Browser());
}

void TestMainWindow::fontsAfterInitialisation()
{
    // Read before DoModal, so this is still the template's font. IDC_INTERNET_OPTIONS is one of
    // the two controls expected to keep it afterwards.
    const QFont templateFont = m_dialog->GetDlgItem(IDC_INTERNET_OPTIONS)->font();
    // The zero-delay timer fires only once DoModal's event loop runs. The dialog therefore goes
    // through its initialisation and then closes at once, which hands control back to the test.
    QTimer::singleShot(0, m_dialog.get(), &QWidget::close);
    m_dialog->DoModal();

    const QFont mainFont = m_dialog->GetDlgItem(IDC_GO)->font();
    QVERIFY(mainFont != templateFont);
    // The new font must give a line height of 18 pixels, allowing one pixel either way for font
    // metrics: 17 or 19 passes, 20 fails.
    QVERIFY2(qAbs(QFontMetrics(mainFont).height() - 18) <= 1, "a cell 18 pixels high");
    // Every listed control must carry exactly that font. The object name is the failure message,
    // so a mismatch names the control.
    for (int id : { IDC_ADDRESS, IDC_ADDRESS_LABEL, IDC_GO, IDC_BACK, IDC_FORWARD, IDC_REFRESH, IDC_STOP, IDC_HOME,
             IDC_SYSTEM_BROWSER, IDC_CLEAR_CACHE, IDC_CLEAR_COOKIES, IDC_STATUS, IDC_SEARCH_TEXT, IDC_SEARCH,
             IDC_SEARCH_LABEL, IDC_SETTINGS })
        QVERIFY2(m_dialog->GetDlgItem(id)->font() == mainFont, m_dialog->GetDlgItem(id)->objectName().toLatin1());
    QCOMPARE(m_dialog->GetDlgItem(IDC_INTERNET_OPTIONS)->font(), templateFont);
    QCOMPARE(m_dialog->GetDlgItem(IDC_BROWSER)->font(), templateFont);
}

void TestMainWindow::controlsInTabOrder()
{
    // Key presses need an active window, so the test waits for activation and not just exposure.
    m_dialog->show();
    QVERIFY(QTest::qWaitForWindowActive(m_dialog.get()));
    m_dialog->GetDlgItem(IDC_GO)->setFocus();
    QStringList visited;
    // Records the focused widget before each of fifteen Tab presses. Only the first six names are
    // compared, so later entries may wander into the page's view without failing.
    for (int i = 0; i < 15; ++i) {
        visited << QApplication::focusWidget()->objectName();
        // The key goes to whatever widget holds focus at that moment, so each press continues from
        // where the previous one left off.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    // The page takes the focus inside its own view; what matters is that the
    // walk goes through the controls in template order and skips the labels.
    const QStringList expected = { "IDC_GO", "IDC_BACK", "IDC_FORWARD", "IDC_REFRESH", "IDC_STOP", "IDC_ADDRESS" };
    QCOMPARE(visited.mid(0, expected.size()), expected);
}

void TestMainWindow::resizeMovesAndGrowsControls_data()
{
    // Each row names one control and one size change. The expected result is packed into a QRect.
    QTest::addColumn<int>("id");
    QTest::addColumn<QSize>("change");
    QTest::addColumn<QRect>("expectedShift"); // x, y moved by; width, height grown by

    // Controls that keep both position and size for every change.
    const QList<int> stay = { IDC_BACK, IDC_FORWARD, IDC_REFRESH, IDC_STOP, IDC_HOME, IDC_ADDRESS_LABEL,
        IDC_SYSTEM_BROWSER, IDC_CLEAR_CACHE, IDC_CLEAR_COOKIES, IDC_INTERNET_OPTIONS };
    // Controls that move right by exactly the width change and keep their size, so they stay
    // anchored to the right edge.
    const QList<int> followRight = { IDC_GO, IDC_SEARCH_LABEL, IDC_SEARCH_TEXT, IDC_SEARCH, IDC_SETTINGS };
    // Five changes: wider, narrower, taller, shorter, and both at once. Every control gets one row
    // per change.
    for (const QSize &d : { QSize(120, 0), QSize(-60, 0), QSize(0, 90), QSize(0, -40), QSize(75, 55) }) {
        // Row names must be unique, for example the control's id followed by " by 120x0".
        const QString suffix = QStringLiteral(" by %1x%2").arg(d.width()).arg(d.height());
        for (int id : stay)
            QTest::newRow(qPrintable(QString::number(id) + suffix)) << id << d << QRect(0, 0, 0, 0);
        for (int id : followRight)
            QTest::newRow(qPrintable(QString::number(id) + suffix)) << id << d << QRect(d.width(), 0, 0, 0);
        // The address box takes the width change as growth and nothing else. For 75x55 it grows 75
        // wider and does not move.
        QTest::newRow(qPrintable(QStringLiteral("address") + suffix))
            << int(IDC_ADDRESS) << d << QRect(0, 0, d.width(), 0);
        // The browser absorbs both parts of the change. For 75x55 it becomes 75 wider and 55
        // taller.
        QTest::newRow(qPrintable(QStringLiteral("browser") + suffix))
            << int(IDC_BROWSER) << d << QRect(0, 0, d.width(), d.height());
        // The status line moves down by the height change and widens with the window. For 0x-40 it
        // moves 40 up.
        QTest::newRow(qPrintable(QStringLiteral("status") + suffix))
            << int(IDC_STATUS) << d << QRect(0, d.height(), d.width(), 0);
    }
}

void TestMainWindow::resizeMovesAndGrowsControls()
{
    QFETCH(int, id);
    QFETCH(QSize, change);
    QFETCH(QRect, expectedShift);

    m_dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_dialog.get()));
    // From above the template's size, which is the least the window takes.
    m_dialog->resize(m_dialog->size() + QSize(100, 100));
    // Geometry is relative to the dialog, so the differences measure moves inside the window.
    const QRect before = m_dialog->GetDlgItem(id)->geometry();
    m_dialog->resize(m_dialog->size() + change);
    const QRect after = m_dialog->GetDlgItem(id)->geometry();

    // Compared one field at a time, so a failure shows which of x, y, width or height is off.
    QCOMPARE(after.x() - before.x(), expectedShift.x());
    QCOMPARE(after.y() - before.y(), expectedShift.y());
    QCOMPARE(after.width() - before.width(), expectedShift.width());
    QCOMPARE(after.height() - before.height(), expectedShift.height());
}

void TestMainWindow::enterAndEscapeLeaveItOpen_data()
{
    QTest::addColumn<int>("focusId");
    QTest::addColumn<int>("key");
    // Escape and both Enter keys are the keys a QDialog normally answers by rejecting or by
    // pressing a default button. Each row presses one of them where a particular control has
    // focus.
    QTest::newRow("Escape on a button") << int(IDC_BACK) << int(Qt::Key_Escape);
    QTest::newRow("Enter on a button") << int(IDC_STOP) << int(Qt::Key_Return);
    QTest::newRow("keypad Enter on a button") << int(IDC_STOP) << int(Qt::Key_Enter);
    QTest::newRow("Escape in the address box") << int(IDC_ADDRESS) << int(Qt::Key_Escape);
    QTest::newRow("Escape in the search box") << int(IDC_SEARCH_TEXT) << int(Qt::Key_Escape);
}

void TestMainWindow::enterAndEscapeLeaveItOpen()
{
    QFETCH(int, focusId);
    QFETCH(int, key);
    // The spy exists before the window is shown, so any accept, reject or done caused by the key
    // is counted.
    QSignalSpy finished(m_dialog.get(), &QDialog::finished);
    m_dialog->show();
    QVERIFY(QTest::qWaitForWindowActive(m_dialog.get()));
    QWidget *target = m_dialog->GetDlgItem(focusId);
    target->setFocus();
    QTest::keyClick(target, Qt::Key(key));
    // The short wait gives a queued close a chance to run before visibility is checked.
    QTest::qWait(50);
    QVERIFY(m_dialog->isVisible());
    QCOMPARE(finished.count(), 0);
}

void TestMainWindow::closingEndsRunWhileAnotherWindowIsOpen()
{
    // A second top-level window stays open during the run. The test shows DoModal still returns
    // once the dialog itself closes.
    QWidget otherWindow;
    otherWindow.setWindowTitle(QStringLiteral("另一个窗口"));
    // The other window is shown only once DoModal's loop runs, and the dialog's close is scheduled
    // 50 ms later from inside that loop.
    QTimer::singleShot(0, &otherWindow, [&] {
        otherWindow.show();
        QTimer::singleShot(50, m_dialog.get(), &QWidget::close);
    });
    // DoModal returning is what lets the program end: nothing runs after it
    // but the clean-up.
    m_dialog->DoModal();
    QVERIFY(otherWindow.isVisible());
    QVERIFY(!m_dialog->isVisible());
}

void TestMainWindow::setStatusTextShowsTextAsIs()
{
    // The text holds markup tags on purpose.
    const QString text = QStringLiteral("<b>正在载入：</b>http://a.example/?q=<i>x</i> ...");
    m_dialog->SetStatusText(text);
    auto *status = m_dialog->GetDlgItem<QLabel>(IDC_STATUS);
    QCOMPARE(status->text(), text);
    // Plain text format means the tags appear as characters instead of being rendered.
    QCOMPARE(status->textFormat(), Qt::PlainText);
}

void TestMainWindow::startAddress_data()
{
    QTest::addColumn<QByteArray>("configText"); // empty: no settings file
    QTest::addColumn<QString>("arguments");
    QTest::addColumn<QString>("expected");

    const QString start = QStringLiteral("qrc:/lumbra/start.html");
    QTest::newRow("no settings file") << QByteArray() << QString() << start;
    QTest::newRow("home page default") << QByteArray("[Settings]\nHomePage=default\n") << QString() << start;
    QTest::newRow("home page in other case is an address")
        << QByteArray("[Settings]\nHomePage=Default\n") << QString() << "http://default/";
    QTest::newRow("empty home page is the blank page")
        << QByteArray("[Settings]\nHomePage=\n") << QString() << "about:blank";
    // Section and key are written in lower case with blanks around '=', yet the home page must
    // still be read.
    QTest::newRow("home page address") << QByteArray("[settings]\nhomepage = about:blank#home\n") << QString()
                                       << "about:blank#home";
    QTest::newRow("url option wins over home page")
        << QByteArray("[Settings]\nHomePage=about:blank#home\n") << "-url about:blank#url"
        << "about:blank#url";
    // "-url" with nothing after it does not replace the home page.
    QTest::newRow("url option without value falls back to home")
        << QByteArray("[Settings]\nHomePage=about:blank#home\n") << "-url"
        << "about:blank#home";
}

void TestMainWindow::startAddress()
{
    QFETCH(QByteArray, configText);
    QFETCH(QString, arguments);
    QFETCH(QString, expected);

    // Removes any settings file left by an earlier row, so the "no settings file" row really
    // starts without one.
    QFile::remove(m_engine->ConfigFile());
    if (!configText.isEmpty())
        m_engine->WriteConfigText(configText);
    // Replaces the dialog built in init with one given the start request parsed from the row's
    // arguments. The assignment destroys the old dialog.
    m_dialog = std::make_unique<CLumbraDlg>(m_engine->Profile(), StartRequestFromCommandLine(arguments));
    CEXPLORER1 *browser = m_dialog->Browser();
    // The first committed address is the start address; close right there.
    connect(browser, &CEXPLORER1::NavigateComplete2, m_dialog.get(), &QWidget::close);
    // The 30-second timer ends DoModal even if nothing completes, so a broken row fails on the
    // comparison instead of hanging the run.
    QTimer::singleShot(30000, m_dialog.get(), &QWidget::close);
    m_dialog->DoModal();
    // After closing, the browser's location is the address it first committed.
    QCOMPARE(QUrl(browser->LocationURL()), QUrl(expected));
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
