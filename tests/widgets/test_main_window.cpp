// The shared dialogs and keypads as the main window makes them: who owns them, that they stay
// modal dialogs under the window, the backlight they light and the outputs the timed alarm frees.
#include "tests/widgets/kitfixture.h"

#include "core/globals.h"
#include "core/messagetable.h"
#include "core/mojuwizard.h"
#include "core/wizardpara.h"
#include "platform/clock.h"
#include "platform/leddevice.h"
#include "run/controlport.h"
#include "run/iothread.h"
#include "tests/testsupport.h"
#include "widgets/dialogseam.h"
#include "widgets/colorbutton.h"
#include "widgets/numberinput.h"
#include "widgets/warnbox.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

// Checks the shared dialogs and keypads against a real main window instead of a bare host. One
// window is built for the whole suite and stays in the globals, so the tests work on the same
// dialogs, LED log and output port, and each puts back or resets what the next one depends on.
// They cover ownership and window flags, blocking of touches behind a modal dialog, the backlight,
// and the outputs released when the timed alarm closes.
class MainWindowDialogs : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The window is global and may already exist, for example when the suite is repeated in
        // one process, so it is built only once.
        if (gpWin)
            return;
        ASSERT_TRUE(testsupport::makeProgramDir());
        if (!pMutexIO)
            CreateProcessMutexes();
        kit::installPixmaps();
        // The variable has to be set before the device is opened, so that the LED output lands in
        // the log that ledLines reads.
        qputenv("CLEARMOULD_LED", QByteArrayLiteral("led.log"));
        gfLED = platform::openLedDevice();
        // The camera-less station asks whether to clear the serial binding.
        dialogseam::queueAnswer(dialogseam::Answer::No);
        new MoJuWizard;
        gpWin->show();
        (void)QTest::qWaitForWindowExposed(gpWin);
    }
    void SetUp() override
    {
        // Undoes what an earlier test may have left on the shared window: a running screen timer,
        // a dark screen or another view.
        gpWin->lcdTimer->stop();
        gpWin->screenOff = 0;
        gpWin->viewState = VIEW_LIVE;
    }
    // The log grows over the suite, so tests compare its length before and after a step.
    static QStringList ledLines() { return testsupport::readLines(QStringLiteral("led.log")); }
};

}  // namespace

