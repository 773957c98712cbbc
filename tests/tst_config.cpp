// Tests of the settings file: where it lives, how values read back, that a
// write touches nothing in a hand-edited file but the line of its key, and
// that processes sharing the file, killed writers among them, never damage it
// nor hold each other up for long.
#include "config/CIniFileLock.h"
#include "config/CIniWriter.h"
#include "config/Config.h"
#include "config/IniStorage.h"
#include "platform/AppFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStringEncoder>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <future>
#include <iostream>
#include <memory>
#include <string>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Started as a child by the test of concurrent writers: writes `count` keys
// named `prefix` + number, each with a value that names it.
const char kWriteKeysSwitch[] = "--write-keys";
// Children that stand for other processes of the program: one takes the lock
// of a file, says "locked" and keeps it until a line arrives on its input;
// one takes it and ends at once without giving it back; one writes the file
// over and over, saying "ready" after its first write, until it is killed.
const char kHoldLockSwitch[] = "--hold-lock";
const char kAbandonLockSwitch[] = "--abandon-lock";
const char kWriteForeverSwitch[] = "--write-forever";

// A generous bound for "taken over within a second": the machine may be busy.
constexpr qint64 kTakeoverBoundMs = 2500;
// The wait given to WriteIniValue in the takeover tests. A lock whose owner has gone must be taken
// over within this time; kTakeoverBoundMs allows extra time for a slow machine.
constexpr std::chrono::milliseconds kPatientWait { 1000 };

// The keys that the killed writers change, and what each may hold.
constexpr int kKilledWriterKeys = 5;
// After any kill, a key may hold only its initial value or a complete "value-N". A value cut short
// or made of two writes fails this match.
const QRegularExpression kKilledWriterValue(QStringLiteral("^(initial|value-\\d+)$"));

#ifdef Q_OS_WIN
// The line break the writer uses in a file it creates. Tests whose files already contain breaks
// expect those breaks to be kept, so they spell out "\n" or "\r\n" instead.
const QByteArray kNewLine = "\r\n";
#else
const QByteArray kNewLine = "\n";
#endif

// A file that cannot be opened reads as an empty array, so a missing file and an empty file
// compare the same.
QByteArray ReadBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Creates any missing parent folders first. It returns true only when every byte was written, and
// it truncates an existing file.
bool WriteBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A byte array of the whole literal, NULs included.
template <qsizetype N> QByteArray Bytes(const char (&text)[N])
{
    // N - 1 drops the terminating NUL that the literal adds. Building the array from a plain const
    // char * would stop at the first embedded NUL instead.
    return QByteArray(text, N - 1);
}

// Hidden and system entries are included, so lock files and dot-named temporary files left in the
// folder are seen.
QStringList FolderEntries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// The parts of `before` and `after` that differ, once the common start and
// end are cut away.
std::pair<QByteArray, QByteArray> Difference(const QByteArray &before, const QByteArray &after)
{
    // Example: with before "abXcd" and after "abYYcd", head stops at 2 and tail counts 2 ("cd"),
    // so the result is {"X", "YY"}. The tail loop is bounded by shorter - head, so the cut start
    // and the cut end never overlap.
    const qsizetype shorter = std::min(before.size(), after.size());
    qsizetype head = 0;
    while (head < shorter && before[head] == after[head])
        ++head;
    qsizetype tail = 0;
    while (tail < shorter - head && before[before.size() - 1 - tail] == after[after.size() - 1 - tail])
        ++tail;
    return { before.mid(head, before.size() - head - tail), after.mid(head, after.size() - head - tail) };
}

// Runs in the child processes of concurrentWritersLoseNothing. It stops at the first failed write
// and returns 1, so the parent sees a nonzero exit code.
int WriteKeys(const QString &prefix, int count)
{
    for (int i = 0; i < count; ++i) {
        // Not an interface thread: it may wait as long as the other writer
        // needs, however slow the disk.
        const IniWriteResult result = WriteIniValue(ConfigPath(), kSettingsSection, prefix + QString::number(i),
            QStringLiteral("value of %1%2").arg(prefix).arg(i), std::chrono::seconds(10));
        if (!result.ok()) {
            qWarning("%s", qPrintable(result.error));
            return 1;
        }
    }
    return 0;
}

// Prints "locked" only after the lock is held. It then blocks on standard input, keeping the lock
// until the parent sends a line and the function returns.
int HoldLock(const QString &path)
{
    CIniFileLock lock(path);
    if (lock.Lock(std::chrono::seconds(10)) != CIniFileLock::Outcome::Locked)
        return 1;
    // std::endl flushes the output, so the parent's WaitForLine sees the line at once even though
    // standard output is a pipe.
    std::cout << "locked" << std::endl;
    std::string line;
    std::getline(std::cin, line);
    return 0;
}

// Takes the lock and ends the process without unlocking. This leaves a real lock file whose owner
// no longer runs.
int AbandonLock(const QString &path)
{
    CIniFileLock lock(path);
    if (lock.Lock(std::chrono::seconds(10)) != CIniFileLock::Outcome::Locked)
        return 1;
    // Ends as a crash would: nothing is cleaned up.
    std::fflush(nullptr);
    // _Exit skips destructors and exit handlers, so the lock object never releases its file. The
    // fflush above keeps any buffered output from being lost.
    std::_Exit(0);
}

// Cycles through keys K0 to K4 with ever-growing values, so a kill can land in any part of any
// write. "ready" is printed only once the first write has completed.
int WriteForever(const QString &path)
{
    for (qint64 i = 0;; ++i) {
        const IniWriteResult result
            = WriteIniValue(path, kSettingsSection, QStringLiteral("K%1").arg(i % kKilledWriterKeys),
                QStringLiteral("value-%1").arg(i), std::chrono::seconds(10));
        if (!result.ok()) {
            qWarning("%s", qPrintable(result.error));
            return 1;
        }
        if (i == 0)
            std::cout << "ready" << std::endl;
    }
}

// Another process of the program, run by the test binary itself.
std::unique_ptr<QProcess> StartHelper(const char *role, const QString &path)
{
    // The child's error output (its qWarning messages) goes to the test log, while its standard
    // output stays readable for the "locked" and "ready" lines.
    auto helper = std::make_unique<QProcess>();
    helper->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Starts this same executable; main sends the child to its role according to the first
    // argument.
    helper->start(QCoreApplication::applicationFilePath(), { QString::fromLatin1(role), path });
    return helper;
}

// Waits up to 30 seconds in all. It fails when the child has ended or no more output arrives in
// time. Only the first complete line is compared, after trimming its line break.
bool WaitForLine(QProcess &helper, const QByteArray &line)
{
    QDeadlineTimer deadline(std::chrono::seconds(30));
    while (!helper.canReadLine()) {
        if (helper.state() == QProcess::NotRunning || !helper.waitForReadyRead(int(deadline.remainingTime())))
            return false;
    }
    return helper.readLine().trimmed() == line;
}

// Moves the modification time `seconds` into the past. ExistingOnly makes the call fail instead of
// creating a missing file.
bool MakeOld(const QString &path, int seconds)
{
    QFile file(path);
    return file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly)
        && file.setFileTime(QDateTime::currentDateTime().addSecs(-seconds), QFileDevice::FileModificationTime);
}

QFile::Permissions ModeOf(const QString &path)
{
    // The "user" bits repeat the owner's for the process's own user.
    return QFileInfo(path).permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
}

// Owner read and write only (0600); the folder form adds the owner's execute bit (0700).
const QFile::Permissions kPrivateFile = QFile::ReadOwner | QFile::WriteOwner;
const QFile::Permissions kPrivateFolder = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

} // namespace

