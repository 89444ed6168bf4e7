// The ROI editor without a widget: pointer sequences in every pointer mode and the shapes and
// selection they leave, the limits (50 ROIs, 8096 points, minimum points), moves and resizes at the
// image's edges, the size, move and copy commands, deleting, pairing detections and the mask
// tables. Every mask the editor stores is checked against the shape drawn by OpenCV itself.
#include "core/cammersingleton.h"
#include "core/globals.h"
#include "core/wizardpara.h"
#include "support/imagegeometry.h"
#include "view/roieditor.h"
#include "view/roiparams.h"

#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

namespace {

constexpr int W = 200, H = 150;

// An editor on sets and masks of its own; the screen side records what it was asked to do. One
// image pixel is one screen pixel unless a test sets `scale`.
class Editor : public RoiEditor {
public:
    Editor()
    {
        set = static_cast<CammerSingleton*>(std::calloc(1, sizeof(CammerSingleton)));
        active = static_cast<CammerSingleton*>(std::calloc(1, sizeof(CammerSingleton)));
        for (auto& m : ignore)
            m = nullptr;
        ignore[0] = ignoreStore[0].data();
        ignore[1] = ignoreStore[1].data();
        links = RoiEditorLinks{set, mask, active, activeMask, values, ignore};
    }
    ~Editor() override
    {
        std::free(set);
        std::free(active);
    }

    void EditorWarn(int message) override { warnings.push_back(message); }
    bool EditorAsk(int message) override
    {
        asked.push_back(message);
        const bool yes = answers.empty() ? false : answers.front();
        if (!answers.empty())
            answers.pop_front();
        return yes;
    }
    void ShowHideROIPara() override { ++panelShown; }
    void SetEditorCursor(Qt::CursorShape shape) override { cursor = shape; }
    void Repaint() override { ++repaints; }
    bool SaveIgnorePoint(int d) override
    {
        ignoreSaved.push_back(d);
        return true;
    }
    RoiScale PointerScale() const override { return scale; }

    CammerSingleton* set = nullptr;
    CammerSingleton* active = nullptr;
    cv::Mat mask[8][50];
    cv::Mat activeMask[8][50];
    int values[8][50] = {};
    std::vector<unsigned char> ignoreStore[2] = {std::vector<unsigned char>(W * H), std::vector<unsigned char>(W * H)};
    unsigned char* ignore[8];
    std::vector<int> warnings, asked, ignoreSaved;
    std::deque<bool> answers;
    int panelShown = 0, repaints = 0;
    Qt::CursorShape cursor = Qt::ArrowCursor;
    RoiScale scale;
};

class RoiEditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gImageW = W;
        gImageH = H;
        gDNum = 2;
        gShowW = W;
        gShowH = H;
        gShowAW = gShowAH = 1.0f;
        record = std::make_unique<WizardPara>();
        record->minimumSize = 3;
        record->minimumArea = 40;
        gpWPara = record.get();
        e = std::make_unique<Editor>();
    }
    void TearDown() override
    {
        e.reset();
        gpWPara = nullptr;
    }

    // ROIs put straight into the edit set of detection d, with their masks.
    void Rect(int r, int x1, int y1, int x2, int y2, int d = 0)
    {
        e->set->roiShape[d][r] = ROI_SHAPE_RECT;
        e->set->roiRect[d][r] = ClustomRect(x1, y1, x2, y2);
        Finish(d, r);
    }
    void Ring(int r, int cx, int cy, int r1, int r2, int d = 0)
    {
        e->set->roiShape[d][r] = ROI_SHAPE_CIRCLE;
        e->set->roiCircle[d][r] = Circle(cx, cy, r1, r2);
        e->set->roiCircle[d][r].UpdateRect();
        Finish(d, r);
    }
    void Poly(int r, std::vector<QPoint> pts, int d = 0)
    {
        e->set->roiShape[d][r] = ROI_SHAPE_POLYGON;
        e->set->roiPolygon[d][r] = RePolygon(int(pts.size()), pts.data());
        Finish(d, r);
    }
    void Finish(int d, int r)
    {
        e->set->roiCount[d] = std::max(e->set->roiCount[d], r + 1);
        const int saved = e->EditDetect();
        e->EditDetect() = d;
        e->links.editSet->roiFunc[d][r] = ROI_FUNC_DEFECT;
        // The image box and mask as the editor derives them.
        switch (e->set->roiShape[d][r]) {
        case ROI_SHAPE_RECT: e->set->roiRect[d][r].setImageRect(); break;
        case ROI_SHAPE_CIRCLE: e->set->roiCircle[d][r].setImageRect(); break;
        default: e->set->roiPolygon[d][r].setImageRect(); break;
        }
        e->mask[d][r] = e->set->RoiMask(d, r);
        e->EditDetect() = saved;
    }
    // ROI r alone selected, as the editor leaves a selection.
    void Select(int r)
    {
        const int d = e->EditDetect();
        for (int i = 0; i < ROI_MAX; ++i) {
            e->set->roiRect[d][i].SetSelected(i == r && e->set->roiShape[d][i] == ROI_SHAPE_RECT);
            e->set->roiCircle[d][i].SetSelected(i == r && e->set->roiShape[d][i] == ROI_SHAPE_CIRCLE);
            e->set->roiPolygon[d][i].SetSelected(i == r && e->set->roiShape[d][i] == ROI_SHAPE_POLYGON);
        }
        e->selectedRoi = r;
    }

    // The shape of ROI r as OpenCV draws it, over the whole image.
    cv::Mat Oracle(int d, int r) const
    {
        cv::Mat img(H, W, CV_8UC1, cv::Scalar(0));
        const CammerSingleton& s = *e->set;
        switch (s.roiShape[d][r]) {
        case ROI_SHAPE_RECT: {
            const ClustomRect& q = s.roiRect[d][r];
            cv::rectangle(img, cv::Point(q.x1, q.y1), cv::Point(q.x2, q.y2), cv::Scalar(255), cv::FILLED);
            break;
        }
        case ROI_SHAPE_CIRCLE: {
            const Circle& c = s.roiCircle[d][r];
            cv::circle(img, cv::Point(c.cx, c.cy), c.r1, cv::Scalar(255), cv::FILLED);
            if (c.r2 > 0)
                cv::circle(img, cv::Point(c.cx, c.cy), c.r2 - 1, cv::Scalar(0), cv::FILLED);
            break;
        }
        case ROI_SHAPE_POLYGON: {
            const RePolygon& p = s.roiPolygon[d][r];
            std::vector<cv::Point> pts;
            for (int i = 0; i < p.count(); ++i)
                pts.emplace_back(p.points[i].x(), p.points[i].y());
            cv::fillPoly(img, std::vector<std::vector<cv::Point>>{pts}, cv::Scalar(255));
            break;
        }
        default: break;
        }
        return img;
    }

    // The stored mask of ROI r, placed at its image box, matches OpenCV's filled shape: exactly
    // for rectangles, and for circles and polygons up to a few pixels on the outline (the two
    // rasterisations differ there), never inside or outside it.
    void ExpectMaskMatchesShape(int d, int r)
    {
        SCOPED_TRACE(testing::Message() << "mask of ROI " << r << " of detection " << d);
        const ImageBox b = e->set->RoiBox(d, r);
        const cv::Mat& m = e->mask[d][r];
        ASSERT_FALSE(b.isEmpty());
        ASSERT_EQ(m.rows, b.height());
        ASSERT_EQ(m.cols, b.width());
        cv::Mat placed(H, W, CV_8UC1, cv::Scalar(0));
        m.copyTo(placed(b.toCvRect()));
        const cv::Mat oracle = Oracle(d, r);
        cv::Mat diff;
        cv::compare(placed, oracle, diff, cv::CMP_NE);
        if (e->set->roiShape[d][r] == ROI_SHAPE_RECT) {
            EXPECT_EQ(cv::countNonZero(diff), 0);
            return;
        }
        cv::Mat grown, shrunk, band;
        cv::dilate(oracle, grown, cv::Mat());
        cv::erode(oracle, shrunk, cv::Mat());
        cv::compare(grown, shrunk, band, cv::CMP_NE);
        cv::Mat outside;
        cv::bitwise_and(diff, ~band, outside);
        EXPECT_EQ(cv::countNonZero(outside), 0);
        // A shape shifted by one pixel would differ all along its outline.
        EXPECT_LE(cv::countNonZero(diff), cv::countNonZero(band) / 5);
    }

    std::unique_ptr<WizardPara> record;
    std::unique_ptr<Editor> e;
};

