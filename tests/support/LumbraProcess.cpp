#include "support/LumbraProcess.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <functional>

#ifdef Q_OS_UNIX
#include <signal.h>
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <sys/prctl.h>
#endif

#ifndef LUMBRA_EXECUTABLE
#error "LUMBRA_EXECUTABLE must name the program under test"
#endif

namespace {

// Every process started from a CLumbraProcess inherits this variable; it is
// how the leftovers are found, whatever process group or session they made.
const QString kMarkerName = QStringLiteral("LUMBRA_TEST_RUN");

QString ProgramPath()
{
    return QStringLiteral(LUMBRA_EXECUTABLE);
}

// Waits for predicate while the test's event loop keeps running, or blocks
// when there is no event loop to run.
bool WaitUntil(const std::function<bool()> &predicate, int timeoutMs)
{
    if (QCoreApplication::instance())
        return QTest::qWaitFor(predicate, timeoutMs);
    QDeadlineTimer deadline(timeoutMs);
    while (!predicate()) {
        if (deadline.hasExpired())
            return false;
        QTest::qSleep(20);
    }
    return true;
}

struct CProcessInfo {
    qint64 pid = 0;
    qint64 group = 0;
};

// The live (not zombie) processes whose environment carries marker.
QList<CProcessInfo> FindMarkedProcesses(const QString &marker)
{
    QList<CProcessInfo> found;
#ifdef Q_OS_LINUX
    const QByteArray wanted = (kMarkerName + QLatin1Char('=') + marker).toUtf8();
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (!isPid)
            continue;
        QFile environFile(QStringLiteral("/proc/%1/environ").arg(pid));
        if (!environFile.open(QIODevice::ReadOnly))
            continue;
        if (!environFile.readAll().split('\0').contains(wanted))
            continue;
        QFile statFile(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!statFile.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid pgrp ..."; the name may hold spaces and ')'.
        const QByteArray stat = statFile.readAll();
        const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        if (fields.size() < 3 || fields[0] == "Z" || fields[0] == "X")
            continue;
        found.append({ pid, fields[2].toLongLong() });
    }
#else
    Q_UNUSED(marker);
#endif
    return found;
}

void SignalAll(const QList<qint64> &pids, bool kill)
{
#ifdef Q_OS_UNIX
    for (const qint64 pid : pids)
        ::kill(pid_t(pid), kill ? SIGKILL : SIGTERM);
#else
    Q_UNUSED(pids);
    Q_UNUSED(kill);
#endif
}

// Ends the processes that lister returns: politely first, then for good.
void EndProcesses(const std::function<QList<qint64>()> &lister, int timeoutMs)
{
    const QList<qint64> pids = lister();
    if (pids.isEmpty())
        return;
    SignalAll(pids, false);
    if (WaitUntil([&] { return lister().isEmpty(); }, timeoutMs))
        return;
    SignalAll(lister(), true);
    if (WaitUntil([&] { return lister().isEmpty(); }, 5000))
        return;
    QStringList left;
    for (const qint64 pid : lister())
        left.append(QString::number(pid));
    qWarning("CLumbraProcess: processes %s would not end", qPrintable(left.join(u' ')));
}

bool IsProgram(const QString &path)
{
    const QString program = QFileInfo(ProgramPath()).canonicalFilePath();
    return !program.isEmpty() && QFileInfo(path).canonicalFilePath() == program;
}

} // namespace

