// The touch slider: painting, dragging, step buttons and keypad entry.
#include "tests/widgets/kitfixture.h"

#include "core/messagetable.h"
#include "core/mojuwizard.h"
#include "widgets/colorbutton.h"
#include "widgets/edit.h"
#include "widgets/numberinput.h"
#include "widgets/slider.h"

#include <QSignalSpy>
#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Each test gets its own host widget, which is the Qt parent of the sliders and so owns them.
// Tests keep plain pointers and delete nothing.
class SliderTest : public ::testing::Test {
protected:
    // Language and screen layout are global, so both are set again here and a test does not depend
    // on what ran before it.
    void SetUp() override
    {
        gLan = LANG_EN;
        kit::smallScreen();
        kit::installPixmaps();
        kit::ensurePads();
        host = std::make_unique<kit::Host>(QSize(1024, 768));
    }
    // Deleting the host also deletes the sliders that make() parented to it, so no slider pointer
    // may be used after this.
    void TearDown() override { host.reset(); }

    // A slider of the camera view's kind, painted once so its handle is placed.
    Slider* make(int min, int max, int value, int width = 500)
    {
        auto* s = new Slider(min, max, 1, value, host.get(), QStringLiteral("Sensitivity"));
        s->setGeometry(20, 300, width, 50);
        s->show();
        (void)s->grab();
        return s;
    }
    // Presses at fromX, visits the toX positions in order and releases at the last one, all at
    // half height in the slider's own coordinates. With an empty list the release falls back to
    // fromX, since end() - 1 would not exist.
    static void drag(Slider* s, int fromX, std::initializer_list<int> toX)
    {
        const int y = s->height() / 2;
        QTest::mousePress(s, Qt::LeftButton, {}, QPoint(fromX, y));
        for (int x : toX)
            QTest::mouseMove(s, QPoint(x, y));
        QTest::mouseRelease(s, Qt::LeftButton, {}, QPoint(toX.size() ? *(toX.end() - 1) : fromX, y));
    }
    // The key array holds 1 to 9 at indexes 0 to 8 and 0 at index 9, so digit(7) clicks index 6.
    static void digit(int d) { kit::click(gpNumPad->digitKeys[d == 0 ? 9 : d - 1]); }

    std::unique_ptr<kit::Host> host;
};

}  // namespace

TEST_F(SliderTest, FillAndHandleFollowTheValue)
{
    Slider* s = make(0, 100, 0);
    // width 500: R = 499, track 298 long, fill starts 8 in, 283 wide at the maximum
    EXPECT_EQ(s->trackLength, 298);
    EXPECT_EQ(s->fillStart, 8);
    EXPECT_EQ(s->fillSpan, 283);
    EXPECT_EQ(s->fillWidth(), 0);
    // At value 0 the handle starts at 165. It moves right by the fill width, so at 100 it stands
    // at 165 + 283 = 448.
    EXPECT_EQ(s->handleRect, QRect(157 + 8, 3, 10, 49 - 5));
    s->setValue(100);
    (void)s->grab();
    EXPECT_EQ(s->fillWidth(), 283);
    EXPECT_EQ(s->handleRect.x(), 157 + 8 + 283);
    EXPECT_EQ(s->subButton->pos(), QPoint(114, (49 - 27) / 2));
    // The plus button starts at 460 and is 40 wide, so it ends in the last pixel column, 499. Both
    // buttons sit at y = 22 / 2 = 11.
    EXPECT_EQ(s->addButton->pos(), QPoint(499 - 39, (49 - 27) / 2));
    EXPECT_EQ(s->subButton->size(), QSize(40, 28));

    kit::largeScreen();
    // Lives on the stack although host is its parent. It is destroyed when the test returns,
    // before TearDown(), and takes itself off the host's child list, so it is not deleted twice.
    Slider large(0, 10, 1, 5, host.get(), QStringLiteral("Area"));
    large.setGeometry(0, 0, 900, 70);
    large.show();
    EXPECT_EQ(large.trackLength, 899 - 369);
    // The height of 70 gives 42 / 2 - 6 = 15 for y.
    EXPECT_EQ(large.subButton->pos(), QPoint(220, (69 - 27) / 2 - 6));
    EXPECT_EQ(large.addButton->size(), QSize(70, 41));
    kit::smallScreen();
}

