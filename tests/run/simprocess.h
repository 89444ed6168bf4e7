#pragma once
// Runs build/ioboard-sim for a test: starts it with a log in the test's folder and commands on its
// standard input, reads the terminal path it prints, and ends it (by its own process) at the end.
#include "tests/testsupport.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

class SimProcess {
public:
    // Starts the simulator; false when it did not start or print its terminal.
    bool Start(const QString& logPath, const QStringList& extraArgs = {})
    {
        log = logPath;
        QStringList args{"--log", logPath, "--stdin", "--quiet"};
        args += extraArgs;
        proc.setProgram(testsupport::buildDir() + "/ioboard-sim");
        proc.setArguments(args);
        proc.start();
        if (!proc.waitForStarted(5000))
            return false;
        if (!testsupport::waitFor([&] { return proc.canReadLine(); }, 5000))
            return false;
        slave = QString::fromLocal8Bit(proc.readLine()).trimmed();
        return slave.startsWith("/dev/");
    }

    void Send(const QString& command)
    {
        proc.write(command.toLocal8Bit() + '\n');
        proc.waitForBytesWritten(1000);
    }

    QStringList LogLines() const { return testsupport::readLines(log); }

    // Log lines that match the pattern (time stamp left off).
    QStringList Matching(const QString& pattern) const
    {
        const QRegularExpression re(pattern);
        QStringList out;
        for (const QString& l : LogLines()) {
            const QString body = l.section(' ', 1);
            if (re.match(body).hasMatch())
                out << body;
        }
        return out;
    }

    bool WaitForLog(const QString& pattern, int ms)
    {
        return testsupport::waitFor([&] { return !Matching(pattern).isEmpty(); }, ms);
    }

    void Stop()
    {
        if (proc.state() == QProcess::NotRunning)
            return;
        proc.terminate();  // SIGTERM to our own child
        if (!proc.waitForFinished(5000)) {
            proc.kill();
            proc.waitForFinished(2000);
        }
    }

    ~SimProcess() { Stop(); }

    QProcess proc;
    QString slave;
    QString log;
};
