// The program as a Linux desktop meets it after `cmake --install`: the files in
// a private prefix, the start-menu entry, the software centre's metadata, the
// icons, the window the entry stands for, the default-browser choice, and
// where an installed program looks for its updater.
#include "platform/InstallLayout.h"
#include "support/LumbraProcess.h"
#include "support/TestHttpServer.h"

#include <Version.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#ifndef LUMBRA_BUILD_DIR
#error "LUMBRA_BUILD_DIR must name the build tree to install"
#endif

// TestInstall: initTestCase installs the build tree into m_prefix, and every later slot reads or
// runs what landed there. QtTest skips all slots when initTestCase fails, so none of them ever
// sees a half-installed prefix.
class TestInstall : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void installedFiles_data();
    void installedFiles();
    void iconsHaveTheirSizes_data();
    void iconsHaveTheirSizes();
    void validatorsAccept_data();
    void validatorsAccept();
    void desktopEntry_data();
    void desktopEntry();
    void desktopEntryOpensWebPages();
    void metainfoNamesTheEntry();
    void installedProgramRuns();
    void entryMatchesTheRealWindow();
    void defaultBrowserOpensLinks();
    void updaterLocation_data();
    void updaterLocation();

private:
    // exitCode stays -1 when the program failed to start, ran past its timeout or crashed. A test
    // that compares it with 0 therefore fails in each of those cases, and output then carries the
    // error text or whatever was read.
    struct CRun {
        int exitCode = -1;
        QByteArray output;
    };
    // Runs program to its end with its stdout and stderr together.
    static CRun Run(const QString &program, const QStringList &arguments,
        const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment(), int timeoutMs = 120000);
    // Maps a path relative to the prefix, e.g. "bin/lumbra" to "<prefix>/bin/lumbra", without
    // checking that the file exists.
    QString Installed(const QString &relativePath) const { return m_prefix.filePath(relativePath); }
    // The keys of the entry's [Desktop Entry] group.
    QHash<QString, QString> DesktopEntry() const;
    // The environment in which the desktop finds the installed entry and program.
    void PointDesktopAtPrefix(CLumbraProcess &process) const;

    // QTemporaryDir replaces the XXXXXX with random characters and removes the folder with its
    // contents when the test object goes, so each run installs into a new, empty prefix.
    QTemporaryDir m_prefix { QDir::tempPath() + QStringLiteral("/lumbra-prefix-XXXXXX") };
    // Local HTTP server whose request log shows defaultBrowserOpensLinks that a link reached the
    // installed program.
    CTestHttpServer m_server;
};

// Waits up to 30 s for the start and timeoutMs for the end. Merged channels keep stdout and stderr
// in the order the program wrote them, so the output printed on a failure reads as one log.
TestInstall::CRun TestInstall::Run(
    const QString &program, const QStringList &arguments, const QProcessEnvironment &environment, int timeoutMs)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    CRun run;
    // A program that never started leaves exitCode at -1 and puts QProcess's error text in output,
    // which the callers' QVERIFY2 prints.
    if (!process.waitForStarted(30000)) {
        run.output = process.errorString().toUtf8();
        return run;
    }
    // On a timeout the program is killed and waited for, so no child keeps running. The note added
    // to the output tells a hang from a plain failure in the log.
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        run.output = process.readAll() + "\n(ran too long)";
        return run;
    }
    run.output = process.readAll();
    // A crash reports -1 instead of the value exitCode() holds after an abnormal exit, so a
    // crashed run can never pass a comparison with 0.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return run;
}