TEST_F(SliderTest, DragStartsOnlyNearTheHandleAndAddsUpSmallMoves)
{
    Slider* s = make(0, 100, 50);
    const int hx = s->handleRect.x();
    QSignalSpy changed(s, &QAbstractSlider::valueChanged);

    drag(s, hx + 10 + 20, {hx + 10 + 20 + 60});  // 21 px right of the handle's right edge
    EXPECT_EQ(s->value(), 50) << "too far from the handle";
    // The same distance on the left side, 21 px before the handle's first column, must be refused
    // as well.
    drag(s, hx - 21, {hx - 21 - 60});
    EXPECT_EQ(s->value(), 50);

    // 283 px for 100 steps: a step every 2.83 px, counted from where the value last changed.
    const int y = s->height() / 2;
    // Sent event by event instead of through drag(), because the value has to be read between the
    // moves.
    QTest::mousePress(s, Qt::LeftButton, {}, QPoint(hx, y));
    QTest::mouseMove(s, QPoint(hx + 1, y));
    QTest::mouseMove(s, QPoint(hx + 2, y));
    EXPECT_EQ(s->value(), 50) << "less than a step";
    QTest::mouseMove(s, QPoint(hx + 3, y));
    EXPECT_EQ(s->value(), 51);
    // Counting restarts at hx + 3, where the value became 51. 29 px / 2.83 is 10.2, so ten whole
    // steps lead to 61.
    QTest::mouseMove(s, QPoint(hx + 3 + 29, y));
    EXPECT_EQ(s->value(), 61);
    QTest::mouseMove(s, QPoint(hx + 3 + 29 + 2000, y));
    EXPECT_EQ(s->value(), 100) << "kept in range";
    QTest::mouseMove(s, QPoint(-3000, y));
    EXPECT_EQ(s->value(), 0);
    QTest::mouseRelease(s, Qt::LeftButton, {}, QPoint(400, y));
    EXPECT_EQ(s->dragX, -1);
    // Looks at every value signalled since the spy was attached, so a brief excursion out of range
    // fails even if the final value is right.
    for (const auto& args : changed) {
        EXPECT_GE(args.at(0).toInt(), 0);
        EXPECT_LE(args.at(0).toInt(), 100);
    }
}

TEST_F(SliderTest, ResetDuringADragEndsIt)
{
    Slider* s = make(0, 100, 50);
    const int y = s->height() / 2;
    QTest::mousePress(s, Qt::LeftButton, {}, QPoint(s->handleRect.x() + 5, y));
    // Without a running drag the checks below would pass for the wrong reason, so the test stops
    // here if the press missed the handle.
    ASSERT_GT(s->dragX, 0);
    s->Reset(10, 20, 1, 15, QStringLiteral("Area"));
    EXPECT_EQ(s->dragX, -1);
    EXPECT_EQ(s->dragY, -1);
    EXPECT_EQ(s->objectName(), QStringLiteral("Area"));
    // A drag that survived Reset() would pull the value from 15 towards the new maximum of 20.
    QTest::mouseMove(s, QPoint(s->width() - 1, y));
    EXPECT_EQ(s->value(), 15);
    QTest::mouseRelease(s, Qt::LeftButton, {}, QPoint(s->width() - 1, y));
}

TEST_F(SliderTest, HeldPlusRepeatsAndStopsAtTheMaximum)
{
    Slider* s = make(0, 8, 1);
    int highest = 0;
    // Records the peak, so a step past 8 that is taken back at once would still show.
    QObject::connect(s, &QAbstractSlider::valueChanged, [&](int v) { highest = qMax(highest, v); });
    kit::click(s->subButton);
    EXPECT_EQ(s->value(), 0);
    // The value is already at the minimum, so this second click must change nothing.
    kit::click(s->subButton);
    EXPECT_EQ(s->value(), 0);
    QElapsedTimer since;
    since.start();
    kit::press(s->addButton);
    QTest::qWait(200);
    // On a slow machine the wait can overrun into the first repeat, so the check is made only when
    // the measured time is still below the 300 ms limit.
    if (since.elapsed() < 290) {
        EXPECT_EQ(s->value(), 0) << "no repeat before 300 ms";
    }
    // The button is now held for at least a second in all, long enough to reach 8 and go on
    // repeating against the limit.
    QTest::qWait(800);
    kit::release(s->addButton);
    EXPECT_EQ(s->value(), 8);
    EXPECT_EQ(highest, 8);
}

