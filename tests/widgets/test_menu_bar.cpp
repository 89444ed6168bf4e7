// The menu bar on the main window: which buttons it shows for the settings, at each access level and
// run state; which of them can act; folding, hiding, the trigger choice, its place on the screen;
// and pictures of it.
#include "tests/widgets/kitfixture.h"

#include "core/globals.h"
#include "core/messagetable.h"
#include "core/mojuwizard.h"
#include "core/wizardpara.h"
#include "settings/helpwidget.h"
#include "settings/wizardparawidget.h"
#include "view/drawroiwidget.h"
#include "support/imagegeometry.h"
#include "tests/testsupport.h"
#include "widgets/colorbutton.h"
#include "widgets/dialogseam.h"
#include "widgets/indexbutton.h"
#include "widgets/passwordbox.h"

#include <QFile>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>
#include <memory>

namespace {

// The tests fill this by position, so the member order is part of every brace list: {0,
// SYSFUN_STANDARD, 1, 0, 1, 2} turns on statistics alone, with two detections. An empty {} takes
// the defaults below, which leave the optional buttons out.
struct Settings {
    int snapShot = 0;
    int sysFun = SYSFUN_STANDARD;
    int enableFirstDetect = 1;
    int skipDetect = 0;
    int statistics = 0;
    int detectCount = 2;
};

// Fixture that puts the shared main window into a known state and then builds a fresh bar on it
// for each group of settings. The window itself is made once for the suite, so whatever a test
// changes on it lasts until SetUp() resets it.
class MenuBar : public ::testing::Test {
protected:
    static void SetUpTestSuite() { kit::ensureMainWindow(); }
    void SetUp() override
    {
        kit::setScreen(gpWin->width(), gpWin->height());  // the screen the window was built for
        gLan = LANG_EN;
        gpWin->accessLevel = ACCESS_UNLOGGED;
        gpWin->runState = DETECT_RUNNING;
        gpWin->viewState = VIEW_LIVE;
        // build() overwrites this global, which lives outside gpWPara, so its value is kept here
        // and put back in TearDown().
        savedStatistics = gisUseStatistics;
    }
    void TearDown() override
    {
        // The bar goes first, while the settings it was built with are still in force.
        bar.reset();
        gisUseStatistics = savedStatistics;
    }
    // A bar built for these settings (some are read only when the bar is built).
    IndexButton* build(const Settings& s)
    {
        gpWPara->snapShot = s.snapShot;
        gpWPara->sysFun = s.sysFun;
        gpWPara->enableFirstDetect = s.enableFirstDetect;
        gpWPara->skipDetect = s.skipDetect;
        gpWPara->detectCount = s.detectCount;
        gisUseStatistics = s.statistics;
        // The new bar is constructed before reset() deletes the previous one, so two exist for a
        // moment. A pointer returned by an earlier build() dangles from here on.
        bar.reset(new IndexButton(gpWin));
        return bar.get();
    }
    // Captions of the buttons the bar shows, top to bottom.
    static QStringList shown(IndexButton* b)
    {
        QStringList out;
        for (ColorButton* button : b->Buttons()) {
            // isVisibleTo(b) asks whether the button would show if the bar did, so the result does
            // not depend on the bar itself being on screen. A folded bar gives an empty list
            // because its buttons are hidden one by one.
            if (button->isVisibleTo(b))
                out << button->text();
        }
        return out;
    }
    // The language is read at the time of the call, so gLan must be set before captions are
    // compared.
    static QString text(int id) { return gaLanStr[id][gLan]; }

    std::unique_ptr<IndexButton> bar;
    int savedStatistics = 0;
};

}  // namespace

