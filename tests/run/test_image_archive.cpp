// The NG/OK picture archive: the annotated picture of an inspection, the labels of its ROIs, the
// alarm-release stamps, and the writer: folder limits, file names, the two pictures of a re-detected
// alarm, the run counters, and slots made only for the pictures that are kept.
#include "run/failimage.h"

#include "camera/cameraid.h"
#include "core/cammersingleton.h"
#include "core/globals.h"
#include "core/messagetable.h"
#include "core/mojuwizard.h"
#include "core/records.h"
#include "core/wizardpara.h"
#include "engine/cammerdata.h"
#include "run/cyclecore.h"
#include "support/imagegeometry.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <memory>


namespace {

// Fixture for the archive tests. The archive functions work on global settings, slots and counters
// and on the relative folder alarmimage, so SetUp puts all of them back to known values before
// each test. Without that, pictures, counts or slots left by one test would change the results of
// the next.
class Archive : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The mutexes belong to the process, not to a test, so they are created just once, by
        // whichever test runs first.
        if (!pMutexSaveFail)
            CreateProcessMutexes();
        gImageW = 320;
        gImageH = 240;
        // Both lengths are one byte per pixel, 320 * 240 = 76800, which goes with gisColor = 0.
        gImageLen = gColorLen = 320 * 240;
        gisColor = 0;
        gShowW = 1024;
        numCamera = 2;
        gDNum = 2;
        // At most three pictures per folder; the pruning test builds its file counts around this
        // number.
        gPicNumNG = 3;
        gPicNumOK = 3;
        gisUseStatistics = 0;
        para = WizardPara();
        // The label test expects this 100 back as the default alarm area.
        para.minimumArea = 100;
        gpWPara = &para;
        QDir("alarmimage").removeRecursively();
        for (int c = 0; c < 8; ++c)
            for (int d = 0; d < 8; ++d) {
                gFailIndex[c][d] = 0;
                for (int k = 0; k < 2; ++k) {
                    // Slots are arrays owned by the global table. Freeing and nulling them makes
                    // PutSlot start without a slot, which the test that counts slots relies on;
                    // delete[] on a null entry does nothing.
                    delete[] gpFailImage[c][d][k];
                    gpFailImage[c][d][k] = nullptr;
                    gisSaveFail[c][d][k] = false;
                }
            }
        for (int c = 0; c < 8; ++c) {
            gAllNum[c] = 0;
            gFailNum[c] = 0;
        }
    }
    // The global points at a member of this fixture, so it must be cleared before the fixture is
    // destroyed.
    void TearDown() override { gpWPara = nullptr; }

    // A picture of the frame size in one colour.
    static QImage Plain(QRgb colour)
    {
        QImage i(gImageW, gImageH, QImage::Format_RGB32);
        i.fill(colour);
        return i;
    }
    static QStringList Files(int c, int d, int kind)
    {
        // Sorted by name, so names that start with a time stamp come out oldest first.
        return QDir(archive::FolderPath(c, d, kind)).entryList({"*.jpg"}, QDir::Files, QDir::Name);
    }

    WizardPara para;
};

// Three ROIs of detection 1: a rectangle that passed, a circle and a polygon that failed.
std::unique_ptr<CammerSingleton> ThreeRois()
{
    auto set = std::make_unique<CammerSingleton>(0);
    const int d = 1;
    set->roiCount[d] = 3;
    set->roiShape[d][0] = ROI_SHAPE_RECT;
    // Left 20, top 120, right 100, bottom 200: pixel (60, 120), checked later, lies on the top
    // edge.
    set->roiRect[d][0] = ClustomRect(20, 120, 100, 200);
    set->roiShape[d][1] = ROI_SHAPE_CIRCLE;
    set->roiCircle[d][1] = Circle(200, 170, 30, 0);
    set->roiShape[d][2] = ROI_SHAPE_POLYGON;
    const QPoint pts[3] = {{250, 120}, {310, 130}, {280, 220}};
    set->roiPolygon[d][2] = RePolygon(3, pts);
    for (int r = 0; r < 3; ++r) {
        set->roiFunc[d][r] = ROI_FUNC_DEFECT;
        set->roiPara3[d][r] = 50;
    }
    return set;
}

}  // namespace

