// The change log of a ROI commit as a function of the set in use before the commit and the edited
// set: which ROIs give a record, the exact texts (shape word, function wording, parameter changes,
// the moved-shape note, the spot grey band), the detection names by system function, and when the
// camera's shape models must be rebuilt.
#include "core/cammersingleton.h"
#include "core/messagetable.h"
#include "core/wizardpara.h"
#include "view/roichangelog.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using Set = CammerSingleton;

// Puts a 40 by 30 rectangle at x, y into slot r of detection d. What p1 to p3 mean depends on the
// function: for a defect ROI the filter size, the sensitivity and the alarm area; for a spot ROI
// the grey band and the smallest and largest area; for a position ROI the least match, the search
// speed and the accuracy.
void Rect(Set& s, int d, int r, int func, int x, int y, int p1 = 3, int p2 = 25, int p3 = 100)
{
    s.roiShape[d][r] = ROI_SHAPE_RECT;
    s.roiRect[d][r] = ClustomRect(x, y, x + 40, y + 30);
    s.roiFunc[d][r] = func;
    s.roiPara1[d][r] = p1;
    s.roiPara2[d][r] = p2;
    s.roiPara3[d][r] = p3;
    // The count only grows, to cover the highest slot written, so slots have to be filled from 0
    // without gaps or an unwritten slot would count as a ROI.
    s.roiCount[d] = std::max(s.roiCount[d], r + 1);
}

// The circle's geometry is fixed, so two sets filled through this helper can differ in function or
// parameters but never show a move.
void Ring(Set& s, int d, int r, int func, int p1 = 3, int p2 = 25, int p3 = 100)
{
    s.roiShape[d][r] = ROI_SHAPE_CIRCLE;
    s.roiCircle[d][r] = Circle(80, 60, 20, 5);
    s.roiFunc[d][r] = func;
    s.roiPara1[d][r] = p1;
    s.roiPara2[d][r] = p2;
    s.roiPara3[d][r] = p3;
    s.roiCount[d] = std::max(s.roiCount[d], r + 1);
}

// Both bounds must lie in 0 to 255, since a larger minimum would run into the maximum's byte.
// Band(20, 200) is 20 + 200 * 256 = 51220.
int Band(int lo, int hi) { return lo | hi << 8; }  // spot grey band: low byte the minimum

struct Case {
    const char* name;
    // Both sets arrive empty. Filling only `now` makes an addition, filling only `old` a deletion,
    // and filling the same slot in both a change or no change.
    std::function<void(Set& old, Set& now)> edit;
    QStringList records;
    // Expected to be true as soon as either set holds a position ROI, even one that is deleted or
    // left unchanged.
    bool position;
};

// Detection index 0 is named Prod and index 1 Mold under SYSFUN_STANDARD; camera index 1 is
// written as camera 2.
const QString H = QStringLiteral("Detection Prod of camera 2 ");
const QString HM = QStringLiteral("Detection Mold of camera 2 ");

}  // namespace

