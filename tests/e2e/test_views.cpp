// The station as the operator sees it on the screen (build/clearmould on a virtual X screen with
// simulated cameras): the grid of 1, 2, 4 and 8 cameras showing their live pictures, and one camera
// zoomed in and panned with the zoom buttons, at 1024 x 768 and 1920 x 1080. With CLEARMOULD_SHOTS
// set, every state is kept as a picture of the X screen.
#include "tests/e2e/xstation.h"

#include <QElapsedTimer>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace xstation;

namespace {

const QSize kScreens[] = {{1024, 768}, {1920, 1080}};

QString SizeName(QSize s) { return QStringLiteral("%1x%2").arg(s.width()).arg(s.height()); }

// Centre of zoom button `i` (0 zoom in, 1 back to 1.0, 2 zoom out, 3 up, 4 down, 5 left, 6 right):
// a column 75 pixels apart at the left edge, from y 300 or higher on a screen too low for it.
QPoint ZoomButton(QSize screen, int i)
{
    const int strip = screen.width() > 1024 ? 180 : 50;
    const int top = qMax(0, qMin(300, screen.height() - strip - 7 * 75));
    return QPoint(40, top + 75 * i + 35);
}

QRect ButtonColumn(QSize screen)
{
    const QPoint first = ZoomButton(screen, 1);
    return QRect(5, first.y() - 35, 70, 6 * 75);
}

// The picture area between the button column and the menu bar.
QRect PictureArea(QSize screen) { return QRect(100, 0, screen.width() - 360, screen.height()); }

bool AllCellsShowPictures(const QImage& shot, int cameras)
{
    if (shot.isNull())
        return false;
    for (const QRect& cell : Cells(cameras, shot.size()))
        if (!ShowsPicture(shot, cell))
            return false;
    return true;
}

// Starts the station and waits until it is ready, every camera delivered and every cell of its
// layout shows a picture; the picture of the screen then.
QImage StartAndShowPictures(const Display& d, Station& s, int cameras)
{
    if (!s.Start()) {
        ADD_FAILURE() << "the station or the IO board simulator does not start";
        return QImage();
    }
    if (!WaitFor([&] { return s.Ready() && s.FramesArrived(); }, 30000)) {
        ADD_FAILURE() << "not ready: " << s.output().toStdString();
        return QImage();
    }
    // The window appears right after the start-up record; the live pictures follow within 10 s.
    QImage shot;
    const bool shown = WaitFor([&] { return AllCellsShowPictures(shot = d.Grab(), cameras); }, 10000);
    EXPECT_TRUE(shown) << "live pictures in every cell within 10 s of the window appearing; " << cameras
                       << " cameras";
    if (!shown)
        Keep(shot, QStringLiteral("failed-%1-cameras-%2x%3").arg(cameras).arg(shot.width()).arg(shot.height()));
    EXPECT_TRUE(s.running()) << s.output().toStdString();
    return shown ? shot : QImage();
}

class Views : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* tool : {"Xvfb", "xdotool", "sqlite3"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                GTEST_SKIP() << tool << " is missing: bash scripts/install-deps.sh installs it";
    }
};

}  // namespace

TEST_F(Views, TheGridOfOneTwoFourAndEightCamerasShowsEveryLivePicture)
{
    for (const QSize& screen : kScreens) {
        SCOPED_TRACE(SizeName(screen).toStdString());
        Display d(screen);
        ASSERT_TRUE(d.ok()) << d.error().toStdString();
        for (int cameras : {1, 2, 4, 8}) {
            SCOPED_TRACE(testing::Message() << cameras << " cameras");
            Station s(d, cameras);
            const QImage shot = StartAndShowPictures(d, s, cameras);
            ASSERT_FALSE(shot.isNull());
            EXPECT_EQ(shot.size(), screen);
            Keep(shot, cameras == 1 ? QStringLiteral("station-one-camera-%1").arg(SizeName(screen))
                                    : QStringLiteral("station-grid-%1-cameras-%2").arg(cameras).arg(SizeName(screen)));
        }
    }
}

