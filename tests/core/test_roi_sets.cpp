// ROI parameter sets: the stored row formats, the round trip through a PARAM.db table, loading of
// damaged rows, saving (updates, inserts, deletes) and the masks handed to the owning camera view.
#include "core/cammersingleton.h"
#include "core/factorydb.h"
#include "core/messagetable.h"
#include "support/imagegeometry.h"
#include "tests/testsupport.h"
#include "view/cammerwidget.h"
#include "widgets/dialogseam.h"
#include "widgets/warnbox.h"

#include <QFile>
#include <QMap>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <cstring>
#include <functional>
#include <memory>

namespace {

using Rows = QMap<QString, QString>;

// Each test works on its own PARAM_<test name>.db in the working directory, opened under the
// connection name "dbIn". Load gets a query on that connection as an argument, while
// SaveDatatoFile takes none, yet its rows are expected in the same file, so the connection must be
// open under this name before either runs.
class RoiSets : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The image size is global state that other tests share, so it is kept here and put back
        // in TearDown. At 1280 x 1024 the largest valid coordinates are 1279 and 1023, the limits
        // that the clamping cases expect.
        savedW_ = gImageW;
        savedH_ = gImageH;
        gImageW = 1280;
        gImageH = 1024;
        // The box is created once and stays for later tests; TearDown does not delete it.
        if (!gpWarnBox)
            gpWarnBox = new WarnBox;
        // With an automatic answer a warning returns without a person at the screen. Its text
        // lands in answered(), which must start empty because the tests count the entries.
        dialogseam::setAutoAnswer(dialogseam::Answer::Yes);
        dialogseam::answered().clear();
        // Naming the file after the running test keeps the tests apart. TearDown leaves the file
        // on disk, so a copy from an earlier run has to go before the factory tables are made.
        file_ = QStringLiteral("PARAM_%1.db").arg(::testing::UnitTest::GetInstance()->current_test_info()->name());
        QFile::remove(file_);
        // The delivered PARAM.db: parameter rows and the eight empty camera tables.
        ASSERT_TRUE(factorydb::MakeParamDb(file_));
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("dbIn"));
        db.setDatabaseName(file_);
        ASSERT_TRUE(db.open());
    }
    void TearDown() override
    {
        // The argument false fetches the connection without opening it. The temporary handle is
        // gone at the end of the statement, which matters because removeDatabase on the next line
        // expects that no handle is still in use.
        QSqlDatabase::database(QStringLiteral("dbIn"), false).close();
        QSqlDatabase::removeDatabase(QStringLiteral("dbIn"));
        dialogseam::setAutoAnswer(dialogseam::Answer::None);
        gImageW = savedW_;
        gImageH = savedH_;
    }

    static QSqlDatabase db() { return QSqlDatabase::database(QStringLiteral("dbIn")); }

    // Writes the rows as given, with no check of their format, so damaged values can be planted. A
    // table name cannot be bound as a parameter and is therefore put into the text, while key and
    // value are bound. A failed ASSERT leaves only this helper; the calling test runs on.
    static void put(const QString& table, const Rows& rows)
    {
        QSqlQuery q(db());
        for (auto it = rows.begin(); it != rows.end(); ++it) {
            q.prepare(QStringLiteral("INSERT OR REPLACE INTO %1 (name, value) VALUES (?, ?)").arg(table));
            q.addBindValue(it.key());
            q.addBindValue(it.value());
            ASSERT_TRUE(q.exec()) << it.key().toStdString();
        }
    }
    // Reads the whole table into a map sorted by name. A failed query also gives an empty map, so
    // an empty result alone does not prove that the table exists.
    static Rows rows(const QString& table)
    {
        Rows out;
        QSqlQuery q(db());
        if (q.exec(QStringLiteral("SELECT name, value FROM %1").arg(table)))
            while (q.next())
                out.insert(q.value(0).toString(), q.value(1).toString());
        return out;
    }
    // Builds a set for the camera and fills it from the open database. The masks argument points
    // to rows of ROI_MAX images, which is what an array declared as masks[ROI_DETECTS][ROI_MAX]
    // turns into when passed; it stays null where a test needs no masks.
    static std::unique_ptr<CammerSingleton> loaded(int camera, cv::Mat (*masks)[ROI_MAX] = nullptr)
    {
        auto set = std::make_unique<CammerSingleton>(camera);
        QSqlQuery q(db());
        set->Load(q, masks);
        return set;
    }
    // What the sqlite3 command-line tool prints for one query on the file.
    QString sqlite3(const QString& sql) const
    {
        // A separate process reads the file, so the test sees what has reached the disk and not
        // just what the program's own connection reports. The trimming also removes blanks at the
        // end of a value, which is why callers put brackets around it.
        QProcess p;
        p.start(QStringLiteral("sqlite3"), {file_, sql});
        if (!p.waitForFinished(10000))
            return QStringLiteral("<sqlite3 did not finish>");
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }

    QString file_;
    int savedW_ = 0, savedH_ = 0;
};

