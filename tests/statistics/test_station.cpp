// The statistics as the main window makes them: with result statistics on, the store, the screen
// and the exporter exist and a count from another thread reaches the shown screen; with them off
// only the exporter exists. STATISTICS_ON picks the case (one program each, as the window is
// built once per process).
#include "core/globals.h"
#include "core/messagetable.h"
#include "core/mojuwizard.h"
#include "core/paramstore.h"
#include "core/wizardpara.h"
#include "statistics/myxls.h"
#include "statistics/resstatistics.h"
#include "statistics/statisticswidget.h"
#include "tests/testsupport.h"
#include "tests/widgets/kitfixture.h"
#include "widgets/colorbutton.h"
#include "widgets/dialogseam.h"

#include <QFile>
#include <QLabel>
#include <QSqlDatabase>
#include <QTest>

#include <gtest/gtest.h>

#include <thread>

namespace {

void SwitchStatistics(int on)
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("setup"));
        db.setDatabaseName(QStringLiteral("PARAM.db"));
        ASSERT_TRUE(db.open());
        WizardPara p;
        int leftMould = 0;
        paramstore::Load(p, db, QSqlDatabase(), leftMould);
        p.useStatistics = on;
        ASSERT_TRUE(paramstore::Save(p, db, gLan));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("setup"));
}

class StationStatistics : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (gpWin)
            return;
        ASSERT_TRUE(testsupport::makeProgramDir());
        SwitchStatistics(STATISTICS_ON);
        if (!pMutexIO)
            CreateProcessMutexes();
        kit::installPixmaps();
        dialogseam::queueAnswer(dialogseam::Answer::No);  // the camera-less station's question
        new MoJuWizard;
    }
};

}  // namespace

#if STATISTICS_ON
TEST_F(StationStatistics, TheStoreTheScreenAndTheExporterAreMade)
{
    ASSERT_NE(gpResStatisticsParam, nullptr);
    ASSERT_NE(gpWin->statisticsWidget, nullptr);
    ASSERT_NE(gpMyxls, nullptr);
    EXPECT_EQ(gpWin->statisticsWidget->parentWidget(), nullptr);
    EXPECT_FALSE(gpWin->statisticsWidget->isVisible());
    EXPECT_TRUE(QFile::exists(QStringLiteral("ResStatistics.db")));
    EXPECT_TRUE(QFile::exists(QStringLiteral("restime.txt")));
    EXPECT_EQ(gpWin->statisticsWidget->tabs.size(), numCamera + 1);

    StatisticsWidget* screen = gpWin->statisticsWidget;
    screen->show();
    const QLabel* total = screen->tabs[0]->panels[0]->totalProduction;
    const int before = total->text().toInt();
    std::thread([] { gpResStatisticsParam->Add(false, 0, 1); }).join();
    EXPECT_TRUE(testsupport::waitFor([&] { return total->text().toInt() == before + 1; }, 5000));
    screen->returnButton->click();
    EXPECT_FALSE(screen->isVisible());
}
#else
TEST_F(StationStatistics, OnlyTheExporterIsMadeWhenStatisticsAreOff)
{
    EXPECT_EQ(gpResStatisticsParam, nullptr);
    EXPECT_EQ(gpWin->statisticsWidget, nullptr);
    EXPECT_NE(gpMyxls, nullptr);
    EXPECT_FALSE(QFile::exists(QStringLiteral("ResStatistics.db")));
}
#endif
