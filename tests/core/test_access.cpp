// What the password prompt accepts: the maintenance code (a four-digit prefix, with the panel's
// "MMddhh" when password use is on) and the stored user password, judged at a set time; and how the
// prefix is kept in the station's settings file.
#include "core/access.h"
#include "core/mojuwizard.h"
#include "core/passwordhash.h"
#include "core/wizardpara.h"
#include "platform/clock.h"
#include "tests/testsupport.h"

#include <QFile>
#include <QSettings>

#include <gtest/gtest.h>

namespace {

class Access : public ::testing::Test {
protected:
    void SetUp() override
    {
        QFile::remove(accesslevel::SettingsFile());
        if (!gpWPara)
            gpWPara = new WizardPara;
        setStoredPassword("4711");
        now = QDateTime(QDate(2024, 3, 7), QTime(14, 59, 58));
        platform::setClockForTest([this] { return now; });
    }
    void TearDown() override
    {
        platform::setClockForTest({});
        QFile::remove(accesslevel::SettingsFile());
    }
    static void setStoredPassword(const QByteArray& clear)
    {
        qstrncpy(gpWPara->password, PasswordHash::make(clear).constData(), sizeof gpWPara->password);
    }
    static void writePrefixSetting(const QString& value)
    {
        QSettings s(accesslevel::SettingsFile(), QSettings::IniFormat);
        s.setValue("access/maintenancePrefix", value);
    }
    QDateTime now;
};

}  // namespace

TEST_F(Access, EntriesByPasswordUseAndPrompt)
{
    struct Row {
        const char* entry;
        int withTime;  // the prompt with password use on, and the stop dialog always
        int noTime;    // the prompt with password use off (reached through CheckRoot only)
    };
    const Row rows[] = {
        {"5827", ACCESS_UNLOGGED, ACCESS_ADVANCED},
        {"5827030714", ACCESS_ADVANCED, ACCESS_UNLOGGED},
        {"5827030713", ACCESS_UNLOGGED, ACCESS_UNLOGGED},  // the previous hour
        {"5827030715", ACCESS_UNLOGGED, ACCESS_UNLOGGED},
        {"5827070314", ACCESS_UNLOGGED, ACCESS_UNLOGGED},  // day and month swapped
        {"5827030702", ACCESS_UNLOGGED, ACCESS_UNLOGGED},  // 2 pm on a 12-hour clock
        {"58270307140", ACCESS_UNLOGGED, ACCESS_UNLOGGED},
        {"1234030714", ACCESS_UNLOGGED, ACCESS_UNLOGGED},
        {"4711", ACCESS_PRIMARY, ACCESS_PRIMARY},
        {"47110", ACCESS_UNLOGGED, ACCESS_UNLOGGED},
        {"", ACCESS_UNLOGGED, ACCESS_UNLOGGED},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.entry);
        EXPECT_EQ(accesslevel::JudgeEntry(QString::fromLatin1(r.entry), true), r.withTime);
        EXPECT_EQ(accesslevel::JudgeEntry(QString::fromLatin1(r.entry), false), r.noTime);
    }
}

TEST_F(Access, TheCodeOfOneHourIsRefusedInTheNext)
{
    ASSERT_EQ(accesslevel::JudgeEntry("5827030714", true), ACCESS_ADVANCED);
    now = now.addSecs(3);  // 15:00:01
    EXPECT_EQ(accesslevel::JudgeEntry("5827030714", true), ACCESS_UNLOGGED);
    EXPECT_EQ(accesslevel::JudgeEntry("5827030715", true), ACCESS_ADVANCED);
    now = QDateTime(QDate(2024, 12, 31), QTime(0, 5));
    EXPECT_EQ(accesslevel::JudgeEntry("5827123100", true), ACCESS_ADVANCED);
}

TEST_F(Access, EmptyEntryOnlyForAnEmptyStoredPassword)
{
    gpWPara->password[0] = 0;
    EXPECT_EQ(accesslevel::JudgeEntry("", true), ACCESS_PRIMARY);
    EXPECT_EQ(accesslevel::JudgeEntry("4711", true), ACCESS_UNLOGGED);
    // A clear password left from an older station is still accepted.
    qstrncpy(gpWPara->password, "4711", sizeof gpWPara->password);
    EXPECT_EQ(accesslevel::JudgeEntry("4711", true), ACCESS_PRIMARY);
    EXPECT_EQ(accesslevel::JudgeEntry("", true), ACCESS_UNLOGGED);
}

TEST_F(Access, FactoryPrefixIsStoredHashedForTheOwnerOnly)
{
    ASSERT_FALSE(QFile::exists(accesslevel::SettingsFile()));
    EXPECT_TRUE(accesslevel::IsMaintenanceCode("5827", false, now));
    ASSERT_TRUE(QFile::exists(accesslevel::SettingsFile()));
    const QByteArray file = testsupport::readFile(accesslevel::SettingsFile());
    EXPECT_FALSE(file.contains("5827")) << file.constData();
    EXPECT_TRUE(PasswordHash::isHashed(accesslevel::MaintenancePrefixHash()));
    const QFile::Permissions perms = QFile::permissions(accesslevel::SettingsFile());
    EXPECT_TRUE(perms.testFlags(QFile::ReadOwner | QFile::WriteOwner));
    EXPECT_FALSE(perms & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther));
    // The stored hash is kept, not made afresh at every check.
    const QByteArray hash = accesslevel::MaintenancePrefixHash();
    EXPECT_EQ(accesslevel::MaintenancePrefixHash(), hash);
}

TEST_F(Access, PrefixSettingValues)
{
    struct Row {
        const char* stored;
        const char* accepted;
        const char* refused;
    };
    const Row rows[] = {
        {"1234", "1234", "5827"},  // typed in by the maintenance staff: taken, then kept hashed
        {"12a4", "5827", "12a4"},  // not four digits: the factory value
        {"12345", "5827", "1234"},
        {"$p2$1$x$y", "5827", "$p2$"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.stored);
        QFile::remove(accesslevel::SettingsFile());
        writePrefixSetting(QString::fromLatin1(r.stored));
        EXPECT_TRUE(accesslevel::IsMaintenanceCode(QString::fromLatin1(r.accepted), false, now));
        EXPECT_FALSE(accesslevel::IsMaintenanceCode(QString::fromLatin1(r.refused), false, now));
        EXPECT_TRUE(accesslevel::IsMaintenanceCode(QString::fromLatin1(r.accepted) + "030714", true, now));
        EXPECT_FALSE(testsupport::readFile(accesslevel::SettingsFile()).contains(r.accepted));
    }
}
