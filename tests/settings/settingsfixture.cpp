#include "tests/settings/settingsfixture.h"

#include "core/messagetable.h"
#include "tests/widgets/kitfixture.h"


namespace settingstest {

void SettingsTest::SetUpTestSuite() { kit::ensureMainWindow(); }

void SettingsTest::SetUp()
{
    ASSERT_TRUE(gpWin && screen());
    savedLive = *gpWPara;
    savedLan = gLan;
    savedAccess = gpWin->accessLevel;
}

void SettingsTest::TearDown()
{
    close();
    *gpWPara = savedLive;
    gLan = savedLan;
    gpWin->accessLevel = savedAccess;
    gpWin->saveAllTestImages = false;
}

void SettingsTest::open()
{
    *gpWParaBak = *gpWPara;
    screen()->show();
    screen()->raise();
}

void SettingsTest::close()
{
    if (screen()->isVisible())
        screen()->hide();
}

const settings::ControlRow& SettingsTest::row(const QString& name) const
{
    const settings::ControlRow* r = settings::FindRow(name);
    EXPECT_TRUE(r) << name.toStdString();
    static const settings::ControlRow none;
    return r ? *r : none;
}

QWidget* SettingsTest::control(const QString& name) const { return screen()->Control(row(name)); }

}  // namespace settingstest
