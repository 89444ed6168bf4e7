// The help picture viewer and the hardware configuration viewer, each built afresh over pictures
// and files the test lays out in its program directory, and opened from the station's own buttons.
#include "tests/settings/settingsfixture.h"

#include "camera/cameraid.h"
#include "core/messagetable.h"
#include "settings/hardwareconfigurationwidget.h"
#include "settings/helpwidget.h"
#include "support/imagegeometry.h"
#include "tests/testsupport.h"
#include "tests/widgets/kitfixture.h"
#include "widgets/colorbutton.h"

#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QImage>
#include <QLabel>

using settingstest::SettingsTest;

namespace {

// The colour of picture `i`, distinct for every page.
QRgb PageColour(int i) { return QColor::fromHsv((i * 37) % 360, 200, 100 + (i * 13) % 150).rgb(); }
// These are compared with QImage::pixel(), so they are kept as QRgb values with full alpha.
const QRgb kGrey = QColor(Qt::gray).rgb();
const QRgb kBlack = QColor(Qt::black).rgb();

// `count` pictures named page-00.png .. in `folder`, each one colour, `size` pixels.
void WritePages(const QString& folder, int count, QSize size = QSize(800, 300), int firstColour = 0)
{
    // Emptying the folder first keeps pages of an earlier call from being counted, which the tests
    // that write the same folder several times rely on.
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    for (int i = 0; i < count; ++i) {
        QImage img(size, QImage::Format_RGB32);
        // firstColour shifts the colours so that two folders can be told apart: picture 0 with a
        // shift of 10 gets hue 370 mod 360 = 10 and value 230, while without a shift it gets hue 0
        // and value 100.
        img.fill(PageColour(firstColour + i));
        // Two digits with a leading zero make name order equal number order, with page-09 before
        // page-10. PNG is lossless, so the colours can be compared exactly after loading.
        ASSERT_TRUE(img.save(QStringLiteral("%1/page-%2.png").arg(folder).arg(i, 2, 10, QLatin1Char('0'))));
    }
}

// The page viewed and the screen size are globals that outlive a viewer, so this fixture puts them
// back after each test.
class HelpViewer : public SettingsTest {
protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        savedPage = gHelpC;
        savedW = gShowW;
        savedH = gShowH;
        // Tests that set no size of their own get the large layout, and their sample points are
        // chosen for its button strip of 630 x 70.
        kit::setScreen(1920, 1080);
    }
    void TearDown() override
    {
        gHelpC = savedPage;
        kit::setScreen(savedW, savedH);
        SettingsTest::TearDown();
    }
    // The colour the viewer shows at a point of the screen.
    static QRgb At(HelpWidget& v, QPoint p) { return v.grab().toImage().pixel(p); }

    int savedPage = 0, savedW = 0, savedH = 0;
};

}  // namespace

