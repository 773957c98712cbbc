// Runs the built lumbra program for end-to-end tests, in private settings,
// data and cache folders, and makes sure nothing of it outlives the test.
#pragma once

#include <QList>
#include <QObject>
#include <QPair>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QTemporaryDir;

class CLumbraProcess : public QObject {
    Q_OBJECT

public:
    explicit CLumbraProcess(QObject *parent = nullptr);
    // Stops the program and every process started from it (see stopAll()).
    ~CLumbraProcess() override;

    // False when the temporary folders could not be made.
    bool isValid() const;

    // The child's XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME; its HOME and
    // XDG_RUNTIME_DIR are private folders beside them, so nothing reaches the
    // real user's folders.
    QString configHome() const;
    QString dataHome() const;
    QString cacheHome() const;
    QString homeDir() const;
    QString runtimeDir() const;
    // The folder that holds all of the above; tests may keep their own files here.
    QString rootDir() const;
    // configHome() + "/Corvane/Lumbra" and the config.ini in it.
    QString settingsFolder() const;
    QString configFile() const;

    // Uses the same folders as other, as a second window of the same user
    // would. The folders live as long as either object. Only while not running.
    void setHomesFrom(const CLumbraProcess &other);

    // dir goes first on the child's PATH (later calls go before earlier ones).
    void prependToPath(const QString &dir);
    // Applied last, so they override everything set here, the XDG folders too.
    void setEnvironmentVariable(const QString &name, const QString &value);
    void unsetEnvironmentVariable(const QString &name);
    // The environment that start() gives the program.
    QProcessEnvironment environment() const;

    // Runs program instead of the built one from now on: an installed copy,
    // or a launcher (xdg-open) that starts the program in its turn.
    void setProgram(const QString &program);

    // Starts LUMBRA_EXECUTABLE (or the program set above) with arguments; false when it could not be started
    // (output() then says why).
    bool start(const QStringList &arguments = {});
    bool isRunning() const;
    qint64 processId() const;
    // Spins the event loop (so a CTestHttpServer of the test keeps answering)
    // until the program has exited; true when it has (false when never started).
    bool waitForExit(int timeoutMs = 30000);
    int exitCode() const;
    QProcess::ExitStatus exitStatus() const;
    // What the program printed on stdout and stderr in its latest run, in the
    // order written, also after it exited.
    QByteArray output() const;

    // SIGTERM to the program, nothing more.
    void terminate();
    // Terminates the program, waits up to timeoutMs for it to exit, then kills
    // it; then ends what is left of its process group (the engine's helper
    // processes). Other instances that it started stay, see stopAll().
    void stop(int timeoutMs = 10000);
    // stop(), and ends every process that descends from one started by this
    // object, new instances of the program included (they are found by a
    // marker in their environment).
    void stopAll(int timeoutMs = 10000);

    // The live processes that descend from this object's starts, helpers
    // included (Linux; empty elsewhere).
    QList<qint64> descendantProcesses() const;
    // Of those, the ones running the program itself: one per open instance.
    QList<qint64> runningInstances() const;

    // Writes a script in rootDir() that starts the program marked as this
    // object's own, so that what a window of the test starts is found and
    // ended with the rest; returns its path, or the empty text on failure.
    QString writeMarkedLauncher() const;

    // Writes an executable shell script dir/name that records each call as one
    // line appended to logPath: the arguments separated by tabs (an argument
    // with a tab or newline in it cannot be told apart). Use it first on PATH
    // to stand in for xdg-open and the like.
    static bool writeRecordingStandIn(const QString &dir, const QString &name, const QString &logPath);
    // The calls recorded in logPath, one list of arguments per call; empty when
    // the stand-in was never called.
    static QList<QStringList> readRecordedCalls(const QString &logPath);

private:
    QString OutputPath() const;

    std::shared_ptr<QTemporaryDir> m_homes;
    QProcess m_process;
    QString m_marker;
    QString m_program;
    QStringList m_pathPrefix;
    QList<QPair<QString, std::optional<QString>>> m_extraEnvironment; // nullopt: unset
    qint64 m_groupId = 0; // the latest run's process group, which outlives its leader
    bool m_started = false;
};
