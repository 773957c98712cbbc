// The settings wizard as a user meets it: what it shows, what it presets from
// the settings file, what OK stores, its two command buttons, when it appears
// at start-up, and how it lives beside the main window.
#include "app/StartRequest.h"
#include "browser/CBrowserPage.h"
#include "browser/CEXPLORER1.h"
#include "config/CIniFileLock.h"
#include "config/Config.h"
#include "config/IniFile.h"
#include "search/Search.h"
#include "support/EngineTestFixture.h"
#include "support/LumbraProcess.h"
#include "support/StandInsOnPath.h"
#include "support/TestHttpServer.h"
#include "ui/CLumbraDlg.h"
#include "ui/DialogUnits.h"
#include "ui/MainDialogTemplate.h"
#include "ui/SetupWizard.h"
#include "ui/SetupWizardTemplate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace {

// Order matters: every list of checked ids is built by walking this list, so expected lists name
// the home group's button first, then the engine group's, e.g. { IDC_HOME_CUSTOM, IDC_ENGINE_SOGOU
// }.
const QList<int> kRadioIds = { IDC_HOME_IE, IDC_HOME_CUSTOM, IDC_ENGINE_BAIDU, IDC_ENGINE_BING, IDC_ENGINE_GOOGLE,
    IDC_ENGINE_SOGOU, IDC_ENGINE_CUSTOM };

// A settings file as a user would write it: one [Settings] section with the
// given keys in this order.
QByteArray Ini(const QList<QPair<QByteArray, QString>> &keys)
{
    // Each pair becomes one "key=value" line with the value in UTF-8, so Ini({ { "SetupWizard",
    // "false" } }) gives "[Settings]\nSetupWizard=false\n"; tests compare whole files byte for
    // byte against such text, so the newline after every line matters.
    QByteArray text = "[Settings]\n";
    for (const auto &[key, value] : keys)
        text += key + '=' + value.toUtf8() + '\n';
    return text;
}

// What a button shows: "&&" stands for one "&".
QString ShownText(const QAbstractButton *button)
{
    // Only doubled ampersands collapse: "A&&B" shows as "A&B", while a single "&" is left as it
    // stands.
    return button->text().replace(QStringLiteral("&&"), QStringLiteral("&"));
}

// Watches the application for wizards being shown, notes what the start-up
// had done by then, and answers each one as the test says.
class CWizardWatcher : public QObject {
public:
    // A snapshot taken when a wizard's answer runs: whether it was the active modal widget,
    // whether the followed main window was visible, whether the browser page had been asked for an
    // address, and how many BeforeNavigate2 signals had fired by then.
    struct Seen {
        bool modal;
        bool mainVisible;
        bool pageRequested;
        int navigationsBefore;
    };

    // The filter goes on the whole application, so every SetupWizard shown while this watcher
    // lives is seen, including wizards opened from code the test does not call directly.
    explicit CWizardWatcher(std::function<void(SetupWizard *)> answer)
        : m_answer(std::move(answer))
    {
        qApp->installEventFilter(this);
    }

    // Must be called before the main window starts its run; it resets the navigation count so each
    // start is counted on its own and never mixes with an earlier window's.
    void Follow(CLumbraDlg *main)
    {
        m_main = main;
        m_navigations = 0;
        // The connection's context is the watcher, so it lasts while both the watcher and the
        // browser exist, and counts every navigation the start-up begins.
        connect(main->Browser(), &CEXPLORER1::BeforeNavigate2, this, [this] { ++m_navigations; });
    }

    // One entry per wizard answered, in the order they were shown; tests read its size to count
    // wizards across several starts.
    QList<Seen> seen;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *wizard = qobject_cast<SetupWizard *>(watched);
        // Only the Show event of a SetupWizard triggers; every other event and object passes
        // through untouched.
        if (wizard && event->type() == QEvent::Show) {
            // Answered from the wizard's own run, once it is up; anything the
            // start-up had already set going has had its turn by then.
            QTimer::singleShot(0, wizard, [this, wizard] {
                // With the wizard as the timer's context, the call is dropped if the wizard is
                // destroyed before it runs; the snapshot is taken before the answer, so it records
                // the state the wizard met, not what answering it caused.
                seen.append({ QApplication::activeModalWidget() == wizard, m_main && m_main->isVisible(),
                    m_main && !m_main->Browser()->Page()->requestedUrl().isEmpty(), m_navigations });
                m_answer(wizard);
            });
        }
        // Returning false lets the Show event reach the wizard as usual; the filter only watches.
        return false;
    }

private:
    // Called once per shown wizard; it decides OK, Cancel or other input, e.g. clicking
    // IDC_HOME_CUSTOM, typing and pressing Return.
    std::function<void(SetupWizard *)> m_answer;
    // Null until Follow is called; the snapshot then reports false for visibility and page request
    // rather than reading through a null pointer.
    CLumbraDlg *m_main = nullptr;
    int m_navigations = 0;
};

} // namespace

// Every test starts with no settings folder (see init) and leaves no wizard behind (see cleanup),
// so the rows of each data table do not see each other's files.
class TestSetupWizard : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    // The dialog
    void controlsFollowTheTemplate_data();
    void controlsFollowTheTemplate();
    void frameCaptionAndFocus();
    void fontsAfterLoading();
    void radioButtonsFormTwoGroups();
    void radioButtonsEnableOnlyTheirBox();

    // Loading
    void loading_data();
    // Checks what a freshly created wizard presets from each kind of settings file, and what it
    // writes back while loading.
    void loading();

    // OK and Cancel
    void okStoresChoices_data();
    void okStoresChoices();
    void okStoresTextsUnchanged();
    void okLoadsAgainAndCloses();
    void customEngineEqualToBingPresetsBing();
    void enterSaves_data();
    void enterSaves();
    void textOfUnchosenCustomBoxIsNotSaved();
    void cancelWritesNothing_data();
    void cancelWritesNothing();
    void failedSaveKeepsWizardOpen_data();
    void failedSaveKeepsWizardOpen();
    void okWaitsForAnotherWriter_data();
    // Holds the settings file's lock from outside and checks how OK behaves until it is released,
    // or when it never is.
    void okWaitsForAnotherWriter();

    // The two command buttons
    void editConfigCreatesFileAndOpensIt();
    void editConfigOpensExistingFileAsItIs();
    void checkUpdateStartsUpdater();
    void checkUpdateWithoutUpdaterSaysSo();

    // Beside the main window
    void firstUseSequence();
    void firstUseCheckOtherValues_data();
    void firstUseCheckOtherValues();
    void homePageChosenAtFirstUseIsFirstPage();
    void settingsButtonOpensIndependentWizards();

    // The real program
    void programFirstStartWritesFalseAndShowsNoWizard();
    void programEndsWhenAskedDuringStartupWizard();

private:
    // Creates the wizard, runs Create, shows it and waits for it to become active; the wizard is
    // returned even if activation times out, so a later check reports the failure.
    std::unique_ptr<SetupWizard> OpenWizard();
    // The whole settings file as raw bytes, or an empty array when it cannot be opened.
    QByteArray ConfigText() const;
    // A key of the settings section, or nullopt when the key is absent.
    std::optional<QString> StoredValue(const QString &key) const;
    QString UpdaterPath() const;
    // Runs a main window through its start until its first page has been
    // committed, and returns that page's address.
    QString RunMainWindowStart(CWizardWatcher *watcher, const QString &arguments = QString());
    // Polls up to five seconds for a QMessageBox to become the active modal widget; returns null
    // if none does.
    QMessageBox *WaitForMessageBox();

    std::unique_ptr<CEngineTestFixture> m_engine;
    std::unique_ptr<CStandInsOnPath> m_standIns; // the desktop's file opener
    // Serves the old, new and first pages that the main-window tests load, so their request counts
    // show which address a start asked for.
    CTestHttpServer m_server;
};

void TestSetupWizard::initTestCase()
{
    // The engine fixture owns the profile and the settings folder that every test reads and
    // writes.
    m_engine = std::make_unique<CEngineTestFixture>();
    m_standIns = std::make_unique<CStandInsOnPath>();
    QVERIFY(m_standIns->IsValid());
    QVERIFY(m_server.listen());
    // Three pages with distinct titles, one per address a start may load; the counts the server
    // keeps for them tell whether an address was requested at all.
    m_server.setPage(QStringLiteral("/old-home"), QByteArray("<title>old</title>"));
    m_server.setPage(QStringLiteral("/new-home"), QByteArray("<title>new</title>"));
    m_server.setPage(QStringLiteral("/first"), QByteArray("<title>first</title>"));
}

void TestSetupWizard::cleanupTestCase()
{
    m_standIns.reset();
    m_engine.reset();
}

void TestSetupWizard::init()
{
    // With the folder gone every test starts with no settings file, which loading treats as
    // neither "true" nor "false".
    QDir(m_engine->SettingsFolder()).removeRecursively();
    m_standIns->Forget();
    // Stale updater records and a stale updater would let one test's calls leak into the next;
    // checkUpdateWithoutUpdaterSaysSo relies on no updater being present.
    QFile::remove(m_standIns->Folder() + QStringLiteral("/updated.log"));
    QFile::remove(UpdaterPath());
}