// Both the page count and the first colour differ between the folders, so a viewer that read the
// wrong one fails on both. Traditional Chinese shares the help-en folder with English.
TEST_F(HelpViewer, TheLanguageChoosesTheFolder)
{
    WritePages("help", 2, QSize(800, 300), 0);
    WritePages("help-en", 3, QSize(800, 300), 10);
    struct Case {
        int language;
        int pages;
        int firstColour;
    } cases[] = {{LANG_ZH_CN, 2, 0}, {LANG_EN, 3, 10}, {LANG_ZH_TW, 3, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        // The language is set before the viewer is built, as the page count is checked straight
        // after construction.
        gLan = c.language;
        gHelpC = 0;
        HelpWidget v(nullptr);
        EXPECT_EQ(v.pageCount, c.pages);
        // The point (700, 200) lies inside the 800 x 300 picture and clear of the button strip, so
        // it shows the page's own colour.
        EXPECT_EQ(At(v, QPoint(700, 200)), PageColour(c.firstColour));
    }
}

TEST_F(HelpViewer, FiftyPagesAtMostInNameOrderAndThePageButtonsWrapAround)
{
    // Ten more pictures than the limit of 50, so pages 50 to 59 must be left out.
    WritePages("help-en", 60);
    // Neither a folder nor a link named like a picture is a page.
    QDir().mkpath("help-en/a-folder.png");
    // Both decoys sort before page-00.png. If either were accepted it would become page 0 and
    // shift the colour of all the pages after it, which the steps below would notice.
    ASSERT_TRUE(QFile::link(QDir("help-en").absoluteFilePath("page-59.png"), "help-en/000-link.png"));
    gLan = LANG_EN;
    HelpWidget v(nullptr);
    ASSERT_EQ(v.pageCount, 50);

    // The steps cover both ends and the middle: Next from 49 gives 0, SlotLast goes one page back
    // and from 0 gives 49, and the alarm button goes to page 6 from wherever it is pressed.
    struct Step {
        int from;
        void (HelpWidget::*slot)();
        int to;
    } steps[] = {
        {0, &HelpWidget::SlotNext, 1},  {48, &HelpWidget::SlotNext, 49}, {49, &HelpWidget::SlotNext, 0},
        {0, &HelpWidget::SlotLast, 49}, {7, &HelpWidget::SlotLast, 6},   {20, &HelpWidget::SlotAlarm, 6},
    };
    for (const Step& s : steps) {
        // The current page lives in gHelpC and not in the viewer, so a test can start from a
        // chosen page by setting it.
        gHelpC = s.from;
        (v.*s.slot)();
        EXPECT_EQ(gHelpC, s.to) << "from page " << s.from;
        EXPECT_EQ(At(v, QPoint(700, 200)), PageColour(s.to)) << "page " << s.to << " is drawn";
    }
    // Return hides the viewer and keeps the page for the next opening.
    v.show();
    // The global is changed without a redraw; what counts here is that the button leaves it alone.
    gHelpC = 12;
    kit::click(v.returnButton);
    EXPECT_FALSE(v.isVisible());
    EXPECT_EQ(gHelpC, 12);
}

TEST_F(HelpViewer, TheButtonsStandOnAGreyStripOverThePicture)
{
    for (int w : {1024, 1920}) {
        SCOPED_TRACE(w);
        kit::setScreen(w, w == 1024 ? 768 : 1080);
        // The picture fills the whole screen, so the pixel just outside the strip must show its
        // colour and not the empty background.
        WritePages("help-en", 1, QSize(w, w == 1024 ? 768 : 1080));
        gLan = LANG_EN;
        gHelpC = 0;
        HelpWidget v(nullptr);
        const bool large = w > 1024;
        const QSize button = large ? QSize(150, 60) : QSize(80, 30);
        // Left to right as they stand on the strip; the loop works out each position from the
        // index.
        const ColorButton* order[] = {v.prevButton, v.nextButton, v.alarmButton, v.returnButton};
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(order[i]->geometry(), QRect(QPoint(10 + i * (button.width() + 5), 5), button));
        // In the large layout the last button starts at 10 + 3 x 155 = 475 and ends at 625, inside
        // the 630 of the strip. In the small one it starts at 10 + 3 x 85 = 265 and ends at 345,
        // inside 355.
        const QRect strip = large ? QRect(0, 0, 630, 70) : QRect(0, 0, 355, 40);
        EXPECT_EQ(At(v, strip.bottomLeft()), kGrey);
        EXPECT_EQ(At(v, strip.bottomRight()), kGrey);
        // bottomRight() of a QRect is the last pixel inside it, (629, 69) in the large layout, so
        // one step further on both axes is the first pixel of the picture.
        EXPECT_EQ(At(v, strip.bottomRight() + QPoint(1, 1)), PageColour(0));
    }
}

TEST_F(HelpViewer, APictureLargerThanTheScreenIsShrunkToFitIt)
{
    kit::setScreen(1024, 768);
    // Fitted to a width of 1024, the picture becomes 1024 x 576. Row 500 is therefore still
    // picture, and row 767 lies below it.
    WritePages("help-en", 1, QSize(1920, 1080));
    gLan = LANG_EN;
    gHelpC = 0;
    HelpWidget v(nullptr);
    const QImage shown = v.grab().toImage();
    EXPECT_EQ(shown.pixel(1023, 500), PageColour(0)) << "the right edge of the picture is on screen";
    EXPECT_EQ(shown.pixel(500, 767), kBlack) << "kept in proportion, below it nothing";
}

TEST_F(HelpViewer, MissingPagesDrawNothingAndThePageButtonsStayInRange)
{
    // No picture at all, and the alarm page asked of a folder of three.
    for (int count : {0, 3}) {
        SCOPED_TRACE(count);
        WritePages("help-en", count);
        gLan = LANG_EN;
        gHelpC = 0;
        HelpWidget v(nullptr);
        ASSERT_EQ(v.pageCount, count);
        // The alarm button sets page 6 even when the folder has no such page, so the viewer must
        // cope with a page number beyond its count.
        v.SlotAlarm();
        EXPECT_EQ(gHelpC, HelpWidget::kAlarmPage);
        EXPECT_EQ(At(v, QPoint(700, 200)), kBlack) << "no page 6 to draw";
        v.SlotNext();
        EXPECT_EQ(gHelpC, count ? 1 : HelpWidget::kAlarmPage) << "(6 + 1) mod 3, or nothing without pages";
        // With three pages SlotNext has moved on to page 1, so the missing page is set again
        // before going back from it.
        gHelpC = HelpWidget::kAlarmPage;
        v.SlotLast();
        EXPECT_EQ(gHelpC, count ? count - 1 : HelpWidget::kAlarmPage) << "back from a missing page: the last";
        // The point is left of the first button and below the row of buttons, so it hits bare
        // strip: the buttons remain reachable with no picture drawn.
        EXPECT_EQ(At(v, QPoint(3, 67)), kGrey);
    }
}

TEST_F(HelpViewer, TheStationsOwnPicturesExplainTheScreensWithTheAlarmOnPageSix)
{
    // The pictures the build draws, as make-program-dir lays them out in a program directory.
    ASSERT_TRUE(testsupport::makeProgramDir("fresh"));
    for (const char* folder : {"help", "help-en"}) {
        const QStringList pages = HelpWidget::PageFiles(QDir(testsupport::buildDir()).filePath(folder));
        // An assertion that stops the test, because the next line indexes the alarm page and would
        // run past a shorter list.
        ASSERT_GE(pages.size(), HelpWidget::kAlarmPage + 1) << folder;
        EXPECT_TRUE(pages[HelpWidget::kAlarmPage].contains("alarm")) << folder;
        // Names and their order are compared, not the pixels. Joined into one standard string,
        // both lists are printed readably when they differ.
        EXPECT_EQ(pages.join(' ').toStdString(),
                  HelpWidget::PageFiles(QStringLiteral("fresh/") + folder).join(' ').toStdString());
    }
    // The menu bar's viewer opens on the page last viewed.
    ASSERT_TRUE(gpWin->helpWidget);
    // Page 3 is neither the first page nor the alarm page, so a viewer that reset the page on
    // opening would be caught.
    gHelpC = 3;
    gpWin->SlotHelp();
    EXPECT_TRUE(gpWin->helpWidget->isVisible());
    EXPECT_EQ(gHelpC, 3);
    gpWin->helpWidget->SlotReturn();
}

// ---- Hardware configuration viewer

namespace {

class HardwareViewer : public SettingsTest {
protected:
    // The configuration files are removed after each test, since the presence of confnext.txt
    // alone decides whether a viewer gets a second page.
    void TearDown() override
    {
        QFile::remove("confnext.txt");
        QFile::remove("conf.txt");
        gCameraID = savedMaker;
        numCamera = savedCameras;
        SettingsTest::TearDown();
    }
    // The labels of a page's grid, row by row: name and value texts and their colours.
    struct Shown {
        QString name, value;
        QColor colour;
    };
    // Reads the texts from the labels really placed in the grid, so the tests check what is
    // displayed and not the parsed rows. A grid row without a label in both columns is skipped,
    // and the colour is that of the name label.
    static QList<Shown> Rows(QGridLayout* grid)
    {
        QList<Shown> rows;
        for (int r = 0; r < grid->rowCount(); ++r) {
            // itemAtPosition() returns null for an empty cell, so it is tested before its widget
            // is asked for.
            auto* name = grid->itemAtPosition(r, 0) ? qobject_cast<QLabel*>(grid->itemAtPosition(r, 0)->widget()) : nullptr;
            auto* value = grid->itemAtPosition(r, 1) ? qobject_cast<QLabel*>(grid->itemAtPosition(r, 1)->widget()) : nullptr;
            if (name && value)
                rows.append({name->text(), value->text(), name->palette().color(QPalette::WindowText)});
        }
        return rows;
    }
    // Taken when the fixture object is built, which is before SetUp and before a test can change
    // them; googletest builds a new object for each test.
    int savedMaker = gCameraID;
    int savedCameras = numCamera;
};

}  // namespace

TEST_F(HardwareViewer, LinesBecomeNamesAndValues)
{
    // Each line tries one rule of the format: a carriage return at the end, a blank line, a
    // heading without a tab, a third field, an empty value and an empty name.
    testsupport::writeFile("conf.txt",
                           "Main_board\tJ1900_4_cores\r\n"
                           "\n"
                           "Cameras\n"
                           "Count\t9\n"
                           "Lens\t8_mm\tspare\n"
                           "Empty_value\t\n"
                           "\tno name\n");
    HardwareConfigurationWidget::Rows rows;
    ASSERT_TRUE(HardwareConfigurationWidget::loadConfiguration(rows));
    // Underscores become spaces, the blank line gives no row and the third field is dropped. A
    // line without a tab and one with nothing after it both give an empty value, and a line with
    // only a value is kept.
    const HardwareConfigurationWidget::Rows expected = {
        {"Main board", "J1900 4 cores"}, {"Cameras", ""}, {"Count", "9"}, {"Lens", "8 mm"}, {"Empty value", ""},
        {"", "no name"}};
    EXPECT_EQ(rows, expected);
    // There is no confnext.txt here, so loading fails. The six rows from the first call must be
    // gone too, so a caller never sees old rows after a failure.
    EXPECT_FALSE(HardwareConfigurationWidget::loadConfigurationnext(rows));
    EXPECT_TRUE(rows.isEmpty());
}

TEST_F(HardwareViewer, HeadingsInCyanRowsInYellowAndTheCountOfCamerasInUse)
{
    testsupport::writeFile("conf.txt", "Cameras\nCount\t9\nLens\t8_mm\n");
    HardwareConfigurationWidget v(gpWin);
    const QList<Shown> rows = Rows(v.grid1);
    // Stops the test before the rows are indexed if one is missing.
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].colour, QColor(Qt::cyan));
    EXPECT_EQ(rows[2].value, "8 mm");
    EXPECT_EQ(rows[2].colour, QColor(Qt::yellow));
    ASSERT_TRUE(v.countLabel1);
    struct Case {
        int maker, cameras;
        // Without a maker the count is 0 although numCamera is 4; with one it is numCamera.
        // Neither case is 9, the value in the file.
        QString shown;
    } cases[] = {{MAKER_NONE, 4, "0"}, {MAKER_MINDVISION, 3, "3"}};
    for (const Case& c : cases) {
        gCameraID = c.maker;
        numCamera = c.cameras;
        // One viewer serves both cases, so the count has to be brought up to date each time it is
        // shown and not just when it is built.
        v.show();
        EXPECT_EQ(v.countLabel1->text(), c.shown) << "the file's own value is never shown";
        v.hide();
    }
}

