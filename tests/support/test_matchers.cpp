// The matchers of the support library on synthetic mould scenes: what the engine relies on (binary
// masked defect images, scores from 0 to 100, the shift and turn that bring a picture back onto its
// template), and that changes of light, noise and small shifts are not taken for defects.
#include "support/matchers.h"
#include "support/simdpath.h"
#include "tests/engine/scenegen.h"

#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using scenegen::Object;
using scenegen::Shot;

const scenegen::Mould& mould()
{
    static const scenegen::Mould m = scenegen::MakeMould(320, 240, 11);
    return m;
}

cv::Mat shot(double gain = 1.0, double offset = 0, double noise = 2.0, unsigned seed = 1,
             std::vector<Object> objects = {}, double dx = 0, double dy = 0)
{
    Shot s;
    s.gain = gain;
    s.offset = offset;
    s.noise = noise;
    s.seed = seed;
    s.objects = std::move(objects);
    s.dx = dx;
    s.dy = dy;
    s.gainX = 0.1;
    return scenegen::Render(mould(), s);
}

// A defect ROI as the engine trains it: three good shots, the station's constants.
const cv::Rect kBox(60, 50, 160, 120);

GrayMatch trainedGrayMatch(const cv::Mat& mask, int sensitivity = 25)
{
    GrayMatch g;
    EXPECT_TRUE(g.Create(kBox.width, kBox.height, mask, 0));
    for (unsigned k = 1; k <= 3; ++k) {
        const cv::Mat t = shot(1.0, 0, 2.0, 100 + k);
        EXPECT_TRUE(g.AddTemp(t(kBox)));
    }
    EXPECT_TRUE(g.Train(sensitivity, 0, 100, 150));
    return g;
}

int openedArea(const cv::Mat& out, int k = 3)
{
    cv::Mat o;
    cv::morphologyEx(out, o, cv::MORPH_OPEN, cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(k, k)));
    return cv::countNonZero(o);
}

bool isBinary(const cv::Mat& m)
{
    cv::Mat other = (m != 0) & (m != 255);
    return cv::countNonZero(other) == 0;
}

TEST(GrayMatch, GoodShotsUnderChangedLightShowNoDefect)
{
    const cv::Mat full(kBox.height, kBox.width, CV_8UC1, cv::Scalar(255));
    const GrayMatch g = trainedGrayMatch(full);
    ASSERT_TRUE(g.IsValid());
    struct Light {
        double gain, offset;
    } lights[] = {{1.0, 0}, {0.85, 0}, {1.15, 0}, {1.0, 20}, {1.0, -20}, {0.9, 15}, {1.12, -18}};
    for (const Light& l : lights) {
        SCOPED_TRACE(testing::Message() << l.gain << " " << l.offset);
        const cv::Mat img = shot(l.gain, l.offset, 2.0, 7);
        cv::Mat out;
        g.Match(img(kBox), out);
        EXPECT_TRUE(isBinary(out));
        EXPECT_EQ(openedArea(out), 0);
    }
}

TEST(GrayMatch, HalfPixelOffsetIsNotADefect)
{
    const cv::Mat full(kBox.height, kBox.width, CV_8UC1, cv::Scalar(255));
    const GrayMatch g = trainedGrayMatch(full);
    for (double d : {-0.5, 0.5}) {
        Shot s;
        s.dx = d;
        s.dy = -d;
        s.noise = 2.0;
        const cv::Mat img = scenegen::Render(mould(), s);
        cv::Mat out;
        g.Match(img(kBox), out);
        EXPECT_EQ(openedArea(out), 0) << d;
    }
}