// Runs the cmake named by LUMBRA_CMAKE_COMMAND as `--install <build dir> --prefix <m_prefix>`, so
// the installed layout is the one cmake itself produces.
void TestInstall::initTestCase()
{
    QVERIFY(m_prefix.isValid());
    QVERIFY(m_server.listen());
    // /linked is the page that xdg-open must lead the installed program to in
    // defaultBrowserOpensLinks.
    m_server.setPage(QStringLiteral("/linked"), QByteArray("<title>linked</title>"));
    const CRun install = Run(QStringLiteral(LUMBRA_CMAKE_COMMAND),
        { QStringLiteral("--install"), QStringLiteral(LUMBRA_BUILD_DIR), QStringLiteral("--prefix"), m_prefix.path() });
    // A failed install stops the whole test case with cmake's own output as the message.
    QVERIFY2(install.exitCode == 0, install.output.constData());
}

void TestInstall::installedFiles_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("executable");
    QTest::newRow("program") << "bin/lumbra" << true;
    QTest::newRow("start-menu entry") << "share/applications/lumbra.desktop" << false;
    QTest::newRow("software centre metadata") << "share/metainfo/lumbra.metainfo.xml" << false;
    QTest::newRow("manual page") << "share/man/man1/lumbra.1.gz" << false;
    QTest::newRow("copyright") << "share/doc/lumbra/copyright" << false;
}

void TestInstall::installedFiles()
{
    QFETCH(QString, path);
    QFETCH(bool, executable);
    const QFileInfo file(Installed(path));
    QVERIFY2(file.isFile(), qPrintable(file.filePath()));
    // A zero-length file counts as badly installed, e.g. an empty manual page.
    QVERIFY(file.size() > 0);
    QCOMPARE(file.isExecutable(), executable);
}

// One row per hicolor size from 16 to 256, named like "48x48".
void TestInstall::iconsHaveTheirSizes_data()
{
    QTest::addColumn<int>("size");
    for (int size : { 16, 24, 32, 48, 64, 128, 256 })
        QTest::addRow("%dx%d", size, size) << size;
}

void TestInstall::iconsHaveTheirSizes()
{
    QFETCH(int, size);
    // %1 appears twice and both take the size, so 48 gives
    // share/icons/hicolor/48x48/apps/lumbra.png.
    const QString path = Installed(QStringLiteral("share/icons/hicolor/%1x%1/apps/lumbra.png").arg(size));
    QImage icon;
    QVERIFY2(icon.load(path, "PNG"), qPrintable(path));
    QCOMPARE(icon.size(), QSize(size, size));
    // Scaled from the program's own icon, whose corners are see-through.
    QVERIFY(icon.hasAlphaChannel());
    const QImage original(QStringLiteral(LUMBRA_SOURCE_DIR "/resources/IDR_MAINFRAME.png"));
    // The top-left pixel's alpha must match the source icon's. A scaling that dropped the
    // transparency or filled the corner would give a different value.
    QCOMPARE(qAlpha(icon.pixel(0, 0)), qAlpha(original.pixel(0, 0)));
}

// validator is looked up on PATH, arguments go before the file, and file is relative to the
// prefix.
void TestInstall::validatorsAccept_data()
{
    QTest::addColumn<QString>("validator");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("file");
    QTest::newRow("desktop entry") << "desktop-file-validate" << QStringList() << "share/applications/lumbra.desktop";
    QTest::newRow("metainfo") << "appstreamcli" << QStringList { "validate", "--no-net" }
                              << "share/metainfo/lumbra.metainfo.xml";
}

void TestInstall::validatorsAccept()
{
    QFETCH(QString, validator);
    QFETCH(QStringList, arguments);
    QFETCH(QString, file);
    const QString program = QStandardPaths::findExecutable(validator);
    // A missing validator fails the test instead of skipping it, so a machine without the tool
    // cannot report this check as passed.
    QVERIFY2(!program.isEmpty(), qPrintable(validator + QStringLiteral(" is missing; `make deps` installs it")));
    // arguments is this row's own copy from QFETCH, so appending the installed file's path with <<
    // changes no other row.
    const CRun run = Run(program, arguments << Installed(file));
    QVERIFY2(run.exitCode == 0, run.output.constData());
    // desktop-file-validate reports hints with exit code 0; none is allowed either.
    QVERIFY2(!run.output.contains("error:") && !run.output.contains("warning:"), run.output.constData());
}