TEST_F(MenuBar, EveryButtonAtEachLevelAndRunState)
{
    // Everything optional is on, statistics included: without that setting statisticsButton is
    // null and its row below could not be read.
    IndexButton* b = build({1, SYSFUN_STANDARD, 1, 1, 1, 2});
    const int passwordUse = gpWPara->isPswUsed;
    // With password use on, the settings button could stop at the prompt. The old value is put
    // back at the end of the test.
    gpWPara->isPswUsed = 0;
    struct Row {
        ColorButton* button;
        bool visible;
        bool enabled;  // true once its operation is wired (widgets/menuwiring.cpp) and can run
        // The two captions differ for the stop button alone: 127 while detection runs, 136 once it
        // is stopped.
        int captionRunning;
        int captionStopped;
    };
    const Row rows[] = {
        {b->multiScreenButton, true, true, 126, 126},
        {b->stopButton, true, true, 127, 136},
        {b->systemButton, true, true, 215, 215},
        {b->sample12Button, true, true, 586, 586},
        {b->sample34Button, true, true, 587, 587},
        {b->areaButton, true, true, 130, 130},
        {b->statisticsButton, true, false, 541, 541},     // no statistics screen yet
        {b->skipButton, true, true, 573, 573},
        {b->helpButton, true, true, 111, 111},
        {b->snapshotButton, false, true, 516, 516},       // multi-detection only
        {b->snap34Button2, true, true, 590, 590},
        {b->snap12Button1, true, true, 589, 589},
        {b->snap12Button2, true, true, 591, 591},
    };
    // The questions the operations ask (stop, re-sample, skip) are answered "No".
    dialogseam::setAutoAnswer(dialogseam::Answer::No);
    // Ties the table to the bar: a button added to Buttons() without a row here fails the test
    // instead of going unchecked.
    ASSERT_EQ(int(std::size(rows)), int(b->Buttons().size()));
    for (int level : {ACCESS_UNLOGGED, ACCESS_PRIMARY, ACCESS_ADVANCED}) {
        for (int state : {DETECT_RUNNING, DETECT_STOPPED}) {
            gpWin->accessLevel = level;
            gpWin->runState = state;
            // Starts away from the grid, so that finding numCamera after the clicks proves that
            // "Multi-screen" did something.
            gpWin->shownCamera = 0;
            // The bar is built once, outside the loops, so show() has to pick up the level and run
            // state set just above.
            b->show();
            for (const Row& r : rows) {
                SCOPED_TRACE(QStringLiteral("level %1, %2, %3")
                                 .arg(level)
                                 .arg(state == DETECT_RUNNING ? "running" : "stopped", r.button->text())
                                 .toStdString());
                EXPECT_EQ(r.button->isVisible(), r.visible);
                // Checked for hidden buttons too: the snapshot button is out of sight with these
                // settings but still enabled.
                EXPECT_EQ(r.button->isEnabled(), r.enabled);
                EXPECT_EQ(r.button->text(), text(state == DETECT_RUNNING ? r.captionRunning : r.captionStopped));
                // A disabled button takes no touch; an enabled one acts without asking for a password
                // (the operations that need one ask for it themselves).
                QSignalSpy clicked(r.button, &QPushButton::clicked);
                // A hidden button cannot be touched, so its row ends with the state checks above.
                if (r.visible) {
                    kit::click(r.button);
                    EXPECT_EQ(clicked.count(), r.enabled ? 1 : 0);
                    EXPECT_FALSE(gpPasswordBox->isVisible());
                    if (r.button == b->systemButton) {
                        // The settings open; opening them ends a maintenance login (password use is
                        // off here), so the pages that need it ask again.
                        EXPECT_TRUE(gpWin->wizardParaWidget->isVisible());
                        // Closed again at once so that the screen does not cover the bar for the
                        // rows that follow.
                        gpWin->wizardParaWidget->hide();
                        if (level == ACCESS_ADVANCED)
                            EXPECT_EQ(gpWin->accessLevel, ACCESS_UNLOGGED);
                        // Puts back the level that opening the settings may have ended. The check
                        // at the end of this row and the rows after it expect the level of the
                        // outer loop.
                        gpWin->accessLevel = level;
                    }
                    if (r.button == b->areaButton) {
                        // The ROI tool panel opens on the template; "End Set" closes it.
                        ASSERT_TRUE(gpWin->drawROIWidget);
                        // Fatal if null, because the next lines go through the pointer.
                        EXPECT_TRUE(gpWin->drawROIWidget->isVisible());
                        gpWin->drawROIWidget->SlotReturn();
                        EXPECT_FALSE(gpWin->drawROIWidget->isVisible());
                        gpWin->SlotReturn();
                    }
                    if (r.button == b->helpButton) {
                        EXPECT_TRUE(gpWin->helpWidget->isVisible()) << "the help viewer opens";
                        gpWin->helpWidget->hide();
                    }
                    // No click may leave a different level behind. For the settings button this
                    // holds because the level was restored above.
                    EXPECT_EQ(gpWin->accessLevel, level);
                }
            }
            EXPECT_EQ(gpWin->shownCamera, numCamera) << "\"Multi-screen\" went back to the grid";
            b->hide();
        }
    }
    dialogseam::setAutoAnswer(dialogseam::Answer::None);
    gpWPara->isPswUsed = passwordUse;
}