TEST_F(HardwareViewer, ASecondPageOnlyWithConfnextAndItsRows)
{
    struct Case {
        const char* confnext;  // null: no file
        // An empty confnext.txt still creates the second page, but the button leading to it stays
        // hidden because there are no rows to show.
        bool secondPage, nextShown;
    } cases[] = {{nullptr, false, false}, {"", true, false}, {"Power\t24_V\n", true, true}};
    testsupport::writeFile("conf.txt", "Board\tA\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.confnext ? c.confnext : "no confnext.txt");
        // The file of the previous case would otherwise still be there; a viewer is then built
        // anew once the files are as the case wants them.
        QFile::remove("confnext.txt");
        if (c.confnext)
            testsupport::writeFile("confnext.txt", c.confnext);
        HardwareConfigurationWidget v(gpWin);
        v.show();
        EXPECT_EQ(v.page2 != nullptr, c.secondPage);
        EXPECT_EQ(v.nextButton1->isVisible(), c.nextShown);
        if (!c.nextShown)
            continue;
        kit::click(v.nextButton1);
        EXPECT_EQ(v.page, 2);
        EXPECT_TRUE(v.page2->isVisible());
        EXPECT_FALSE(v.page1->isVisible());
        // value(0) gives an empty entry for an empty grid, so a missing row fails the comparison
        // without stopping the test.
        EXPECT_EQ(Rows(v.grid2).value(0).value, "24 V");
        EXPECT_TRUE(v.nextButton2->isVisible());
        kit::click(v.nextButton2);
        EXPECT_EQ(v.page, 1);
        EXPECT_TRUE(v.page1->isVisible());
    }
}

