// The main window as the station builds it without cameras (four views): what construction leaves
// behind (layout, folders, the start-up record, the screens left unmade), the layout of the views,
// the zoom and pan buttons with their fold-back, the return to the grid and the closing of the
// keypads.
#include "core/globals.h"
#include "core/mojuwizard.h"
#include "core/screens.h"
#include "core/viewlayout.h"
#include "core/wizardpara.h"
#include "platform/alarmsound.h"
#include "run/iostatuswidget.h"
#include "statistics/resstatistics.h"
#include "support/imagegeometry.h"
#include "tests/testsupport.h"
#include "view/cammerwidget.h"
#include "widgets/colorbutton.h"
#include "widgets/dialogseam.h"
#include "widgets/numberinput.h"

#include <QLineEdit>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

// All tests share one MoJuWizard, reached through gpWin, which is built once and never torn down
// here. Each test may change the screen size and camera count globals: SetUp saves them, TearDown
// puts them back and lays out the grid again. A test that changes anything else, such as settings
// or view state, restores it itself.
class MainWindowLayout : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The window may already exist in this process; a second one must not be built.
        if (gpWin)
            return;
        // The window creates folders and reads files relative to the program directory, so the
        // directory, the mutexes and the pixmaps have to be ready before it is built.
        ASSERT_TRUE(testsupport::makeProgramDir());
        if (!pMutexIO)
            CreateProcessMutexes();
        LoadScreenPixmaps();
        dialogseam::queueAnswer(dialogseam::Answer::No);  // keep the (empty) serial binding
        // The result is not kept because the constructor leaves the window in gpWin, which the
        // next line uses.
        new MoJuWizard;
        gpWin->show();
        (void)QTest::qWaitForWindowExposed(gpWin);
    }
    void SetUp() override
    {
        savedW = gShowW, savedH = gShowH, savedCount = numCamera;
        // A fold-back still pending from an earlier test could otherwise hide buttons in the
        // middle of this one.
        gpWin->scaleTimer->stop();
        // Zooming centres on the last touched picture point, so an old touch would shift the
        // offsets.
        gpWin->touchImageX = gpWin->touchImageY = 0;
    }
    void TearDown() override
    {
        // The globals come back first because ChangeCammer computes the layout from them.
        // shownCamera equal to numCamera stands for the grid.
        gShowW = savedW, gShowH = savedH, numCamera = savedCount;
        gpWin->shownCamera = numCamera;
        gpWin->ChangeCammer();
    }
    // The view of `slot` alone on the screen.
    static void ShowAlone(int slot)
    {
        // `slot` must be below numCamera; the value numCamera itself would bring up the grid.
        gpWin->shownCamera = slot;
        gpWin->ChangeCammer();
    }
    // Listed from top to bottom as they stand on the screen. The position check and the list
    // comparisons rely on this order.
    static QList<ColorButton*> ZoomButtons()
    {
        MoJuWizard* w = gpWin;
        return {w->enlargeButton, w->recoveryButton, w->reduceButton, w->moveUpButton,
                w->moveDownButton, w->moveLeftButton, w->moveRightButton};
    }
    // Keeps the order of ZoomButtons(), so with the column unfolded both lists compare equal.
    static QList<ColorButton*> VisibleZoomButtons()
    {
        QList<ColorButton*> shown;
        for (ColorButton* b : ZoomButtons())
            if (b->isVisible())
                shown.append(b);
        return shown;
    }
    int savedW = 0, savedH = 0, savedCount = 0;
};

}  // namespace