TEST_F(Archive, TheNgPictureShowsTheVerdictTheRoisAndTheirDefects)
{
    CammerData data;
    data.AllocateInspectionBuffers(2);
    // Every grey byte is 60, so untouched background reads back as qRgb(60, 60, 60).
    std::memset(data.failImage, 60, size_t(gImageLen));
    auto set = ThreeRois();
    for (int r = 0; r < 3; ++r)
        data.roiOk[1][r] = r == 0;
    data.roiValue[1][1] = 321;
    RoiDetail& det = data.roiDetail[1][1];
    det.count() = 1;
    const std::int32_t box[4] = {190, 160, 211, 181};
    // The single box is stored at index 1, not 0. Its left edge is x = 190, where the test looks
    // for red.
    std::copy(box, box + 4, det.box(1));

    int first = -1;
    const QImage ng = archive::Render(data, *set, para, 1, 0, true, &first);
    ASSERT_FALSE(ng.isNull());
    // The number is one-based: the circle has index 1 and is reported as 2.
    EXPECT_EQ(first, 2) << "the circle is the first failed ROI";
    EXPECT_EQ(ng.pixel(60, 120), qRgb(0, 255, 0)) << "the passed rectangle's outline is green";
    EXPECT_EQ(ng.pixel(190, 170), qRgb(255, 0, 0)) << "the defect box is red";
    EXPECT_EQ(ng.pixel(150, 230), qRgb(60, 60, 60)) << "the frame itself";
    // "NG" in red at the top left, the safety-door note below it.
    auto redIn = [&](const QRect& r) {
        // One pixel of pure red is enough; blended edge pixels do not match.
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (ng.pixel(x, y) == qRgb(255, 0, 0))
                    return true;
        return false;
    };
    EXPECT_TRUE(redIn(QRect(5, 50, 40, 22)));
    // Covers x 5 to 18, so it also stops short of the rectangle ROI, which begins at x = 20.
    const QRect note(5, 84, 14, 16);  // left of the ROI labels
    EXPECT_TRUE(redIn(note));
    // The OK picture is green and has no note.
    const QImage ok = archive::Render(data, *set, para, 1, 1, false, &first);
    // Stricter than looking for red: a pixel of any colour other than the background counts as a
    // note.
    EXPECT_FALSE([&] {
        for (int y = note.top(); y <= note.bottom(); ++y)
            for (int x = note.left(); x <= note.right(); ++x)
                if (ok.pixel(x, y) != qRgb(60, 60, 60))
                    return true;
        return false;
    }());
    const QString shots = qEnvironmentVariable("CLEARMOULD_SHOTS");
    // The picture is saved for viewing only when the variable names a folder; no check depends on
    // it.
    if (!shots.isEmpty()) {
        QDir().mkpath(shots);
        ng.save(QDir(shots).filePath("archive_ng_picture.png"));
    }
}

TEST_F(Archive, RoiLabelsShowTheLimitOfTheirFunctionAndShortenBeyondTenRois)
{
    auto set = std::make_unique<CammerSingleton>(0);
    set->roiCount[0] = 4;
    // 7, 9 and the default 100 all differ, so each label shows which limit was picked.
    set->roiPara2[0][0] = 7;
    set->roiPara3[0][0] = 9;
    struct Case {
        int func;
        bool detail;
        const char* label;
    } cases[] = {
        {ROI_FUNC_DEFECT, false, "1: 100 / 42 "},   // the default alarm area
        {ROI_FUNC_DEFECT, true, "1: 9 / 42 "},
        {ROI_FUNC_SIMILARITY, false, "1: 7 / 42 "},
        {ROI_FUNC_SPOT, false, "1: 7--9 / 42 "},
        {ROI_FUNC_BLACK_AREA, false, "1: 9 / 42 "},
    };
    for (const Case& c : cases) {
        set->roiFunc[0][0] = c.func;
        para.displayDetail = c.detail;
        EXPECT_EQ(archive::RoiLabel(*set, para, 0, 0, 42), QString(c.label)) << c.func;
    }
    // Eleven ROIs is the first count beyond ten: the limit and the trailing space go, and only the
    // value stays.
    set->roiCount[0] = 11;
    EXPECT_EQ(archive::RoiLabel(*set, para, 0, 0, 42), QString("1: 42"));
}

