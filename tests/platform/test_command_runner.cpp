/*
 * Checks the text form of commands and the runners that note commands down instead of executing
 * them; the exit hook and the installed runner are shared state, so each test puts back what it
 * replaced.
 */
#include "platform/commandrunner.h"
#include "tests/testsupport.h"

#include <QDir>

#include <gtest/gtest.h>

using platform::commandLine;

// Plain words stay bare; an empty argument or one with a space, quote, backslash or semicolon is
// quoted, with inner quotes and backslashes escaped: c\d becomes "c\\d".
TEST(CommandRunner, CommandLineQuotesArgumentsThatCouldBeMisread)
{
    struct Case {
        QString program;
        QStringList args;
        QString line;
    } cases[] = {
        {"reboot", {}, "reboot"},
        {"date", {"-s", "2026-12-19 08:00:00"}, "date -s \"2026-12-19 08:00:00\""},
        {"cp", {"-f", "a\"b", "c\\d"}, "cp -f \"a\\\"b\" \"c\\\\d\""},
        {"mkdir", {""}, "mkdir \"\""},
        {"echo", {"x;rm -rf /"}, "echo \"x;rm -rf /\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(commandLine(c.program, c.args).toStdString(), c.line.toStdString());
}

TEST(CommandRunner, RecordingRunnerRecordsAndExecutesNothing)
{
    const QString log = QDir::current().filePath("rec/commands.log");
    platform::RecordingRunner r(log);
    // Starts at a value neither call reports, so 3 and 4 prove the hook ran.
    int exitCode = -1;
    platform::setExitHook([&](int code) { exitCode = code; });

    EXPECT_EQ(r.run("touch", {"made-by-a-command"}, -1).exitCode, 0);
    EXPECT_TRUE(r.startDetached("python3", {"./cnt_net/runNetClient.py"}));
    r.reboot();
    EXPECT_EQ(exitCode, 3);
    r.powerOff();
    EXPECT_EQ(exitCode, 4);
    // The hook refers to the local exitCode, so it must be cleared before this test returns.
    platform::setExitHook({});

    EXPECT_FALSE(QFile::exists("made-by-a-command"));
    EXPECT_EQ(testsupport::readLines(log),
              QStringList({"touch made-by-a-command", "python3 ./cnt_net/runNetClient.py &", "reboot", "poweroff"}));
}

TEST(CommandRunner, InstalledRunnerReplacesTheDefault)
{
    auto mem = std::make_unique<platform::MemoryRunner>();
    // Taken before the move, which leaves mem null.
    platform::MemoryRunner* seen = mem.get();
    auto previous = platform::setRunner(std::move(mem));
    platform::runner().run("./tsc");
    platform::runner().reboot();
    EXPECT_EQ(seen->lines, QStringList({"./tsc", "reboot"}));
    platform::setRunner(std::move(previous));
}
