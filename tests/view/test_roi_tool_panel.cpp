// The ROI tool panel on the station's main window (four views, no camera): the page table, opening
// from the menu bar's area button and closing, camera and detection choice, the sources with the
// alarm output and the password in the alarm view, recorded pictures, the drawing tools, the commit
// with and without changes and with paired parameters (a ROI drawn through the panel lands in
// PARAM.db with its change records in RECORD.db), and the templates: stepping, adding into a free or
// a full library (stray file names never taken for a slot), deleting one and deleting all.
#include "core/cammersingleton.h"
#include "core/globals.h"
#include "core/messagetable.h"
#include "core/mojuwizard.h"
#include "core/wizardpara.h"
#include "network/cnt_frame.h"
#include "network/cnt_net.h"
#include "run/controlport.h"
#include "run/iostatuswidget.h"
#include "support/imagegeometry.h"
#include "tests/testsupport.h"
#include "tests/widgets/kitfixture.h"
#include "view/cammerwidget.h"
#include "view/drawroiwidget.h"
#include "view/templatefiles.h"
#include "widgets/colorbutton.h"
#include "widgets/dialogseam.h"
#include "widgets/indexbutton.h"
#include "widgets/passwordbox.h"

#include <QDateTime>
#include <QFileInfo>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSqlQuery>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

using namespace drawroi;

namespace {

// The text is looked up with the language in force at the moment of the call, so an expectation
// must be built under the same gLan as the control or record it is compared with.
QString M(int id) { return gaLanStr[id][gLan]; }

// Each call reads the records again, so tests take the count before an action and look only at
// what was added after it.
QStringList Records() { return testsupport::recordRemarks(gpWin->dbRecord); }

// The ROI row of a camera as the file PARAM.db holds it, read through a connection of its own.
QString StoredRow(int camera, int d, int r)
{
    // Adding a connection under a name already in use would replace the earlier one, so the named
    // connection is made at the first call and fetched by name afterwards. As it is separate from
    // the program's own connection, it sees only what has really been written to the file.
    QSqlDatabase db = QSqlDatabase::contains("paramcheck") ? QSqlDatabase::database("paramcheck")
                                                            : QSqlDatabase::addDatabase("QSQLITE", "paramcheck");
    db.setDatabaseName("PARAM.db");
    // An unopened file and a missing row both give an empty string, so a comparison with a filled
    // row value fails in either case.
    if (!db.isOpen() && !db.open())
        return QString();
    QSqlQuery q(db);
    // SQL cannot bind a table name, so the camera number is put into the statement text, while the
    // row name goes in as a bound value.
    q.prepare(QStringLiteral("SELECT value FROM cammer%1 WHERE name = ?").arg(camera));
    q.addBindValue(CammerSingleton::RoiRowName(d, r));
    return q.exec() && q.next() ? q.value(0).toString() : QString();
}

// All tests share the one main window and its panel, so state would run from one test into the
// next. SetUp therefore puts the parameters, views, dialogs, ROI counts and training flags into a
// known state, and TearDown closes the panel and restores what tests commonly change. A test that
// touches anything else, such as an output, gLan or the network flags, has to put it back itself.
class ToolPanel : public ::testing::Test {
protected:
    static void SetUpTestSuite() { kit::ensureMainWindow(); }
    void SetUp() override
    {
        ASSERT_NE(gpWin->drawROIWidget, nullptr) << "the main window makes the panel";
        panel = gpWin->drawROIWidget;
        // The whole parameter object is copied before the first change, so a test may set any of
        // its fields freely and TearDown puts them all back in one assignment.
        saved = *gpWPara;
        gpWPara->isPswUsed = 0;
        gpWPara->sysFun = SYSFUN_STANDARD;
        gpWPara->enableFirstDetect = 1;
        gpWPara->detectEnable[0] = gpWPara->detectEnable[1] = 1;
        gpWPara->twoSameParam = 0;
        gpWPara->autoGenArea = 0;
        gpWPara->showMoldNo = 0;
        gpWin->accessLevel = ACCESS_UNLOGGED;
        gpWin->viewState = gpWin->groupView[0] = gpWin->groupView[1] = VIEW_LIVE;
        // Together with the standard system function this makes the area screen open on detection
        // 1, which is why later tests read index 1 of the ROI counts, templates and folders.
        gpWin->lastDetect = 1;
        dialogseam::clearQueue();
        // Questions are answered Yes unless a test says otherwise, and their texts collect in
        // answered(). Tests clear that list just before the action they check, so the comparison
        // covers that action alone.
        dialogseam::setAutoAnswer(dialogseam::Answer::Yes);
        dialogseam::answered().clear();
        for (int c = 0; c < numCamera; ++c) {
            CammerWidget* v = gpWin->cammerWidget[c];
            // The counts of detections 0 and 1 are zeroed in the active set first and the whole
            // set is then copied, so both sets agree. A commit finds a change only after the test
            // has made one.
            v->activeSet->roiCount[0] = v->activeSet->roiCount[1] = 0;
            *v->editSet = *v->activeSet;
        }
        // With every flag down, a flag found set later was raised by the test's own action.
        std::fill(std::begin(panel->needTrain), std::end(panel->needTrain), false);
    }
    void TearDown() override
    {
        // A test that stopped early can leave the panel open with an edit in it. The answer is
        // switched to No before SlotReturn, so a question about storing that edit is declined and
        // it does not reach the sets used by the next test.
        if (panel->isVisible()) {
            gpWin->viewState = VIEW_LIVE;
            dialogseam::setAutoAnswer(dialogseam::Answer::No);
            panel->SlotReturn();
        }
        panel->hide();
        gSource = SOURCE_NONE;
        gpWin->viewState = gpWin->groupView[0] = gpWin->groupView[1] = VIEW_LIVE;
        // A shownCamera equal to numCamera, one past the last index, stands for the grid of all
        // cameras; smaller values show that one camera alone.
        gpWin->shownCamera = numCamera;
        gpWin->ChangeCammer();
        gpWin->ioStatusWidget->show();
        // Tests set gTempNum directly, and it is a global outside gpWPara, so restoring the
        // parameters alone would leave the test's value in force.
        gTempNum = gpWPara->tempNumber;
        *gpWPara = saved;
        // The automatic answer is taken away last, because the closing steps above may still ask
        // something.
        dialogseam::setAutoAnswer(dialogseam::Answer::None);
        dialogseam::clearQueue();
    }
    // The area screen opened from the menu bar's area button, on camera `camera` shown alone.
    void OpenArea(int camera)
    {
        // A test that opens the screen several times may still have the panel up from the round
        // before, so it is brought back to the closed state first.
        if (panel->isVisible()) {
            panel->Restart();  // closed without a commit
            gSource = SOURCE_NONE;
        }
        // The camera is chosen before the area button's slot runs, so the panel opens on that
        // single camera and not on the grid.
        gpWin->shownCamera = camera;
        gpWin->ChangeCammer();
        gpWin->SlotAdjustArea();
        // A failed ASSERT leaves only this helper, not the test that called it; the test runs on
        // and fails at its own checks.
        ASSERT_TRUE(panel->isVisible());
        ASSERT_EQ(gSource, SOURCE_TEMPLATE);
    }
    // Which controls of the table are on screen.
    unsigned Shown() const
    {
        unsigned s = 0;
        // The walk doubles the bit from 1 up to C_RECHECK, so every control must have a single bit
        // of its own and C_RECHECK must stay the highest; a control with a higher bit would not be
        // looked at. isVisibleTo(panel) tells whether the control would show if the panel did, so
        // the result is right even while the panel itself is hidden.
        for (unsigned bit = 1; bit <= C_RECHECK; bit <<= 1)
            if (panel->Control(bit)->isVisibleTo(panel))
                s |= bit;
        return s;
    }
    CammerWidget* View(int c) const { return gpWin->cammerWidget[c]; }

