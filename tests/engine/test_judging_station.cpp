// Judging on a station with its main window: the result rows of a manually started detection for
// the network link, and the error records in the station's operation records.
#include "tests/engine/enginefixture.h"
#include "tests/engine/scenegen.h"

#include "engine/judging.h"
#include "platform/commandrunner.h"
#include "tests/testsupport.h"
#include "widgets/dialogseam.h"

#include <QSqlDatabase>
#include <QSqlQuery>

// Rows compare and print as their eight numbers.
bool operator==(const param_roi& a, const param_roi& b)
{
    // A byte compare takes in any padding too, so this equality relies on param_roi being plain
    // fields without gaps.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Googletest finds this by argument-dependent lookup, so it must stay in param_roi's own
// namespace; inside the anonymous namespace below it would be ignored.
void PrintTo(const param_roi& p, std::ostream* os)
{
    *os << "{" << p.cam << "," << p.detect << "," << p.roi << "," << p.func << "," << p.value << "," << p.low << ","
        << p.high << "," << p.ok << "}";
}

namespace {

// Rows come back in rowid order, so the last entry is the one with the highest rowid. The list is
// empty if the database does not open or the query fails.
QStringList remarks()
{
    QStringList r;
    {
        // The inner block destroys the query and the handle before removeDatabase, which needs the
        // connection to be out of use. The connection's own name leaves the default connection
        // alone.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "read-records");
        db.setDatabaseName("RECORD.db");
        if (db.open()) {
            QSqlQuery q(db);
            q.exec("SELECT remarks FROM RECORD ORDER BY rowid");
            while (q.next())
                r << q.value(0).toString();
        }
    }
    QSqlDatabase::removeDatabase("read-records");
    return r;
}

// The main window is made once for the suite, while SetUp rebuilds station, settings and engine
// for each test.
class JudgingOnStation : public EngineTest {
protected:
    static void SetUpTestSuite()
    {
        platform::setRunner(std::make_unique<platform::MemoryRunner>());
        dialogseam::setAutoAnswer(dialogseam::Answer::No);
        ASSERT_TRUE(testsupport::makeProgramDir());
        new MoJuWizard;
    }
    void SetUp() override
    {
        SetUpStation(320, 240);
        record->minSpot = 1;
        record->minimumSize = 1;
        record->minimumArea = 100;
        record->cntNet = 1;
        // The list is global, so rows left by an earlier test would otherwise be counted here.
        g_listParamROI.clear();
        gpWin->manualTrigActive = 1;

        // Detection 1 of camera slot 3.
        scenegen::Shot s;
        s.noise = 2.0;
        const cv::Mat scene = scenegen::Render(scenegen::MakeMould(320, 240, 4), s);
        cv::Mat templ = scene.clone();
        templ(cv::Rect(200, 120, 100, 60)).setTo(30);  // a dark ground with a bright bar
        // The bar spans columns 230 to 269 inside the distance ROI's 210 to 289, so its edges lie
        // 40 apart.
        templ(cv::Rect(230, 120, 40, 60)).setTo(220);
        templ(cv::Rect(110, 180, 60, 50)).setTo(128);  // no part for the direction ROI
        cam->Template(1, 0, templ);
        cam->Rect(1, 0, ROI_FUNC_DEFECT, 10, 10, 69, 69, 1, 25, 50);
        cam->Rect(1, 1, ROI_FUNC_IGNORE, 80, 10, 99, 29);
        cam->Rect(1, 2, ROI_FUNC_SIMILARITY, 110, 10, 169, 69, 0, 50, 0);
        cam->Rect(1, 3, ROI_FUNC_SPOT, 10, 110, 69, 169, 1 | (2 << 8), 4, 100);
        cam->Rect(1, 4, ROI_FUNC_BLACK_AREA, 110, 110, 169, 169, 0, 3, 10);
        cam->Rect(1, 5, ROI_FUNC_WHITE_AREA, 10, 180, 69, 229, 0, 254, 10);
        cam->Rect(1, 6, ROI_FUNC_DIRECTION, 110, 180, 169, 229, 0, 10, 20);
        cam->Rect(1, 7, ROI_FUNC_DISTANCE, 210, 140, 289, 159, 0, 10, 40);
        CammerLinks l = cam->Links();
        l.camera = 3;
        engine = std::make_unique<CammerRecong>(cam->set.get(), l);
        engine->VarTrain(1);
        // This assignment shares templ's pixels, so both marks below land in templ too. They must
        // come after VarTrain, which has then seen the unmarked picture.
        good = templ;
        good(cv::Rect(20, 20, 3, 3)).setTo(250);  // a defect of 9 pixels, below the minimum area
        good(cv::Rect(20, 195, 3, 3)).setTo(255);  // white area: 9
    }

    cv::Mat good;
};

TEST_F(JudgingOnStation, ManualDetectionLeavesOneRowPerJudgedRoi)
{
    cam->activeMask[1][4] = cv::Mat();  // in error: no row
    std::memcpy(cam->failImage, good.data, size_t(gImageLen));
    engine->Run(1);
    // Of eight ROIs, the ignore ROI 1 and the failing ROI 4 give no row. The assertion stops the
    // test before the loop could index past a shorter list.
    ASSERT_EQ(g_listParamROI.size(), 6);
    // The exact score is not fixed in advance: it is read back for the expected row, and only its
    // lower bound of 50 is checked.
    const int score = cam->roiValue[1][2];
    EXPECT_GE(score, 50);
    const QList<param_roi> expected{
        {3, 1, 0, ROI_FUNC_DEFECT, 9, 0, 50, 1},  // the minimum area is the limit; the row reports p3
        {3, 1, 2, ROI_FUNC_SIMILARITY, score, 50, -1, 1},
        {3, 1, 3, ROI_FUNC_SPOT, 0, 4, 100, 0},  // the first NG
        {3, 1, 5, ROI_FUNC_WHITE_AREA, 9, 0, 10, 0},
        {3, 1, 6, ROI_FUNC_DIRECTION, 0, 0, 0, 0},
        {3, 1, 7, ROI_FUNC_DISTANCE, 40, 0, 40, 0},
    };
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(g_listParamROI[i], expected[i]) << i;
    EXPECT_EQ(cam->resultOk, 0);
}

TEST_F(JudgingOnStation, OtherDetectionsLeaveNoRows)
{
    std::memcpy(cam->failImage, good.data, size_t(gImageLen));
    gpWin->manualTrigActive = 0;
    engine->Run(1);
    EXPECT_TRUE(g_listParamROI.isEmpty());
    // With the trigger back on, cntNet is the only setting left that can suppress the rows.
    gpWin->manualTrigActive = 1;
    record->cntNet = 0;
    engine->Run(1);
    EXPECT_TRUE(g_listParamROI.isEmpty());
}

TEST_F(JudgingOnStation, ErrorsGoToTheOperationRecords)
{
    // The mask is 5x5 while ROI 4 covers 60x60 pixels (110 to 169 each way).
    cam->activeMask[1][4] = cv::Mat(5, 5, CV_8UC1, cv::Scalar(255));
    std::memcpy(cam->failImage, good.data, size_t(gImageLen));
    engine->Run(1);
    EXPECT_EQ(cam->resultOk, 0);
    const QStringList r = remarks();
    ASSERT_FALSE(r.isEmpty());
    EXPECT_EQ(r.last(), "REG RUN ERROR = 3, 1, -1");
}

}  // namespace
