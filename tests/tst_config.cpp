// Tests of the settings file: where it lives, how values read back, and that
// a write touches nothing in a hand-edited file but the line of its key.
#include "config/Config.h"
#include "platform/AppFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Started as a child by the test of concurrent writers: writes `count` keys
// named `prefix` + number, each with a value that names it.
const char kWriteKeysSwitch[] = "--write-keys";

#ifdef Q_OS_WIN
const QByteArray kNewLine = "\r\n";
#else
const QByteArray kNewLine = "\n";
#endif

QByteArray ReadBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

bool WriteBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A byte array of the whole literal, NULs included.
template <qsizetype N> QByteArray Bytes(const char (&text)[N])
{
    return QByteArray(text, N - 1);
}

QStringList FolderEntries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// The parts of `before` and `after` that differ, once the common start and
// end are cut away.
std::pair<QByteArray, QByteArray> Difference(const QByteArray &before, const QByteArray &after)
{
    const qsizetype shorter = std::min(before.size(), after.size());
    qsizetype head = 0;
    while (head < shorter && before[head] == after[head])
        ++head;
    qsizetype tail = 0;
    while (tail < shorter - head && before[before.size() - 1 - tail] == after[after.size() - 1 - tail])
        ++tail;
    return { before.mid(head, before.size() - head - tail), after.mid(head, after.size() - head - tail) };
}

int WriteKeys(const QString &prefix, int count)
{
    for (int i = 0; i < count; ++i) {
        const IniWriteResult result = WriteConfigValue(
            kSettingsSection, prefix + QString::number(i), QStringLiteral("value of %1%2").arg(prefix).arg(i));
        if (!result.ok()) {
            qWarning("%s", qPrintable(result.error));
            return 1;
        }
    }
    return 0;
}

} // namespace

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
    void fullDiskLeavesFileAlone();

private:
    void PointSettingsAt(const QString &root);

    std::unique_ptr<QTemporaryDir> m_home;
    QString m_mountPoint;
};

void TestConfig::PointSettingsAt(const QString &root)
{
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
    if (!m_mountPoint.isEmpty()) {
        QProcess::execute(QStringLiteral("umount"), { m_mountPoint });
        m_mountPoint.clear();
    }
    // Give back the write bits that a test took away, so the folder can go.
    const QString folder = SettingsFolderPath();
    QFile::setPermissions(folder, QFile::permissions(folder) | QFile::WriteOwner);
    QFile::setPermissions(ConfigPath(), QFile::permissions(ConfigPath()) | QFile::WriteOwner);
    m_home.reset();
}

void TestConfig::readsDefaultWithoutFile()
{
    QCOMPARE(ConfigPath(), QDir::toNativeSeparators(m_home->path() + QStringLiteral("/Corvane/Lumbra/config.ini")));
    for (const char *key : { "SetupWizard", "HomePage", "SearchEngine" })
        QCOMPARE(ReadConfigValue(kSettingsSection, QString::fromLatin1(key)), kDefaultConfigValue);
    QVERIFY(!QFileInfo::exists(SettingsFolderPath()));
}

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
    QTest::newRow("lone CR") << QByteArray("[Settings]\rX=1\rHomePage=a\r") << kSettingsSection << home << "a";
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
    QTest::newRow("double quotes") << QByteArray("[Settings]\nHomePage=\" a \"\n") << kSettingsSection << home << " a ";
    QTest::newRow("single quotes") << QByteArray("[Settings]\nHomePage='a'\n") << kSettingsSection << home << "a";
    QTest::newRow("quotes unwrapped once")
        << QByteArray("[Settings]\nHomePage=\"\"a\"\"\n") << kSettingsSection << home << "\"a\"";
    QTest::newRow("unmatched quotes kept")
        << QByteArray("[Settings]\nHomePage=\"a'\n") << kSettingsSection << home << "\"a'";
    QTest::newRow("lone quote kept") << QByteArray("[Settings]\nHomePage=\"\n") << kSettingsSection << home << "\"";
    QTest::newRow("equals in value") << QByteArray("[Settings]\nHomePage==a=b\n") << kSettingsSection << home << "=a=b";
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
    QTest::newRow("5000 characters") << QString(4000, QLatin1Char('x')) + QString(1000, QChar(0x4E2D));
    QTest::newRow("default") << "default";
}

