// The About box as a user meets it: where it opens from, what it shows, its
// link to the maker's web site, and what ends it.
#include "browser/CEXPLORER1.h"
#include "support/EngineTestFixture.h"
#include "support/LumbraProcess.h"
#include "support/StandInsOnPath.h"
#include "ui/AboutDialogTemplate.h"
#include "ui/CAboutDlg.h"
#include "ui/CLinkCtrl.h"
#include "ui/CLumbraDlg.h"
#include "ui/MainDialogTemplate.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

const QString kVersionText = QStringLiteral("伦布拉，版本 1.1.0");

QStringList LabelTexts(const QWidget *box)
{
    QStringList texts;
    for (const QLabel *label : box->findChildren<QLabel *>())
        texts << label->text();
    return texts;
}

// A click as the window system delivers it, so that a window that a modal box
// blocks does not get it.
void ClickThroughWindowSystem(QWidget *widget)
{
    QWidget *window = widget->window();
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, widget->mapTo(window, widget->rect().center()));
}

} // namespace

class TestAbout : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void showsIconNameVersionAndNotice();
    void focusStartsOnOkThenGoesToLink();
    void opensFromMainWindow_data();
    void opensFromMainWindow();
    void windowMenuCommands_data();
    void windowMenuCommands();
    void endsAndMainWindowTakesInputAgain_data();
    void endsAndMainWindowTakesInputAgain();
    void linkOpensSiteAndBoxStaysOpen_data();
    void linkOpensSiteAndBoxStaysOpen();

private:
    // Runs check on the About box once it is up and modal; check ends it.
    void WhenBoxAppears(const std::function<void(CAboutDlg *)> &check);
    QList<QStringList> OpenerCalls() const;

    std::unique_ptr<CEngineTestFixture> m_engine;
    std::unique_ptr<CLumbraDlg> m_dialog;
    std::unique_ptr<CStandInsOnPath> m_standIns; // the desktop's opener
    int m_boxesSeen = 0;
};

void TestAbout::initTestCase()
{
    m_engine = std::make_unique<CEngineTestFixture>();
    m_standIns = std::make_unique<CStandInsOnPath>();
    QVERIFY(m_standIns->IsValid());
}

void TestAbout::cleanupTestCase()
{
    m_dialog.reset();
    m_engine.reset();
    m_standIns.reset();
}

void TestAbout::init()
{
    m_standIns->Forget();
    m_boxesSeen = 0;
    m_dialog = std::make_unique<CLumbraDlg>(m_engine->Profile());
    m_dialog->show();
    QVERIFY(QTest::qWaitForWindowActive(m_dialog.get()));
}

void TestAbout::cleanup()
{
    m_dialog.reset();
}

void TestAbout::WhenBoxAppears(const std::function<void(CAboutDlg *)> &check)
{
    // Goes with the test's window, so that a box that never came cannot be
    // answered in a later test.
    auto *poll = new QTimer(m_dialog.get());
    poll->setInterval(20);
    connect(poll, &QTimer::timeout, this, [this, poll, check] {
        auto *box = qobject_cast<CAboutDlg *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        poll->deleteLater();
        poll->stop();
        ++m_boxesSeen;
        check(box);
    });
    poll->start();
}

QList<QStringList> TestAbout::OpenerCalls() const
{
    return m_standIns->Calls();
}

