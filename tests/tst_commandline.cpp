// The command line as a user types it, including addresses with dashes.
#include "app/CommandLine.h"
#include "app/EngineSwitches.h"

#include <QTest>

// Runs without a GUI. The test checks three things: how ParseCommandLine reads the whole argument
// text, how ArgumentText joins the words the shell split, and how ArgumentsWithEngineSwitches adds
// an engine switch either to the arguments or to an environment variable.
class TestCommandLine : public QObject {
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
    void argumentTextJoinsWithBlanks();
    void engineSwitches_data();
    void engineSwitches();
};

// The columns are the text, the expected address option, the count of hand-off switches, and the
// help and version flags. The rows fix the rules: option names are case-sensitive and start with a
// dash; a value starts after exactly one blank; a value runs up to the next blank that is followed
// by a dash.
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
    // Only one blank separates a name from its value. With two blanks, the second one becomes the
    // first character of the value.
    QTest::newRow("two blanks keep a leading blank") << "-url  a.example"
                                                     << " a.example" << 0 << false << false;
    QTest::newRow("no value") << "-url"
                              << "" << 0 << false << false;
    // Names are matched case-sensitively, so -URL is an unknown option and the address stays
    // empty.
    QTest::newRow("name in other case") << "-URL a.example"
                                        << "" << 0 << false << false;
    // Only a dash starts an option; a slash does not.
    QTest::newRow("slash is no option") << "/url a.example"
                                        << "" << 0 << false << false;
    QTest::newRow("no dash before the name") << "url a.example"
                                             << "" << 0 << false << false;
    // Words before the first option are dropped. The address is taken only from the text after
    // -url.
    QTest::newRow("text before the first option is ignored") << "junk words -url a.example"
                                                             << "a.example" << 0 << false << false;
    // Each -url overwrites the previous one, so the last one given wins.
    QTest::newRow("later url wins") << "-url a.example -url b.example"
                                    << "b.example" << 0 << false << false;
    // No unquoting is done: the quote characters become part of the address.
    QTest::newRow("quotes stay in the value") << "-url \"a.example\""
                                              << "\"a.example\"" << 0 << false << false;
    QTest::newRow("Chinese address") << "-url https://例子.中国/路径"
                                     << "https://例子.中国/路径" << 0 << false << false;
    QTest::newRow("hand-off switch") << "-NewWindowFromTemp"
                                     << "" << 1 << false << false;
    // Each hand-off switch is counted, so this row gives 2. The address keeps the blank that comes
    // before the second switch.
    QTest::newRow("hand-off switch twice with url") << "-NewWindowFromTemp -url a.example -NewWindowFromTemp"
                                                    << "a.example " << 2 << false << false;
    // The hand-off switch is matched case-sensitively as well, so the lowercase spelling counts 0.
    QTest::newRow("hand-off switch in other case") << "-newwindowfromtemp"
                                                   << "" << 0 << false << false;
    QTest::newRow("help") << "--help"
                          << "" << 0 << true << false;
    QTest::newRow("version") << "--version"
                             << "" << 0 << false << true;
    // Help takes two dashes. The single-dash form is just another unknown option.
    QTest::newRow("single-dash help is unknown") << "-help"
                                                 << "" << 0 << false << false;
    // Because a blank followed by a dash always ends a value, "--help" is read as an option here.
    // -url is left with no value, and help is shown.
    QTest::newRow("an option after a blank is read even where a value was meant") << "-url --help"
                                                                                  << "" << 0 << true << false;
    // A dash followed by a blank forms an option with an empty name. That name matches nothing, so
    // the text after it is not taken as an address.
    QTest::newRow("empty option name") << "- a.example"
                                       << "" << 0 << false << false;
}

// Each QTEST compares one field of the parsed options against the column of the same name in the
// current row.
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
    // The blank inside "x y" survives because no dash follows it, so joining and parsing again
    // give back the original value.
    QCOMPARE(ParseCommandLine(text).addressOption, QStringLiteral("https://a-b.example/x y"));
}