    DrawROIWidget* panel = nullptr;
    WizardPara saved;
};

}  // namespace

TEST_F(ToolPanel, EachPageShowsItsControls)
{
    // The template source has two pages. Editing offers the shape tools, copying and deletion of
    // ROIs; browsing offers stepping and template deletion in their place. Only the browsing page
    // gains C_LIVE_TEMP in the alarm view.
    const unsigned kEditing = C_CAMERA | C_DETECT | C_END_SET | C_SOURCE | C_OP | C_RECT | C_CIRCLE | C_POLYGON |
                              C_GESTURE | C_COPY | C_DEL_ROI | C_DEL_ALL;
    const unsigned kBrowsing = C_CAMERA | C_DETECT | C_END_SET | C_SOURCE | C_OP | C_PREV | C_NEXT | C_DEL_TEMP;
    struct Row {
        int source;
        bool alarm;
        int editMode;
        // The expected mask for a station with several cameras; the one-camera case is derived
        // from it by clearing C_CAMERA. SOURCE_NONE and the unknown source 7 expect no control at
        // all.
        unsigned shown;
    } rows[] = {
        {SOURCE_LIVE, true, 0, C_SOURCE | C_CAMERA | C_ADD_TEMP | C_NO_DETECT | C_HELP | C_LIVE_TEMP | C_RECHECK},
        {SOURCE_LIVE, false, 0, C_SOURCE | C_CAMERA | C_END_SET},
        {SOURCE_RECENT_NG, false, 0, C_SOURCE | C_CAMERA | C_DETECT | C_END_SET | C_PREV | C_NEXT | C_ADD_TEMP},
        {SOURCE_RECENT_NG, true, 1, C_SOURCE | C_CAMERA | C_DETECT | C_END_SET | C_PREV | C_NEXT | C_ADD_TEMP},
        {SOURCE_OK_RECORD, false, 0, C_SOURCE | C_CAMERA | C_DETECT | C_END_SET | C_PREV | C_NEXT},
        {SOURCE_NG_RECORD, true, 0, C_SOURCE | C_CAMERA | C_DETECT | C_END_SET | C_PREV | C_NEXT},
        {SOURCE_TEMPLATE, false, 1, kEditing},
        {SOURCE_TEMPLATE, true, 1, kEditing},
        {SOURCE_TEMPLATE, false, 0, kBrowsing},
        {SOURCE_TEMPLATE, true, 0, kBrowsing | C_LIVE_TEMP},
        {SOURCE_NONE, false, 0, 0},
        {7, true, 1, 0},
    };
    // Each row is checked twice: first the pure function VisibleControls, then the real panel
    // after SlotChangePage, so a difference between the table and what the panel does with it
    // shows up.
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "source " << r.source << " alarm " << r.alarm << " page " << r.editMode);
        // Four cameras: the camera combo where the page has it.
        EXPECT_EQ(VisibleControls(r.source, r.alarm, r.editMode, 4), r.shown);
        // One camera: never the camera combo.
        EXPECT_EQ(VisibleControls(r.source, r.alarm, r.editMode, 1), r.shown & ~unsigned(C_CAMERA));
        // The panel itself shows exactly these, "Disp Switching" always, with the page's op text.
        gSource = r.source;
        gpWin->viewState = r.alarm ? VIEW_ALARM : VIEW_REVIEW;
        panel->editMode = r.editMode;
        panel->SlotChangePage();
        EXPECT_EQ(Shown(), r.shown);
        EXPECT_TRUE(panel->dispSwitchButton->isVisibleTo(panel));
        // The text depends on editMode alone, and it is checked on every row, also where the page
        // does not show the button.
        EXPECT_EQ(panel->opButton->text(), M(r.editMode == 1 ? 52 : 50));
    }
}

TEST_F(ToolPanel, StandsAtTheRightEdgeOrTheLeftOfEitherScreen)
{
    // At 1024 the controls are 120 wide, and 904 + 120 = 1024 stands flush with the edge.
    EXPECT_EQ(PanelX(false, 1024), 904);
    EXPECT_EQ(PanelX(false, 1280), 1050);  // 240 wide: 10 px over the edge
    // 1690 + 240 = 1930, again 10 pixels past the edge. The first argument asks for the left side,
    // where x is 0 at any width.
    EXPECT_EQ(PanelX(false, 1920), 1690);
    EXPECT_EQ(PanelX(true, 1920), 0);
    // The controls of both layouts.
    for (int w : {1024, 1920}) {
        // The screen size has to be set before the panel is made, because the sizes and fonts
        // checked below are those the constructor gives its controls.
        kit::setScreen(w, w == 1024 ? 768 : 1080);
        DrawROIWidget other(gpWin);
        const QSize expected = w == 1024 ? QSize(120, 45) : QSize(240, 81);
        EXPECT_EQ(other.width(), expected.width());
        EXPECT_EQ(other.sourceCombo->size(), expected);
        EXPECT_EQ(other.addTempButton->size(), expected);
        EXPECT_EQ(other.detectCombo->font().pixelSize(), w == 1024 ? 16 : 33);
        EXPECT_TRUE(other.isHidden()) << "made hidden";
        EXPECT_EQ(gpRecordShown, &other) << "the views draw the records of the panel last made";
    }
    kit::setScreen(gpWin->width(), gpWin->height());
    // The panels made in the loop took over gpRecordShown and no longer exist, so it must point at
    // the fixture's panel again before the views draw.
    gpRecordShown = panel;
    OpenArea(0);
    EXPECT_EQ(panel->pos(), QPoint(PanelX(false, gShowW), 0));
    // One click moves the panel to the left edge; the source change that follows must undo that
    // without another click.
    panel->dispSwitchButton->click();
    EXPECT_EQ(panel->pos(), QPoint(0, 0));
    panel->setSource(SOURCE_LIVE);
    EXPECT_EQ(panel->pos().x(), PanelX(false, gShowW)) << "every source change goes back to the right";
}