CLumbraProcess::CLumbraProcess(QObject *parent)
    : QObject(parent)
    , m_homes(std::make_shared<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/lumbra-test-XXXXXX")))
    , m_marker(QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    if (m_homes->isValid()) {
        for (const QString &path : { configHome(), dataHome(), cacheHome(), homeDir(), runtimeDir() })
            QDir().mkpath(path);
        // Qt and others refuse a runtime folder that others may enter.
        QFile::setPermissions(runtimeDir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
#ifdef Q_OS_UNIX
    // A group of its own, so that stop() can find the engine's helpers; and
    // should the test itself die, the program goes with it.
    m_process.setChildProcessModifier([] {
        ::setpgid(0, 0);
#ifdef Q_OS_LINUX
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
#endif
    });
#endif
}

CLumbraProcess::~CLumbraProcess()
{
    stopAll();
}

bool CLumbraProcess::isValid() const
{
    return m_homes->isValid();
}

QString CLumbraProcess::rootDir() const
{
    return m_homes->path();
}

QString CLumbraProcess::configHome() const
{
    return rootDir() + QStringLiteral("/config");
}

QString CLumbraProcess::dataHome() const
{
    return rootDir() + QStringLiteral("/data");
}

QString CLumbraProcess::cacheHome() const
{
    return rootDir() + QStringLiteral("/cache");
}

QString CLumbraProcess::homeDir() const
{
    return rootDir() + QStringLiteral("/home");
}

QString CLumbraProcess::runtimeDir() const
{
    return rootDir() + QStringLiteral("/runtime");
}

QString CLumbraProcess::settingsFolder() const
{
    return configHome() + QStringLiteral("/Corvane/Lumbra");
}

QString CLumbraProcess::configFile() const
{
    return settingsFolder() + QStringLiteral("/config.ini");
}

void CLumbraProcess::setHomesFrom(const CLumbraProcess &other)
{
    if (isRunning()) {
        qWarning("CLumbraProcess::setHomesFrom: the program is running; folders unchanged");
        return;
    }
    m_homes = other.m_homes;
}

void CLumbraProcess::prependToPath(const QString &dir)
{
    m_pathPrefix.prepend(QDir::toNativeSeparators(dir));
}

void CLumbraProcess::setEnvironmentVariable(const QString &name, const QString &value)
{
    m_extraEnvironment.append({ name, value });
}

void CLumbraProcess::unsetEnvironmentVariable(const QString &name)
{
    m_extraEnvironment.append({ name, std::nullopt });
}

QProcessEnvironment CLumbraProcess::environment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dataHome());
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), cacheHome());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir());
    environment.insert(QStringLiteral("HOME"), homeDir());
    // QTWEBENGINE_* come from the test's own environment, as the test runner set them.
    if (environment.value(QStringLiteral("QT_QPA_PLATFORM")).isEmpty())
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    if (!m_pathPrefix.isEmpty()) {
        QStringList path = m_pathPrefix;
        const QString systemPath = environment.value(QStringLiteral("PATH"));
        if (!systemPath.isEmpty())
            path.append(systemPath);
        environment.insert(QStringLiteral("PATH"), path.join(QDir::listSeparator()));
    }
    environment.insert(kMarkerName, m_marker);
    for (const auto &variable : m_extraEnvironment) {
        if (variable.second)
            environment.insert(variable.first, *variable.second);
        else
            environment.remove(variable.first);
    }
    return environment;
}

void CLumbraProcess::setProgram(const QString &program)
{
    m_program = program;
}

QString CLumbraProcess::OutputPath() const
{
    return rootDir() + QStringLiteral("/output-") + m_marker + QStringLiteral(".log");
}

bool CLumbraProcess::start(const QStringList &arguments)
{
    if (isRunning()) {
        qWarning("CLumbraProcess::start: already running");
        return false;
    }
    if (!isValid()) {
        qWarning("CLumbraProcess::start: no temporary folder: %s", qPrintable(m_homes->errorString()));
        return false;
    }
    // A file rather than a pipe: the program never blocks on a full pipe while
    // the test is busy, and what it printed stays readable after it exited.
    QFile::remove(OutputPath());
    m_process.setStandardOutputFile(OutputPath(), QIODevice::Append);
    m_process.setStandardErrorFile(OutputPath(), QIODevice::Append);
    m_process.setProcessEnvironment(environment());
    const QString program = m_program.isEmpty() ? ProgramPath() : m_program;
    m_process.setProgram(program);
    m_process.setArguments(arguments);
    m_groupId = 0;
    m_process.start();
    m_started = m_process.waitForStarted(30000);
    if (!m_started) {
        QFile log(OutputPath());
        if (log.open(QIODevice::Append))
            log.write(
                "CLumbraProcess: could not start " + program.toUtf8() + ": " + m_process.errorString().toUtf8() + '\n');
        return false;
    }
    m_groupId = m_process.processId();
    return true;
}

bool CLumbraProcess::isRunning() const
{
    return m_process.state() != QProcess::NotRunning;
}

qint64 CLumbraProcess::processId() const
{
    return m_process.processId();
}