TEST_F(MainWindowLayout, ACameraLessStationComesUpWithFourViewsInTheGrid)
{
    EXPECT_EQ(numCamera, 4);
    EXPECT_EQ(gpWin->shownCamera, 4);
    const QVector<QRect> cells = viewlayout::GridCells(4, gShowW, gShowH);
    for (int k = 0; k < 4; ++k) {
        EXPECT_TRUE(gpWin->cammerWidget[k]->isVisible()) << k;
        EXPECT_TRUE(gpWin->cammerWidget[k]->IsComplete()) << k;
        EXPECT_EQ(gpWin->cammerWidget[k]->geometry(), cells[k]) << k;
    }
    // The window has eight view slots, and those past the camera count stay hidden.
    for (int k = 4; k < 8; ++k)
        EXPECT_FALSE(gpWin->cammerWidget[k]->isVisible()) << k;
    EXPECT_EQ(gpWin->zoomButtons, 0);
    EXPECT_TRUE(VisibleZoomButtons().isEmpty());
    EXPECT_EQ(gpWin->zoomScale, 1.0);
    // Four views form two columns, so a cell is half the screen wide.
    EXPECT_FLOAT_EQ(gpWin->cellScaleX, 0.5f);
    // Screen pixels per picture pixel: a 1024 wide screen and a 1920 wide picture give 512 / 1920,
    // about 0.267.
    EXPECT_FLOAT_EQ(gpWin->imageScaleX, float(gShowW / 2) / float(gImageW));
    EXPECT_FLOAT_EQ(gpWin->imageScaleY, float(gShowH / 2) / float(gImageH));

    // Statistics are off in the factory settings: no statistics screen.
    ASSERT_EQ(gpWPara->useStatistics, 0);
    EXPECT_EQ(gpWin->statisticsWidget, nullptr);
    EXPECT_EQ(gpResStatisticsParam, nullptr);
    // Timers of this window that wait for their trigger.
    EXPECT_FALSE(gpWin->drawHintTimer->isActive());
    EXPECT_FALSE(gpWin->scaleTimer->isActive());
    EXPECT_FALSE(gpWin->lcdTimer->isActive()) << "no screen-off time in the factory settings";
}

TEST_F(MainWindowLayout, StartupLeavesTheReadyRecordAndTheFoldersOfEveryCountedCamera)
{
    QSqlQuery q(gpWin->dbRecord);
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT remarks FROM RECORD")));
    QStringList remarks;
    while (q.next())
        remarks << q.value(0).toString();
    // The table may hold other start-up records too, so the text is looked for among all of them.
    EXPECT_TRUE(remarks.contains(QStringLiteral("The system is ready, there is 4 cameras"))) << remarks.join('\n').toStdString();

    // Camera 5 is the counter-check: with four cameras counted, none of its folders may exist.
    for (int c = 1; c <= 5; ++c) {
        for (int d = 1; d <= 8; ++d) {
            SCOPED_TRACE(testing::Message() << "camera " << c << " detection " << d);
            const bool want = c <= 4;
            EXPECT_EQ(QDir(QString("alarmimage/camera%1/detect%2/NG").arg(c).arg(d)).exists(), want);
            EXPECT_EQ(QDir(QString("alarmimage/camera%1/detect%2/OK").arg(c).arg(d)).exists(), want);
            // Camera and detection numbers are joined without a separator, so camera 2, detection
            // 3 is "cammer23".
            EXPECT_EQ(QDir(QString("cammer%1%2").arg(c).arg(d)).exists(), want);
            EXPECT_EQ(QDir(QString("originalimage/cammer%1%2").arg(c).arg(d)).exists(), want);
        }
    }
    EXPECT_TRUE(QDir(QStringLiteral("RECORD")).exists());
    EXPECT_TRUE(QDir(QStringLiteral("ResStatistics")).exists());

    // The alarm sound of the program directory, loaded to loop and silent until an alarm plays it.
    ASSERT_NE(gpWin->alarmSound, nullptr);
    EXPECT_EQ(gpWin->alarmSound->file(), QStringLiteral("alarm.wav"));
    EXPECT_TRUE(gpWin->alarmSound->found());
    EXPECT_EQ(gpWin->alarmSound->loops(), -1);
    EXPECT_FALSE(gpWin->alarmSound->isPlaying());
}

