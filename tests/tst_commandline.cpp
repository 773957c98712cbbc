// The command line as a user types it, including addresses with dashes.
#include "app/CommandLine.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestCommandLine : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void parse_data();
    void parse();
    void argumentTextJoinsWithBlanks();
    void singleAddress_data();
    void singleAddress();

private:
    // Holds "my -page.html" and "sub dir/页面.html", the local files of the
    // single-address cases.
    QTemporaryDir m_folder { QDir::tempPath() + QStringLiteral("/tst_commandline-XXXXXX") };
};

void TestCommandLine::initTestCase()
{
    QVERIFY(m_folder.isValid());
    QVERIFY(QDir(m_folder.path()).mkpath(QStringLiteral("sub dir")));
    for (const QString &name : { QStringLiteral("my -page.html"), QStringLiteral("sub dir/页面.html") }) {
        QFile file(m_folder.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
}

void TestCommandLine::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("newWindowFromTemp");
    QTest::addColumn<bool>("help");
    QTest::addColumn<bool>("version");

    QTest::newRow("empty") << ""
                           << "" << 0 << false << false;
    QTest::newRow("plain address") << "-url https://example.org/"
                                   << "https://example.org/" << 0 << false << false;
    QTest::newRow("dashes inside the address stay") << "-url https://a-b.example/x-y"
                                                    << "https://a-b.example/x-y" << 0 << false << false;
    QTest::newRow("dash after a blank starts the next option") << "-url https://a.example -bogus"
                                                               << "https://a.example " << 0 << false << false;
    QTest::newRow("two blanks keep a leading blank") << "-url  a.example"
                                                     << " a.example" << 0 << false << false;
    QTest::newRow("no value") << "-url"
                              << "" << 0 << false << false;
    QTest::newRow("name in other case") << "-URL a.example"
                                        << "" << 0 << false << false;
    QTest::newRow("slash is no option") << "/url a.example"
                                        << "" << 0 << false << false;
    QTest::newRow("no dash before the name") << "url a.example"
                                             << "" << 0 << false << false;
    QTest::newRow("text before the first option is ignored") << "junk words -url a.example"
                                                             << "a.example" << 0 << false << false;
    QTest::newRow("later url wins") << "-url a.example -url b.example"
                                    << "b.example" << 0 << false << false;
    QTest::newRow("quotes stay in the value") << "-url \"a.example\""
                                              << "\"a.example\"" << 0 << false << false;
    QTest::newRow("Chinese address") << "-url https://例子.中国/路径"
                                     << "https://例子.中国/路径" << 0 << false << false;
    QTest::newRow("hand-off switch") << "-NewWindowFromTemp"
                                     << "" << 1 << false << false;
    QTest::newRow("hand-off switch twice with url") << "-NewWindowFromTemp -url a.example -NewWindowFromTemp"
                                                    << "a.example " << 2 << false << false;
    QTest::newRow("hand-off switch in other case") << "-newwindowfromtemp"
                                                   << "" << 0 << false << false;
    QTest::newRow("help") << "--help"
                          << "" << 0 << true << false;
    QTest::newRow("version") << "--version"
                             << "" << 0 << false << true;
    QTest::newRow("single-dash help is unknown") << "-help"
                                                 << "" << 0 << false << false;
    QTest::newRow("an option after a blank is read even where a value was meant") << "-url --help"
                                                                                  << "" << 0 << true << false;
    QTest::newRow("empty option name") << "- a.example"
                                       << "" << 0 << false << false;
}

void TestCommandLine::parse()
{
    QFETCH(QString, text);
    const CommandLineOptions options = ParseCommandLine(text);
    QTEST(options.addressOption, "address");
    QTEST(options.newWindowFromTempCount, "newWindowFromTemp");
    QTEST(options.showHelp, "help");
    QTEST(options.showVersion, "version");
}

void TestCommandLine::argumentTextJoinsWithBlanks()
{
    // The shell has already split what the user typed; joining the words
    // again gives the text the options are read from.
    const QString text = ArgumentText({ QStringLiteral("-url"), QStringLiteral("https://a-b.example/x y") });
    QCOMPARE(ParseCommandLine(text).addressOption, QStringLiteral("https://a-b.example/x y"));
}

void TestCommandLine::singleAddress_data()
{
    // %DIR% stands for the folder with the local files, which is also the
    // folder the program is started in.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("help");

    QTest::newRow("an address") << QStringList { "https://a-b.example/x-y?q=1" } << "https://a-b.example/x-y?q=1"
                                << false;
    QTest::newRow("an address without a scheme") << QStringList { "example.org" } << "example.org" << false;
    QTest::newRow("blanks in an address cannot start an option")
        << QStringList { "https://a.example/x -url b.example" } << "https://a.example/x%20-url%20b.example" << false;
    QTest::newRow("blanks around an address are dropped")
        << QStringList { " https://a.example/ " } << "https://a.example/" << false;
    QTest::newRow("a file: address") << QStringList { "file:///tmp/a -b.html" } << "file:///tmp/a%20-b.html" << false;
    QTest::newRow("an absolute path with blanks as one argument")
        << QStringList { "%DIR%/my -page.html" } << "file://%DIR%/my%20-page.html" << false;
    QTest::newRow("an absolute path is cleaned")
        << QStringList { "%DIR%/sub dir/../my -page.html" } << "file://%DIR%/my%20-page.html" << false;
    QTest::newRow("a relative path is resolved where the program was started")
        << QStringList { "sub dir/页面.html" } << "file://%DIR%/sub%20dir/%E9%A1%B5%E9%9D%A2.html" << false;
    QTest::newRow("a relative name that is no file stays an address")
        << QStringList { "missing.html" } << "missing.html" << false;
    QTest::newRow("an option-like argument is an option") << QStringList { "-bogus" } << "" << false;
    QTest::newRow("help alone is help") << QStringList { "--help" } << "" << true;
    QTest::newRow("an empty argument") << QStringList { "" } << "" << false;
    QTest::newRow("two addresses are no single address")
        << QStringList { "https://a.example/", "https://b.example/" } << "" << false;
    QTest::newRow("-url still works") << QStringList { "-url", "https://a.example/" } << "https://a.example/" << false;
    QTest::newRow("-url keeps its value as typed") << QStringList { "-url", "my -page.html" } << "my " << false;
    QTest::newRow("one argument holding -url and its value reads as before")
        << QStringList { "-url https://a.example/" } << "https://a.example/" << false;
}

void TestCommandLine::singleAddress()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, address);
    const QString folder = m_folder.path();
    for (QString &argument : arguments)
        argument.replace(QLatin1String("%DIR%"), folder);
    address.replace(QLatin1String("%DIR%"), folder);

    const CommandLineOptions options = ParseCommandLine(ArgumentText(arguments, folder));
    QCOMPARE(options.addressOption, address);
    QTEST(options.showHelp, "help");
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