TEST_F(ToolPanel, TheAreaButtonOpensItFreshAndEndSetCommitsAndCloses)
{
    CammerWidget* v = View(0);
    // The active set has 0 here after SetUp, so the two sets differ until opening copies the
    // active one over the edit.
    v->editSet->roiCount[1] = 3;  // an abandoned edit is dropped on opening
    gpWin->indexButton->show();
    OpenArea(0);
    // The whole object is compared byte by byte, so a field left out of the copy is noticed as
    // well.
    EXPECT_EQ(std::memcmp(v->editSet, v->activeSet, sizeof(CammerSingleton)), 0);
    EXPECT_EQ(gpWin->viewState, VIEW_REVIEW);
    EXPECT_FALSE(gpWin->ioStatusWidget->isVisible()) << "the template source takes the strip's room";
    EXPECT_EQ(panel->editMode, 0) << "opens on browsing";
    EXPECT_EQ(gpWin->editDetect, 1) << "the detection last run";
    EXPECT_EQ(panel->detectCombo->currentIndex(), 1);
    EXPECT_EQ(panel->detectCombo->itemText(0), M(46).arg(M(263)));

    panel->endSetButton->click();
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(gSource, SOURCE_NONE);
    EXPECT_EQ(gpWin->viewState, VIEW_LIVE);
    EXPECT_TRUE(gpWin->ioStatusWidget->isVisible());
    EXPECT_TRUE(gpWin->indexButton->isVisible());
    EXPECT_TRUE(dialogseam::answered().isEmpty()) << "nothing edited: nothing asked";
}

TEST_F(ToolPanel, OpeningDetectionFollowsTheSystemFunction)
{
    // Two inputs decide the standard rows: without the product detection the result is 1, and with
    // paired parameters it is 0, whatever ran last. In the two-colour and turntable rows the mould
    // counts instead: last 3 gives 1 for the left mould and 2 for the right. The alarm view keeps
    // the last detection, and with 6 detections a last one of 7 falls back to 0.
    struct Row {
        int last;
        bool alarm;
        int sysFun;
        bool prod, same;
        int mold;
        int detections;
        int expected;
    } rows[] = {
        {0, false, SYSFUN_STANDARD, false, false, MOLD_LEFT, 2, 1},
        {1, false, SYSFUN_STANDARD, true, true, MOLD_LEFT, 2, 0},
        {1, false, SYSFUN_AUTO_PARTS, true, false, MOLD_LEFT, 2, 1},
        {0, true, SYSFUN_STANDARD, false, true, MOLD_LEFT, 2, 0},  // the alarm view: as last run
        {1, false, SYSFUN_TWO_COLOR, true, false, MOLD_RIGHT, 4, 2},
        {3, false, SYSFUN_TWO_COLOR, true, true, MOLD_LEFT, 4, 1},
        {3, false, SYSFUN_TURNTABLE, true, true, MOLD_RIGHT, 4, 2},
        {3, false, SYSFUN_TWO_COLOR, true, false, MOLD_LEFT, 4, 1},
        {2, false, SYSFUN_TWO_COLOR, false, false, MOLD_ALL, 4, 3},
        {0, false, SYSFUN_MULTI_DET, false, false, MOLD_LEFT, 6, 1},
        {5, false, SYSFUN_MULTI_DET, true, false, MOLD_LEFT, 6, 5},
        {7, false, SYSFUN_MULTI_DET, true, false, MOLD_LEFT, 6, 0},  // out of range
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "last " << r.last << " function " << r.sysFun);
        EXPECT_EQ(OpeningDetect(r.last, r.alarm, r.sysFun, r.prod, r.same, r.mold, r.detections), r.expected);
    }
}

