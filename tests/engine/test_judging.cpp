// Judging the regions: each function's value and NG rule at its bounds with ignore areas and ignore
// points masked out, the verdict over several ROIs, the alarm map as a union, ROIs that cannot be
// judged (camera NG with a record), more than 99 blobs, colour stations, and the single-region
// preview of the ROI editor.
#include "tests/engine/enginefixture.h"
#include "tests/engine/opencvfault.h"
#include "tests/engine/scenegen.h"

#include "engine/judging.h"

#include <QStringList>

namespace {

cv::Mat flat(int level = 128) { return cv::Mat(240, 320, CV_8UC1, cv::Scalar(level)); }

const scenegen::Mould& mould()
{
    static const scenegen::Mould m = scenegen::MakeMould(320, 240, 9);
    return m;
}

cv::Mat textured(unsigned seed = 1)
{
    scenegen::Shot s;
    s.noise = 2.0;
    s.seed = seed;
    return scenegen::Render(mould(), s);
}

class Judging : public EngineTest {
protected:
    void SetUp() override
    {
        Fresh();
        judging::SetRecordSink([this](const QString& t) { records << t; });
    }
    // A new grey station of 320 x 240 pixels judging with details on and filter sizes of 1.
    void Fresh(bool colour = false)
    {
        engine.reset();
        SetUpStation(320, 240, 3, colour);
        record->displayDetail = 1;
        record->minimumSize = 1;
        record->minimumArea = 100;
        record->minSpot = 1;
        record->templateIsNg = 0;
        records.clear();
    }
    void TearDown() override
    {
        judging::SetRecordSink({});
        EngineTest::TearDown();
    }
    void Fail(const cv::Mat& img) { std::memcpy(cam->failImage, img.data, size_t(gColorLen)); }
    cv::Mat Alarm() { return cv::Mat(gImageH, gImageW, CV_8UC1, cam->alarmMap); }
    int Value(int r, int d = 0) { return cam->roiValue[d][r]; }
    bool Ok(int r, int d = 0) { return cam->roiOk[d][r] != 0; }

