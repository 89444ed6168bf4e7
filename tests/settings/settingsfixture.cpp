/*
 * Lets a test change the live parameter record, language and access level freely: SetUp copies
 * them, and TearDown hides the screen and then puts them back. The main window is shared by the
 * suite, so other changes to it carry over to the next test.
 */
#include "tests/settings/settingsfixture.h"

#include "core/messagetable.h"
#include "support/imagegeometry.h"
#include "tests/widgets/kitfixture.h"

#include <QDir>
#include <QPainter>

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
    // Static, so the returned reference stays valid when the name is unknown; the test is marked
    // failed but goes on with an empty row.
    static const settings::ControlRow none;
    return r ? *r : none;
}

QWidget* SettingsTest::control(const QString& name) const { return screen()->Control(row(name)); }

void ShotOnScreen(QWidget* w, const QString& name)
{
    QImage shot(gShowW, gShowH, QImage::Format_RGB32);
    shot.fill(QColor(0x10, 0x14, 0x18));
    {
        // The inner block ends the painter before the image is saved.
        QPainter p(&shot);
        p.drawPixmap(w->isWindow() ? QPoint(0, 0) : w->geometry().topLeft(), w->grab());
    }
    QDir().mkpath(kit::shotsDir());
    EXPECT_TRUE(shot.save(QDir(kit::shotsDir()).filePath(name + QStringLiteral(".png")))) << name.toStdString();
}

}  // namespace settingstest
