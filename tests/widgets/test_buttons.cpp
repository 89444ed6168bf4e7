// Buttons and the combo box.
#include "tests/widgets/kitfixture.h"

#include "core/globals.h"
#include "core/messagetable.h"
#include "support/imagegeometry.h"
#include "tests/testsupport.h"
#include "widgets/colorbutton.h"

#include <QAbstractItemView>
#include <QListView>
#include <QSignalSpy>
#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Checks text buttons, picture buttons and the combo box through grabbed pictures, signals and
// real mouse events. Set-up fixes the language, the layout and the loaded pictures before the host
// is made, since setScreen() only reaches widgets built after it. Widgets the tests create with
// `host` as parent belong to it and are deleted with it, so no test deletes them itself.
class Buttons : public ::testing::Test {
protected:
    void SetUp() override
    {
        gLan = LANG_EN;
        kit::smallScreen();
        kit::installPixmaps();
        host = std::make_unique<kit::Host>(QSize(1024, 768));
    }
    std::unique_ptr<kit::Host> host;
};

// Lightness runs from 0 to 255, so above 240 only nearly white pixels count. The fill 0x30, 0x40,
// 0x50 used below has (48 + 80) / 2 = 64 and stays far under that, so a hit there could only come
// from something drawn over it.
bool hasWhite(const QImage& img)
{
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (QColor(img.pixel(x, y)).lightness() > 240)
                return true;
    return false;
}

}  // namespace

TEST_F(Buttons, CaptionPixelSizeByScreenLanguageAndSize)
{
    // At 1280 both the language and the code change the size: code 3 gives 27 for LANG_ZH_CN but
    // 22 for LANG_EN. At 1024 the listed sizes depend on the language alone, 16 against 13.
    const struct {
        int width, lan, code, px;
    } cases[] = {
        {1280, LANG_ZH_CN, 3, 27}, {1280, LANG_ZH_CN, 4, 33}, {1280, LANG_EN, 3, 22}, {1280, LANG_EN, 4, 30},
        {1280, LANG_ZH_TW, 3, 22}, {1280, LANG_ZH_TW, 4, 30}, {1024, LANG_ZH_CN, 3, 16}, {1024, LANG_ZH_CN, 4, 16},
        {1024, LANG_EN, 3, 13},    {1024, LANG_EN, 4, 13},    {1024, LANG_ZH_TW, 4, 13}, {800, LANG_EN, 3, 13},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ColorButton::captionPixelSize(c.width, c.lan, c.code), c.px) << c.width << " " << c.lan << " " << c.code;
}

TEST_F(Buttons, HeldButtonShowsThePressedPicture)
{
    auto* b = new ColorButton(QStringLiteral("OK"), host.get(), 3);
    b->setGeometry(100, 100, 120, 50);
    b->show();
    const QImage up = b->grab().toImage();
    kit::press(b);
    // Without a button that is really down, the second picture would only repeat the first and the
    // comparison would say nothing.
    ASSERT_TRUE(b->isDown());
    const QImage down = b->grab().toImage();
    kit::release(b);
    const QImage again = b->grab().toImage();
    EXPECT_NE(up, down);
    EXPECT_EQ(up, again);
    // The faces are the shared pictures, scaled to the button.
    const QImage face = gpPixmapButton[1]->toImage().scaled(120, 50);
    // The point (60, 6) is half way across the 120 px button, close to its top edge. The face is
    // scaled to the same 120x50, so the same coordinates name the same spot in both pictures.
    EXPECT_EQ(QColor(down.pixel(60, 6)).name().toStdString(), QColor(face.pixel(60, 6)).name().toStdString());
}