TEST_F(Archive, TheReleaseStampNamesHowTheAlarmWasCleared)
{
    const QString how = gaLanStr[120][gLan];
    EXPECT_EQ(archive::ReleaseStamp(RESULT_NO_DETECT), how + gaLanStr[47][gLan]);
    EXPECT_EQ(archive::ReleaseStamp(RESULT_ADD_TEMP), how + gaLanStr[48][gLan]);
    EXPECT_EQ(archive::ReleaseStamp(RESULT_RECHECK), how + gaLanStr[61][gLan]);
    // This stamp is a complete text of its own, without the common prefix.
    EXPECT_EQ(archive::ReleaseStamp(RESULT_RECHECK_STAMPED), gaLanStr[143][gLan]);
    EXPECT_TRUE(archive::ReleaseStamp(RESULT_NG).isEmpty());
    QImage p = Plain(qRgb(0, 0, 0));
    archive::Stamp(p, archive::ReleaseStamp(RESULT_RECHECK));
    // Shows only that something was drawn, not what or where.
    EXPECT_NE(p, Plain(qRgb(0, 0, 0)));
}

TEST_F(Archive, AFullFolderLosesItsOldestPicturesSoTheLimitHolds)
{
    // 3 is exactly at the limit and 5 is above it. With 5 old files, three must go so that two old
    // ones and the new one make 3.
    for (int existing : {3, 5}) {
        SCOPED_TRACE(existing);
        QDir("alarmimage").removeRecursively();
        const QString folder = archive::FolderPath(0, 1, 0);
        QDir().mkpath(folder);
        for (int i = 0; i < existing; ++i) {
            QFile f(QDir(folder).filePath(QString("old%1.jpg").arg(i)));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("x");
            f.close();
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            // Files made in a quick loop could share a time, so each gets its own: old0 is 100 s
            // old and each later one is a second younger.
            ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(-100 + i), QFileDevice::FileModificationTime));
        }
        // A picture takes three steps to reach the disk: PutSlot fills the slot, HandOver releases
        // it for writing, and WritePass stores it and returns how many were written.
        archive::PutSlot(0, 1, 0, Plain(qRgb(200, 0, 0)));
        archive::HandOver(0, 1, 0);
        EXPECT_EQ(archive::WritePass(0, 0), 1);
        const QStringList files = Files(0, 1, 0);
        EXPECT_EQ(files.size(), 3);
        EXPECT_TRUE(files.contains(QString("old%1.jpg").arg(existing - 1))) << "the newest old one stays";
        EXPECT_FALSE(files.contains("old0.jpg"));
    }
}