// Before each test, init points XDG_CONFIG_HOME at a new temporary folder. ConfigPath and
// SettingsFolderPath, which follow that variable on every call, then lead into it. Child processes
// started by a test inherit the variable, so they work on the same file.
class TestConfig : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void readsDefaultWithoutFile();
    void readsHandEditedLines_data();
    void readsHandEditedLines();
    void valuesReadBackAsWritten_data();
    void valuesReadBackAsWritten();
    void writePlacesOneLine_data();
    void writePlacesOneLine();
    void writeKeepsRestOfHandEditedFile_data();
    void writeKeepsRestOfHandEditedFile();
    void byteOrderMarks_data();
    void byteOrderMarks();
    void refusesWhatCannotReadBack_data();
    void refusesWhatCannotReadBack();
    void readOnlyLeavesFileAlone_data();
    void readOnlyLeavesFileAlone();
    void writeCreatesSettingsFolder();
    void writeFailsWhenFolderCannotBeMade();
    void damagedFiles_data();
    void damagedFiles();
    void concurrentWritersLoseNothing();
    void fullDiskLeavesFileAlone_data();
    void fullDiskLeavesFileAlone();

    void abandonedLockIsTakenOver_data();
    void abandonedLockIsTakenOver();
    void liveWriterKeepsItsLock();
    void killedWritersNeverDamageFile();
    void leftoversOfKilledWritesAreSwept_data();
    void leftoversOfKilledWritesAreSwept();
    void createdFilesAreTheUsersAlone();
    void existingModesAreKept();
    void notARegularFile_data();
    void notARegularFile();
    void writerKeepsOrderAndStopsAtFailure_data();
    void writerKeepsOrderAndStopsAtFailure();
    void writerGivesUpAfterItsPatience();

private:
    // The settings paths follow this variable on every call. writeCreatesSettingsFolder re-points
    // them partway through a test.
    void PointSettingsAt(const QString &root);

    std::unique_ptr<QTemporaryDir> m_home;
    // Set only when fullDiskLeavesFileAlone has mounted its small file system. cleanup unmounts it
    // before the temporary folder is removed.
    QString m_mountPoint;
};

void TestConfig::PointSettingsAt(const QString &root)
{
    // encodeName gives the path in the file system's own encoding.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(root));
}

void TestConfig::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    QVERIFY(m_home->isValid());
    PointSettingsAt(m_home->path());
}

void TestConfig::cleanup()
{
    // Unmounting comes first, because the temporary folder cannot be removed while a file system
    // is mounted inside it.
    if (!m_mountPoint.isEmpty()) {
        QProcess::execute(QStringLiteral("umount"), { m_mountPoint });
        m_mountPoint.clear();
    }
    // Give back the write bits that a test took away, so the folder can go.
    const QString folder = SettingsFolderPath();
    QFile::setPermissions(folder, QFile::permissions(folder) | QFile::WriteOwner);
    QFile::setPermissions(ConfigPath(), QFile::permissions(ConfigPath()) | QFile::WriteOwner);
    // Removes the whole temporary home, taking every settings file the test made with it.
    m_home.reset();
}

void TestConfig::readsDefaultWithoutFile()
{
    // The path lies two folder levels below the configuration home and is given in native
    // separators.
    QCOMPARE(ConfigPath(), QDir::toNativeSeparators(m_home->path() + QStringLiteral("/Corvane/Lumbra/config.ini")));
    // A missing file reads as kDefaultConfigValue for any key.
    for (const char *key : { "SetupWizard", "HomePage", "SearchEngine" })
        QCOMPARE(ReadConfigValue(kSettingsSection, QString::fromLatin1(key)), kDefaultConfigValue);
    // Reading must not create the settings folder as a side effect.
    QVERIFY(!QFileInfo::exists(SettingsFolderPath()));
}

// Each row gives the file's content, what to look up and the value expected. The rules fixed here:
// blanks around names and values are trimmed, and section and key names match without regard to
// case, non-ASCII letters included. One pair of matching quotes is removed. The first match in
// file order wins. Lines before any section belong to no section.
void TestConfig::readsHandEditedLines_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    const QString home = QStringLiteral("HomePage");
    QTest::newRow("plain") << QByteArray("[Settings]\nHomePage=a\n") << kSettingsSection << home << "a";
    QTest::newRow("blanks around") << QByteArray("  [ Settings ]  \n\t HomePage \t=\t a b \t\n") << kSettingsSection
                                   << home << "a b";
    QTest::newRow("no final line break") << QByteArray("[Settings]\nHomePage=a") << kSettingsSection << home << "a";
    QTest::newRow("CRLF") << QByteArray("[Settings]\r\nHomePage=a\r\n") << kSettingsSection << home << "a";
    // A lone CR counts as a line break, just as LF and CRLF do.
    QTest::newRow("lone CR") << QByteArray("[Settings]\rX=1\rHomePage=a\r") << kSettingsSection << home << "a";
    // Anything after the closing bracket of a section header is ignored.
    QTest::newRow("text after header") << QByteArray("[Settings] ; mine\nHomePage=a\n") << kSettingsSection << home
                                       << "a";
    QTest::newRow("names ignore case") << QByteArray("[sETTINGS]\nhomepage=a\n") << kSettingsSection << home << "a";
    QTest::newRow("non-ASCII names ignore case") << QByteArray("[ÄRGER]\nschlüssel=a\n") << "ärger"
                                                 << "SCHLÜSSEL"
                                                 << "a";
    QTest::newRow("Chinese names") << QByteArray("[设置]\n主页=百度\n") << "设置"
                                   << "主页"
                                   << "百度";
    QTest::newRow("empty value") << QByteArray("[Settings]\nHomePage=\n") << kSettingsSection << home << "";
    QTest::newRow("blank value") << QByteArray("[Settings]\nHomePage=  \t\n") << kSettingsSection << home << "";
    // Matching double quotes are removed once, and the blanks inside them are kept: `" a "` reads
    // as " a ".
    QTest::newRow("double quotes") << QByteArray("[Settings]\nHomePage=\" a \"\n") << kSettingsSection << home << " a ";
    QTest::newRow("single quotes") << QByteArray("[Settings]\nHomePage='a'\n") << kSettingsSection << home << "a";
    QTest::newRow("quotes unwrapped once")
        << QByteArray("[Settings]\nHomePage=\"\"a\"\"\n") << kSettingsSection << home << "\"a\"";
    // Quotes are removed only when the same quote character stands at both ends.
    QTest::newRow("unmatched quotes kept")
        << QByteArray("[Settings]\nHomePage=\"a'\n") << kSettingsSection << home << "\"a'";
    QTest::newRow("lone quote kept") << QByteArray("[Settings]\nHomePage=\"\n") << kSettingsSection << home << "\"";
    // Only the first '=' splits name from value: "HomePage==a=b" reads as "=a=b".
    QTest::newRow("equals in value") << QByteArray("[Settings]\nHomePage==a=b\n") << kSettingsSection << home << "=a=b";
    // A semicolon starts a comment only at the start of a line; inside a value it is kept.
    QTest::newRow("semicolon in value") << QByteArray("[Settings]\nHomePage=a ; b\n") << kSettingsSection << home
                                        << "a ; b";
    QTest::newRow("comment skipped") << QByteArray("[Settings]\n  ;HomePage=c\nHomePage=a\n") << kSettingsSection
                                     << home << "a";
    QTest::newRow("line without equals skipped")
        << QByteArray("[Settings]\nHomePage\nHomePage=a\n") << kSettingsSection << home << "a";
    QTest::newRow("before any section ignored")
        << QByteArray("HomePage=orphan\n[Settings]\nHomePage=a\n") << kSettingsSection << home << "a";
    QTest::newRow("only before any section")
        << QByteArray("HomePage=orphan\n") << kSettingsSection << home << "default";
    QTest::newRow("first of repeated keys")
        << QByteArray("[Settings]\nHomePage=a\nHOMEPAGE=b\n") << kSettingsSection << home << "a";
    // The first match wins even when it sits in a later repeated section: "[settings]" is searched
    // before the "[Settings]" that follows it.
    QTest::newRow("first across repeated sections")
        << QByteArray("[Settings]\nX=1\n[Other]\nHomePage=o\n[settings]\nHomePage=a\n[Settings]\nHomePage=b\n")
        << kSettingsSection << home << "a";
    QTest::newRow("other section only") << QByteArray("[Other]\nHomePage=a\n") << kSettingsSection << home << "default";
    QTest::newRow("missing key") << QByteArray("[Settings]\nHomePageX=a\n") << kSettingsSection << home << "default";
    QTest::newRow("empty file") << QByteArray() << kSettingsSection << home << "default";
}