void TestCommandLine::engineSwitches_data()
{
    // The variable's value, or unset; the arguments given; what the
    // application object is made with; the variable afterwards.
    QTest::addColumn<QByteArray>("variable");
    QTest::addColumn<QByteArrayList>("arguments");
    QTest::addColumn<QByteArrayList>("expectedArguments");
    QTest::addColumn<QByteArray>("expectedVariable");

    // A null array means the variable is unset. QByteArray("") is empty but not null, and the "set
    // but empty" row relies on that difference.
    const QByteArray unset; // null: not set at all
    // When the arguments have no "--webEngineArgs" marker, the marker is appended and then the
    // switch.
    QTest::newRow("after the marker") << unset << QByteArrayList { "lumbra", "-url", "a.example" }
                                      << QByteArrayList { "lumbra", "-url", "a.example", "--webEngineArgs",
                                             "--process-per-site" }
                                      << unset;
    // When the marker is already present, the switch goes after the user's own engine arguments
    // and no second marker is added.
    QTest::newRow("after the user's own engine arguments")
        << unset << QByteArrayList { "lumbra", "--webEngineArgs", "--lang=en" }
        << QByteArrayList { "lumbra", "--webEngineArgs", "--lang=en", "--process-per-site" } << unset;
    // A switch that is already among the arguments is not added again.
    QTest::newRow("not twice in the arguments")
        << unset << QByteArrayList { "lumbra", "--webEngineArgs", "--process-per-site" }
        << QByteArrayList { "lumbra", "--webEngineArgs", "--process-per-site" } << unset;
    // When the variable is set, the arguments are returned unchanged and the switch is appended to
    // the variable after a blank.
    QTest::newRow("added to the variable, which the engine reads alone")
        << QByteArray("--disable-gpu --disable-dev-shm-usage") << QByteArrayList { "lumbra", "-NewWindowFromTemp" }
        << QByteArrayList { "lumbra", "-NewWindowFromTemp" }
        << QByteArray("--disable-gpu --disable-dev-shm-usage --process-per-site");
    // A set but empty variable receives just the switch, with no leading blank.
    QTest::newRow("set but empty") << QByteArray("") << QByteArrayList { "lumbra" } << QByteArrayList { "lumbra" }
                                   << QByteArray("--process-per-site");
    // A started process inherits the variable of the one that started it.
    QTest::newRow("not twice in the variable")
        << QByteArray("--process-per-site --disable-gpu") << QByteArrayList { "lumbra" } << QByteArrayList { "lumbra" }
        << QByteArray("--process-per-site --disable-gpu");
}

// Saves whether the variable was set and what it held, installs the row's state, calls the
// function, and records the result. Then it restores the variable before any QTEST or QCOMPARE,
// because a failed comparison returns from the function at once. Restoring afterwards would leave
// the row's value in place for later rows.
void TestCommandLine::engineSwitches()
{
    QFETCH(QByteArray, variable);
    QFETCH(QByteArrayList, arguments);
    const char *const name = "QTWEBENGINE_CHROMIUM_FLAGS";
    // Whether the variable is set is recorded apart from its value, because qgetenv gives an empty
    // array both for an unset variable and for one set to empty.
    const bool wasSet = qEnvironmentVariableIsSet(name);
    const QByteArray before = qgetenv(name);
    if (variable.isNull())
        qunsetenv(name);
    else
        qputenv(name, variable);

    const QByteArrayList result = ArgumentsWithEngineSwitches(arguments);
    const bool isSet = qEnvironmentVariableIsSet(name);
    const QByteArray after = qgetenv(name);
    // Restores the state the process had before this row, including leaving the variable unset
    // when it started unset.
    if (wasSet)
        qputenv(name, before);
    else
        qunsetenv(name);

    QTEST(result, "expectedArguments");
    QFETCH(QByteArray, expectedVariable);
    // A null expected value means the call must leave the variable unset; otherwise its text must
    // match exactly.
    QCOMPARE(isSet, !expectedVariable.isNull());
    if (isSet)
        QCOMPARE(after, expectedVariable);
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