TEST_F(MainWindowLayout, ChangeCammerLaysOutTheGridOrOneCameraAloneOnBothScreens)
{
    struct Case {
        // `shown` equal to `cameras` asks for the grid, a smaller value for that slot alone: {4,
        // 2} shows the third of four views.
        int w, h, cameras, shown;
    } cases[] = {
        {1024, 768, 1, 1}, {1024, 768, 2, 2}, {1024, 768, 3, 3}, {1024, 768, 4, 4}, {1024, 768, 4, 2},
        {1920, 1080, 1, 1}, {1920, 1080, 2, 2}, {1920, 1080, 3, 3}, {1920, 1080, 4, 4}, {1920, 1080, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cameras << " cameras, shown " << c.shown << ", " << c.w << "x" << c.h);
        gShowW = c.w, gShowH = c.h, numCamera = c.cameras;
        // Hidden beforehand, so a view that is visible afterwards was shown by ChangeCammer.
        for (int k = 0; k < 4; ++k)
            gpWin->cammerWidget[k]->hide();
        // Leftovers of a zoomed and panned view, which the new layout has to discard.
        gpWin->zoomScale = 3.0, gpWin->zoomOffsetX = -50, gpWin->zoomOffsetY = -70;
        gpWin->shownCamera = c.shown;
        gpWin->ChangeCammer();

        EXPECT_EQ(gpWin->zoomScale, 1.0) << "a layout starts at zoom 1.0";
        EXPECT_EQ(gpWin->zoomOffsetX, 0.0);
        EXPECT_EQ(gpWin->zoomOffsetY, 0.0);
        // A single camera counts as alone although shown equals cameras, and shownCamera is then
        // corrected from 1 to 0.
        const bool alone = c.cameras == 1 || c.shown != c.cameras;
        const int shown = c.cameras == 1 ? 0 : c.shown;
        EXPECT_EQ(gpWin->shownCamera, shown);
        QRect cell(0, 0, c.w, c.h);
        if (!alone)
            cell = viewlayout::GridCells(c.cameras, c.w, c.h)[0];
        for (int k = 0; k < c.cameras; ++k) {
            const bool visible = !alone || k == shown;
            EXPECT_EQ(gpWin->cammerWidget[k]->isVisible(), visible) << k;
            if (visible)
                EXPECT_EQ(gpWin->cammerWidget[k]->geometry(),
                          alone ? cell : viewlayout::GridCells(c.cameras, c.w, c.h)[k])
                    << k;
        }
        // zoomButtons is 0 with no button shown, 1 with only the zoom-in button and 2 with the
        // whole column unfolded.
        EXPECT_EQ(gpWin->zoomButtons, alone ? 1 : 0);
        EXPECT_EQ(VisibleZoomButtons(), alone ? QList<ColorButton*>{gpWin->enlargeButton} : QList<ColorButton*>{});
        EXPECT_FLOAT_EQ(gpWin->imageScaleX, float(cell.width()) / float(gImageW));
        EXPECT_FLOAT_EQ(gpWin->imageScaleY, float(cell.height()) / float(gImageH));
        // cellScale relates the cell to the screen, imageScale above relates it to the picture.
        // For four cameras on 1024 x 768 the cell is 512 wide, so cellScaleX is 0.5 whatever the
        // picture size.
        EXPECT_FLOAT_EQ(gpWin->cellScaleX, float(cell.width()) / float(c.w));
        EXPECT_FLOAT_EQ(gpWin->cellScaleY, float(cell.height()) / float(c.h));
    }
}