void TestConfig::readsHandEditedLines()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, expected);

    QVERIFY(WriteBytes(ConfigPath(), content));
    QCOMPARE(ReadConfigValue(section, key), expected);
}

void TestConfig::valuesReadBackAsWritten_data()
{
    QTest::addColumn<QString>("value");

    QTest::newRow("plain") << "https://www.example.com/";
    QTest::newRow("empty") << "";
    QTest::newRow("one blank") << " ";
    QTest::newRow("blanks at ends") << "  a b  ";
    QTest::newRow("tabs at ends") << "\ta\t";
    QTest::newRow("double quoted") << "\"a\"";
    QTest::newRow("single quoted") << "'a'";
    QTest::newRow("two double quotes") << "\"\"";
    QTest::newRow("quoted with blanks") << " \"a\" ";
    QTest::newRow("lone double quote") << "\"";
    QTest::newRow("lone single quote") << "'";
    QTest::newRow("quote at start only") << "\"a";
    QTest::newRow("unmatched quotes") << "'a\"";
    QTest::newRow("equals signs") << "=a=b=";
    QTest::newRow("semicolon") << "; not a comment";
    QTest::newRow("hash") << "# not a comment";
    QTest::newRow("brackets") << "[x]";
    QTest::newRow("Chinese") << "百度一下，你就知道";
    // 4000 ASCII characters followed by 1000 CJK characters, which makes a line well over 5000
    // bytes once encoded.
    QTest::newRow("5000 characters") << QString(4000, QLatin1Char('x')) + QString(1000, QChar(0x4E2D));
    // A stored value equal to the text that a missing key reads as must also survive the round
    // trip.
    QTest::newRow("default") << "default";
}

void TestConfig::valuesReadBackAsWritten()
{
    QFETCH(QString, value);

    // Written into a new file, over another value, and back over it, with a
    // key after it that must stay readable.
    QVERIFY(WriteConfigValue(kSettingsSection, QStringLiteral("Key"), value).ok());
    QCOMPARE(ReadConfigValue(kSettingsSection, QStringLiteral("Key")), value);
    // A new file holds exactly two line breaks: one after the section header and one after the key
    // line.
    QCOMPARE(ReadBytes(ConfigPath()).count(kNewLine), 2);
    QVERIFY(WriteConfigValue(kSettingsSection, QStringLiteral("Next"), QStringLiteral("n")).ok());
    QVERIFY(WriteConfigValue(kSettingsSection, QStringLiteral("Key"), QStringLiteral("other")).ok());
    QCOMPARE(ReadConfigValue(kSettingsSection, QStringLiteral("Key")), QStringLiteral("other"));
    QVERIFY(WriteConfigValue(kSettingsSection, QStringLiteral("Key"), value).ok());
    QCOMPARE(ReadConfigValue(kSettingsSection, QStringLiteral("Key")), value);
    QCOMPARE(ReadConfigValue(kSettingsSection, QStringLiteral("Next")), QStringLiteral("n"));
    // Key was rewritten twice and Next was added, and the file has three lines. So Key is replaced
    // in place, never appended a second time.
    QCOMPARE(ReadBytes(ConfigPath()).count(kNewLine), 3);
}

// The after column is the exact byte image the file must have after one write. These rows show
// where a new line goes and which line ending it uses.
void TestConfig::writePlacesOneLine_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("after");

    const QString key = QStringLiteral("Key");
    // A new file gets the platform's line break kNewLine.
    QTest::newRow("empty file") << QByteArray() << kSettingsSection << key << "v"
                                << "[Settings]" + kNewLine + "Key=v" + kNewLine;
    // The header had no line break, so a break is added before the new key, and the new last line
    // is left without one.
    QTest::newRow("header without line break") << QByteArray("[Settings]") << kSettingsSection << key << "v"
                                               << "[Settings]" + kNewLine + "Key=v";
    QTest::newRow("header only") << QByteArray("[Settings]\n") << kSettingsSection << key << "v"
                                 << QByteArray("[Settings]\nKey=v\n");
    // A new key goes right after the section's last key line, ahead of the comment and the blank
    // line that follow it.
    QTest::newRow("after the section's last key")
        << QByteArray("[Settings]\nA=1\n; note\n\n[Other]\nB=2\n") << kSettingsSection << key << "v"
        << QByteArray("[Settings]\nA=1\nKey=v\n; note\n\n[Other]\nB=2\n");
    QTest::newRow("into the first of repeated sections")
        << QByteArray("[Settings]\nA=1\n[Other]\n[SETTINGS]\nB=2\n") << kSettingsSection << key << "v"
        << QByteArray("[Settings]\nA=1\nKey=v\n[Other]\n[SETTINGS]\nB=2\n");
    // An unterminated last line gets a break so the new key can follow, and the new key is then
    // left unterminated in its place.
    QTest::newRow("last line without line break")
        << QByteArray("[Settings]\nA=1") << kSettingsSection << key << "v" << QByteArray("[Settings]\nA=1\nKey=v");
    // A new section added after an unterminated line ends with a break.
    QTest::newRow("new section after unterminated line") << QByteArray("[Other]\nA=1") << kSettingsSection << key << "v"
                                                         << QByteArray("[Other]\nA=1\n[Settings]\nKey=v\n");
    // The line ending is taken from the file, so a CRLF file gets CRLF lines even where kNewLine
    // is LF.
    QTest::newRow("new section, CRLF file") << QByteArray("[Other]\r\nA=1\r\n") << kSettingsSection << key << "v"
                                            << QByteArray("[Other]\r\nA=1\r\n[Settings]\r\nKey=v\r\n");
    // A file that uses lone CRs keeps using them for the new line.
    QTest::newRow("CR file") << QByteArray("[Settings]\rA=1\r") << kSettingsSection << key << "v"
                             << QByteArray("[Settings]\rA=1\rKey=v\r");
    // A key before any section is not part of [Settings], so the write adds a new key under the
    // header.
    QTest::newRow("key before any section is not the key")
        << QByteArray("Key=orphan\n[Settings]\n") << kSettingsSection << key << "v"
        << QByteArray("Key=orphan\n[Settings]\nKey=v\n");
    // Only the first of the repeated keys is replaced. Its spelling, its tab indent and the blanks
    // around '=' are kept. The old value's trailing blank goes with the old value.
    QTest::newRow("first of repeated keys, spelling and indent kept")
        << QByteArray("[Settings]\n\tkey = old \nKEY=second\n") << kSettingsSection << key << "v"
        << QByteArray("[Settings]\n\tkey = v\nKEY=second\n");
    QTest::newRow("key in a repeated section")
        << QByteArray("[Settings]\nA=1\n[settings]\nKey=old\n") << kSettingsSection << key << "v"
        << QByteArray("[Settings]\nA=1\n[settings]\nKey=v\n");
    // A value with blanks at its ends is written in double quotes, so that reading it, which trims
    // and then removes one pair of quotes, gives the blanks back.
    QTest::newRow("blanks quoted") << QByteArray("[Settings]\nKey=old\n") << kSettingsSection << key << " a "
                                   << QByteArray("[Settings]\nKey=\" a \"\n");
    // A value that is itself wrapped in quotes is wrapped once more; reading `""a""` removes one
    // layer and gives `"a"`.
    QTest::newRow("quotes quoted") << QByteArray("[Settings]\nKey=old\n") << kSettingsSection << key << "\"a\""
                                   << QByteArray("[Settings]\nKey=\"\"a\"\"\n");
    QTest::newRow("empty value") << QByteArray("[Settings]\nKey=old\n") << kSettingsSection << key << ""
                                 << QByteArray("[Settings]\nKey=\n");
}

// Checks both the exact bytes written and that reading gives back the same value.
void TestConfig::writePlacesOneLine()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QByteArray, after);

    QVERIFY(WriteBytes(ConfigPath(), before));
    const IniWriteResult result = WriteConfigValue(section, key, value);
    QVERIFY2(result.ok(), qPrintable(result.error));
    QCOMPARE(ReadBytes(ConfigPath()), after);
    QCOMPARE(ReadConfigValue(section, key), value);
}

