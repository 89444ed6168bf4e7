/*
 * Sends synthetic touches to the window held in gpWin and checks how it handles them before they
 * reach the widget below. The window is built once and shared by the tests, so SetUp puts its
 * timers, flags and settings back to known values before each one. A press goes in through the
 * native window; the tests then read the timers, the counts in Target and the commands held by the
 * memory runner. The camera maker in gCameraID decides whether a long hold can lead to
 * calibration.
 */
#include "camera/cameraid.h"
#include "core/mojuwizard.h"
#include "core/wizardpara.h"
#include "core/globals.h"
#include "core/messagetable.h"
#include "platform/commandrunner.h"
#include "widgets/warnbox.h"
#include "tests/testsupport.h"
#include "widgets/dialogseam.h"

#include <QMouseEvent>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Counts the presses and releases that reach the widget under the finger.
class Target : public QWidget {
public:
    using QWidget::QWidget;
    int presses = 0;
    int releases = 0;

protected:
    void mousePressEvent(QMouseEvent*) override { ++presses; }
    void mouseReleaseEvent(QMouseEvent*) override { ++releases; }
};

class TouchFilter : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The window outlives a single test, so it is built only if none exists yet.
        if (!gpWin) {
            ASSERT_TRUE(testsupport::makeProgramDir());
            // The camera-less station asks whether to clear the serial binding.
            dialogseam::queueAnswer(dialogseam::Answer::No);
            new MoJuWizard;
            gpWin->show();
            (void)QTest::qWaitForWindowExposed(gpWin);
        }
    }

    void SetUp() override
    {
        // setRunner takes ownership; the raw pointer is kept only to read the recorded lines and
        // is not valid after TearDown.
        previous = platform::setRunner(std::unique_ptr<platform::CommandRunner>(runner = new platform::MemoryRunner));
        target = new Target(gpWin);
        // Covers the whole window, so a touch at the default point (100, 100) lands on this
        // widget.
        target->setGeometry(0, 0, gpWin->width(), gpWin->height());
        target->show();
        // An earlier test's press may have left these running, which would make the isActive
        // checks meaningless.
        gpWin->logoutTimer->stop();
        gpWin->lcdTimer->stop();
        gpWin->tsCalibrateTimer->stop();
        gpWin->tsCalibArmed = 0;
        gpWin->screenOff = 0;
        gpWPara->autoLogoutTime = 5;
        gpWPara->screenOffTime = 30;
        gCameraID = MAKER_DAHENG;
        gLan = LANG_EN;
    }

    void TearDown() override
    {
        delete target;
        platform::setRunner(std::move(previous));
        gCameraID = MAKER_NONE;
    }

    // Goes to the QWindow, not straight to a widget, so the event takes the path on which filters
    // see it.
    void press(QPoint at = {100, 100}) { QTest::mousePress(gpWin->windowHandle(), Qt::LeftButton, {}, at); }
    void release(QPoint at = {100, 100}) { QTest::mouseRelease(gpWin->windowHandle(), Qt::LeftButton, {}, at); }
    void drag(QPoint to)
    {
        QMouseEvent move(QEvent::MouseMove, QPointF(to), QPointF(gpWin->mapToGlobal(to)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(gpWin->windowHandle(), &move);
    }

    platform::MemoryRunner* runner = nullptr;
    std::unique_ptr<platform::CommandRunner> previous;
    Target* target = nullptr;
};

}  // namespace

TEST_F(TouchFilter, PressRestartsTheIdleTimersAndReachesTheWidget)
{
    press();
    release();
    EXPECT_TRUE(gpWin->logoutTimer->isActive());
    EXPECT_EQ(gpWin->logoutTimer->interval(), 5000);
    EXPECT_TRUE(gpWin->lcdTimer->isActive());
    EXPECT_EQ(gpWin->lcdTimer->interval(), 30000);
    EXPECT_EQ(target->presses, 1);
    EXPECT_EQ(target->releases, 1);
}