// A pointer step: press, move or release at an image point.
struct Step {
    char what;  // 'p', 'm', 'r'
    int x = 0, y = 0;
};

void play(Editor& e, const std::vector<Step>& steps)
{
    for (const Step& s : steps) {
        if (s.what == 'p')
            e.EditorPress({s.x, s.y});
        else if (s.what == 'm')
            e.EditorMove({s.x, s.y});
        else
            e.EditorRelease();
    }
}

std::vector<int> geometry(const CammerSingleton& s, int d, int r)
{
    switch (s.roiShape[d][r]) {
    case ROI_SHAPE_RECT: {
        const ClustomRect& q = s.roiRect[d][r];
        return {q.x1, q.y1, q.x2, q.y2};
    }
    case ROI_SHAPE_CIRCLE: {
        const Circle& c = s.roiCircle[d][r];
        return {c.cx, c.cy, c.r1, c.r2};
    }
    case ROI_SHAPE_POLYGON: {
        std::vector<int> g;
        for (int i = 0; i < s.roiPolygon[d][r].count(); ++i)
            g.insert(g.end(), {s.roiPolygon[d][r].points[i].x(), s.roiPolygon[d][r].points[i].y()});
        return g;
    }
    default: return {};
    }
}

}  // namespace

TEST_F(RoiEditorTest, PointerSequencesInEveryModeLeaveTheirShapesAndSelection)
{
    enum Setup { NONE, RECT, RECT_SELECTED, POLYGON, POLYGON_SELECTED, CIRCLE_SELECTED };
    struct Case {
        const char* name;
        Setup setup;
        int tool;
        bool freehand;
        std::vector<Step> steps;
        int count;      // ROIs afterwards
        int selected;   // selectedRoi afterwards
        int kind;       // shape of ROI 0 afterwards
        std::vector<int> shape;  // its geometry: rectangle corners, circle cx cy r1 r2, polygon points
        int tool_after = 0;
    } cases[] = {
        {"rectangle dragged", NONE, ROI_SHAPE_RECT, false, {{'p', 10, 10}, {'m', 40, 30}, {'m', 60, 50}, {'r'}}, 1, 0,
         ROI_SHAPE_RECT, {10, 10, 60, 50}},
        {"rectangle dragged from bottom right to top left", NONE, ROI_SHAPE_RECT, false,
         {{'p', 60, 50}, {'m', 30, 30}, {'m', 10, 10}, {'r'}}, 1, 0, ROI_SHAPE_RECT, {10, 10, 60, 50}},
        {"a drag of 9 pixels draws nothing", NONE, ROI_SHAPE_RECT, false, {{'p', 10, 10}, {'m', 19, 40}, {'r'}}, 0,
         -1, 0, {}},
        {"a drag of 10 pixels both ways draws", NONE, ROI_SHAPE_RECT, false, {{'p', 10, 10}, {'m', 20, 20}, {'r'}}, 1, 0,
         ROI_SHAPE_RECT, {10, 10, 20, 20}},
        {"press and release without a drag", NONE, ROI_SHAPE_RECT, false, {{'p', 10, 10}, {'r'}}, 0, -1, 0, {}},
        {"a rectangle dragged out of the image stops at its edge", NONE, ROI_SHAPE_RECT, false,
         {{'p', 180, 130}, {'m', 400, 300}, {'r'}}, 1, 0, ROI_SHAPE_RECT, {180, 130, W - 1, H - 1}},
        {"circle dragged: the largest circle in the dragged box", NONE, ROI_SHAPE_CIRCLE, false,
         {{'p', 50, 50}, {'m', 90, 80}, {'r'}}, 1, 0, ROI_SHAPE_CIRCLE, {70, 65, 15, 0}},
        {"polygon placed point by point, closed near its first point", NONE, ROI_SHAPE_POLYGON, false,
         {{'p', 10, 10}, {'r'}, {'p', 60, 10}, {'r'}, {'p', 60, 50}, {'r'}, {'p', 18, 19}, {'r'}}, 1, 0,
         ROI_SHAPE_POLYGON, {10, 10, 60, 10, 60, 50}},
        {"a point 10 pixels from the first one is a new point", NONE, ROI_SHAPE_POLYGON, false,
         {{'p', 10, 10}, {'r'}, {'p', 60, 10}, {'r'}, {'p', 60, 50}, {'r'}, {'p', 20, 10}, {'r'}, {'p', 11, 9}, {'r'}},
         1, 0, ROI_SHAPE_POLYGON, {10, 10, 60, 10, 60, 50, 20, 10}},
        {"two points do not make a polygon", NONE, ROI_SHAPE_POLYGON, false,
         {{'p', 10, 10}, {'r'}, {'p', 60, 10}, {'r'}, {'p', 12, 12}, {'r'}}, 0, -1, 0, {}, ROI_SHAPE_POLYGON},
        {"freehand polygon of six points", NONE, ROI_SHAPE_POLYGON, true,
         {{'p', 10, 10}, {'m', 20, 10}, {'m', 30, 20}, {'m', 30, 30}, {'m', 20, 40}, {'m', 10, 30}, {'m', 5, 20}, {'r'}},
         1, 0, ROI_SHAPE_POLYGON, {20, 10, 30, 20, 30, 30, 20, 40, 10, 30, 5, 20}},
        {"freehand polygon of five points is discarded", NONE, ROI_SHAPE_POLYGON, true,
         {{'p', 10, 10}, {'m', 20, 10}, {'m', 30, 20}, {'m', 30, 30}, {'m', 20, 40}, {'m', 10, 30}, {'r'}}, 0, -1, 0,
         {}},
        {"a press on a ROI selects it and a drag moves it", RECT, 0, false, {{'p', 50, 40}, {'m', 60, 45}, {'r'}}, 1, 0,
         ROI_SHAPE_RECT, {30, 25, 90, 65}},
        {"a move of less than 3 pixels is jitter", RECT, 0, false, {{'p', 50, 40}, {'m', 52, 42}, {'r'}}, 1, 0,
         ROI_SHAPE_RECT, {20, 20, 80, 60}},
        {"a ROI moved against the image edge keeps its size", RECT, 0, false, {{'p', 50, 40}, {'m', 250, 10}, {'r'}},
         1, 0, ROI_SHAPE_RECT, {W - 61, 0, W - 1, 40}},
        {"the handle of the selected rectangle resizes it", RECT_SELECTED, 0, false,
         {{'p', 80, 60}, {'m', 100, 90}, {'r'}}, 1, 0, ROI_SHAPE_RECT, {20, 20, 100, 90}},
        {"a resize past the image edge is clipped", RECT_SELECTED, 0, false, {{'p', 80, 60}, {'m', 300, 300}, {'r'}},
         1, 0, ROI_SHAPE_RECT, {20, 20, W - 1, H - 1}},
        {"a press beside the selected ROI only drops the selection", RECT_SELECTED, 0, false,
         {{'p', 150, 120}, {'m', 160, 130}, {'r'}}, 1, -1, ROI_SHAPE_RECT, {20, 20, 80, 60}},
        {"a selected circle dragged by its right handle grows, its left edge kept", CIRCLE_SELECTED, 0, false,
         {{'p', 100, 75}, {'m', 110, 75}, {'r'}}, 1, 0, ROI_SHAPE_CIRCLE, {80, 75, 30, 10}},
        {"a polygon dragged", POLYGON, 0, false, {{'p', 40, 40}, {'m', 50, 45}, {'r'}}, 1, 0, ROI_SHAPE_POLYGON,
         {40, 25, 80, 25, 80, 85, 40, 85}},
        {"a polygon dragged within 3 pixels of the edge stays", POLYGON, 0, false,
         {{'p', 40, 40}, {'m', 12, 40}, {'r'}}, 1, 0, ROI_SHAPE_POLYGON, {30, 20, 70, 20, 70, 80, 30, 80}},
        {"a vertex of the selected polygon dragged", POLYGON_SELECTED, 0, false,
         {{'p', 70, 80}, {'m', 90, 100}, {'r'}}, 1, 0, ROI_SHAPE_POLYGON, {30, 20, 70, 20, 90, 100, 30, 80}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        switch (c.setup) {
        case RECT: Rect(0, 20, 20, 80, 60); break;
        case RECT_SELECTED:
            Rect(0, 20, 20, 80, 60);
            Select(0);
            break;
        case POLYGON: Poly(0, {{30, 20}, {70, 20}, {70, 80}, {30, 80}}); break;
        case POLYGON_SELECTED:
            Poly(0, {{30, 20}, {70, 20}, {70, 80}, {30, 80}});
            Select(0);
            break;
        case CIRCLE_SELECTED:
            Ring(0, 75, 75, 25, 10);
            Select(0);
            break;
        default: break;
        }
        e->DrawShape() = c.tool;
        e->DrawFreehand() = c.freehand;
        play(*e, c.steps);
        EXPECT_EQ(e->set->roiCount[0], c.count);
        EXPECT_EQ(e->selectedRoi, c.selected);
        EXPECT_EQ(e->DrawShape(), c.tool_after);
        EXPECT_FALSE(e->pressed);
        if (c.tool_after == 0) {
            EXPECT_EQ(e->pointerMode, POINTER_IDLE);
        }
        if (c.count == 0)
            continue;
        EXPECT_EQ(e->set->roiShape[0][0], c.kind);
        EXPECT_EQ(geometry(*e->set, 0, 0), c.shape);
        ExpectMaskMatchesShape(0, 0);
        // The selection and the shapes' selected flags agree.
        RoiEditor& ed = *e;
        if (c.selected >= 0) {
            ASSERT_TRUE(ed.GetSelectedRect());
            EXPECT_EQ(ed.selectedRoi, c.selected);
        } else {
            EXPECT_FALSE(ed.GetSelectedRect());
        }
        EXPECT_GE(e->panelShown, 1);  // every release shows the panel for the selection
    }
}

TEST_F(RoiEditorTest, ANewRoiTakesTheFirstEnabledFunctionOrThePreviousRoisOne)
{
    struct Case {
        int WizardPara::*setting;
        int shape;
        int func, p1, p2, p3;
    } cases[] = {
        {&WizardPara::spotDetect, ROI_SHAPE_RECT, ROI_FUNC_SPOT, 12800, 80, 500},
        {&WizardPara::blackArea, ROI_SHAPE_RECT, ROI_FUNC_BLACK_AREA, 7, 50, 100},
        {&WizardPara::whiteArea, ROI_SHAPE_CIRCLE, ROI_FUNC_WHITE_AREA, 7, 200, 100},
        {&WizardPara::similarity, ROI_SHAPE_RECT, ROI_FUNC_SIMILARITY, 7, 80, 9},
        {&WizardPara::whiteNumber, ROI_SHAPE_POLYGON, ROI_FUNC_WHITE_COUNT, 5, 128, 1},
        {&WizardPara::directionRecog, ROI_SHAPE_RECT, ROI_FUNC_DIRECTION, 1, 5000, 10000},
        {&WizardPara::directionRecog, ROI_SHAPE_POLYGON, ROI_FUNC_DEFECT, 3, 45, 40},  // not for polygons
        {&WizardPara::distMeasure, ROI_SHAPE_CIRCLE, ROI_FUNC_DISTANCE, 1, 35, 50},
        {&WizardPara::distMeasure, ROI_SHAPE_POLYGON, ROI_FUNC_DISTANCE, 0, 35, 50},
        {&WizardPara::defectDetect, ROI_SHAPE_RECT, ROI_FUNC_DEFECT, 3, 45, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.func << " shape " << c.shape);
        WizardPara para = *record;
        para.*c.setting = 1;
        // What the slot held before: kept where the function sets no value.
        e->set->roiPara1[0][0] = 7;
        e->set->roiPara2[0][0] = 8;
        e->set->roiPara3[0][0] = 9;
        roiparams::NewRoiFunction(*e->set, 0, 0, c.shape, para);
        EXPECT_EQ(e->set->roiFunc[0][0], c.func);
        EXPECT_EQ(e->set->roiPara1[0][0], c.p1);
        EXPECT_EQ(e->set->roiPara2[0][0], c.p2);
        EXPECT_EQ(e->set->roiPara3[0][0], c.p3);
    }
    // Spot comes first of all; the second ROI copies the first one's whatever is enabled.
    record->spotDetect = record->distMeasure = 1;
    e->DrawShape() = ROI_SHAPE_RECT;
    play(*e, {{'p', 10, 10}, {'m', 50, 50}, {'r'}});
    ASSERT_EQ(e->set->roiCount[0], 1);
    EXPECT_EQ(e->set->roiFunc[0][0], ROI_FUNC_SPOT);
    e->set->roiPara2[0][0] = 333;
    record->spotDetect = 0;
    e->DrawShape() = ROI_SHAPE_CIRCLE;
    play(*e, {{'p', 100, 10}, {'m', 150, 60}, {'r'}});
    ASSERT_EQ(e->set->roiCount[0], 2);
    EXPECT_EQ(e->set->roiFunc[0][1], ROI_FUNC_SPOT);
    EXPECT_EQ(e->set->roiPara2[0][1], 333);
    EXPECT_EQ(e->values[0][1], 0);
    EXPECT_EQ(e->set->roiOutN[1], 0);
    // The new ROI alone is selected.
    EXPECT_FALSE(e->set->roiRect[0][0].IsSelected());
    EXPECT_TRUE(e->set->roiCircle[0][1].IsSelected());
    EXPECT_EQ(e->selectedRoi, 1);
}

TEST_F(RoiEditorTest, LimitsOfFiftyRoisAndOfPolygonPoints)
{
    for (int r = 0; r < ROI_MAX; ++r)
        Rect(r, 1 + r, 1, 10 + r, 10);
    // A drawn rectangle: warned, nothing added, the tool stays until the next press.
    e->DrawShape() = ROI_SHAPE_RECT;
    play(*e, {{'p', 100, 100}, {'m', 150, 140}, {'r'}});
    EXPECT_EQ(e->warnings, std::vector<int>{36});
    EXPECT_EQ(e->set->roiCount[0], ROI_MAX);
    EXPECT_EQ(e->DrawShape(), ROI_SHAPE_RECT);
    EXPECT_EQ(e->pointerMode, POINTER_DRAW);
    // A polygon: warned, still being drawn.
    e->DeselectROI();
    e->DrawShape() = ROI_SHAPE_POLYGON;
    play(*e, {{'p', 100, 100}, {'r'}, {'p', 150, 100}, {'r'}, {'p', 150, 140}, {'r'}, {'p', 101, 101}, {'r'}});
    EXPECT_EQ((std::vector<int>{36, 36}), e->warnings);
    EXPECT_EQ(e->set->roiCount[0], ROI_MAX);
    EXPECT_EQ(e->pointerMode, POINTER_DRAW);
    EXPECT_EQ(e->polyCount, 3);
    // A copy: asked, then warned.
    e->answers = {true};
    e->SlotCopyArea({100, 100});
    EXPECT_EQ(e->asked, std::vector<int>{38});
    EXPECT_EQ((std::vector<int>{36, 36, 36}), e->warnings);
    EXPECT_EQ(e->set->roiCount[0], ROI_MAX);

    // Points: placed one by one the 8097th press is refused with a warning and the count held at
    // 8095; freehand stops taking points at 8095; a saved polygon has at most 8095.
    TearDown();
    SetUp();
    e->DrawShape() = ROI_SHAPE_POLYGON;
    e->pointerMode = POINTER_DRAW;
    for (int i = 0; i < RePolygon::kMaxPoints; ++i)
        e->polyPoints[i] = QPoint(20 + i % 100, 20 + (i / 100) % 100);
    e->polyCount = RePolygon::kMaxPoints;
    e->EditorPress({150, 140});
    EXPECT_EQ(e->polyCount, RePolygon::kMaxPoints - 1);
    EXPECT_EQ(e->warnings, std::vector<int>{35});
    e->EditorRelease();
    e->DrawFreehand() = true;
    e->EditorPress({10, 10});
    e->polyCount = RePolygon::kMaxPoints - 3;
    for (int i = 0; i < 5; ++i)
        e->EditorMove({30 + i, 30});
    EXPECT_EQ(e->polyCount, RePolygon::kMaxPoints - 1);
    e->EditorRelease();
    ASSERT_EQ(e->set->roiCount[0], 1);
    EXPECT_EQ(e->set->roiPolygon[0][0].n, RePolygon::kMaxPoints - 1);
    EXPECT_EQ(e->polyCount, 0);
    EXPECT_EQ(e->DrawShape(), 0);
}

TEST_F(RoiEditorTest, HitTestsAndRoiSwitchWalkThroughOverlappingRois)
{
    Rect(0, 10, 10, 100, 100);
    Ring(1, 60, 60, 30, 0);
    Poly(2, {{40, 40}, {140, 40}, {140, 140}});
    Rect(3, 150, 10, 190, 40);
    // A press under three ROIs selects the first; "ROI Switch" walks on and wraps.
    e->EditorPress({60, 60});
    e->EditorRelease();
    EXPECT_EQ(e->selectedRoi, 0);
    EXPECT_EQ(e->hitPoint, QPoint(60, 60));
    std::vector<int> walk;
    for (int i = 0; i < 4; ++i) {
        e->SlotNextROI();
        walk.push_back(e->selectedRoi);
        RoiEditor& ed = *e;
        ASSERT_TRUE(ed.GetSelectedRect());
        EXPECT_EQ(ed.selectedRoi, walk.back());  // exactly one ROI carries the flag
    }
    EXPECT_EQ(walk, (std::vector<int>{1, 2, 0, 1}));
    // The hover test finds any ROI; nothing under a free point.
    EXPECT_TRUE(e->PtInRectMove({170, 20}));
    EXPECT_FALSE(e->PtInRectMove({180, 130}));
    // A hit test after the selection starts at the selected ROI.
    e->selectedRoi = 2;
    EXPECT_TRUE(e->PtInRect({60, 60}));
    EXPECT_EQ(e->selectedRoi, 2);
    // The handle zone grows in image pixels as the picture shrinks on the screen (zoom out).
    e->DeselectROI();
    EXPECT_FALSE(e->PtInRect({170, 55}));  // 15 below the corner of ROI 3
    e->scale.screenX = e->scale.screenY = 0.5;
    EXPECT_TRUE(e->PtInRect({170, 55}));
    EXPECT_EQ(e->selectedRoi, 3);
}

TEST_F(RoiEditorTest, HoveringTellsByTheCursorWhatAPressWouldDo)
{
    Rect(0, 40, 40, 120, 100);
    Poly(1, {{140, 20}, {190, 20}, {190, 60}});
    Select(0);
    const struct {
        QPoint at;
        Qt::CursorShape cursor;
    } cases[] = {{{40, 40}, Qt::SizeFDiagCursor},  {{80, 40}, Qt::SizeVerCursor},   {{120, 40}, Qt::SizeBDiagCursor},
                 {{40, 70}, Qt::SizeHorCursor},    {{120, 70}, Qt::SizeHorCursor},  {{40, 100}, Qt::SizeBDiagCursor},
                 {{80, 100}, Qt::SizeVerCursor},   {{120, 100}, Qt::SizeFDiagCursor}, {{80, 70}, Qt::SizeAllCursor},
                 {{180, 40}, Qt::SizeAllCursor},   {{20, 140}, Qt::ArrowCursor}};
    for (const auto& c : cases) {
        e->cursor = Qt::BlankCursor;
        e->EditorMove(c.at);
        EXPECT_EQ(e->cursor, c.cursor) << c.at.x() << "," << c.at.y();
    }
    // The vertices of a selected polygon are handles.
    Select(1);
    e->EditorMove({190, 60});
    EXPECT_EQ(e->cursor, Qt::SizeFDiagCursor);
    EXPECT_EQ(e->grabHandle, 2);
}

TEST_F(RoiEditorTest, DeletingARoiMovesTheOthersDownAndClearsItsIgnorePoints)
{
    Rect(0, 10, 10, 40, 40);
    Ring(1, 100, 60, 20, 5);
    Poly(2, {{120, 100}, {190, 100}, {150, 140}});
    e->set->roiFunc[0][1] = ROI_FUNC_SPOT;
    e->set->roiPara2[0][1] = 77;
    e->set->roiOutN[1] = 3;
    std::fill(e->ignoreStore[0].begin(), e->ignoreStore[0].end(), 255);
    const cv::Mat ringMask = e->mask[0][1];
    e->DeleteROI(0);
    ASSERT_EQ(e->set->roiCount[0], 2);
    EXPECT_EQ(e->set->roiShape[0][0], ROI_SHAPE_CIRCLE);
    EXPECT_EQ(geometry(*e->set, 0, 0), (std::vector<int>{100, 60, 20, 5}));
    EXPECT_EQ(e->set->roiFunc[0][0], ROI_FUNC_SPOT);
    EXPECT_EQ(e->set->roiPara2[0][0], 77);
    EXPECT_EQ(e->set->roiOutN[0], 3);
    EXPECT_EQ(e->mask[0][0].data, ringMask.data);
    EXPECT_EQ(e->set->roiShape[0][1], ROI_SHAPE_POLYGON);
    ExpectMaskMatchesShape(0, 1);
    EXPECT_TRUE(e->mask[0][2].empty());
    // Exactly the box of the deleted ROI, bounds included, is no longer ignored; the map is written.
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const bool inBox = x >= 10 && x <= 40 && y >= 10 && y <= 40;
            ASSERT_EQ(e->ignoreStore[0][size_t(y * W + x)], inBox ? 0 : 255) << x << "," << y;
        }
    EXPECT_EQ(e->ignoreSaved, std::vector<int>{0});
    // An index at or above the count changes nothing.
    e->DeleteROI(2);
    e->DeleteROI(-1);
    EXPECT_EQ(e->set->roiCount[0], 2);
    EXPECT_EQ(e->ignoreSaved.size(), 1u);
}