TEST_F(ToolPanel, CameraAndDetectionChoice)
{
    ASSERT_EQ(numCamera, 4);
    // Four cameras and the "All Camera" item make five. Labels count from 1, so item 2 names
    // camera 3.
    ASSERT_EQ(panel->cameraCombo->count(), 5);
    EXPECT_EQ(panel->cameraCombo->itemText(2), M(43).arg(3));
    EXPECT_EQ(panel->cameraCombo->itemText(4), M(44));
    OpenArea(1);
    EXPECT_EQ(panel->cameraCombo->currentIndex(), 1);
    // "All Camera" on the template shows the last camera; on the live picture the grid.
    panel->cameraCombo->setCurrentIndex(4);
    EXPECT_EQ(gpWin->shownCamera, 3);
    // The combo moves from item 4 back to item 3, so it agrees with the picture really shown.
    EXPECT_EQ(panel->cameraCombo->currentIndex(), 3);
    panel->setSource(SOURCE_LIVE);
    panel->cameraCombo->setCurrentIndex(4);
    EXPECT_EQ(gpWin->shownCamera, numCamera);
    // The grid is for the live picture only: another source shows camera 1.
    panel->setSource(SOURCE_RECENT_NG);
    EXPECT_EQ(gpWin->shownCamera, 0);

    // Detections: the template of the one chosen is shown with its file time; the disabled
    // product detection warns and goes to the mould detection.
    panel->setSource(SOURCE_TEMPLATE);
    CammerWidget* v = View(0);
    // The picture gets a grey of its own in memory and is then saved, so the test knows both the
    // byte that must appear in showImage and the file whose time must appear in gTempTime.
    std::memset(v->templateImage[0][0], 77, size_t(gColorLen));
    ASSERT_TRUE(templatefiles::SaveTemplate(*v, 0, 0, 0));
    panel->detectCombo->setCurrentIndex(0);
    EXPECT_EQ(gpWin->editDetect, 0);
    EXPECT_EQ(v->showImage[gColorLen / 2], 77);
    EXPECT_EQ(gTempTime, QFileInfo(templatefiles::TemplatePath(0, 0, 0)).lastModified().toString("yyyy-MM-dd hh.mm.ss"));
    // The combo has to leave item 0 before the next step: choosing an item that is already current
    // sends no change signal, and the refusal would not be reached.
    panel->detectCombo->setCurrentIndex(1);
    gpWPara->enableFirstDetect = 0;
    dialogseam::answered().clear();
    panel->detectCombo->setCurrentIndex(0);
    EXPECT_EQ(dialogseam::answered(), QStringList{M(118)});
    EXPECT_EQ(panel->detectCombo->currentIndex(), 1);
    EXPECT_EQ(gpWin->editDetect, 1);
    // The multi-detection function's combo: one item per detection.
    panel->ChangeDetectNum(3);
    EXPECT_EQ(panel->detectCombo->count(), 3);
    EXPECT_EQ(panel->detectCombo->itemText(2), M(46).arg(M(479)));
    panel->ChangeDetectNum(0);
    EXPECT_EQ(panel->detectCombo->count(), 0);
    panel->ChangeDetectNum(2);
    panel->ChangeDetectNum(2);
    // The panel is shared, so the two standard items are put back for the tests that follow.
    // clear() and addItem() change the current index, and without the blocker that would run the
    // panel's detection change; the blocker holds until the end of the test.
    QSignalBlocker quiet(panel->detectCombo);
    panel->detectCombo->clear();
    panel->detectCombo->addItem(M(46).arg(M(263)));
    panel->detectCombo->addItem(M(46).arg(M(264)));
}

TEST_F(ToolPanel, InTheAlarmViewOtherPicturesSilenceTheAlarmAndTheTemplateAsksForAccess)
{
    auto alarmBit = [] { return gpControlIO->IOState(1, 2); };
    // The test drives the output to 0 and to 1 and notes what is read back each time, so it needs
    // no assumption about the level that means on. The two must differ, or the later comparisons
    // would prove nothing.
    gpControlIO->IOSetOut(2, 0);
    const int off = alarmBit();
    gpControlIO->IOSetOut(2, 1);
    const int on = alarmBit();
    ASSERT_NE(on, off);
    gpWin->viewState = gpWin->groupView[0] = VIEW_ALARM;
    gpWin->shownCamera = numCamera;
    gpWin->ChangeCammer();
    panel->Reset(false);
    ASSERT_EQ(gSource, SOURCE_LIVE);
    EXPECT_EQ(Shown(), VisibleControls(SOURCE_LIVE, true, 0, numCamera));
    EXPECT_EQ(alarmBit(), on) << "the live picture leaves the alarm on";

    // The template needs a password: refused, back on the live picture and the alarm stays.
    gpWPara->isPswUsed = 1;
    gpWin->accessLevel = ACCESS_UNLOGGED;
    // The refusal is set up before the source is changed, because the box comes up during that
    // change; shown then counts how often it appeared.
    kit::WhenShown refuse(gpPasswordBox, [] { gpPasswordBox->reject(); });
    panel->setSource(SOURCE_TEMPLATE);
    EXPECT_EQ(refuse.shown, 1);
    EXPECT_EQ(gSource, SOURCE_LIVE);
    // The combo must fall back together with gSource, otherwise it would name a source that is not
    // on screen.
    EXPECT_EQ(panel->sourceCombo->currentIndex(), SOURCE_LIVE);
    EXPECT_EQ(alarmBit(), on);

    // The recent NG pictures silence the alarm output and say so in the records.
    const int before = int(Records().size());
    panel->setSource(SOURCE_RECENT_NG);
    EXPECT_EQ(alarmBit(), off);
    // Exactly one record is expected for the change, and it carries the trimmed name of the
    // source.
    ASSERT_EQ(int(Records().size()), before + 1);
    EXPECT_EQ(Records().last(), M(1180).arg(M(60).trimmed()));
    EXPECT_EQ(gpWin->shownCamera, 0) << "a single camera";
    // TearDown does not touch the control port, so the alarm output is switched off here for the
    // tests that follow.
    gpControlIO->IOSetOut(2, 0);
    gpControlIO->IOFlashOut();
}

TEST_F(ToolPanel, RecordedPicturesNewestFirstAndAnEmptyFolderKeepsThePicture)
{
    OpenArea(0);
    panel->detectCombo->setCurrentIndex(1);
    // The indexes are camera, detection and result: 1 is the OK folder, and 0, used further down,
    // the NG folder. The folder is emptied first so that only the three pictures made here are
    // counted.
    const QDir ok = gpWin->imageDir[0][1][1];
    QDir(ok).removeRecursively();
    QDir().mkpath(ok.path());
    const QDateTime t0 = QDateTime::currentDateTime().addSecs(-100);
    // The three possible orders all differ: by creation older, newest, middle; by name middle,
    // newest, older; by time newest, middle, older. Only sorting by time, newest first, meets the
    // expectations below.
    const char* names[] = {"older", "newest", "middle"};
    const int ages[] = {30, 0, 10};
    for (int i = 0; i < 3; ++i) {
        QImage img(32, 24, QImage::Format_RGB32);
        img.fill(QColor(10 * i, 0, 0));
        const QString f = ok.filePath(QString(names[i]) + ".jpg");
        ASSERT_TRUE(img.save(f));
        QFile file(f);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // The time is set after the picture has been saved, as saving would stamp the file with
        // the present moment. The file must be open for this call to work.
        file.setFileTime(t0.addSecs(-ages[i]), QFileDevice::FileModificationTime);
    }
    panel->setSource(SOURCE_OK_RECORD);
    EXPECT_EQ(panel->recordCount, 3);
    EXPECT_EQ(panel->recordIsOk, 1);
    EXPECT_EQ(panel->recordName, "newest");
    EXPECT_EQ(panel->recordDetect, 1);
    panel->nextButton->click();
    EXPECT_EQ(panel->recordName, "middle");
    // The index goes from 1 to 0 and then, one step before the first, to 2, the last of three.
    panel->prevButton->click();
    panel->prevButton->click();
    EXPECT_EQ(panel->recordName, "older") << "stepping wraps";
    EXPECT_EQ(panel->recordIndex, 2);
    EXPECT_FALSE(panel->recordImage.isNull());

    // The NG folder is empty: no name, no count, the picture object left.
    QDir(gpWin->imageDir[0][1][0]).removeRecursively();
    QDir().mkpath(gpWin->imageDir[0][1][0].path());
    // A QImage gets another cache key when its data is replaced or changed, so an equal key
    // afterwards shows that the old picture is still there.
    const qint64 key = panel->recordImage.cacheKey();
    panel->setSource(SOURCE_NG_RECORD);
    EXPECT_EQ(panel->recordCount, 0);
    EXPECT_TRUE(panel->recordName.isEmpty());
    EXPECT_EQ(panel->recordImage.cacheKey(), key);
    panel->nextButton->click();  // nothing to step through
    EXPECT_EQ(panel->recordIndex, 0);
}

