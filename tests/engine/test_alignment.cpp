// Alignment of the work image onto the template: the position target (first position ROI or the
// centred half of the image), its search area, and the shifts and turns recovered on mould scenes
// with noise and changed light; every case that cannot align gives an exact copy.
#include "tests/engine/enginefixture.h"
#include "tests/engine/opencvfault.h"
#include "tests/engine/scenegen.h"

#include <cmath>
#include <iterator>
#include <vector>

namespace {

const scenegen::Mould& mould()
{
    static const scenegen::Mould m = scenegen::MakeMould(320, 240, 21, 96);
    return m;
}

// A shot with the light of a later cycle: brighter, a gradient across the frame, noise.
scenegen::Shot drifted(double dx, double dy, double angle, unsigned seed)
{
    scenegen::Shot s;
    s.dx = dx;
    s.dy = dy;
    s.angle = angle;
    s.gain = 1.12;
    s.offset = -9;
    s.gainX = 0.12;
    s.gainY = -0.08;
    s.noise = 2.5;
    s.seed = seed;
    return s;
}

cv::Mat templatePicture()
{
    scenegen::Shot s;
    s.noise = 2.0;
    return scenegen::Render(mould(), s);
}

using Alignment = EngineTest;

TEST_F(Alignment, DefaultTargetIsTheCentredHalf)
{
    cam->Template(0, 0, templatePicture());
    Engine().CreateShape(0);
    EXPECT_EQ(Engine().targetCentre[0][0], 80 + 80);
    EXPECT_EQ(Engine().targetCentre[1][0], 60 + 60);
    EXPECT_EQ(Engine().searchRect[0], cv::Rect(0, 0, 320, 240));  // margin 8000: the whole image
    ASSERT_TRUE(Engine().findShape[0].IsValid());
    EXPECT_DOUBLE_EQ(Engine().findShape[0].LeastMatch(), 0.05);
    EXPECT_EQ(Engine().findShape[0].AngleRange(), 0);

    record->locationEdge = 30;
    record->correctAngle = 45;
    Engine().CreateShape(0);
    EXPECT_EQ(Engine().searchRect[0], cv::Rect(50, 30, 220, 180));
    EXPECT_EQ(Engine().findShape[0].AngleRange(), 45);
    record->correctAngle = 181;  // out of range: no turn
    Engine().CreateShape(0);
    EXPECT_EQ(Engine().findShape[0].AngleRange(), 0);
}

TEST_F(Alignment, RecoversShiftsInEveryDirectionUpToTheSearchMargin)
{
    const int e = 40;
    record->locationEdge = e;
    cam->Template(0, 0, templatePicture());
    Engine().CreateShape(0);
    ASSERT_EQ(Engine().searchRect[0], cv::Rect(80 - e, 60 - e, 160 + 2 * e, 120 + 2 * e));
    const int steps[] = {-e, -13, 0, 7, e};
    for (int dy : steps)
        for (int dx : steps) {
            SCOPED_TRACE(testing::Message() << "shift " << dx << ", " << dy);
            const cv::Mat work = scenegen::Render(mould(), drifted(dx, dy, 0, unsigned(500 + dx * 97 + dy)));
            cam->Work(work);
            Engine().ShapeMatch(0);
            // The fail image is the work image moved back by exactly the scene's shift.
            const cv::Rect inner(e, e, 320 - 2 * e, 240 - 2 * e);
            const cv::Mat expected = work(inner + cv::Point(dx, dy));
            const cv::Mat got = cam->Fail()(inner);
            EXPECT_EQ(cv::countNonZero(got != expected), 0);
        }
}

TEST_F(Alignment, WidestMarginFindsLargeShifts)
{
    // The whole frame is searched: the centred target is found wherever it still lies in the frame.
    cam->Template(0, 0, templatePicture());
    Engine().CreateShape(0);
    const int shifts[][2] = {{70, 50}, {-70, 50}, {70, -50}, {-70, -50}, {75, 0}, {0, -55}};
    for (const auto& sh : shifts) {
        SCOPED_TRACE(testing::Message() << "shift " << sh[0] << ", " << sh[1]);
        const cv::Mat work = scenegen::Render(mould(), drifted(sh[0], sh[1], 0, unsigned(sh[0] * 3 + sh[1])));
        cam->Work(work);
        Engine().ShapeMatch(0);
        const cv::Rect inner(80, 60, 160, 120);
        EXPECT_EQ(cv::countNonZero(cam->Fail()(inner) != work(inner + cv::Point(sh[0], sh[1]))), 0);
    }
}

TEST_F(Alignment, PositionRoiTargetWithMaskAndItsLeastMatch)
{
    // Two position ROIs: the first, a circle on the mould, is the target; the second is ignored.
    cam->Disc(0, 0, ROI_FUNC_SPOT, 40, 40, 10);
    cam->Disc(0, 1, ROI_FUNC_POSITION, 200, 130, 60, 70);
    cam->Rect(0, 2, ROI_FUNC_POSITION, 0, 0, 319, 239, 99);
    record->locationEdge = 25;
    cam->Template(0, 0, templatePicture());
    Engine().CreateShape(0);
    EXPECT_EQ(Engine().targetCentre[0][0], 140 + 121 / 2);
    EXPECT_EQ(Engine().targetCentre[1][0], 70 + 121 / 2);
    EXPECT_EQ(Engine().searchRect[0], cv::Rect(140 - 25, 70 - 25, 121 + 50, 121 + 50) & cv::Rect(0, 0, 320, 240));
    EXPECT_DOUBLE_EQ(Engine().findShape[0].LeastMatch(), 0.70);

    const cv::Mat work = scenegen::Render(mould(), drifted(-11, 17, 0, 9));
    cam->Work(work);
    Engine().ShapeMatch(0);
    const cv::Rect inner(30, 30, 260, 180);
    EXPECT_EQ(cv::countNonZero(cam->Fail()(inner) != work(inner + cv::Point(-11, 17))), 0);

    // A target near the left edge with the widest margin searches the whole image.
    cam->Rect(0, 1, ROI_FUNC_POSITION, 10, 50, 90, 150, 50);
    record->locationEdge = 8000;
    Engine().CreateShape(0);
    EXPECT_EQ(Engine().searchRect[0], cv::Rect(0, 0, 320, 240));
}

TEST_F(Alignment, RecoversTurnsAboutTheTarget)
{
    record->correctAngle = 10;
    cam->Template(0, 0, templatePicture());
    Engine().CreateShape(0);
    const cv::Point2d c(Engine().targetCentre[0][0], Engine().targetCentre[1][0]);
    for (double a : {-7.0, -2.5, 1.5, 4.0, 8.5}) {
        SCOPED_TRACE(testing::Message() << "turn " << a);
        scenegen::Shot s = drifted(5, -3, a, 77);
        s.pivot = cv::Point2d(110, 150);
        const cv::Mat work = scenegen::Render(mould(), s);
        cam->Work(work);

        // What the finder reports: the turn back and the shift of the target's centre.
        const cv::Rect sr = Engine().searchRect[0];
        int x = 0, y = 0;
        double score = 0, angle = 0;
        ASSERT_TRUE(Engine().findShape[0].Find(work(sr).clone(), 0, x, y, score, angle));
        const cv::Point2d f = scenegen::Forward(mould(), s, c);
        EXPECT_NEAR(angle, -a, 0.1);
        EXPECT_NEAR(x - sr.x, c.x - f.x, 1.0);
        EXPECT_NEAR(y - sr.y, c.y - f.y, 1.0);

        // Where the alignment puts each template point: the work image shifted by (dx, dy) and
        // turned by the angle about the centre. Over the whole target no point lands more than a
        // pixel from its place.
        const cv::Point2d d(x - sr.x, y - sr.y);
        const double phi = angle * CV_PI / 180;
        auto aligned = [&](cv::Point2d p) {
            const cv::Point2d q = scenegen::Forward(mould(), s, p) + d - c;
            // Counter-clockwise as shown (y down), as cv::getRotationMatrix2D.
            return cv::Point2d(q.x * std::cos(phi) + q.y * std::sin(phi), -q.x * std::sin(phi) + q.y * std::cos(phi)) + c;
        };
        for (const cv::Point2d& p : {cv::Point2d(80, 60), cv::Point2d(239, 60), cv::Point2d(80, 179),
                                     cv::Point2d(239, 179), c})
            EXPECT_LT(cv::norm(aligned(p) - p), 1.0) << p;

        // And the pictures agree: the fail image is much closer to the template seen in the same
        // light than the work image is.
        Engine().ShapeMatch(0);
        const cv::Mat reference = scenegen::Render(mould(), drifted(0, 0, 0, 78));
        const cv::Rect target(100, 80, 120, 80);
        cv::Mat diff;
        cv::absdiff(cam->Fail()(target), reference(target), diff);
        const double alignedError = cv::mean(diff)[0];
        cv::absdiff(work(target), reference(target), diff);
        EXPECT_LT(alignedError, 8.0);
        EXPECT_LT(alignedError, 0.5 * cv::mean(diff)[0]);
    }
}

TEST_F(Alignment, EveryCaseThatCannotAlignGivesAnExactCopy)
{
    cam->Template(0, 0, templatePicture());
    cam->Rect(0, 0, ROI_FUNC_POSITION, 80, 60, 239, 179, 60);
    Engine().CreateShape(0);
    ASSERT_TRUE(Engine().findShape[0].IsValid());
    const cv::Mat shifted = scenegen::Render(mould(), drifted(6, 4, 0, 3));
    auto exactCopy = [&](const cv::Mat& work) {
        cam->Work(work);
        std::memset(cam->failImage, 0xAB, size_t(gColorLen));
        Engine().ShapeMatch(0);
        return cv::countNonZero(cam->Fail() != work) == 0;
    };

    // Alignment switched off.
    record->motionCorrect = MOTION_CORRECT_OFF;
    EXPECT_TRUE(exactCopy(shifted));
    // Training with alignment off keeps the old target.
    cam->Rect(0, 0, ROI_FUNC_POSITION, 10, 10, 60, 60, 60);
    Engine().CreateShape(0);
    EXPECT_EQ(Engine().targetCentre[0][0], 80 + 80);
    record->motionCorrect = MOTION_CORRECT_ON;

    // A picture without the target (least match 60).
    cv::Mat noise(240, 320, CV_8UC1);
    cv::randu(noise, 0, 256);
    EXPECT_TRUE(exactCopy(noise));
    // An untrained finder.
    Engine().findShape[0].valid = 0;
    EXPECT_TRUE(exactCopy(shifted));
    // A detection out of range, and the cycle's detection of the group when there is no window.
    EXPECT_TRUE([&] {
        cam->Work(shifted);
        std::memset(cam->failImage, 0, size_t(gColorLen));
        Engine().ShapeMatch(9);
        return cv::countNonZero(cam->Fail() != shifted) == 0;
    }());
    // A reference template without contrast trains no target.
    cam->Template(1, 0, cv::Mat(240, 320, CV_8UC1, cv::Scalar(90)));
    Engine().CreateShape(1);
    EXPECT_FALSE(Engine().findShape[1].IsValid());
    cam->Work(shifted);
    Engine().ShapeMatch(1);
    EXPECT_EQ(cv::countNonZero(cam->Fail() != shifted), 0);
}

TEST_F(Alignment, AnImageLibraryErrorWhileAligningGivesAnExactCopy)
{
    cam->Template(0, 0, templatePicture());
    cam->Rect(0, 0, ROI_FUNC_POSITION, 80, 60, 239, 179, 60);
    const cv::Mat shifted = scenegen::Render(mould(), drifted(6, 4, 0, 3));
    OpenCvFault fault;
    int failed = 0;
    for (int skip = 0; skip < 1000; ++skip) {
        SCOPED_TRACE(skip);
        engine.reset();  // a new engine: its buffers are made again by the first alignment
        Engine().CreateShape(0);
        ASSERT_TRUE(Engine().findShape[0].IsValid());
        cam->Work(shifted);
        std::memset(cam->failImage, 0xAB, size_t(gColorLen));
        fault.Arm(skip);
        Engine().ShapeMatch(0);
        fault.Disarm();
        const bool copy = cv::countNonZero(cam->Fail() != shifted) == 0;
        if (fault.Throws() == 0) {
            EXPECT_FALSE(copy) << "aligned in full";
            break;
        }
        ++failed;
        EXPECT_TRUE(copy) << "never a half-written or stale image";
    }
    EXPECT_GT(failed, 0);
}

TEST_F(Alignment, WithoutAWindowTheFirstDetectionIsAligned)
{
    ASSERT_EQ(gpWin, nullptr);
    cam->Template(0, 0, templatePicture());
    record->locationEdge = 20;
    Engine().CreateShape(0);
    const cv::Mat work = scenegen::Render(mould(), drifted(-8, 5, 0, 4));
    cam->Work(work);
    Engine().ShapeMatch();
    const cv::Rect inner(20, 20, 280, 200);
    EXPECT_EQ(cv::countNonZero(cam->Fail()(inner) != work(inner + cv::Point(-8, 5))), 0);
}

// Turn correction on scenes large enough for a small turn to matter: defect ROIs in the corners,
// far from the target, judged after the alignment.
class TurnCorrection : public EngineTest {
protected:
    void SetUp() override
    {
        SetUpStation(960, 720, 3);
        record->displayDetail = 1;
        record->minimumSize = 3;
        record->minimumArea = 100;
        record->minSpot = 3;
    }
    // Defect ROIs (filter 2, sensitivity 10, NG above 3 pixels) from `first` on.
    void DefectRois(const std::vector<cv::Rect>& boxes, int first = 0)
    {
        for (size_t i = 0; i < boxes.size(); ++i) {
            const cv::Rect& b = boxes[i];
            cam->Rect(0, first + int(i), ROI_FUNC_DEFECT, b.x, b.y, b.x + b.width - 1, b.y + b.height - 1, 2, 10, 3);
        }
    }
    void Templates(const scenegen::Mould& m)
    {
        for (int k = 0; k < 3; ++k) {
            scenegen::Shot t;
            t.noise = 2.0;
            t.seed = unsigned(10 + k);
            cam->Template(0, k, scenegen::Render(m, t));
        }
    }
    // Aligns `work` with the correction angle setting `angle` and judges it: the ROIs' pass flags.
    std::vector<int> Judge(const cv::Mat& work, int angle)
    {
        record->correctAngle = angle;
        Engine().CreateShape(0);
        cam->Work(work);
        Engine().ShapeMatch(0);
        Engine().Run(0);
        std::vector<int> ok;
        for (int r = 0; r < cam->set->roiCount[0]; ++r)
            ok.push_back(cam->roiOk[0][r]);
        return ok;
    }
    static scenegen::Shot Later(double dx, double dy, double angle, unsigned seed)
    {
        scenegen::Shot s;
        s.dx = dx;
        s.dy = dy;
        s.angle = angle;
        s.gain = 1.05;
        s.offset = -4;
        s.gainX = 0.05;
        s.noise = 2.0;
        s.seed = seed;
        return s;
    }
};

TEST_F(TurnCorrection, ATurnedSceneIsGoodWithTurnCorrectionWhereTheShiftAloneFails)
{
    const scenegen::Mould m = scenegen::MakeMould(960, 720, 31, 96);
    DefectRois({{20, 20, 140, 100}, {800, 20, 140, 100}, {20, 600, 140, 100}, {800, 600, 140, 100}, {410, 310, 140, 100}});
    Templates(m);
    Engine().CreateShape(0);
    Engine().VarTrain(0);
    const std::vector<int> allOk(5, 1);
    for (double turn : {0.3, -0.3}) {
        SCOPED_TRACE(turn);
        const cv::Mat work = scenegen::Render(m, Later(3.4, -2.2, turn, 99));
        // The corners lie some 500 pixels from the target: 0.3 degree moves them 2.5 pixels.
        const std::vector<int> shiftOnly = Judge(work, 0);
        EXPECT_NE(shiftOnly, allOk);
        EXPECT_EQ(cam->resultOk, 0);
        EXPECT_EQ(Judge(work, 1), allOk);
        EXPECT_EQ(cam->resultOk, 1);
    }
    // And what lies in a corner is still found once the turn is corrected.
    scenegen::Shot s = Later(-2.6, 1.7, 0.3, 7);
    s.objects = {scenegen::Object{870, 650, 6, 40, scenegen::OBJECT_SQUARE}};
    EXPECT_EQ(Judge(scenegen::Render(m, s), 1), (std::vector<int>{1, 1, 1, 0, 1}));
}

TEST_F(TurnCorrection, ARoundTargetGivesTheVerdictsOfTheShiftAlone)
{
    // A bolt head as the position target: rings about one centre on a flat face. It cannot tell a
    // turn; with turn correction on, the frames are aligned by their shift alone.
    scenegen::Mould m = scenegen::MakeMould(960, 720, 41, 96);
    const cv::Point bolt(480 + m.margin, 360 + m.margin);
    cv::circle(m.surface, bolt, 60, cv::Scalar(96), cv::FILLED, cv::LINE_AA);
    cv::circle(m.surface, bolt, 34, cv::Scalar(190), cv::FILLED, cv::LINE_AA);
    cv::circle(m.surface, bolt, 24, cv::Scalar(70), cv::FILLED, cv::LINE_AA);
    cv::circle(m.surface, bolt, 11, cv::Scalar(220), cv::FILLED, cv::LINE_AA);
    cam->Disc(0, 0, ROI_FUNC_POSITION, 480, 360, 40, 50);
    DefectRois({{20, 20, 140, 100}, {800, 20, 140, 100}, {20, 600, 140, 100}, {800, 600, 140, 100}, {300, 330, 100, 60}}, 1);
    Templates(m);
    Engine().CreateShape(0);
    Engine().VarTrain(0);
    struct Frame {
        double dx, dy;
        std::vector<scenegen::Object> objects;
    };
    const Frame frames[] = {
        {3.4, -2.2, {}},
        {-4.6, 1.3, {}},
        {0.4, 3.8, {scenegen::Object{90, 60, 6, 40, scenegen::OBJECT_SQUARE}}},
        {-1.7, -3.1, {scenegen::Object{340, 360, 8, -40, scenegen::OBJECT_SQUARE}}},
    };
    int ng = 0;
    for (size_t i = 0; i < std::size(frames); ++i) {
        SCOPED_TRACE(i);
        scenegen::Shot s = Later(frames[i].dx, frames[i].dy, 0, unsigned(200 + i));
        s.objects = frames[i].objects;
        const cv::Mat work = scenegen::Render(m, s);
        const std::vector<int> off = Judge(work, 0);
        const int verdict = cam->resultOk;
        ng += verdict == 0;
        EXPECT_EQ(verdict, frames[i].objects.empty() ? 1 : 0);
        for (int angle : {1, 10}) {
            SCOPED_TRACE(angle);
            EXPECT_EQ(Judge(work, angle), off);
            EXPECT_EQ(cam->resultOk, verdict);
        }
    }
    EXPECT_EQ(ng, 2);
}

class ColourAlignment : public EngineTest {
protected:
    void SetUp() override { SetUpStation(64, 48, 1, true); }
};

TEST_F(ColourAlignment, FailImageIsAByteExactCopy)
{
    cv::Mat work(48, 64 * 4, CV_8UC1);
    cv::randu(work, 0, 256);
    cv::randu(cv::Mat(48, 64 * 4, CV_8UC1, cam->templateImage[0][0]), 0, 256);
    Engine().CreateShape(0);
    EXPECT_FALSE(Engine().findShape[0].IsValid());
    std::memcpy(cam->workImage, work.data, size_t(gColorLen));
    Engine().ShapeMatch(0);
    EXPECT_EQ(std::memcmp(cam->failImage, cam->workImage, size_t(gColorLen)), 0);
}

}  // namespace