TEST(GrayMatch, ForeignObjectsAreFoundInsideTheMaskOnly)
{
    // The mask leaves out the right third of the box.
    cv::Mat mask(kBox.height, kBox.width, CV_8UC1, cv::Scalar(255));
    mask(cv::Rect(kBox.width * 2 / 3, 0, kBox.width - kBox.width * 2 / 3, kBox.height)).setTo(0);
    const GrayMatch g = trainedGrayMatch(mask);
    struct Case {
        int size, contrast, shape;
    } cases[] = {{12, 45, scenegen::OBJECT_DISC}, {12, -45, scenegen::OBJECT_DISC}, {10, 60, scenegen::OBJECT_SQUARE},
                 {16, -35, scenegen::OBJECT_BLOB}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " " << c.contrast);
        const Object inside{kBox.x + 40.0, kBox.y + 60.0, c.size, c.contrast, c.shape};
        const Object masked{kBox.x + 140.0, kBox.y + 60.0, c.size, c.contrast, c.shape};
        const cv::Mat img = shot(1.05, 8, 2.0, 9, {inside, masked});
        cv::Mat out;
        const int n = g.Match(img(kBox), out);
        EXPECT_TRUE(isBinary(out));
        EXPECT_EQ(n, cv::countNonZero(out));
        const cv::Mat truth = scenegen::ObjectMask(mould(), inside)(kBox);
        const int area = cv::countNonZero(truth);
        const int hit = cv::countNonZero(out & truth);
        EXPECT_GT(hit, area / 2);
        EXPECT_GT(openedArea(out), area / 3);
        // Nothing outside the mask, and nothing far from the object.
        EXPECT_EQ(cv::countNonZero(out & (mask == 0)), 0);
        cv::Mat near;
        cv::dilate(truth, near, cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(9, 9)));
        EXPECT_EQ(openedArea(out & (near == 0)), 0);
    }
}

TEST(GrayMatch, VariationAmongGoodShotsIsAccepted)
{
    // A slide that stands at two places in the good shots is good at either place.
    const Object slideA{150, 110, 14, 50, scenegen::OBJECT_SQUARE};
    const Object slideB{170, 110, 14, 50, scenegen::OBJECT_SQUARE};
    const cv::Mat full(kBox.height, kBox.width, CV_8UC1, cv::Scalar(255));
    GrayMatch g;
    ASSERT_TRUE(g.Create(kBox.width, kBox.height, full, 0));
    ASSERT_TRUE(g.AddTemp(shot(1, 0, 2, 1, {slideA})(kBox)));
    ASSERT_TRUE(g.AddTemp(shot(1, 0, 2, 2, {slideB})(kBox)));
    ASSERT_TRUE(g.Train(25, 0, 100, 150));
    cv::Mat out;
    g.Match(shot(1, 0, 2, 3, {slideB})(kBox), out);
    EXPECT_EQ(openedArea(out), 0);
    g.Match(shot(1, 0, 2, 3, {Object{100, 140, 14, 50, scenegen::OBJECT_SQUARE}})(kBox), out);
    EXPECT_GT(openedArea(out), 60);
}

TEST(GrayMatch, SensitivityAndAmplifyDecideFaintObjects)
{
    const cv::Mat full(kBox.height, kBox.width, CV_8UC1, cv::Scalar(255));
    const Object faint{kBox.x + 50.0, kBox.y + 50.0, 14, 22, scenegen::OBJECT_DISC};
    const cv::Mat img = shot(1, 0, 2, 4, {faint});
    cv::Mat out;
    trainedGrayMatch(full, 25).Match(img(kBox), out);
    const int at25 = openedArea(out);
    trainedGrayMatch(full, 8).Match(img(kBox), out);
    EXPECT_GT(openedArea(out), at25 + 40);

    GrayMatch amp;
    ASSERT_TRUE(amp.Create(kBox.width, kBox.height, full, 0));
    for (unsigned k = 1; k <= 3; ++k)
        ASSERT_TRUE(amp.AddTemp(shot(1.0, 0, 2.0, 100 + k)(kBox)));
    ASSERT_TRUE(amp.Train(25, 2, 100, 150));
    amp.Match(img(kBox), out);
    EXPECT_GT(openedArea(out), at25 + 40);
}