TEST_F(MainWindowLayout, ZoomButtonsUnfoldZoomPanAndFoldBack)
{
    // The column: 70 x 70 at x 5, 75 apart, the zoom-in button on top; every one on the screen.
    const QList<ColorButton*> buttons = ZoomButtons();
    for (int i = 0; i < buttons.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(buttons[i]->size(), QSize(70, 70));
        EXPECT_EQ(buttons[i]->x(), 5);
        EXPECT_EQ(buttons[i]->y(), buttons[0]->y() + 75 * i);
        // Keeps the column clear of the lowest part of the screen. The seventh button starts 450
        // below the first and ends at 519 below it, so on a 768 high, 1024 wide screen the first
        // may start at 199 at most.
        EXPECT_LE(buttons[i]->geometry().bottom(), gShowH - (gShowW > 1024 ? 180 : 50));
        // Holding a button repeats a step; going back to zoom 1.0 gains nothing from repeating.
        EXPECT_EQ(buttons[i]->autoRepeat(), buttons[i] != gpWin->recoveryButton);
    }
    EXPECT_EQ(gpWin->enlargeButton->autoRepeatDelay(), 300);
    EXPECT_EQ(gpWin->enlargeButton->autoRepeatInterval(), 50);

    ShowAlone(1);
    ASSERT_EQ(VisibleZoomButtons(), QList<ColorButton*>{gpWin->enlargeButton});
    // The pan buttons do nothing at zoom 1.0.
    gpWin->SlotMoveR();
    EXPECT_EQ(gpWin->zoomOffsetX, 0.0);

    // The first press only unfolds.
    gpWin->enlargeButton->click();
    EXPECT_EQ(gpWin->zoomScale, 1.0);
    EXPECT_EQ(gpWin->zoomButtons, 2);
    EXPECT_EQ(VisibleZoomButtons(), buttons);
    EXPECT_TRUE(gpWin->scaleTimer->isActive());
    EXPECT_EQ(gpWin->scaleTimer->interval(), 30000);

    gpWin->enlargeButton->click();
    gpWin->enlargeButton->click();
    // Each step multiplies or divides by 1.2: two steps in give 1.44, one step out gives 1.2
    // again.
    EXPECT_DOUBLE_EQ(gpWin->zoomScale, 1.44);
    gpWin->reduceButton->click();
    EXPECT_DOUBLE_EQ(gpWin->zoomScale, 1.2);

    // Panning moves by zoomScale screen pixels a press.
    const double x0 = gpWin->zoomOffsetX, y0 = gpWin->zoomOffsetY;
    gpWin->moveRightButton->click();
    gpWin->moveDownButton->click();
    EXPECT_DOUBLE_EQ(gpWin->zoomOffsetX, x0 + 1.2);
    EXPECT_DOUBLE_EQ(gpWin->zoomOffsetY, y0 + 1.2);
    gpWin->moveLeftButton->click();
    gpWin->moveLeftButton->click();
    gpWin->moveUpButton->click();
    // One press right and two left leave -1.2 in x, while down and up cancel in y.
    EXPECT_DOUBLE_EQ(gpWin->zoomOffsetX, x0 - 1.2);
    EXPECT_DOUBLE_EQ(gpWin->zoomOffsetY, y0);

    // The fold-back keeps the zoom; the next press on the zoom-in button unfolds again.
    gpWin->MTimerScale();
    EXPECT_FALSE(gpWin->scaleTimer->isActive());
    EXPECT_EQ(VisibleZoomButtons(), QList<ColorButton*>{gpWin->enlargeButton});
    EXPECT_DOUBLE_EQ(gpWin->zoomScale, 1.2);
    gpWin->enlargeButton->click();
    // This press was spent on unfolding, so the zoom has not gone up to 1.44.
    EXPECT_DOUBLE_EQ(gpWin->zoomScale, 1.2);
    EXPECT_EQ(gpWin->zoomButtons, 2);

    gpWin->recoveryButton->click();
    EXPECT_EQ(gpWin->zoomScale, 1.0);
    EXPECT_EQ(gpWin->zoomOffsetX, 0.0);
    EXPECT_EQ(gpWin->zoomOffsetY, 0.0);
}

TEST_F(MainWindowLayout, ButtonsFoldBackThirtySecondsAfterTheLastPress)
{
    ShowAlone(0);
    gpWin->enlargeButton->click();
    ASSERT_EQ(gpWin->zoomButtons, 2);
    // Run the fold-back timer short; every press restarts it.
    gpWin->scaleTimer->setInterval(50);
    gpWin->scaleTimer->start();
    // Waiting for the state instead of sleeping a fixed time lets the test end as soon as the
    // timer has fired; 5 seconds is just the upper limit.
    EXPECT_TRUE(testsupport::waitFor([] { return gpWin->zoomButtons == 1; }, 5000));
    EXPECT_EQ(VisibleZoomButtons(), QList<ColorButton*>{gpWin->enlargeButton});
}

// A 1920 x 1080 picture shown alone on a 1024 x 768 screen: zooming keeps the touched part of the
// picture under the finger.
TEST_F(MainWindowLayout, ZoomCentresOnTheTouchedScreenPoint)
{
    gShowW = 1024, gShowH = 768;
    ShowAlone(2);
    ASSERT_EQ(gImageW, 1920);
    ASSERT_EQ(gImageH, 1080);
    const QPoint touch(800, 600);
    // What the view records of a press on the view shown alone.
    auto press = [&] {
        // Undoes offset and zoom, then scales from screen to picture. At zoom 1.0 the touch gives
        // 1920 * 800 / 1024 = 1500 and 1080 * 600 / 768 = 843.75, cut to 843 by the int. That lost
        // fraction is why the checks below allow one picture pixel.
        gpWin->touchImageX = int(gImageW * (touch.x() - gpWin->zoomOffsetX) / (gShowW * gpWin->zoomScale));
        gpWin->touchImageY = int(gImageH * (touch.y() - gpWin->zoomOffsetY) / (gShowH * gpWin->zoomScale));
    };
    // Computes the same point from the current zoom and offsets but without rounding, so it shows
    // which part of the picture is really under the finger after each step.
    auto underFinger = [&] {
        return viewlayout::ScreenToImage({gpWin->zoomScale, gpWin->zoomOffsetX, gpWin->zoomOffsetY}, touch,
                                         QSizeF(gImageW, gImageH), QSizeF(gShowW, gShowH));
    };
    press();
    const QPointF picturePoint = underFinger();
    ASSERT_NEAR(picturePoint.x(), 1500, 1);
    ASSERT_NEAR(picturePoint.y(), 843.75, 1);
    // press() is not repeated inside the loop, so every step centres on the one recorded point, as
    // with a finger held on the button.
    for (int i = 0; i < 8; ++i) {
        gpWin->MScale(1);
        EXPECT_NEAR(underFinger().x(), picturePoint.x(), 1.0) << i;
        EXPECT_NEAR(underFinger().y(), picturePoint.y(), 1.0) << i;
    }
    gpWin->SlotMove(-20, 0);
    // Panning brings another part of the picture under the same screen point, so the touch has to
    // be recorded anew before zooming out around it.
    press();
    const QPointF second = underFinger();
    for (int i = 0; i < 4; ++i) {
        gpWin->MScale(-1);
        EXPECT_NEAR(underFinger().x(), second.x(), 1.0) << i;
        EXPECT_NEAR(underFinger().y(), second.y(), 1.0) << i;
    }
    // These four steps and the four before undo the eight steps in. Zoom and offsets must land
    // exactly on 1.0 and 0, with no rounding remainder that would leave the picture shifted.
    for (int i = 0; i < 4; ++i)
        gpWin->MScale(-1);
    EXPECT_EQ(gpWin->zoomScale, 1.0);
    EXPECT_EQ(gpWin->zoomOffsetX, 0.0);
    EXPECT_EQ(gpWin->zoomOffsetY, 0.0);
}

