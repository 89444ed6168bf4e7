#pragma once
// The one way the station runs an outside program or a power action.
// Commands are a program and its argument list, never a shell string, so no typed or stored text
// can change what runs. The development build records every command instead of running it.
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace platform {

struct CommandResult {
    int exitCode = 0;
    QByteArray output;
};

class CommandRunner {
public:
    virtual ~CommandRunner() = default;
    // Runs the program and waits for it (timeoutMs < 0: no limit).
    virtual CommandResult run(const QString& program, const QStringList& args = {}, int timeoutMs = -1) = 0;
    // Starts the program in the background and does not wait.
    virtual bool startDetached(const QString& program, const QStringList& args = {}) = 0;
    // Power actions. They do not return on a real panel.
    virtual void reboot() = 0;
    virtual void powerOff() = 0;
};

// One line of a command log: the program and its arguments, blank-separated, an argument that holds
// blanks, quotes or backslashes is put in double quotes with those escaped.
QString commandLine(const QString& program, const QStringList& args);

// Records every command as one line in a file and reports success; reboot and power-off are recorded
// and then call the exit hook (exit code 3 for reboot, 4 for power-off).
class RecordingRunner : public CommandRunner {
public:
    explicit RecordingRunner(QString logPath);
    CommandResult run(const QString& program, const QStringList& args, int timeoutMs) override;
    bool startDetached(const QString& program, const QStringList& args) override;
    void reboot() override;
    void powerOff() override;
    QString logPath() const { return path_; }

private:
    void record(const QString& line);
    QString path_;
};

// Keeps the commands in memory; for tests. Power actions are recorded as "reboot" and "poweroff"
// and return normally.
class MemoryRunner : public CommandRunner {
public:
    CommandResult run(const QString& program, const QStringList& args, int timeoutMs) override;
    bool startDetached(const QString& program, const QStringList& args) override;
    void reboot() override;
    void powerOff() override;
    QStringList lines;
    // Optional scripted answers: called for each run(); default exit code 0 and no output.
    std::function<CommandResult(const QString&, const QStringList&)> script;
};

#ifdef CLEARMOULD_PANEL
// Runs the commands for real. Only the panel build has it.
class RealRunner : public CommandRunner {
public:
    CommandResult run(const QString& program, const QStringList& args, int timeoutMs) override;
    bool startDetached(const QString& program, const QStringList& args) override;
    void reboot() override;
    void powerOff() override;
};
#endif

// The process-wide runner. Until one is installed, the build's default is made on first use
// (recording in development, real on the panel).
CommandRunner& runner();
// Installs a runner (tests); the previous one is returned to the caller.
std::unique_ptr<CommandRunner> setRunner(std::unique_ptr<CommandRunner> r);

// Called after a recorded reboot (3) or power-off (4). The default flushes the logs and ends the
// process at once; tests replace it.
void setExitHook(std::function<void(int)> hook);
void callExitHook(int code);

}  // namespace platform