TEST(GrayMatch, ConsumesEachGoodPictureAtOnceAndWritesIntoAView)
{
    // The engine converts every template into one scratch plane: the matcher must not keep a view.
    const cv::Mat full(kBox.height, kBox.width, CV_8UC1, cv::Scalar(255));
    GrayMatch g;
    ASSERT_TRUE(g.Create(kBox.width, kBox.height, full, 0));
    cv::Mat scratch = shot(1, 0, 2, 1).clone();
    ASSERT_TRUE(g.AddTemp(scratch(kBox)));
    scratch.setTo(0);
    ASSERT_TRUE(g.Train(25, 0, 100, 150));
    // The judged image is a good one: had the matcher kept the view, all would differ.
    cv::Mat alarm(240, 320, CV_8UC1, cv::Scalar(77));
    cv::Mat view = alarm(kBox);
    g.Match(shot(1, 0, 2, 2)(kBox), view);
    EXPECT_EQ(openedArea(view), 0);
    // Only the box is written.
    cv::Mat outside = alarm.clone();
    outside(kBox).setTo(77);
    EXPECT_EQ(cv::countNonZero(outside != 77), 0);
}

TEST(GrayMatch, BothVectorWidthsGiveTheSamePixelsAndCount)
{
    // The 32-byte kernel (where the processor has it) and the 16-byte one every panel has: the same
    // picture and the same count, at widths around both block sizes and beyond 255 blocks a row (the
    // counts are gathered in bytes), with a mask, clipped pixels and a change of light.
    struct Restore {
        ~Restore() { simd::AllowWide(true); }
    } restore;
    cv::RNG rng(5);
    for (int w : {5, 16, 17, 31, 32, 33, 47, 64, 65, 200, 4200, 8300}) {
        SCOPED_TRACE(testing::Message() << "width " << w);
        const int h = w > 1000 ? 3 : 9;
        cv::Mat good(h, w, CV_8UC1), mask(h, w, CV_8UC1), crop(h, w, CV_8UC1);
        rng.fill(good, cv::RNG::UNIFORM, 0, 256);
        rng.fill(mask, cv::RNG::UNIFORM, 0, 2);
        mask.at<uchar>(0, 0) = 1;
        good.row(0).setTo(255);
        good.row(h - 1).setTo(0);
        GrayMatch g;
        ASSERT_TRUE(g.Create(w, h, mask, 0));
        ASSERT_TRUE(g.AddTemp(good));
        ASSERT_TRUE(g.Train(10, 0, 0, 150));
        // Half the pixels as trained under brighter light, half anything.
        cv::Mat brighter;
        good.convertTo(brighter, CV_8UC1, 1.1, 4);
        rng.fill(crop, cv::RNG::UNIFORM, 0, 256);
        cv::Mat half(h, w, CV_8UC1);
        rng.fill(half, cv::RNG::UNIFORM, 0, 2);
        brighter.copyTo(crop, half);
        cv::Mat narrow, wide;
        simd::AllowWide(false);
        const int n = g.Match(crop, narrow);
        simd::AllowWide(true);
        const int m = g.Match(crop, wide);
        EXPECT_EQ(n, m);
        EXPECT_EQ(n, cv::countNonZero(narrow));
        EXPECT_GT(n, 0);
        EXPECT_EQ(cv::countNonZero(narrow != wide), 0);
        EXPECT_TRUE(isBinary(narrow));
        EXPECT_EQ(cv::countNonZero(narrow & (mask == 0)), 0);  // only judged pixels
    }
}

TEST(GrayMatch, BadInputFailsWithoutThrowing)
{
    const cv::Mat full(20, 30, CV_8UC1, cv::Scalar(255));
    GrayMatch g;
    EXPECT_FALSE(g.Create(30, 20, cv::Mat(), 0));
    EXPECT_FALSE(g.Create(30, 20, cv::Mat(21, 30, CV_8UC1, cv::Scalar(255)), 0));
    EXPECT_FALSE(g.Create(0, 20, full, 0));
    EXPECT_FALSE(g.IsValid());

    // No good picture: not valid, so the judging knows it has nothing to compare with.
    ASSERT_TRUE(g.Create(30, 20, full, 0));
    EXPECT_FALSE(g.AddTemp(cv::Mat(20, 31, CV_8UC1)));
    EXPECT_FALSE(g.AddTemp(cv::Mat(20, 30, CV_8UC3)));
    EXPECT_FALSE(g.Train(25, 0, 100, 150));
    EXPECT_FALSE(g.IsValid());

    // A mask without a judged pixel gives nothing to judge.
    ASSERT_TRUE(g.Create(30, 20, cv::Mat(20, 30, CV_8UC1, cv::Scalar(0)), 0));
    ASSERT_TRUE(g.AddTemp(cv::Mat(20, 30, CV_8UC1, cv::Scalar(100))));
    EXPECT_FALSE(g.Train(25, 0, 100, 150));

    ASSERT_TRUE(g.Create(30, 20, full, 0));
    ASSERT_TRUE(g.AddTemp(cv::Mat(20, 30, CV_8UC1, cv::Scalar(100))));
    ASSERT_TRUE(g.Train(25, 0, 100, 150));
    cv::Mat out(20, 30, CV_8UC1, cv::Scalar(9));
    EXPECT_EQ(g.Match(cv::Mat(19, 30, CV_8UC1, cv::Scalar(100)), out), -1);
    EXPECT_EQ(cv::countNonZero(out), 0);
    g.Clear();
    EXPECT_FALSE(g.IsValid());
    EXPECT_EQ(g.Match(cv::Mat(20, 30, CV_8UC1, cv::Scalar(100)), out), -1);
}

