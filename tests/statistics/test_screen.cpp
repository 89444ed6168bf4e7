// The statistics screen: its tabs by camera and detection, the figures of the shown day, the day
// list, refreshes that come from the image writer thread, the bar chart, and screenshots of a week
// of data in both layouts.
#include "tests/statistics/statfixture.h"

#include "core/messagetable.h"
#include "core/mojuwizard.h"
#include "core/wizardpara.h"
#include "statistics/statisticsfiles.h"
#include "statistics/statisticswidget.h"
#include "tests/testsupport.h"
#include "tests/widgets/kitfixture.h"

#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QTabBar>
#include <QTest>

#include <thread>

using namespace stattest;

namespace {

// Builds the statistics screen over a real store and day files and reads its tabs, labels, list
// and charts directly. Counts enter through the store, from the test or from a second thread, and
// reach the screen as queued calls, so tests wait for a text or call settle() before they check.
// The layout depends on the globals for cameras, detections, language and system function, which
// must be set before makeScreen(). Tab 0 and sub-tab 0 show everything; later ones stand for the
// index one lower. The last test saves pictures instead of checking values.
class Screen : public StatTest {
protected:
    void SetUp() override
    {
        StatTest::SetUp();
        kit::installPixmaps();
        kit::setScreen(1920, 1080);
        // Parameters that already exist are reused. ownPara records whether this fixture made
        // them, and only then does TearDown() delete them.
        if (!gpWPara) {
            gpWPara = new WizardPara;
            ownPara = true;
        }
        savedSysFun = gpWPara->sysFun;
        savedLan = gLan;
    }
    void TearDown() override
    {
        // The screen is destroyed before the parameters and the store it was built on.
        screen.reset();
        gpWPara->sysFun = savedSysFun;
        gLan = savedLan;
        if (ownPara) {
            delete gpWPara;
            gpWPara = nullptr;
        }
        StatTest::TearDown();
    }

    StatisticsWidget* makeScreen()
    {
        if (!gpResStatisticsParam)
            makeStore();
        // The new screen is built before the assignment destroys the old one. Pointers from an
        // earlier makeScreen() or panel() are invalid afterwards.
        screen = std::make_unique<StatisticsWidget>();
        return screen.get();
    }
    // Brings the tab and sub-tab to the front and returns the panel there. panel(2, 1) is camera
    // index 1 with detection index 0, as index 0 means all on both levels.
    CameraStatisticsWidget* panel(int tab, int subTab)
    {
        screen->cameraTabs->setCurrentIndex(tab);
        screen->tabs[tab]->setCurrentIndex(subTab);
        return screen->tabs[tab]->panels[subTab];
    }
    // Every queued call the store has posted so far has reached the screen.
    void settle()
    {
        bool reached = false;
        // Qt delivers queued calls to one receiver in the order they were posted, so once this one
        // has run, those posted to the screen before it have run as well.
        QMetaObject::invokeMethod(screen.get(), [&] { reached = true; }, Qt::QueuedConnection);
        ASSERT_TRUE(testsupport::waitFor([&] { return reached; }, 5000));
    }

    std::unique_ptr<StatisticsWidget> screen;
    bool ownPara = false;
    int savedSysFun = 0;
    int savedLan = 0;
};

// The order is what the expected lists rely on: OK and NG of the morning, OK and NG of the night,
// total, total NG, rate.
QStringList Figures(const CameraStatisticsWidget* p)
{
    QStringList f;
    for (const QLabel* l : {p->morningOk, p->morningNg, p->nightOk, p->nightNg, p->totalProduction, p->totalNg, p->ngRate})
        f << l->text();
    return f;
}

QStringList TabTexts(const QTabWidget* w)
{
    QStringList texts;
    for (int i = 0; i < w->count(); ++i)
        texts << w->tabText(i);
    return texts;
}

}  // namespace

