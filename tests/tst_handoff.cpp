// The hand-off file that a window leaves for the instance it starts, the
// private packet that goes to that one instance, and how the instance is
// started.
#include "handoff/CInstanceLauncher.h"
#include "handoff/HandoffFile.h"
#include "handoff/HandoffPacket.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

class TestHandoff : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void fileKeepsAddressWhole_data();
    void fileKeepsAddressWhole();
    void fileWithoutAddressGivesNone_data();
    void fileWithoutAddressGivesNone();
    void writtenFileHoldsOneAddress();

    void packetIsPrivateAndTakenOnce_data();
    void packetIsPrivateAndTakenOnce();
    void packetFolderIsClosedToOthers();
    void foreignFileIsLeftAlone_data();
    void foreignFileIsLeftAlone();
    void damagedPacketIsDeletedUnread();

    void launcherStartsProgramWithSwitchAndPacket();
    void launcherLeavesNoPacketWhenStartFails();
    void launcherTakesOverAbandonedLockAtOnce();

private:
    // XDG_CONFIG_HOME points at config in the temporary folder (see init), so the settings folder
    // lands there.
    QString SettingsFolder() const { return m_dir->filePath(QStringLiteral("config/Corvane/Lumbra")); }
    // Made in init with owner-only access and set as XDG_RUNTIME_DIR.
    QString RuntimeFolder() const { return m_dir->filePath(QStringLiteral("runtime")); }
    QStringList PacketFiles() const;
    static void WriteFile(const QString &path, const QByteArray &bytes);
    // What the launcher reports for one request.
    static CResult StartAndWait(CInstanceLauncher &launcher, const CHandoffPacket &packet);

    // A new temporary folder for each test, so no file of one test reaches the next.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestHandoff::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Settings go under the temporary folder, not the user's real configuration.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir->filePath(QStringLiteral("config"))));
    QVERIFY(QDir().mkpath(RuntimeFolder()));
    // Owner-only, mode 0700, as the packet code may expect of a runtime folder.
    QVERIFY(QFile::setPermissions(RuntimeFolder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(RuntimeFolder()));
    // A packet variable from the outer environment would otherwise be found by the first take.
    qunsetenv(kHandoffPacketVariable);
}

void TestHandoff::cleanup()
{
    // A failed check can leave the variable set, so it is cleared before the next test.
    qunsetenv(kHandoffPacketVariable);
    m_dir.reset();
}