TEST_F(MainWindowLayout, MultiScreenReturnsToTheGridOrResetsTheOneCamera)
{
    ShowAlone(3);
    gpWin->zoomScale = 2.0;
    gpWin->SlotReturn();
    // Back at the camera count, which means the grid.
    EXPECT_EQ(gpWin->shownCamera, 4);
    EXPECT_EQ(gpWin->zoomScale, 1.0);
    for (int k = 0; k < 4; ++k)
        EXPECT_TRUE(gpWin->cammerWidget[k]->isVisible()) << k;
    EXPECT_EQ(gpWin->zoomButtons, 0);

    // One camera: it stays alone, back at zoom 1.0, the buttons as they were.
    numCamera = 1;
    // With one camera ChangeCammer shows it alone and folds the buttons, so the first click below
    // unfolds and only the second zooms.
    gpWin->ChangeCammer();
    gpWin->enlargeButton->click();
    gpWin->enlargeButton->click();
    ASSERT_GT(gpWin->zoomScale, 1.0);
    gpWin->SlotMove(5, 5);
    gpWin->SlotReturn();
    EXPECT_EQ(gpWin->shownCamera, 0);
    EXPECT_EQ(gpWin->zoomScale, 1.0);
    EXPECT_EQ(gpWin->zoomOffsetX, 0.0);
    EXPECT_EQ(gpWin->zoomOffsetY, 0.0);
    EXPECT_TRUE(gpWin->cammerWidget[0]->isVisible());
    // The column stays unfolded, unlike after ChangeCammer, which would have set 1.
    EXPECT_EQ(gpWin->zoomButtons, 2);
}