void TestSetupWizard::cleanup()
{
    // Wizards that a test left open, message boxes included.
    for (QWidget *window : QApplication::topLevelWidgets()) {
        // Message boxes opened from a wizard are parented to it and go with it; deleting the
        // wizards here keeps a failed test from leaving windows over the next one.
        if (qobject_cast<SetupWizard *>(window))
            delete window;
    }
    QFile::remove(UpdaterPath());
    // Restores write access in case failedSaveKeepsWizardOpen failed before it could undo its
    // read-only setting.
    QFile::setPermissions(m_engine->ConfigFile(), QFile::ReadOwner | QFile::WriteOwner);
}

std::unique_ptr<SetupWizard> TestSetupWizard::OpenWizard()
{
    auto wizard = std::make_unique<SetupWizard>();
    // Create is the step that reads the settings file: a wizard that is only constructed keeps the
    // template's state, which controlsFollowTheTemplate and fontsAfterLoading rely on.
    wizard->Create();
    wizard->show();
    if (!QTest::qWaitForWindowActive(wizard.get()))
        qWarning("the wizard did not become active");
    return wizard;
}

QByteArray TestSetupWizard::ConfigText() const
{
    QFile file(m_engine->ConfigFile());
    // A missing file reads as empty, so ConfigText compares equal to QByteArray() when nothing was
    // ever written.
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

std::optional<QString> TestSetupWizard::StoredValue(const QString &key) const
{
    // Reads straight from the file each time, so it reflects what a save has put on disk, not what
    // the wizard holds in memory.
    return ReadIniValue(m_engine->ConfigFile(), kSettingsSection, key);
}

QString TestSetupWizard::UpdaterPath() const
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/updater");
}

QMessageBox *TestSetupWizard::WaitForMessageBox()
{
    QMessageBox *box = nullptr;
    (void)QTest::qWaitFor(
        [&box] { return (box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())); }, 5000);
    return box;
}

QString TestSetupWizard::RunMainWindowStart(CWizardWatcher *watcher, const QString &arguments)
{
    // The arguments go through the same parser the program uses for its command line, so "-url
    // ADDRESS" means here what it means for the program.
    CLumbraDlg dialog(m_engine->Profile(), StartRequestFromCommandLine(arguments));
    watcher->Follow(&dialog);
    // Closing on the first completed navigation ends DoModal once the first page is committed, so
    // LocationURL is that page's address.
    connect(dialog.Browser(), &CEXPLORER1::NavigateComplete2, &dialog, &QWidget::close);
    // Sixty seconds is a backstop: a start that never completes a navigation still returns instead
    // of hanging the run.
    QTimer::singleShot(60000, &dialog, &QWidget::close);
    dialog.DoModal();
    return dialog.Browser()->LocationURL();
}

// ---------------------------------------------------------------- the dialog

void TestSetupWizard::controlsFollowTheTemplate_data()
{
    // One row per control: its id, exact class name, caption as the user sees it, rectangle in
    // dialog units, and whether it starts enabled.
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("caption"); // as shown
    QTest::addColumn<QRect>("units");
    QTest::addColumn<bool>("enabled");

    // Builds an engine caption from a name and its search prefix set in full-width parentheses;
    // engine("N", "P") yields "N（P）".
    const auto engine = [](const char *name, const QString &prefix) {
        return QString::fromUtf8(name) + QStringLiteral("（") + prefix + QStringLiteral("）");
    };
    QTest::newRow("IDOK") << int(IDOK) << "QPushButton"
                          << "确定" << QRect(131, 237, 50, 14) << true;
    QTest::newRow("IDCANCEL") << int(IDCANCEL) << "QPushButton"
                              << "取消" << QRect(186, 237, 50, 14) << true;
    QTest::newRow("title") << int(IDC_WIZ_TITLE) << "QLabel"
                           << "设置" << QRect(7, 7, 46, 24) << true;
    QTest::newRow("home label") << int(IDC_HOME_LABEL) << "QLabel"
                                << "主页（启动时打开）" << QRect(7, 36, 79, 14) << true;
    QTest::newRow("home IE") << int(IDC_HOME_IE) << "QRadioButton"
                             << "使用 Internet 选项中设置的主页（Internet Explorer 主页）" << QRect(7, 56, 224, 10)
                             << true;
    QTest::newRow("home custom") << int(IDC_HOME_CUSTOM) << "QRadioButton"
                                 << "自定义" << QRect(7, 73, 40, 10) << true;
    QTest::newRow("home URL") << int(IDC_HOME_URL) << "QLineEdit"
                              << "" << QRect(53, 70, 175, 14) << false;
    QTest::newRow("engine label") << int(IDC_ENGINE_LABEL) << "QLabel"
                                  << "搜索引擎" << QRect(7, 92, 33, 11) << true;
    QTest::newRow("Baidu") << int(IDC_ENGINE_BAIDU) << "QRadioButton" << engine("百度", BaiduSearchPrefix)
                           << QRect(7, 108, 204, 10) << true;
    QTest::newRow("Bing") << int(IDC_ENGINE_BING) << "QRadioButton" << engine("必应", BingSearchPrefix)
                          << QRect(7, 122, 185, 10) << true;
    QTest::newRow("Google") << int(IDC_ENGINE_GOOGLE) << "QRadioButton" << engine("谷歌", GoogleSearchPrefix)
                            << QRect(7, 135, 196, 10) << true;
    QTest::newRow("Sogou") << int(IDC_ENGINE_SOGOU) << "QRadioButton" << engine("搜狗", SogouSearchPrefix)
                           << QRect(7, 147, 194, 10) << true;
    QTest::newRow("engine custom") << int(IDC_ENGINE_CUSTOM) << "QRadioButton"
                                   << "自定义（搜索内容在字段后补齐）" << QRect(7, 160, 166, 10) << true;
    QTest::newRow("engine URL") << int(IDC_ENGINE_URL) << "QLineEdit"
                                << "" << QRect(53, 172, 175, 14) << false;
    QTest::newRow("edit config") << int(IDC_EDIT_CONFIG) << "QPushButton"
                                 << "编辑配置文件（高级）" << QRect(7, 196, 135, 35) << true;
    QTest::newRow("check update") << int(IDC_CHECK_UPDATE) << "QPushButton"
                                  << "检查更新" << QRect(7, 237, 50, 14) << true;
}

void TestSetupWizard::controlsFollowTheTemplate()
{
    // No Create here, so the rows check the template's own state before any settings are read.
    QFETCH(int, id);
    QFETCH(QString, className);
    QFETCH(QString, caption);
    QFETCH(QRect, units);
    QFETCH(bool, enabled);

    // A wizard that presets nothing: the template's own state.
    SetupWizard wizard;
    QWidget *control = wizard.GetDlgItem(id);
    QVERIFY(control);
    // The class name is compared exactly, so a subclass of the expected widget would fail the row.
    QCOMPARE(QString::fromLatin1(control->metaObject()->className()), className);
    if (auto *button = qobject_cast<QAbstractButton *>(control))
        QCOMPARE(ShownText(button), caption);
    else if (auto *label = qobject_cast<QLabel *>(control))
        QCOMPARE(label->text(), caption);
    else
        QCOMPARE(qobject_cast<QLineEdit *>(control)->text(), caption);
    // Rectangles in the table are dialog units, turned into pixels with the template's font, so
    // the check holds whatever font size the platform gives.
    QCOMPARE(control->geometry(), CDialogUnits(wizard.TemplateFont()).ToPixels(units));
    QCOMPARE(control->isEnabled(), enabled);
    if (auto *radio = qobject_cast<QRadioButton *>(control))
        QVERIFY(!radio->isChecked());
}

