// The statistics store: counting into ResStatistics.db, the shift and aggregate figures, the day
// roll-over at 08:00 (and across summer-time changes), archives that are merged and never
// overwritten, damaged files, and counting from two threads at once.
#include "tests/statistics/statfixture.h"

#include "core/messagetable.h"
#include "core/mojuwizard.h"
#include "core/wizardpara.h"
#include "tests/testsupport.h"
#include "platform/commandrunner.h"
#include "statistics/statisticsfiles.h"
#include "widgets/dialogseam.h"
#include "widgets/warnbox.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <atomic>
#include <thread>

using namespace stattest;

namespace {

// Builds the text a row should hold, so expectations name just the hours that matter. The index is
// the clock hour, not a position within a shift, and must be 0 to 23 as it goes unchecked into the
// array. An hour given twice keeps its last value.
QString Hours(std::initializer_list<std::pair<int, int>> set)
{
    std::array<int, 24> h{};
    for (auto [hour, v] : set)
        h[size_t(hour)] = v;
    return ResStatisticsParam::ValueText(h);
}

// The argument goes into the file name as it stands, so a name with a suffix such as
// "2024-03-04_1" works too.
QString Archive(const char* day) { return statfiles::ArchivedDayFile(QString::fromLatin1(day)); }

// Reads from the working directory. A file that cannot be opened gives a null string, so a
// comparison with a day start then fails as an ordinary mismatch.
QString RestimeText()
{
    QFile f(QStringLiteral("restime.txt"));
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
}

class Store : public StatTest {};

}  // namespace

TEST_F(Store, ACountReachesItsRowAndTheAggregateRowsOnly)
{
    // Index 8 stands for the sum over cameras or over detections. One OK count for camera 1,
    // detection 0 therefore shows in four rows: its own, C1_D8, C8_D0 and C8_D8.
    ResStatisticsParam* store = makeStore();
    store->Add(10, true, 1, 0);

    const QString one = Hours({{10, 1}});
    const QString none = Hours({});
    // Pins the stored format itself: 24 numbers, each followed by a space, the last one too.
    // Without this line the helper and the store could change together unnoticed.
    EXPECT_EQ(one, QStringLiteral("0 0 0 0 0 0 0 0 0 0 1 0 0 0 0 0 0 0 0 0 0 0 0 0 "));
    for (const char* row : {"C1_D0", "C1_D8", "C8_D0", "C8_D8"})
        EXPECT_EQ(rowText(QStringLiteral("ResStatistics.db"), QLatin1String(row)), qMakePair(one, none)) << row;
    for (const char* row : {"C0_D0", "C0_D8", "C1_D1", "C8_D1"})
        EXPECT_EQ(rowText(QStringLiteral("ResStatistics.db"), QLatin1String(row)), qMakePair(none, none)) << row;
}

TEST_F(Store, ASaveWritesTheRowsOfTheCamerasAndDetectionsInUseOnly)
{
    // Set before the store is made, so that camera 0 is the one camera in use and the rows of
    // cameras 1 to 7 must keep their mark.
    numCamera = 1;
    // Every row marked with a text that no save writes, so the rows a save leaves alone keep it.
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("mark"));
        db.setDatabaseName(QStringLiteral("ResStatistics.db"));
        // QFile::copy refuses to overwrite, so this also checks that the template exists and that
        // no current day file is there yet.
        ASSERT_TRUE(QFile::copy(QStringLiteral("ResStatisticsNULL.db"), QStringLiteral("ResStatistics.db")));
        ASSERT_TRUE(db.open());
        ASSERT_TRUE(QSqlQuery(db).exec(QStringLiteral("update resstatistics set value1 = '7'")));
    }
    // The inner block has destroyed the QSqlDatabase by now. Qt warns that a connection is still
    // in use if it is removed while a handle to it lives.
    QSqlDatabase::removeDatabase(QStringLiteral("mark"));
    ResStatisticsParam* store = makeStore();
    ASSERT_TRUE(store->save());

    QStringList written;
    for (int k = 0; k <= 8; ++k)
        for (int d = 0; d <= 8; ++d) {
            const QString name = QStringLiteral("C%1_D%2").arg(k).arg(d);
            // The mark "7" reads as 7 in hour 0 and nothing elsewhere. A saved row gets the full
            // 24-number text, so even an unchanged count differs from the bare mark and shows that
            // the row was written.
            if (rowText(QStringLiteral("ResStatistics.db"), name).first != QStringLiteral("7"))
                written << name;
        }
    EXPECT_EQ(written.join(' ').toStdString(), "C0_D0 C0_D1 C0_D8 C8_D0 C8_D1 C8_D8");
    // Rows C0_D0 and C0_D1 each load as 7 in hour 0, so the grand total is 7 + 7 = 14. Had the
    // marked aggregate been kept or added in, it would be 7 or more than 14.
    EXPECT_EQ(rowText(QStringLiteral("ResStatistics.db"), QStringLiteral("C8_D8")).first, Hours({{0, 14}}))
        << "the aggregates are rebuilt from the rows in use";
}