TEST_F(Screen, ATabPerCameraAndASubTabPerDetection)
{
    struct Case {
        int sysFun, detections, cameras;
        int language;
        QStringList cameraTabs;
        QStringList detectionTabs;
    };
    // The comparison is exact, including the space at the end of each numbered camera tab.
    const Case cases[] = {
        {SYSFUN_STANDARD, 2, 2, LANG_ZH_CN, {"所有相机", "1号相机 ", "2号相机 "}, {"所有检测", "成品检测", "模腔检测"}},
        {SYSFUN_AUTO_PARTS, 2, 1, LANG_EN, {"所有相机", "1号相机 "}, {"所有检测", "Prod", "Mold"}},
        {SYSFUN_TWO_COLOR, 4, 1, LANG_EN, {"所有相机", "1号相机 "}, {"所有检测", "Left prod", "Left mold", "Right prod", "Right mold"}},
        {SYSFUN_MULTI_DET, 3, 1, LANG_ZH_CN, {"所有相机", "1号相机 "}, {"所有检测", "一次检测", "二次检测", "三次检测"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sysFun);
        // The globals are set first because the tabs are made when the screen is built.
        gpWPara->sysFun = c.sysFun;
        gDNum = c.detections;
        numCamera = c.cameras;
        gLan = c.language;
        makeScreen();
        EXPECT_EQ(TabTexts(screen->cameraTabs), c.cameraTabs);
        for (int i = 0; i < screen->tabs.size(); ++i) {
            // Maps tab 0 to 8, the index that stands for all, and tab 1 to 0, tab 2 to 1.
            // Detections follow the same pattern.
            EXPECT_EQ(screen->tabs[i]->camera, (i + 8) % 9);
            EXPECT_EQ(TabTexts(screen->tabs[i]), c.detectionTabs);
            for (int j = 0; j < screen->tabs[i]->panels.size(); ++j) {
                EXPECT_EQ(screen->tabs[i]->panels[j]->camera, (i + 8) % 9);
                EXPECT_EQ(screen->tabs[i]->panels[j]->detection, (j + 8) % 9);
            }
        }
    }
}

TEST_F(Screen, NgRateHasFourSignificantDigits)
{
    // Trailing zeros are dropped, so 1 of 8 gives 12.5% and not 12.50%, while 2 of 3 is rounded up
    // to 66.67%. A total of 0 must give 0% without a division.
    const std::tuple<int, int, const char*> cases[] = {
        {1, 3, "33.33%"}, {1, 8, "12.5%"}, {1, 4, "25%"}, {0, 9, "0%"}, {0, 0, "0%"}, {2, 3, "66.67%"}, {7, 7, "100%"},
    };
    for (auto [ng, total, text] : cases)
        EXPECT_EQ(CameraStatisticsWidget::NgRate(ng, total), QLatin1String(text)) << ng << " of " << total;
}

TEST_F(Screen, ThePanelShowsTheShiftsOfItsCameraAndDetection)
{
    ResStatisticsParam* store = makeStore();
    const QDate d = Day("2024-03-04");
    // Hours 9 and 19 fall in the morning shift, 22 and 3 in the night shift. The last count
    // carries the next calendar date but belongs to the same production day.
    store->AddAt(At(d, 9), true, 0, 0);
    store->AddAt(At(d, 19), true, 0, 0);
    store->AddAt(At(d, 22), true, 1, 1);
    store->AddAt(At(d.addDays(1), 3), false, 0, 1);
    makeScreen()->show();

    // Three OK and one NG make 4 pictures, and 1 of 4 is 25%.
    EXPECT_EQ(Figures(panel(0, 0)), QStringList({"2", "0", "1", "1", "4", "1", "25%"})) << "all cameras";
    EXPECT_EQ(Figures(panel(1, 1)), QStringList({"2", "0", "0", "0", "2", "0", "0%"})) << "camera 1, detection 1";
    EXPECT_EQ(Figures(panel(2, 0)), QStringList({"0", "0", "1", "0", "1", "0", "0%"})) << "camera 2, all detections";
    // Detection index 1 over all cameras: the OK count at 22:00 is at position 2 of the night
    // chart, and the NG count at 03:00 at position 7, because the axis runs on past midnight.
    const CameraStatisticsWidget* p = panel(0, 2);
    EXPECT_EQ(p->nightChart->xLabels, QList<int>({20, 21, 22, 23, 0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(p->nightChart->okValues, QList<int>({0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(p->nightChart->ngValues, QList<int>({0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0}));
    EXPECT_EQ(p->morningChart->xLabels.first(), 8);
    // Both detection 1 counts are from the night, so the morning chart has nothing to scale to.
    EXPECT_EQ(p->morningChart->maxY, 0);
}

TEST_F(Screen, TheDayListOffersTheCurrentDayThenTheArchiveFromTheNewest)
{
    QMap<QString, Row> day1;
    day1[QStringLiteral("C0_D0")].ok[10] = 6;
    day1[QStringLiteral("C0_D0")].ng[10] = 2;
    writeDay(statfiles::ArchivedDayFile(QStringLiteral("2024-03-01")), day1);
    writeDay(statfiles::ArchivedDayFile(QStringLiteral("2024-03-02")), {});
    writeDay(statfiles::ArchivedDayFile(QStringLiteral("2024-03-03")), {});
    // Its date is later than all the others, so it would stand out near the top of the list if
    // folders were accepted.
    QDir().mkpath(statfiles::ArchivedDayFile(QStringLiteral("2024-03-09")));  // a folder, not a day
    ResStatisticsParam* store = makeStore();
    store->AddAt(At(Day("2024-03-04"), 10), true, 0, 0);
    makeScreen()->show();

    QStringList days;
    for (int i = 0; i < screen->dayList->count(); ++i)
        days << screen->dayList->item(i)->text();
    EXPECT_EQ(days, QStringList({"2024-03-04", "2024-03-03", "2024-03-02", "2024-03-01"}));
    EXPECT_EQ(screen->dayList->currentRow(), 0);
    CameraStatisticsWidget* all = panel(0, 0);
    EXPECT_EQ(all->totalProduction->text(), QStringLiteral("1"));

    screen->dayList->setCurrentRow(3);
    // UpdateRecord() is called directly with the item. Row 3 is 2024-03-01 with 6 OK and 2 NG,
    // hence 8 pictures and 25%.
    screen->UpdateRecord(screen->dayList->item(3));
    EXPECT_EQ(Figures(all), QStringList({"6", "2", "0", "0", "8", "2", "25%"}));

    // A day that has gone since the list was filled: the panel keeps what it shows, and no empty
    // file appears in its place.
    QFile::remove(statfiles::ArchivedDayFile(QStringLiteral("2024-03-02")));
    screen->dayList->setCurrentRow(2);
    screen->UpdateRecord(screen->dayList->item(2));
    EXPECT_EQ(Figures(all), QStringList({"6", "2", "0", "0", "8", "2", "25%"}));
    EXPECT_FALSE(QFile::exists(statfiles::ArchivedDayFile(QStringLiteral("2024-03-02"))));

    // Counted while an archived day is selected, so the new total of 2 is looked for only after
    // going back to row 0.
    store->AddAt(At(Day("2024-03-04"), 11), true, 0, 0);
    screen->dayList->setCurrentRow(0);
    screen->UpdateRecord(screen->dayList->item(0));
    EXPECT_EQ(all->totalProduction->text(), QStringLiteral("2")) << "the current day's latest counts";
}

TEST_F(Screen, CountsFromTheWriterThreadRefreshTheCurrentDayOnly)
{
    writeDay(statfiles::ArchivedDayFile(QStringLiteral("2024-03-01")), {});
    ResStatisticsParam* store = makeStore();
    makeScreen()->show();
    CameraStatisticsWidget* all = panel(0, 0);
    const Qt::HANDLE gui = QThread::currentThreadId();
    Qt::HANDLE refreshedOn = nullptr;
    // With the screen as context object and a queued connection, the lambda runs in the screen's
    // thread, although the signal is emitted by the counting thread.
    QObject::connect(store, &ResStatisticsParam::counted, screen.get(), [&] { refreshedOn = QThread::currentThreadId(); },
                     Qt::QueuedConnection);

    // After join() the count has been made, but the refresh is still waiting in the event queue,
    // hence the wait for the label.
    std::thread([store] { store->Add(true, 0, 0); }).join();
    ASSERT_TRUE(testsupport::waitFor([&] { return all->totalProduction->text() == QLatin1String("1"); }, 5000));
    EXPECT_EQ(refreshedOn, gui);

    // An archived day stays as it is while pictures are counted.
    screen->dayList->setCurrentRow(1);
    screen->UpdateRecord(screen->dayList->item(1));
    EXPECT_EQ(all->totalProduction->text(), QStringLiteral("0"));
    std::thread([store] { store->Add(false, 1, 0); }).join();
    // A label that must not change gives nothing to wait for. Without settle() the check could
    // pass simply because the refresh had not arrived yet.
    settle();
    EXPECT_EQ(all->totalProduction->text(), QStringLiteral("0"));

    // A roll-over refills the list and selects the new current day.
    setNow(At(Day("2024-03-05"), 8, 5));
    // 08:05 is past the start of the new day, so this count sets off the roll-over and is the
    // first of 2024-03-05. The earlier two stay with 2024-03-04.
    std::thread([store] { store->Add(true, 0, 1); }).join();
    ASSERT_TRUE(testsupport::waitFor([&] { return screen->dayList->item(0)->text() == QLatin1String("2024-03-05"); }, 5000));
    settle();
    // 2024-03-05, 2024-03-04 and 2024-03-01.
    EXPECT_EQ(screen->dayList->count(), 3);
    EXPECT_EQ(screen->dayList->currentRow(), 0);
    EXPECT_EQ(all->totalProduction->text(), QStringLiteral("1"));
}

TEST_F(Screen, TheChartDrawsABarPairPerHourScaledToTheLargestValue)
{
    struct Case {
        QList<int> ok, ng;
        int greenColumns;  // pixel columns holding an OK bar
    };
    const QList<int> hours{8, 9, 10, 11};
    // The first chart has no counts at all and must come out without a bar. In the second, 4 and 2
    // give two green bars, and the NG count must not add to them.
    const Case cases[] = {
        {{0, 0, 0, 0}, {0, 0, 0, 0}, 0},
        {{4, 0, 2, 0}, {0, 1, 0, 0}, 2},
    };
    for (const Case& c : cases) {
        Histogram chart(nullptr, hours, c.ok, c.ng);
        chart.resize(540, 300);
        QImage image(chart.size(), QImage::Format_ARGB32);
        image.fill(Qt::white);
        chart.render(&image);
        // Below the legend: count the columns that hold green bar pixels and find the tallest bar.
        int columns = 0;
        int top = image.height();
        for (int x = 0; x < image.width(); ++x) {
            bool green = false;
            // The legend above and the labels below are left out, so that only bars are counted.
            for (int y = 40; y < image.height() - 20; ++y) {
                const QColor px = image.pixelColor(x, y);
                // A range instead of one exact colour, so slightly different shades of green still
                // count.
                if (px.green() > 200 && px.red() < 120 && px.blue() < 120) {
                    green = true;
                    top = std::min(top, y);
                }
            }
            columns += green;
        }
        // Gives (540 - 40) / 5 = 100 pixels per hour. A bar takes half of that, so two OK bars
        // cover 100 columns.
        const int pitch = (540 - 40) / 5;
        EXPECT_EQ(columns, c.greenColumns * (pitch / 2)) << "bars " << c.greenColumns;
        if (c.greenColumns) {
            EXPECT_EQ(top, 40) << "the largest value reaches the top of the scale";
        }
    }
}

// ---------------------------------------------------------------------------------------------------
// Screenshots: a week of production, both shifts, in both layouts.

namespace {

// Counts depend only on the arguments, so each run draws the same pictures. Camera 0, detection 0,
// day 0 at hour 10 has seed 70, which gives 40 + 2 = 42 OK and, as 70 divides by 5, 1 + 1 = 2 NG.
Row Production(int camera, int detection, int day)
{
    Row r;
    for (int h = 0; h < 24; ++h) {
        if (h >= 2 && h <= 4)
            continue;  // the night break
        const int seed = h * 7 + camera * 5 + detection * 3 + day * 11;
        r.ok[h] = (h >= 8 && h <= 19 ? 40 : 25) + seed % 17 - detection * 6;
        r.ng[h] = seed % 5 == 0 ? 1 + h % 3 : 0;
    }
    return r;
}

// Makes rows for the cameras and detections configured at the time of the call, so numCamera has
// to be set first.
QMap<QString, Row> ProductionDay(int day)
{
    QMap<QString, Row> rows;
    for (int k = 0; k < numCamera; ++k)
        for (int d = 0; d < gDNum; ++d)
            rows[QStringLiteral("C%1_D%2").arg(k).arg(d)] = Production(k, d, day);
    return rows;
}

}  // namespace

TEST_F(Screen, ScreenshotsOfAWeek)
{
    if (qEnvironmentVariableIsEmpty("CLEARMOULD_SHOTS"))
        GTEST_SKIP() << "set CLEARMOULD_SHOTS to a folder to keep the screenshots";
    numCamera = 2;
    for (int day = 0; day < 7; ++day)
        writeDay(statfiles::ArchivedDayFile(Day("2024-03-04").addDays(day).toString(Qt::ISODate)), ProductionDay(day));
    // Days 0 to 6 fill the archive from 03-04 to 03-10, and day 7 becomes the current day, 03-11.
    writeDay(QStringLiteral("ResStatistics.db"), ProductionDay(7));
    setNow(At(Day("2024-03-12"), 7, 50));  // the end of the night shift of 03-11
    QFile::remove(QStringLiteral("restime.txt"));

    struct Size {
        int w, h;
    };
    for (Size size : {Size{1920, 1080}, Size{1024, 768}}) {
        for (int lan : {LANG_ZH_CN, LANG_EN}) {
            kit::setScreen(size.w, size.h);
            gLan = lan;
            // Store and screen are made again for every size and language, after both have been
            // set.
            makeStore();
            makeScreen()->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(screen.get()));
            const QString name = QStringLiteral("statistics-%1-%2-").arg(kit::layoutName(), lan == LANG_EN ? "en" : "zh");
            panel(0, 0);
            kit::shot(screen.get(), name + QStringLiteral("all-cameras"));
            // English gets only the first picture, so each size yields five: four in Chinese and
            // one in English.
            if (lan == LANG_EN)
                continue;
            panel(1, 1);
            kit::shot(screen.get(), name + QStringLiteral("camera1-prod"));
            panel(2, 2);
            // Below the current day 03-11 come 03-10, 03-09 and 03-08, so row 3 is 03-08.
            screen->dayList->setCurrentRow(3);
            screen->UpdateRecord(screen->dayList->item(3));
            kit::shot(screen.get(), name + QStringLiteral("camera2-mold-archived-day"));
            // A day without counts (a query on no file reads nothing).
            gpResStatisticsParam->setFindCount(QSqlQuery());
            // Refreshes the tab in front from the empty query. This comes last in the round
            // because it replaces the figures shown there.
            screen->tabs[2]->updateData();
            kit::shot(screen.get(), name + QStringLiteral("empty-day"));
        }
    }
}