// ---------------------------------------------------------------------------------------------

SURF trainedSurf(const cv::Rect& box, const cv::Mat& templ, const cv::Mat& mask = cv::Mat())
{
    SURF s;
    const cv::Mat m = mask.empty() ? cv::Mat(box.height, box.width, CV_8UC1, cv::Scalar(255)) : mask;
    EXPECT_TRUE(s.Create(box.width, box.height, m.clone()));
    EXPECT_TRUE(s.AddTemp(templ(box).clone(), 1, 50, 80));
    EXPECT_TRUE(s.Train(0, 0, 0, 0));
    return s;
}

TEST(Similarity, ScoresGoodShotsHighAndChangedOnesLow)
{
    const cv::Rect box(40, 30, 100, 80);
    const SURF s = trainedSurf(box, shot(1, 0, 2, 1));
    ASSERT_TRUE(s.IsValid());
    EXPECT_EQ(s.MinScore(), 80);
    cv::Mat out;
    const float same = s.Match(shot(1, 0, 2, 2)(box).clone(), out);
    EXPECT_GT(same, 95.0f);
    EXPECT_LE(same, 100.0f);
    EXPECT_TRUE(isBinary(out));
    EXPECT_GT(s.Match(shot(0.8, 25, 2, 3)(box).clone(), out), 93.0f);  // light changed
    EXPECT_GT(s.Match(shot(1, 0, 2, 4, {}, 1, -1)(box).clone(), out), 93.0f);  // one pixel off

    const Object big{90, 70, 34, 70, scenegen::OBJECT_BLOB};
    const float withObject = s.Match(shot(1, 0, 2, 5, {big})(box).clone(), out);
    EXPECT_LT(withObject, same - 4);
    const cv::Mat truth = scenegen::ObjectMask(mould(), big)(box);
    EXPECT_GT(cv::countNonZero(out & truth), cv::countNonZero(truth) / 3);

    // Another part of the mould altogether.
    EXPECT_LT(s.Match(shot(1, 0, 2, 6)(cv::Rect(180, 140, 100, 80)).clone(), out), 50.0f);
}

TEST(Similarity, FlatRegionsGetASoundScore)
{
    // A polished flat surface: correlation would compare noise with noise.
    cv::Mat flat(120, 160, CV_8UC1, cv::Scalar(140));
    cv::Mat noisy[3];
    for (int k = 0; k < 3; ++k) {
        cv::Mat n(flat.size(), CV_32F), f;
        cv::RNG rng(k + 1);
        rng.fill(n, cv::RNG::NORMAL, 0.0, 2.0);
        flat.convertTo(f, CV_32F);
        f += n;
        f.convertTo(noisy[k], CV_8U);
    }
    const cv::Rect box(20, 20, 100, 70);
    const SURF s = trainedSurf(box, noisy[0]);
    cv::Mat out;
    EXPECT_GT(s.Match(noisy[1](box).clone(), out), 85.0f);
    EXPECT_EQ(cv::countNonZero(out), 0);
    cv::Mat brighter = noisy[2] + 30;  // light changed, still flat
    EXPECT_GT(s.Match(brighter(box).clone(), out), 85.0f);
    cv::Mat withObject = noisy[2].clone();
    cv::circle(withObject, cv::Point(70, 55), 14, cv::Scalar(60), cv::FILLED);
    const float scored = s.Match(withObject(box).clone(), out);
    EXPECT_LT(scored, 75.0f);
    EXPECT_GE(scored, 0.0f);
    EXPECT_GT(cv::countNonZero(out), 400);

    // A textured template against a flat picture (lens covered): no similarity.
    const SURF t = trainedSurf(box, shot(1, 0, 2, 1));
    EXPECT_LT(t.Match(cv::Mat(box.size(), CV_8UC1, cv::Scalar(0)), out), 5.0f);
}