void TestAbout::showsIconNameVersionAndNotice()
{
    CAboutDlg box(m_dialog.get());
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));

    QCOMPARE(box.windowTitle(), QStringLiteral("关于伦布拉"));
    const QStringList texts = LabelTexts(&box);
    QVERIFY2(texts.contains(kVersionText), qPrintable(texts.join(u'|')));
    QVERIFY2(texts.filter(QStringLiteral("Corvane")).size() == 1, "one line of the maker's notice");
    const auto *icon = box.findChild<QLabel *>(QStringLiteral("IDC_STATIC_ICON"));
    QVERIFY(icon && !icon->pixmap().isNull());

    auto *ok = box.GetDlgItem<QPushButton>(IDOK);
    QCOMPARE(ok->text(), QStringLiteral("确定"));
    QVERIFY(ok->isDefault());
    auto *link = box.GetDlgItem<CLinkCtrl>(IDC_WEBSITE_LINK);
    QVERIFY(link);
    QCOMPARE(link->text(), QStringLiteral("官方网站"));
    const QUrl site(link->Address());
    QCOMPARE(site.scheme(), QStringLiteral("https"));
    QVERIFY(!site.host().isEmpty());
    QVERIFY2(site.path().isEmpty() && !site.hasQuery() && !site.hasFragment(), "scheme and host only");

    // Not resizable; every text fits in the box.
    QCOMPARE(box.minimumSize(), box.maximumSize());
    for (const QLabel *label : box.findChildren<QLabel *>())
        QVERIFY2(label->fontMetrics().horizontalAdvance(label->text()) <= label->width(), qPrintable(label->text()));
}

void TestAbout::focusStartsOnOkThenGoesToLink()
{
    WhenBoxAppears([](CAboutDlg *box) {
        QWidget *ok = box->GetDlgItem(IDOK);
        QWidget *link = box->GetDlgItem(IDC_WEBSITE_LINK);
        QCOMPARE(QApplication::focusWidget(), ok);
        QTest::keyClick(ok, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), link);
        QTest::keyClick(link, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), ok);
        QTest::keyClick(ok, Qt::Key_Escape);
    });
    m_dialog->OnSysCommand(IDM_ABOUTBOX);
    QCOMPARE(m_boxesSeen, 1);
}

void TestAbout::opensFromMainWindow_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("where");

    QTest::newRow("F1 on a button") << "F1" << int(IDC_BACK);
    QTest::newRow("F1 in the address box") << "F1" << int(IDC_ADDRESS);
    QTest::newRow("F1 in the page") << "F1" << int(IDC_BROWSER);
    QTest::newRow("menu of the first button row") << "menu" << int(IDC_STOP);
    QTest::newRow("menu of the second button row") << "menu" << int(IDC_CLEAR_CACHE);
    QTest::newRow("menu of the status line") << "menu" << int(IDC_STATUS);
}

void TestAbout::opensFromMainWindow()
{
    QFETCH(QString, how);
    QFETCH(int, where);

    QString versionShown;
    WhenBoxAppears([&versionShown](CAboutDlg *box) {
        versionShown = LabelTexts(box).filter(QStringLiteral("版本")).value(0);
        QTest::keyClick(box, Qt::Key_Escape);
    });
    QWidget *target = m_dialog->GetDlgItem(where);
    if (where == IDC_BROWSER) {
        // A page with a text field that has the keyboard.
        QSignalSpy complete(m_dialog->Browser(), &CEXPLORER1::DocumentComplete);
        m_dialog->Browser()->Navigate(QStringLiteral("data:text/html,<input autofocus>"));
        QVERIFY(complete.wait(20000));
    }
    target->setFocus();
    if (how == QLatin1String("F1")) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
    } else {
        // The menu's items, read while it is up; "-" for a separator.
        auto items = std::make_shared<QStringList>();
        QTimer::singleShot(0, this, [items] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            QVERIFY(menu);
            for (const QAction *action : menu->actions())
                *items << (action->isSeparator() ? QStringLiteral("-") : action->text());
            QTest::keyClick(menu, Qt::Key_A);
        });
        // What the window system sends for a right click there.
        QContextMenuEvent rightClick(QContextMenuEvent::Mouse, QPoint(3, 3), target->mapToGlobal(QPoint(3, 3)));
        QApplication::sendEvent(target, &rightClick);
        QVERIFY(items->size() >= 2);
        QCOMPARE(items->mid(items->size() - 2), (QStringList { QStringLiteral("-"), AboutMenuText() }));
    }
    QTRY_COMPARE(m_boxesSeen, 1);
    QTRY_VERIFY(!QApplication::activeModalWidget());
    QCOMPARE(versionShown, kVersionText);
}

