// The camera-numbering dialog on a station with three simulated MindVision cameras: the numbers
// offered, the refusal of a number chosen twice, and the binding of each camera's serial number to
// the number chosen for its slot in SN.db.
#include "tests/settings/settingsfixture.h"

#include "camera/cameraid.h"
#include "camera/cameraserial.h"
#include "core/messagetable.h"
#include "settings/widgetchangecamera.h"
#include "support/imagegeometry.h"
#include "tests/testsupport.h"
#include "tests/widgets/kitfixture.h"
#include "view/cammerwidget.h"
#include "widgets/colorbutton.h"
#include "widgets/dialogseam.h"
#include "tests/camera/simcameras.h"

#include <QDir>
#include <QSqlQuery>

using settingstest::SettingsTest;

namespace {

const QStringList kSerials{"MV1001", "MV1002", "MV1003"};

// Three simulated MindVision cameras showing a flat grey scene, kept for the whole program.
void AddCameras()
{
    // Created once and never deleted, so the cameras stay on the bus for as long as the main
    // window may use them.
    static SimCameras* cameras = new SimCameras;
    for (int i = 0; i < 3; ++i) {
        const QString f = cameras->add(QStringLiteral("cam%1").arg(i + 1), "mindvision", kSerials[i], 640, 480, false, 25);
        SimCameras::picture(f + "/scene.png", QColor(90, 90, 90), 640, 480);
    }
}

// The serial number SN.db binds to camera number n (0-based).
QString Bound(int n)
{
    QSqlQuery q(gpWin->dbT);
    q.prepare("SELECT value FROM sysparam WHERE name = ?");
    q.addBindValue(QStringLiteral("serialNB%1").arg(n));
    return q.exec() && q.next() ? q.value(0).toString() : QStringLiteral("<none>");
}

class CameraNumbering : public SettingsTest {
protected:
    // Hides the base version so that the cameras exist before the main window is built. If a
    // window is already there nothing is added, and the checks in SetUp then catch a window that
    // came up without the three cameras.
    static void SetUpTestSuite()
    {
        if (gpWin)
            return;
        AddCameras();
        kit::ensureMainWindow();
        dialogseam::clearQueue();
    }
    static void TearDownTestSuite()
    {
        for (int i = 0; i < 8; ++i)
            if (gpWin->cammerWidget[i] && gpWin->cameraOpened[i]) {
                // Acquisition is stopped before the camera is closed, and only for slots that have
                // a widget and an open camera.
                gpWin->cammerWidget[i]->CameraStop();
                gpWin->cammerWidget[i]->CameraClose();
            }
    }
    void SetUp() override
    {
        SettingsTest::SetUp();
        ASSERT_EQ(gCameraID, MAKER_MINDVISION);
        ASSERT_EQ(numCamera, 3);
        savedCameras = numCamera;
    }
    void TearDown() override
    {
        numCamera = savedCameras;
        dialogseam::setAutoAnswer(dialogseam::Answer::None);
        dialogseam::clearQueue();
        SettingsTest::TearDown();
    }
    int savedCameras = 0;
};

}  // namespace

TEST_F(CameraNumbering, OneComboPerCameraOfferingEveryNumberAndConfirmOnTheNinthRow)
{
    for (int cameras : {1, 3, 8}) {
        for (int w : {1024, 1920}) {
            SCOPED_TRACE(QStringLiteral("%1 cameras, %2 px").arg(cameras).arg(w).toStdString());
            const int savedW = gShowW, savedH = gShowH;
            kit::setScreen(w, w > 1024 ? 1080 : 768);
            // The camera count is faked only while the dialog is constructed and put back at once,
            // so the dialog has to take its layout from the count it sees in the constructor.
            numCamera = cameras;
            WidgetChangeCamera d(gpWin);
            numCamera = savedCameras;
            for (int i = 0; i < 8; ++i) {
                ASSERT_EQ(d.numberCombos[i] != nullptr, i < cameras);
                if (i >= cameras)
                    continue;
                EXPECT_EQ(d.numberCombos[i]->count(), cameras);
                EXPECT_EQ(d.numberCombos[i]->itemText(cameras - 1), gaLanStr[394][gLan].arg(cameras));
                EXPECT_EQ(d.numberCombos[i]->currentIndex(), i);
                EXPECT_EQ(gCamNO[i], i);
            }
            const bool large = w > 1024;
            EXPECT_EQ(d.size(), large ? QSize(550, 560) : QSize(400, 330));
            // Confirm sits below eight rows even with a single camera: its top is at 490 in the
            // large layout and 290 in the small one, so it ends at 540 of 560 and 320 of 330.
            EXPECT_EQ(d.confirmButton->geometry(),
                      large ? QRect(30, 10 + 8 * 60, 490, 50) : QRect(30, 10 + 8 * 35, 340, 30));
            kit::setScreen(savedW, savedH);
        }
    }
}