TEST_F(ToolPanel, DrawingToolsActOnTheTemplateOfOneCameraOnly)
{
    OpenArea(0);
    panel->opButton->click();
    ASSERT_EQ(panel->editMode, 1);
    EXPECT_EQ(panel->opButton->text(), M(52));
    panel->circleButton->click();
    EXPECT_EQ(gpWin->drawShape, ROI_SHAPE_CIRCLE);
    panel->gestureButton->click();
    EXPECT_EQ(gpWin->drawShape, ROI_SHAPE_POLYGON);
    EXPECT_TRUE(gpWin->drawFreehand);
    panel->polygonButton->click();  // already drawing a polygon: saving one (none yet)
    panel->rectButton->click();
    EXPECT_EQ(gpWin->drawShape, ROI_SHAPE_RECT);
    // The polygon button has two texts: M(33) while a polygon is being drawn and M(53) otherwise.
    // Choosing any other tool must bring the idle text back.
    EXPECT_EQ(panel->polygonButton->text(), M(53));
    panel->polygonButton->click();
    EXPECT_EQ(gpWin->drawShape, ROI_SHAPE_POLYGON);
    EXPECT_FALSE(gpWin->drawFreehand);
    EXPECT_EQ(panel->polygonButton->text(), M(33));
    // Copying and drawing exclude each other: starting a copy drops the shape, and the deletion
    // below drops the pending copy even though it finds nothing to delete.
    panel->copyButton->click();
    EXPECT_TRUE(gpWin->copyAreaPending);
    EXPECT_EQ(gpWin->drawShape, 0);
    EXPECT_EQ(panel->polygonButton->text(), M(53));
    // Nothing selected: "Didn't selected area!".
    dialogseam::answered().clear();
    panel->delRoiButton->click();
    EXPECT_EQ(dialogseam::answered(), QStringList{M(65)});
    EXPECT_FALSE(gpWin->copyAreaPending);
    // On the live picture the tools do nothing.
    panel->setSource(SOURCE_LIVE);
    // The live page has no rectangle button, so the slot is called directly; it has to check the
    // source itself.
    panel->SlotDrawRect();
    EXPECT_EQ(gpWin->drawShape, 0);
}

TEST_F(ToolPanel, DeleteAllClearsTheDetectionAndItsIgnorePointsOnYes)
{
    CammerWidget* v = View(0);
    OpenArea(0);
    v->editSet->roiCount[1] = 2;
    // The first 100 points are marked, so point 50, read after the deletion, was set beforehand.
    std::memset(v->ignoreMap[1], 255, 100);
    dialogseam::setAutoAnswer(dialogseam::Answer::No);
    panel->SlotDeleteAllROI();
    EXPECT_EQ(v->editSet->roiCount[1], 2);
    dialogseam::setAutoAnswer(dialogseam::Answer::Yes);
    panel->SlotDeleteAllROI();
    EXPECT_EQ(v->editSet->roiCount[1], 0);
    EXPECT_EQ(v->activeSet->roiCount[1], 0) << "the set in use waits for the commit";
    EXPECT_EQ(v->ignoreMap[1][50], 0);
    const QImage ignore(templatefiles::IgnorePointPath(0, 1));
    ASSERT_FALSE(ignore.isNull()) << "written at once";
    // The top and the bottom row are both read, so the check covers the marked points whether the
    // picture file holds the map upright or upside down.
    EXPECT_EQ(qGray(ignore.pixel(5, 0)), 0);
    EXPECT_EQ(qGray(ignore.pixel(5, gImageH - 1)), 0);
}

TEST_F(ToolPanel, ARectangleDrawnThroughThePanelIsCommittedIntoParamDbWithItsRecords)
{
    CammerWidget* v = View(0);
    OpenArea(0);
    panel->opButton->click();
    panel->rectButton->click();
    // Dragged on the view of camera 1 shown alone.
    const QPoint a(v->width() / 4, v->height() / 4), b(v->width() / 2, v->height() / 2);
    QTest::mousePress(v, Qt::LeftButton, {}, a);
    QTest::mouseMove(v, (a + b) / 2);
    QTest::mouseMove(v, b);
    QTest::mouseRelease(v, Qt::LeftButton, {}, b);
    ASSERT_EQ(v->editSet->roiCount[1], 1);
    EXPECT_EQ(v->activeSet->roiCount[1], 0);
    // Counted after drawing and before the commit, so the records examined below are the commit's
    // own.
    const int before = int(Records().size());

    panel->endSetButton->click();
    EXPECT_EQ(dialogseam::answered(), QStringList{M(72)});
    EXPECT_EQ(v->activeSet->roiCount[1], 1);
    EXPECT_EQ(std::memcmp(v->editSet, v->activeSet, sizeof(CammerSingleton)), 0);
    // The row in the file is compared with the text the active set gives for the same ROI, which
    // ties the database to the set in use and not just to the edit.
    EXPECT_EQ(StoredRow(0, 1, 0), v->activeSet->RoiRowValue(1, 0)) << "PARAM.db holds the new ROI";
    const QStringList records = Records().mid(before);
    ASSERT_EQ(records.size(), 1);
    // Camera 0 and ROI 0 both appear as 1 in the text. Only the beginning is compared; whatever
    // details follow are left open.
    EXPECT_TRUE(records[0].startsWith(M(73).arg(1).arg(M(264)) + M(80).arg(M(74)).arg(1).arg(QString())))
        << records[0].toStdString();
    EXPECT_FALSE(panel->needTrain[0]) << "retrained";

    // Closing again without an edit asks nothing and writes nothing.
    dialogseam::answered().clear();
    OpenArea(0);
    panel->endSetButton->click();
    EXPECT_TRUE(dialogseam::answered().isEmpty());
    EXPECT_EQ(int(Records().size()), before + 1);

    // A ROI deleted with the answer No: nothing stored, the edit waits, template retraining is done.
    OpenArea(0);
    v->editSet->roiCount[1] = 0;
    // The flag is raised by hand, so finding it down afterwards shows that the answer No holds
    // back the storing but not the training.
    panel->needTrain[0] = true;
    dialogseam::setAutoAnswer(dialogseam::Answer::No);
    panel->SlotSaveData();
    EXPECT_EQ(v->activeSet->roiCount[1], 1);
    EXPECT_EQ(v->editSet->roiCount[1], 0);
    EXPECT_FALSE(panel->needTrain[0]);
    EXPECT_EQ(StoredRow(0, 1, 0), v->activeSet->RoiRowValue(1, 0));
    EXPECT_EQ(int(Records().size()), before + 1);
}