TEST(Similarity, MaskAndBadInput)
{
    const cv::Rect box(40, 30, 100, 80);
    cv::Mat mask(box.size(), CV_8UC1, cv::Scalar(0));
    mask(cv::Rect(0, 0, 50, 80)).setTo(255);
    const SURF s = trainedSurf(box, shot(1, 0, 2, 1), mask);
    cv::Mat out;
    // An object in the left-out half changes nothing.
    const float score = s.Match(shot(1, 0, 2, 2, {Object{120, 70, 30, 80, scenegen::OBJECT_DISC}})(box).clone(), out);
    EXPECT_GT(score, 95.0f);
    EXPECT_EQ(cv::countNonZero(out & (mask == 0)), 0);

    SURF bad;
    EXPECT_FALSE(bad.Create(10, 10, cv::Mat(9, 10, CV_8UC1)));
    EXPECT_FALSE(bad.IsValid());
    EXPECT_EQ(bad.Match(cv::Mat(10, 10, CV_8UC1, cv::Scalar(1)), out), 0.0f);
    ASSERT_TRUE(bad.Create(10, 10, cv::Mat(10, 10, CV_8UC1, cv::Scalar(255))));
    EXPECT_FALSE(bad.Train(0, 0, 0, 0));  // no good picture
    EXPECT_EQ(s.Match(cv::Mat(80, 99, CV_8UC1, cv::Scalar(1)), out), 0.0f);
}

// ---------------------------------------------------------------------------------------------

struct Target {
    cv::Rect box;
    FindShape finder;
};

Target trainTarget(const cv::Mat& templ, cv::Rect box, int angleRange, int leastMatch = 50)
{
    Target t;
    t.box = box;
    const cv::Mat mask(box.size(), CV_8UC1, cv::Scalar(255));
    EXPECT_TRUE(t.finder.CreateShape(templ(box), 0.0, 0, angleRange, box.x + box.width / 2, box.y + box.height / 2,
                                     false, 255, mask, leastMatch, 0));
    return t;
}

TEST(FindShape, ReturnsTheShiftBackInEveryDirection)
{
    const cv::Mat templ = shot(1, 0, 2, 1);
    const cv::Rect box(80, 60, 160, 120);  // the centred half
    Target t = trainTarget(templ, box, 0);
    ASSERT_TRUE(t.finder.IsValid());
    const int e = 40;
    const cv::Rect search = cv::Rect(box.x - e, box.y - e, box.width + 2 * e, box.height + 2 * e) & cv::Rect(0, 0, 320, 240);
    for (int dy : {-e, -17, 0, 9, e})
        for (int dx : {-e, -23, 0, 5, e}) {
            SCOPED_TRACE(testing::Message() << dx << " " << dy);
            Shot s;
            s.dx = dx;
            s.dy = dy;
            s.noise = 2.5;
            s.seed = unsigned(dx * 100 + dy + 1000);
            s.gain = 0.9;
            s.offset = 12;
            s.gainX = 0.15;
            s.gainY = -0.1;
            const cv::Mat work = scenegen::Render(mould(), s);
            int x = 0, y = 0;
            double score = 0, angle = 1;
            ASSERT_TRUE(t.finder.Find(work(search).clone(), 0, x, y, score, angle));
            // The shift that brings the work image back onto the template.
            EXPECT_EQ(x - search.x, -dx);
            EXPECT_EQ(y - search.y, -dy);
            EXPECT_EQ(angle, 0.0);
            EXPECT_GT(score, 0.8);
        }
}