TEST_F(CameraNumbering, ANumberChosenTwiceIsRefusedAtTheFirstRepeat)
{
    // The result is the repeated number counted from 0, or -1 if there is none. The count matters:
    // in the first case the unset fourth element is 0, and reading it would report 0 as repeated.
    // In {0, 1, 1, 0} slot 1 finds its match in slot 4 before the pair of ones is looked at, so
    // the answer is 0.
    struct Case {
        int numbers[4];
        int count;
        int repeated;
    } cases[] = {
        {{0, 1, 2}, 3, -1},
        {{1, 0, 1}, 3, 1},
        {{0, 1, 1, 0}, 4, 0},  // slot 1 is compared with every later slot first
        {{2, 2, 1, 1}, 4, 2},
        {{0}, 1, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WidgetChangeCamera::RepeatedNumber(c.numbers, c.count), c.repeated);

    WidgetChangeCamera* d = gpWin->widgetChangeCamera;
    d->show();
    // The slots now hold 0, 1, 1, so the repeated number is 1, which the message shows as 2.
    d->numberCombos[2]->setCurrentIndex(1);  // camera 3 also becomes number 2
    EXPECT_EQ(gCamNO[2], 1);
    dialogseam::answered().clear();
    dialogseam::setAutoAnswer(dialogseam::Answer::Yes);
    kit::click(d->confirmButton);
    EXPECT_EQ(dialogseam::answered(), QStringList{gaLanStr[361][gLan].arg(2)});
    EXPECT_TRUE(d->isVisible()) << "the dialog stays open";
    for (int n = 0; n < 3; ++n)
        EXPECT_FALSE(kSerials.contains(Bound(n))) << "nothing bound";
    // The dialog belongs to the shared main window, so its choices are put back for the next test.
    d->numberCombos[2]->setCurrentIndex(2);
    d->hide();
}

TEST_F(CameraNumbering, ConfirmBindsEachSerialUnderTheNumberOfItsSlot)
{
    open();
    screen()->page = PAGE_CAMERA;
    screen()->DoChangePage();
    kit::click(screen()->reorderButton);
    WidgetChangeCamera* d = gpWin->widgetChangeCamera;
    EXPECT_FALSE(screen()->isVisible()) << "the settings make way for the dialog";
    ASSERT_TRUE(d->isVisible());
    // Slots 1 and 3 both hold number 2 for a moment after this line; that is harmless because
    // repeats are checked on confirm, not on selection.
    d->numberCombos[0]->setCurrentIndex(2);
    d->numberCombos[1]->setCurrentIndex(0);
    d->numberCombos[2]->setCurrentIndex(1);
    dialogseam::answered().clear();
    // The bindings are expected although the question is answered No, so they can't depend on a
    // Yes.
    dialogseam::setAutoAnswer(dialogseam::Answer::No);
    kit::click(d->confirmButton);
    EXPECT_FALSE(d->isVisible());
    // The choice 2, 0, 1 is not its own inverse, so code that mixed up slot and number would bind
    // different serials and fail here.
    EXPECT_EQ(Bound(2), kSerials[0]);
    EXPECT_EQ(Bound(0), kSerials[1]);
    EXPECT_EQ(Bound(1), kSerials[2]);
    for (int n = 3; n < 8; ++n)
        EXPECT_EQ(Bound(n), "0") << "number " << n + 1 << " is not bound";
    for (int i = 0; i < 3; ++i)
        d->numberCombos[i]->setCurrentIndex(i);
    SaveSN(1);
}

TEST_F(CameraNumbering, Screenshots)
{
    KIT_SHOTS_OR_SKIP();
    const int savedW = gShowW, savedH = gShowH;
    for (QSize size : {QSize(1024, 768), QSize(1920, 1080)}) {
        for (int lan : {LANG_ZH_CN, LANG_EN}) {
            kit::setScreen(size.width(), size.height());
            gLan = lan;
            // Built anew for each size and language, after both are set. The base TearDown
            // restores the language, but the screen size has to be put back by this test.
            WidgetChangeCamera d(gpWin);
            d.show();
            settingstest::ShotOnScreen(
                &d, QStringLiteral("camera-numbering-%1-%2").arg(kit::layoutName(), lan == LANG_EN ? "en" : "zh"));
            d.hide();
        }
    }
    kit::setScreen(savedW, savedH);
}