TEST_F(ToolPanel, WithPairedParametersTheProductDetectionIsCopiedToTheMouldInBothSets)
{
    CammerWidget* v = View(1);
    gpWPara->twoSameParam = 1;
    OpenArea(1);
    CammerSingleton& e = *v->editSet;
    e.roiCount[0] = 1;
    e.roiShape[0][0] = ROI_SHAPE_RECT;
    // The ROI is put together by hand in place of a drag: the rectangle, its image box through
    // setImageRect, its function and parameter, and the mask in editMask. The mask has to follow
    // the rectangle because RoiMask is made from the ROI as it stands.
    e.roiRect[0][0] = ClustomRect(10, 10, 40, 30);
    e.roiRect[0][0].setImageRect();
    e.roiFunc[0][0] = ROI_FUNC_DEFECT;
    e.roiPara2[0][0] = 33;
    v->editMask[0][0] = e.RoiMask(0, 0);
    e.roiCount[1] = 2;  // an edit on the receiving detection: lost
    panel->SlotSaveData();
    // Both sets must hold the copy. The count of 1 replaces the 2 of the lost edit, and 33 and 40
    // are the parameter and right edge given to detection 0 above.
    for (CammerSingleton* s : {v->activeSet, v->editSet}) {
        EXPECT_EQ(s->roiCount[1], 1);
        EXPECT_EQ(s->roiPara2[1][0], 33);
        EXPECT_EQ(s->roiRect[1][0].x2, 40);
    }
    // The masks are kept outside the set, so copying the set's fields would not bring them along;
    // this checks that they were copied too.
    EXPECT_EQ(v->activeMask[1][0].size(), v->activeMask[0][0].size());
    EXPECT_EQ(StoredRow(1, 1, 0), v->activeSet->RoiRowValue(1, 0));
}

namespace {

// A template library of camera 1, mould detection: slots `valid` hold pictures (grey k * 20) and
// files, each file `age` seconds old.
void Library(CammerWidget* v, std::initializer_list<int> valid)
{
    const int d = 1;
    // All kMaxTemplates slots are cleared, not just the first gTempNum, so nothing stays behind
    // from a case with a larger count. A slot may have no picture buffer, hence the null check;
    // the slots named in `valid` must have one.
    for (int k = 0; k < kMaxTemplates; ++k) {
        v->templateValid[d][k] = 0;
        if (v->templateImage[d][k])
            std::memset(v->templateImage[d][k], 0, size_t(gColorLen));
    }
    QDir(templatefiles::FolderPath(0, d)).removeRecursively();
    v->templateCount[d] = 0;
    for (int k : valid) {
        v->templateValid[d][k] = 1;
        ++v->templateCount[d];
        // The grey tells the slot a picture came from: slot 3 is filled with 60, slot 0 with 0.
        std::memset(v->templateImage[d][k], 20 * k, size_t(gColorLen));
        ASSERT_TRUE(templatefiles::SaveTemplate(*v, 0, d, k));
    }
}

// Sets only the modification time, counted back from now, so a larger number makes an older file.
void Age(const QString& file, int seconds)
{
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite)) << file.toStdString();
    f.setFileTime(QDateTime::currentDateTime().addSecs(-seconds), QFileDevice::FileModificationTime);
}

}  // namespace

TEST_F(ToolPanel, SteppingThroughTemplatesVisitsValidSlotsAndStopsAfterOnePass)
{
    gTempNum = 5;
    CammerWidget* v = View(0);
    Library(v, {0, 1, 3, 4});
    OpenArea(0);
    ASSERT_EQ(gpWin->editDetect, 1);
    EXPECT_EQ(panel->prevButton->text(), M(559));
    // With slots 0, 1, 3 and 4 valid, four steps forward visit 1, 3, 4 and 0, passing over the
    // empty slot 2; one step back from 0 then lands on 4.
    panel->nextButton->click();
    EXPECT_EQ(v->templateIndex, 1);
    panel->nextButton->click();
    EXPECT_EQ(v->templateIndex, 3);
    EXPECT_EQ(v->showImage[7], 60);
    panel->nextButton->click();
    panel->nextButton->click();
    EXPECT_EQ(v->templateIndex, 0) << "wraps";
    panel->prevButton->click();
    EXPECT_EQ(v->templateIndex, 4);
    // Nothing valid at all: one pass, nothing changes.
    for (int k = 0; k < 5; ++k)
        v->templateValid[1][k] = 0;
    panel->nextButton->click();
    EXPECT_EQ(v->templateIndex, 4);
}

TEST_F(ToolPanel, DeletingTheShownTemplate)
{
    gTempNum = 5;
    CammerWidget* v = View(0);
    Library(v, {0, 1, 3, 4});
    OpenArea(0);
    dialogseam::answered().clear();
    panel->delTempButton->click();
    EXPECT_EQ(dialogseam::answered(), QStringList{M(68)}) << "slot 0 goes only by re-sampling";
    EXPECT_EQ(v->templateValid[1][0], 1);

    // Two steps lead from slot 0 over 1 to 3, since slot 2 is empty.
    panel->nextButton->click();
    panel->nextButton->click();
    ASSERT_EQ(v->templateIndex, 3);
    dialogseam::setAutoAnswer(dialogseam::Answer::No);
    panel->delTempButton->click();
    EXPECT_EQ(v->templateValid[1][3], 1);
    dialogseam::setAutoAnswer(dialogseam::Answer::Yes);
    panel->delTempButton->click();
    // Deleting has to keep four things in step: the valid flag, the count (4 becomes 3), the file
    // and the slot shown.
    EXPECT_EQ(v->templateValid[1][3], 0);
    EXPECT_EQ(v->templateCount[1], 3);
    EXPECT_FALSE(QFile::exists(templatefiles::TemplatePath(0, 1, 3)));
    EXPECT_EQ(v->templateIndex, 4) << "the next valid one is shown";
    EXPECT_TRUE(panel->needTrain[0]);
    // The record counts from 1, so camera 0 is written as 1 and slot 3 as 4.
    EXPECT_EQ(Records().last(), M(70).arg(1).arg(4));
}