// Reads the installed entry line by line and keeps only the keys of the [Desktop Entry] group. An
// unreadable file gives an empty hash, which then fails each caller's contains or isEmpty check.
QHash<QString, QString> TestInstall::DesktopEntry() const
{
    QHash<QString, QString> keys;
    QFile file(Installed(QStringLiteral("share/applications/lumbra.desktop")));
    // Returning early leaves the hash empty; callers turn that into a failed check, never a crash.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return keys;
    bool inEntry = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        // Any group header switches inEntry, so keys from other groups, such as desktop actions,
        // are ignored. Comments and lines without '=' are skipped. The key is the text before the
        // first '=' and the value is everything after it, so "Exec=lumbra %u" gives "Exec" →
        // "lumbra %u". A repeated key keeps the later value.
        if (line.startsWith(QLatin1Char('[')))
            inEntry = line == QLatin1String("[Desktop Entry]");
        else if (inEntry && !line.startsWith(QLatin1Char('#')) && line.contains(QLatin1Char('=')))
            keys.insert(line.section(QLatin1Char('='), 0, 0).trimmed(), line.section(QLatin1Char('='), 1).trimmed());
    }
    return keys;
}

// Values are compared exactly. "Name" and "Name[zh_CN]" are separate keys because DesktopEntry
// keeps the bracketed locale as part of the key.
void TestInstall::desktopEntry_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    // %u is the desktop-entry field code for a single URL, so the launcher passes at most one
    // address to each start.
    QTest::newRow("Exec takes one address") << "Exec"
                                            << "lumbra %u";
    QTest::newRow("Icon") << "Icon"
                          << "lumbra";
    QTest::newRow("Name") << "Name"
                          << "伦布拉";
    QTest::newRow("Name in Chinese") << "Name[zh_CN]"
                                     << "伦布拉";
    QTest::newRow("Categories") << "Categories"
                                << "Network;WebBrowser;";
    QTest::newRow("no terminal") << "Terminal"
                                 << "false";
}

void TestInstall::desktopEntry()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    const QHash<QString, QString> entry = DesktopEntry();
    // Checked apart from the comparison so that a missing key names itself instead of showing up
    // as a mismatch with an empty value.
    QVERIFY2(entry.contains(key), qPrintable(key));
    QCOMPARE(entry.value(key), value);
}

// SkipEmptyParts drops the empty piece after the trailing ';', and sorting makes the order in
// MimeType irrelevant; "text/html;x-scheme-handler/http;" gives two entries. Exactly these four
// types must be listed, no more.
void TestInstall::desktopEntryOpensWebPages()
{
    const QHash<QString, QString> entry = DesktopEntry();
    QStringList types = entry.value(QStringLiteral("MimeType")).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    types.sort();
    QCOMPARE(types,
        QStringList({ "application/xhtml+xml", "text/html", "x-scheme-handler/http", "x-scheme-handler/https" }));
    // Both the generic and the zh_CN texts must be present and non-empty.
    for (const QString key : { "GenericName", "GenericName[zh_CN]", "Comment", "Comment[zh_CN]" })
        QVERIFY2(!entry.value(key).isEmpty(), qPrintable(key));
}