// A hand-edited file with CRLF endings that contains: a comment, a key before any section, the
// same key in another section, and a header with blanks, a lowercase name and a trailing comment.
// It also has a line without '=', a line of raw high bytes, a commented-out key, and a last line
// without a break.
static const QByteArray kHandEdited = "; Lumbra settings, edited by hand\r\n"
                                      "orphan=before any section\r\n"
                                      "\r\n"
                                      "[Other]\r\n"
                                      "HomePage=not this one\r\n"
                                      "\r\n"
                                      "  [ settings ]  ; mine\r\n"
                                      "\thomepage = https://old.example/ \r\n"
                                      "a line without an equals sign\r\n"
                                      "Bad=\xff\xfe\xc3(\r\n"
                                      "; SearchEngine=commented out\r\n"
                                      "\r\n"
                                      "[Last]\r\n"
                                      "x=1";

void TestConfig::writeKeepsRestOfHandEditedFile_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("expected");

    // Only the value on the indented lowercase line changes; everything else in the file stays
    // byte for byte.
    QTest::newRow("existing key") << kSettingsSection << "HomePage"
                                  << "https://new.example/"
                                  << QByteArray(kHandEdited)
                                         .replace("\thomepage = https://old.example/ \r\n",
                                             "\thomepage = https://new.example/\r\n");
    // The new key follows the last key line of the section (the line of raw bytes), comes before
    // the commented-out line, and uses CRLF.
    QTest::newRow("new key") << kSettingsSection << "SearchEngine"
                             << "https://s.example/?q="
                             << QByteArray(kHandEdited)
                                    .replace("Bad=\xff\xfe\xc3(\r\n",
                                        "Bad=\xff\xfe\xc3(\r\n"
                                        "SearchEngine=https://s.example/?q=\r\n");
    // The file's last line "x=1" had no break, so a CRLF is added before the new section, with no
    // blank line between them.
    QTest::newRow("new section") << "Wizard"
                                 << "Done"
                                 << "true" << kHandEdited + "\r\n[Wizard]\r\nDone=true\r\n";
}

void TestConfig::writeKeepsRestOfHandEditedFile()
{
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QByteArray, expected);

    QVERIFY(WriteBytes(ConfigPath(), kHandEdited));
    // Confirms, before writing, that the reader finds the indented lowercase key under the "[
    // settings ]" header with its trailing comment.
    QCOMPARE(ReadConfigValue(kSettingsSection, QStringLiteral("HomePage")), QStringLiteral("https://old.example/"));
    const IniWriteResult result = WriteConfigValue(section, key, value);
    QVERIFY2(result.ok(), qPrintable(result.error));
    QCOMPARE(ReadBytes(ConfigPath()), expected);
    QCOMPARE(ReadConfigValue(section, key), value);
}

// The encoding is stored as an int, so the column has a plain type; the test casts it back.
void TestConfig::byteOrderMarks_data()
{
    QTest::addColumn<QByteArray>("bom");
    QTest::addColumn<int>("encoding");

    QTest::newRow("UTF-8") << QByteArray("\xEF\xBB\xBF") << int(QStringConverter::Utf8);
    QTest::newRow("UTF-16LE") << QByteArray("\xFF\xFE") << int(QStringConverter::Utf16LE);
    QTest::newRow("UTF-16BE") << QByteArray("\xFE\xFF") << int(QStringConverter::Utf16BE);
}

void TestConfig::byteOrderMarks()
{
    QFETCH(QByteArray, bom);
    QFETCH(int, encoding);

    // Encodes text in the row's encoding without a byte order mark; each test adds the mark by
    // hand.
    auto encode = [encoding](const QString &text) {
        QStringEncoder encoder(static_cast<QStringConverter::Encoding>(encoding));
        return QByteArray(encoder.encode(text));
    };
    QVERIFY(WriteBytes(ConfigPath(), bom + encode(QStringLiteral("[Settings]\r\nHomePage=主页\r\nOther=x\r\n"))));
    QCOMPARE(ReadConfigValue(kSettingsSection, QStringLiteral("HomePage")), QStringLiteral("主页"));

    QVERIFY(WriteConfigValue(kSettingsSection, QStringLiteral("HomePage"), QStringLiteral("新主页")).ok());
    QVERIFY(WriteConfigValue(kSettingsSection, QStringLiteral("SearchEngine"), QStringLiteral(" 搜索 ")).ok());
    // After two writes the file still starts with the same mark and keeps its encoding. The new
    // key's blanks are quoted and its line uses CRLF.
    QCOMPARE(ReadBytes(ConfigPath()),
        bom + encode(QStringLiteral("[Settings]\r\nHomePage=新主页\r\nOther=x\r\nSearchEngine=\" 搜索 \"\r\n")));
    QCOMPARE(ReadConfigValue(kSettingsSection, QStringLiteral("HomePage")), QStringLiteral("新主页"));
    QCOMPARE(ReadConfigValue(kSettingsSection, QStringLiteral("SearchEngine")), QStringLiteral(" 搜索 "));
    QCOMPARE(ReadConfigValue(kSettingsSection, QStringLiteral("Other")), QStringLiteral("x"));
}

// Each row is a section, key or value that would not read back as written. The test requires that
// the write fails and that the file is left exactly as it was.
void TestConfig::refusesWhatCannotReadBack_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");

    const QString key = QStringLiteral("HomePage");
    QTest::newRow("LF in value") << kSettingsSection << key << "a\nb";
    QTest::newRow("CR in value") << kSettingsSection << key << "a\rb";
    QTest::newRow("NUL in value") << kSettingsSection << key
                                  << QString(QStringLiteral("a") + QChar(0) + QStringLiteral("b"));
    QTest::newRow("LF in key") << kSettingsSection << "Home\nPage"
                               << "v";
    QTest::newRow("empty key") << kSettingsSection << ""
                               << "v";
    QTest::newRow("equals in key") << kSettingsSection << "a=b"
                                   << "v";
    // Reading trims the blank after a key name, so the key "HomePage " could never be found under
    // its own name.
    QTest::newRow("blank after key") << kSettingsSection << "HomePage "
                                     << "v";
    // A key starting with ';' would read back as a comment line.
    QTest::newRow("key like a comment") << kSettingsSection << ";HomePage"
                                        << "v";
    // A key starting with '[' would read back as a section header.
    QTest::newRow("key like a section") << kSettingsSection << "[HomePage"
                                        << "v";
    QTest::newRow("empty section") << "" << key << "v";
    // A ']' inside a section name would end the header early.
    QTest::newRow("bracket in section") << "Set]tings" << key << "v";
    QTest::newRow("blank before section") << " Settings" << key << "v";
    QTest::newRow("CR in section") << "Set\rtings" << key << "v";
}

void TestConfig::refusesWhatCannotReadBack()
{
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);

    const QByteArray before = "[Settings]\nHomePage=old\n";
    QVERIFY(WriteBytes(ConfigPath(), before));
    const IniWriteResult result = WriteConfigValue(section, key, value);
    QVERIFY(!result.ok());
    // The error must name the file's path so the user can tell which file failed.
    QVERIFY2(result.error.contains(ConfigPath()), qPrintable(result.error));
    QCOMPARE(ReadBytes(ConfigPath()), before);
}

// The reason column is the text the error must contain: one wording for a read-only file and
// another for a folder that cannot be written.
void TestConfig::readOnlyLeavesFileAlone_data()
{
    QTest::addColumn<bool>("folder");
    QTest::addColumn<QString>("reason");

    QTest::newRow("read-only file") << false << "文件是只读的";
    QTest::newRow("read-only folder") << true << "不可写";
}