TEST_F(Archive, FileNamesCarryTheFirstFailedRoiOfAnNgPicture)
{
    archive::PutSlot(1, 0, 0, Plain(qRgb(200, 0, 0)));
    gFailIndex[1][0] = 3;
    archive::HandOver(1, 0, 0);
    archive::PutSlot(1, 1, 1, Plain(qRgb(0, 200, 0)));
    archive::HandOver(1, 1, 1);
    EXPECT_EQ(archive::WritePass(0, 0), 2);
    const QRegularExpression time("^\\d{4}-\\d\\d-\\d\\d_\\d\\d\\.\\d\\d\\.\\d\\d\\.\\d{3}\\.jpg$");
    const QStringList ng = Files(1, 0, 0), ok = Files(1, 1, 1);
    ASSERT_EQ(ng.size(), 1);
    ASSERT_EQ(ok.size(), 1);
    // The first two characters are the ROI prefix "3_"; the rest must be a plain time name like
    // that of an OK picture.
    EXPECT_TRUE(ng[0].startsWith("3_") && time.match(ng[0].mid(2)).hasMatch()) << ng[0].toStdString();
    EXPECT_TRUE(time.match(ok[0]).hasMatch()) << ok[0].toStdString();
    EXPECT_EQ(gFailIndex[1][0], 0) << "used up with its picture";
    // Counted per camera: both pictures add to the total, only the NG one to the failures.
    EXPECT_EQ(gAllNum[1], 2);
    EXPECT_EQ(gFailNum[1], 1);
    // The pictures are the slots' (JPEG keeps the colours roughly).
    const QImage stored(QDir(archive::FolderPath(1, 0, 0)).filePath(ng[0]));
    // JPEG is lossy, so the red of 200 is checked with wide margins instead of for equality.
    EXPECT_GT(qRed(stored.pixel(10, 10)), 150);
    EXPECT_LT(qGreen(stored.pixel(10, 10)), 50);
}

TEST_F(Archive, AReDetectedAlarmStoresBothPicturesAsNgASecondApart)
{
    archive::PutSlot(0, 1, 0, Plain(qRgb(200, 0, 0)));
    archive::PutSlot(0, 1, 1, Plain(qRgb(0, 200, 0)));
    archive::HandOver(0, 1, 0);
    // With the NG and the OK slot of one detection both handed over, the pass treats them as one
    // re-detected alarm and files both under kind 0.
    archive::HandOver(0, 1, 1);
    EXPECT_EQ(archive::WritePass(0, 1000), 2);
    const QStringList ng = Files(0, 1, 0);
    ASSERT_EQ(ng.size(), 2);
    EXPECT_TRUE(Files(0, 1, 1).isEmpty());
    // Dropping ".jpg" leaves just the time, because gFailIndex is 0 here and the names have no ROI
    // prefix. A name that failed to parse would give a difference of 0 and fail the check below.
    const QDateTime a = QDateTime::fromString(ng[0].chopped(4), "yyyy-MM-dd_hh.mm.ss.zzz");
    const QDateTime b = QDateTime::fromString(ng[1].chopped(4), "yyyy-MM-dd_hh.mm.ss.zzz");
    EXPECT_GE(a.msecsTo(b), 1000);
    EXPECT_EQ(gFailNum[0], 2) << "both count as NG";
    EXPECT_EQ(gAllNum[0], 2);
}

TEST_F(Archive, SlotsAreMadeOnlyForThePicturesKeptAndANonWrittenSlotWaits)
{
    archive::PutSlot(0, 1, 0, Plain(qRgb(1, 2, 3)));
    int made = 0;
    // Walks the whole table, so a slot made for another camera, detection or kind would be counted
    // too.
    for (auto& camera : gpFailImage)
        for (auto& detection : camera)
            for (unsigned char* slot : detection)
                made += slot != nullptr;
    EXPECT_EQ(made, 1);
    // A picture put but not handed over is not written.
    EXPECT_EQ(archive::WritePass(0, 0), 0);
    EXPECT_TRUE(Files(0, 1, 0).isEmpty());
    // The colour is exact because the slot holds raw pixels, and the pass left it untouched.
    EXPECT_EQ(archive::TakeSlot(0, 1, 0).pixel(0, 0), qRgb(1, 2, 3));
}

TEST_F(Archive, PruningNeverLeavesTheAlarmFolders)
{
    QDir().mkpath("elsewhere");
    for (int i = 0; i < 3; ++i) {
        QFile f(QString("elsewhere/p%1.jpg").arg(i));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    archive::Prune("elsewhere", 1);
    // This path begins with the alarm folder but leads out of it through "..", so its opening text
    // alone must not be enough to allow deletion. With a limit of 1, pruning would have left fewer
    // than three files.
    archive::Prune("alarmimage/../elsewhere", 1);
    EXPECT_EQ(QDir("elsewhere").entryList({"*.jpg"}, QDir::Files).size(), 3);
}