TEST_F(ToolPanel, AddingTakesAFreeSlotOrTheOldestFileNeverAStrayOne)
{
    CammerWidget* v = View(0);
    const QString folder = templatefiles::FolderPath(0, 1);
    struct Case {
        const char* name;
        int templates;
        std::initializer_list<int> valid;
        // files with their ages, oldest first when sorted by age
        std::vector<std::pair<QString, int>> files;
        // In the second case template0 is the oldest but is spared, so template2 with 400 seconds
        // gives slot 2. In the third the three oldest names are not exact slot names and template0
        // is spared again, so template3 gives slot 3. In the last the oldest is number 7, outside
        // the 5 slots; its file is deleted and the picture goes into slot 4.
        int expectedSlot;
        QStringList gone;
    } cases[] = {
        {"a free slot", 5, {0, 1, 3}, {}, 2, {}},
        {"full: the oldest file other than template0", 5, {0, 1, 2, 3, 4},
         {{"template0.bmp", 500}, {"template2.bmp", 400}, {"template1.bmp", 300}, {"template3.bmp", 200}, {"template4.bmp", 100}},
         2, {}},
        {"full: stray names are no slot", 5, {0, 1, 2, 3, 4},
         {{"template-1.bmp", 900}, {"templateX.bmp", 800}, {"template01.bmp", 700}, {"template0.bmp", 500},
          {"template3.bmp", 400}, {"template1.bmp", 300}, {"template2.bmp", 200}, {"template4.bmp", 100}},
         3, {}},
        {"full after lowering the count: a left-over file goes, the last slot takes it", 5, {0, 1, 2, 3, 4},
         {{"template7.bmp", 900}, {"template0.bmp", 500}, {"template1.bmp", 300}, {"template2.bmp", 200},
          {"template3.bmp", 150}, {"template4.bmp", 100}},
         4, {"template7.bmp"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gTempNum = c.templates;
        Library(v, c.valid);
        QDir().mkpath(folder);
        for (const auto& [file, age] : c.files) {
            // Library has already written the files of the valid slots, so only the additional
            // names are made here, as copies of template0; the age is then set on every file of
            // the case.
            if (!QFile::exists(QDir(folder).filePath(file))) {
                ASSERT_TRUE(QFile::copy(templatefiles::TemplatePath(0, 1, 0), QDir(folder).filePath(file)));
            }
            Age(QDir(folder).filePath(file), age);
        }
        OpenArea(0);
        // The recent NG picture shown on the area screen.
        std::memset(v->recentNgImage[1][0], 222, size_t(gColorLen));
        // One recent picture is enough for the source to have something to add. Its grey 222
        // matches none of the library's greys, so it can be recognised in the slot and in the
        // file.
        v->recentNgCount[1] = 1;
        panel->setSource(SOURCE_RECENT_NG);
        const int count = v->templateCount[1];
        dialogseam::answered().clear();
        panel->addTempButton->click();
        EXPECT_EQ(dialogseam::answered(), QStringList{M(108)});
        EXPECT_EQ(v->templateImage[1][c.expectedSlot][3], 222);
        EXPECT_EQ(v->templateValid[1][c.expectedSlot], 1);
        // With a free slot the count rises from 3 to 4; in a full library a picture is replaced
        // and the count stays at 5.
        EXPECT_EQ(v->templateCount[1], std::min(count + (c.files.empty() ? 1 : 0), c.templates));
        EXPECT_EQ(v->templateImage[1][0][3], 0) << "slot 0 untouched";
        EXPECT_EQ(qGray(QImage(templatefiles::TemplatePath(0, 1, c.expectedSlot)).pixel(3, 0)), 222);
        for (const QString& g : c.gone)
            EXPECT_FALSE(QFile::exists(QDir(folder).filePath(g))) << g.toStdString();
        EXPECT_TRUE(panel->needTrain[0]) << "retrained at the commit";
        EXPECT_EQ(Records().last(), M(109).arg(1));
        // The commit does the training and lowers the flag, so the next case again starts without
        // it.
        panel->SlotSaveData();
    }
    // One template slot: nothing can be added.
    gTempNum = 1;
    // With a single slot there is only slot 0, and adding does not overwrite that one.
    dialogseam::answered().clear();
    panel->addTempButton->click();
    EXPECT_EQ(dialogseam::answered(), QStringList{M(258)});
}

TEST_F(ToolPanel, DeletingAllExtraTemplatesKeepsTemplate0WhateverSortsFirst)
{
    gTempNum = 5;
    CammerWidget* v = View(0);
    Library(v, {0, 2, 4});
    const QString folder = templatefiles::FolderPath(0, 1);
    // The minus sign sorts before the digit 0, so this file comes ahead of template0.bmp in a list
    // by name. Sparing simply the first entry would keep this file and delete the real template0.
    ASSERT_TRUE(QFile::copy(templatefiles::TemplatePath(0, 1, 0), QDir(folder).filePath("template-1.bmp")));
    // The slot being shown is one of those about to be deleted, so the view has to return to slot
    // 0.
    v->templateIndex = 2;
    panel->SlotTempDeleteAll(0);
    EXPECT_EQ(QDir(folder).entryList({"template*"}, QDir::Files), QStringList{"template0.bmp"});
    EXPECT_EQ(v->templateCount[1], 1);
    EXPECT_EQ(v->templateValid[1][0], 1);
    EXPECT_EQ(v->templateValid[1][2], 0);
    EXPECT_EQ(v->templateIndex, 0);
    EXPECT_TRUE(panel->needTrain[0] && panel->needTrain[1]) << "both cameras of group 0";
    EXPECT_FALSE(panel->needTrain[2]);
    EXPECT_EQ(Records().last(), M(71));
    panel->SlotTempDeleteAll(5);  // no such group: only the record
    EXPECT_EQ(Records().last(), M(71));
}

// The template changes announced to the network client while it is connected: the picture's path
// after adding, and each deleted template with the name the operation gives it.
TEST_F(ToolPanel, TemplateChangesReachTheLinkUnderTheirNames)
{
    if (!gpNet)
        gpNet = new CNT_Net;  // the link switch of the factory PARAM.db is off: no server, no thread
    // The queue may already hold frames, so only those behind this position are looked at.
    const int before = int(gpNet->sendQueue.Size());
    gpNet->whichSend[SESSION_TEMP_PIC] = true;
    gpNet->whichSend[SESSION_DEL_TEMP_PIC] = true;
    // These two flags alone make the link count as connected; no client takes part, and the test
    // reads the frames straight from the queue.
    gpNet->serverOpen = true;
    gpNet->clientAlive = true;
    gpWPara->cntNet = 1;
    gTempNum = 5;
    CammerWidget* v = View(0);
    Library(v, {0, 1, 2, 3, 4});
    const QString folder = templatefiles::FolderPath(0, 1);
    ASSERT_TRUE(QFile::copy(templatefiles::TemplatePath(0, 1, 0), QDir(folder).filePath("template7.bmp")));
    // At 900 seconds it is the oldest file, so adding to the full library removes it and fills
    // slot 4. The single deletion then takes slot 1, which leaves slots 2, 3 and 4 for the
    // deletion of all.
    Age(QDir(folder).filePath("template7.bmp"), 900);
    OpenArea(0);
    std::memset(v->recentNgImage[1][0], 99, size_t(gColorLen));
    v->recentNgCount[1] = 1;
    panel->setSource(SOURCE_RECENT_NG);
    panel->addTempButton->click();  // template7.bmp is left from a larger count: it goes
    panel->setSource(SOURCE_TEMPLATE);
    panel->nextButton->click();
    panel->delTempButton->click();  // slot 1
    panel->SlotTempDeleteAll(0);
    const QList<QByteArray> frames = gpNet->sendQueue.Frames().mid(before);
    // TearDown restores cntNet with the other parameters but knows nothing of gpNet, so the link
    // is marked as closed here; otherwise later tests would go on queuing frames.
    gpNet->serverOpen = false;
    gpNet->clientAlive = false;
    auto has = [&](const QByteArray& text) {
        return std::any_of(frames.begin(), frames.end(), [&](const QByteArray& f) { return f.contains(text); });
    };
    // Camera 0 and detection 1 are announced as 1 and 2. The closing & is part of the text
    // searched for, so template7 does not match template7.bmp.
    EXPECT_TRUE(has("cameraId=1&detectId=2&template=template7&")) << "a replaced left-over: no extension";
    EXPECT_TRUE(has(QFileInfo(templatefiles::TemplatePath(0, 1, 4)).absoluteFilePath().toUtf8()));
    EXPECT_TRUE(has("cameraId=1&detectId=2&template=template1.bmp&")) << "a single deletion";
    for (const char* name : {"template2.bmp", "template3.bmp", "template4.bmp"})
        EXPECT_TRUE(has(QByteArray("cameraId=1&detectId=2&template=") + name + "&")) << name << ": delete all";
    EXPECT_FALSE(has("template=template0.bmp&"));
}

// Pictures of every page of the panel over the views, at both screens in both languages.
TEST_F(ToolPanel, Screenshots)
{
    KIT_SHOTS_OR_SKIP();
    for (QSize screen : {QSize(1024, 768), QSize(1920, 1080)}) {
        for (int lan : {LANG_ZH_CN, LANG_EN}) {
            kit::setScreen(screen.width(), screen.height());
            gLan = lan;
            // The panel is made anew for each screen and language, after both are set, so that its
            // layout and texts belong to that picture.
            DrawROIWidget shotPanel(gpWin);
            gpWin->shownCamera = 0;
            gpWin->ChangeCammer();
            gpWin->viewState = gpWin->groupView[0] = gpWin->groupView[1] = VIEW_REVIEW;
            struct Page {
                const char* name;
                int source;
                bool alarm;
                int editMode;
            } pages[] = {
                {"template-browse", SOURCE_TEMPLATE, false, 0}, {"template-edit", SOURCE_TEMPLATE, false, 1},
                {"live", SOURCE_LIVE, false, 0},                {"recent-ng", SOURCE_RECENT_NG, false, 0},
                {"ok-record", SOURCE_OK_RECORD, false, 0},      {"ng-record", SOURCE_NG_RECORD, false, 0},
                {"alarm-live", SOURCE_LIVE, true, 0},           {"alarm-template", SOURCE_TEMPLATE, true, 0},
            };
            for (const Page& p : pages) {
                gSource = p.source;
                // With the signals on, setting the combo would start the panel's whole source
                // change. Here only the displayed text is wanted, as gSource, the view state and
                // the page are set directly.
                shotPanel.sourceCombo->blockSignals(true);
                shotPanel.sourceCombo->setCurrentIndex(p.source);
                shotPanel.sourceCombo->blockSignals(false);
                gpWin->viewState = p.alarm ? VIEW_ALARM : VIEW_REVIEW;
                shotPanel.editMode = p.editMode;
                shotPanel.SlotChangePage();
                shotPanel.show();
                QImage shot(screen, QImage::Format_RGB32);
                shot.fill(Qt::black);
                QPainter painter(&shot);
                // The view is scaled to fill the whole screen picture, and the panel is then
                // painted over it at its own position and size.
                painter.drawPixmap(QRect(QPoint(0, 0), screen), gpWin->cammerWidget[0]->grab());
                painter.drawPixmap(shotPanel.pos(), shotPanel.grab());
                painter.end();
                const QString name = QStringLiteral("roi-panel-%1-%2-%3")
                                         .arg(kit::layoutName(), lan == LANG_EN ? "en" : "zh", p.name);
                QDir().mkpath(kit::shotsDir());
                ASSERT_TRUE(shot.save(QDir(kit::shotsDir()).filePath(name + ".png")));
                shotPanel.hide();
            }
        }
    }
    // TearDown restores neither this pointer nor the language and screen size. The pointer still
    // refers to the last picture panel, which no longer exists.
    gpRecordShown = panel;
    gLan = LANG_EN;
    kit::setScreen(gpWin->width(), gpWin->height());
}