TEST(FindShape, ReturnsTheTurnBack)
{
    const cv::Mat templ = shot(1, 0, 2, 1);
    const cv::Rect box(80, 60, 160, 120);
    Target t = trainTarget(templ, box, 10);
    const cv::Point2d c(box.x + box.width / 2, box.y + box.height / 2);
    for (double a : {-8.0, -2.5, 0.0, 1.2, 4.0, 9.5}) {
        SCOPED_TRACE(a);
        Shot s;
        s.angle = a;
        s.pivot = cv::Point2d(100, 150);  // not the target's centre: the turn moves it too
        s.dx = 6;
        s.dy = -4;
        s.noise = 2.0;
        s.gain = 1.1;
        const cv::Mat work = scenegen::Render(mould(), s);
        int x = 0, y = 0;
        double score = 0, angle = 0;
        ASSERT_TRUE(t.finder.Find(work, 0, x, y, score, angle));
        const cv::Point2d f = scenegen::Forward(mould(), s, c);
        EXPECT_NEAR(x, c.x - f.x, 1.0);
        EXPECT_NEAR(y, c.y - f.y, 1.0);
        EXPECT_NEAR(angle, -a, 0.1);
    }
}

TEST(FindShape, SmallTurnRangeMeasuresTheTurnAtTheUprightPlace)
{
    // Ranges of a few degrees find the place upright and measure the turn there: small turns,
    // with the scene's shift, come back within a few hundredths of a degree.
    const cv::Mat templ = shot(1, 0, 2, 1);
    const cv::Rect box(80, 60, 160, 120);
    const cv::Point2d c(box.x + box.width / 2, box.y + box.height / 2);
    for (int range : {1, 3})
        for (double a : {-0.9, -0.3, 0.0, 0.4, range * -0.8, range * 0.95}) {
            SCOPED_TRACE(testing::Message() << "range " << range << ", turn " << a);
            Target t = trainTarget(templ, box, range);
            Shot s;
            s.angle = a;
            s.dx = -3.4;
            s.dy = 2.3;
            s.noise = 2.0;
            s.gain = 1.1;
            s.offset = -6;
            s.pivot = cv::Point2d(100, 150);  // the turn moves the target's centre too
            const cv::Mat work = scenegen::Render(mould(), s);
            FindShape::Found f;
            ASSERT_TRUE(t.finder.Find(work, 0, f));
            EXPECT_TRUE(f.turnKnown);
            EXPECT_NEAR(f.angle, -a, 0.05);
            const cv::Point2d at = scenegen::Forward(mould(), s, c);
            EXPECT_NEAR(f.fx, c.x - at.x, 0.3);
            EXPECT_NEAR(f.fy, c.y - at.y, 0.3);
            EXPECT_EQ(f.x, int(std::lround(f.fx)));
            EXPECT_EQ(f.y, int(std::lround(f.fy)));
        }
}

// A bolt head: rings about one centre on a flat face, nothing that shows a turn.
cv::Mat boltHead(cv::Mat picture, cv::Point centre, int scale = 1)
{
    cv::circle(picture, centre, 60 * scale, cv::Scalar(96), cv::FILLED, cv::LINE_AA);
    cv::circle(picture, centre, 34 * scale, cv::Scalar(190), cv::FILLED, cv::LINE_AA);
    cv::circle(picture, centre, 24 * scale, cv::Scalar(70), cv::FILLED, cv::LINE_AA);
    cv::circle(picture, centre, 11 * scale, cv::Scalar(220), cv::FILLED, cv::LINE_AA);
    return picture;
}