void TestConfig::valuesReadBackAsWritten()
{
    QFETCH(QString, value);

    // Written into a new file, over another value, and back over it, with a
    // key after it that must stay readable.
    QVERIFY(WriteConfigValue(kSettingsSection, QStringLiteral("Key"), value).ok());
    QCOMPARE(ReadConfigValue(kSettingsSection, QStringLiteral("Key")), value);
    QCOMPARE(ReadBytes(ConfigPath()).count(kNewLine), 2);
    QVERIFY(WriteConfigValue(kSettingsSection, QStringLiteral("Next"), QStringLiteral("n")).ok());
    QVERIFY(WriteConfigValue(kSettingsSection, QStringLiteral("Key"), QStringLiteral("other")).ok());
    QCOMPARE(ReadConfigValue(kSettingsSection, QStringLiteral("Key")), QStringLiteral("other"));
    QVERIFY(WriteConfigValue(kSettingsSection, QStringLiteral("Key"), value).ok());
    QCOMPARE(ReadConfigValue(kSettingsSection, QStringLiteral("Key")), value);
    QCOMPARE(ReadConfigValue(kSettingsSection, QStringLiteral("Next")), QStringLiteral("n"));
    QCOMPARE(ReadBytes(ConfigPath()).count(kNewLine), 3);
}