void TestSetupWizard::frameCaptionAndFocus()
{
    // Writing "false" makes the wizard preset the built-in choices, which decides where Tab stops
    // within each radio group below.
    m_engine->WriteConfigText(Ini({ { "SetupWizard", QStringLiteral("false") } }));
    auto wizard = OpenWizard();
    QCOMPARE(wizard->windowTitle(), QStringLiteral("设置向导 - 伦布拉 - 版本1.1.0"));
    QCOMPARE(wizard->size(), CDialogUnits(wizard->TemplateFont()).ToPixels(QSize(243, 258)));
    // Equal minimum and maximum sizes mean the wizard cannot be resized.
    QCOMPARE(wizard->minimumSize(), wizard->maximumSize());
    QVERIFY(!(wizard->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QVERIFY(wizard->windowFlags() & Qt::WindowCloseButtonHint);
    // No parent: the wizard is a top-level window of its own.
    QVERIFY(!wizard->parentWidget());

    // OK both holds the focus and is the default button, so Enter goes to it; no other command
    // button may also be default.
    QCOMPARE(QApplication::focusWidget(), wizard->GetDlgItem(IDOK));
    QVERIFY(wizard->GetDlgItem<QPushButton>(IDOK)->isDefault());
    for (int id : { int(IDCANCEL), int(IDC_EDIT_CONFIG), int(IDC_CHECK_UPDATE) })
        QVERIFY(!wizard->GetDlgItem<QPushButton>(id)->isDefault());

    // Tab walks the enabled controls in template order and skips the labels
    // and the disabled boxes; a group of radio buttons is one stop, at its
    // checked button.
    QStringList visited;
    // Seven presses make one full round of the six expected stops and show that Tab wraps back to
    // OK.
    for (int i = 0; i < 7; ++i) {
        visited << QApplication::focusWidget()->objectName();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    QCOMPARE(visited,
        QStringList({ QStringLiteral("IDOK"), QStringLiteral("IDCANCEL"), QStringLiteral("IDC_HOME_IE"),
            QStringLiteral("IDC_ENGINE_BAIDU"), QStringLiteral("IDC_EDIT_CONFIG"), QStringLiteral("IDC_CHECK_UPDATE"),
            QStringLiteral("IDOK") }));
}

void TestSetupWizard::fontsAfterLoading()
{
    SetupWizard idle;
    // The captured font is the one the template gives before Create, used below to show that
    // Cancel keeps it while the others change.
    const QFont templateFont = idle.GetDlgItem(IDCANCEL)->font();

    auto wizard = OpenWizard();
    const QFont title = wizard->GetDlgItem(IDC_WIZ_TITLE)->font();
    const QFont body = wizard->GetDlgItem(IDOK)->font();
    const QFont large = wizard->GetDlgItem(IDC_EDIT_CONFIG)->font();

    // Heights are checked within one pixel, since rounding from point size to pixels may differ by
    // one.
    QVERIFY2(qAbs(QFontMetrics(title).height() - 38) <= 1, "title: a cell 38 pixels high");
    QVERIFY2(qAbs(QFontMetrics(body).height() - 18) <= 1, "body: a cell 18 pixels high");
    QVERIFY2(qAbs(QFontMetrics(large).height() - 24) <= 1, "large button: a cell 24 pixels high");
    // Only the first family name is compared, the one that was asked for; what the system
    // substitutes is not checked here.
    QCOMPARE(title.families().value(0), QStringLiteral("华文中宋"));
    QCOMPARE(body.families().value(0), QStringLiteral("微软雅黑"));
    QCOMPARE(large.families().value(0), QStringLiteral("微软雅黑"));
    QCOMPARE(title.weight(), QFont::Normal);
    // The lightest weight that can be asked for; the face decides what it has.
    QCOMPARE(int(body.weight()), 1);
    QCOMPARE(int(large.weight()), 1);
    // QFontInfo reports the weight the face actually has, which may be heavier than the requested
    // 1 but must not be bold.
    QVERIFY(QFontInfo(body).weight() <= QFont::Normal);

    // Cancel and the edit-config button are left out of this list: Cancel keeps the template font
    // and the edit-config button has the larger size.
    for (int id : { int(IDOK), int(IDC_HOME_LABEL), int(IDC_HOME_IE), int(IDC_HOME_CUSTOM), int(IDC_HOME_URL),
             int(IDC_ENGINE_LABEL), int(IDC_ENGINE_BAIDU), int(IDC_ENGINE_BING), int(IDC_ENGINE_GOOGLE),
             int(IDC_ENGINE_SOGOU), int(IDC_ENGINE_CUSTOM), int(IDC_ENGINE_URL), int(IDC_CHECK_UPDATE) })
        QVERIFY2(wizard->GetDlgItem(id)->font() == body, qPrintable(wizard->GetDlgItem(id)->objectName()));
    QCOMPARE(wizard->GetDlgItem(IDCANCEL)->font(), templateFont);
    QVERIFY(templateFont != body);
}

void TestSetupWizard::radioButtonsFormTwoGroups()
{
    // With no settings file loading checks nothing, so the empty start below tests the groups
    // rather than a preset.
    auto wizard = OpenWizard(); // no settings: nothing preset
    const auto checked = [&wizard] {
        QList<int> ids;
        for (int id : kRadioIds) {
            if (wizard->GetDlgItem<QRadioButton>(id)->isChecked())
                ids << id;
        }
        return ids;
    };
    // Clicks in one group may only uncheck buttons of that group; each step compares the full set
    // of checked buttons across both groups.
    QVERIFY(checked().isEmpty());
    QTest::mouseClick(wizard->GetDlgItem(IDC_HOME_CUSTOM), Qt::LeftButton);
    QTest::mouseClick(wizard->GetDlgItem(IDC_ENGINE_GOOGLE), Qt::LeftButton);
    QCOMPARE(checked(), QList<int>({ IDC_HOME_CUSTOM, IDC_ENGINE_GOOGLE }));
    QTest::mouseClick(wizard->GetDlgItem(IDC_HOME_IE), Qt::LeftButton);
    QCOMPARE(checked(), QList<int>({ IDC_HOME_IE, IDC_ENGINE_GOOGLE }));
    QTest::mouseClick(wizard->GetDlgItem(IDC_ENGINE_CUSTOM), Qt::LeftButton);
    QCOMPARE(checked(), QList<int>({ IDC_HOME_IE, IDC_ENGINE_CUSTOM }));
    QTest::mouseClick(wizard->GetDlgItem(IDC_ENGINE_SOGOU), Qt::LeftButton);
    QCOMPARE(checked(), QList<int>({ IDC_HOME_IE, IDC_ENGINE_SOGOU }));
}

void TestSetupWizard::radioButtonsEnableOnlyTheirBox()
{
    auto wizard = OpenWizard();
    auto *homeUrl = wizard->GetDlgItem<QLineEdit>(IDC_HOME_URL);
    auto *engineUrl = wizard->GetDlgItem<QLineEdit>(IDC_ENGINE_URL);
    // Mouse clicks go through the same path a user takes, so the toggled slots run as they would
    // in use.
    const auto click = [&wizard](int id) { QTest::mouseClick(wizard->GetDlgItem(id), Qt::LeftButton); };

    click(IDC_HOME_CUSTOM);
    QVERIFY(homeUrl->isEnabled());
    QVERIFY(!engineUrl->isEnabled());
    QTest::keyClicks(homeUrl, QStringLiteral("http://typed.example/"));
    // Switching away disables the box but keeps what was typed, and switching back shows it again.
    click(IDC_HOME_IE);
    QVERIFY(!homeUrl->isEnabled());
    QCOMPARE(homeUrl->text(), QStringLiteral("http://typed.example/"));
    click(IDC_HOME_CUSTOM);
    QVERIFY(homeUrl->isEnabled());
    QCOMPARE(homeUrl->text(), QStringLiteral("http://typed.example/"));

    click(IDC_ENGINE_CUSTOM);
    QVERIFY(engineUrl->isEnabled());
    QTest::keyClicks(engineUrl, QStringLiteral("http://s.example/?q="));
    // Each round first re-chooses custom so the box is enabled again; only then can choosing a
    // built-in engine show that it disables the box.
    for (int id : { IDC_ENGINE_BAIDU, IDC_ENGINE_BING, IDC_ENGINE_GOOGLE, IDC_ENGINE_SOGOU }) {
        click(IDC_ENGINE_CUSTOM);
        QVERIFY(engineUrl->isEnabled());
        click(id);
        QVERIFY2(!engineUrl->isEnabled(), qPrintable(wizard->GetDlgItem(id)->objectName()));
        QCOMPARE(engineUrl->text(), QStringLiteral("http://s.example/?q="));
        // The home group is left on custom from above, so its box must stay enabled throughout the
        // engine group's clicks.
        QVERIFY2(homeUrl->isEnabled(), "the other group's box is left alone");
    }
    // None of them stores anything.
    QCOMPARE(StoredValue(QStringLiteral("HomePage")), std::nullopt);
    QCOMPARE(StoredValue(QStringLiteral("SearchEngine")), std::nullopt);
}

// ---------------------------------------------------------------- loading

void TestSetupWizard::loading_data()
{
    QTest::addColumn<QByteArray>("config"); // null: no file at all
    QTest::addColumn<QList<int>>("checked");
    // A null QString means a disabled, empty box, while QStringLiteral("") means an enabled box
    // that is empty; the rows rely on that difference.
    QTest::addColumn<QString>("homeUrl"); // null: box disabled (and empty)
    QTest::addColumn<QString>("engineUrl"); // null: box disabled (and empty)
    // The exact bytes expected on disk after loading, showing whether and where loading wrote
    // anything.
    QTest::addColumn<QByteArray>("fileAfter");

    const QString home = QStringLiteral("http://home.example/start");
    const QString custom = QStringLiteral("http://find.example/?s=");
    const QList<int> builtIn = { IDC_HOME_IE, IDC_ENGINE_BAIDU };
    QByteArray config;

    // Neither "true" nor "false": "false" is written and nothing preset.
    QTest::newRow("no file") << QByteArray() << QList<int>() << QString() << QString()
                             << Ini({ { "SetupWizard", QStringLiteral("false") } });
    config = Ini({ { "HomePage", home }, { "SearchEngine", BingSearchPrefix } });
    // The new key is appended after the keys already present, while the stored choices are not
    // preset.
    QTest::newRow("SetupWizard missing, choices stored")
        << config << QList<int>() << QString() << QString()
        << Ini({ { "HomePage", home }, { "SearchEngine", BingSearchPrefix },
               { "SetupWizard", QStringLiteral("false") } });
    // Matching is case-sensitive: "True" is not "true", so it is replaced in place by "false" (the
    // key stays first) and nothing is preset.
    QTest::newRow("SetupWizard True") << Ini(
        { { "SetupWizard", QStringLiteral("True") }, { "HomePage", home }, { "SearchEngine", custom } })
                                      << QList<int>() << QString() << QString()
                                      << Ini({ { "SetupWizard", QStringLiteral("false") }, { "HomePage", home },
                                             { "SearchEngine", custom } });
    QTest::newRow("SetupWizard default") << Ini({ { "SetupWizard", QStringLiteral("default") } }) << QList<int>()
                                         << QString() << QString()
                                         << Ini({ { "SetupWizard", QStringLiteral("false") } });

    // "false": the built-in choices, whatever the file holds.
    config = Ini({ { "SetupWizard", QStringLiteral("false") }, { "HomePage", home }, { "SearchEngine", custom } });
    // Under "false" the stored custom choices are ignored for the display and left untouched in
    // the file.
    QTest::newRow("false, custom choices stored") << config << builtIn << QString() << QString() << config;
    config = Ini({ { "SetupWizard", QStringLiteral("false") } });
    QTest::newRow("false, nothing stored") << config << builtIn << QString() << QString() << config;

    // "true": the stored choices.
    config = Ini({ { "SetupWizard", QStringLiteral("true") } });
    QTest::newRow("true, nothing stored") << config << builtIn << QString() << QString() << config;
    const auto withHome = [](const QString &homePage) {
        return Ini({ { "SetupWizard", QStringLiteral("true") }, { "HomePage", homePage },
            { "SearchEngine", QStringLiteral("default") } });
    };
    // Only lower-case "default" selects the built-in home page; "Default" and an empty value below
    // select custom and show the value as it is.
    QTest::newRow("true, home default") << withHome(QStringLiteral("default")) << builtIn << QString() << QString()
                                        << withHome(QStringLiteral("default"));
    QTest::newRow("true, home empty") << withHome(QStringLiteral(""))
                                      << QList<int>({ IDC_HOME_CUSTOM, IDC_ENGINE_BAIDU }) << QStringLiteral("")
                                      << QString() << withHome(QStringLiteral(""));
    QTest::newRow("true, home address") << withHome(home) << QList<int>({ IDC_HOME_CUSTOM, IDC_ENGINE_BAIDU }) << home
                                        << QString() << withHome(home);
    QTest::newRow("true, home Default") << withHome(QStringLiteral("Default"))
                                        << QList<int>({ IDC_HOME_CUSTOM, IDC_ENGINE_BAIDU })
                                        << QStringLiteral("Default") << QString()
                                        << withHome(QStringLiteral("Default"));

    const auto withEngine = [](const QString &engine) {
        return Ini({ { "SetupWizard", QStringLiteral("true") }, { "HomePage", QStringLiteral("default") },
            { "SearchEngine", engine } });
    };
    const QList<std::tuple<const char *, QString, int>> engines = {
        { "Baidu", BaiduSearchPrefix, IDC_ENGINE_BAIDU },
        { "Bing", BingSearchPrefix, IDC_ENGINE_BING },
        { "Google", GoogleSearchPrefix, IDC_ENGINE_GOOGLE },
        { "Sogou", SogouSearchPrefix, IDC_ENGINE_SOGOU },
    };
    for (const auto &[name, prefix, id] : engines) {
        // An exact stored prefix selects that engine's button and leaves the custom box disabled.
        QTest::addRow("true, engine %s", name)
            << withEngine(prefix) << QList<int>({ IDC_HOME_IE, id }) << QString() << QString() << withEngine(prefix);
        // Upper-casing the prefix breaks the case-sensitive match, so the value falls to custom
        // and is shown in the box exactly as stored.
        const QString otherCase = prefix.toUpper();
        QTest::addRow("true, engine %s in capitals", name)
            << withEngine(otherCase) << QList<int>({ IDC_HOME_IE, IDC_ENGINE_CUSTOM }) << QString() << otherCase
            << withEngine(otherCase);
    }
    // As with the home page, only lower-case "default" means the built-in engine, which the "true,
    // home ..." rows show as IDC_ENGINE_BAIDU.
    QTest::newRow("true, engine Default")
        << withEngine(QStringLiteral("Default")) << QList<int>({ IDC_HOME_IE, IDC_ENGINE_CUSTOM }) << QString()
        << QStringLiteral("Default") << withEngine(QStringLiteral("Default"));
    QTest::newRow("true, engine custom") << withEngine(custom) << QList<int>({ IDC_HOME_IE, IDC_ENGINE_CUSTOM })
                                         << QString() << custom << withEngine(custom);
    // An empty engine value still selects custom, with the box enabled and empty.
    QTest::newRow("true, engine empty") << withEngine(QStringLiteral(""))
                                        << QList<int>({ IDC_HOME_IE, IDC_ENGINE_CUSTOM }) << QString()
                                        << QStringLiteral("") << withEngine(QStringLiteral(""));
    config = Ini({ { "SetupWizard", QStringLiteral("true") }, { "HomePage", home }, { "SearchEngine", custom } });
    QTest::newRow("true, both custom") << config << QList<int>({ IDC_HOME_CUSTOM, IDC_ENGINE_CUSTOM }) << home << custom
                                       << config;
}

void TestSetupWizard::loading()
{
    QFETCH(QByteArray, config);
    QFETCH(QList<int>, checked);
    QFETCH(QString, homeUrl);
    QFETCH(QString, engineUrl);
    QFETCH(QByteArray, fileAfter);

    // A null config leaves the file absent, which is the "no file" row's case.
    if (!config.isNull())
        m_engine->WriteConfigText(config);
    auto wizard = OpenWizard();

    QList<int> actual;
    // Walking kRadioIds gives the checked ids in the same order the rows list them.
    for (int id : kRadioIds) {
        if (wizard->GetDlgItem<QRadioButton>(id)->isChecked())
            actual << id;
    }
    QCOMPARE(actual, checked);
    auto *home = wizard->GetDlgItem<QLineEdit>(IDC_HOME_URL);
    // Enabled exactly when the row gives a non-null text, i.e. when the home group's custom button
    // is checked.
    QCOMPARE(home->isEnabled(), !homeUrl.isNull());
    QCOMPARE(home->text(), homeUrl.isNull() ? QString() : homeUrl);
    auto *engine = wizard->GetDlgItem<QLineEdit>(IDC_ENGINE_URL);
    QCOMPARE(engine->isEnabled(), !engineUrl.isNull());
    QCOMPARE(engine->text(), engineUrl.isNull() ? QString() : engineUrl);
    // Loading only writes when the flag is neither "true" nor "false"; in every other row the file
    // must be byte-identical to what was written.
    QCOMPARE(ConfigText(), fileAfter);
}

// ---------------------------------------------------------------- OK and Cancel

void TestSetupWizard::okStoresChoices_data()
{
    QTest::addColumn<QByteArray>("config"); // null: no file
    // Ids clicked in order before typing, so a custom button is chosen before its box is typed
    // into.
    QTest::addColumn<QList<int>>("clicks");
    QTest::addColumn<QString>("homeText"); // typed into the home box when not null
    QTest::addColumn<QString>("engineText"); // typed into the engine box when not null
    QTest::addColumn<QByteArray>("fileAfter");

    const QByteArray notCompleted = Ini({ { "SetupWizard", QStringLiteral("false") } });
    // New keys go to the end of the section in the order written, so the
    // file shows that the home page is written before the engine.
    QTest::newRow("built-in presets") << notCompleted << QList<int>() << QString() << QString()
                                      << Ini({ { "SetupWizard", QStringLiteral("true") },
                                             { "HomePage", QStringLiteral("default") },
                                             { "SearchEngine", BaiduSearchPrefix } });
    // SetupWizard turns "true" in place, and the two choices follow in the order they are written,
    // home page first.
    QTest::newRow("custom home, Sogou") << notCompleted << QList<int>({ IDC_HOME_CUSTOM, IDC_ENGINE_SOGOU })
                                        << "http://home.example/" << QString()
                                        << Ini({ { "SetupWizard", QStringLiteral("true") },
                                               { "HomePage", QStringLiteral("http://home.example/") },
                                               { "SearchEngine", SogouSearchPrefix } });
    // Choosing custom home and typing nothing stores an empty home page, which loading would show
    // as custom with an empty box.
    QTest::newRow("empty custom home, Google")
        << notCompleted << QList<int>({ IDC_HOME_CUSTOM, IDC_ENGINE_GOOGLE }) << QString() << QString()
        << Ini({ { "SetupWizard", QStringLiteral("true") }, { "HomePage", QStringLiteral("") },
               { "SearchEngine", GoogleSearchPrefix } });
    QTest::newRow("custom engine") << notCompleted << QList<int>({ IDC_ENGINE_CUSTOM }) << QString()
                                   << QStringLiteral("http://find.example/?s=")
                                   << Ini({ { "SetupWizard", QStringLiteral("true") },
                                          { "HomePage", QStringLiteral("default") },
                                          { "SearchEngine", QStringLiteral("http://find.example/?s=") } });

    // Nothing preset: only what the user chose is written.
    QTest::newRow("nothing preset, only an engine chosen")
        << QByteArray() << QList<int>({ IDC_ENGINE_BING }) << QString() << QString()
        << Ini({ { "SetupWizard", QStringLiteral("true") }, { "SearchEngine", BingSearchPrefix } });
    QTest::newRow("nothing preset, only a home page chosen")
        << QByteArray() << QList<int>({ IDC_HOME_CUSTOM }) << "about:blank" << QString()
        << Ini({ { "SetupWizard", QStringLiteral("true") }, { "HomePage", QStringLiteral("about:blank") } });
    QTest::newRow("nothing preset, nothing chosen")
        << QByteArray() << QList<int>() << QString() << QString() << Ini({ { "SetupWizard", QStringLiteral("true") } });

    // A hand-edited file keeps everything else.
    QTest::newRow("hand-edited file")
        << QByteArray("; mine\n[Other]\nHomePage=keep\n[Settings]\nSetupWizard=true\nHomePage=default\n"
                      "SearchEngine=default\nExtra=1\n")
        << QList<int>({ IDC_ENGINE_BING }) << QString() << QString()
        << QByteArray("; mine\n[Other]\nHomePage=keep\n[Settings]\nSetupWizard=true\nHomePage=default\n"
                      "SearchEngine=")
            + BingSearchPrefix.toUtf8() + "\nExtra=1\n";
}

void TestSetupWizard::okStoresChoices()
{
    QFETCH(QByteArray, config);
    QFETCH(QList<int>, clicks);
    QFETCH(QString, homeText);
    QFETCH(QString, engineText);
    QFETCH(QByteArray, fileAfter);

    if (!config.isNull())
        m_engine->WriteConfigText(config);
    auto wizard = OpenWizard();
    // Clicks run before typing; a row that types into a box must click that box's custom button,
    // or the text would go into a disabled box.
    for (int id : clicks)
        QTest::mouseClick(wizard->GetDlgItem(id), Qt::LeftButton);
    if (!homeText.isNull())
        QTest::keyClicks(wizard->GetDlgItem(IDC_HOME_URL), homeText);
    if (!engineText.isNull())
        QTest::keyClicks(wizard->GetDlgItem(IDC_ENGINE_URL), engineText);

    // The spy is made before OK so it catches the single finished signal and its result code.
    QSignalSpy finished(wizard.get(), &QDialog::finished);
    QTest::mouseClick(wizard->GetDlgItem(IDOK), Qt::LeftButton);
    QCOMPARE(ConfigText(), fileAfter);
    QCOMPARE(finished.count(), 1);
    // Accepted is the result of a successful save; cancelWritesNothing expects Rejected instead.
    QCOMPARE(finished.at(0).at(0).toInt(), int(QDialog::Accepted));
    QVERIFY(!wizard->isVisible());
}

void TestSetupWizard::okStoresTextsUnchanged()
{
    m_engine->WriteConfigText(Ini({ { "SetupWizard", QStringLiteral("false") } }));
    auto wizard = OpenWizard();
    const QString home = QStringLiteral("  \"quoted\" page  ");
    // Quotes, surrounding spaces and a 300-character tail check that values are stored and read
    // back without trimming, unquoting or truncation.
    const QString engine = QStringLiteral("'http://x.example/?q=' ") + QString(300, QLatin1Char('a'));
    QTest::mouseClick(wizard->GetDlgItem(IDC_HOME_CUSTOM), Qt::LeftButton);
    // setText puts the values in exactly, while keyClicks would send them one key at a time.
    wizard->GetDlgItem<QLineEdit>(IDC_HOME_URL)->setText(home);
    QTest::mouseClick(wizard->GetDlgItem(IDC_ENGINE_CUSTOM), Qt::LeftButton);
    wizard->GetDlgItem<QLineEdit>(IDC_ENGINE_URL)->setText(engine);
    QTest::mouseClick(wizard->GetDlgItem(IDOK), Qt::LeftButton);

    // Read back through ReadConfigValue rather than the raw file, to show the values survive the
    // reader the program uses.
    QCOMPARE(ReadConfigValue(kSettingsSection, QStringLiteral("HomePage")), home);
    QCOMPARE(ReadConfigValue(kSettingsSection, QStringLiteral("SearchEngine")), engine);
    // And the next wizard shows them as they are.
    auto next = OpenWizard();
    QCOMPARE(next->GetDlgItem<QLineEdit>(IDC_HOME_URL)->text(), home);
    QCOMPARE(next->GetDlgItem<QLineEdit>(IDC_ENGINE_URL)->text(), engine);
}

void TestSetupWizard::okLoadsAgainAndCloses()
{
    // Nothing preset; after OK the wizard shows what the file now holds.
    auto wizard = OpenWizard();
    QTest::mouseClick(wizard->GetDlgItem(IDC_ENGINE_CUSTOM), Qt::LeftButton);
    QTest::keyClicks(wizard->GetDlgItem(IDC_ENGINE_URL), GoogleSearchPrefix);
    QTest::mouseClick(wizard->GetDlgItem(IDOK), Qt::LeftButton);
    QVERIFY(!wizard->isVisible());
    // After saving, the wizard reloads: the stored prefix now maps to the Google button, not
    // custom.
    QVERIFY(wizard->GetDlgItem<QRadioButton>(IDC_ENGINE_GOOGLE)->isChecked());
    // No home page was stored, and a missing one reads as the built-in one.
    QVERIFY(wizard->GetDlgItem<QRadioButton>(IDC_HOME_IE)->isChecked());
    QCOMPARE(StoredValue(QStringLiteral("HomePage")), std::nullopt);
}

void TestSetupWizard::customEngineEqualToBingPresetsBing()
{
    m_engine->WriteConfigText(Ini({ { "SetupWizard", QStringLiteral("false") } }));
    auto wizard = OpenWizard();
    QTest::mouseClick(wizard->GetDlgItem(IDC_ENGINE_CUSTOM), Qt::LeftButton);
    QTest::keyClicks(wizard->GetDlgItem(IDC_ENGINE_URL), BingSearchPrefix);
    QTest::mouseClick(wizard->GetDlgItem(IDOK), Qt::LeftButton);
    // What is stored is the raw prefix; nothing marks that it was typed rather than chosen.
    QCOMPARE(StoredValue(QStringLiteral("SearchEngine")), BingSearchPrefix);

    auto next = OpenWizard();
    // Loading matches the value to a built-in engine, so the next wizard shows Bing and an empty,
    // disabled custom box.
    QVERIFY(next->GetDlgItem<QRadioButton>(IDC_ENGINE_BING)->isChecked());
    QVERIFY(!next->GetDlgItem<QRadioButton>(IDC_ENGINE_CUSTOM)->isChecked());
    QVERIFY(!next->GetDlgItem(IDC_ENGINE_URL)->isEnabled());
    QVERIFY(next->GetDlgItem<QLineEdit>(IDC_ENGINE_URL)->text().isEmpty());
}

void TestSetupWizard::enterSaves_data()
{
    QTest::addColumn<int>("focusId");
    QTest::addColumn<int>("key");
    // Return and the keypad's Enter key are separate keys; both must accept the wizard from a line
    // edit.
    QTest::newRow("Enter in the home box") << int(IDC_HOME_URL) << int(Qt::Key_Return);
    QTest::newRow("keypad Enter in the engine box") << int(IDC_ENGINE_URL) << int(Qt::Key_Enter);
    QTest::newRow("Enter on a radio button") << int(IDC_ENGINE_BING) << int(Qt::Key_Return);
    QTest::newRow("Enter on OK") << int(IDOK) << int(Qt::Key_Return);
}

void TestSetupWizard::enterSaves()
{
    QFETCH(int, focusId);
    QFETCH(int, key);

    m_engine->WriteConfigText(Ini({ { "SetupWizard", QStringLiteral("false") } }));
    auto wizard = OpenWizard();
    QTest::mouseClick(wizard->GetDlgItem(IDC_HOME_CUSTOM), Qt::LeftButton);
    QTest::keyClicks(wizard->GetDlgItem(IDC_HOME_URL), QStringLiteral("http://entered.example/"));
    QTest::mouseClick(wizard->GetDlgItem(IDC_ENGINE_CUSTOM), Qt::LeftButton);
    QTest::keyClicks(wizard->GetDlgItem(IDC_ENGINE_URL), QStringLiteral("http://find.example/?s="));
    // For the radio row, Bing is chosen after the custom text is typed, so the engine stored must
    // be Bing's prefix and not the typed text.
    if (focusId == IDC_ENGINE_BING)
        QTest::mouseClick(wizard->GetDlgItem(IDC_ENGINE_BING), Qt::LeftButton);
    QWidget *target = wizard->GetDlgItem(focusId);
    // The focus is set directly and checked, so the key below reaches the intended control.
    target->setFocus();
    QCOMPARE(QApplication::focusWidget(), target);

    QSignalSpy finished(wizard.get(), &QDialog::finished);
    // One key press, one finished signal with Accepted: Enter saves from any of these controls,
    // not only from OK.
    QTest::keyClick(target, Qt::Key(key));
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toInt(), int(QDialog::Accepted));
    QCOMPARE(StoredValue(QStringLiteral("HomePage")), QStringLiteral("http://entered.example/"));
    QCOMPARE(StoredValue(QStringLiteral("SetupWizard")), QStringLiteral("true"));
    QCOMPARE(StoredValue(QStringLiteral("SearchEngine")),
        focusId == IDC_ENGINE_BING ? BingSearchPrefix : QStringLiteral("http://find.example/?s="));
}

void TestSetupWizard::textOfUnchosenCustomBoxIsNotSaved()
{
    m_engine->WriteConfigText(Ini({ { "SetupWizard", QStringLiteral("false") } }));
    auto wizard = OpenWizard();
    QTest::mouseClick(wizard->GetDlgItem(IDC_HOME_CUSTOM), Qt::LeftButton);
    QTest::keyClicks(wizard->GetDlgItem(IDC_HOME_URL), QStringLiteral("http://typed.example/"));
    // Switching back to the built-in home page after typing means the typed address must not be
    // stored.
    QTest::mouseClick(wizard->GetDlgItem(IDC_HOME_IE), Qt::LeftButton);
    QTest::mouseClick(wizard->GetDlgItem(IDC_ENGINE_CUSTOM), Qt::LeftButton);
    QTest::keyClicks(wizard->GetDlgItem(IDC_ENGINE_URL), QStringLiteral("http://typed.example/?q="));
    QTest::mouseClick(wizard->GetDlgItem(IDC_ENGINE_GOOGLE), Qt::LeftButton);
    QTest::mouseClick(wizard->GetDlgItem(IDOK), Qt::LeftButton);

    // The built-in home page is stored as "default"; the built-in engine as its prefix.
    QCOMPARE(StoredValue(QStringLiteral("HomePage")), QStringLiteral("default"));
    QCOMPARE(StoredValue(QStringLiteral("SearchEngine")), GoogleSearchPrefix);
}

void TestSetupWizard::cancelWritesNothing_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Cancel button") << "button";
    QTest::newRow("Esc") << "escape";
    QTest::newRow("close box") << "close";
}

void TestSetupWizard::cancelWritesNothing()
{
    QFETCH(QString, how);

    // A file in the "false" state, so the wizard has presets the user then changes before
    // cancelling.
    const QByteArray config = Ini({ { "SetupWizard", QStringLiteral("false") } });
    m_engine->WriteConfigText(config);
    auto wizard = OpenWizard();
    QTest::mouseClick(wizard->GetDlgItem(IDC_HOME_CUSTOM), Qt::LeftButton);
    QTest::keyClicks(wizard->GetDlgItem(IDC_HOME_URL), QStringLiteral("http://typed.example/"));
    QTest::mouseClick(wizard->GetDlgItem(IDC_ENGINE_SOGOU), Qt::LeftButton);

    QSignalSpy finished(wizard.get(), &QDialog::finished);
    // Three ways to close without OK: the Cancel button, Esc in a box, and the window's close box.
    if (how == QLatin1String("button"))
        QTest::mouseClick(wizard->GetDlgItem(IDCANCEL), Qt::LeftButton);
    else if (how == QLatin1String("escape"))
        QTest::keyClick(wizard->GetDlgItem(IDC_HOME_URL), Qt::Key_Escape);
    else
        wizard->close();
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toInt(), int(QDialog::Rejected));
    QVERIFY(!wizard->isVisible());
    // Byte-for-byte equal: cancelling writes nothing at all, not even an unchanged rewrite.
    QCOMPARE(ConfigText(), config);
}