TEST_F(Buttons, PictureButtonNeverDrawsACaption)
{
    QPixmap pic(70, 70);
    pic.fill(QColor(0x30, 0x40, 0x50));
    auto* b = new ColorButton(pic, host.get());
    b->setGeometry(10, 10, 70, 70);
    b->show();
    const QImage before = b->grab().toImage();
    // The text is set after the first picture, so a caption drawn in spite of the picture mode
    // would make the two grabs differ.
    b->setText(QStringLiteral("WWWW"));
    const QImage after = b->grab().toImage();
    EXPECT_EQ(before, after);
    EXPECT_FALSE(hasWhite(after));
    EXPECT_TRUE(b->pixmapMode);
}

TEST_F(Buttons, RepeatingButtonClicksAfter300msThenEvery50ms)
{
    auto* b = new ColorButton(QStringLiteral("+ 1"), host.get(), 3);
    b->setGeometry(100, 100, 80, 40);
    b->show();
    b->SetRepeat();
    EXPECT_TRUE(b->autoRepeat());
    EXPECT_EQ(b->autoRepeatDelay(), 300);
    EXPECT_EQ(b->autoRepeatInterval(), 50);
    QSignalSpy clicks(b, &QPushButton::clicked);
    QElapsedTimer held;
    held.start();
    kit::press(b);
    QTest::qWait(220);
    if (held.elapsed() < 290) {  // a loaded machine may oversleep; only then is the check void
        EXPECT_EQ(clicks.count(), 0);
    }
    QTest::qWait(580);  // held ~800 ms: 1 at 300 ms, then ~10 more
    kit::release(b);
    const qint64 ms = held.elapsed();
    EXPECT_GE(clicks.count(), 3) << "repeats while held (wide margin for a loaded machine)";
    // The 2 stands for the click at 300 ms and the one the release itself emits. Held for 800 ms,
    // the limit is 2 + 500 / 50 = 12.
    EXPECT_LE(clicks.count(), 2 + (ms - 300) / 50) << "no faster than one click in 50 ms";
    // Read after the release, so its own click is already counted. The 150 ms that follow would
    // hold three more repeats.
    const int n = clicks.count();
    QTest::qWait(150);
    EXPECT_EQ(clicks.count(), n) << "the repeat stops with the release";
}

TEST_F(Buttons, ComboReportsThePressBeforeItsPopupOpens)
{
    auto* combo = new ComboBox(host.get());
    combo->addItems({"1", "2", "3"});
    combo->setGeometry(100, 100, 200, 40);
    combo->show();
    EXPECT_EQ(combo->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(combo->view(), combo->listView);
    // Starts as true, so the later check passes only if the slot ran and found the list hidden.
    // The slot runs inside the emit and therefore sees the state at that very moment.
    bool popupOpenAtSignal = true;
    QObject::connect(combo, &ComboBox::clicked, [&] { popupOpenAtSignal = combo->view()->isVisible(); });
    QSignalSpy clicked(combo, &ComboBox::clicked);
    kit::press(combo);
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_FALSE(popupOpenAtSignal);
    EXPECT_TRUE(testsupport::waitFor([&] { return combo->view()->isVisible(); }, 2000)) << "the press still opens the popup";
    EXPECT_FALSE(combo->hasFocus());
    combo->hidePopup();
}

TEST_F(Buttons, ItemHeightReplacesTheWholeStyleSheet)
{
    auto* combo = new ComboBox(host.get());
    combo->addItems({" 4 ", " 9 ", " 25 "});
    // This rule is missing from the sheet expected below, so a style set before setItemHeight() is
    // lost and has to be set after it.
    combo->setStyleSheet(QStringLiteral("QComboBox{color:red;}"));
    combo->setItemHeight(50);
    EXPECT_EQ(combo->styleSheet().toStdString(),
              "QComboBox QAbstractItemView::item{height:50px;}QComboBox::tab-bar{border-width:0px;}");
    combo->setGeometry(100, 100, 200, 50);
    combo->show();
    combo->showPopup();
    QTest::qWait(50);
    // The row has a height to measure only once the popup is laid out, hence the showPopup() and
    // the short wait before it.
    EXPECT_EQ(combo->view()->visualRect(combo->model()->index(1, 0)).height(), 50);
    combo->hidePopup();
}
