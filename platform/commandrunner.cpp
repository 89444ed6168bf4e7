/*
 * Turns commands into log lines, list entries or real processes, depending on the installed
 * runner. Callers reach it through runner(), which builds the default on first use, and setRunner
 * swaps it under the same mutex. That mutex guards the pointer only, so a reference from runner()
 * must not outlive the runner it names. The recording runner's power actions end in callExitHook,
 * which ends the process unless a hook is set.
 */
#include "platform/commandrunner.h"

#include "platform/devicepaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QProcess>
#include <QTextStream>

#include <cstdlib>
#include <unistd.h>

namespace platform {

namespace {
QMutex gRunnerMutex;
std::unique_ptr<CommandRunner> gRunner;
std::function<void(int)> gExitHook;

QString quoteArg(const QString& a)
{
    // An empty argument falls through to the quoting, so it still shows as "" in the line.
    if (!a.isEmpty() && !a.contains(QLatin1Char(' ')) && !a.contains(QLatin1Char('"'))
        && !a.contains(QLatin1Char('\\')) && !a.contains(QLatin1Char('\n')) && !a.contains(QLatin1Char('\t')))
        return a;
    QString q = a;
    // Backslashes go first; later, this step would double the ones added for quotes, newlines and
    // tabs.
    q.replace(QLatin1String("\\"), QLatin1String("\\\\"));
    q.replace(QLatin1String("\""), QLatin1String("\\\""));
    q.replace(QLatin1String("\n"), QLatin1String("\\n"));
    q.replace(QLatin1String("\t"), QLatin1String("\\t"));
    return QLatin1Char('"') + q + QLatin1Char('"');
}
}  // namespace

QString commandLine(const QString& program, const QStringList& args)
{
    QStringList parts{quoteArg(program)};
    for (const QString& a : args)
        parts << quoteArg(a);
    return parts.join(QLatin1Char(' '));
}

RecordingRunner::RecordingRunner(QString logPath) : path_(std::move(logPath)) {}

void RecordingRunner::record(const QString& line)
{
    // Shared by all instances, so lines recorded from several threads do not mix.
    static QMutex m;
    QMutexLocker lock(&m);
    QDir().mkpath(QFileInfo(path_).absolutePath());
    QFile f(path_);
    // If the log cannot be opened the line is dropped and the caller still sees success.
    if (f.open(QIODevice::Append | QIODevice::Text)) {
        f.write(line.toUtf8());
        f.write("\n");
    }
}

CommandResult RecordingRunner::run(const QString& program, const QStringList& args, int)
{
    record(commandLine(program, args));
    return {};
}

bool RecordingRunner::startDetached(const QString& program, const QStringList& args)
{
    record(commandLine(program, args) + QLatin1String(" &"));
    return true;
}

void RecordingRunner::reboot()
{
    record(QStringLiteral("reboot"));
    // Comes after the record because the default hook ends the process at once.
    callExitHook(3);
}

void RecordingRunner::powerOff()
{
    record(QStringLiteral("poweroff"));
    callExitHook(4);
}

CommandResult MemoryRunner::run(const QString& program, const QStringList& args, int)
{
    lines << commandLine(program, args);
    return script ? script(program, args) : CommandResult{};
}

bool MemoryRunner::startDetached(const QString& program, const QStringList& args)
{
    lines << commandLine(program, args) + QLatin1String(" &");
    return true;
}

void MemoryRunner::reboot() { lines << QStringLiteral("reboot"); }
void MemoryRunner::powerOff() { lines << QStringLiteral("poweroff"); }

#ifdef CLEARMOULD_PANEL
CommandResult RealRunner::run(const QString& program, const QStringList& args, int timeoutMs)
{
    QProcess p;
    // Error output lands in CommandResult::output together with the standard output.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    CommandResult r;
    if (!p.waitForStarted()) {
        // -1 stands for a program that did not start and, below, for one that crashed.
        r.exitCode = -1;
        return r;
    }
    p.waitForFinished(timeoutMs);
    r.output = p.readAll();
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return r;
}

bool RealRunner::startDetached(const QString& program, const QStringList& args)
{
    return QProcess::startDetached(program, args);
}

// sync comes first so that cached file data is on its way to disk before the system goes down.
void RealRunner::reboot()
{
    ::sync();
    run(QStringLiteral("reboot"), {}, -1);
}

void RealRunner::powerOff()
{
    ::sync();
    run(QStringLiteral("init"), {QStringLiteral("0")}, -1);
}
#endif

CommandRunner& runner()
{
    QMutexLocker lock(&gRunnerMutex);
    if (!gRunner) {
#ifdef CLEARMOULD_PANEL
        gRunner = std::make_unique<RealRunner>();
#else
        gRunner = std::make_unique<RecordingRunner>(commandLogPath());
#endif
    }
    return *gRunner;
}

std::unique_ptr<CommandRunner> setRunner(std::unique_ptr<CommandRunner> r)
{
    QMutexLocker lock(&gRunnerMutex);
    // Afterwards r holds the previous runner, or null if none was made yet. Installing null makes
    // the next runner() call build the default again.
    std::swap(gRunner, r);
    return r;
}

void setExitHook(std::function<void(int)> hook) { gExitHook = std::move(hook); }

// With a hook set, control returns to the caller after it. Without one, _exit skips exit handlers
// and static destructors, so the stdio buffers are flushed by hand first.
void callExitHook(int code)
{
    if (gExitHook) {
        gExitHook(code);
        return;
    }
    ::fflush(nullptr);
    ::_exit(code);
}

}  // namespace platform