void TestAbout::windowMenuCommands_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<bool>("opens");

    QTest::newRow("16") << 16 << true;
    QTest::newRow("17") << 17 << true;
    QTest::newRow("24") << 24 << true;
    QTest::newRow("31") << 31 << true;
    QTest::newRow("15") << 15 << false;
    QTest::newRow("32") << 32 << false;
    QTest::newRow("close (0xF060)") << 0xF060 << false;
}

void TestAbout::windowMenuCommands()
{
    QFETCH(int, id);
    QFETCH(bool, opens);

    if (opens)
        WhenBoxAppears([](CAboutDlg *box) { QTest::keyClick(box, Qt::Key_Escape); });
    QCOMPARE(m_dialog->OnSysCommand(id), opens);
    QCOMPARE(m_boxesSeen, opens ? 1 : 0);
    QVERIFY(m_dialog->isVisible());
}

void TestAbout::endsAndMainWindowTakesInputAgain_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Enter on OK") << "enter";
    QTest::newRow("click on OK") << "click";
    QTest::newRow("Escape") << "escape";
    QTest::newRow("close box") << "close";
}

void TestAbout::endsAndMainWindowTakesInputAgain()
{
    QFETCH(QString, how);

    auto *stop = m_dialog->GetDlgItem<QPushButton>(IDC_STOP);
    QSignalSpy stopClicks(stop, &QPushButton::clicked);
    WhenBoxAppears([&](CAboutDlg *box) {
        // While it is open, the main window takes no input.
        ClickThroughWindowSystem(stop);
        QWidget *ok = box->GetDlgItem(IDOK);
        if (how == QLatin1String("enter"))
            QTest::keyClick(ok, Qt::Key_Return);
        else if (how == QLatin1String("click"))
            QTest::mouseClick(ok, Qt::LeftButton);
        else if (how == QLatin1String("escape"))
            QTest::keyClick(ok, Qt::Key_Escape);
        else
            box->close();
    });
    QVERIFY(m_dialog->OnSysCommand(IDM_ABOUTBOX));
    QCOMPARE(m_boxesSeen, 1);
    QCOMPARE(stopClicks.count(), 0);
    QVERIFY(!QApplication::activeModalWidget());
    QVERIFY(m_dialog->isVisible());

    // The main window answers again.
    ClickThroughWindowSystem(stop);
    QCOMPARE(stopClicks.count(), 1);
}

void TestAbout::linkOpensSiteAndBoxStaysOpen_data()
{
    QTest::addColumn<int>("key"); // 0: a click
    QTest::newRow("click") << 0;
    QTest::newRow("Enter") << int(Qt::Key_Return);
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter);
    QTest::newRow("Space") << int(Qt::Key_Space);
}

void TestAbout::linkOpensSiteAndBoxStaysOpen()
{
    QFETCH(int, key);

    CAboutDlg box(m_dialog.get());
    box.show();
    QVERIFY(QTest::qWaitForWindowActive(&box));
    auto *link = box.GetDlgItem<CLinkCtrl>(IDC_WEBSITE_LINK);
    link->setFocus();
    const QImage unvisited = link->grab().toImage();

    if (key)
        QTest::keyClick(link, Qt::Key(key));
    else
        QTest::mouseClick(link, Qt::LeftButton);

    QTRY_COMPARE(OpenerCalls().size(), 1);
    QCOMPARE(OpenerCalls().at(0), QStringList { MakerWebSite() });
    QVERIFY(box.isVisible());
    QCOMPARE(box.result(), int(QDialog::Rejected)); // not ended by the default button
    QVERIFY(link->IsVisited());
    QVERIFY2(link->grab().toImage() != unvisited, "drawn as visited");

    // Every click opens the site again.
    QTest::mouseClick(link, Qt::LeftButton);
    QTRY_COMPARE(OpenerCalls().size(), 2);
    QVERIFY(box.isVisible());
}

QTEST_MAIN(TestAbout)
#include "tst_about.moc"