void TestSetupWizard::failedSaveKeepsWizardOpen_data()
{
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<QString>("engineText");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QByteArray>("fileAfter");

    const QByteArray config = Ini({ { "SetupWizard", QStringLiteral("false") } });
    // The reason column is a fragment the error message must contain for each cause.
    QTest::newRow("read-only file") << true << QStringLiteral("http://find.example/?s=") << QStringLiteral("只读")
                                    << config;
    // The home page is stored first; the engine's value cannot be, and so
    // the wizard is not marked completed either.
    QTest::newRow("engine text with a line break")
        << false << QStringLiteral("http://find.example/\n?s=") << QStringLiteral("换行")
        << Ini({ { "SetupWizard", QStringLiteral("false") }, { "HomePage", QStringLiteral("http://home.example/") } });
}

void TestSetupWizard::failedSaveKeepsWizardOpen()
{
    QFETCH(bool, readOnly);
    QFETCH(QString, engineText);
    QFETCH(QString, reason);
    QFETCH(QByteArray, fileAfter);

    m_engine->WriteConfigText(Ini({ { "SetupWizard", QStringLiteral("false") } }));
    auto wizard = OpenWizard();
    QTest::mouseClick(wizard->GetDlgItem(IDC_HOME_CUSTOM), Qt::LeftButton);
    QTest::keyClicks(wizard->GetDlgItem(IDC_HOME_URL), QStringLiteral("http://home.example/"));
    QTest::mouseClick(wizard->GetDlgItem(IDC_ENGINE_CUSTOM), Qt::LeftButton);
    // setText is used, and checked just below, so the line break really is in the box; typing the
    // text might not put it there.
    wizard->GetDlgItem<QLineEdit>(IDC_ENGINE_URL)->setText(engineText);
    QCOMPARE(wizard->GetDlgItem<QLineEdit>(IDC_ENGINE_URL)->text(), engineText);
    if (readOnly)
        QVERIFY(QFile::setPermissions(m_engine->ConfigFile(), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));

    QSignalSpy finished(wizard.get(), &QDialog::finished);
    QTest::mouseClick(wizard->GetDlgItem(IDOK), Qt::LeftButton);

    QMessageBox *box = WaitForMessageBox();
    QVERIFY(box);
    const QString message = box->text() + box->informativeText();
    // The message must name the file in the platform's own separators and give the cause.
    QVERIFY2(message.contains(QDir::toNativeSeparators(m_engine->ConfigFile())), qPrintable(message));
    QVERIFY2(message.contains(reason), qPrintable(message));
    // The box belongs to the wizard, so it is modal over the wizard, not over other windows.
    QCOMPARE(box->window()->parentWidget(), wizard.get());
    QTest::keyClick(box, Qt::Key_Return);
    // Either the box is gone or it is no longer the active modal window; both mean control is back
    // with the wizard.
    QTRY_VERIFY(!box->isVisible() || QApplication::activeModalWidget() != box);

    // A failed save neither finishes the wizard nor resets what the user entered.
    QCOMPARE(finished.count(), 0);
    QVERIFY(wizard->isVisible());
    QVERIFY(wizard->GetDlgItem<QRadioButton>(IDC_HOME_CUSTOM)->isChecked());
    QVERIFY(wizard->GetDlgItem<QRadioButton>(IDC_ENGINE_CUSTOM)->isChecked());
    QCOMPARE(wizard->GetDlgItem<QLineEdit>(IDC_HOME_URL)->text(), QStringLiteral("http://home.example/"));
    QCOMPARE(wizard->GetDlgItem<QLineEdit>(IDC_ENGINE_URL)->text(), engineText);
    QCOMPARE(ConfigText(), fileAfter);

    // Once the cause is gone, OK saves and closes.
    QFile::setPermissions(m_engine->ConfigFile(), QFile::ReadOwner | QFile::WriteOwner);
    wizard->GetDlgItem<QLineEdit>(IDC_ENGINE_URL)->setText(QStringLiteral("http://find.example/?s="));
    QTest::mouseClick(wizard->GetDlgItem(IDOK), Qt::LeftButton);
    // The spy was made before the first OK, so a count of one shows the failed attempt emitted
    // nothing.
    QCOMPARE(finished.count(), 1);
    QCOMPARE(StoredValue(QStringLiteral("SetupWizard")), QStringLiteral("true"));
    QCOMPARE(StoredValue(QStringLiteral("SearchEngine")), QStringLiteral("http://find.example/?s="));
}