    QStringList records;
};

// ---------------------------------------------------------------------------------------------
// The rules alone.

TEST(JudgingRules, EachFunctionAtItsBounds)
{
    WizardPara detail;
    detail.displayDetail = 1;
    detail.minimumArea = 7;
    WizardPara plain = detail;
    plain.displayDetail = 0;
    WizardPara inverse = detail;
    inverse.templateIsNg = 1;
    using namespace judging;
    struct Case {
        const char* what;
        Rule rule;
        bool ng;
        int low, high;
    };
    const Case cases[] = {
        {"defect at its area", DefectRule(50, 50, detail), false, 0, 50},
        {"defect inside", DefectRule(49, 50, detail), false, 0, 50},
        {"defect outside", DefectRule(51, 50, detail), true, 0, 50},
        {"defect, minimum area in force, at it", DefectRule(7, 50, plain), false, 0, 50},
        {"defect, minimum area in force, outside", DefectRule(8, 50, plain), true, 0, 50},
        {"defect, template is NG, at", DefectRule(50, 50, inverse), false, 0, 50},
        {"defect, template is NG, inside", DefectRule(51, 50, inverse), false, 0, 50},
        {"defect, template is NG, outside", DefectRule(49, 50, inverse), true, 0, 50},
        {"spot at the lower bound", SpotRule(10, 10, 20), false, 10, 20},
        {"spot below", SpotRule(9, 10, 20), true, 10, 20},
        {"spot at the upper bound", SpotRule(20, 10, 20), false, 10, 20},
        {"spot above", SpotRule(21, 10, 20), true, 10, 20},
        {"area at", AreaRule(30, 30), false, 0, 30},
        {"area inside", AreaRule(29, 30), false, 0, 30},
        {"area outside", AreaRule(31, 30), true, 0, 30},
        {"similarity at", SimilarityRule(80, 80), false, 80, -1},
        {"similarity inside", SimilarityRule(81, 80), false, 80, -1},
        {"similarity outside", SimilarityRule(79, 80), true, 80, -1},
        {"direction, none wrong", DirectionRule(0), false, 0, 0},
        {"direction, one wrong", DirectionRule(1), true, 0, 0},
        {"distance, two points at", DistanceRule(2, 2, 40.0f, 40), false, 0, 40},
        {"distance, two points outside", DistanceRule(2, 2, 40.01f, 40), true, 0, 40},
        {"distance, two points but one trained", DistanceRule(2, 1, 10.0f, 40), true, 0, 40},
        {"distance, one point near the trained one", DistanceRule(1, 1, 3.0f, 3), false, 0, 3},
        {"distance, one point too far", DistanceRule(1, 1, 3.5f, 3), true, 0, 3},
        {"distance, one point but two trained", DistanceRule(1, 2, 0.0f, 40), true, 0, 40},
        {"distance, no point", DistanceRule(0, 0, 0.0f, 40), true, 0, 40},
        {"unknown code judged as defect", ValueRule(12, 51, 0, 50, detail), true, 0, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.rule.ng, c.ng);
        EXPECT_EQ(c.rule.low, c.low);
        EXPECT_EQ(c.rule.high, c.high);
    }
}

TEST(JudgingRules, BandsAndFilterSizes)
{
    using namespace judging;
    EXPECT_EQ(GrayBand(ROI_FUNC_SPOT, 70 | (50 << 8) | (9 << 16), 0).lower, 50);  // higher bytes ignored
    EXPECT_EQ(GrayBand(ROI_FUNC_SPOT, 70 | (50 << 8) | (9 << 16), 0).upper, 70);
    EXPECT_EQ(GrayBand(ROI_FUNC_BLACK_AREA, 0, 0x140).upper, 0x40);
    EXPECT_EQ(GrayBand(ROI_FUNC_WHITE_AREA, 0, 200).lower, 200);
    EXPECT_EQ(GrayBand(ROI_FUNC_WHITE_COUNT, 0, 200).upper, 255);
    WizardPara p;
    p.minimumSize = 4;
    p.minSpot = 2;
    EXPECT_EQ(FilterSize(ROI_FUNC_DEFECT, 6, p), 4);
    p.displayDetail = 1;
    EXPECT_EQ(FilterSize(ROI_FUNC_DEFECT, 6, p), 6);
    EXPECT_EQ(FilterSize(ROI_FUNC_WHITE_COUNT, 0, p), 1);
    EXPECT_EQ(FilterSize(ROI_FUNC_SIMILARITY, 9, p), 1);
    EXPECT_EQ(FilterSize(ROI_FUNC_BLACK_AREA, 9, p), 2);
}

// ---------------------------------------------------------------------------------------------
// The rules on images: a judged block of known size, and copies of it in an ignore area and on
// ignore points, which must not count.

struct BandCase {
    const char* what;
    int func;
    int level;   // grey level of the painted blocks on the 128 plane
    int p1, p2;
    int blocks;  // counted blocks
    int side;    // block side
    int value;   // what the ROI must measure
};

TEST_F(Judging, ValuesAndVerdictsAtTheirBoundsWithIgnoredPixelsMaskedOut)
{
    const BandCase cases[] = {
        {"defect", ROI_FUNC_DEFECT, 200, 1, 25, 1, 5, 25},
        {"spot", ROI_FUNC_SPOT, 60, 50 | (70 << 8), 0, 1, 5, 25},
        {"spot, bounds given the other way round", ROI_FUNC_SPOT, 70, 70 | (50 << 8), 0, 1, 5, 25},
        {"black area", ROI_FUNC_BLACK_AREA, 10, 0, 50, 1, 5, 25},
        {"white area", ROI_FUNC_WHITE_AREA, 240, 0, 200, 1, 5, 25},
        {"white count", ROI_FUNC_WHITE_COUNT, 240, 1, 200, 3, 3, 3},
        {"unknown code: a white band judged as a defect", 12, 240, 0, 200, 1, 5, 25},
    };
    for (const BandCase& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        cam->Template(0, 0, flat());
        cam->Rect(0, 0, c.func, 20, 20, 99, 99, c.p1, c.p2, 0);
        cam->Rect(0, 1, ROI_FUNC_IGNORE, 60, 60, 79, 79);
        cam->IgnoreMap(0)(cv::Rect(85, 20, 10, 10)).setTo(255);
        Engine().VarTrain(0);
        cv::Mat img = flat();
        for (int i = 0; i < c.blocks; ++i)
            img(cv::Rect(30 + 12 * i, 30, c.side, c.side)).setTo(c.level);
        img(cv::Rect(65, 65, c.side, c.side)).setTo(c.level);  // in the ignore area
        img(cv::Rect(87, 22, c.side, c.side)).setTo(c.level);  // on ignore points
        Fail(img);

        auto judge = [&](int p2, int p3) {
            if (c.func == ROI_FUNC_SPOT)
                cam->set->roiPara2[0][0] = p2;
            cam->set->roiPara3[0][0] = p3;
            Engine().Run(0);
            EXPECT_EQ(Value(0), c.value);
            EXPECT_EQ(Ok(0), cam->resultOk == 1);
            return Ok(0);
        };
        // Upper bound (p3): at, just inside, just outside.
        EXPECT_TRUE(judge(0, c.value));
        EXPECT_TRUE(judge(0, c.value + 1));
        EXPECT_FALSE(judge(0, c.value - 1));
        if (c.func == ROI_FUNC_SPOT) {
            // Lower bound (p2).
            EXPECT_TRUE(judge(c.value, 1000));
            EXPECT_TRUE(judge(c.value - 1, 1000));
            EXPECT_FALSE(judge(c.value + 1, 1000));
        }
        if (c.func != ROI_FUNC_WHITE_COUNT) {
            // The alarm map holds the judged pixels only.
            EXPECT_EQ(cv::countNonZero(Alarm()), c.value);
            EXPECT_EQ(cv::countNonZero(Alarm()(cv::Rect(60, 60, 40, 40))), 0);
            EXPECT_EQ(cv::countNonZero(Alarm()(cv::Rect(85, 20, 10, 10))), 0);
        }
        EXPECT_TRUE(records.isEmpty());
    }
}

TEST_F(Judging, DefectLimitFollowsTheSettings)
{
    cam->Template(0, 0, flat());
    cam->Rect(0, 0, ROI_FUNC_DEFECT, 20, 20, 99, 99, 1, 25, 0);
    Engine().VarTrain(0);
    cv::Mat img = flat();
    img(cv::Rect(30, 30, 5, 5)).setTo(20);  // darker counts as well as brighter
    Fail(img);

    struct Case {
        int displayDetail, templateIsNg, p3, minimumArea;
        bool ok;
    } cases[] = {
        {1, 1, 25, 0, true},    // template is NG: at the limit passes
        {1, 1, 24, 0, true},    // above it passes
        {1, 1, 26, 0, false},   // below it is NG
        {0, 0, 0, 25, true},    // the minimum area is the limit when details are off
        {0, 0, 1000, 24, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.displayDetail << c.templateIsNg << " " << c.p3 << " " << c.minimumArea);
        record->displayDetail = c.displayDetail;
        record->templateIsNg = c.templateIsNg;
        record->minimumArea = c.minimumArea;
        cam->set->roiPara3[0][0] = c.p3;
        Engine().Run(0);
        EXPECT_EQ(Value(0), 25);
        EXPECT_EQ(Ok(0), c.ok);
    }
    // The filter size opens the difference: a 5 x 5 block survives a 5 x 5 element, not a 7 x 7 one.
    record->displayDetail = 1;
    record->templateIsNg = 0;
    cam->set->roiPara1[0][0] = 5;
    Engine().Run(0);
    EXPECT_GT(Value(0), 0);
    cam->set->roiPara1[0][0] = 7;
    Engine().Run(0);
    EXPECT_EQ(Value(0), 0);
    EXPECT_TRUE(Ok(0));
}

TEST_F(Judging, SimilarityScoreAtItsMinimum)
{
    const cv::Mat t = textured();
    cam->Template(0, 0, t);
    cam->Rect(0, 0, ROI_FUNC_SIMILARITY, 40, 40, 139, 139, 0, 50, 0);
    Engine().VarTrain(0);
    Fail(textured(7));
    Engine().Run(0);
    const int score = Value(0);
    EXPECT_GT(score, 80);
    for (auto [minimum, ok] : {std::pair{score, true}, {score - 1, true}, {score + 1, false}}) {
        cam->set->roiPara2[0][0] = minimum;
        Engine().Run(0);
        EXPECT_EQ(Value(0), score);
        EXPECT_EQ(Ok(0), ok) << minimum;
    }
    // Another picture in the region scores low.
    cv::Mat other = textured(7);
    cv::flip(other(cv::Rect(40, 40, 100, 100)).clone(), other(cv::Rect(40, 40, 100, 100)), -1);
    Fail(other);
    cam->set->roiPara2[0][0] = 50;
    Engine().Run(0);
    EXPECT_LT(Value(0), 50);
    EXPECT_FALSE(Ok(0));
}

// Parts of a direction ROI: 31 x 31 bright squares on a dark ground with a notch on one side.
enum { OPEN_RIGHT, OPEN_TOP, OPEN_LEFT };
void part(cv::Mat& img, int x, int y, int open)
{
    img(cv::Rect(x, y, 31, 31)).setTo(220);
    const cv::Rect notch = open == OPEN_RIGHT ? cv::Rect(x + 21, y + 10, 10, 11)
                           : open == OPEN_LEFT ? cv::Rect(x, y + 10, 10, 11)
                                               : cv::Rect(x + 10, y, 11, 10);
    img(notch).setTo(20);
}

double partArea()
{
    cv::Mat img = cv::Mat::zeros(60, 60, CV_8UC1);
    part(img, 10, 10, OPEN_RIGHT);
    std::vector<std::vector<cv::Point>> c;
    cv::findContours(img > 100, c, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
    return cv::contourArea(c.at(0));
}

TEST_F(Judging, DirectionCountsWronglyOrientedPartsInsideTheAreaRange)
{
    cv::Mat img = flat(20);
    part(img, 30, 40, OPEN_RIGHT);
    part(img, 100, 40, OPEN_TOP);  // open at the middle column: never wrong
    part(img, 160, 40, OPEN_LEFT);
    Fail(img);
    const int a = int(partArea());
    ASSERT_EQ(double(a), partArea());
    cam->Rect(0, 0, ROI_FUNC_DIRECTION, 20, 20, 219, 119, 0, a - 1, a + 1);
    Engine().VarTrain(0);

    struct Case {
        int p1, p2, p3;
        int wrong;
    } cases[] = {
        {0, a - 1, a + 1, 1},    // open to the right: wrong for orientation 0
        {1, a - 1, a + 1, 1},    // open to the left: wrong for orientation 1
        {1, a + 1, a - 1, 1},    // bounds the other way round
        {2, a - 1, a + 1, 0},    // any other orientation passes
        {0, a, a + 100, 0},      // an area equal to a bound is out of range
        {0, a - 100, a, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.p1 << " " << c.p2 << " " << c.p3);
        cam->set->roiPara1[0][0] = c.p1;
        cam->set->roiPara2[0][0] = c.p2;
        cam->set->roiPara3[0][0] = c.p3;
        Engine().Run(0);
        EXPECT_EQ(Value(0), c.wrong);
        EXPECT_EQ(Ok(0), c.wrong == 0);
        EXPECT_EQ(cam->roiDetail[0][0].count(), c.wrong);
    }
    // The wrongly oriented part (open to the right, orientation 0) is drawn and boxed.
    cam->set->roiPara1[0][0] = 0;
    cam->set->roiPara2[0][0] = a - 1;
    cam->set->roiPara3[0][0] = a + 1;
    Engine().Run(0);
    const int* box = cam->roiDetail[0][0].box(1);
    EXPECT_EQ(std::vector<int>(box, box + 4), (std::vector<int>{30, 40, 61, 71}));
    EXPECT_EQ(Alarm().at<uchar>(45, 35), 255);
    EXPECT_EQ(cv::countNonZero(Alarm()(cv::Rect(100, 40, 31, 31))), 0);
    EXPECT_EQ(cv::countNonZero(Alarm()(cv::Rect(160, 40, 31, 31))), 0);
}

// A bright bar across a dark ground: the distance ROI's two edges lie 40 pixels apart.
cv::Mat bar(int from, int to)
{
    cv::Mat img = flat(30);
    img(cv::Rect(from, 0, to - from + 1, 240)).setTo(220);
    return img;
}

TEST_F(Judging, DistanceAgainstTheTrainedEdges)
{
    cam->Template(0, 0, bar(100, 139));
    cam->Rect(0, 0, ROI_FUNC_DISTANCE, 80, 100, 159, 119, 0, 10, 40);
    Engine().VarTrain(0);
    ASSERT_EQ(cam->roiDetail[0][0].trainCount(), 2);
    EXPECT_EQ(Value(0), 40);

    struct Case {
        const char* what;
        cv::Mat image;
        int p3;
        int value, measured;
        bool ok;
    } cases[] = {
        {"at the qualified distance", bar(100, 139), 40, 40, 2, true},
        {"inside", bar(100, 139), 41, 40, 2, true},
        {"outside", bar(100, 139), 39, 40, 2, false},
        {"the bar moved: the distance is the same", bar(103, 142), 40, 40, 2, true},
        {"a wider bar", bar(100, 149), 45, 50, 2, false},
        {"one edge, two trained", bar(100, 239), 1000, 100, 1, false},
        {"no edge", flat(30), 1000, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fail(c.image);
        cam->set->roiPara3[0][0] = c.p3;
        Engine().Run(0);
        EXPECT_EQ(Value(0), c.value);
        EXPECT_EQ(cam->roiDetail[0][0].measCount(), c.measured);
        EXPECT_EQ(Ok(0), c.ok);
        EXPECT_EQ(cam->resultOk, c.ok ? 1 : 0);
    }
    EXPECT_EQ(cv::countNonZero(Alarm()), 0);  // distances mark no pixels

    // One trained edge: one measured edge is judged by its distance from the trained one.
    cam->Template(0, 0, bar(100, 239));
    Engine().VarTrain(0);
    ASSERT_EQ(cam->roiDetail[0][0].trainCount(), 1);
    for (auto [shift, ok] : {std::pair{0, true}, {3, true}, {4, false}}) {
        Fail(bar(100 + shift, 239));
        cam->set->roiPara3[0][0] = 3;
        Engine().Run(0);
        EXPECT_EQ(Ok(0), ok) << shift;
    }
}

// The defect ROIs on mould scenes, aligned and judged as the station does: shots under changed light
// (brighter, darker, a gradient across the frame) that sit a fraction of a pixel off after
// alignment pass, with ROI edges across cavity rims and bright rims clipped at white; a 4 x 4
// object of 30 grey levels fails its ROI, and only that one.
TEST_F(Judging, DefectsPassLightDriftAndVibrationButShowSmallObjects)
{
    const scenegen::Mould m = scenegen::MakeMould(320, 240, 12, 32);
    for (int k = 0; k < 3; ++k) {
        scenegen::Shot s;
        s.noise = 2.0;
        s.seed = 40 + unsigned(k);
        s.gain = 1.0 + 0.03 * k;
        cam->Template(0, k, scenegen::Render(m, s));
    }
    const cv::Rect boxes[] = {{8, 8, 152, 112}, {160, 8, 152, 112}, {8, 120, 152, 112}, {160, 120, 152, 112}};
    for (int r = 0; r < 4; ++r)
        cam->Rect(0, r, ROI_FUNC_DEFECT, boxes[r].x, boxes[r].y, boxes[r].br().x - 1, boxes[r].br().y - 1, 2, 10, 3);
    Engine().CreateShape(0);
    Engine().VarTrain(0);
    auto judge = [&](const scenegen::Shot& s) {
        cam->Work(scenegen::Render(m, s));
        Engine().ShapeMatch(0);
        Engine().Run(0);
    };
    struct Light {
        double dx, dy, gain, offset, gainX, gainY;
    } lights[] = {{0.4, -0.3, 1.10, 0, 0, 0},      {-2.6, 1.5, 0.90, 5, 0, 0},  {3.5, 3.5, 1.0, -5, 0.05, -0.05},
                  {-4.5, -0.5, 1.08, 3, -0.05, 0}, {1.3, -4.7, 0.92, -4, 0, 0.05}, {2.5, 0.5, 1.25, 10, 0, 0}};
    unsigned seed = 100;
    for (const Light& l : lights) {
        SCOPED_TRACE(testing::Message() << "good shot " << l.dx << " " << l.dy << " gain " << l.gain);
        scenegen::Shot s;
        s.dx = l.dx;
        s.dy = l.dy;
        s.gain = l.gain;
        s.offset = l.offset;
        s.gainX = l.gainX;
        s.gainY = l.gainY;
        s.noise = 2.0;
        s.seed = seed++;
        judge(s);
        EXPECT_EQ(cam->resultOk, 1);
        for (int r = 0; r < 4; ++r)
            EXPECT_EQ(Value(r), 0) << r;
    }

    // An object in each ROI in turn, on the surface away from its strong edges.
    cv::Mat edges, gx, gy;
    const cv::Mat t0(240, 320, CV_8UC1, cam->templateImage[0][0]);
    cv::Sobel(t0, gx, CV_32F, 1, 0);
    cv::Sobel(t0, gy, CV_32F, 0, 1);
    cv::magnitude(gx, gy, gx);
    cv::dilate(gx > 80, edges, cv::Mat(), cv::Point(-1, -1), 6);
    for (int r = 0; r < 4; ++r) {
        cv::Point at(-1, -1);
        const cv::Rect inner(boxes[r].x + 12, boxes[r].y + 12, boxes[r].width - 24, boxes[r].height - 24);
        for (int y = inner.y; y < inner.br().y && at.x < 0; y += 7)
            for (int x = inner.x; x < inner.br().x && at.x < 0; x += 7)
                if (!edges.at<uchar>(y, x) && !edges.at<uchar>(y + 3, x + 3))
                    at = cv::Point(x, y);
        ASSERT_GE(at.x, 0) << r;
        for (int contrast : {30, -30}) {
            SCOPED_TRACE(testing::Message() << "object in ROI " << r << " at " << at << " contrast " << contrast);
            scenegen::Shot s;
            s.dx = -1.6;
            s.dy = 2.3;
            s.gain = 0.95;
            s.offset = 3;
            s.noise = 2.0;
            s.seed = seed++;
            s.objects = {{at.x + 2.0, at.y + 2.0, 4, contrast, scenegen::OBJECT_SQUARE}};
            judge(s);
            for (int q = 0; q < 4; ++q)
                EXPECT_EQ(Ok(q), q != r) << q;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The verdict of a detection.

TEST_F(Judging, VerdictOverSeveralRois)
{
    cam->Template(0, 0, flat());
    cam->Rect(0, 0, ROI_FUNC_DEFECT, 10, 10, 69, 69, 1, 25, 10);
    cam->Rect(0, 1, ROI_FUNC_IGNORE, 80, 10, 99, 29);
    cam->Rect(0, 2, ROI_FUNC_BLACK_AREA, 110, 10, 169, 69, 0, 50, 10);
    cam->Rect(0, 3, ROI_FUNC_POSITION, 180, 10, 239, 69, 5);
    cam->Rect(0, 4, ROI_FUNC_WHITE_AREA, 10, 110, 69, 169, 0, 200, 10);
    cam->Rect(0, 5, ROI_FUNC_SPOT, 110, 110, 169, 169, 50 | (70 << 8), 4, 100);
    Engine().VarTrain(0);

    cv::Mat bad = flat();
    bad(cv::Rect(20, 20, 3, 3)).setTo(200);   // defect: 9, passes at 10
    bad(cv::Rect(120, 20, 4, 4)).setTo(10);   // black area: 16, NG above 10
    bad(cv::Rect(20, 120, 3, 3)).setTo(250);  // white area: 9, passes
    Fail(bad);                                // spot: none of its band, NG below 4
    cam->roiValue[0][1] = cam->roiValue[0][3] = 77;
    Engine().Run(0);
    EXPECT_EQ(cam->resultOk, 0);
    const int expectOk[] = {1, 1, 0, 1, 1, 0};
    const int expectValue[] = {9, 0, 16, 0, 9, 0};
    for (int r = 0; r < 6; ++r) {
        EXPECT_EQ(Ok(r), expectOk[r] == 1) << r;
        EXPECT_EQ(Value(r), expectValue[r]) << r;
    }
    // NG boxes for the NG ROI (right and bottom edges one past the region).
    ASSERT_EQ(cam->roiDetail[0][2].count(), 1);
    const int* b = cam->roiDetail[0][2].box(1);
    EXPECT_EQ(std::vector<int>(b, b + 4), (std::vector<int>{120, 20, 124, 24}));

    // The next run starts every flag afresh.
    cv::Mat good = flat();
    good(cv::Rect(120, 120, 2, 3)).setTo(60);  // spot: 6
    Fail(good);
    Engine().Run(0);
    EXPECT_EQ(cam->resultOk, 1);
    for (int r = 0; r < 6; ++r)
        EXPECT_TRUE(Ok(r)) << r;
    EXPECT_EQ(Value(5), 6);
    EXPECT_EQ(cv::countNonZero(Alarm()), 6);
    EXPECT_TRUE(records.isEmpty());
}

TEST_F(Judging, DetectionWithoutJudgedRoisPassesWithAnEmptyAlarmMap)
{
    Alarm().setTo(9);
    cam->MarkAlarmArea(0, 0, gImageW, gImageH);  // as anyone writing into the map does
    Engine().VarTrain(0);
    Fail(flat());
    Engine().Run(0);
    EXPECT_EQ(cam->resultOk, 1);
    EXPECT_EQ(cv::countNonZero(Alarm()), 0);
    cam->Rect(0, 0, ROI_FUNC_IGNORE, 10, 10, 50, 50);
    cam->Rect(0, 1, ROI_FUNC_POSITION, 60, 10, 120, 50);
    Engine().VarTrain(0);
    Engine().Run(0);
    EXPECT_EQ(cam->resultOk, 1);
}

TEST_F(Judging, AlarmMapIsTheUnionOfOverlappingRois)
{
    cam->Rect(0, 0, ROI_FUNC_BLACK_AREA, 20, 20, 99, 99, 0, 50, 1000);
    cam->Rect(0, 1, ROI_FUNC_WHITE_AREA, 25, 25, 150, 150, 0, 200, 1000);  // covers the dark block
    Engine().VarTrain(0);
    cv::Mat img = flat();
    img(cv::Rect(30, 30, 5, 5)).setTo(10);
    img(cv::Rect(120, 120, 4, 4)).setTo(240);
    Fail(img);
    Engine().Run(0);
    EXPECT_EQ(cv::countNonZero(Alarm()(cv::Rect(30, 30, 5, 5))), 25);
    EXPECT_EQ(cv::countNonZero(Alarm()(cv::Rect(120, 120, 4, 4))), 16);
    EXPECT_EQ(cv::countNonZero(Alarm()), 41);
}

TEST_F(Judging, RoisThatCannotBeJudgedMakeTheCameraNgWithARecord)
{
    using Spoil = std::function<void(TestCamera&, WizardPara&, CammerRecong&)>;
    struct Case {
        const char* what;
        Spoil spoil;  // after training
        bool train;
        int code;
    } cases[] = {
        {"no mask", [](TestCamera& c, WizardPara&, CammerRecong&) { c.activeMask[0][0] = cv::Mat(); }, true,
         judging::ERR_MASK},
        {"a mask of another size",
         [](TestCamera& c, WizardPara&, CammerRecong&) { c.activeMask[0][0] = cv::Mat(10, 10, CV_8UC1, cv::Scalar(255)); },
         true, judging::ERR_MASK},
        {"an untrained detection", [](TestCamera&, WizardPara&, CammerRecong&) {}, false, judging::ERR_UNTRAINED},
        {"an empty box",
         [](TestCamera& c, WizardPara&, CammerRecong&) { c.set->roiRect[0][0].imageBox = ImageBox{50, 50, 49, 60}; }, true,
         judging::ERR_BOX},
        {"a box outside the image",
         [](TestCamera& c, WizardPara&, CammerRecong&) { c.set->roiRect[0][0].imageBox = ImageBox{300, 20, 339, 99}; },
         true, judging::ERR_BOX},
        {"a defect filter size of 0", [](TestCamera& c, WizardPara&, CammerRecong&) { c.set->roiPara1[0][0] = 0; }, true,
         judging::ERR_FILTER},
        {"a minimum size of 0",
         [](TestCamera&, WizardPara& p, CammerRecong&) {
             p.displayDetail = 0;
             p.minimumSize = 0;
         },
         true, judging::ERR_FILTER},
        {"a defect matcher not trained", [](TestCamera&, WizardPara&, CammerRecong& e) { e.grayMatch[0][0].Clear(); },
         true, judging::ERR_MATCHER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        cam->Template(0, 0, flat());
        cam->Rect(0, 0, ROI_FUNC_DEFECT, 20, 20, 99, 99, 3, 25, 10);
        cam->Rect(0, 1, ROI_FUNC_DIRECTION, 120, 20, 199, 99, 0, 10, 100);  // judged after it
        if (c.train)
            Engine().VarTrain(0);
        else
            Engine();
        c.spoil(*cam, *record, Engine());
        Fail(flat());
        cam->roiValue[0][0] = 1234;
        cam->roiDetail[0][0].count() = 5;
        Engine().Run(0);
        EXPECT_EQ(cam->resultOk, 0);
        EXPECT_TRUE(Ok(0));  // its own flag untouched
        EXPECT_EQ(Value(0), 1234);
        EXPECT_EQ(cam->roiDetail[0][0].count(), 5);
        EXPECT_EQ(Engine().roiError[0][0], c.code);
        ASSERT_FALSE(records.isEmpty());
        EXPECT_EQ(records.first(), QString("REG RUN ERROR = 0, 0, %1").arg(c.code));
        if (c.train) {
            EXPECT_EQ(records.size(), 1);
            EXPECT_EQ(Engine().roiError[0][1], judging::ERR_NONE);  // the next ROI is judged
            EXPECT_TRUE(Ok(1));
        }
    }
}

TEST_F(Judging, AnImageLibraryErrorInsideARoiMakesTheCameraNgWithARecord)
{
    struct Case {
        const char* what;
        int func, x1, y1, x2, y2, p1, p2, p3;
    } cases[] = {
        {"defect", ROI_FUNC_DEFECT, 20, 20, 99, 99, 3, 25, 10},
        {"white area", ROI_FUNC_WHITE_AREA, 20, 20, 99, 99, 0, 250, 100000},
        {"similarity", ROI_FUNC_SIMILARITY, 40, 40, 139, 139, 0, 0, 0},
        {"direction", ROI_FUNC_DIRECTION, 20, 20, 99, 99, 0, 1, 2},
        {"distance", ROI_FUNC_DISTANCE, 80, 100, 159, 119, 0, 10, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        cam->Template(0, 0, bar(100, 139));
        cam->Rect(0, 0, c.func, c.x1, c.y1, c.x2, c.y2, c.p1, c.p2, c.p3);
        Engine().VarTrain(0);
        Fail(bar(100, 139));
        Engine().Run(0);
        ASSERT_EQ(cam->resultOk, 1) << "the ROI passes on its own template";
        ASSERT_TRUE(records.isEmpty());

        OpenCvFault fault;
        fault.Arm();
        Engine().Run(0);
        fault.Disarm();
        ASSERT_GT(fault.Throws(), 0) << "the fault was reached";
        EXPECT_EQ(cam->resultOk, 0);
        EXPECT_EQ(Engine().roiError[0][0], judging::ERR_FAILURE);
        EXPECT_EQ(records, QStringList{"REG RUN ERROR = 0, 0, -5"});
    }
}

TEST_F(Judging, ADamagedRoiCountJudgesNoMoreThanTheFiftyRoisADetectionHas)
{
    // Fifty black-area ROIs that pass on a grey picture, and behind them in memory the first ROI of
    // detection 1, which fails on it.
    for (int r = 0; r < 50; ++r)
        cam->Rect(0, r, ROI_FUNC_BLACK_AREA, 10 + 30 * (r % 10), 10 + 40 * (r / 10), 29 + 30 * (r % 10),
                  39 + 40 * (r / 10), 0, 50, 10);
    cam->Rect(1, 0, ROI_FUNC_BLACK_AREA, 0, 0, 319, 239, 0, 255, 10);
    Engine().VarTrain(0);
    Fail(flat());
    for (int count : {51, 50}) {
        SCOPED_TRACE(count);
        cam->set->roiCount[0] = count;  // damaged in memory
        cam->roiOk[1][0] = 7;
        records.clear();
        Engine().Run(0);
        EXPECT_EQ(cam->resultOk, 1);
        EXPECT_TRUE(records.isEmpty());
        EXPECT_EQ(cam->roiOk[1][0], 7) << "detection 1 untouched";
        for (int r = 0; r < 50; ++r)
            EXPECT_TRUE(Ok(r)) << r;
    }
}

TEST_F(Judging, NoImageToJudgeIsNg)
{
    cam->Rect(0, 0, ROI_FUNC_BLACK_AREA, 20, 20, 99, 99, 0, 50, 10);
    Engine().VarTrain(0);
    unsigned char* keep = cam->failImage;
    cam->failImage = nullptr;
    Engine().Run(0);
    cam->failImage = keep;
    EXPECT_EQ(cam->resultOk, 0);
    EXPECT_EQ(records, QStringList{"REG RUN ERROR = 0, 0, -5"});
    records.clear();
    Engine().Run(9);  // no such detection
    EXPECT_EQ(cam->resultOk, 0);
    EXPECT_EQ(records.size(), 1);
}

// 120 separate 2 x 2 blocks.
cv::Mat manyBlobs(int ground, int level)
{
    cv::Mat img = flat(ground);
    for (int i = 0; i < 120; ++i)
        img(cv::Rect(10 + 6 * (i % 12), 10 + 6 * (i / 12), 2, 2)).setTo(level);
    return img;
}

TEST_F(Judging, EveryBlobCountsButOnly99AreBoxed)
{
    cam->Rect(0, 0, ROI_FUNC_BLACK_AREA, 0, 0, 319, 239, 0, 50, 0);
    Engine().VarTrain(0);
    Fail(manyBlobs(128, 10));
    Engine().Run(0);
    EXPECT_EQ(Value(0), 480);
    EXPECT_FALSE(Ok(0));
    EXPECT_EQ(cam->roiDetail[0][0].count(), 99);
    const int* first = cam->roiDetail[0][0].box(1);
    EXPECT_EQ(std::vector<int>(first, first + 4), (std::vector<int>{10, 10, 12, 12}));

    cam->Rect(0, 0, ROI_FUNC_WHITE_COUNT, 0, 0, 319, 239, 1, 200, 100);
    Engine().VarTrain(0);
    Fail(manyBlobs(128, 240));
    Engine().Run(0);
    EXPECT_EQ(Value(0), 99);
    EXPECT_TRUE(Ok(0));
    cam->set->roiPara3[0][0] = 98;
    Engine().Run(0);
    EXPECT_FALSE(Ok(0));
}

TEST_F(Judging, ColourStationJudgesItsGreyOrHuePlaneAndLeavesThePreviewPlaneAlone)
{
    Fresh(true);
    cv::Mat rgb(240, 320, CV_8UC4, cv::Scalar(128, 128, 128, 255));  // memory order B, G, R, A
    rgb(cv::Rect(30, 30, 5, 5)).setTo(cv::Scalar(0, 0, 255, 255));   // red: grey 76
    rgb(cv::Rect(60, 60, 4, 4)).setTo(cv::Scalar(0, 255, 0, 255));   // green: hue 85
    std::memcpy(cam->failImage, rgb.data, size_t(gColorLen));
    std::memset(cam->monoImage, 7, size_t(gImageLen));
    cam->Rect(0, 0, ROI_FUNC_BLACK_AREA, 20, 20, 99, 99, 0, 100, 1000);
    cam->Rect(0, 1, ROI_FUNC_WHITE_AREA, 20, 20, 99, 99, 0, 50, 1000);
    Engine().VarTrain(0);
    gisGrayHue = 1;
    Engine().Run(0);
    EXPECT_EQ(Value(0), 25);
    gisGrayHue = 0;
    Engine().Run(0);
    EXPECT_EQ(Value(1), 16);  // only the green block has a hue above 50
    EXPECT_EQ(cv::countNonZero(cv::Mat(240, 320, CV_8UC1, cam->monoImage) != 7), 0);
    gisGrayHue = 1;
}

// ---------------------------------------------------------------------------------------------
// The single-region preview: the edit set's ROI on the shown template.

class Preview : public Judging {
protected:
    CammerRecong& Editor()
    {
        if (!engine) {
            CammerLinks l = cam->Links();
            l.editSet = cam->set.get();
            l.editMask = cam->activeMask;
            engine = std::make_unique<CammerRecong>(cam->set.get(), l);
        }
        return *engine;
    }
};

TEST_F(Preview, MatcherFunctionsShowAnEmptyPreview)
{
    cam->Template(0, 0, flat());
    cam->Rect(0, 0, ROI_FUNC_DEFECT, 20, 20, 99, 99);
    cam->Rect(0, 1, ROI_FUNC_SIMILARITY, 20, 20, 99, 99);
    Editor().VarTrain(0);
    for (int r : {0, 1}) {
        Alarm().setTo(9);
        cam->roiValue[0][r] = 55;
        const int before = Editor().previewRepaints;
        Editor().RunTest(0, r);
        EXPECT_EQ(Value(r), 0);
        EXPECT_EQ(cv::countNonZero(Alarm()), 0);
        EXPECT_EQ(Editor().previewRepaints, before + 1);
        EXPECT_FALSE(cam->testShown);
    }
    // Beyond the detection's ROIs: cleared, not repainted.
    Alarm().setTo(9);
    const int before = Editor().previewRepaints;
    Editor().RunTest(0, 7);
    EXPECT_EQ(cv::countNonZero(Alarm()), 0);
    EXPECT_EQ(Editor().previewRepaints, before);
}

TEST_F(Preview, BandFunctionsShowTheirPixelsAndEveryRegion)
{
    cam->Template(0, 0, manyBlobs(128, 240));
    cam->Rect(0, 0, ROI_FUNC_WHITE_COUNT, 0, 0, 319, 239, 1, 200, 10);
    cam->Rect(0, 1, ROI_FUNC_WHITE_AREA, 0, 0, 319, 239, 0, 200, 10);
    cam->IgnoreMap(0)(cv::Rect(10, 10, 2, 2)).setTo(255);  // one block ignored once trained

    // Before training nothing is ignored.
    Editor().RunTest(0, 0);
    EXPECT_EQ(Value(0), 120);  // judging would stop at 99
    EXPECT_TRUE(cam->testShown);
    EXPECT_EQ(cam->roiDetail[0][0].count(), 0);
    Editor().VarTrain(0);
    Editor().RunTest(0, 1);
    EXPECT_EQ(Value(1), 119 * 4);
    EXPECT_EQ(cv::countNonZero(Alarm()), 119 * 4);
    EXPECT_EQ(cam->resultOk, 1);  // no verdict
    EXPECT_TRUE(records.isEmpty());
    // A shape without a mask: an empty preview, no crash.
    cam->activeMask[0][1] = cv::Mat();
    Editor().RunTest(0, 1);
    EXPECT_EQ(Value(1), 0);
}

TEST_F(Preview, AnInspectionLeavesNoMarkOfWhatCameBefore)
{
    // The map is cleared where it was marked, not as a whole: what a preview drew and what the last
    // inspection found are gone after the next inspection, wherever they were.
    cam->Template(0, 0, manyBlobs(128, 240));
    cam->Rect(0, 0, ROI_FUNC_WHITE_AREA, 0, 0, 319, 239, 0, 200, 100000);
    cam->Rect(0, 1, ROI_FUNC_BLACK_AREA, 200, 150, 299, 229, 0, 50, 1000);
    Editor().VarTrain(0);
    Editor().RunTest(0, 0);
    ASSERT_GT(cv::countNonZero(Alarm()), 0);
    cam->set->roiFunc[0][0] = ROI_FUNC_POSITION;  // judged no more
    Engine().VarTrain(0);
    cv::Mat img = flat();
    img(cv::Rect(290, 220, 6, 6)).setTo(10);  // the far corner of ROI 1
    Fail(img);
    Engine().Run(0);
    EXPECT_EQ(cv::countNonZero(Alarm()), 36);
    Fail(flat());
    Engine().Run(0);
    EXPECT_EQ(cam->resultOk, 1);
    EXPECT_EQ(cv::countNonZero(Alarm()), 0);
}

TEST_F(Preview, DirectionShowsEveryPartAndFramesTheWrongOnes)
{
    cv::Mat img = flat(20);
    part(img, 30, 40, OPEN_RIGHT);
    part(img, 100, 40, OPEN_TOP);
    part(img, 160, 40, OPEN_RIGHT);
    cam->Template(0, 0, img);
    const int a = int(partArea());
    cam->Rect(0, 0, ROI_FUNC_DIRECTION, 20, 20, 219, 119, 0, a - 1, a + 1);
    Editor().VarTrain(0);
    Editor().RunTest(0, 0);
    EXPECT_EQ(Value(0), 2);
    EXPECT_EQ(Alarm().at<uchar>(60, 110), 255);  // the part of the right orientation is shown
    EXPECT_EQ(Alarm().at<uchar>(55, 60), 255);   // the frame crosses the notch of a wrong one
    EXPECT_EQ(Alarm().at<uchar>(40, 115), 0);    // but not the notch of a right one
}

TEST_F(Preview, DistanceShowsTheMeasurementOnly)
{
    cam->Template(0, 0, bar(100, 239));
    cam->Rect(0, 0, ROI_FUNC_DISTANCE, 80, 100, 159, 119, 0, 10, 0);
    Editor().VarTrain(0);
    cam->roiDetail[0][0].trainCount() = 2;  // would be NG when judged
    Editor().RunTest(0, 0);
    EXPECT_EQ(Value(0), 100);  // one edge: its x
    EXPECT_EQ(cam->roiDetail[0][0].measCount(), 1);
    EXPECT_EQ(cam->roiDetail[0][0].measPt(0)[0], 100);
    EXPECT_TRUE(cam->testShown);
    EXPECT_EQ(cam->resultOk, 1);
}

}  // namespace