// A touch on a camera of the grid shows it alone; a touch on its picture chooses the point the
// zoom keeps in place; the zoom buttons unfold, zoom in, and bring it back; dragging pans.
TEST_F(Views, ACameraOfTheGridIsShownAloneZoomedPannedAndBroughtBack)
{
    for (const QSize& screen : kScreens) {
        SCOPED_TRACE(SizeName(screen).toStdString());
        Display d(screen);
        ASSERT_TRUE(d.ok()) << d.error().toStdString();
        Station s(d, 4);
        const QImage grid = StartAndShowPictures(d, s, 4);
        ASSERT_FALSE(grid.isNull());
        const QRect picture = PictureArea(screen);
        // Sensor noise, vibration and light flicker of the simulated cameras: the largest change
        // between pictures of the screen while nothing is touched.
        double noise = 0;
        QImage last = grid;
        for (int i = 0; i < 5; ++i) {
            const QImage next = d.Grab();
            noise = qMax(noise, Difference(last, next, picture));
            last = next;
        }
        const double changed = noise * 1.5 + 8;

        // The first touch brings the menu bar back; the next one on camera 3 (lower left) shows it
        // alone on the whole screen.
        const QPoint third = Cells(4, screen)[2].center();
        ASSERT_TRUE(d.Click(third));
        const QRect menuBar(screen.width() - 240, 0, 240, screen.height() / 2);
        EXPECT_TRUE(WaitFor([&] { return Difference(d.Grab(), grid, menuBar) > changed; }, 5000)) << "the menu bar";
        ASSERT_TRUE(d.Click(third));
        QImage alone;
        EXPECT_TRUE(WaitFor([&] { return Difference(alone = d.Grab(), grid, picture) > changed; }, 5000))
            << "camera 3 alone";
        for (const QRect& quarter : Cells(4, screen))
            EXPECT_TRUE(ShowsPicture(alone, quarter)) << "the picture fills the screen";
        Keep(alone, QStringLiteral("station-camera-alone-%1").arg(SizeName(screen)));

        // A touch on the picture, then the first touch on the zoom-in button only unfolds the other six.
        ASSERT_TRUE(d.Click(QPoint(screen.width() * 3 / 5, screen.height() * 3 / 5)));
        ASSERT_TRUE(d.Click(ZoomButton(screen, 0)));
        QImage unfolded;
        EXPECT_TRUE(WaitFor([&] { return Difference(unfolded = d.Grab(), alone, ButtonColumn(screen)) > changed; },
                            5000))
            << "the buttons unfold";
        EXPECT_LT(Difference(unfolded, alone, picture), changed) << "without zooming";

        // Four touches zoom in by 1.2 each, about the touched point.
        for (int i = 0; i < 4; ++i)
            ASSERT_TRUE(d.Click(ZoomButton(screen, 0)));
        QImage zoomed;
        EXPECT_TRUE(WaitFor([&] { return Difference(zoomed = d.Grab(), unfolded, picture) > changed; }, 5000))
            << "zoomed in";
        Keep(zoomed, QStringLiteral("station-zoomed-%1").arg(SizeName(screen)));

        // Dragging the zoomed picture pans it.
        const QPoint middle(screen.width() / 2, screen.height() / 2);
        ASSERT_TRUE(d.Drag(middle, middle + QPoint(-screen.width() / 5, -screen.height() / 5)));
        QImage panned;
        EXPECT_TRUE(WaitFor([&] { return Difference(panned = d.Grab(), zoomed, picture) > changed; }, 5000))
            << "panned";
        Keep(panned, QStringLiteral("station-zoomed-panned-%1").arg(SizeName(screen)));

        // The pan buttons move it further (they repeat while held).
        for (int button : {3, 6}) {
            const QImage before = d.Grab();
            ASSERT_TRUE(d.Press(ZoomButton(screen, button)));
            const bool moved = WaitFor([&] { return Difference(d.Grab(), before, picture) > changed; }, 10000);
            ASSERT_TRUE(d.Release());
            EXPECT_TRUE(moved) << "panned with button " << button;
        }

        // "Back to 1.0" shows the whole picture again.
        ASSERT_TRUE(d.Click(ZoomButton(screen, 1)));
        EXPECT_TRUE(WaitFor([&] { return Difference(d.Grab(), unfolded, picture) < changed; }, 5000))
            << "the whole picture again";
        EXPECT_TRUE(s.running()) << s.output().toStdString();
    }
}