// Compares the full memory of both objects, padding included. That works only because a new set is
// zero in every byte except its camera number, as the first test below checks; a member holding a
// pointer to its own data would break it.
bool sameBytes(const CammerSingleton& a, const CammerSingleton& b)
{
    return std::memcmp(&a, &b, sizeof(CammerSingleton)) == 0;
}

}  // namespace

TEST_F(RoiSets, NewSetIsAllZeroAndRowNamesFollowTheTableFormat)
{
    auto set = std::make_unique<CammerSingleton>(5);
    auto zero = std::make_unique<CammerSingleton>(5);
    // Clearing the raw memory also clears the padding between fields, which assigning the fields
    // one by one would not guarantee. The camera number is then the only thing that is not zero.
    std::memset(static_cast<void*>(zero.get()), 0, sizeof(CammerSingleton));
    zero->camera = 5;
    EXPECT_TRUE(sameBytes(*set, *zero));
    EXPECT_EQ(set->TableName(), "cammer5");
    EXPECT_EQ(CammerSingleton::DetectRowName(7), "detect7");
    EXPECT_EQ(CammerSingleton::RoiRowName(0, 12), "ROI0-12");
}

TEST_F(RoiSets, SaveThenLoadGivesTheSameBytesAndTheStoredRowsMatchTheFormat)
{
    if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty())
        GTEST_SKIP() << "no sqlite3 command-line tool";
    auto a = std::make_unique<CammerSingleton>(2);
    // Detection 0: the default ROI, a defect ring, a triangular ignore area, an unknown shape.
    a->roiCount[0] = 4;
    // Everything set by hand from here on is later compared byte for byte with a loaded set.
    // Values that loading derives from a row must therefore be filled in as well, not just the
    // ones that are stored.
    a->SetDefaultRoi(0, 0);
    a->roiPara1[0][1] = 3, a->roiPara2[0][1] = 25, a->roiPara3[0][1] = 100;
    a->roiFunc[0][1] = ROI_FUNC_DEFECT;
    a->roiShape[0][1] = ROI_SHAPE_CIRCLE;
    a->roiCircle[0][1] = Circle(320, 240, 100, 30);
    // The stored row holds only centre and radii. These two calls bring the rest of the circle to
    // the state that loading leaves, otherwise the comparison of bytes would fail.
    a->roiCircle[0][1].UpdateRect();
    a->roiCircle[0][1].setImageRect();
    a->roiOutN[1] = 1;
    const QPoint tri[] = {{10, 10}, {200, 10}, {100, 150}};
    a->roiPara1[0][2] = 3, a->roiPara2[0][2] = 25, a->roiPara3[0][2] = 100;
    a->roiFunc[0][2] = ROI_FUNC_IGNORE;
    a->roiShape[0][2] = ROI_SHAPE_POLYGON;
    a->roiPolygon[0][2] = RePolygon(3, tri);
    a->roiPolygon[0][2].setImageRect();
    // The negative and the large parameter show that these numbers pass through saving and loading
    // without being limited. Shape 9 matches none of the shape constants used here.
    a->roiPara1[0][3] = -7, a->roiPara2[0][3] = 12800, a->roiPara3[0][3] = 500;
    a->roiFunc[0][3] = ROI_FUNC_SPOT;
    a->roiShape[0][3] = 9;
    // The output is indexed by the ROI number alone, so all detections share one entry per ROI
    // number. ROI 0 is used by detections 0 and 3 here, and both leave its output at 0.
    a->roiOutN[3] = 3;
    // Detection 3: one rectangle, cavity boxes 1 and 3 ticked.
    a->roiCount[3] = 1;
    // A ticked box holds 2, not 1. The eight flags follow the count in the detect row, so this
    // detection is stored as "1 2 0 2 0 0 0 0 0".
    a->cavityFlags[3][0] = 2;
    a->cavityFlags[3][2] = 2;
    a->roiPara1[3][0] = 5, a->roiPara2[3][0] = 128, a->roiPara3[3][0] = 1;
    a->roiFunc[3][0] = ROI_FUNC_WHITE_COUNT;
    a->roiShape[3][0] = ROI_SHAPE_RECT;
    a->roiRect[3][0] = ClustomRect(0, 1, 1279, 1023);
    a->roiRect[3][0].setImageRect();

    // The loader makes the detect rows; saving only updates them.
    loaded(2);
    a->SaveDatatoFile();

    cv::Mat masks[ROI_DETECTS][ROI_MAX];
    auto b = loaded(2, masks);
    EXPECT_TRUE(sameBytes(*a, *b));

    // The brackets are added inside the query, so a blank at the end of a stored value survives
    // the trimming in sqlite3() and becomes part of the comparison.
    auto value = [&](const QString& name) {
        return sqlite3(QStringLiteral("SELECT '[' || value || ']' FROM cammer2 WHERE name = '%1'").arg(name));
    };
    // A row starts with the three parameters, the function, the shape and the output. For a
    // rectangle a 0 follows, then left, top, right and bottom: 3 25 100, function 0, shape 1,
    // output 0, 0, and 50 50 100 100.
    EXPECT_EQ(value("ROI0-0"), "[3 25 100 0 1 0 0 50 50 100 100]");
    // Both radii share one number, the inner one in the upper 16 bits and the outer one in the
    // lower: 30 * 65536 + 100 = 1966180.
    EXPECT_EQ(value("ROI0-1"), QStringLiteral("[3 25 100 0 4 1 0 320 240 %1]").arg(30 * 65536 + 100));
    // For a polygon the seventh number is the count of points, here 3, followed by x and y of each
    // point. The blank after the last coordinate belongs to the format.
    EXPECT_EQ(value("ROI0-2"), "[3 25 100 2 2 0 3 10 10 200 10 100 150 ]");
    // An unknown shape has no geometry to store, so the row ends after the output, with its blank.
    EXPECT_EQ(value("ROI0-3"), "[-7 12800 500 1 9 3 ]");
    EXPECT_EQ(value("ROI3-0"), "[5 128 1 7 1 0 0 0 1 1279 1023]");
    EXPECT_EQ(value("detect0"), "[4 0 0 0 0 0 0 0 0]");
    EXPECT_EQ(value("detect3"), "[1 2 0 2 0 0 0 0 0]");
    EXPECT_EQ(value("detect7"), "[0 0 0 0 0 0 0 0 0]");
    // Eight detect rows, four ROI rows of detection 0 and one of detection 3 make 13.
    EXPECT_EQ(sqlite3("SELECT count(*) FROM cammer2"), "13");

    // Masks of every shape, exactly the box's size, 255 inside.
    ASSERT_EQ(masks[0][0].size(), cv::Size(51, 51));
    EXPECT_EQ(cv::countNonZero(masks[0][0]), 51 * 51);
    // The box of a circle includes its centre line, so radius 100 gives 2 * 100 + 1 = 201 pixels.
    // Mask positions count from the corner of the box, which puts the centre at (100, 100).
    ASSERT_EQ(masks[0][1].size(), cv::Size(201, 201));
    EXPECT_EQ(masks[0][1].at<uchar>(100, 100), 0);    // inside the inner radius
    // at() takes the row first. This pixel lies 40 to the right of the centre, between the radii
    // 30 and 100.
    EXPECT_EQ(masks[0][1].at<uchar>(100, 140), 255);  // on the ring
    EXPECT_EQ(masks[0][1].at<uchar>(0, 0), 0);        // outside the outer radius
    // The triangle spans x from 10 to 200 and y from 10 to 150, both ends included, which gives
    // 191 x 141.
    ASSERT_EQ(masks[0][2].size(), cv::Size(191, 141));
    // Row 20, column 95 is image point (105, 30), well inside the triangle. Row 130, column 5 is
    // (15, 140), beside its lower tip but still within the box.
    EXPECT_EQ(masks[0][2].at<uchar>(20, 95), 255);
    EXPECT_EQ(masks[0][2].at<uchar>(130, 5), 0);
    EXPECT_TRUE(masks[0][3].empty());  // unknown shape: no mask
    // The rectangle starts at y = 1 and ends at 1023, hence 1023 rows and not 1024.
    EXPECT_EQ(masks[3][0].size(), cv::Size(1280, 1023));
    // Counting both values against the total proves that no grey pixels appear, such as smoothed
    // edges would leave.
    for (const cv::Mat& m : {masks[0][0], masks[0][1], masks[0][2], masks[3][0]})
        EXPECT_EQ(cv::countNonZero(m == 255) + cv::countNonZero(m == 0), m.rows * m.cols);
}