void TestConfig::readOnlyLeavesFileAlone()
{
    QFETCH(bool, folder);
    QFETCH(QString, reason);

    const QByteArray before = "[Settings]\nHomePage=old\n";
    QVERIFY(WriteBytes(ConfigPath(), before));
    // The folder case keeps read and execute bits on the folder, so config.ini can still be read
    // but nothing in the folder can be created or renamed.
    const QString readOnly = folder ? SettingsFolderPath() : ConfigPath();
    const auto readAndExecute
        = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
    QVERIFY(QFile::setPermissions(
        readOnly, folder ? readAndExecute : QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    // The listing is taken after the permission change. Any lock or temporary file the failed
    // write left behind would then show up as a difference.
    const QStringList entries = FolderEntries(SettingsFolderPath());

    const IniWriteResult result = WriteConfigValue(kSettingsSection, QStringLiteral("HomePage"), QStringLiteral("new"));
    QVERIFY(!result.ok());
    QVERIFY2(result.error.contains(ConfigPath()) && result.error.contains(reason), qPrintable(result.error));
    QCOMPARE(ReadBytes(ConfigPath()), before);
    QCOMPARE(FolderEntries(SettingsFolderPath()), entries);
}

void TestConfig::writeCreatesSettingsFolder()
{
    // Points two levels below the temporary home, where nothing exists yet.
    PointSettingsAt(m_home->path() + QStringLiteral("/not/yet"));
    QVERIFY(!QFileInfo::exists(SettingsFolderPath()));
    const IniWriteResult result
        = WriteConfigValue(kSettingsSection, QStringLiteral("SetupWizard"), QStringLiteral("false"));
    QVERIFY2(result.ok(), qPrintable(result.error));
    QCOMPARE(ReadBytes(ConfigPath()), "[Settings]" + kNewLine + "SetupWizard=false" + kNewLine);
    // Only config.ini is left: no lock or temporary file remains after a successful write.
    QCOMPARE(FolderEntries(SettingsFolderPath()), QStringList { QStringLiteral("config.ini") });
}

void TestConfig::writeFailsWhenFolderCannotBeMade()
{
    // A file stands where a folder of the path should be.
    QVERIFY(WriteBytes(m_home->path() + QStringLiteral("/Corvane"), "not a folder"));
    // A plain file stands where the first folder level should be, so the folder cannot be made.
    // The error must name both the file and the folder it needed.
    const IniWriteResult result
        = WriteConfigValue(kSettingsSection, QStringLiteral("SetupWizard"), QStringLiteral("false"));
    QVERIFY(!result.ok());
    QVERIFY2(
        result.error.contains(ConfigPath()) && result.error.contains(QDir::toNativeSeparators(SettingsFolderPath())),
        qPrintable(result.error));
}

void TestConfig::damagedFiles_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("expected"); // null: whatever it reads, as long as it reads

    // 256 KiB of random bytes. fillRange writes 32-bit words, so it gets size / 4 of them.
    QByteArray binary(256 * 1024, Qt::Uninitialized);
    QRandomGenerator random(20240601);
    random.fillRange(reinterpret_cast<quint32 *>(binary.data()), binary.size() / 4);
    // Makes sure this row really contains NUL bytes.
    QVERIFY(binary.contains('\0'));
    QTest::newRow("binary with NULs") << binary << QString();

    QByteArray large = "[Big]\n";
    // Lines in another section are added until the file reaches 10 MiB, and then [Settings]
    // follows, so the key sits at the very end.
    for (int i = 0; large.size() < 10 * 1024 * 1024; ++i)
        large += "key" + QByteArray::number(i) + "=a value of a moderate length, like an address\n";
    QTest::newRow("10 MB") << large + "[Settings]\nHomePage=old\n"
                           << "old";

    // A single 1 MiB line must not stop the reader from finding the key on the next line.
    QTest::newRow("1 MB line") << "[Settings]\nBig=" + QByteArray(1024 * 1024, 'x') + "\nHomePage=old\n"
                               << "old";
    QTest::newRow("invalid UTF-8") << QByteArray("\xc3(\n[Settings]\xff\nHomePage=\xc3\x28\xa0\xa1\xf0\x28\x8c\n")
                                   << QString();
    // Bytes keeps the NULs. "Home\0Page" is not the key, and the key's value keeps its NUL as the
    // 4 characters of "o\0ld".
    QTest::newRow("NULs in lines") << Bytes("[Settings]\0\nHome\0Page=1\nHomePage=o\0ld\n")
                                   << QString::fromLatin1("o\0ld", 4);
}

void TestConfig::damagedFiles()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, expected);

    QVERIFY(WriteBytes(ConfigPath(), content));
    const QString read = ReadConfigValue(kSettingsSection, QStringLiteral("HomePage"));
    // A null expected value only requires that the read returns without failing or hanging.
    if (!expected.isNull())
        QCOMPARE(read, expected);

    const IniWriteResult result = WriteConfigValue(kSettingsSection, QStringLiteral("HomePage"), QStringLiteral("new"));
    QVERIFY2(result.ok(), qPrintable(result.error));
    QCOMPARE(ReadConfigValue(kSettingsSection, QStringLiteral("HomePage")), QStringLiteral("new"));
    // The write may change only a small region: fewer than 32 bytes removed and fewer than 32
    // inserted. Everything else, binary bytes included, must survive byte for byte. For
    // "HomePage=old" this means "old" is removed and "new" inserted.
    const auto [removed, inserted] = Difference(content, ReadBytes(ConfigPath()));
    QVERIFY2(removed.size() < 32 && inserted.size() < 32,
        (removed.toPercentEncoding() + " / " + inserted.toPercentEncoding()).constData());
}

// Two child processes each write 200 keys with their own prefix at the same time. Every one of the
// 400 keys must read back with its own value afterwards.
void TestConfig::concurrentWritersLoseNothing()
{
    constexpr int kKeysEach = 200;
    const QStringList prefixes = { QStringLiteral("A"), QStringLiteral("B") };
    std::vector<std::unique_ptr<QProcess>> writers;
    for (const QString &prefix : prefixes) {
        auto writer = std::make_unique<QProcess>();
        // The children's output shows in the test log, so a warning from a failed write can be
        // seen.
        writer->setProcessChannelMode(QProcess::ForwardedChannels);
        writer->start(QCoreApplication::applicationFilePath(),
            { QString::fromLatin1(kWriteKeysSwitch), prefix, QString::number(kKeysEach) });
        QVERIFY(writer->waitForStarted());
        writers.push_back(std::move(writer));
    }
    for (const auto &writer : writers) {
        // Four minutes allows for a slow disk; each write in WriteKeys may itself wait up to 10
        // seconds for the lock.
        QVERIFY(writer->waitForFinished(240 * 1000));
        QCOMPARE(writer->exitStatus(), QProcess::NormalExit);
        QCOMPARE(writer->exitCode(), 0);
    }

    for (const QString &prefix : prefixes) {
        for (int i = 0; i < kKeysEach; ++i) {
            QCOMPARE(ReadConfigValue(kSettingsSection, prefix + QString::number(i)),
                QStringLiteral("value of %1%2").arg(prefix).arg(i));
        }
    }
    // Neither a lock nor a half-written copy is left behind.
    QCOMPARE(FolderEntries(SettingsFolderPath()), QStringList { QStringLiteral("config.ini") });
}

void TestConfig::fullDiskLeavesFileAlone_data()
{
    QTest::addColumn<bool>("fillDisk");
    QTest::newRow("the new file does not fit") << false;
    // Then not even the lock file can take its few bytes.
    QTest::newRow("the disk is full already") << true;
}