TEST_F(SliderTest, ValueBoxOpensTheKeypadAndTypedValuesStayInRange)
{
    Slider* s = make(5, 200, 50);
    const QRect box = s->valueBoxRect();
    EXPECT_EQ(box.x(), 69);
    EXPECT_EQ(box.width(), 40);

    // right() is the last column inside the box, 69 + 40 - 1 = 108, so this tests the very edge.
    // The click near the end of the test lands 3 px further right, at 111.
    kit::click(s, QPoint(box.right(), box.center().y()));
    ASSERT_TRUE(gpNumPad->isVisible());
    EXPECT_EQ(gpNumPad->parentWidget(), host.get()) << "the slider's parent hosts the keypad";
    EXPECT_EQ(MoJuWizard::currentEdit, s->valueEdit);
    EXPECT_EQ(gpNumPad->pos(), QPoint(20, 300 + 40 + 5)) << "under the slider's entry field";
    EXPECT_EQ(s->value(), 50);
    // The first digit replaces the 50 that was there; appended, it would have given 507 and the
    // maximum. The next digit is appended, 7 then 75.
    digit(7);
    EXPECT_EQ(s->value(), 7);
    digit(5);
    EXPECT_EQ(s->value(), 75);
    digit(3);
    EXPECT_EQ(s->value(), 200) << "753 is above the maximum";
    kit::click(gpNumPad->confirmKey);
    EXPECT_FALSE(gpNumPad->isVisible());
    EXPECT_EQ(MoJuWizard::currentEdit, nullptr);

    s->SetText(QStringLiteral("abc"));
    EXPECT_EQ(s->value(), 5);
    // Too large for a 32-bit int, yet it must end at the maximum and not wrap or count as
    // unreadable.
    s->SetText(QStringLiteral("99999999999999"));
    EXPECT_EQ(s->value(), 200);
    s->SetText(QStringLiteral("120"));
    EXPECT_EQ(s->value(), 120);

    // A release beside the value box does not open the keypad.
    kit::click(s, QPoint(box.right() + 3, box.center().y()));
    EXPECT_FALSE(gpNumPad->isVisible());
}

TEST_F(SliderTest, EmptyRangeAndShortTrackDoNotDivideByZero)
{
    // Minimum equals maximum, so a share computed over max - min would divide by zero.
    Slider* same = make(7, 7, 7);
    EXPECT_EQ(same->fillWidth(), 0);
    drag(same, same->handleRect.x(), {same->handleRect.x() + 50});
    EXPECT_EQ(same->value(), 7);

    // At width 500 the fill spans 283 px, so 350 px less leaves no room and there is no pixel
    // distance per step to divide by.
    Slider* narrow = make(0, 100, 50, 150);
    EXPECT_LE(narrow->fillSpan, 0);
    EXPECT_EQ(narrow->fillWidth(), 0);
    drag(narrow, narrow->handleRect.x(), {narrow->handleRect.x() + 50});
    EXPECT_EQ(narrow->value(), 50);
}

TEST_F(SliderTest, Screenshots)
{
    KIT_SHOTS_OR_SKIP();
    for (bool large : {false, true}) {
        large ? kit::largeScreen() : kit::smallScreen();
        // Built after the layout switch, so host and sliders belong to the current layout. The
        // reset at the end of the pass removes them before the next switch.
        host = std::make_unique<kit::Host>(large ? QSize(1280, 800) : QSize(1024, 768));
        auto* a = new Slider(0, 255, 1, 25, host.get(), QStringLiteral("灵敏度"));
        a->setGeometry(10, 10, large ? 900 : 600, large ? 70 : 50);
        auto* b = new Slider(1, 100, 1, 100, host.get(), QStringLiteral("Filter"));
        b->setGeometry(10, large ? 90 : 70, large ? 900 : 600, large ? 70 : 50);
        auto* c = new Slider(0, 10000, 1, 0, host.get(), QStringLiteral("Area"));
        c->setGeometry(10, large ? 170 : 130, large ? 900 : 600, large ? 70 : 50);
        a->show();
        b->show();
        c->show();
        kit::shot(host.get(), QStringLiteral("slider_%1").arg(kit::layoutName()));
        host.reset();
    }
    kit::smallScreen();
}