void TestSetupWizard::okWaitsForAnotherWriter_data()
{
    QTest::addColumn<bool>("released");
    QTest::newRow("the other writer finishes") << true;
    QTest::newRow("the other writer never finishes") << false;
}

void TestSetupWizard::okWaitsForAnotherWriter()
{
    QFETCH(bool, released);

    // The file only ever holds "SetupWizard=false" while the lock is held, which shows no write
    // got through.
    const QByteArray config = Ini({ { "SetupWizard", QStringLiteral("false") } });
    m_engine->WriteConfigText(config);
    auto wizard = OpenWizard();
    QTest::mouseClick(wizard->GetDlgItem(IDC_HOME_CUSTOM), Qt::LeftButton);
    QTest::keyClicks(wizard->GetDlgItem(IDC_HOME_URL), QStringLiteral("http://first.example/"));
    // Another writer of the file is at work, and stays so for now.
    auto other = std::make_unique<CIniFileLock>(m_engine->ConfigFile());
    // A zero timeout means the lock must be free at once; Locked shows this writer now holds it.
    QCOMPARE(other->Lock(std::chrono::milliseconds(0)), CIniFileLock::Outcome::Locked);

    QSignalSpy finished(wizard.get(), &QDialog::finished);
    // OK while the file is locked does not save at once and does not close the wizard.
    QTest::mouseClick(wizard->GetDlgItem(IDOK), Qt::LeftButton);
    QVERIFY(wizard->isVisible());
    // A second OK, with other choices, starts no second save, and Enter
    // meanwhile neither saves again nor throws the choices away.
    wizard->GetDlgItem<QLineEdit>(IDC_HOME_URL)->setText(QStringLiteral("http://second.example/"));
    QTest::keyClick(wizard->GetDlgItem(IDC_HOME_URL), Qt::Key_Return);
    QTest::mouseClick(wizard->GetDlgItem(IDOK), Qt::LeftButton);
    // A short wait lets any save started by the extra OK or Enter come to light before the checks.
    QTest::qWait(200);
    QCOMPARE(finished.count(), 0);
    QCOMPARE(ConfigText(), config);

    if (released) {
        other.reset();
        // Once the lock is released, the pending save finishes on its own, with the choices of the
        // first OK rather than the later text.
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(finished.at(0).at(0).toInt(), int(QDialog::Accepted));
        QCOMPARE(StoredValue(QStringLiteral("HomePage")), QStringLiteral("http://first.example/"));
        QCOMPARE(StoredValue(QStringLiteral("SetupWizard")), QStringLiteral("true"));
        // A further wait shows the extra OK and Enter did not queue a second save or a second
        // finished signal.
        QTest::qWait(200);
        QCOMPARE(finished.count(), 1);
        QVERIFY(!wizard->isVisible());
        return;
    }

    // If the lock is never released, a message eventually appears; WaitForMessageBox's five
    // seconds must cover the wizard's waiting time.
    QMessageBox *box = WaitForMessageBox();
    QVERIFY(box);
    const QString message = box->text() + box->informativeText();
    QVERIFY2(message.contains(QDir::toNativeSeparators(m_engine->ConfigFile())), qPrintable(message));
    // The expected wording for a file held by another writer.
    QVERIFY2(message.contains(QStringLiteral("另一个程序正在写入")), qPrintable(message));
    QTest::keyClick(box, Qt::Key_Return);
    QTRY_VERIFY(!box->isVisible() || QApplication::activeModalWidget() != box);
    QCOMPARE(finished.count(), 0);
    QVERIFY(wizard->isVisible());
    // After the message the wizard still shows the latest text, so the user can simply press OK
    // again.
    QCOMPARE(wizard->GetDlgItem<QLineEdit>(IDC_HOME_URL)->text(), QStringLiteral("http://second.example/"));
    QCOMPARE(ConfigText(), config);
}