TEST_F(TouchFilter, SettingsOfZeroStartNoTimer)
{
    // SetUp stopped both timers, so finding them inactive below shows that the press did not start
    // them.
    gpWPara->autoLogoutTime = 0;
    gpWPara->screenOffTime = 0;
    press();
    release();
    EXPECT_FALSE(gpWin->logoutTimer->isActive());
    EXPECT_FALSE(gpWin->lcdTimer->isActive());
}

// Counts what the filter lets through to the window (event filters run after it).
class PassedEvents : public QObject {
public:
    int presses = 0;
    int releases = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        presses += e->type() == QEvent::MouseButtonPress;
        releases += e->type() == QEvent::MouseButtonRelease;
        // False lets the event go on, so counting does not change what the widget receives.
        return false;
    }
};

TEST_F(TouchFilter, PressOnADarkScreenWakesItAndIsSwallowed)
{
    PassedEvents passed;
    gpWin->windowHandle()->installEventFilter(&passed);
    // Called directly to darken the screen without waiting for the 30 s timer.
    gpWin->TimerLCD();
    ASSERT_EQ(gpWin->screenOff, 1);
    press();
    EXPECT_EQ(gpWin->screenOff, 0);
    EXPECT_EQ(passed.presses, 0);
    EXPECT_EQ(target->presses, 0);
    // Only the waking press is held back: its release passes, and the next press reaches the
    // widget.
    release();
    EXPECT_EQ(passed.releases, 1);
    press();
    EXPECT_EQ(target->presses, 1);
    release();
    gpWin->windowHandle()->removeEventFilter(&passed);
}

TEST_F(TouchFilter, CameraStationNeverArmsTheCalibration)
{
    press();
    EXPECT_FALSE(gpWin->tsCalibrateTimer->isActive());
    // Calls the timeout's work directly: even then a station with a camera must stay unarmed.
    gpWin->TSClibrate();
    EXPECT_EQ(gpWin->tsCalibArmed, 0);
    release();
    EXPECT_TRUE(runner->lines.isEmpty());
}

TEST_F(TouchFilter, EarlyReleaseWithoutCameraStopsTheHold)
{
    gCameraID = MAKER_NONE;
    press();
    ASSERT_TRUE(gpWin->tsCalibrateTimer->isActive());
    EXPECT_EQ(gpWin->tsCalibrateTimer->interval(), 3000);
    release();
    EXPECT_FALSE(gpWin->tsCalibrateTimer->isActive());
    EXPECT_EQ(gpWin->tsCalibArmed, 0);
    EXPECT_TRUE(runner->lines.isEmpty());
}

TEST_F(TouchFilter, HoldWithoutCameraArmsAfterThreeSecondsAndReleaseCalibrates)
{
    gCameraID = MAKER_NONE;
    press();
    QTest::qWait(1000);
    drag({140, 120});  // moving the finger does not restart the 3 s
    const int left = gpWin->tsCalibrateTimer->remainingTime();
    // About 2000 of the 3000 ms are left after the 1 s wait; a restarted timer would show nearly
    // 3000.
    EXPECT_LT(left, 2200);
    EXPECT_TRUE(testsupport::waitFor([] { return gpWin->tsCalibArmed == 1; }, left + 5000));
    EXPECT_TRUE(gpWarnBox->isVisible());
    EXPECT_EQ(gpWarnBox->Text().toStdString(), "Release hand into TS calibration");

    drag({150, 130});  // further presses only restart the idle timers
    EXPECT_FALSE(gpWin->tsCalibrateTimer->isActive());
    release({150, 130});
    // The order matters: calibration comes first, then the reboot, and both are only recorded
    // here.
    EXPECT_EQ(runner->lines, QStringList({"./tsc", "reboot"}));
    EXPECT_EQ(gpWin->tsCalibArmed, 0);
    gpWarnBox->hide();
}