TEST_F(MainWindowDialogs, TheWindowOwnsTheSharedDialogsAndKeypads)
{
    ASSERT_NE(gpWarnBox, nullptr);
    ASSERT_NE(gpChooseBox, nullptr);
    ASSERT_NE(gpTimingWarnBox, nullptr);
    ASSERT_NE(gpNumPad, nullptr);
    ASSERT_NE(gpNumCharPad, nullptr);

    for (QDialog* box : std::initializer_list<QDialog*>{gpWarnBox, gpChooseBox}) {
        EXPECT_EQ(box->parentWidget(), gpWin) << box->metaObject()->className();
        // Giving a QWidget a parent without passing flags clears its window flags, which would
        // turn the dialog into a plain child area. These checks catch that.
        EXPECT_TRUE(box->isWindow()) << "still a window of its own under the main window";
        EXPECT_EQ(box->windowType(), Qt::Dialog);
        EXPECT_TRUE(box->windowFlags() & Qt::CustomizeWindowHint);
    }
    EXPECT_TRUE(gpChooseBox->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(gpWarnBox->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(gpTimingWarnBox->parentWidget(), nullptr);
    EXPECT_EQ(gpNumPad->parentWidget(), gpWin);
    EXPECT_EQ(gpNumCharPad->parentWidget(), gpWin);
    EXPECT_FALSE(gpNumPad->isVisible());
    EXPECT_FALSE(gpNumCharPad->isVisible());
    EXPECT_FALSE(gpChooseBox->isVisible());

    // The language of the loaded record labels the buttons.
    EXPECT_EQ(gpWarnBox->confirmButton->text(), gaLanStr[121][gLan]);
    EXPECT_EQ(gpChooseBox->yesButton->text(), gaLanStr[122][gLan]);
    EXPECT_EQ(gpChooseBox->noButton->text(), gaLanStr[123][gLan]);
}

TEST_F(MainWindowDialogs, TouchesOnTheWindowAreRefusedWhileAQuestionWaits)
{
    auto* behind = new QPushButton(QStringLiteral("behind"), gpWin);
    behind->setGeometry(10, 10, 200, 100);
    behind->show();
    int clicks = 0;
    QObject::connect(behind, &QPushButton::clicked, [&] { ++clicks; });
    // The click goes to the native window, not to the button, so that it passes through Qt's modal
    // blocking. The point (50, 50) lies inside the button, and this first click proves that it can
    // be hit.
    QTest::mouseClick(gpWin->windowHandle(), Qt::LeftButton, {}, QPoint(50, 50));
    ASSERT_EQ(clicks, 1) << "the window takes touches while no dialog waits";

    gpChooseBox->setText(QStringLiteral("Be sure to stop the detection?"));
    // exec() blocks until the dialog closes, so the touches are scheduled beforehand and run
    // inside its event loop. Without the click on the no button, exec() would not return.
    QTimer::singleShot(0, gpChooseBox, [&] {
        (void)QTest::qWaitForWindowExposed(gpChooseBox);
        EXPECT_EQ(QApplication::activeModalWidget(), gpChooseBox);
        QTest::mouseClick(gpWin->windowHandle(), Qt::LeftButton, {}, QPoint(50, 50));
        kit::click(gpChooseBox->noButton);
    });
    EXPECT_EQ(gpChooseBox->exec(), 0);
    EXPECT_EQ(clicks, 1) << "the touch behind the question was refused";

    gpWarnBox->setText(QStringLiteral("Parameter error"));
    QTimer::singleShot(0, gpWarnBox, [&] {
        (void)QTest::qWaitForWindowExposed(gpWarnBox);
        QTest::mouseClick(gpWin->windowHandle(), Qt::LeftButton, {}, QPoint(50, 50));
        kit::click(gpWarnBox->confirmButton);
    });
    gpWarnBox->exec();
    EXPECT_EQ(clicks, 1);
    // The window outlives the test, and a button left on it would still refer to the local
    // counter.
    delete behind;
}

TEST_F(MainWindowDialogs, WarningLightsADarkScreenAndQuestionDoesNot)
{
    // Given in seconds, while the timer interval checked below is in milliseconds, hence 30000.
    gpWPara->screenOffTime = 30;
    LCDOnOff(0);
    ASSERT_EQ(gpWin->screenOff, 1);
    const int before = int(ledLines().size());

    gpChooseBox->setText(QStringLiteral("?"));
    gpChooseBox->show();
    EXPECT_EQ(gpWin->screenOff, 1) << "a question leaves the screen dark";
    EXPECT_EQ(ledLines().size(), before);
    gpChooseBox->hide();

    gpWarnBox->ShowNotice(QStringLiteral("Warnning: No Input Signal"));
    EXPECT_EQ(gpWin->screenOff, 0);
    ASSERT_EQ(ledLines().size(), before + 1);
    EXPECT_EQ(ledLines().last(), QStringLiteral("5A018B00")) << "backlight on";
    EXPECT_TRUE(gpWin->lcdTimer->isActive());
    EXPECT_EQ(gpWin->lcdTimer->interval(), 30000);
    gpWarnBox->hide();

    // A lit screen is left alone.
    gpWin->lcdTimer->stop();
    gpWarnBox->ShowNotice(QStringLiteral("again"));
    EXPECT_EQ(ledLines().size(), before + 1);
    EXPECT_FALSE(gpWin->lcdTimer->isActive());
    gpWarnBox->hide();
}

TEST_F(MainWindowDialogs, ClosingTheTimedAlarmEndsItAndFreesItsOutputs)
{
    ASSERT_NE(gpControlIO, nullptr);
    platform::setClockForTest([] { return QDateTime(QDate(2025, 3, 1), QTime(8, 0, 0)); });

    // What switching outputs 0 and 2 off gives, whatever their initial-state settings.
    gpControlIO->IOSetOut(0, 1);
    gpControlIO->IOSetOut(2, 1);
    const uint32_t alarmOn = gpControlIO->outBits;
    gpControlIO->IOSetOut(0, 0);
    gpControlIO->IOSetOut(2, 0);
    const uint32_t alarmOff = gpControlIO->outBits;
    ASSERT_NE(alarmOn, alarmOff);

    gpControlIO->outBits = alarmOn;
    gpWin->timingAlarmOn = true;
    gpTimingWarnBox->show();
    gpTimingWarnBox->hide();
    EXPECT_FALSE(gpWin->timingAlarmOn);
    EXPECT_EQ(gpWin->timingAlarmStart, int(QDateTime(QDate(2025, 3, 1), QTime(8, 0, 0)).toSecsSinceEpoch()));
    EXPECT_EQ(gpControlIO->outBits, alarmOff);
    {
        // The IO thread shares gDataOut, so it is read under the mutex; only the low nine bits are
        // compared.
        QMutexLocker lock(pMutexIO);
        EXPECT_EQ(uint32_t(gDataOut) & 0x1FF, alarmOff & 0x1FF) << "published for the IO thread";
    }

    // While the view shows an alarm the outputs stay as they are.
    gpControlIO->outBits = alarmOn;
    // Closing still ends the timed alarm here, but the outputs must keep the alarm pattern that
    // the view is showing.
    gpWin->viewState = VIEW_ALARM;
    gpWin->timingAlarmOn = true;
    gpTimingWarnBox->show();
    gpTimingWarnBox->hide();
    EXPECT_FALSE(gpWin->timingAlarmOn);
    EXPECT_EQ(gpControlIO->outBits, alarmOn);
    gpWin->viewState = VIEW_LIVE;
    gpControlIO->outBits = alarmOff;
    gpControlIO->IOFlashOut();
    platform::setClockForTest({});
}