QStringList TestHandoff::PacketFiles() const
{
    // Hidden and system entries are listed too, so an empty list means the packet folder holds no
    // files at all.
    return QDir(HandoffPacketFolderPath()).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

void TestHandoff::WriteFile(const QString &path, const QByteArray &bytes)
{
    // Parent folders are made first. A failed check here returns from this helper only; the
    // calling test goes on.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

void TestHandoff::fileKeepsAddressWhole_data()
{
    QTest::addColumn<QString>("url");
    // Non-ASCII host, path and query.
    QTest::newRow("Chinese") << QStringLiteral("https://例子.测试/路径/页面?词=中文");
    // &amp; must stay five characters; nothing decodes entities.
    QTest::newRow("ampersands") << QStringLiteral("http://a.example/s?x=1&y=2&amp;z=3");
    // The 17-character prefix plus 4983 letters makes exactly 5000 characters.
    QTest::newRow("5000 characters") << QStringLiteral("http://a.example/") + QString(5000 - 17, QLatin1Char('a'));
    // Blanks at both ends must survive, so nothing may trim the value.
    QTest::newRow("blanks at both ends") << QStringLiteral("  http://a.example/ ");
    // The quotation marks are part of the value and must not be stripped.
    QTest::newRow("in quotation marks") << QStringLiteral("\"http://a.example/\"");
    // Semicolons and brackets mean comments and sections in INI text, yet the value keeps them.
    QTest::newRow("semicolon and brackets") << QStringLiteral("http://a.example/;x=[1]#frag");
}

void TestHandoff::fileKeepsAddressWhole()
{
    QFETCH(QString, url);
    // No settings folder yet: the write makes it.
    QVERIFY(!QFileInfo::exists(SettingsFolder()));
    QVERIFY(WriteHandoffUrl(url).ok());
    // The hand-off file is the temp file in the settings folder.
    QCOMPARE(QFileInfo(HandoffFilePath()).absoluteFilePath(), SettingsFolder() + QStringLiteral("/temp"));
    QCOMPARE(ReadHandoffUrl(), url);
    QCOMPARE(ReadHandoffUrl().size(), url.size());
}

void TestHandoff::fileWithoutAddressGivesNone_data()
{
    QTest::addColumn<QByteArray>("text"); // null: no file at all
    // A null QByteArray writes no file, while QByteArray("") is empty but not null and writes an
    // empty file.
    QTest::newRow("no file") << QByteArray();
    QTest::newRow("empty file") << QByteArray("");
    // Only url under [NewWindow] counts.
    QTest::newRow("other section") << QByteArray("[Settings]\nurl=http://a.example/\n");
    QTest::newRow("other key") << QByteArray("[NewWindow]\naddress=http://a.example/\n");
    QTest::newRow("empty value") << QByteArray("[NewWindow]\nurl=\n");
    // The leading semicolon makes the line a comment.
    QTest::newRow("commented out") << QByteArray("[NewWindow]\n;url=http://a.example/\n");
}

void TestHandoff::fileWithoutAddressGivesNone()
{
    QFETCH(QByteArray, text);
    // Only the no file row skips the write.
    if (!text.isNull())
        WriteFile(SettingsFolder() + QStringLiteral("/temp"), text);
    // Not "default": a start without an address goes on to -url or home.
    QCOMPARE(ReadHandoffUrl(), QString());
}

void TestHandoff::writtenFileHoldsOneAddress()
{
    // The second write replaces the first rather than adding to it.
    QVERIFY(WriteHandoffUrl(QStringLiteral("http://a.example/first")).ok());
    QVERIFY(WriteHandoffUrl(QStringLiteral("http://a.example/second")).ok());
    QFile file(HandoffFilePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Exact bytes: the section line, one url line and a final newline.
    QCOMPARE(file.readAll(), QByteArray("[NewWindow]\nurl=http://a.example/second\n"));
    // Only temp remains, so no lock file or partial copy is left behind.
    QCOMPARE(QDir(SettingsFolder()).entryList(QDir::Files | QDir::Hidden), QStringList { QStringLiteral("temp") });
}

void TestHandoff::packetIsPrivateAndTakenOnce_data()
{
    QTest::addColumn<bool>("runtimeFolder");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QRect>("opener");
    QTest::addColumn<bool>("maximized");
    // A Chinese address and an opener with a negative x, not maximized.
    QTest::newRow("runtime folder") << true << QStringLiteral("https://例子.测试/?a=1&b=2") << QRect(-20, 30, 800, 600)
                                    << false;
    // Without XDG_RUNTIME_DIR the packet goes to the handoff folder under settings; a 1 by 1
    // opener that is maximized.
    QTest::newRow("settings folder without runtime folder")
        << false << QStringLiteral("http://a.example/") << QRect(0, 0, 1, 1) << true;
    // An empty address and a null rectangle must come back as they were.
    QTest::newRow("empty address, no opener") << true << QString() << QRect() << false;
    QTest::newRow("long address") << true << QStringLiteral("http://a.example/") + QString(5000, QLatin1Char('x'))
                                  << QRect(10, 10, 640, 480) << false;
}

void TestHandoff::packetIsPrivateAndTakenOnce()
{
    QFETCH(bool, runtimeFolder);
    QFETCH(QString, url);
    QFETCH(QRect, opener);
    QFETCH(bool, maximized);
    // Only unsetting XDG_RUNTIME_DIR makes the settings folder the choice.
    if (!runtimeFolder)
        qunsetenv("XDG_RUNTIME_DIR");
    const QString expectedFolder = runtimeFolder ? RuntimeFolder() + QStringLiteral("/lumbra-handoff")
                                                 : SettingsFolder() + QStringLiteral("/handoff");
    QCOMPARE(HandoffPacketFolderPath(), expectedFolder);

    const CWrittenPacket written = WriteHandoffPacket({ url, opener, maximized });
    QVERIFY2(written.ok(), qPrintable(written.error));
    const QString path = written.path;
    QCOMPARE(QFileInfo(path).absolutePath(), expectedFolder);
#ifdef Q_OS_UNIX
    // User bits are masked out because QFileInfo reports them for the user running the test; what
    // remains must be exactly owner read and write, mode 0600, and below 0700 for the folder.
    QCOMPARE(
        QFileInfo(path).permissions() & ~(QFile::ReadUser | QFile::WriteUser), QFile::ReadOwner | QFile::WriteOwner);
    QCOMPARE(QFileInfo(expectedFolder).permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
#endif

    // The variable tells the started instance where its packet is.
    qputenv(kHandoffPacketVariable, QFile::encodeName(path));
    // A take reads the packet, deletes its file and clears the variable.
    const std::optional<CHandoffPacket> packet = TakeHandoffPacket();
    QVERIFY(packet);
    QCOMPARE(packet->url, url);
    QCOMPARE(packet->openerGeometry, opener);
    QCOMPARE(packet->openerMaximized, maximized);
    QVERIFY2(!QFileInfo::exists(path), "the packet is deleted once read");
    QVERIFY2(!qEnvironmentVariableIsSet(kHandoffPacketVariable), "nothing started later inherits it");
    // A second take finds nothing.
    QVERIFY(!TakeHandoffPacket());
}

void TestHandoff::packetFolderIsClosedToOthers()
{
#ifndef Q_OS_UNIX
    QSKIP("folder modes are a Unix matter");
#endif
    const QString folder = HandoffPacketFolderPath();
    // The folder exists beforehand with read and search for group and others, mode 0755.
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(QFile::setPermissions(folder,
        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther
            | QFile::ExeOther));
    // Writing a packet must close the folder again to owner-only.
    QVERIFY(!WriteHandoffPacket({ QStringLiteral("http://a.example/"), {}, false }).path.isEmpty());
    QCOMPARE(QFileInfo(folder).permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void TestHandoff::foreignFileIsLeftAlone_data()
{
    QTest::addColumn<QString>("where");
    QTest::newRow("outside the packet folder") << "outside";
    QTest::newRow("other name in the packet folder") << "other name";
    QTest::newRow("link in the packet folder") << "link";
    QTest::newRow("relative path") << "relative";
}

void TestHandoff::foreignFileIsLeftAlone()
{
    QFETCH(QString, where);
    // A real packet's bytes, so that only the place decides.
    const QString packetPath = WriteHandoffPacket({ QStringLiteral("http://a.example/"), {}, false }).path;
    QVERIFY(!packetPath.isEmpty());
    QFile packet(packetPath);
    QVERIFY(packet.open(QIODevice::ReadOnly));
    const QByteArray bytes = packet.readAll();
    packet.close();
    // The packet itself is removed, so only the copies made below exist.
    QVERIFY(QFile::remove(packetPath));

    // The file the variable points at, directly or through a link; it must outlive the take.
    QString target = m_dir->filePath(QStringLiteral("window-precious"));
    WriteFile(target, bytes);
    QString named = target;
    // other name puts a copy in the packet folder under a name the writer did not give; link puts
    // a link there to the file outside; relative names a file in the packet folder only through
    // the working folder.
    if (where == QLatin1String("other name")) {
        named = HandoffPacketFolderPath() + QStringLiteral("/precious");
        WriteFile(named, bytes);
        target = named;
    } else if (where == QLatin1String("link")) {
        named = HandoffPacketFolderPath() + QStringLiteral("/window-link");
        QVERIFY(QFile::link(target, named));
    } else if (where == QLatin1String("relative")) {
        QDir::setCurrent(HandoffPacketFolderPath());
        WriteFile(HandoffPacketFolderPath() + QStringLiteral("/window-relative"), bytes);
        target = HandoffPacketFolderPath() + QStringLiteral("/window-relative");
        named = QStringLiteral("window-relative");
    }
    // In each case the take must refuse, yet still clear the variable.
    qputenv(kHandoffPacketVariable, QFile::encodeName(named));
    QVERIFY(!TakeHandoffPacket());
    // The working folder leaves the packet folder before the checks and before the temporary
    // folder is removed.
    QDir::setCurrent(QDir::tempPath());
    QVERIFY2(QFileInfo::exists(target), "a file the program did not make is not deleted");
    QVERIFY(!qEnvironmentVariableIsSet(kHandoffPacketVariable));
}

void TestHandoff::damagedPacketIsDeletedUnread()
{
    // An address and an opener, with maximized left to its default.
    const QString path = WriteHandoffPacket({ QStringLiteral("http://a.example/"), QRect(1, 2, 3, 4) }).path;
    QVERIFY(!path.isEmpty());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    // Cutting off the last 3 bytes damages the packet.
    QVERIFY(file.resize(file.size() - 3));
    file.close();
    qputenv(kHandoffPacketVariable, QFile::encodeName(path));
    // A damaged packet gives nothing and is deleted.
    QVERIFY(!TakeHandoffPacket());
    QVERIFY(!QFileInfo::exists(path));
}

void TestHandoff::launcherStartsProgramWithSwitchAndPacket()
{
#ifndef Q_OS_UNIX
    QSKIP("the stand-in is a shell script");
#endif
    // A stand-in for the program that tells what it was started with.
    const QString log = m_dir->filePath(QStringLiteral("started.log"));
    // The script writes its argument count, each argument, its working folder and the packet
    // variable to a .part file, then renames it, so the log appears only when whole; the wait
    // below checks only that it exists.
    const QString standIn = m_dir->filePath(QStringLiteral("stand-in"));
    WriteFile(standIn,
        QStringLiteral("#!/bin/sh\n"
                       "{\n"
                       "  printf 'count=%s\\n' \"$#\"\n"
                       "  for a in \"$@\"; do printf 'arg=%s\\n' \"$a\"; done\n"
                       "  printf 'pwd=%s\\n' \"$(pwd)\"\n"
                       "  printf 'packet=%s\\n' \"$LUMBRA_HANDOFF_PACKET\"\n"
                       "} > '%1.part' && mv '%1.part' '%1'\n")
            .arg(log)
            .toUtf8());
    QVERIFY(QFile::setPermissions(standIn, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QString workingFolder = m_dir->filePath(QStringLiteral("work"));
    QVERIFY(QDir().mkpath(workingFolder));
    // The started program is expected to inherit this working folder.
    QDir::setCurrent(workingFolder);

    CInstanceLauncher launcher;
    // By default the launcher starts the running program itself.
    QCOMPARE(launcher.Executable(), QCoreApplication::applicationFilePath());
    launcher.SetExecutable(standIn);
    const QString url = QStringLiteral("http://a.example/新窗口?a=1&b=2");
    // The opener's geometry and maximized state travel only in the packet.
    const CResult result = StartAndWait(launcher, { url, QRect(5, 6, 700, 500), true });
    // The working folder is restored right after the start.
    QDir::setCurrent(QDir::tempPath());
    QVERIFY2(result.ok(), qPrintable(result.error));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(log), 10000);

    QFile file(log);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // One argument, the switch, so the address is not on the command line; the working folder was
    // passed on.
    QCOMPARE(lines.mid(0, 3),
        QStringList({ QStringLiteral("count=1"), QStringLiteral("arg=-NewWindowFromTemp"),
            QStringLiteral("pwd=") + workingFolder }));
    // The address also goes into the hand-off file.
    QCOMPARE(ReadHandoffUrl(), url);

    // The packet is the started program's alone to take.
    QCOMPARE(lines.size(), 4);
    // The path follows packet=, 7 characters.
    const QString packetPath = lines[3].mid(int(qstrlen("packet=")));
    QCOMPARE(QFileInfo(packetPath).absolutePath(), HandoffPacketFolderPath());
    qputenv(kHandoffPacketVariable, QFile::encodeName(packetPath));
    const std::optional<CHandoffPacket> packet = TakeHandoffPacket();
    QVERIFY(packet);
    QCOMPARE(packet->url, url);
    QCOMPARE(packet->openerGeometry, QRect(5, 6, 700, 500));
    QVERIFY(packet->openerMaximized);
    // Taking it left the packet folder empty.
    QVERIFY(PacketFiles().isEmpty());
}

void TestHandoff::launcherLeavesNoPacketWhenStartFails()
{
    CInstanceLauncher launcher;
    const QString missing = m_dir->filePath(QStringLiteral("no-such-program"));
    launcher.SetExecutable(missing);
    const CResult result = StartAndWait(launcher, { QStringLiteral("http://a.example/"), {}, false });
    QVERIFY(!result.ok());
    // The error names the program's path in native separators.
    QVERIFY2(result.error.contains(QDir::toNativeSeparators(missing)), qPrintable(result.error));
    QVERIFY(PacketFiles().isEmpty());
    // The file is written before the start, as the switch's readers expect.
    QCOMPARE(ReadHandoffUrl(), QStringLiteral("http://a.example/"));
}

void TestHandoff::launcherTakesOverAbandonedLockAtOnce()
{
    // A writer killed between making its lock file and filling it in leaves
    // an empty one; the next new window must not wait for it to grow old.
    QVERIFY(QDir().mkpath(SettingsFolder()));
    // An empty lock file beside the hand-off file, as a killed writer leaves.
    WriteFile(HandoffFilePath() + QStringLiteral(".lock"), QByteArray());
    CInstanceLauncher launcher;
    // /bin/true exits at once, so nearly all the time is spent locking and writing.
    launcher.SetExecutable(QStringLiteral("/bin/true"));
    QElapsedTimer elapsed;
    elapsed.start();
    const CResult result = StartAndWait(launcher, { QStringLiteral("http://a.example/lock"), {}, false });
    QVERIFY2(result.ok(), qPrintable(result.error));
    // Under one second, so the lock was taken over rather than waited out.
    QVERIFY2(elapsed.elapsed() < 1000, qPrintable(QString::number(elapsed.elapsed())));
    QCOMPARE(ReadHandoffUrl(), QStringLiteral("http://a.example/lock"));
    // The packet of a process that took nothing goes with a later sweep; this
    // one is cleared here.
    for (const QString &name : PacketFiles())
        QFile::remove(HandoffPacketFolderPath() + QLatin1Char('/') + name);
}

CResult TestHandoff::StartAndWait(CInstanceLauncher &launcher, const CHandoffPacket &packet)
{
    std::optional<CResult> result;
    // Connected before the start, so a Finished sent during StartNewInstance itself is still
    // caught.
    const QMetaObject::Connection connection = QObject::connect(
        &launcher, &CInstanceLauncher::Finished, [&result](const CResult &finished) { result = finished; });
    launcher.StartNewInstance(packet);
    // Events run for up to 10 seconds; with no answer, the result is built from the text no
    // answer, which failure messages then show.
    if (!QTest::qWaitFor([&result] { return result.has_value(); }, 10000))
        result = CResult { QStringLiteral("no answer") };
    // The lambda holds a reference to the local result, so it is cut off before returning.
    QObject::disconnect(connection);
    return *result;
}

// Runs on a QCoreApplication; the hand-off tests open no windows.
QTEST_GUILESS_MAIN(TestHandoff)
#include "tst_handoff.moc"
