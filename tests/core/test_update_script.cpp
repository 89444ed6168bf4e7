// The update script left by a software update: a plain ./update.sh runs once through the command
// runner and is gone before it could run again (a script that reboots the panel would otherwise
// run at every start); a link or a folder of that name is taken away without running anything.
#include "core/mojuwizard.h"
#include "platform/commandrunner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <memory>

namespace {

class UpdateScript : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto r = std::make_unique<platform::MemoryRunner>();
        runner = r.get();
        previous = platform::setRunner(std::move(r));
        Clean();
    }
    void TearDown() override
    {
        Clean();
        platform::setRunner(std::move(previous));
    }
    static void Clean()
    {
        QFile::remove(QStringLiteral("update.sh"));
        QDir(QStringLiteral("update.sh")).removeRecursively();
        QFile::remove(QStringLiteral("update.sh.running"));
        QFile::remove(QStringLiteral("payload.sh"));
    }
    static bool Write(const QString& name, const QByteArray& text)
    {
        QFile f(name);
        return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
    }
    platform::MemoryRunner* runner = nullptr;
    std::unique_ptr<platform::CommandRunner> previous;
};

TEST_F(UpdateScript, APlainScriptRunsOnceAndIsGone)
{
    ASSERT_TRUE(Write(QStringLiteral("update.sh"), "reboot\n"));
    EXPECT_TRUE(MoJuWizard::RunUpdateScript());
    EXPECT_EQ(runner->lines, QStringList{QStringLiteral("sh ./update.sh.running")});
    EXPECT_FALSE(QFile::exists(QStringLiteral("update.sh")));
    EXPECT_FALSE(QFile::exists(QStringLiteral("update.sh.running")));
    // The next start finds nothing to run.
    EXPECT_FALSE(MoJuWizard::RunUpdateScript());
    EXPECT_EQ(runner->lines.size(), 1);
}

TEST_F(UpdateScript, ALinkOrAFolderIsRemovedWithoutRunningAnything)
{
    ASSERT_TRUE(Write(QStringLiteral("payload.sh"), "echo not an update\n"));
    struct Case {
        const char* name;
        bool (*make)();
    } cases[] = {
        {"link to another file", [] { return QFile::link(QStringLiteral("payload.sh"), QStringLiteral("update.sh")); }},
        {"dangling link", [] { return QFile::link(QStringLiteral("missing.sh"), QStringLiteral("update.sh")); }},
        {"folder", [] { return QDir().mkdir(QStringLiteral("update.sh")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.make());
        EXPECT_FALSE(MoJuWizard::RunUpdateScript());
        EXPECT_TRUE(runner->lines.isEmpty());
        EXPECT_FALSE(QFileInfo(QStringLiteral("update.sh")).isSymLink());
        QDir(QStringLiteral("update.sh")).removeRecursively();
    }
    // What a link pointed to stays as it was.
    QFile payload(QStringLiteral("payload.sh"));
    ASSERT_TRUE(payload.open(QIODevice::ReadOnly));
    EXPECT_EQ(payload.readAll(), QByteArray("echo not an update\n"));
}

TEST_F(UpdateScript, NoScriptRunsNothing)
{
    EXPECT_FALSE(MoJuWizard::RunUpdateScript());
    EXPECT_TRUE(runner->lines.isEmpty());
}

}  // namespace