// ---------------------------------------------------------------- the two command buttons

void TestSetupWizard::editConfigCreatesFileAndOpensIt()
{
    // Loading this file presets the built-in choices, which must still be shown after the button
    // is used.
    m_engine->WriteConfigText(Ini({ { "SetupWizard", QStringLiteral("false") } }));
    auto wizard = OpenWizard();
    // The folder goes while the wizard is open; the button makes it again.
    QVERIFY(QDir(m_engine->SettingsFolder()).removeRecursively());

    QTest::mouseClick(wizard->GetDlgItem(IDC_EDIT_CONFIG), Qt::LeftButton);
    // The recreated file holds only the section header, not the wizard's current choices.
    QCOMPARE(ConfigText(), QByteArray("[Settings]\n"));
    QTRY_COMPARE(m_standIns->Calls(), QList<QStringList>({ { m_engine->ConfigFile() } }));
    QVERIFY(wizard->isVisible());
    QVERIFY(wizard->GetDlgItem<QRadioButton>(IDC_HOME_IE)->isChecked());
    QVERIFY(wizard->GetDlgItem<QRadioButton>(IDC_ENGINE_BAIDU)->isChecked());
    // Opening the file leaves no modal window: the wizard and the rest of the application stay
    // usable.
    QVERIFY(!QApplication::activeModalWidget());
}