TEST_F(MenuBar, ButtonsOfferedBySettings)
{
    struct Row {
        const char* name;
        Settings settings;
        QList<int> captions;  // the buttons shown, top to bottom
    };
    // Six captions common to all the rows. Statistics (541) and skip (573) go between these and
    // help (111), while the snapshot buttons come after help. Skip detection, for instance, gives
    // eight captions ending in 573, 111.
    const QList<int> basic = {126, 127, 215, 586, 587, 130};
    const Row rows[] = {
        {"no options", {0, SYSFUN_STANDARD, 1, 0, 0, 2}, basic + QList<int>{111}},
        {"statistics", {0, SYSFUN_STANDARD, 1, 0, 1, 2}, basic + QList<int>{541, 111}},
        {"skip detection", {0, SYSFUN_STANDARD, 1, 1, 0, 2}, basic + QList<int>{573, 111}},
        {"group snapshots", {1, SYSFUN_TWO_COLOR, 1, 0, 0, 2}, basic + QList<int>{111, 590, 589, 591}},
        {"group snapshots, first detection off", {1, SYSFUN_STANDARD, 0, 0, 0, 2}, basic + QList<int>{111, 590, 591}},
        {"multi-detection snapshot", {1, SYSFUN_MULTI_DET, 1, 0, 0, 5}, basic + QList<int>{111, 516}},
        {"multi-detection without snapshots", {0, SYSFUN_MULTI_DET, 1, 0, 0, 5}, basic + QList<int>{111}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        IndexButton* b = build(r.settings);
        // The statistics button is not merely hidden when its setting is off: it is not created,
        // and the pointer stays null. Code that uses it has to check first.
        EXPECT_EQ(b->statisticsButton != nullptr, r.settings.statistics != 0);
        b->show();
        QStringList expected;
        for (int id : r.captions)
            expected << text(id);
        EXPECT_EQ(shown(b), expected);
        // The trigger choice belongs to the single snapshot button and appears only together with
        // it, that is, for multi-detection with snapshots on.
        EXPECT_EQ(b->trigCombo->isVisible(), b->snapshotButton->isVisible());
        EXPECT_TRUE(b->logoLabel->isVisible());
    }
}

TEST_F(MenuBar, TriggerChoice)
{
    struct Row {
        int lan;
        int detectCount;
        QStringList entries;
    };
    // One entry for each detection, up to eight: a count of 3 gives three entries, 12 still gives
    // eight, and 0 leaves the list empty.
    const Row rows[] = {
        {LANG_EN, 3, {"1st", "2nd", "3rd"}},
        {LANG_EN, 8, {"1st", "2nd", "3rd", "4th", "5th", "6th", "7th", "8th"}},
        {LANG_EN, 12, {"1st", "2nd", "3rd", "4th", "5th", "6th", "7th", "8th"}},
        {LANG_ZH_CN, 2, {"一次", "二次"}},
        {LANG_EN, 0, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.detectCount);
        gLan = r.lan;
        IndexButton* b = build({1, SYSFUN_MULTI_DET, 1, 0, 0, r.detectCount});
        QStringList entries;
        for (int i = 0; i < b->trigCombo->count(); ++i)
            entries << b->trigCombo->itemText(i);
        EXPECT_EQ(entries, r.entries);
    }
    gLan = LANG_EN;
    IndexButton* b = build({1, SYSFUN_MULTI_DET, 1, 0, 0, 4});
    b->trigCombo->setCurrentIndex(2);
    // The choice is reported as a zero-based index, so 2 stands for "3rd".
    EXPECT_EQ(b->CurChooseTrig(), 2);
    // The settings screen's commit refills it from the record in force.
    gpWPara->detectCount = 6;
    // Refilling goes from four entries to six and drops the earlier choice of index 2, so the
    // selection is back at the first entry.
    b->ResetComboChooseManualTrig();
    EXPECT_EQ(b->trigCombo->count(), 6);
    EXPECT_EQ(b->CurChooseTrig(), 0);
}

TEST_F(MenuBar, FoldsOnTheLogoAndComesBackUnfolded)
{
    for (bool withLogo : {true, false}) {
        SCOPED_TRACE(withLogo ? "with logo" : "without logo");
        // The logo is read while the bar is being built, so the picture needs to be away only for
        // the build() call and is put back straight after. The path is relative to the working
        // directory.
        if (!withLogo)
            QFile::rename("images/logo2.png", "images/logo2.png.away");
        IndexButton* b = build({});
        if (!withLogo)
            QFile::rename("images/logo2.png.away", "images/logo2.png");
        EXPECT_EQ(b->logoLabel->pixmap().isNull(), !withLogo);
        // The strip keeps its size without a picture, so there is still an area to touch for
        // folding.
        EXPECT_EQ(b->logoLabel->size(), QSize(230, 110));
        EXPECT_FALSE(b->isVisible()) << "hidden at start";

        b->show();
        ASSERT_TRUE(b->expanded);
        // Reference for the later checks that unfolding restores the full height and not just some
        // of the buttons.
        const int unfolded = b->height();
        EXPECT_GT(unfolded, 110);
        kit::click(b, QPoint(100, 50));  // on the logo strip
        EXPECT_FALSE(b->expanded);
        EXPECT_TRUE(shown(b).isEmpty());
        EXPECT_EQ(b->height(), 110) << "only the logo strip is left";
        kit::click(b, QPoint(100, 50));
        EXPECT_TRUE(b->expanded);
        EXPECT_EQ(b->height(), unfolded);

        // A touch on a camera view while folded unfolds it.
        kit::click(b, QPoint(100, 50));
        b->checkShowHide();
        EXPECT_TRUE(b->expanded);
        EXPECT_FALSE(shown(b).isEmpty());

        // Hidden folded by its timer, it comes back unfolded.
        kit::click(b, QPoint(100, 50));
        // Restarting the timer with 20 ms replaces its usual interval, so the test does not wait
        // for the real one. The 3000 ms below is only an upper limit.
        b->hideTimer->start(20);
        ASSERT_TRUE(testsupport::waitFor([b] { return !b->isVisible(); }, 3000));
        EXPECT_FALSE(b->hideTimer->isActive());
        b->show();
        EXPECT_TRUE(b->expanded);
        EXPECT_FALSE(shown(b).isEmpty());

        // ShowHide(0), as the settings commit calls it: hidden, and unfolded at the next show.
        kit::click(b, QPoint(100, 50));
        // The bar was folded just before, so the show() that follows has something to undo.
        b->ShowHide(0);
        EXPECT_FALSE(b->isVisible());
        b->show();
        EXPECT_TRUE(b->expanded);
        EXPECT_EQ(b->height(), unfolded);
    }
}

TEST_F(MenuBar, StandsTopRightAndAboveTheStatusStrip)
{
    struct Screen {
        int w, h, strip;
    };
    // The third number is the height kept free at the bottom for the status strip.
    for (const Screen s : {Screen{1024, 768, 50}, Screen{1920, 1080, 180}}) {
        SCOPED_TRACE(s.w);
        kit::setScreen(s.w, s.h);
        IndexButton* few = build({});
        few->show();
        // The bar is 240 pixels wide and flush with the right edge: x is 784 on the 1024 screen
        // and 1680 on the 1920 one.
        EXPECT_EQ(few->pos(), QPoint(s.w - 240, 0));
        EXPECT_EQ(few->multiScreenButton->size(), QSize(240, 83));
        // Every option on: the rows shrink so that the last one stays on the screen.
        IndexButton* all = build({1, SYSFUN_STANDARD, 1, 1, 1, 2});
        all->show();
        EXPECT_EQ(shown(all).size(), 12);
        // The limit is 768 - 50 = 718 on the small screen and 1080 - 180 = 900 on the large one.
        // Twelve rows of 83 under the 110-pixel logo strip would need 1106, so the rows must
        // shrink on both.
        EXPECT_LE(all->y() + all->height(), s.h - s.strip);
        // Shrinking has a lower bound, so that a row can still be hit with a finger.
        EXPECT_GE(all->helpButton->height(), 40);
        IndexButton* multi = build({1, SYSFUN_MULTI_DET, 1, 0, 0, 3});
        multi->show();
        // The snapshot button and the trigger choice share one row: 140 + 100 fills the bar's 240
        // pixels.
        EXPECT_EQ(multi->snapshotButton->width(), 140);
        EXPECT_EQ(multi->trigCombo->width(), 100);
    }
}

TEST_F(MenuBar, Screenshots)
{
    // Pictures are made on request only; an unset or empty variable skips the test.
    if (qEnvironmentVariableIsEmpty("CLEARMOULD_SHOTS"))
        GTEST_SKIP() << "CLEARMOULD_SHOTS not set";
    struct Screen {
        int w, h;
        const char* tag;
    };
    const char* levels[] = {"unlogged", "primary", "advanced"};
    for (const Screen s : {Screen{1024, 768, "1024x768"}, Screen{1920, 1080, "1920x1080"}}) {
        for (int lan : {LANG_ZH_CN, LANG_EN}) {
            kit::setScreen(s.w, s.h);
            gLan = lan;
            const QString tag = QStringLiteral("%1_%2").arg(s.tag, lan == LANG_EN ? "en" : "zh");
            IndexButton* b = build({1, SYSFUN_STANDARD, 1, 0, 1, 2});
            // The number serves both as the access level and as the index into levels, so the
            // names must stay in the order of the level values.
            for (int level = 0; level < 3; ++level) {
                for (int state : {DETECT_RUNNING, DETECT_STOPPED}) {
                    gpWin->accessLevel = level;
                    gpWin->runState = state;
                    b->show();
                    kit::shot(b, QStringLiteral("menu_bar_%1_%2_%3")
                                     .arg(levels[level], state == DETECT_RUNNING ? "running" : "stopped", tag));
                    b->hide();
                }
            }
            b->show();
            kit::click(b, QPoint(100, 50));
            kit::shot(b, "menu_bar_folded_" + tag);
            // The folded bar is deleted here and b moves on to its replacement, built for the same
            // screen and language.
            b = build({1, SYSFUN_MULTI_DET, 1, 1, 0, 4});
            b->show();
            kit::shot(b, "menu_bar_multidetect_" + tag);
        }
    }
    kit::setScreen(gpWin->width(), gpWin->height());
}