TEST(RoiChangeLog, RecordsOfEachKindOfEdit)
{
    // The expected texts are the English ones, so the language has to be chosen before any log is
    // made.
    gLan = LANG_EN;
    // Texts are compared character by character, so doubled spaces and full-width commas in the
    // expected strings count.
    const Case cases[] = {
        {"nothing changed", [](Set& o, Set& n) { Rect(o, 0, 0, ROI_FUNC_DEFECT, 10, 10), Rect(n, 0, 0, ROI_FUNC_DEFECT, 10, 10); },
         {}, false},
        {"defect rectangle added",
         [](Set&, Set& n) { Rect(n, 0, 0, ROI_FUNC_DEFECT, 10, 10, 3, 25, 100); },
         {H + "Added rectangular  area 1, function is Defect Detection,the sensitivity is 25,, the filter size is 3, "
              "the alarm area is 100"},
         false},
        {"spot circle added on the mould detection",
         [](Set&, Set& n) { Ring(n, 1, 0, ROI_FUNC_SPOT, Band(20, 200), 5, 900); },
         {HM + "Added circle area 1, function is Spot Detection, the minimum gradation is 20,the maximum gradation is "
               "200, the minimum area is 5,the maximum area is 900"},
         false},
        {"position added",
         [](Set&, Set& n) { Rect(n, 0, 0, ROI_FUNC_POSITION, 10, 10, 60, 2, 1); },
         {H + "Added rectangular  area 1, function is Target Position,the search speed is 2, the positioning accuracy "
              "is 1, the least match is 60"},
         true},
        {"ignore area added", [](Set&, Set& n) { Rect(n, 0, 0, ROI_FUNC_IGNORE, 10, 10); },
         {H + "Added rectangular  area 1, function is Ignore Area"}, false},
        {"each function deleted by its short name",
         [](Set& o, Set&) {
             Rect(o, 0, 0, ROI_FUNC_SPOT, 10, 10);
             // This ROI exists only in the old set, yet it is what makes the expected position
             // flag true.
             Ring(o, 0, 1, ROI_FUNC_POSITION);
             Rect(o, 0, 2, ROI_FUNC_IGNORE, 10, 50);
             Rect(o, 0, 3, ROI_FUNC_WHITE_AREA, 10, 90);
         },
         {H + "Deleted rectangular  area 1, function is Spot Det", H + "Deleted circle area 2, function is Position",
          H + "Deleted rectangular  area 3, function is Ignore Area", H + "Deleted rectangular  area 4, function is Defect"},
         true},
        {"spot band minimum only",
         [](Set& o, Set& n) { Rect(o, 0, 0, ROI_FUNC_SPOT, 10, 10, Band(20, 200)), Rect(n, 0, 0, ROI_FUNC_SPOT, 10, 10, Band(30, 200)); },
         {H + "Changed the rectangular  area 1, The function is Spot detection , Changing the minimum gradation from 20 "
              "to 30"},
         false},
        {"spot band maximum and areas",
         [](Set& o, Set& n) {
             // Only the high byte of the band differs, 200 against 180, so the record must name
             // the maximum and leave out the minimum, although the packed value as a whole has
             // changed.
             Rect(o, 0, 0, ROI_FUNC_SPOT, 10, 10, Band(20, 200), 5, 900);
             Rect(n, 0, 0, ROI_FUNC_SPOT, 10, 10, Band(20, 180), 6, 800);
         },
         {H + "Changed the rectangular  area 1, The function is Spot detection ，Changing the maximum gradation from "
              "200 to 180，Changing the minimum area from 5 to 6, Changing the maximum area from 900 to 800"},
         false},
        {"defect parameters, in the wording's order",
         [](Set& o, Set& n) { Rect(o, 0, 0, ROI_FUNC_DEFECT, 10, 10, 3, 25, 100), Rect(n, 0, 0, ROI_FUNC_DEFECT, 10, 10, 4, 30, 120); },
         {H + "Changed the rectangular  area 1, The function is Defect detection, Changing the sensitivity  from 25 to "
              "30, Changing the area  from 100 to 120, Changing the minimun size from 3 to 4"},
         false},
        {"moved only",
         [](Set& o, Set& n) { Rect(o, 0, 0, ROI_FUNC_DEFECT, 10, 10), Rect(n, 0, 0, ROI_FUNC_DEFECT, 12, 10); },
         {H + "Changed the rectangular  area 1, The function is Defect detection,Detection position has been modified"},
         false},
        {"function changed alone: no record",
         [](Set& o, Set& n) { Rect(o, 0, 0, ROI_FUNC_DEFECT, 10, 10), Rect(n, 0, 0, ROI_FUNC_BLACK_AREA, 10, 10); },
         {}, false},
        {"function changed to position with a new speed",
         [](Set& o, Set& n) { Rect(o, 0, 0, ROI_FUNC_DEFECT, 10, 10), Rect(n, 0, 0, ROI_FUNC_POSITION, 10, 10, 3, 30, 100); },
         {H + "Changed the rectangular  area 1, Changing the function from Defectto Target positioning , Changing the "
              "search speed from 25 to 30"},
         true},
        {"kept position unchanged still rebuilds nothing but counts",
         [](Set& o, Set& n) { Rect(o, 0, 0, ROI_FUNC_POSITION, 10, 10), Rect(n, 0, 0, ROI_FUNC_POSITION, 10, 10); },
         {}, true},
        {"ignore area's parameters do not count, its move does",
         [](Set& o, Set& n) {
             // All three parameters differ but the place is the same, so area 1 gives no record.
             Rect(o, 0, 0, ROI_FUNC_IGNORE, 10, 10, 1, 1, 1), Rect(n, 0, 0, ROI_FUNC_IGNORE, 10, 10, 2, 2, 2);
             // A shift of one pixel in x is enough for a record, and it is numbered 2 after its
             // slot, not 1 as the first record.
             Rect(o, 0, 1, ROI_FUNC_IGNORE, 10, 60), Rect(n, 0, 1, ROI_FUNC_IGNORE, 11, 60);
         },
         {H + "Changed the rectangular  area 2, The function is Ignore Area,Detection position has been modified"},
         false},
        {"ROI 3 of 5 deleted: the gap closes",
         [](Set& o, Set& n) {
             for (int r = 0; r < 5; ++r)
                 Rect(o, 0, r, ROI_FUNC_DEFECT, 10 + 20 * r, 10);
             // k advances only when a rectangle is written, so the old x values 10, 30, 50, 70, 90
             // become 10, 30, 70, 90. Sets are compared slot by slot: slot 2 goes from 50 to 70
             // and slot 3 from 70 to 90, both logged as moves, and slot 4 is logged as the deleted
             // one.
             for (int r = 0, k = 0; r < 5; ++r)
                 if (r != 2)
                     Rect(n, 0, k++, ROI_FUNC_DEFECT, 10 + 20 * r, 10);
         },
         {H + "Changed the rectangular  area 3, The function is Defect detection,Detection position has been modified",
          H + "Changed the rectangular  area 4, The function is Defect detection,Detection position has been modified",
          H + "Deleted rectangular  area 5, function is Defect"},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // New sets for each case, so that no ROI or count of an earlier case carries over.
        auto o = std::make_unique<Set>(1), n = std::make_unique<Set>(1);
        c.edit(*o, *n);
        const roichangelog::CameraLog log = roichangelog::ChangeLog(*o, *n, 1, 2, SYSFUN_STANDARD);
        // Comparing the whole list also checks the order of the records and that there are no
        // extra ones.
        EXPECT_EQ(log.records, c.records);
        EXPECT_EQ(log.position, c.position);
    }
}

TEST(RoiChangeLog, OnlyTheDetectionsInUseAreLoggedUnderTheirNames)
{
    gLan = LANG_EN;
    auto o = std::make_unique<Set>(0), n = std::make_unique<Set>(0);
    // Fills more detections than any row below uses, so a log that ran past the number in use
    // would return too many records.
    for (int d = 0; d < 8; ++d)
        Rect(*n, d, 0, ROI_FUNC_IGNORE, 10, 10);
    struct Name {
        int sysFun, detections;
        QStringList heads;
    } names[] = {
        {SYSFUN_STANDARD, 2, {"Detection Prod of camera 1 ", "Detection Mold of camera 1 "}},
        {SYSFUN_TWO_COLOR, 4,
         {"Detection Left prod of camera 1 ", "Detection Left mold of camera 1 ", "Detection Right prod of camera 1 ",
          "Detection Right mold of camera 1 "}},
        {SYSFUN_MULTI_DET, 3, {"Detection 1st of camera 1 ", "Detection 2nd of camera 1 ", "Detection 3rd of camera 1 "}},
        {7, 2, {"Detection 1 of camera 1 ", "Detection 2 of camera 1 "}},  // an unknown function: the numbers
    };
    for (const Name& c : names) {
        SCOPED_TRACE(c.sysFun);
        const QStringList records = roichangelog::ChangeLog(*o, *n, 0, c.detections, c.sysFun).records;
        // Stops here on a mismatch, because the loop below indexes the heads by the number of
        // records.
        ASSERT_EQ(records.size(), c.heads.size());
        // Only the start of each record is compared, as the names are the subject here; record i
        // must belong to detection i.
        for (int i = 0; i < records.size(); ++i)
            EXPECT_TRUE(records[i].startsWith(c.heads[i])) << records[i].toStdString();
    }
}