TEST_F(MainWindowLayout, APressOnTheWindowClosesTheKeypadsAndAReleaseTakesTheFocus)
{
    // Something in the window has to hold the focus for the release to take it away.
    auto* field = new QLineEdit(gpWin);
    field->setGeometry(400, 10, 200, 40);
    field->show();
    field->setFocus();
    gpNumPad->show();
    gpNumCharPad->show();
    ASSERT_TRUE(gpNumPad->isVisible());

    const QPoint background(900, 700);
    QMouseEvent press(QEvent::MouseButtonPress, background, gpWin->mapToGlobal(background), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    // sendEvent delivers to the window directly and before returning, so whichever child lies at
    // that point plays no part and the result can be checked at once.
    QCoreApplication::sendEvent(gpWin, &press);
    EXPECT_FALSE(gpNumPad->isVisible());
    EXPECT_FALSE(gpNumCharPad->isVisible());

    QMouseEvent release(QEvent::MouseButtonRelease, background, gpWin->mapToGlobal(background), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(gpWin, &release);
    EXPECT_FALSE(field->hasFocus());
    // The window outlives the test and would otherwise keep the field as its child.
    delete field;
}

TEST_F(MainWindowLayout, TheHintTimerEndsWithARepaint)
{
    gpWin->drawHintTimer->start(3000);
    // Calls the slot itself, long before the 3 seconds are up, so it is the slot that stops the
    // timer.
    gpWin->SlotDrawHint();
    EXPECT_FALSE(gpWin->drawHintTimer->isActive());
}

TEST_F(MainWindowLayout, SystemParamOpensTheSettingsOnAFreshEditCopyAndDropsTheMaintenanceLevel)
{
    const WizardPara saved = *gpWPara;
    ASSERT_TRUE(gpWin->wizardParaWidget) << "the window makes its settings screen";
    gpWin->wizardParaWidget->hide();
    struct Case {
        int passwordUse;
        int viewState;
        int levelAfter;
        bool opens;
    } cases[] = {
        {1, VIEW_LIVE, ACCESS_PRIMARY, true},
        {0, VIEW_LIVE, ACCESS_UNLOGGED, true},
        {0, VIEW_ALARM, ACCESS_UNLOGGED, false},  // not while an alarm is shown
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "password use " << c.passwordUse << ", view " << c.viewState);
        gpWPara->isPswUsed = c.passwordUse;
        // Starts from the highest level used here, so that the drop is visible in every row.
        gpWin->accessLevel = ACCESS_ADVANCED;
        gpWin->viewState = c.viewState;
        // The difference of 7 tells whether the edit copy was refreshed: it must vanish when the
        // settings open and remain when they are refused.
        gpWParaBak->exposeTime[0] = gpWPara->exposeTime[0] + 7;  // an abandoned edit
        gpWin->SlotSystemPara();
        EXPECT_EQ(gpWin->accessLevel, c.levelAfter);
        EXPECT_EQ(gpWin->wizardParaWidget->isVisible(), c.opens);
        EXPECT_EQ(*gpWParaBak == *gpWPara, c.opens);
        gpWin->wizardParaWidget->hide();
    }
    // While the settings are open neither they nor the grid change.
    gpWin->viewState = VIEW_LIVE;
    // Shown directly, without the slot, so the level set next can only change through the call
    // under test.
    gpWin->wizardParaWidget->show();
    gpWin->accessLevel = ACCESS_ADVANCED;
    gpWin->SlotSystemPara();
    EXPECT_EQ(gpWin->accessLevel, ACCESS_ADVANCED);
    // ShowAlone calls ChangeCammer itself and so is not held back by the open settings; only
    // SlotReturn is.
    ShowAlone(1);
    gpWin->SlotReturn();
    EXPECT_EQ(gpWin->shownCamera, 1) << "Multi-screen waits while the settings are open";

    gpWin->wizardParaWidget->hide();
    *gpWPara = saved;
    gpWin->accessLevel = ACCESS_UNLOGGED;
}

TEST_F(MainWindowLayout, AreaSettingsPutsTheViewsIntoReview)
{
    const int passwordUse = gpWPara->isPswUsed;
    gpWPara->isPswUsed = 0;
    ASSERT_NE(gpWin->drawROIWidget, nullptr) << "the window makes its ROI tool panel";
    gpWin->drawROIWidget->hide();

    gpWin->viewState = VIEW_ALARM;
    // The refused call comes first, while the panel is hidden and no view has been switched yet.
    gpWin->SlotAdjustArea();
    EXPECT_EQ(gpWin->viewState, VIEW_ALARM) << "not while an alarm is shown";

    gpWin->viewState = VIEW_LIVE;
    gpWin->SlotAdjustArea();
    EXPECT_EQ(gpWin->viewState, VIEW_REVIEW);
    // Both view groups have to follow the window's own state into review.
    EXPECT_EQ(gpWin->groupView[0], VIEW_REVIEW);
    EXPECT_EQ(gpWin->groupView[1], VIEW_REVIEW);
    ASSERT_NE(gpWin->ioStatusWidget, nullptr);
    EXPECT_FALSE(gpWin->ioStatusWidget->isVisible()) << "the IO strip makes room for the ROI screen";
    EXPECT_TRUE(gpWin->drawROIWidget->isVisible()) << "the panel opens";
    // Closing the panel through its own slot also brings the IO strip back; hiding the widget
    // alone would not exercise that.
    gpWin->drawROIWidget->SlotReturn();
    EXPECT_FALSE(gpWin->drawROIWidget->isVisible());
    EXPECT_TRUE(gpWin->ioStatusWidget->isVisible());
    // Set by hand because the fixture does not restore the view states, and later tests expect
    // live views.
    gpWin->viewState = gpWin->groupView[0] = gpWin->groupView[1] = VIEW_LIVE;
    gpWPara->isPswUsed = passwordUse;
}