void TestConfig::writePlacesOneLine_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("after");

    const QString key = QStringLiteral("Key");
    QTest::newRow("empty file") << QByteArray() << kSettingsSection << key << "v"
                                << "[Settings]" + kNewLine + "Key=v" + kNewLine;
    QTest::newRow("header without line break") << QByteArray("[Settings]") << kSettingsSection << key << "v"
                                               << "[Settings]" + kNewLine + "Key=v";
    QTest::newRow("header only") << QByteArray("[Settings]\n") << kSettingsSection << key << "v"
                                 << QByteArray("[Settings]\nKey=v\n");
    QTest::newRow("after the section's last key")
        << QByteArray("[Settings]\nA=1\n; note\n\n[Other]\nB=2\n") << kSettingsSection << key << "v"
        << QByteArray("[Settings]\nA=1\nKey=v\n; note\n\n[Other]\nB=2\n");
    QTest::newRow("into the first of repeated sections")
        << QByteArray("[Settings]\nA=1\n[Other]\n[SETTINGS]\nB=2\n") << kSettingsSection << key << "v"
        << QByteArray("[Settings]\nA=1\nKey=v\n[Other]\n[SETTINGS]\nB=2\n");
    QTest::newRow("last line without line break")
        << QByteArray("[Settings]\nA=1") << kSettingsSection << key << "v" << QByteArray("[Settings]\nA=1\nKey=v");
    QTest::newRow("new section after unterminated line") << QByteArray("[Other]\nA=1") << kSettingsSection << key << "v"
                                                         << QByteArray("[Other]\nA=1\n[Settings]\nKey=v\n");
    QTest::newRow("new section, CRLF file") << QByteArray("[Other]\r\nA=1\r\n") << kSettingsSection << key << "v"
                                            << QByteArray("[Other]\r\nA=1\r\n[Settings]\r\nKey=v\r\n");
    QTest::newRow("CR file") << QByteArray("[Settings]\rA=1\r") << kSettingsSection << key << "v"
                             << QByteArray("[Settings]\rA=1\rKey=v\r");
    QTest::newRow("key before any section is not the key")
        << QByteArray("Key=orphan\n[Settings]\n") << kSettingsSection << key << "v"
        << QByteArray("Key=orphan\n[Settings]\nKey=v\n");
    QTest::newRow("first of repeated keys, spelling and indent kept")
        << QByteArray("[Settings]\n\tkey = old \nKEY=second\n") << kSettingsSection << key << "v"
        << QByteArray("[Settings]\n\tkey = v\nKEY=second\n");
    QTest::newRow("key in a repeated section")
        << QByteArray("[Settings]\nA=1\n[settings]\nKey=old\n") << kSettingsSection << key << "v"
        << QByteArray("[Settings]\nA=1\n[settings]\nKey=v\n");
    QTest::newRow("blanks quoted") << QByteArray("[Settings]\nKey=old\n") << kSettingsSection << key << " a "
                                   << QByteArray("[Settings]\nKey=\" a \"\n");
    QTest::newRow("quotes quoted") << QByteArray("[Settings]\nKey=old\n") << kSettingsSection << key << "\"a\""
                                   << QByteArray("[Settings]\nKey=\"\"a\"\"\n");
    QTest::newRow("empty value") << QByteArray("[Settings]\nKey=old\n") << kSettingsSection << key << ""
                                 << QByteArray("[Settings]\nKey=\n");
}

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

    QTest::newRow("existing key") << kSettingsSection << "HomePage"
                                  << "https://new.example/"
                                  << QByteArray(kHandEdited)
                                         .replace("\thomepage = https://old.example/ \r\n",
                                             "\thomepage = https://new.example/\r\n");
    QTest::newRow("new key") << kSettingsSection << "SearchEngine"
                             << "https://s.example/?q="
                             << QByteArray(kHandEdited)
                                    .replace("Bad=\xff\xfe\xc3(\r\n",
                                        "Bad=\xff\xfe\xc3(\r\n"
                                        "SearchEngine=https://s.example/?q=\r\n");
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
    QCOMPARE(ReadConfigValue(kSettingsSection, QStringLiteral("HomePage")), QStringLiteral("https://old.example/"));
    const IniWriteResult result = WriteConfigValue(section, key, value);
    QVERIFY2(result.ok(), qPrintable(result.error));
    QCOMPARE(ReadBytes(ConfigPath()), expected);
    QCOMPARE(ReadConfigValue(section, key), value);
}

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

    auto encode = [encoding](const QString &text) {
        QStringEncoder encoder(static_cast<QStringConverter::Encoding>(encoding));
        return QByteArray(encoder.encode(text));
    };
    QVERIFY(WriteBytes(ConfigPath(), bom + encode(QStringLiteral("[Settings]\r\nHomePage=主页\r\nOther=x\r\n"))));
    QCOMPARE(ReadConfigValue(kSettingsSection, QStringLiteral("HomePage")), QStringLiteral("主页"));

    QVERIFY(WriteConfigValue(kSettingsSection, QStringLiteral("HomePage"), QStringLiteral("新主页")).ok());
    QVERIFY(WriteConfigValue(kSettingsSection, QStringLiteral("SearchEngine"), QStringLiteral(" 搜索 ")).ok());
    QCOMPARE(ReadBytes(ConfigPath()),
        bom + encode(QStringLiteral("[Settings]\r\nHomePage=新主页\r\nOther=x\r\nSearchEngine=\" 搜索 \"\r\n")));
    QCOMPARE(ReadConfigValue(kSettingsSection, QStringLiteral("HomePage")), QStringLiteral("新主页"));
    QCOMPARE(ReadConfigValue(kSettingsSection, QStringLiteral("SearchEngine")), QStringLiteral(" 搜索 "));
    QCOMPARE(ReadConfigValue(kSettingsSection, QStringLiteral("Other")), QStringLiteral("x"));
}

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
    QTest::newRow("blank after key") << kSettingsSection << "HomePage "
                                     << "v";
    QTest::newRow("key like a comment") << kSettingsSection << ";HomePage"
                                        << "v";
    QTest::newRow("key like a section") << kSettingsSection << "[HomePage"
                                        << "v";
    QTest::newRow("empty section") << "" << key << "v";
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
    QVERIFY2(result.error.contains(ConfigPath()), qPrintable(result.error));
    QCOMPARE(ReadBytes(ConfigPath()), before);
}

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
    const QString readOnly = folder ? SettingsFolderPath() : ConfigPath();
    const auto readAndExecute
        = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
    QVERIFY(QFile::setPermissions(
        readOnly, folder ? readAndExecute : QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    const QStringList entries = FolderEntries(SettingsFolderPath());

    const IniWriteResult result = WriteConfigValue(kSettingsSection, QStringLiteral("HomePage"), QStringLiteral("new"));
    QVERIFY(!result.ok());
    QVERIFY2(result.error.contains(ConfigPath()) && result.error.contains(reason), qPrintable(result.error));
    QCOMPARE(ReadBytes(ConfigPath()), before);
    QCOMPARE(FolderEntries(SettingsFolderPath()), entries);
}

void TestConfig::writeCreatesSettingsFolder()
{
    PointSettingsAt(m_home->path() + QStringLiteral("/not/yet"));
    QVERIFY(!QFileInfo::exists(SettingsFolderPath()));
    const IniWriteResult result
        = WriteConfigValue(kSettingsSection, QStringLiteral("SetupWizard"), QStringLiteral("false"));
    QVERIFY2(result.ok(), qPrintable(result.error));
    QCOMPARE(ReadBytes(ConfigPath()), "[Settings]" + kNewLine + "SetupWizard=false" + kNewLine);
    QCOMPARE(FolderEntries(SettingsFolderPath()), QStringList { QStringLiteral("config.ini") });
}

void TestConfig::writeFailsWhenFolderCannotBeMade()
{
    // A file stands where a folder of the path should be.
    QVERIFY(WriteBytes(m_home->path() + QStringLiteral("/Corvane"), "not a folder"));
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

    QByteArray binary(256 * 1024, Qt::Uninitialized);
    QRandomGenerator random(20240601);
    random.fillRange(reinterpret_cast<quint32 *>(binary.data()), binary.size() / 4);
    QVERIFY(binary.contains('\0'));
    QTest::newRow("binary with NULs") << binary << QString();

    QByteArray large = "[Big]\n";
    for (int i = 0; large.size() < 10 * 1024 * 1024; ++i)
        large += "key" + QByteArray::number(i) + "=a value of a moderate length, like an address\n";
    QTest::newRow("10 MB") << large + "[Settings]\nHomePage=old\n"
                           << "old";

    QTest::newRow("1 MB line") << "[Settings]\nBig=" + QByteArray(1024 * 1024, 'x') + "\nHomePage=old\n"
                               << "old";
    QTest::newRow("invalid UTF-8") << QByteArray("\xc3(\n[Settings]\xff\nHomePage=\xc3\x28\xa0\xa1\xf0\x28\x8c\n")
                                   << QString();
    QTest::newRow("NULs in lines") << Bytes("[Settings]\0\nHome\0Page=1\nHomePage=o\0ld\n")
                                   << QString::fromLatin1("o\0ld", 4);
}

void TestConfig::damagedFiles()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, expected);

    QVERIFY(WriteBytes(ConfigPath(), content));
    const QString read = ReadConfigValue(kSettingsSection, QStringLiteral("HomePage"));
    if (!expected.isNull())
        QCOMPARE(read, expected);

    const IniWriteResult result = WriteConfigValue(kSettingsSection, QStringLiteral("HomePage"), QStringLiteral("new"));
    QVERIFY2(result.ok(), qPrintable(result.error));
    QCOMPARE(ReadConfigValue(kSettingsSection, QStringLiteral("HomePage")), QStringLiteral("new"));
    const auto [removed, inserted] = Difference(content, ReadBytes(ConfigPath()));
    QVERIFY2(removed.size() < 32 && inserted.size() < 32,
        (removed.toPercentEncoding() + " / " + inserted.toPercentEncoding()).constData());
}