void TestSetupWizard::editConfigOpensExistingFileAsItIs()
{
    // Carriage returns and a comment line: the button must leave such a file byte for byte as it
    // is.
    const QByteArray config = "; by hand\r\n[Settings]\r\nSetupWizard=true\r\nHomePage=about:blank\r\n";
    m_engine->WriteConfigText(config);
    auto wizard = OpenWizard();
    QTest::mouseClick(wizard->GetDlgItem(IDC_EDIT_CONFIG), Qt::LeftButton);
    QTest::mouseClick(wizard->GetDlgItem(IDC_EDIT_CONFIG), Qt::LeftButton);
    // Two clicks, two launches; each must pass only the file's path.
    QTRY_COMPARE(m_standIns->Calls().size(), 2);
    for (const QStringList &call : m_standIns->Calls())
        QCOMPARE(call, QStringList({ m_engine->ConfigFile() }));
    QCOMPARE(ConfigText(), config);
    QVERIFY(wizard->isVisible());
    QVERIFY(wizard->GetDlgItem<QRadioButton>(IDC_HOME_CUSTOM)->isChecked());
    QCOMPARE(wizard->GetDlgItem<QLineEdit>(IDC_HOME_URL)->text(), QStringLiteral("about:blank"));
}

void TestSetupWizard::checkUpdateStartsUpdater()
{
    const QString log = m_standIns->Folder() + QStringLiteral("/updated.log");
    QVERIFY(
        CLumbraProcess::writeRecordingStandIn(QCoreApplication::applicationDirPath(), QStringLiteral("updater"), log));
    m_engine->WriteConfigText(Ini({ { "SetupWizard", QStringLiteral("false") } }));
    auto wizard = OpenWizard();
    QTest::mouseClick(wizard->GetDlgItem(IDC_CHECK_UPDATE), Qt::LeftButton);
    QTest::mouseClick(wizard->GetDlgItem(IDC_CHECK_UPDATE), Qt::LeftButton);
    // Two clicks, two starts, each without any argument.
    QTRY_COMPARE(CLumbraProcess::readRecordedCalls(log), QList<QStringList>({ QStringList(), QStringList() }));
    QVERIFY(wizard->isVisible());
    QVERIFY(!QApplication::activeModalWidget());
    QVERIFY(wizard->GetDlgItem<QRadioButton>(IDC_HOME_IE)->isChecked());
    // Checking for updates leaves the settings file as loading wrote it.
    QCOMPARE(ConfigText(), Ini({ { "SetupWizard", QStringLiteral("false") } }));
}

void TestSetupWizard::checkUpdateWithoutUpdaterSaysSo()
{
    // init removed the updater, so the button finds nothing to start.
    QVERIFY(!QFileInfo::exists(UpdaterPath()));
    auto wizard = OpenWizard();
    QTest::mouseClick(wizard->GetDlgItem(IDC_CHECK_UPDATE), Qt::LeftButton);
    QMessageBox *box = WaitForMessageBox();
    QVERIFY(box);
    // The message names the missing updater's path in native separators.
    QVERIFY2(box->text().contains(QDir::toNativeSeparators(UpdaterPath())), qPrintable(box->text()));
    QVERIFY2(box->text().contains(QStringLiteral("更新")), qPrintable(box->text()));
    // Accepting the box returns to the wizard, which stays open.
    box->accept();
    QVERIFY(wizard->isVisible());
}

// ---------------------------------------------------------------- beside the main window

void TestSetupWizard::firstUseSequence()
{
    // Captured by reference, so changing it between starts changes how the next wizard is
    // answered.
    int answeredWith = QDialog::Rejected;
    CWizardWatcher watcher([&answeredWith](SetupWizard *wizard) {
        // click() presses the button without moving the mouse; the watcher has already recorded
        // its snapshot by then.
        wizard->GetDlgItem<QPushButton>(answeredWith == QDialog::Accepted ? IDOK : IDCANCEL)->click();
    });

    // First start: no settings yet. "false" is written, no wizard.
    RunMainWindowStart(&watcher);
    QCOMPARE(watcher.seen.size(), 0);
    QCOMPARE(ConfigText(), Ini({ { "SetupWizard", QStringLiteral("false") } }));

    // Second start: the wizard, modally, before the main window and its
    // first page. Cancel there stores nothing.
    RunMainWindowStart(&watcher);
    QCOMPARE(watcher.seen.size(), 1);
    // The wizard runs modally before the main window is shown and before any page is asked for or
    // navigated to.
    QVERIFY(watcher.seen[0].modal);
    QVERIFY(!watcher.seen[0].mainVisible);
    QVERIFY(!watcher.seen[0].pageRequested);
    QCOMPARE(watcher.seen[0].navigationsBefore, 0);
    QCOMPARE(ConfigText(), Ini({ { "SetupWizard", QStringLiteral("false") } }));

    // So the third start shows it again; OK stores its presets.
    answeredWith = QDialog::Accepted;
    // "false" was kept by the cancel, so the wizard appears again; OK stores the built-in choices
    // and the flag "true".
    RunMainWindowStart(&watcher);
    QCOMPARE(watcher.seen.size(), 2);
    QVERIFY(watcher.seen[1].modal);
    QVERIFY(!watcher.seen[1].mainVisible);
    QVERIFY(!watcher.seen[1].pageRequested);
    QCOMPARE(ConfigText(),
        Ini({ { "SetupWizard", QStringLiteral("true") }, { "HomePage", QStringLiteral("default") },
            { "SearchEngine", BaiduSearchPrefix } }));

    // Later starts show none.
    RunMainWindowStart(&watcher);
    QCOMPARE(watcher.seen.size(), 2);
}