TEST_F(HardwareViewer, OpenedFromTheAdvancedPageAndConfirmedBackToIt)
{
    open();
    screen()->page = PAGE_ADVANCED;
    screen()->DoChangePage();
    ASSERT_TRUE(screen()->hardwareConfigButton->isEnabled());
    kit::click(screen()->hardwareConfigButton);
    // This is the main window's own viewer, not one built by the test, so the way back to the
    // settings screen is the one the station uses.
    HardwareConfigurationWidget* v = gpWin->hardwareConfigurationWidget;
    EXPECT_FALSE(screen()->isVisible());
    ASSERT_TRUE(v->isVisible());
    kit::click(v->confirmButton1);
    EXPECT_FALSE(v->isVisible());
    EXPECT_TRUE(screen()->isVisible());
    // Coming back must not reset the settings screen to another page.
    EXPECT_EQ(screen()->page, PAGE_ADVANCED);
}

// ---- Pictures of both viewers at both layouts and in both languages.

namespace {

// Built on HardwareViewer for its removal of the configuration files; the page and screen size are
// saved in the test itself, because that fixture does not keep them.
class ServiceShots : public HardwareViewer {};

void CopyStationHelp()
{
    for (const char* folder : {"help", "help-en"}) {
        // QFile::copy does not overwrite an existing file, so leftovers would keep their old
        // content.
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        const QDir from(QDir(testsupport::buildDir()).filePath(folder));
        for (const QString& f : from.entryList({"*.png"}, QDir::Files))
            QFile::copy(from.filePath(f), QDir(folder).filePath(f));
    }
}

}  // namespace