void TestConfig::fullDiskLeavesFileAlone()
{
    QFETCH(bool, fillDisk);
#ifdef Q_OS_LINUX
    const QString mountPoint = m_home->path() + QStringLiteral("/tiny");
    QVERIFY(QDir().mkpath(mountPoint));
    QProcess mount;
    // A 64 KiB tmpfs. Mounting it needs the right to mount, and where that is missing the test is
    // skipped.
    mount.start(QStringLiteral("mount"),
        { QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"), QStringLiteral("size=64k"),
            QStringLiteral("tmpfs"), mountPoint });
    if (!mount.waitForFinished() || mount.exitStatus() != QProcess::NormalExit || mount.exitCode() != 0)
        QSKIP("cannot mount a small file system here");
    m_mountPoint = mountPoint;
    PointSettingsAt(mountPoint);

    QVERIFY(WriteConfigValue(kSettingsSection, QStringLiteral("HomePage"), QStringLiteral("old")).ok());
    const QByteArray before = ReadBytes(ConfigPath());
    // A 200 KiB value cannot fit on a 64 KiB file system, so writing the new copy fails while the
    // old file is still in place.
    QString value = QString(200 * 1024, QLatin1Char('x'));
    if (fillDisk) {
        QFile filler(mountPoint + QStringLiteral("/filler"));
        QVERIFY(filler.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'f');
        // Writes until a write or a flush fails, leaving no room even for a lock file. The value
        // is then made short, so only the lack of space can make the write fail.
        while (filler.write(block) == block.size() && filler.flush()) { }
        value = QStringLiteral("new");
    }
    const IniWriteResult result = WriteConfigValue(kSettingsSection, QStringLiteral("HomePage"), value);
    QVERIFY(!result.ok());
    QVERIFY2(result.error.contains(ConfigPath()) && result.error.contains(QStringLiteral("磁盘已满")),
        qPrintable(result.error));
    QCOMPARE(ReadBytes(ConfigPath()), before);
    QCOMPARE(FolderEntries(SettingsFolderPath()), QStringList { QStringLiteral("config.ini") });
#else
    QSKIP("needs a small file system made on the spot");
#endif
}

void TestConfig::abandonedLockIsTakenOver_data()
{
    // A null value means the lock is made by a child that ended without unlocking. Any other
    // value, empty included, is written straight into the lock file.
    QTest::addColumn<QByteArray>("content"); // null: left by a writer that ended without giving it back
    QTest::addColumn<int>("age"); // seconds
    QTest::addColumn<bool>("takeoverLockLeft");

    // An empty lock file, whether new or an hour old, holds no owner and must be taken over.
    QTest::newRow("empty, just made") << QByteArray("") << 0 << false;
    QTest::newRow("empty, an hour old") << QByteArray("") << 3600 << false;
    // A lock file that cannot be read as a lock must also be taken over.
    QTest::newRow("unreadable") << QByteArray("\x01\x02 not a lock\n") << 0 << false;
    QTest::newRow("owner ended") << QByteArray() << 0 << false;
    // Leaves a 5-second-old ".rmlock" beside the lock, as a takeover cut short would, which the
    // next write must get past.
    QTest::newRow("owner ended, a takeover was cut short") << QByteArray() << 0 << true;
    // The process id may be in use again after a restart of the machine.
    QTest::newRow("owner from before a restart") << "1\nlumbra\n" + QSysInfo::machineHostName().toUtf8() + '\n'
            + QSysInfo::machineUniqueId() + "\n00000000-0000-0000-0000-000000000000\n"
                                                 << 0 << false;
}

void TestConfig::abandonedLockIsTakenOver()
{
    QFETCH(QByteArray, content);
    QFETCH(int, age);
    QFETCH(bool, takeoverLockLeft);

    QVERIFY(WriteConfigValue(kSettingsSection, QStringLiteral("HomePage"), QStringLiteral("old")).ok());
    const QString lockPath = ConfigPath() + QStringLiteral(".lock");
    if (content.isNull()) {
        // Runs the AbandonLock child, whose _Exit leaves a real lock file whose process no longer
        // runs.
        auto owner = StartHelper(kAbandonLockSwitch, ConfigPath());
        QVERIFY(owner->waitForFinished(30 * 1000));
        QCOMPARE(owner->exitCode(), 0);
        QVERIFY(QFileInfo::exists(lockPath));
    } else {
        QVERIFY(WriteBytes(lockPath, content));
    }
    if (age > 0)
        QVERIFY(MakeOld(lockPath, age));
    if (takeoverLockLeft) {
        // The ".rmlock" file sits beside the lock and is made to look 5 seconds old.
        QVERIFY(WriteBytes(lockPath + QStringLiteral(".rmlock"), QByteArray()));
        // Younger than QLockFile's own limit of half a minute.
        QVERIFY(MakeOld(lockPath + QStringLiteral(".rmlock"), 5));
    }

    QElapsedTimer clock;
    clock.start();
    // WriteIniValue with a 1-second wait must succeed within 2.5 seconds. It must also leave only
    // config.ini behind: no lock and no ".rmlock".
    const IniWriteResult result = WriteIniValue(
        ConfigPath(), kSettingsSection, QStringLiteral("HomePage"), QStringLiteral("new"), kPatientWait);
    const qint64 elapsed = clock.elapsed();
    QVERIFY2(result.ok(), qPrintable(result.error));
    QVERIFY2(elapsed < kTakeoverBoundMs, qPrintable(QString::number(elapsed)));
    QCOMPARE(ReadConfigValue(kSettingsSection, QStringLiteral("HomePage")), QStringLiteral("new"));
    QCOMPARE(FolderEntries(SettingsFolderPath()), QStringList { QStringLiteral("config.ini") });
}

void TestConfig::liveWriterKeepsItsLock()
{
    QVERIFY(WriteConfigValue(kSettingsSection, QStringLiteral("HomePage"), QStringLiteral("old")).ok());
    const QByteArray before = ReadBytes(ConfigPath());
    auto owner = StartHelper(kHoldLockSwitch, ConfigPath());
    QVERIFY(WaitForLine(*owner, "locked"));
    const QString lockPath = ConfigPath() + QStringLiteral(".lock");
#ifdef Q_OS_UNIX
    // The lock file is made owner-only (0600).
    QCOMPARE(ModeOf(lockPath), kPrivateFile);
#endif
    // However old its lock, a writer that runs keeps it.
    QVERIFY(MakeOld(lockPath, 3600));

    // The default wait does not take over a lock whose owner still runs, even one an hour old. The
    // write fails with busy set and the file unchanged.
    const IniWriteResult busy = WriteConfigValue(kSettingsSection, QStringLiteral("HomePage"), QStringLiteral("new"));
    QVERIFY(!busy.ok());
    QVERIFY(busy.busy);
    QVERIFY2(busy.error.contains(ConfigPath()) && busy.error.contains(QStringLiteral("另一个程序正在写入")),
        qPrintable(busy.error));
    QCOMPARE(ReadBytes(ConfigPath()), before);

    // The writer of the interface waits on a timer meanwhile, and only once.
    CIniWriter writer;
    QSignalSpy finished(&writer, &CIniWriter::Finished);
    // Starts the writer with 60 seconds of patience while the child still holds the lock.
    QVERIFY(writer.Start({ { ConfigPath(), kSettingsSection, QStringLiteral("HomePage"), QStringLiteral("new") } },
        std::chrono::seconds(60)));
    QVERIFY(writer.IsBusy());
    // A second Start while the writer is busy is refused, and its entry is dropped; "Other" is
    // shown never to be written.
    QVERIFY(!writer.Start({ { ConfigPath(), kSettingsSection, QStringLiteral("Other"), QStringLiteral("x") } }));
    // No Finished within 300 ms and an unchanged file show that the writer is waiting for the
    // lock, not failing.
    QTest::qWait(300);
    QCOMPARE(finished.count(), 0);
    QCOMPARE(ReadBytes(ConfigPath()), before);

    // The line ends the child's blocking read, so it returns and gives up the lock.
    owner->write("release\n");
    // Exactly one Finished arrives once the lock is free.
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 30 * 1000);
    // Argument 0 of Finished carries the IniWriteResult.
    const auto result = finished.at(0).at(0).value<IniWriteResult>();
    QVERIFY2(result.ok(), qPrintable(result.error));
    QVERIFY(!writer.IsBusy());
    QCOMPARE(ReadConfigValue(kSettingsSection, QStringLiteral("HomePage")), QStringLiteral("new"));
    QCOMPARE(ReadConfigValue(kSettingsSection, QStringLiteral("Other")), kDefaultConfigValue);
    QTRY_COMPARE_WITH_TIMEOUT(owner->state(), QProcess::NotRunning, 30 * 1000);
    QCOMPARE(owner->exitCode(), 0);
}