// Plain substring checks on the raw XML, so any difference in spacing, quoting or attribute order
// from these strings also fails.
void TestInstall::metainfoNamesTheEntry()
{
    QFile file(Installed(QStringLiteral("share/metainfo/lumbra.metainfo.xml")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray metainfo = file.readAll();
    // The software centre starts the program through the entry installed beside it.
    QVERIFY(metainfo.contains("<launchable type=\"desktop-id\">lumbra.desktop</launchable>"));
    // The release element must start with this build's LUMBRA_VERSION. The string stops after the
    // version's closing quote, so further attributes may follow.
    QVERIFY(metainfo.contains("<release version=\"" LUMBRA_VERSION "\""));
}

// Runs the installed copy, not the build tree's. It must start, exit with 0 and print this build's
// version.
void TestInstall::installedProgramRuns()
{
    const CRun run = Run(Installed(QStringLiteral("bin/lumbra")), { QStringLiteral("--version") });
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.output.contains(LUMBRA_VERSION), run.output.constData());
}

void TestInstall::entryMatchesTheRealWindow()
{
    // The desktop tells the program's windows by their WM_CLASS; the entry's
    // StartupWMClass must be the class the window really has on X11.
    const QString wmClass = DesktopEntry().value(QStringLiteral("StartupWMClass"));
    QVERIFY(!wmClass.isEmpty());
    // A missing X tool fails the test instead of skipping it.
    for (const char *tool : { "xvfb-run", "xwininfo" }) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            QFAIL(qPrintable(QStringLiteral("%1 is missing; `make deps` installs it").arg(QLatin1String(tool))));
    }
    // Looks for a top-level window of that class until one appears, then ends the program.
    const QString script
        = QStringLiteral("\"$1\" -url about:blank & program=$!\n"
                         "found=1\n"
                         "for i in $(seq 1 300); do\n"
                         "  if xwininfo -root -children | grep -F \"\\\"$2\\\")\"; then found=0; break; fi\n"
                         "  sleep 0.2\n"
                         "done\n"
                         "[ $found = 0 ] || xwininfo -root -tree\n"
                         "kill $program; wait $program\n"
                         "exit $found\n");
    // Under xvfb-run the script gets the installed program as $1 and the class as $2; the extra
    // "sh" fills $0. It polls xwininfo's root children every 0.2 s, up to 300 times (about 60 s).
    // The grep pattern is the quoted class followed by ')', which matches the class half of the
    // ("instance" "class") pair and not the instance. When no window matches, the whole window
    // tree goes into the output. The program is then ended either way, and the found status
    // becomes the exit code.
    CLumbraProcess lumbra;
    // Forces Qt's X11 backend, so the window gets a WM_CLASS on Xvfb even where the environment
    // names a Wayland session.
    lumbra.setEnvironmentVariable(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    lumbra.setProgram(QStringLiteral("xvfb-run"));
    // -a lets xvfb-run pick a free display number, so a display already in use does not stop the
    // run.
    QVERIFY(lumbra.start({ QStringLiteral("-a"), QStringLiteral("sh"), QStringLiteral("-c"), script,
        QStringLiteral("sh"), Installed(QStringLiteral("bin/lumbra")), wmClass }));
    // 120 s covers the script's roughly 60 s of polling plus start-up and shutdown.
    QVERIFY(lumbra.waitForExit(120000));
    QVERIFY2(lumbra.exitCode() == 0, lumbra.output().constData());
}

// Puts the prefix's bin first on PATH and its share first in XDG_DATA_DIRS, so xdg-utils find the
// installed lumbra.desktop and program before any other copy. /usr/local/share and /usr/share
// follow it as the usual system folders.
void TestInstall::PointDesktopAtPrefix(CLumbraProcess &process) const
{
    process.prependToPath(Installed(QStringLiteral("bin")));
    process.setEnvironmentVariable(QStringLiteral("XDG_DATA_DIRS"),
        Installed(QStringLiteral("share")) + QStringLiteral(":/usr/local/share:/usr/share"));
    // No known desktop: xdg-utils use their generic, freedesktop.org way.
    for (const char *name : { "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID",
             "MATE_DESKTOP_SESSION_ID", "XDG_SESSION_DESKTOP", "BROWSER" })
        process.unsetEnvironmentVariable(QString::fromLatin1(name));
    // xdg-open asks for a desktop session before it uses the scheme handlers;
    // the program itself still draws off screen.
    process.setEnvironmentVariable(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("lumbra-test-no-display"));
}

// Sets the default browser through xdg-settings and reads it back, then opens a link with
// xdg-open. The test then waits for the server to see the request from the program that xdg-open
// started. All three tools run in the environment from PointDesktopAtPrefix.
void TestInstall::defaultBrowserOpensLinks()
{
    for (const char *tool : { "xdg-settings", "xdg-open" }) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            QFAIL(qPrintable(QStringLiteral("%1 is missing; `make deps` installs it").arg(QLatin1String(tool))));
    }
    CLumbraProcess lumbra;
    PointDesktopAtPrefix(lumbra);
    // This environment is what both xdg-settings runs use. The same process object then runs
    // xdg-open, so all three tools see the same prefix.
    const QProcessEnvironment environment = lumbra.environment();

    const CRun set = Run(QStringLiteral("xdg-settings"),
        { QStringLiteral("set"), QStringLiteral("default-web-browser"), QStringLiteral("lumbra.desktop") },
        environment);
    QVERIFY2(set.exitCode == 0, set.output.constData());
    const CRun get = Run(
        QStringLiteral("xdg-settings"), { QStringLiteral("get"), QStringLiteral("default-web-browser") }, environment);
    // trimmed drops the line break that xdg-settings prints after the id.
    QCOMPARE(get.output.trimmed(), QByteArray("lumbra.desktop"));

    // A link opened on the desktop reaches the installed program with its address.
    lumbra.setProgram(QStringLiteral("xdg-open"));
    // Counting before and then waiting for one more request means an earlier visit to /linked
    // cannot satisfy the wait.
    const int before = m_server.countFor(QStringLiteral("/linked"));
    QVERIFY(lumbra.start({ m_server.url(QStringLiteral("/linked")).toString() }));
    // If no request arrives within 60 s, xdg-open's output becomes the failure message.
    QVERIFY2(m_server.waitForRequestCount(QStringLiteral("/linked"), before + 1, 60000), lumbra.output().constData());
}