TEST_F(ServiceShots, HelpAndHardwareViewers)
{
    KIT_SHOTS_OR_SKIP();
    CopyStationHelp();
    // Names with an empty value serve as headings here, while Count is left empty because the
    // viewer fills in the cameras in use.
    testsupport::writeFile("conf.txt",
                           "Panel_PC\t\nModel\tIPC-1021_fanless\nProcessor\tJ1900_quad_core\nMemory\t4_GB\n"
                           "Cameras\t\nMaker\tMindVision\nCount\t\nLens\t8_mm_C-mount\nLighting\tLED_ring_24_V\n"
                           "IO_board\t\nInputs\t9\nOutputs\t9\nSerial_port\tCOM1_115200\n");
    testsupport::writeFile("confnext.txt", "Power\t\nSupply\t24_V_DC_5_A\nUPS\tnone\n");
    const int savedW = gShowW, savedH = gShowH, savedPage = gHelpC;
    for (QSize size : {QSize(1024, 768), QSize(1920, 1080)}) {
        for (int lan : {LANG_ZH_CN, LANG_EN}) {
            kit::setScreen(size.width(), size.height());
            gLan = lan;
            // Layout and language are part of each file name, so the four rounds do not overwrite
            // one another's pictures.
            const QString tag = QStringLiteral("%1-%2").arg(kit::layoutName(), lan == LANG_EN ? "en" : "zh");
            // Both viewers are built inside the loop, after the screen size and language are set,
            // so each round starts with a fresh layout and fresh texts.
            HelpWidget help(nullptr);
            for (int page : {0, HelpWidget::kAlarmPage}) {
                gHelpC = page;
                settingstest::ShotOnScreen(&help, QStringLiteral("help-%1-page%2").arg(tag).arg(page));
            }
            HardwareConfigurationWidget hw(gpWin);
            hw.show();
            settingstest::ShotOnScreen(&hw, QStringLiteral("hardware-%1-page1").arg(tag));
            hw.slotNextpage();
            settingstest::ShotOnScreen(&hw, QStringLiteral("hardware-%1-page2").arg(tag));
            hw.hide();
        }
    }
    gHelpC = savedPage;
    kit::setScreen(savedW, savedH);
}