TEST_F(Store, ShiftsHoursAndAggregatesOfTheShownRecord)
{
    ResStatisticsParam* store = makeStore();
    // Hour h of camera 0, detection 1 holds h + 1 OK counts; camera 1 adds NG counts.
    const QDate day = Day("2024-03-04");
    for (int h = 0; h < 24; ++h) {
        // Hours 0 to 7 belong to the next calendar date. The loop thus starts at 00:30 on 03-05
        // and later steps back to 08:30 on 03-04, yet stays inside one statistics day and causes
        // no roll-over.
        const QDateTime at = At(h < 8 ? day.addDays(1) : day, h, 30);
        for (int n = 0; n <= h; ++n)
            store->AddAt(at, true, 0, 1);
        // One NG count an hour, on detection 0 in even hours and detection 1 in odd ones: 24 in
        // all, 12 for each detection.
        store->AddAt(at, false, 1, h % 2);
    }
    // getRes and getCount read the shown record, not the live counts, so the copy has to be taken
    // after the last count.
    store->setFindCount();

    // The night list runs in shift order, from 20:00 over midnight: hours 20 to 23 hold 21 to 24,
    // then hours 0 to 7 hold 1 to 8.
    EXPECT_EQ(store->getRes(ShiftType::Night, true, 0, 1), QList<int>({21, 22, 23, 24, 1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(store->getRes(ShiftType::Morning, true, 0, 1), QList<int>({9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}));
    // The list of the whole day starts at hour 0, which holds 1. In shift order it would start at
    // hour 8 with 9.
    EXPECT_EQ(store->getRes(ShiftType::Total, true, 8, 8).value(0), 1);
    // A shift value outside the enumeration gives an empty list, and a count of 0 in the table
    // below.
    EXPECT_EQ(store->getRes(ShiftType(7), true, 0, 1), QList<int>());

    struct Case {
        ShiftType shift;
        bool ok;
        int camera, detection, count;
    };
    // The OK counts sum to 1 + 2 + ... + 24 = 300, of which the morning hours hold 174, leaving
    // 126 for the night. The night NG count for detection 1 comes from the odd hours 21, 23, 1, 3,
    // 5 and 7, hence 6.
    const Case cases[] = {
        {ShiftType::Morning, true, 0, 1, 9 + 10 + 11 + 12 + 13 + 14 + 15 + 16 + 17 + 18 + 19 + 20},
        {ShiftType::Night, true, 0, 1, 300 - 174},
        {ShiftType::Total, true, 0, 8, 300},
        {ShiftType::Total, true, 8, 1, 300},
        {ShiftType::Total, false, 8, 8, 24},   // every NG of every camera and detection
        {ShiftType::Total, false, 1, 0, 12},
        {ShiftType::Night, false, 8, 1, 6},
        {ShiftType::Total, true, 1, 8, 0},
        {ShiftType(7), true, 0, 1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(store->getCount(c.shift, c.ok, c.camera, c.detection), c.count)
            << int(c.shift) << " " << c.ok << " camera " << c.camera << " detection " << c.detection;
}

TEST_F(Store, AStartLoadsTheDayAndValueTextsAreReadLeniently)
{
    QMap<QString, Row> rows;
    // Only the plain row gets a value; the aggregate rows are left without it. The 4 read back for
    // camera 8, detection 8 can then come only from a fresh sum.
    rows[QStringLiteral("C0_D0")].ok[9] = 4;
    writeDay(QStringLiteral("ResStatistics.db"), rows);
    {
        // Short, long and damaged value texts: missing hours and tokens that are not numbers count 0.
        ResStatisticsParam* store = makeStore();
        store->setFindCount();
        EXPECT_EQ(store->getCount(ShiftType::Total, true, 8, 8), 4) << "aggregates are recomputed on load";
    }
    // A damaged token still takes up its hour: "x" counts 0 in hour 2 and the 4 stays in hour 3
    // instead of moving up.
    EXPECT_EQ(ResStatisticsParam::ParseValue(QStringLiteral("1 2 x 4")),
              (std::array<int, 24>{1, 2, 0, 4}));
    std::array<int, 24> full;
    full.fill(5);
    // Of the 31 numbers the first 24 are used. The rest, including the final 9, are dropped and
    // not written past the array.
    EXPECT_EQ(ResStatisticsParam::ParseValue(QStringLiteral("5 ").repeated(30) + QStringLiteral("9")), full);
}

// The statistics day runs from 08:00 to 08:00: midnight changes nothing, 08:00 archives the day.
TEST_F(Store, TheDayRollsOverAtEightNotAtMidnight)
{
    const QDate day = Day("2024-03-04");
    // The clock is set before the store is made because the store settles its current day as it
    // starts.
    setNow(At(day, 9));
    ResStatisticsParam* store = makeStore();
    QSignalSpy dayChanged(store, &ResStatisticsParam::dayChanged);
    EXPECT_EQ(store->CurDate(), QStringLiteral("2024-03-04"));

    store->AddAt(At(day, 19, 59, 59), true, 0, 0);            // morning shift
    store->AddAt(At(day, 20), true, 0, 0);                    // night shift
    store->AddAt(At(day.addDays(1), 0, 0, 1), false, 0, 0);   // after midnight: still the same day
    store->AddAt(At(day.addDays(1), 7, 59, 59), false, 0, 0); // hour 7 of that day
    EXPECT_EQ(dayChanged.count(), 0);
    EXPECT_EQ(store->CurDate(), QStringLiteral("2024-03-04"));
    store->setFindCount();
    EXPECT_EQ(store->getCount(ShiftType::Morning, true, 0, 0), 1);
    EXPECT_EQ(store->getCount(ShiftType::Night, true, 0, 0), 1);
    EXPECT_EQ(store->getCount(ShiftType::Night, false, 0, 0), 2);
    EXPECT_FALSE(QFile::exists(Archive("2024-03-04")));

    // The count that first falls on the new day does the roll-over itself: the old day is
    // archived, the rows are cleared, and only then is this count entered, under hour 8 of 03-05.
    store->AddAt(At(day.addDays(1), 8), true, 1, 1);
    EXPECT_EQ(dayChanged.count(), 1);
    EXPECT_EQ(store->CurDate(), QStringLiteral("2024-03-05"));
    // restime.txt holds the start of the current day as decimal seconds since the epoch. A later
    // start reads it to learn which day the counts in ResStatistics.db belong to.
    EXPECT_EQ(QString::number(store->DayStart()), RestimeText());
    EXPECT_EQ(store->DayStart(), quint32(At(day.addDays(1), 8).toSecsSinceEpoch()));
    EXPECT_EQ(rowText(Archive("2024-03-04"), QStringLiteral("C0_D0")),
              qMakePair(Hours({{19, 1}, {20, 1}}), Hours({{0, 1}, {7, 1}})));
    EXPECT_EQ(rowText(QStringLiteral("ResStatistics.db"), QStringLiteral("C0_D0")), qMakePair(Hours({}), Hours({})));
    EXPECT_EQ(rowText(QStringLiteral("ResStatistics.db"), QStringLiteral("C1_D1")), qMakePair(Hours({{8, 1}}), Hours({})));
}

// The hour a picture was stored in and the day it counts for come from one reading of the clock.
TEST_F(Store, APictureOfTheLastHourCountedJustAfterEightStaysInTheEndingDay)
{
    const QDate day = Day("2024-03-04");
    setNow(At(day, 9));
    ResStatisticsParam* store = makeStore();
    setNow(At(day.addDays(1), 8, 0, 0));
    // The clock already says 08:00, but hour 7 can only belong to the day that is ending. Going by
    // the clock alone would roll over first and file the picture under hour 7 of 03-05, a time
    // still almost a day ahead.
    store->Add(7, true, 0, 0);  // stored at 07:59:59, counted now
    EXPECT_EQ(store->CurDate(), QStringLiteral("2024-03-04"));
    // With no hour given, hour and day both come from the clock, so this count goes to hour 8 and
    // rolls the day over.
    store->Add(true, 0, 0);
    EXPECT_EQ(store->CurDate(), QStringLiteral("2024-03-05"));
    EXPECT_EQ(rowText(Archive("2024-03-04"), QStringLiteral("C0_D0")).first, Hours({{7, 1}}));
    EXPECT_EQ(rowText(QStringLiteral("ResStatistics.db"), QStringLiteral("C0_D0")).first, Hours({{8, 1}}));
}

TEST_F(Store, TheDayAtStartComesFromRestimeOrFromTheClock)
{
    const QDate d = Day("2024-03-04");
    struct Case {
        const char* name;
        QByteArray restime;  // empty: no file
        QDateTime start;
        const char* archived;  // day archived at start, or nullptr
        const char* current;
    };
    // At 03:00 on 03-06 the statistics day is still 03-05, so the first case archives 03-04 and
    // goes on with 03-05. Without a readable restime.txt there is no telling which day the old
    // counts were from, so nothing is archived and the clock decides.
    const Case cases[] = {
        {"two days later at 03:00", QByteArray::number(At(d, 8).toSecsSinceEpoch()), At(d.addDays(2), 3), "2024-03-04",
         "2024-03-05"},
        {"no restime at 03:00", {}, At(d, 3), nullptr, "2024-03-03"},
        {"garbage in restime", "twelve o'clock", At(d, 9), nullptr, "2024-03-04"},
        {"same day", QByteArray::number(At(d, 8).toSecsSinceEpoch()), At(d.addDays(1), 7, 59), nullptr, "2024-03-04"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The store of the previous case goes before its files do. Day file, archives and
        // restime.txt are then cleared, so each case depends on its own restime text and clock
        // alone.
        dropStore();
        QFile::remove(QStringLiteral("ResStatistics.db"));
        QDir(QStringLiteral("ResStatistics")).removeRecursively();
        QFile::remove(QStringLiteral("restime.txt"));
        if (!c.restime.isEmpty()) {
            QFile f(QStringLiteral("restime.txt"));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.restime);
        }
        setNow(c.start);
        ResStatisticsParam* store = makeStore();
        EXPECT_EQ(store->CurDate(), QLatin1String(c.current));
        const qint64 start = At(QDate::fromString(QLatin1String(c.current), Qt::ISODate), 8).toSecsSinceEpoch();
        EXPECT_EQ(store->DayStart(), quint32(start));
        // The start writes restime.txt afresh even where it was missing or unreadable.
        EXPECT_EQ(RestimeText(), QString::number(start));
        EXPECT_EQ(statfiles::ArchivedDays(), c.archived ? QStringList{QLatin1String(c.archived)} : QStringList());
    }
}

// A clock set back, or a lost restime.txt, brings back a day that is archived already: its counts
// are added to the archive, never written over it.
TEST_F(Store, ADayRolledOverTwiceIsMergedIntoItsArchive)
{
    const QDate d = Day("2024-03-04");
    QMap<QString, Row> earlier;
    // The aggregates of this OK count are written out as well. Merging must end at 5 + 1 = 6 in
    // the plain row and in C8_D8 alike; adding old totals on top of a fresh sum would give more.
    earlier[QStringLiteral("C0_D0")].ok[10] = 5;
    earlier[QStringLiteral("C0_D8")].ok[10] = 5;
    earlier[QStringLiteral("C8_D0")].ok[10] = 5;
    earlier[QStringLiteral("C8_D8")].ok[10] = 5;
    earlier[QStringLiteral("C1_D1")].ng[22] = 2;
    writeDay(Archive("2024-03-04"), earlier);

    setNow(At(d, 9));
    ResStatisticsParam* store = makeStore();
    store->AddAt(At(d, 10), true, 0, 0);
    store->AddAt(At(d, 11), false, 1, 1);
    store->AddAt(At(d.addDays(1), 9), true, 0, 0);  // rolls over onto the existing archive

    const QMap<QString, Row> merged = readDay(Archive("2024-03-04"));
    EXPECT_EQ(merged[QStringLiteral("C0_D0")].ok[10], 6);
    EXPECT_EQ(merged[QStringLiteral("C8_D8")].ok[10], 6);
    EXPECT_EQ(merged[QStringLiteral("C1_D1")].ng[22], 2);
    EXPECT_EQ(merged[QStringLiteral("C1_D1")].ng[11], 1);
    EXPECT_EQ(merged[QStringLiteral("C8_D8")].ng[11], 1);
    EXPECT_EQ(statfiles::ArchivedDays(), QStringList({"2024-03-04"}));

    // The clock goes back more than a day and forward again: the day of 03-05 comes round twice.
    setNow(At(d, 12));
    // Noon on 03-04 is 20 hours before the current day began. The count is kept in 03-05 under
    // hour 12, which is the OK count found in that archive further down.
    store->Add(true, 1, 0);
    EXPECT_EQ(store->CurDate(), QStringLiteral("2024-03-05")) << "set back less than a day: no roll-over";
    setNow(At(d.addDays(-1), 12));
    // Noon on 03-03 is 44 hours before the start of 03-05, so the day does change backwards and
    // 03-05 is archived for the first time.
    store->Add(true, 1, 0);
    EXPECT_EQ(store->CurDate(), QStringLiteral("2024-03-03"));
    setNow(At(d.addDays(1), 12));
    store->Add(false, 1, 0);
    setNow(At(d.addDays(2), 12));
    // Ends the second round of 03-05. Its NG count joins the OK counts of hours 9 and 12 archived
    // in the first round.
    store->Add(false, 0, 1);
    const QMap<QString, Row> twice = readDay(Archive("2024-03-05"));
    EXPECT_EQ(twice[QStringLiteral("C0_D0")].ok[9], 1);
    EXPECT_EQ(twice[QStringLiteral("C1_D0")].ok[12], 1);
    EXPECT_EQ(twice[QStringLiteral("C1_D0")].ng[12], 1);
    EXPECT_EQ(readDay(Archive("2024-03-03"))[QStringLiteral("C1_D0")].ok[12], 1);
    EXPECT_EQ(statfiles::ArchivedDays(), QStringList({"2024-03-03", "2024-03-04", "2024-03-05"}));
}

TEST_F(Store, AnArchiveThatCannotTakeTheDayGetsItBesideIt)
{
    const QDate d = Day("2024-03-04");
    QFile damaged(Archive("2024-03-04"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("not a database at all, and not to be lost either");
    // Closed here so that the bytes are on disk before the store tries to merge into the file.
    damaged.close();

    setNow(At(d, 9));
    ResStatisticsParam* store = makeStore();
    store->AddAt(At(d, 10), true, 0, 0);
    store->AddAt(At(d.addDays(1), 9), true, 0, 0);

    EXPECT_EQ(testsupport::readFile(Archive("2024-03-04")), QByteArray("not a database at all, and not to be lost either"));
    // The day that could not be merged goes to a file with "_1" added to the date, and the damaged
    // archive keeps its bytes.
    EXPECT_EQ(rowText(Archive("2024-03-04_1"), QStringLiteral("C0_D0")).first, Hours({{10, 1}}));
    EXPECT_EQ(store->CurDate(), QStringLiteral("2024-03-05"));
}

TEST_F(Store, MissingFilesAndRowsAreMadeAgain)
{
    // Neither the template nor the current day: both are made, and counting is stored.
    QFile::remove(QStringLiteral("ResStatisticsNULL.db"));
    {
        ResStatisticsParam* store = makeStore();
        store->AddAt(At(Day("2024-03-04"), 10), true, 0, 0);
        EXPECT_TRUE(QFile::exists(QStringLiteral("ResStatisticsNULL.db")));
        EXPECT_EQ(rowText(QStringLiteral("ResStatistics.db"), QStringLiteral("C0_D0")).first, Hours({{10, 1}}));
        dropStore();
    }
    // A day file that lost rows (or its table) gets them back with zeros, keeping the others.
    {
        QMap<QString, Row> rows;
        rows[QStringLiteral("C1_D1")].ng[3] = 9;
        writeDay(QStringLiteral("ResStatistics.db"), rows);
        // Nine camera indexes times nine detection indexes, aggregates included, make 81 rows.
        // Checked first, so that the gap below comes from the delete alone.
        ASSERT_EQ(readDay(QStringLiteral("ResStatistics.db")).size(), 81);
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("cut"));
            db.setDatabaseName(QStringLiteral("ResStatistics.db"));
            ASSERT_TRUE(db.open());
            // Takes out one plain row and one aggregate row, as they come back differently: C0_D0
            // with zeros, C8_D8 with the sum of the rows that remain, here the 9 of C1_D1.
            QSqlQuery(db).exec(QStringLiteral("delete from resstatistics where name in ('C0_D0', 'C8_D8')"));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("cut"));
        ResStatisticsParam* store = makeStore();
        store->AddAt(At(Day("2024-03-04"), 11), true, 0, 0);
        const QMap<QString, Row> back = readDay(QStringLiteral("ResStatistics.db"));
        EXPECT_EQ(back.size(), 81);
        EXPECT_EQ(back[QStringLiteral("C0_D0")].ok[11], 1);
        EXPECT_EQ(back[QStringLiteral("C8_D8")].ng[3], 9);
        EXPECT_EQ(commands->lines, QStringList()) << "no reboot for a repairable file";
    }
}

TEST_F(Store, ADamagedDayFileIsKeptAsideReportedAndReplaced)
{
    {
        QFile f(QStringLiteral("ResStatistics.db"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'x'));
    }
    // Makes a warning box only where none exists and remembers it in box, so that the end of the
    // test deletes its own box and leaves an existing one alone.
    auto* box = gpWarnBox ? nullptr : (gpWarnBox = new WarnBox);
    dialogseam::clearQueue();
    dialogseam::answered().clear();
    // The question is asked while the store is being made, so the answer has to be queued
    // beforehand. Yes is the answer that leads to the reboot command.
    dialogseam::queueAnswer(dialogseam::Answer::Yes);
    ResStatisticsParam* store = makeStore();

    EXPECT_EQ(dialogseam::answered(), QStringList{gaLanStr[544][gLan]});
    EXPECT_EQ(commands->lines, QStringList{QStringLiteral("reboot")});
    EXPECT_EQ(testsupport::readFile(QStringLiteral("ResStatistics.db.damaged")), QByteArray(4096, 'x'));
    // Until the reboot takes the process down, counting goes on in the fresh file.
    store->AddAt(At(Day("2024-03-04"), 10), false, 0, 1);
    EXPECT_EQ(rowText(QStringLiteral("ResStatistics.db"), QStringLiteral("C0_D1")).second, Hours({{10, 1}}));
    if (box) {
        delete box;
        gpWarnBox = nullptr;
    }
}

TEST_F(Store, CountsFromTwoThreadsAddUpWhileTheScreenReads)
{
    ResStatisticsParam* store = makeStore();
    // Emitted on both counting threads at once, so counted with an atomic rather than a QSignalSpy.
    std::atomic<int> counted{0};
    // A direct connection runs the lambda in the thread that counts. An automatic one would queue
    // the calls to the store's own thread, and with no event loop running here the counter would
    // stay at 0.
    QObject::connect(store, &ResStatisticsParam::counted, store, [&] { ++counted; }, Qt::DirectConnection);
    constexpr int kEach = 150;
    auto writer = [store](int camera) {
        // Of the 150 values of i, 50 are multiples of 3 and count as NG, the other 100 as OK. Half
        // of each kind have an odd i and go to detection 1.
        for (int i = 0; i < kEach; ++i)
            store->Add(i % 3 != 0, camera, i % 2);
    };
    std::thread a(writer, 0);
    std::thread b(writer, 1);
    // Meanwhile the GUI thread copies and reads the shown record, as the screen does.
    int reads = 0;
    // The two totals are read at different moments, but counts only grow, so their sum cannot
    // reach 300 before both threads have entered their last count.
    while (store->CurrentCount().total.ok + store->CurrentCount().total.ng < 2 * kEach) {
        store->setFindCount();
        const int total = store->getCount(ShiftType::Total, true, 8, 8) + store->getCount(ShiftType::Total, false, 8, 8);
        EXPECT_LE(total, 2 * kEach);
        ++reads;
    }
    // Joined before the counter is read: a total may be visible before the signal for it has been
    // handled.
    a.join();
    b.join();
    EXPECT_GT(reads, 0);
    EXPECT_EQ(counted.load(), 2 * kEach);

    store->setFindCount();
    EXPECT_EQ(store->getCount(ShiftType::Total, true, 8, 8), 2 * 100);
    EXPECT_EQ(store->getCount(ShiftType::Total, false, 8, 8), 2 * 50);
    EXPECT_EQ(store->getCount(ShiftType::Total, true, 1, 8), 100);
    // The odd multiples of 3 below 150 are 3, 9, ..., 147, which makes 25 for each camera and 50
    // for both.
    EXPECT_EQ(store->getCount(ShiftType::Total, false, 8, 1), 50);
    // The file holds what memory holds.
    const Row all = readDay(QStringLiteral("ResStatistics.db"))[QStringLiteral("C8_D8")];
    EXPECT_EQ(all.ok[10], 200);
    EXPECT_EQ(all.ng[10], 100);
}

// Where summer time starts or ends a statistics day is 23 or 25 hours long; it still ends at 08:00.
TEST_F(Store, TheDayEndsAtEightAcrossSummerTimeChanges)
{
    struct Case {
        const char* day;       // the statistics day that holds the change
        QDateTime stays;       // still that day
        QDateTime rolls;       // the next day
    };
    // Each case tells 08:00 from a fixed 24 hours. In March the day has 23 hours, and 08:30 is
    // only 23.5 hours after its start yet must roll over. In October it has 25, and 07:30 is
    // already 24.5 hours in yet must not.
    const Case cases[] = {
        {"2024-03-30", At(Day("2024-03-31"), 7, 59), At(Day("2024-03-31"), 8, 30)},
        {"2024-10-26", At(Day("2024-10-27"), 7, 30), At(Day("2024-10-27"), 8, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.day);
        const QDate day = Day(c.day);
        // A distance of exactly 86400 seconds between the two 08:00s means that the local zone has
        // no change that night, so the case would prove nothing. The skip leaves the whole test,
        // not just this round.
        if (At(day.addDays(1), 8).toSecsSinceEpoch() - At(day, 8).toSecsSinceEpoch() == 86400)
            GTEST_SKIP() << "no summer-time change in the local time zone (run with TZ=Europe/Berlin)";
        dropStore();
        QFile::remove(QStringLiteral("restime.txt"));
        QFile::remove(QStringLiteral("ResStatistics.db"));
        setNow(At(Day(c.day), 9));
        ResStatisticsParam* store = makeStore();
        store->AddAt(c.stays, true, 0, 0);
        EXPECT_EQ(store->CurDate(), QLatin1String(c.day));
        store->AddAt(c.rolls, true, 0, 0);
        EXPECT_EQ(store->CurDate(), QDate::fromString(QLatin1String(c.day), Qt::ISODate).addDays(1).toString(Qt::ISODate));
        EXPECT_EQ(store->DayStart(), quint32(At(c.rolls.date(), 8).toSecsSinceEpoch()));
        EXPECT_EQ(rowText(Archive(c.day), QStringLiteral("C0_D0")).first, Hours({{c.stays.time().hour(), 1}}));
    }
}