TEST_F(RoiSets, LoadingDamagedRows)
{
    // One damaged table with the checks for it. The field warnings is the exact number of messages
    // that loading may raise; it is 0 unless a case says otherwise.
    struct Case {
        const char* what;
        Rows rows;
        std::function<void(const CammerSingleton&, cv::Mat (*)[ROI_MAX])> check;
        int warnings = 0;
    };
    const Rows detect0 = {{"detect0", "1 0 0 0 0 0 0 0 0"}};
    // Adds rows to a detection 0 that announces one ROI. A key given twice takes the value from
    // the added rows.
    auto with = [&](Rows more) {
        Rows r = detect0;
        for (auto it = more.begin(); it != more.end(); ++it)
            r.insert(it.key(), it.value());
        return r;
    };
    // Checks every value of the default ROI, so nothing from a refused row may remain. The polygon
    // cases carry function 2 and output 3, and both must have given way to ROI_FUNC_DEFECT and 0.
    // The mask must fit the default box from 50 to 100.
    auto isDefault = [](const CammerSingleton& s, cv::Mat (*m)[ROI_MAX], int d, int r) {
        EXPECT_EQ(s.roiPara1[d][r], 3);
        EXPECT_EQ(s.roiPara2[d][r], 25);
        EXPECT_EQ(s.roiPara3[d][r], 100);
        EXPECT_EQ(s.roiFunc[d][r], ROI_FUNC_DEFECT);
        EXPECT_EQ(s.roiShape[d][r], ROI_SHAPE_RECT);
        EXPECT_EQ(s.roiOutN[r], 0);
        EXPECT_EQ(s.roiRect[d][r].toQRect(), QRect(QPoint(50, 50), QPoint(100, 100)));
        EXPECT_EQ(m[d][r].size(), cv::Size(51, 51));
    };
    const Case cases[] = {
        {"missing detect rows: count 0", {},
         [](const CammerSingleton& s, cv::Mat(*)[ROI_MAX]) {
             for (int d = 0; d < ROI_DETECTS; ++d)
                 EXPECT_EQ(s.roiCount[d], 0);
         }},
        {"count above 50: the warning, then 0", {{"detect2", "51 2 2 0 0 0 0 0 0"}, {"ROI2-0", "3 25 100 0 1 0 0 1 1 9 9"}},
         [](const CammerSingleton& s, cv::Mat (*m)[ROI_MAX]) {
             // A refused count does not discard the rest of the detect row: the flags after it are
             // still read. The ROI row that exists for this detection is left alone and gives no
             // mask.
             EXPECT_EQ(s.roiCount[2], 0);
             EXPECT_EQ(s.cavityFlags[2][0], 2);
             EXPECT_TRUE(m[2][0].empty());
         },
         1},
        {"negative count: the warning, then 0", {{"detect1", "-1"}},
         [](const CammerSingleton& s, cv::Mat(*)[ROI_MAX]) { EXPECT_EQ(s.roiCount[1], 0); }, 1},
        {"missing ROI row: the default ROI", {{"detect0", "2"}, {"ROI0-0", "5 6 7 4 1 2 0 10 10 20 20"}},
         [&](const CammerSingleton& s, cv::Mat (*m)[ROI_MAX]) {
             // Only the ROI without a row falls back to the default; its neighbour keeps what its
             // own row says.
             EXPECT_EQ(s.roiFunc[0][0], ROI_FUNC_BLACK_AREA);
             EXPECT_EQ(s.roiOutN[0], 2);
             isDefault(s, m, 0, 1);
         }},
        {"polygon with no point: the default ROI", with({{"ROI0-0", "9 9 9 2 2 3 0 "}}),
         [&](const CammerSingleton& s, cv::Mat (*m)[ROI_MAX]) { isDefault(s, m, 0, 0); }},
        {"polygon with 8097 points: the default ROI", with({{"ROI0-0", "9 9 9 2 2 3 8097 1 1 2 2 3 3 "}}),
         [&](const CammerSingleton& s, cv::Mat (*m)[ROI_MAX]) { isDefault(s, m, 0, 0); }},
        {"output out of range: 0", {{"detect0", "2"}, {"ROI0-0", "3 25 100 0 1 7 0 1 1 5 5"}, {"ROI0-1", "3 25 100 0 1 -1 0 1 1 5 5"}},
         [](const CammerSingleton& s, cv::Mat(*)[ROI_MAX]) {
             // Neither 7 nor -1 is cut to the nearest valid output; both become 0.
             EXPECT_EQ(s.roiOutN[0], 0);
             EXPECT_EQ(s.roiOutN[1], 0);
         }},
        {"coordinates outside the image: clamped", {{"detect0", "3"},
                                                    {"ROI0-0", "3 25 100 0 1 0 0 5000 -20 100 99999"},
                                                    {"ROI0-1", "3 25 100 0 4 0 0 -5 2000 10"},
                                                    {"ROI0-2", "3 25 100 0 2 0 2 -1 -1 4000 4000 "}},
         [](const CammerSingleton& s, cv::Mat (*m)[ROI_MAX]) {
             // Each coordinate is limited first and the corners are then put in order: x 5000
             // becomes 1279 and swaps with 100, while y runs from -20 to 99999 and becomes 0 to
             // 1023. The mask is 1279 - 100 + 1 = 1180 wide.
             EXPECT_EQ(s.roiRect[0][0].toQRect(), QRect(QPoint(100, 0), QPoint(1279, 1023)));
             EXPECT_EQ(m[0][0].size(), cv::Size(1180, 1024));
             EXPECT_EQ(s.roiCircle[0][1].cx, 0);
             EXPECT_EQ(s.roiCircle[0][1].cy, 1023);
             // The centre moves to (0, 1023) and the radius stays 10. Of the 21 x 21 box only x 0
             // to 10 and y 1013 to 1023 lie in the image, so 11 x 11 remain.
             EXPECT_EQ(m[0][1].size(), cv::Size(11, 11));
             EXPECT_EQ(s.roiPolygon[0][2].points[0], QPoint(0, 0));
             EXPECT_EQ(s.roiPolygon[0][2].points[1], QPoint(1279, 1023));
         }},
        {"damaged circle radii: the box stays the image", with({{"ROI0-0", "3 25 100 0 4 0 0 640 512 4294967295"}}),
         [](const CammerSingleton& s, cv::Mat (*m)[ROI_MAX]) {
             // 4294967295 has all 32 bits set, so each half reads as 65535. The number does not
             // fit a signed 32-bit integer. The radii are kept as read; only the box is cut to the
             // image.
             EXPECT_EQ(s.roiCircle[0][0].r1, 65535);
             EXPECT_EQ(s.roiCircle[0][0].r2, 65535);
             const ImageBox b = s.roiCircle[0][0].imageBox;
             EXPECT_EQ(QRect(b.x1, b.y1, b.width(), b.height()), QRect(0, 0, 1280, 1024));
             EXPECT_EQ(m[0][0].size(), cv::Size(1280, 1024));
         }},
        {"packed radii", with({{"ROI0-0", "3 25 100 0 4 1 0 320 240 1966180"}}),
         [](const CammerSingleton& s, cv::Mat(*)[ROI_MAX]) {
             // 1966180 divided by 65536 is 30 with 100 left over, the reverse of the packing
             // checked in the save test.
             EXPECT_EQ(s.roiCircle[0][0].r1, 100);
             EXPECT_EQ(s.roiCircle[0][0].r2, 30);
             EXPECT_EQ(s.roiOutN[0], 1);
         }},
        {"row cut short after the function: no shape, no mask", with({{"ROI0-0", "4 30 200 6"}}),
         [](const CammerSingleton& s, cv::Mat (*m)[ROI_MAX]) {
             EXPECT_EQ(s.roiFunc[0][0], ROI_FUNC_SIMILARITY);
             EXPECT_EQ(s.roiPara3[0][0], 200);
             // Shape and output are absent from the row and end up as 0. Since 0 is no drawable
             // shape, no mask is made.
             EXPECT_EQ(s.roiShape[0][0], 0);
             EXPECT_EQ(s.roiOutN[0], 0);
             EXPECT_TRUE(m[0][0].empty());
         }},
        {"words that are not numbers read as 0", with({{"ROI0-0", "x 25 1e3 0 1 0 0 10 ten 20 20"}}),
         [](const CammerSingleton& s, cv::Mat(*)[ROI_MAX]) {
             // A word that is no integer counts as 0 but keeps its place, so the numbers after it
             // do not shift: "10 ten 20 20" gives left 10, top 0, right 20, bottom 20. The text
             // 1e3 is refused too, although it would be valid as a floating-point number.
             EXPECT_EQ(s.roiPara1[0][0], 0);
             EXPECT_EQ(s.roiPara3[0][0], 0);
             EXPECT_EQ(s.roiRect[0][0].toQRect(), QRect(QPoint(10, 0), QPoint(20, 20)));
         }},
        {"the highest detection decides a ROI's output", {{"detect0", "5"}, {"detect5", "5"},
                                                          {"ROI0-4", "3 25 100 0 1 1 0 1 1 5 5"},
                                                          {"ROI5-4", "3 25 100 0 1 3 0 1 1 5 5"}},
         [](const CammerSingleton& s, cv::Mat(*)[ROI_MAX]) { EXPECT_EQ(s.roiOutN[4], 3); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one table within a single test, so rows of the previous case, and the
        // detect rows that loading added, must go first.
        QSqlQuery(db()).exec(QStringLiteral("DELETE FROM cammer0"));
        put(QStringLiteral("cammer0"), c.rows);
        dialogseam::answered().clear();
        cv::Mat masks[ROI_DETECTS][ROI_MAX];
        auto set = loaded(0, masks);
        c.check(*set, masks);
        // Stops the test at a wrong number of messages, which also catches a warning raised by a
        // case that should load quietly.
        ASSERT_EQ(dialogseam::answered().size(), c.warnings);
        for (const QString& w : dialogseam::answered())
            EXPECT_EQ(w, gaLanStr[0][gLan]);
        // Every detect row exists afterwards; the missing ones hold "0".
        const Rows after = rows(QStringLiteral("cammer0"));
        for (int d = 0; d < ROI_DETECTS; ++d) {
            const QString name = CammerSingleton::DetectRowName(d);
            ASSERT_TRUE(after.contains(name)) << name.toStdString();
            // Rows supplied by the case are not compared here. For the others the "0" shows that
            // loading itself writes to the table, which saving relies on since it only updates
            // detect rows.
            if (!c.rows.contains(name)) {
                EXPECT_EQ(after.value(name), "0") << name.toStdString();
            }
        }
    }
}

TEST_F(RoiSets, SavingUpdatesInsertsAndDeletesRows)
{
    // Detection 2 announces 51 ROIs and is refused on loading, so its rows 0 and 49 both lie
    // beyond the new count of 0. Index 49 is the last one possible with a limit of 50 and shows
    // that the deletion reaches the end. The row "other" fits neither name format.
    put(QStringLiteral("cammer1"), {{"detect0", "5 0 0 0 0 0 0 0 0"},
                                    {"detect2", "51 0 0 0 0 0 0 0 0"},
                                    {"ROI0-0", "3 25 100 0 1 0 0 1 1 9 9"},
                                    {"ROI0-1", "3 25 100 0 1 0 0 1 1 9 9"},
                                    {"ROI0-2", "3 25 100 0 1 0 0 1 1 9 9"},
                                    {"ROI0-3", "3 25 100 0 1 0 0 1 1 9 9"},
                                    {"ROI0-4", "3 25 100 0 1 0 0 1 1 9 9"},
                                    {"ROI2-0", "3 25 100 0 1 0 0 1 1 9 9"},
                                    {"ROI2-49", "3 25 100 0 1 0 0 1 1 9 9"},
                                    {"other", "kept"}});
    auto set = loaded(1);
    EXPECT_EQ(dialogseam::answered().size(), 1);
    EXPECT_EQ(set->roiCount[2], 0);
    // The last two of five ROIs deleted, the first one moved; detection 6 gets a new ROI.
    set->roiCount[0] = 3;
    set->roiRect[0][0] = ClustomRect(2, 3, 40, 50);
    set->roiCount[6] = 1;
    set->SetDefaultRoi(6, 0);
    set->SaveDatatoFile();

    const Rows after = rows(QStringLiteral("cammer1"));
    EXPECT_EQ(after.value("ROI0-0"), "3 25 100 0 1 0 0 2 3 40 50");
    EXPECT_TRUE(after.contains("ROI0-2"));
    // With a count of 3, the indexes 0 to 2 stay and the rows from 3 upwards are removed.
    EXPECT_FALSE(after.contains("ROI0-3"));
    EXPECT_FALSE(after.contains("ROI0-4"));
    EXPECT_FALSE(after.contains("ROI2-0"));
    EXPECT_FALSE(after.contains("ROI2-49"));
    EXPECT_EQ(after.value("detect0"), "3 0 0 0 0 0 0 0 0");
    EXPECT_EQ(after.value("detect2"), "0 0 0 0 0 0 0 0 0");
    EXPECT_EQ(after.value("ROI6-0"), "3 25 100 0 1 0 0 50 50 100 100");
    EXPECT_EQ(after.value("other"), "kept");
    // Eight detect rows, three ROIs of detection 0, one of detection 6 and the foreign row.
    EXPECT_EQ(after.size(), 8 + 3 + 1 + 1);
}

TEST_F(RoiSets, CameraWithoutItsTableLoadsEmptyAndSavesNothing)
{
    ASSERT_TRUE(QSqlQuery(db()).exec(QStringLiteral("DROP TABLE cammer3")));
    cv::Mat masks[ROI_DETECTS][ROI_MAX];
    auto set = loaded(3, masks);
    for (int d = 0; d < ROI_DETECTS; ++d)
        EXPECT_EQ(set->roiCount[d], 0);
    EXPECT_TRUE(dialogseam::answered().isEmpty());
    // The set must hold something to save, otherwise a missing table afterwards would prove
    // nothing.
    set->roiCount[0] = 1;
    set->SetDefaultRoi(0, 0);
    set->SaveDatatoFile();
    EXPECT_FALSE(db().tables().contains(QStringLiteral("cammer3")));
    // The neighbouring table is checked too, so the rows have not gone to another camera by
    // mistake.
    EXPECT_TRUE(rows(QStringLiteral("cammer2")).isEmpty());
}

TEST_F(RoiSets, CameraViewLoadsItsSetInUseAndHoldsTheMasks)
{
    // A rectangle, a ring and an L-shaped polygon of known pixel counts.
    put(QStringLiteral("cammer0"), {{"detect1", "3 0 2 0 0 0 0 0 0"},
                                    {"ROI1-0", "3 25 100 0 1 0 0 100 200 109 204"},
                                    {"ROI1-1", "3 25 100 0 4 2 0 600 500 " + QString::number(5 * 65536 + 10)},
                                    {"ROI1-2", "3 25 100 2 2 0 6 0 0 9 0 9 4 4 4 4 9 0 9 "}});
    CammerWidget view(nullptr, 0);  // slot 0 is always built completely
    ASSERT_TRUE(view.IsComplete());
    ASSERT_NE(view.activeSet, nullptr);
    ASSERT_NE(view.editSet, nullptr);
    EXPECT_EQ(view.activeSet->roiCount[1], 3);
    EXPECT_EQ(view.activeSet->cavityFlags[1][1], 2);
    // The rectangle covers 10 x 5 = 50 pixels. For the ring, 317 pixels lie within distance 10 of
    // the centre and 69 lie closer than 5, so those at exactly 5 still belong to the ring. The L
    // is a bar of 10 x 5 with a foot of 5 x 5 below it, together 75. Edges count as inside
    // throughout.
    struct {
        cv::Size size;
        int inside;
    } expected[] = {{{10, 5}, 50}, {{21, 21}, 317 - 69}, {{10, 10}, 75}};
    for (int r = 0; r < 3; ++r) {
        const cv::Mat& m = view.activeMask[1][r];
        EXPECT_EQ(m.type(), CV_8UC1) << r;
        EXPECT_EQ(m.size(), expected[r].size) << r;
        EXPECT_EQ(cv::countNonZero(m), expected[r].inside) << r;
        EXPECT_EQ(cv::countNonZero(m == 255) + cv::countNonZero(m == 0), m.rows * m.cols) << r;
    }
    // The editing copy is made empty, not loaded.
    auto empty = std::make_unique<CammerSingleton>(0);
    EXPECT_TRUE(sameBytes(*view.editSet, *empty));
    EXPECT_TRUE(view.editMask[1][0].empty());

    // A slot whose camera did not open stops before its sets, until the station completes it.
    CammerWidget other(nullptr, 3);
    EXPECT_FALSE(other.IsComplete());
    EXPECT_EQ(other.activeSet, nullptr);
    EXPECT_EQ(other.cameraGroup, 1);
    other.BuildComplete();
    ASSERT_NE(other.activeSet, nullptr);
    EXPECT_EQ(other.activeSet->camera, 3);
    // A second call must find the set already there; making another would leave users of the first
    // pointer with an outdated one.
    CammerSingleton* first = other.activeSet;
    other.BuildComplete();
    EXPECT_EQ(other.activeSet, first);
}