TEST_F(RoiEditorTest, SizeButtonsChangeTheChosenPartOfTheSelectedRoi)
{
    struct Case {
        const char* name;
        int kind;
        int part;
        int code;
        std::vector<int> after;
    } cases[] = {
        {"rectangle top-left up, by one pixel not ten", ROI_SHAPE_RECT, 0, 0, {20, 19, 80, 60}},
        {"rectangle top-left left", ROI_SHAPE_RECT, 0, 1, {19, 20, 80, 60}},
        {"rectangle bottom-right down", ROI_SHAPE_RECT, 1, 2, {20, 20, 80, 61}},
        {"rectangle bottom-right right", ROI_SHAPE_RECT, 1, 3, {20, 20, 81, 60}},
        {"circle inner radius +10", ROI_SHAPE_CIRCLE, 0, 0, {75, 75, 25, 20}},
        {"circle inner radius -1", ROI_SHAPE_CIRCLE, 0, 2, {75, 75, 25, 9}},
        {"circle outer radius +1", ROI_SHAPE_CIRCLE, 1, 1, {75, 75, 26, 10}},
        {"circle outer radius -10", ROI_SHAPE_CIRCLE, 1, 3, {75, 75, 15, 10}},
        {"circle centre up by one", ROI_SHAPE_CIRCLE, 2, 0, {75, 74, 25, 10}},
        {"circle centre right by one", ROI_SHAPE_CIRCLE, 2, 3, {76, 75, 25, 10}},
        {"polygon vertex 2 down", ROI_SHAPE_POLYGON, 2, 2, {30, 20, 70, 20, 70, 81, 30, 80}},
        {"polygon part beyond its vertices changes nothing", ROI_SHAPE_POLYGON, 4, 2, {30, 20, 70, 20, 70, 80, 30, 80}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        if (c.kind == ROI_SHAPE_RECT)
            Rect(0, 20, 20, 80, 60);
        else if (c.kind == ROI_SHAPE_CIRCLE)
            Ring(0, 75, 75, 25, 10);
        else
            Poly(0, {{30, 20}, {70, 20}, {70, 80}, {30, 80}});
        Select(0);
        e->editPart = c.part;
        e->SlotSize(c.code);
        EXPECT_EQ(geometry(*e->set, 0, 0), c.after);
        ExpectMaskMatchesShape(0, 0);
    }
    // At the image's edge a corner stays inside; a circle grown past the edge is fitted into it.
    TearDown();
    SetUp();
    Rect(0, 0, 0, 30, 30);
    Ring(1, 180, 75, 15, 0);
    Select(0);
    e->SlotAdd1();   // left
    e->SlotAdd10();  // up
    EXPECT_EQ(geometry(*e->set, 0, 0), (std::vector<int>{0, 0, 30, 30}));
    Select(1);
    e->editPart = 0;  // the inner radius never grows past the outer one
    e->SlotAdd10();
    e->SlotAdd10();
    EXPECT_EQ(geometry(*e->set, 0, 1), (std::vector<int>{180, 75, 15, 15}));
    e->editPart = 1;
    e->SlotAdd10();  // outer radius +10 would reach x = 205
    const std::vector<int> g = geometry(*e->set, 0, 1);
    EXPECT_LE(g[0] + g[2], W - 1);
    ExpectMaskMatchesShape(0, 1);
    // The part button cycles through the parts of each kind.
    const auto parts = [&](int r, int presses) {
        e->selectedRoi = r;
        e->editPart = 0;
        std::vector<int> seen;
        for (int i = 0; i < presses; ++i) {
            e->SlotChangeObject();
            seen.push_back(e->editPart);
        }
        return seen;
    };
    Poly(2, {{30, 80}, {70, 80}, {70, 120}});
    EXPECT_EQ(parts(0, 3), (std::vector<int>{1, 0, 1}));
    EXPECT_EQ(parts(1, 4), (std::vector<int>{1, 2, 0, 1}));
    EXPECT_EQ(parts(2, 4), (std::vector<int>{1, 2, 0, 1}));
}

TEST_F(RoiEditorTest, MoveButtonsShiftTheSelectedRoiOrAllAndStopAtTheEdges)
{
    Rect(0, 50, 50, 80, 70);
    Ring(1, 120, 60, 20, 0);
    Poly(2, {{10, 100}, {40, 100}, {30, 130}});
    // Nothing selected: nothing moves.
    e->SlotMoveR();
    EXPECT_EQ(geometry(*e->set, 0, 0), (std::vector<int>{50, 50, 80, 70}));
    // The selected ROI only.
    Select(0);
    e->SlotMoveR();
    e->SlotMoveB();
    EXPECT_EQ(geometry(*e->set, 0, 0), (std::vector<int>{51, 51, 81, 71}));
    EXPECT_EQ(geometry(*e->set, 0, 1), (std::vector<int>{120, 60, 20, 0}));
    ExpectMaskMatchesShape(0, 0);
    // The mode button cycles only with a selection; in MOVE_ALL every ROI moves.
    e->SlotMoveAll();
    EXPECT_EQ(e->moveMode, MOVE_HIDDEN);
    e->SlotMoveAll();
    EXPECT_EQ(e->moveMode, MOVE_ALL);
    e->SlotMoveL();
    EXPECT_EQ(geometry(*e->set, 0, 0), (std::vector<int>{50, 51, 80, 71}));
    EXPECT_EQ(geometry(*e->set, 0, 1), (std::vector<int>{119, 60, 20, 0}));
    EXPECT_EQ(geometry(*e->set, 0, 2), (std::vector<int>{9, 100, 39, 100, 29, 130}));
    for (int r = 0; r < 3; ++r)
        ExpectMaskMatchesShape(0, r);
    // Rectangles and circles stop at the edge with their size; the polygon three pixels before
    // it, and with it the command: ROIs after it stay.
    Rect(3, 150, 10, 170, 20);
    for (int i = 0; i < 20; ++i)
        e->SlotMoveL();
    EXPECT_EQ(geometry(*e->set, 0, 0), (std::vector<int>{30, 51, 60, 71}));
    EXPECT_EQ(geometry(*e->set, 0, 2), (std::vector<int>{3, 100, 33, 100, 23, 130}));
    EXPECT_EQ(geometry(*e->set, 0, 3), (std::vector<int>{144, 10, 164, 20}));  // stopped with the polygon
    for (int i = 0; i < 200; ++i)
        e->SlotMoveT();
    EXPECT_EQ(geometry(*e->set, 0, 0), (std::vector<int>{30, 0, 60, 20}));
    EXPECT_EQ(geometry(*e->set, 0, 1), (std::vector<int>{99, 20, 20, 0}));
    e->SlotMoveAll();
    EXPECT_EQ(e->moveMode, MOVE_ONE);
    e->DeselectROI();
    e->SlotMoveAll();
    EXPECT_EQ(e->moveMode, MOVE_ONE);
}

TEST_F(RoiEditorTest, CopyingPlacesACopyOfTheRightRoiAtTheTouch)
{
    Rect(0, 10, 10, 40, 30);
    Ring(1, 100, 100, 20, 8);
    Poly(2, {{150, 20}, {190, 20}, {170, 60}});
    e->set->roiFunc[0][1] = ROI_FUNC_WHITE_AREA;
    e->set->roiPara3[0][1] = 1234;
    e->set->roiOutN[1] = 2;
    // Declined: nothing.
    e->answers = {false};
    Select(1);
    e->SlotCopyArea({60, 60});
    EXPECT_EQ(e->set->roiCount[0], 3);
    // The selected circle, centred on the touch, with its function, parameters and output.
    e->answers = {true};
    e->SlotCopyArea({60, 60});
    ASSERT_EQ(e->set->roiCount[0], 4);
    EXPECT_EQ(geometry(*e->set, 0, 3), (std::vector<int>{60, 60, 20, 8}));
    EXPECT_EQ(e->set->roiFunc[0][3], ROI_FUNC_WHITE_AREA);
    EXPECT_EQ(e->set->roiPara3[0][3], 1234);
    EXPECT_EQ(e->set->roiOutN[3], 2);
    EXPECT_EQ(e->selectedRoi, 3);
    EXPECT_TRUE(e->set->roiCircle[0][3].IsSelected());
    EXPECT_FALSE(e->set->roiCircle[0][1].IsSelected());
    ExpectMaskMatchesShape(0, 3);
    // Nothing selected but a ROI selected before: that one (the rectangle), kept inside the image.
    e->DeselectROI();
    e->lastSelectedRoi = 0;
    e->answers = {true};
    e->SlotCopyArea({195, 145});
    ASSERT_EQ(e->set->roiCount[0], 5);
    EXPECT_EQ(geometry(*e->set, 0, 4), (std::vector<int>{W - 31, H - 21, W - 1, H - 1}));
    ExpectMaskMatchesShape(0, 4);
    // Nothing selected before either: the last ROI. A polygon's first vertex lands on the touch and
    // vertices past the edge are clamped one by one.
    e->DeselectROI();
    e->lastSelectedRoi = -1;
    e->set->roiCount[0] = 3;  // the polygon is the last ROI again
    e->answers = {true};
    e->SlotCopyArea({180, 120});
    ASSERT_EQ(e->set->roiCount[0], 4);
    EXPECT_EQ(geometry(*e->set, 0, 3), (std::vector<int>{180, 120, W - 1, 120, W - 1, H - 1}));
    ExpectMaskMatchesShape(0, 3);
    // A copy waiting for the next press is placed by it; the press is not passed on.
    e->CopyAreaPending() = true;
    e->answers = {true};
    EXPECT_FALSE(e->EditorPress({30, 100}));
    e->EditorRelease();
    EXPECT_FALSE(e->CopyAreaPending());
    EXPECT_EQ(e->set->roiCount[0], 5);
}

TEST_F(RoiEditorTest, CopyParaPairsDetectionsOfTheSetInUseBySystemFunction)
{
    struct Case {
        int sysFun;
        std::vector<std::pair<int, int>> pairs;
    } cases[] = {{SYSFUN_STANDARD, {{0, 1}}},
                 {SYSFUN_AUTO_PARTS, {{0, 1}}},
                 {SYSFUN_TWO_COLOR, {{1, 3}, {0, 2}}},
                 {SYSFUN_TURNTABLE, {{1, 3}, {0, 2}}},
                 {SYSFUN_MULTI_DET, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sysFun);
        TearDown();
        SetUp();
        gDNum = 4;
        record->sysFun = c.sysFun;
        CammerSingleton& a = *e->active;
        for (int d = 0; d < 4; ++d) {
            a.roiCount[d] = d + 1;
            for (int r = 0; r <= d; ++r) {
                a.roiShape[d][r] = r == 0 ? ROI_SHAPE_RECT : ROI_SHAPE_POLYGON;
                a.roiRect[d][r] = ClustomRect(10 * d, 10, 10 * d + 5, 20);
                a.roiRect[d][r].setImageRect();
                a.roiRect[d][r].SetSelected(true);
                const QPoint pts[3] = {{d, 0}, {50 + d, 0}, {d, 40}};
                a.roiPolygon[d][r] = RePolygon(3, pts);
                a.roiPolygon[d][r].setImageRect();
                a.roiPara1[d][r] = 100 * d + r;
                a.roiFunc[d][r] = d;
                e->activeMask[d][r] = a.RoiMask(d, r);
            }
            a.cavityFlags[d][0] = d;
        }
        a.roiOutN[0] = 3;
        std::vector<unsigned char> before(sizeof(CammerSingleton));
        std::memcpy(before.data(), &a, sizeof a);
        e->CopyPara();
        if (c.pairs.empty()) {
            EXPECT_EQ(std::memcmp(before.data(), &a, sizeof a), 0);
        }
        for (auto [s, t] : c.pairs) {
            EXPECT_EQ(a.roiCount[t], s + 1);
            for (int r = 0; r <= s; ++r) {
                EXPECT_EQ(a.roiShape[t][r], a.roiShape[s][r]);
                EXPECT_EQ(a.roiPara1[t][r], 100 * s + r);
                EXPECT_EQ(a.roiFunc[t][r], s);
                EXPECT_EQ(geometry(a, t, r), geometry(a, s, r));
                EXPECT_FALSE(a.roiRect[t][r].IsSelected() && a.roiShape[t][r] == ROI_SHAPE_RECT);
                EXPECT_FALSE(a.roiPolygon[t][r].IsSelected() && a.roiShape[t][r] == ROI_SHAPE_POLYGON);
                const cv::Mat& from = e->activeMask[s][r];
                const cv::Mat& to = e->activeMask[t][r];
                ASSERT_EQ(to.size(), from.size());
                EXPECT_EQ(cv::countNonZero(to != from), 0);
                EXPECT_NE(to.data, from.data);  // pixels of its own
            }
            EXPECT_EQ(a.cavityFlags[t][0], t);  // cavities are not paired
        }
        EXPECT_EQ(a.roiOutN[0], 3);
    }
}

TEST_F(RoiEditorTest, MaskTablesAreCopiedWithPixelsOfTheirOwn)
{
    gDNum = 2;
    Rect(0, 10, 10, 40, 40);
    Rect(0, 60, 60, 90, 90, 1);
    Rect(0, 5, 5, 9, 9, 2);  // a detection not in use
    for (int d = 0; d < 3; ++d)
        e->activeMask[d][0] = cv::Mat(3, 3, CV_8UC1, cv::Scalar(100 + d));
    e->BackMask();
    EXPECT_EQ(cv::countNonZero(e->mask[0][0] != 100), 0);
    EXPECT_EQ(cv::countNonZero(e->mask[1][0] != 101), 0);
    EXPECT_NE(e->mask[0][0].data, e->activeMask[0][0].data);
    EXPECT_EQ(e->mask[2][0].size(), cv::Size(5, 5));  // beyond gDNum: untouched
    EXPECT_TRUE(e->mask[0][1].empty());               // empty slots copied as empty
    // An edit after the back-up leaves the set in use's masks as they were.
    e->set->roiRect[0][0] = ClustomRect(10, 10, 40, 40);
    e->set->roiRect[0][0].setImageRect();
    Select(0);
    e->SlotMoveR();
    EXPECT_EQ(e->activeMask[0][0].size(), cv::Size(3, 3));
    EXPECT_EQ(cv::countNonZero(e->activeMask[0][0] != 100), 0);
    // Restoring takes the edited masks over, again with pixels of their own.
    e->RestorMask();
    EXPECT_EQ(e->activeMask[0][0].size(), e->mask[0][0].size());
    EXPECT_NE(e->activeMask[0][0].data, e->mask[0][0].data);
}

TEST_F(RoiEditorTest, TheFunctionButtonTakesTheNextEnabledFunctionWithItsParameters)
{
    Rect(0, 10, 10, 40, 40);
    record->defectDetect = record->spotDetect = record->blackArea = 1;
    e->set->roiPara1[0][0] = 4;
    ASSERT_TRUE(roiparams::NextFunction(*e->set, 0, 0, *record));
    EXPECT_EQ(e->set->roiFunc[0][0], ROI_FUNC_SPOT);
    EXPECT_EQ((std::vector<int>{e->set->roiPara1[0][0], e->set->roiPara2[0][0], e->set->roiPara3[0][0]}),
              (std::vector<int>{12800, 80, 500}));
    ASSERT_TRUE(roiparams::NextFunction(*e->set, 0, 0, *record));
    EXPECT_EQ(e->set->roiFunc[0][0], ROI_FUNC_BLACK_AREA);
    EXPECT_EQ((std::vector<int>{e->set->roiPara1[0][0], e->set->roiPara2[0][0], e->set->roiPara3[0][0]}),
              (std::vector<int>{12800, 50, 100}));  // para1 unchanged
    ASSERT_TRUE(roiparams::NextFunction(*e->set, 0, 0, *record));
    EXPECT_EQ(e->set->roiFunc[0][0], ROI_FUNC_DEFECT);
    EXPECT_EQ((std::vector<int>{e->set->roiPara1[0][0], e->set->roiPara2[0][0], e->set->roiPara3[0][0]}),
              (std::vector<int>{3, 45, 40}));
    // A stored code outside the table starts the cycle from the beginning.
    e->set->roiFunc[0][0] = 42;
    ASSERT_TRUE(roiparams::NextFunction(*e->set, 0, 0, *record));
    EXPECT_EQ(e->set->roiFunc[0][0], ROI_FUNC_DEFECT);
    WizardPara none;
    EXPECT_FALSE(roiparams::NextFunction(*e->set, 0, 0, none));
    EXPECT_EQ(roiparams::EnabledFunctions(*record), 3);
}

TEST_F(RoiEditorTest, PanelGoesBelowTheRoiAboveItOrPinnedAboveTheBottom)
{
    gShowW = 1024;
    gShowH = 768;
    gShowAW = gShowAH = 2.0f;  // a 512 x 384 image
    struct Case {
        ImageBox box;
        bool large, detail;
        int x, xr, y;
    } cases[] = {
        {{10, 20, 100, 100}, false, false, 20, 620, 207},      // below: (100 + 1) x 2 + 5
        {{10, 200, 100, 330}, false, false, 20, 620, 400 - 92},  // no room below: above
        {{10, 30, 100, 330}, false, true, 20, 620, 768 - 50 - 184},  // no room above either: pinned
        {{400, 20, 500, 100}, false, false, 264, 864, 207},    // right edge kept 160 from the screen's
        {{10, 20, 100, 100}, true, true, 400, 937, 207},
    };
    for (const Case& c : cases) {
        const roiparams::PanelPlace at = roiparams::PlacePanel(c.box, c.large, c.detail);
        EXPECT_EQ(at.x, c.x);
        EXPECT_EQ(at.xr, c.xr);
        EXPECT_EQ(at.y, c.y);
        EXPECT_EQ(at.rowHeight, c.large ? 45 : 40);
    }
    // The spot grey band: low byte the lower bound.
    const int band = 20 + 200 * 256;
    EXPECT_EQ(roiparams::SpotBound(band, false), 20);
    EXPECT_EQ(roiparams::SpotBound(band, true), 200);
    EXPECT_EQ(roiparams::WithSpotBound(band, true, 180), 20 + 180 * 256);
    EXPECT_EQ(roiparams::WithSpotBound(band, false, 300), 255 + 200 * 256);
}