void TestConfig::killedWritersNeverDamageFile()
{
    constexpr int kKills = 120;
    // The starting file: the header and keys K0 to K4, each set to "initial".
    QByteArray initial = "[Settings]" + kNewLine;
    for (int key = 0; key < kKilledWriterKeys; ++key)
        initial += "K" + QByteArray::number(key) + "=initial" + kNewLine;
    QVERIFY(WriteBytes(ConfigPath(), initial));

    QRandomGenerator random(20240607);
    // In each of 120 rounds a writer is started and killed at a random moment. The file must then
    // still be whole, and the next write must get past whatever the killed writer left within the
    // takeover bound.
    for (int kill = 0; kill < kKills; ++kill) {
        auto writer = StartHelper(kWriteForeverSwitch, ConfigPath());
        QVERIFY(WaitForLine(*writer, "ready"));
        // Somewhere in a later write: reading, holding the lock, renaming.
        QThread::usleep(random.bounded(15000));
        writer->kill();
        QVERIFY(writer->waitForFinished(30 * 1000));
        // CrashExit confirms the child was killed and did not end on its own.
        QCOMPARE(writer->exitStatus(), QProcess::CrashExit);

        // Splitting on '\n' gives the header, five key lines and the empty piece after the final
        // break, 7 in all, so no line was lost, doubled or cut off.
        const QList<QByteArray> lines = ReadBytes(ConfigPath()).split('\n');
        QCOMPARE(lines.size(), kKilledWriterKeys + 2);
        for (int key = 0; key < kKilledWriterKeys; ++key) {
            const std::optional<QString> value
                = ReadIniValue(ConfigPath(), kSettingsSection, QStringLiteral("K%1").arg(key));
            QVERIFY2(value && kKilledWriterValue.match(*value).hasMatch(),
                qPrintable(QStringLiteral("kill %1, K%2: %3")
                               .arg(kill)
                               .arg(key)
                               .arg(value.value_or(QStringLiteral("(missing)")))));
        }

        QElapsedTimer clock;
        clock.start();
        // The key written rotates with the round number, so the parent's own writes also mix with
        // the values the children wrote.
        const IniWriteResult result = WriteIniValue(ConfigPath(), kSettingsSection,
            QStringLiteral("K%1").arg(kill % kKilledWriterKeys), QStringLiteral("value-%1").arg(kill), kPatientWait);
        const qint64 elapsed = clock.elapsed();
        QVERIFY2(result.ok(), qPrintable(QStringLiteral("kill %1: %2").arg(kill).arg(result.error)));
        QVERIFY2(elapsed < kTakeoverBoundMs, qPrintable(QStringLiteral("kill %1: %2 ms").arg(kill).arg(elapsed)));
    }

    // What is left besides the file can only be cut-short temporary files,
    // swept once they are a minute old, and QLockFile's own takeover lock.
    for (const QString &entry : FolderEntries(SettingsFolderPath())) {
        // config.ini.lock.rmlock and leftovers named by IsLeftoverName for config.ini are allowed
        // to remain; anything else fails.
        QVERIFY2(entry == QLatin1String("config.ini") || entry == QLatin1String("config.ini.lock.rmlock")
                || IsLeftoverName(entry, QStringLiteral("config.ini")),
            qPrintable(entry));
    }
}

void TestConfig::leftoversOfKilledWritesAreSwept_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("age"); // seconds
    QTest::addColumn<bool>("kept");

    // A leftover of this file: a dot, the file name, 16 hex digits and ".partial". Only such a
    // name older than a minute is removed.
    const QString ours = QStringLiteral(".config.ini.0123456789abcdef.partial");
    QTest::newRow("older than a minute") << ours << 120 << false;
    QTest::newRow("younger than a minute") << ours << 10 << true;
    // A leftover of another file in the folder is kept even when old.
    QTest::newRow("of the other file") << ".temp.0123456789abcdef.partial" << 120 << true;
    // A user's own copies, however they are named, are not ours to remove.
    QTest::newRow("a user's backup") << "config.ini.backup" << 120 << true;
    // The middle part is not 16 hex digits, so this name is not ours, however old it is.
    QTest::newRow("a user's hidden copy") << ".config.ini.mine.partial" << 120 << true;
}

void TestConfig::leftoversOfKilledWritesAreSwept()
{
    QFETCH(QString, name);
    QFETCH(int, age);
    QFETCH(bool, kept);

    QVERIFY(WriteConfigValue(kSettingsSection, QStringLiteral("HomePage"), QStringLiteral("old")).ok());
    const QString path = QDir(SettingsFolderPath()).filePath(name);
    QVERIFY(WriteBytes(path, "[Settings]\nHomePage=half"));
    QVERIFY(MakeOld(path, age));

    // Leftovers are swept as part of a write, not separately.
    QVERIFY(WriteConfigValue(kSettingsSection, QStringLiteral("HomePage"), QStringLiteral("new")).ok());
    QCOMPARE(QFileInfo::exists(path), kept);
    QCOMPARE(ReadConfigValue(kSettingsSection, QStringLiteral("HomePage")), QStringLiteral("new"));
}

void TestConfig::createdFilesAreTheUsersAlone()
{
#ifndef Q_OS_UNIX
    QSKIP("file modes are a Unix matter");
#else
    // With no mask at all, whatever is not made private on purpose shows.
    const mode_t mask = ::umask(0);
    // The scope guard puts the old mask back even when a QVERIFY returns early.
    const auto restoreMask = qScopeGuard([mask] { ::umask(mask); });
    const QString root = m_home->path() + QStringLiteral("/fresh");
    PointSettingsAt(root);
    // A second file in the settings folder, written through WriteIniValue, must be made owner-only
    // as well.
    const QString handoff = SettingsFolderPath() + QStringLiteral("/temp");

    QVERIFY(WriteConfigValue(kSettingsSection, QStringLiteral("SetupWizard"), QStringLiteral("false")).ok());
    QVERIFY(
        WriteIniValue(handoff, QStringLiteral("NewWindow"), QStringLiteral("url"), QStringLiteral("http://a.example/"))
            .ok());
    // Every folder level created, the root included, must be owner-only (0700).
    for (const QString &folder : { root, root + QStringLiteral("/Corvane"), SettingsFolderPath() })
        QCOMPARE(ModeOf(folder), kPrivateFolder);
    QCOMPARE(ModeOf(ConfigPath()), kPrivateFile);
    QCOMPARE(ModeOf(handoff), kPrivateFile);
    // And they stay so when written again.
    QVERIFY(WriteConfigValue(kSettingsSection, QStringLiteral("SetupWizard"), QStringLiteral("true")).ok());
    // Rewriting the file keeps it owner-only (0600).
    QCOMPARE(ModeOf(ConfigPath()), kPrivateFile);
#endif
}

void TestConfig::existingModesAreKept()
{
#ifndef Q_OS_UNIX
    QSKIP("file modes are a Unix matter");
#else
    // 0644 for the file and 0755 for the folder. A write must carry these over instead of
    // replacing them with owner-only modes.
    const auto shared = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
    const auto sharedFolder = shared | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
    QVERIFY(WriteBytes(ConfigPath(), "[Settings]\nHomePage=old\n"));
    QVERIFY(QFile::setPermissions(ConfigPath(), shared));
    QVERIFY(QFile::setPermissions(SettingsFolderPath(), sharedFolder));

    QVERIFY(WriteConfigValue(kSettingsSection, QStringLiteral("HomePage"), QStringLiteral("new")).ok());
    QCOMPARE(ModeOf(ConfigPath()), shared);
    QCOMPARE(ModeOf(SettingsFolderPath()), sharedFolder);
    QCOMPARE(ReadConfigValue(kSettingsSection, QStringLiteral("HomePage")), QStringLiteral("new"));
#endif
}

void TestConfig::notARegularFile_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("readsAs");

    // A folder, a pipe or an endless device where the file should be all read as the default
    // value.
    QTest::newRow("folder") << "folder" << kDefaultConfigValue;
    QTest::newRow("pipe") << "pipe" << kDefaultConfigValue;
    QTest::newRow("endless device") << "device" << kDefaultConfigValue;
    // The file itself is fine; only its lock cannot be one.
    QTest::newRow("pipe as the lock") << "lock pipe"
                                      << "old";
}