void TestSetupWizard::firstUseCheckOtherValues_data()
{
    QTest::addColumn<QByteArray>("config");
    QTest::addColumn<QByteArray>("fileAfter");
    QTest::newRow("completed") << Ini({ { "SetupWizard", QStringLiteral("true") } })
                               << Ini({ { "SetupWizard", QStringLiteral("true") } });
    // Values that are neither "true" nor "false" are rewritten to "false" in place, with no wizard
    // at that start; other keys stay.
    QTest::newRow("True counts as neither")
        << Ini({ { "SetupWizard", QStringLiteral("True") }, { "HomePage", QStringLiteral("about:blank") } })
        << Ini({ { "SetupWizard", QStringLiteral("false") }, { "HomePage", QStringLiteral("about:blank") } });
    QTest::newRow("empty counts as neither")
        << Ini({ { "SetupWizard", QStringLiteral("") } }) << Ini({ { "SetupWizard", QStringLiteral("false") } });
}

void TestSetupWizard::firstUseCheckOtherValues()
{
    QFETCH(QByteArray, config);
    QFETCH(QByteArray, fileAfter);
    m_engine->WriteConfigText(config);
    // The answer rejects in case a wizard appears, so a failing row still lets the start finish.
    CWizardWatcher watcher([](SetupWizard *wizard) { wizard->reject(); });
    RunMainWindowStart(&watcher);
    // Neither "true" nor an unknown value shows a wizard at this start.
    QCOMPARE(watcher.seen.size(), 0);
    QCOMPARE(ConfigText(), fileAfter);
}

void TestSetupWizard::homePageChosenAtFirstUseIsFirstPage()
{
    // The stored old home page must never be requested: the wizard's choice replaces it before the
    // first page is chosen.
    m_engine->WriteConfigText(Ini({ { "SetupWizard", QStringLiteral("false") },
        { "HomePage", m_server.url(QStringLiteral("/old-home")).toString() } }));
    const QString newHome = m_server.url(QStringLiteral("/new-home")).toString();
    CWizardWatcher watcher([newHome](SetupWizard *wizard) {
        QTest::mouseClick(wizard->GetDlgItem(IDC_HOME_CUSTOM), Qt::LeftButton);
        QTest::keyClicks(wizard->GetDlgItem(IDC_HOME_URL), newHome);
        // Return saves the choice and ends the wizard, and the start goes on with the stored
        // value.
        QTest::keyClick(wizard->GetDlgItem(IDC_HOME_URL), Qt::Key_Return);
    });
    const QString firstPage = RunMainWindowStart(&watcher);
    QCOMPARE(watcher.seen.size(), 1);
    QCOMPARE(firstPage, newHome);
    // The server's count for the old home is zero, so it was not loaded first and then replaced.
    QCOMPARE(m_server.countFor(QStringLiteral("/old-home")), 0);

    // An address on the command line still comes first, after the wizard.
    m_engine->WriteConfigText(Ini({ { "SetupWizard", QStringLiteral("false") } }));
    const QString first = m_server.url(QStringLiteral("/first")).toString();
    // The command-line address wins over the stored home page even after the wizard was answered.
    QCOMPARE(RunMainWindowStart(&watcher, QStringLiteral("-url ") + first), first);
    QCOMPARE(watcher.seen.size(), 2);
}

void TestSetupWizard::settingsButtonOpensIndependentWizards()
{
    // With "true" stored the start shows no wizard; any wizard seen comes from the settings
    // button.
    m_engine->WriteConfigText(Ini({ { "SetupWizard", QStringLiteral("true") } }));
    CLumbraDlg dialog(m_engine->Profile(), CWindowRequest::ForAddress(QStringLiteral("about:blank")));
    QList<SetupWizard *> wizards;
    bool mainStayedUsable = false;
    // A zero timer with the dialog as context runs once DoModal's event loop is running, so the
    // clicks happen inside the main window's run.
    QTimer::singleShot(0, &dialog, [&] {
        auto *settings = dialog.GetDlgItem<QPushButton>(IDC_SETTINGS);
        QTest::mouseClick(settings, Qt::LeftButton);
        QTest::mouseClick(settings, Qt::LeftButton);
        for (QWidget *window : QApplication::topLevelWidgets()) {
            // Only visible wizards count, so a wizard that closed again would not be counted.
            if (auto *wizard = qobject_cast<SetupWizard *>(window); wizard && wizard->isVisible())
                wizards << wizard;
        }
        // No modal window and an enabled, visible main window mean the wizards do not block it.
        mainStayedUsable = !QApplication::activeModalWidget() && dialog.isEnabled() && dialog.isVisible();
        // The further steps need exactly two wizards; otherwise the checks after DoModal report
        // what was found.
        if (wizards.size() == 2) {
            // Independent: a choice in one is not a choice in the other.
            QTest::mouseClick(wizards[0]->GetDlgItem(IDC_ENGINE_GOOGLE), Qt::LeftButton);
            // And the main window still takes clicks and keys.
            QTest::keyClicks(dialog.GetDlgItem(IDC_ADDRESS), QStringLiteral("typed"));
        }
        // Closing the main window ends DoModal while both wizards are still open.
        dialog.close();
    });
    // Backstop: if the zero timer's work never closes the dialog, DoModal still returns.
    QTimer::singleShot(60000, &dialog, &QWidget::close);
    // Closing the main window ends its run, wizards open or not: nothing
    // runs after it but the clean-up, and the program ends.
    dialog.DoModal();

    // Two clicks gave two distinct wizards, neither modal nor parented to the main window.
    QCOMPARE(wizards.size(), 2);
    QVERIFY(wizards[0] != wizards[1]);
    QVERIFY(mainStayedUsable);
    for (SetupWizard *wizard : std::as_const(wizards)) {
        QVERIFY(wizard->isVisible());
        QVERIFY(!wizard->isModal());
        QVERIFY(!wizard->parentWidget());
    }
    // The Google click went only to the first wizard; the second still shows the built-in engine
    // preset from "true" with nothing stored.
    QVERIFY(wizards[0]->GetDlgItem<QRadioButton>(IDC_ENGINE_GOOGLE)->isChecked());
    QVERIFY(wizards[1]->GetDlgItem<QRadioButton>(IDC_ENGINE_BAIDU)->isChecked());
    QCOMPARE(dialog.GetDlgItem<QLineEdit>(IDC_ADDRESS)->text(), QStringLiteral("typed"));

    // Closing a wizard does not touch the other.
    wizards[0]->close();
    QVERIFY(wizards[1]->isVisible());
}

// ---------------------------------------------------------------- the real program

void TestSetupWizard::programFirstStartWritesFalseAndShowsNoWizard()
{
    // Runs the real program as a separate process with its own settings folder.
    CLumbraProcess lumbra;
    QDir().mkpath(lumbra.settingsFolder());
    {
        QFile file(lumbra.configFile());
        QVERIFY(file.open(QIODevice::WriteOnly));
        // A file with a home page but no SetupWizard key: the flag is neither "true" nor "false".
        file.write("[Settings]\nHomePage=" + m_server.url(QStringLiteral("/first")).toEncoded() + "\n");
    }
    // The count before starting, since the same server serves earlier tests; one more request then
    // proves this start loaded it.
    const int before = m_server.countFor(QStringLiteral("/first"));
    QVERIFY(lumbra.start());
    // Nothing holds up the start: the home page is requested.
    QVERIFY2(m_server.waitForRequestCount(QStringLiteral("/first"), before + 1, 60000), lumbra.output().constData());
    // The start has meanwhile written "false", so the wizard would appear at the next start.
    QCOMPARE(
        ReadIniValue(lumbra.configFile(), kSettingsSection, QStringLiteral("SetupWizard")), QStringLiteral("false"));
    // A termination request must end the program normally, with exit code zero.
    lumbra.terminate();
    QVERIFY(lumbra.waitForExit(20000));
    QCOMPARE(lumbra.exitCode(), 0);
}

void TestSetupWizard::programEndsWhenAskedDuringStartupWizard()
{
    CLumbraProcess lumbra;
    QDir().mkpath(lumbra.settingsFolder());
    // "false" makes the program show the wizard at start, before its main window.
    const QByteArray config = "[Settings]\nSetupWizard=false\n";
    {
        QFile file(lumbra.configFile());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(config);
    }
    QVERIFY(lumbra.start({ QStringLiteral("-url"), m_server.url(QStringLiteral("/first")).toString() }));
    // The engine's folders are made before the main window is; from then on
    // a request to end the program is taken in hand.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(lumbra.dataHome() + QStringLiteral("/Corvane/Lumbra")), 30000);
    lumbra.terminate();
    QVERIFY2(lumbra.waitForExit(20000), "the start-up wizard does not keep the program alive");
    // A normal exit with code zero: the request ends the program even with the start-up wizard
    // open.
    QCOMPARE(lumbra.exitStatus(), QProcess::NormalExit);
    QCOMPARE(lumbra.exitCode(), 0);
    // Ending is no OK: nothing was saved.
    QFile file(lumbra.configFile());
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The file is unchanged, so ending the program was not treated as OK.
    QCOMPARE(file.readAll(), config);
}

// Creates the application object the widgets need and runs every private slot of TestSetupWizard,
// rows of data functions included.
QTEST_MAIN(TestSetupWizard)
#include "tst_setupwizard.moc"