// Each row pairs the folder holding the program with the updater path that UpdaterPathFor must
// return. In the build tree the updater sits beside the program. Installed, it is
// <prefix>/<libexecdir>/lumbra/updater, with the prefix taken from the program folder. With bindir
// "bin" and libexecdir "libexec", "/opt/other prefix/bin" gives "/opt/other
// prefix/libexec/lumbra/updater", and the space stays part of the path.
void TestInstall::updaterLocation_data()
{
    QTest::addColumn<QString>("programFolder");
    QTest::addColumn<QString>("updater");
    const QString bindir = QStringLiteral(LUMBRA_INSTALL_BINDIR);
    const QString libexecDir = QStringLiteral(LUMBRA_INSTALL_LIBEXECDIR);
    QTest::newRow("build tree: beside the program")
        << LUMBRA_BUILD_DIR "/src/app" << LUMBRA_BUILD_DIR "/src/app/updater";
    QTest::newRow("configured prefix: our own libexec folder")
        << LUMBRA_INSTALL_FULL_BINDIR << LUMBRA_INSTALL_FULL_LIBEXECDIR "/lumbra/updater";
    QTest::newRow("another prefix: its libexec folder")
        << "/opt/other prefix/" + bindir << "/opt/other prefix/" + libexecDir + "/lumbra/updater";
    // For /usr the updater must be in the program's own lumbra subfolder of libexec, not directly
    // in libexec, where other packages' files lie.
    QTest::newRow("a package for /usr: never another package's updater")
        << "/usr/" + bindir << "/usr/" + libexecDir + "/lumbra/updater";
}

void TestInstall::updaterLocation()
{
    QFETCH(QString, programFolder);
    QFETCH(QString, updater);
    // cleanPath on the expected value removes doubled separators that the concatenation may leave,
    // e.g. "/usr//libexec" becomes "/usr/libexec". UpdaterPathFor's result is compared as it
    // comes.
    QCOMPARE(UpdaterPathFor(programFolder), QDir::cleanPath(updater));
}

// No widgets are created in this process; everything graphical runs in the processes it starts.
QTEST_GUILESS_MAIN(TestInstall)
#include "tst_install.moc"