TEST(FindShape, ARoundTargetTellsNoTurn)
{
    // A small bolt head (two pyramid levels) in the mould picture, and a large one (four levels)
    // on a flat face: the search that measures the turn part-way down the pyramid must come back
    // to the upright place for both.
    struct Case {
        cv::Mat templ;
        cv::Rect box;  // the bolt head and its flat face, nothing else
    };
    const Case cases[] = {
        {boltHead(shot(1, 0, 0, 1), cv::Point(160, 120)), cv::Rect(120, 80, 80, 80)},
        {boltHead(cv::Mat(480, 640, CV_8UC1, cv::Scalar(150)), cv::Point(320, 240), 3), cv::Rect(130, 50, 380, 380)},
    };
    for (const Case& c : cases)
        for (int range : {1, 10}) {
            SCOPED_TRACE(testing::Message() << "target " << c.box.width << ", range " << range);
            Target t = trainTarget(c.templ, c.box, range);
            ASSERT_TRUE(t.finder.IsValid());
            EXPECT_GE(t.finder.Levels(), c.box.width > 100 ? 3 : 1);
            for (int k = 0; k < 4; ++k) {
                SCOPED_TRACE(k);
                cv::Mat work;
                const cv::Mat moved = (cv::Mat_<double>(2, 3) << 1, 0, 4 - 3 * k, 0, 1, k - 2);
                cv::warpAffine(c.templ, work, moved, c.templ.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
                cv::Mat noise(work.size(), CV_16SC1);
                cv::randn(noise, 0, 2.0);
                work.convertTo(work, CV_16SC1);
                work += noise;
                work.convertTo(work, CV_8UC1);
                FindShape::Found f;
                ASSERT_TRUE(t.finder.Find(work, 0, f));
                EXPECT_FALSE(f.turnKnown);
                EXPECT_EQ(f.angle, 0.0);
                EXPECT_EQ(f.x, -(4 - 3 * k));
                EXPECT_EQ(f.y, -(k - 2));
            }
        }
}

TEST(FindShape, RefusesWhatCannotBeFound)
{
    FindShape f;
    EXPECT_FALSE(f.IsValid());
    int x = 0, y = 0;
    double score = 0, angle = 0;
    EXPECT_FALSE(f.Find(shot(), 0, x, y, score, angle));

    // A target without contrast, a tiny one, a mask that does not fit.
    const cv::Mat flat(100, 100, CV_8UC1, cv::Scalar(128));
    EXPECT_FALSE(f.CreateShape(flat, 0.0, 0, 0, 50, 50, false, 255, cv::Mat(), 5, 0));
    EXPECT_FALSE(f.CreateShape(shot()(cv::Rect(0, 0, 6, 6)), 0.0, 0, 0, 3, 3, false, 255, cv::Mat(), 5, 0));
    EXPECT_FALSE(f.CreateShape(shot()(cv::Rect(0, 0, 60, 60)), 0.0, 0, 0, 30, 30, false, 255,
                               cv::Mat(60, 61, CV_8UC1, cv::Scalar(255)), 5, 0));
    EXPECT_FALSE(f.IsValid());

    Target t = trainTarget(shot(1, 0, 2, 1), cv::Rect(80, 60, 160, 120), 0, 60);
    // A search picture smaller than the target, of the wrong type, or without the target.
    EXPECT_FALSE(t.finder.Find(shot()(cv::Rect(0, 0, 150, 120)).clone(), 0, x, y, score, angle));
    EXPECT_FALSE(t.finder.Find(cv::Mat(240, 320, CV_8UC3, cv::Scalar::all(9)), 0, x, y, score, angle));
    cv::Mat noise(240, 320, CV_8UC1);
    cv::randu(noise, 0, 255);
    EXPECT_FALSE(t.finder.Find(noise, 0, x, y, score, angle));
    t.finder.valid = 0;
    EXPECT_FALSE(t.finder.Find(shot(), 0, x, y, score, angle));
}

TEST(FindShape, MaskedTargetIgnoresWhatMoves)
{
    // The target's centre holds a part that comes and goes; the mask leaves it out.
    const cv::Rect box(80, 60, 160, 120);
    cv::Mat mask(box.size(), CV_8UC1, cv::Scalar(255));
    cv::circle(mask, cv::Point(80, 60), 40, cv::Scalar(0), cv::FILLED);
    FindShape f;
    ASSERT_TRUE(f.CreateShape(shot(1, 0, 2, 1)(box), 0.0, 0, 0, 160, 120, false, 255, mask, 50, 0));
    Shot s;
    s.dx = -7;
    s.dy = 11;
    s.noise = 2;
    s.objects = {Object{160, 120, 70, 90, scenegen::OBJECT_DISC}};
    int x = 0, y = 0;
    double score = 0, angle = 0;
    ASSERT_TRUE(f.Find(scenegen::Render(mould(), s), 0, x, y, score, angle));
    EXPECT_EQ(x, 7);
    EXPECT_EQ(y, -11);
}

}  // namespace