void TestConfig::concurrentWritersLoseNothing()
{
    constexpr int kKeysEach = 200;
    const QStringList prefixes = { QStringLiteral("A"), QStringLiteral("B") };
    std::vector<std::unique_ptr<QProcess>> writers;
    for (const QString &prefix : prefixes) {
        auto writer = std::make_unique<QProcess>();
        writer->setProcessChannelMode(QProcess::ForwardedChannels);
        writer->start(QCoreApplication::applicationFilePath(),
            { QString::fromLatin1(kWriteKeysSwitch), prefix, QString::number(kKeysEach) });
        QVERIFY(writer->waitForStarted());
        writers.push_back(std::move(writer));
    }
    for (const auto &writer : writers) {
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

void TestConfig::fullDiskLeavesFileAlone()
{
#ifdef Q_OS_LINUX
    const QString mountPoint = m_home->path() + QStringLiteral("/tiny");
    QVERIFY(QDir().mkpath(mountPoint));
    QProcess mount;
    mount.start(QStringLiteral("mount"), { "-t", "tmpfs", "-o", "size=64k", "tmpfs", mountPoint });
    if (!mount.waitForFinished() || mount.exitStatus() != QProcess::NormalExit || mount.exitCode() != 0)
        QSKIP("cannot mount a small file system here");
    m_mountPoint = mountPoint;
    PointSettingsAt(mountPoint);

    QVERIFY(WriteConfigValue(kSettingsSection, QStringLiteral("HomePage"), QStringLiteral("old")).ok());
    const QByteArray before = ReadBytes(ConfigPath());
    const IniWriteResult result
        = WriteConfigValue(kSettingsSection, QStringLiteral("HomePage"), QString(200 * 1024, QLatin1Char('x')));
    QVERIFY(!result.ok());
    QVERIFY2(result.error.contains(ConfigPath()) && result.error.contains(QStringLiteral("磁盘已满")),
        qPrintable(result.error));
    QCOMPARE(ReadBytes(ConfigPath()), before);
    QCOMPARE(FolderEntries(SettingsFolderPath()), QStringList { QStringLiteral("config.ini") });
#else
    QSKIP("needs a small file system made on the spot");
#endif
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc == 4 && qstrcmp(argv[1], kWriteKeysSwitch) == 0)
        return WriteKeys(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toInt());
    TestConfig test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_config.moc"