bool CLumbraProcess::waitForExit(int timeoutMs)
{
    if (!m_started)
        return false;
    return WaitUntil([this] { return !isRunning(); }, timeoutMs);
}

int CLumbraProcess::exitCode() const
{
    return m_process.exitCode();
}

QProcess::ExitStatus CLumbraProcess::exitStatus() const
{
    return m_process.exitStatus();
}

QByteArray CLumbraProcess::output() const
{
    QFile log(OutputPath());
    if (!log.open(QIODevice::ReadOnly))
        return QByteArray();
    return log.readAll();
}

void CLumbraProcess::terminate()
{
    if (isRunning())
        m_process.terminate();
}

void CLumbraProcess::stop(int timeoutMs)
{
    if (isRunning()) {
        m_process.terminate();
        if (!WaitUntil([this] { return !isRunning(); }, timeoutMs)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    // Helpers normally go with their parent; those that linger are ended.
    if (m_groupId != 0) {
        const qint64 group = m_groupId;
        const QString marker = m_marker;
        EndProcesses(
            [group, marker] {
                QList<qint64> pids;
                for (const CProcessInfo &process : FindMarkedProcesses(marker)) {
                    if (process.group == group)
                        pids.append(process.pid);
                }
                return pids;
            },
            timeoutMs);
    }
}

void CLumbraProcess::stopAll(int timeoutMs)
{
    stop(timeoutMs);
    EndProcesses([this] { return descendantProcesses(); }, timeoutMs);
}

QList<qint64> CLumbraProcess::descendantProcesses() const
{
    QList<qint64> pids;
    for (const CProcessInfo &process : FindMarkedProcesses(m_marker))
        pids.append(process.pid);
    return pids;
}

QList<qint64> CLumbraProcess::runningInstances() const
{
    QList<qint64> pids;
#ifdef Q_OS_LINUX
    for (const qint64 pid : descendantProcesses()) {
        if (IsProgram(QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget())) {
            pids.append(pid);
            continue;
        }
        // A program that is a script runs as its interpreter, the script
        // being the interpreter's first argument.
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (!cmdline.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> argv = cmdline.readAll().split('\0');
        if (argv.size() > 1 && IsProgram(QString::fromLocal8Bit(argv[1])))
            pids.append(pid);
    }
#endif
    return pids;
}

bool CLumbraProcess::writeRecordingStandIn(const QString &dir, const QString &name, const QString &logPath)
{
    if (!QDir().mkpath(dir))
        return false;
    QString quotedLog = logPath;
    quotedLog.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    // One write per call, so that calls made at the same time do not mix.
    const QString script = QStringLiteral("#!/bin/sh\n"
                                          "# Records its arguments, separated by tabs, as one line of the log.\n"
                                          "line=''\n"
                                          "sep=''\n"
                                          "for arg in \"$@\"; do\n"
                                          "    line=\"$line$sep$arg\"\n"
                                          "    sep='\t'\n"
                                          "done\n"
                                          "printf '%s\\n' \"$line\" >> '%1'\n"
                                          "exit 0\n")
                               .arg(quotedLog);
    QFile file(dir + QLatin1Char('/') + name);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    if (file.write(script.toUtf8()) < 0)
        return false;
    file.close();
    return file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
        | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
}

QList<QStringList> CLumbraProcess::readRecordedCalls(const QString &logPath)
{
    QList<QStringList> calls;
    QFile log(logPath);
    if (!log.open(QIODevice::ReadOnly))
        return calls;
    const QList<QByteArray> lines = log.readAll().split('\n');
    // The last line ends with a newline, which leaves an empty piece after it.
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        if (lines[i].isEmpty())
            calls.append(QStringList());
        else
            calls.append(QString::fromUtf8(lines[i]).split(QLatin1Char('\t')));
    }
    return calls;
}

QString CLumbraProcess::writeMarkedLauncher() const
{
    const QString path = rootDir() + QStringLiteral("/lumbra-marked");
    QFile script(path);
    if (!script.open(QIODevice::WriteOnly))
        return QString();
    script.write(QStringLiteral("#!/bin/sh\nexport %1='%2'\nexec '%3' \"$@\"\n")
                     .arg(kMarkerName, m_marker, QStringLiteral(LUMBRA_EXECUTABLE))
                     .toUtf8());
    script.close();
    if (!script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return QString();
    return path;
}