void TestConfig::notARegularFile()
{
#ifndef Q_OS_UNIX
    QSKIP("pipes and devices in a settings folder are a Unix matter");
#else
    QFETCH(QString, what);
    QFETCH(QString, readsAs);

    QVERIFY(QDir().mkpath(SettingsFolderPath()));
    QString pipe;
    if (what == QLatin1String("folder")) {
        QVERIFY(QDir().mkdir(ConfigPath()));
    } else if (what == QLatin1String("pipe")) {
        pipe = ConfigPath();
    } else if (what == QLatin1String("device")) {
        // A symbolic link to /dev/zero, which never ends when read.
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), ConfigPath()));
    } else {
        QVERIFY(WriteBytes(ConfigPath(), "[Settings]\nHomePage=old\n"));
        pipe = ConfigPath() + QStringLiteral(".lock");
    }
    // The pipe is made with owner-only mode.
    if (!pipe.isEmpty())
        QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QStringList entries = FolderEntries(SettingsFolderPath());

    // Read on a thread of its own, so that a read that blocks fails the test
    // instead of hanging it.
    auto read
        = std::async(std::launch::async, [] { return ReadConfigValue(kSettingsSection, QStringLiteral("HomePage")); });
    if (read.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        // Opening the pipe for writing without blocking, then closing it, ends a reader stuck on
        // it, so the thread can finish before the test fails.
        if (!pipe.isEmpty())
            ::close(::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK));
        QFAIL("the read is still waiting");
    }
    QCOMPARE(read.get(), readsAs);

    const IniWriteResult result = WriteConfigValue(kSettingsSection, QStringLiteral("HomePage"), QStringLiteral("new"));
    QVERIFY(!result.ok());
    // busy must be false, so this failure is never reported as another program holding the lock.
    QVERIFY(!result.busy);
    QVERIFY2(result.error.contains(ConfigPath()) && result.error.contains(QStringLiteral("不是普通文件")),
        qPrintable(result.error));
    // The failed write must not create or remove anything in the folder.
    QCOMPARE(FolderEntries(SettingsFolderPath()), entries);
    // KindOf reports the link to /dev/zero as Other, not Regular. In the lock-pipe case,
    // config.ini itself is a regular file.
    QCOMPARE(KindOf(ConfigPath()),
        what == QLatin1String("folder")          ? FileKind::Folder
            : what == QLatin1String("lock pipe") ? FileKind::Regular
                                                 : FileKind::Other);
#endif
}

void TestConfig::writerKeepsOrderAndStopsAtFailure_data()
{
    QTest::addColumn<QString>("secondValue");
    // An empty reason means every entry is written. Otherwise the error must contain the reason
    // text.
    QTest::addColumn<QString>("reason"); // empty: all is written

    QTest::newRow("all written") << "2" << QString();
    // A line break in the second value makes the second entry fail.
    QTest::newRow("second refused") << "two\nlines"
                                    << "换行";
}

void TestConfig::writerKeepsOrderAndStopsAtFailure()
{
    QFETCH(QString, secondValue);
    QFETCH(QString, reason);

    // Two files, and one key written twice: the later value must win.
    const QString handoff = SettingsFolderPath() + QStringLiteral("/temp");
    // The entries span two files, and one key is written twice; the later value must win.
    const QList<IniEntry> entries = {
        { ConfigPath(), kSettingsSection, QStringLiteral("First"), QStringLiteral("1") },
        { ConfigPath(), kSettingsSection, QStringLiteral("First"), secondValue },
        { handoff, QStringLiteral("NewWindow"), QStringLiteral("url"), QStringLiteral("http://a.example/") },
        { ConfigPath(), kSettingsSection, QStringLiteral("Last"), QStringLiteral("3") },
    };
    CIniWriter writer;
    QSignalSpy finished(&writer, &CIniWriter::Finished);
    QVERIFY(writer.Start(entries));
    QTRY_COMPARE(finished.count(), 1);
    const auto result = finished.at(0).at(0).value<IniWriteResult>();
    QVERIFY(!writer.IsBusy());

    if (reason.isEmpty()) {
        QVERIFY2(result.ok(), qPrintable(result.error));
        // First holds its second value, and Last follows it, so the entries ran in order.
        QCOMPARE(ReadBytes(ConfigPath()), "[Settings]" + kNewLine + "First=2" + kNewLine + "Last=3" + kNewLine);
        QCOMPARE(ReadIniValue(handoff, QStringLiteral("NewWindow"), QStringLiteral("url")),
            QStringLiteral("http://a.example/"));
    } else {
        QVERIFY(!result.busy);
        QVERIFY2(result.error.contains(ConfigPath()) && result.error.contains(reason), qPrintable(result.error));
        // The writer stops at the first failure. The first entry stays written, while the hand-off
        // file and Last are never written.
        QCOMPARE(ReadBytes(ConfigPath()), "[Settings]" + kNewLine + "First=1" + kNewLine);
        QVERIFY(!QFileInfo::exists(handoff));
    }
    // Waits briefly to make sure Finished is not emitted a second time.
    QTest::qWait(50);
    QCOMPARE(finished.count(), 1);
}

void TestConfig::writerGivesUpAfterItsPatience()
{
    QVERIFY(WriteConfigValue(kSettingsSection, QStringLiteral("HomePage"), QStringLiteral("old")).ok());
    auto owner = StartHelper(kHoldLockSwitch, ConfigPath());
    QVERIFY(WaitForLine(*owner, "locked"));

    CIniWriter writer;
    QSignalSpy finished(&writer, &CIniWriter::Finished);
    // A 300 ms patience against a lock that is held: the writer must finish with busy set, and
    // IsBusy must turn false.
    QVERIFY(writer.Start({ { ConfigPath(), kSettingsSection, QStringLiteral("HomePage"), QStringLiteral("new") } },
        std::chrono::milliseconds(300)));
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 30 * 1000);
    const auto result = finished.at(0).at(0).value<IniWriteResult>();
    QVERIFY(!result.ok());
    QVERIFY(result.busy);
    QVERIFY2(result.error.contains(ConfigPath()) && result.error.contains(QStringLiteral("另一个程序正在写入")),
        qPrintable(result.error));
    QVERIFY(!writer.IsBusy());

    QCOMPARE(ReadConfigValue(kSettingsSection, QStringLiteral("HomePage")), QStringLiteral("old"));
    owner->write("release\n");
    QTRY_COMPARE_WITH_TIMEOUT(owner->state(), QProcess::NotRunning, 30 * 1000);
    // Nothing of it stays behind to hold up the next save.
    QVERIFY(writer.Start({ { ConfigPath(), kSettingsSection, QStringLiteral("HomePage"), QStringLiteral("new") } }));
    // After the owner has ended, a new Start succeeds, so nothing of the failed attempt still
    // holds the lock.
    QTRY_COMPARE(finished.count(), 2);
    QVERIFY(finished.at(1).at(0).value<IniWriteResult>().ok());
    QCOMPARE(ReadConfigValue(kSettingsSection, QStringLiteral("HomePage")), QStringLiteral("new"));
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // The child roles are matched first, and only when the argument count is exact; any other
    // command line runs the tests. The prefix is read with fromLocal8Bit and paths with
    // decodeName.
    if (argc == 4 && qstrcmp(argv[1], kWriteKeysSwitch) == 0)
        return WriteKeys(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toInt());
    if (argc == 3 && qstrcmp(argv[1], kHoldLockSwitch) == 0)
        return HoldLock(QFile::decodeName(argv[2]));
    if (argc == 3 && qstrcmp(argv[1], kAbandonLockSwitch) == 0)
        return AbandonLock(QFile::decodeName(argv[2]));
    if (argc == 3 && qstrcmp(argv[1], kWriteForeverSwitch) == 0)
        return WriteForever(QFile::decodeName(argv[2]));
    TestConfig test;
    // Lets the test find files relative to this source file.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_config.moc"
