// The workbook export: the .xls written from the day files, read back by xlrd (and olefile) and by
// LibreOffice, a book large enough to need the extra FAT index sectors, and the operator's dialogue
// with its disk, its success and its failure on a full disk.
#include "tests/statistics/statfixture.h"

#include "core/messagetable.h"
#include "core/mojuwizard.h"
#include "core/wizardpara.h"
#include "platform/commandrunner.h"
#include "statistics/myxls.h"
#include "statistics/statisticsfiles.h"
#include "statistics/statisticswidget.h"
#include "statistics/xlswriter.h"
#include "tests/testsupport.h"
#include "widgets/dialogseam.h"
#include "widgets/warnbox.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QtEndian>

#include <optional>
#include <signal.h>
#include <sys/resource.h>

using namespace stattest;

namespace {

// Checks exported workbooks by reading them back with programs other than the writer and comparing
// them with tables built from the day files. dayFiles() writes the archive and fills a store,
// gpMyxls turns both into a book, Dump() has a Python script turn the book into JSON, and
// ExpectBook() compares that with what expected() reads from the same day files. expected() must
// run while those files are as the export left them, because a later roll-over moves the current
// day into the archive. The dialogue tests add the screen, queued answers and a temporary folder
// as the disk.
const QString kPython = QStringLiteral("/usr/bin/python3");

// What one sheet must hold: rows of cells, each a text, a number or empty.
using Cell = std::variant<std::monostate, QString, double>;
using Sheet = QList<QList<Cell>>;

// Runs the dump script in a process of its own and parses the JSON it prints. A failure is
// recorded without stopping the test and yields an empty object, so the caller's check of the
// sheet count fails next instead of an index running wild.
QJsonObject Dump(const QString& book, const char* mode = "cells")
{
    QProcess p;
    p.start(kPython, {QStringLiteral(XLS_DUMP_SCRIPT), book, QLatin1String(mode)});
    // waitForFinished() also returns false when the program could not be started, so a missing
    // interpreter ends up here too.
    if (!p.waitForFinished(120000) || p.exitCode() != 0) {
        ADD_FAILURE() << "xlrd could not read " << book.toStdString() << ": " << p.readAllStandardError().toStdString();
        return {};
    }
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

// The rows of one camera in the workbook: a pair per day, detection 0 plus detection 1.
void AddDay(Sheet& sheet, const QString& label, const std::optional<QMap<QString, Row>>& day, int camera)
{
    QList<Cell> ok{label + QStringLiteral("-ok")};
    QList<Cell> ng{label + QStringLiteral("-ng")};
    for (int c = 1; c <= 24; ++c) {
        // Columns follow the production day, which begins at 08:00: column 1 is hour 8, column 16
        // is hour 23, column 17 is hour 0 and column 24 is hour 7.
        const int h = (c + 7) % 24;
        // An unreadable day keeps its two labelled rows, but their 24 cells stay empty. Zeros
        // would claim that nothing was produced.
        if (!day) {
            ok << std::monostate{};
            ng << std::monostate{};
            continue;
        }
        // value() returns a default Row when the name is missing, and its arrays are zeroed, so a
        // lost row adds 0 to the sum.
        const Row d0 = day->value(QStringLiteral("C%1_D0").arg(camera));
        const Row d1 = day->value(QStringLiteral("C%1_D1").arg(camera));
        // The cast picks the number alternative of Cell; cells read back from the book are doubles
        // too.
        ok << double(d0.ok[h] + d1.ok[h]);
        ng << double(d0.ng[h] + d1.ng[h]);
    }
    sheet << ok << ng;
}

// Row 0 of a sheet: the date heading and then 8:00 to 23:00 and 0:00 to 7:00, in the column order
// that AddDay() uses.
Sheet Header()
{
    QList<Cell> head{QStringLiteral("日期")};
    for (int c = 1; c <= 24; ++c)
        head << QStringLiteral("%1:00").arg((c + 7) % 24);
    return {head};
}

// Text for failure messages. The kind comes first so that the text 7 and the number 7 can be told
// apart.
std::string Show(const Cell& c)
{
    if (std::holds_alternative<QString>(c))
        return "text " + std::get<QString>(c).toStdString();
    if (std::holds_alternative<double>(c))
        return "number " + std::to_string(std::get<double>(c));
    return "empty";
}

// Every cell of every sheet, as xlrd reads it.
void ExpectBook(const QJsonObject& book, const QList<Sheet>& sheets)
{
    const QJsonArray got = book.value(QStringLiteral("sheets")).toArray();
    // Ends this helper, not the calling test. After a failed Dump() the array is empty, and
    // stopping here keeps the loop from indexing into it.
    ASSERT_EQ(got.size(), sheets.size());
    for (int k = 0; k < sheets.size(); ++k) {
        const QJsonObject s = got[k].toObject();
        EXPECT_EQ(s.value(QStringLiteral("name")).toString(), QStringLiteral("Camera%1").arg(k));
        EXPECT_EQ(s.value(QStringLiteral("nrows")).toInt(), sheets[k].size());
        EXPECT_EQ(s.value(QStringLiteral("ncols")).toInt(), 25);
        EXPECT_EQ(s.value(QStringLiteral("xf")).toArray(), QJsonArray({15})) << "one format for every cell";
        const QJsonArray rows = s.value(QStringLiteral("cells")).toArray();
        // Bounded by both row counts: when the book is short, the nrows check above reports it and
        // the rows that exist are still compared.
        for (int r = 0; r < sheets[k].size() && r < rows.size(); ++r) {
            const QJsonArray cells = rows[r].toArray();
            for (int c = 0; c < 25; ++c) {
                const QJsonArray cell = cells[c].toArray();
                const Cell& want = sheets[k][r][c];
                // The script gives a cell as a pair of type and value. Type 1 is text and type 2 a
                // number; with another type the variant keeps its initial monostate, which counts
                // as empty.
                Cell have;
                if (cell[0].toInt() == 1)
                    have = cell[1].toString();
                else if (cell[0].toInt() == 2)
                    have = cell[1].toDouble();
                // Variants are equal only if they hold the same alternative, so an empty cell does
                // not pass for the number 0. That is what separates a damaged day from a day
                // without counts.
                EXPECT_EQ(have, want) << "sheet " << k << " row " << r << " column " << c << ": " << Show(have)
                                      << " instead of " << Show(want);
            }
        }
    }
    // Checked before the stream list is compared, so that a missing Python module is reported as
    // such and not as a wrong list.
    ASSERT_TRUE(book.contains(QStringLiteral("streams"))) << "python3-olefile is missing (scripts/install-deps.sh)";
    EXPECT_EQ(book.value(QStringLiteral("streams")).toArray(), QJsonArray({QJsonArray({"Workbook"})}));
    // In a compound file, streams shorter than 4096 bytes belong in the mini stream. From that
    // size on they lie in ordinary sectors, so even a small book must reach it.
    EXPECT_GE(book.value(QStringLiteral("workbookSize")).toInt(), 4096);
}

class Export : public StatTest {
protected:
    void SetUp() override
    {
        StatTest::SetUp();
        // The skip returns from SetUp() before gpMyxls is made. TearDown() still runs afterwards,
        // and deleting the null pointer there does nothing.
        if (!QFile::exists(kPython))
            GTEST_SKIP() << "/usr/bin/python3 with python3-xlrd is needed to read the workbook back";
        gpMyxls = new Myxls;
    }
    void TearDown() override
    {
        delete gpMyxls;
        gpMyxls = nullptr;
        StatTest::TearDown();
    }

    // Three archived days (one of them without some rows, one damaged), a folder that looks like
    // a day, a stray file, and a current day with counts in both shifts. Four detections: only
    // the first two are exported.
    void dayFiles()
    {
        gDNum = 4;
        // The hours sit at the edges of the shifts: 7, 8, 19 and 20. Hour 8 has counts in both
        // detections of camera 0, so its cell for 2024-03-01 must show 3 + 4 = 7.
        Row a;
        a.ok[8] = 3;
        a.ok[19] = 1;
        a.ng[20] = 2;
        a.ok[7] = 11;
        Row b;
        b.ok[8] = 4;
        b.ng[0] = 1;
        Row other;
        // Fills all 24 hours of rows that must stay out of the book. If detection 2 or 8 were
        // added in, every cell of that day's OK row would be off by 50.
        other.ok.fill(50);
        archived["2024-03-01"] = QMap<QString, Row>{{"C0_D0", a}, {"C0_D1", b}, {"C0_D2", other}, {"C1_D0", b},
                                                    {"C1_D8", other}};
        archived["2024-03-02"] = QMap<QString, Row>{{"C1_D1", a}};
        for (const char* day : {"2024-03-01", "2024-03-02"})
            writeDay(statfiles::ArchivedDayFile(QLatin1String(day)), *archived[day]);
        QFile damaged(statfiles::ArchivedDayFile(QStringLiteral("2024-03-03")));
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
        // These bytes do not form an SQLite header, so the file exists and has a size but cannot
        // be read as a database.
        damaged.write(QByteArray(2048, 'z'));
        damaged.close();
        // nullopt marks the day as unreadable; expected() hands it on to AddDay(), which then
        // leaves the cells empty.
        archived["2024-03-03"] = std::nullopt;
        // mkpath() makes a directory under the name of a day file. The expected tables do not list
        // 2024-02-29, so an export that took it for a day would have two rows too many.
        QDir().mkpath(statfiles::ArchivedDayFile(QStringLiteral("2024-02-29")));
        testsupport::writeFile(QStringLiteral("ResStatistics/notes.txt"), "not a day");
        {
            // A day file that lost a row: that camera's counts are zeros.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("cut"));
            db.setDatabaseName(statfiles::ArchivedDayFile(QStringLiteral("2024-03-02")));
            ASSERT_TRUE(db.open());
            QSqlQuery(db).exec(QStringLiteral("delete from resstatistics where name = 'C0_D0'"));
        }
        // Done after the block has ended, because a connection must not be removed while a
        // QSqlDatabase or QSqlQuery still uses it.
        QSqlDatabase::removeDatabase(QStringLiteral("cut"));

        // The clock is set before the store is made, so that the store starts in the day the
        // following counts belong to.
        setNow(At(Day("2024-03-04"), 9));
        ResStatisticsParam* store = makeStore();
        const QDate d = Day("2024-03-04");
        for (int i = 0; i < 5; ++i)
            store->AddAt(At(d, 8, 30), true, 0, 0);
        for (int i = 0; i < 2; ++i)
            store->AddAt(At(d, 8, 40), true, 0, 1);
        store->AddAt(At(d, 8, 50), true, 0, 2);  // not exported
        // 02:00 on 03-05 still belongs to the production day 03-04, and 07:59 is its last minute.
        // Both counts must end up in the same pair of rows as those of the morning before.
        store->AddAt(At(d.addDays(1), 2), false, 1, 1);
        store->AddAt(At(d.addDays(1), 7, 59), true, 1, 0);
    }

    // The expected workbook: the current day (read from its file) first, then the archive.
    QList<Sheet> expected(const QString& currentLabel, const QStringList& archivedDays)
    {
        QList<Sheet> sheets;
        for (int k = 0; k < numCamera; ++k) {
            Sheet s = Header();
            // The current day takes rows 1 and 2 below the heading, and the archived days follow
            // in the order given.
            AddDay(s, currentLabel, readDay(QStringLiteral("ResStatistics.db")), k);
            for (const QString& day : archivedDays) {
                // A day that dayFiles() or the test did not register is a mistake in the test, so
                // it is reported instead of being left out quietly.
                auto found = archived.find(day.toStdString());
                if (found == archived.end()) {
                    ADD_FAILURE() << "no such day in the fixture: " << day.toStdString();
                    continue;
                }
                // The map entry only tells whether the day is readable. The counts are read from
                // the file again, so the row deleted from 2024-03-02 is missing here as well.
                AddDay(s, day, found->second ? std::optional(readDay(statfiles::ArchivedDayFile(day))) : std::nullopt, k);
            }
            sheets << s;
        }
        return sheets;
    }

    std::map<std::string, std::optional<QMap<QString, Row>>> archived;
};

}  // namespace

TEST_F(Export, TheWorkbookHoldsEveryDayOfEveryCameraAsXlrdReadsIt)
{
    dayFiles();
    // Before 08:00 the day of 03-04 is still current, and is exported under its own date.
    setNow(At(Day("2024-03-05"), 7, 30));
    ASSERT_TRUE(gpMyxls->ImportRes(QStringLiteral("first.xls")));
    const QList<Sheet> first = expected(QStringLiteral("2024-03-04"), {"2024-03-01", "2024-03-02", "2024-03-03"});
    // Sheet 0, row 1, column 1 is the 8:00 OK cell of the current day. Checking the expected table
    // itself makes sure that real counts are compared and not two sets of zeros.
    ASSERT_EQ(std::get<double>(first[0][1][1]), 7.0) << "8:00 of camera 0: 5 of detection 0 plus 2 of detection 1";
    ExpectBook(Dump(QStringLiteral("first.xls")), first);

    // A day later without a count since: the export first rolls the day over, so the counts of
    // 03-04 go out under 03-04 and the new current day 03-05 is empty. A fresh book, one sheet
    // per camera.
    setNow(At(Day("2024-03-06"), 7, 30));
    ASSERT_TRUE(gpMyxls->ImportRes(QStringLiteral("second.xls")));
    // expected() accepts only registered days, and this file exists only once the export above has
    // rolled the day over.
    archived["2024-03-04"] = readDay(statfiles::ArchivedDayFile(QStringLiteral("2024-03-04")));
    ASSERT_EQ(archived["2024-03-04"]->value(QStringLiteral("C0_D0")).ok[8], 5);
    ExpectBook(Dump(QStringLiteral("second.xls")),
               expected(QStringLiteral("2024-03-05"), {"2024-03-01", "2024-03-02", "2024-03-03", "2024-03-04"}));
}

TEST_F(Export, LibreOfficeConvertsEverySheetToTheSameTable)
{
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty())
        GTEST_SKIP() << "LibreOffice is not installed (apt-get install libreoffice-calc-nogui); not converted";
    dayFiles();
    setNow(At(Day("2024-03-05"), 7, 30));
    ASSERT_TRUE(gpMyxls->ImportRes(QStringLiteral("book.xls")));

    QProcess lo;
    // The profile lies in the test's own directory, apart from the user's settings and from an
    // instance that is already running. The filter options give one comma-separated file per
    // sheet, named like book-Camera0.csv.
    lo.start(soffice, {QStringLiteral("--headless"), QStringLiteral("--norestore"),
                       QStringLiteral("-env:UserInstallation=file://%1/lo-profile").arg(QDir::currentPath()),
                       QStringLiteral("--convert-to"),
                       QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1"),
                       QStringLiteral("--outdir"), QStringLiteral("csv"), QStringLiteral("book.xls")});
    if (!lo.waitForFinished(120000)) {
        lo.kill();  // only the process this test started
        // Waits for the killed process to end, so that it is gone before the test returns.
        lo.waitForFinished(5000);
        FAIL() << "LibreOffice did not finish within two minutes";
    }
    const QList<Sheet> sheets = expected(QStringLiteral("2024-03-04"), {"2024-03-01", "2024-03-02", "2024-03-03"});
    for (int k = 0; k < sheets.size(); ++k) {
        QStringList want;
        for (const QList<Cell>& row : sheets[k]) {
            QStringList cells;
            for (const Cell& c : row)
                cells << (std::holds_alternative<QString>(c)   ? std::get<QString>(c)
                          : std::holds_alternative<double>(c) ? QString::number(std::get<double>(c))
                                                              : QString());
            want << cells.join(QLatin1Char(','));
        }
        // Quotes are dropped because they depend on the converter. The labels contain neither
        // quotes nor commas, so a plain join on the expected side is enough.
        QStringList have = testsupport::readLines(QStringLiteral("csv/book-Camera%1.csv").arg(k));
        for (QString& line : have)
            line.remove(QLatin1Char('"'));
        EXPECT_EQ(have.join('\n').toStdString(), want.join('\n').toStdString()) << "sheet Camera" << k;
    }
}

// Past about 7 MB the compound file needs DIFAT sectors to list its FAT sectors.
TEST_F(Export, ABookOfManyDaysIsReadBackWhole)
{
    xls::Workbook book;
    const int big = book.addSheet(QStringLiteral("Camera0"));
    const int small = book.addSheet(QStringLiteral("Camera1"));
    double sum = 0;
    constexpr int kRows = 20000;
    for (int r = 0; r < kRows; ++r) {
        book.label(big, r, 0, QStringLiteral("row %1").arg(r));
        for (int c = 1; c <= 24; ++c) {
            // Values run from 1 to 1023 and are whole, so the sum stays exact in a double and can
            // be compared for equality further down.
            book.number(big, r, c, r % 1000 + c);
            sum += r % 1000 + c;
        }
    }
    book.label(small, 0, 0, QStringLiteral("日期"));
    // Cells arrive out of row order here, 0, 3 and then 1, and row 2 stays without any.
    book.number(small, 3, 2, 42);
    book.label(small, 1, 1, QString(300, QLatin1Char('x')));  // clamped to 255 characters
    const QByteArray file = book.file();
    // The header has room for 109 FAT sectors. With 512-byte sectors of 128 entries they cover 109
    // * 128 * 512 = 7143424 bytes, so a book above 8 MB is certain to need more.
    ASSERT_GT(file.size(), 8 * 1024 * 1024);
    // The little-endian count at offset 0x48 of the header stays 0 as long as the header's own
    // list is long enough.
    EXPECT_GT(qFromLittleEndian<quint32>(file.constData() + 0x48), 0u) << "DIFAT sectors";
    ASSERT_TRUE(testsupport::writeFile(QStringLiteral("big.xls"), file));

    const QJsonObject sums = Dump(QStringLiteral("big.xls"), "sums");
    const QJsonArray sheets = sums.value(QStringLiteral("sheets")).toArray();
    ASSERT_EQ(sheets.size(), 2);
    EXPECT_EQ(sheets[0].toObject().value(QStringLiteral("nrows")).toInt(), kRows);
    // 20000 rows of 24 numbers make 480000. A sector chain broken somewhere would lose cells or
    // change the sum.
    EXPECT_EQ(sheets[0].toObject().value(QStringLiteral("numbers")).toInt(), kRows * 24);
    EXPECT_EQ(sheets[0].toObject().value(QStringLiteral("sum")).toDouble(), sum);
    EXPECT_EQ(sheets[1].toObject().value(QStringLiteral("name")).toString(), QStringLiteral("Camera1"));
    EXPECT_EQ(sheets[1].toObject().value(QStringLiteral("sum")).toDouble(), 42.0);
    EXPECT_EQ(sums.value(QStringLiteral("workbookSize")).toInt() % 512, 0);

    const QJsonObject cells = Dump(QStringLiteral("big.xls"));
    // Sheet 1 as rows of cells, each a pair of type and value, which is why the last index below
    // is 1.
    const QJsonArray second = cells.value(QStringLiteral("sheets")).toArray()[1].toObject().value("cells").toArray();
    EXPECT_EQ(second[0].toArray()[0].toArray()[1].toString(), QStringLiteral("日期"));
    EXPECT_EQ(second[1].toArray()[1].toArray()[1].toString(), QString(255, QLatin1Char('x')));
}

TEST_F(Export, OneRowOfADayFileNgFirst)
{
    dayFiles();
    const QString day = statfiles::ArchivedDayFile(QStringLiteral("2024-03-01"));
    // Camera 0, detection 2 has 50 OK in every hour and no NG, so swapped lists could not go
    // unnoticed.
    const QList<QList<int>> row = gpMyxls->laodRecord(day, 0, 2);
    ASSERT_EQ(row.size(), 2);
    EXPECT_EQ(row[1], QList<int>(24, 50)) << "OK counts second";
    EXPECT_EQ(row[0], QList<int>(24, 0)) << "NG counts first";
    EXPECT_EQ(gpMyxls->laodRecord(statfiles::ArchivedDayFile(QStringLiteral("2024-03-02")), 0, 0),
              QList<QList<int>>({QList<int>(24, 0), QList<int>(24, 0)}))
        << "a missing row reads as zeros";
    // An empty result means an unreadable file, while a missing row gives two lists of 24 zeros.
    // Callers can tell the two apart.
    EXPECT_TRUE(gpMyxls->laodRecord(statfiles::ArchivedDayFile(QStringLiteral("2024-03-03")), 0, 0).isEmpty())
        << "a damaged file reads as nothing";
    // SQLite creates a missing file when a database is opened the usual way. The file is therefore
    // looked for before and after the read.
    EXPECT_FALSE(QFile::exists(statfiles::ArchivedDayFile(QStringLiteral("2024-01-01"))));
    EXPECT_TRUE(gpMyxls->laodRecord(statfiles::ArchivedDayFile(QStringLiteral("2024-01-01")), 0, 0).isEmpty());
    EXPECT_FALSE(QFile::exists(statfiles::ArchivedDayFile(QStringLiteral("2024-01-01")))) << "reading makes no file";
}

// ---------------------------------------------------------------------------------------------------
// The operator's dialogue

namespace {

class ExportDialogue : public Export {
protected:
    void SetUp() override
    {
        Export::SetUp();
        // A skip inside Export::SetUp() returns only from that method, so it has to be asked for
        // here before the rest is built.
        if (IsSkipped())
            return;
        if (!gpWarnBox)
            gpWarnBox = new WarnBox;
        if (!gpChooseBox)
            gpChooseBox = new ChooseBox;
        // Set before the store and the screen are made; the exported book then has a single sheet.
        numCamera = 1;
        makeStore()->AddAt(At(Day("2024-03-04"), 10), true, 0, 0);
        screen = std::make_unique<StatisticsWidget>();
        screen->show();
        usb = std::make_unique<QTemporaryDir>();
        dialogseam::clearQueue();
        dialogseam::answered().clear();
        // The expected file name comes from this time. It is still before 08:00, so the count of
        // 03-04 belongs to the current day.
        setNow(At(Day("2024-03-05"), 7, 30));
    }
    void TearDown() override
    {
        qunsetenv("CLEARMOULD_USB");
        dialogseam::clearQueue();
        // The screen goes first, while the exporter and the store it works with still exist.
        screen.reset();
        Export::TearDown();
    }
    std::unique_ptr<StatisticsWidget> screen;
    std::unique_ptr<QTemporaryDir> usb;
};

// Looks the texts up when called, so they are in the language in use at that moment.
QStringList Messages(std::initializer_list<int> ids)
{
    QStringList texts;
    for (int id : ids)
        texts << gaLanStr[id][gLan];
    return texts;
}

}  // namespace

TEST_F(ExportDialogue, EachAnswerAndEachDisk)
{
    using dialogseam::Answer;
    struct Case {
        const char* name;
        std::vector<Answer> answers;
        bool disk;
        bool fullDisk;
        std::initializer_list<int> asked;
        bool written;
    };
    // The answers are used up in order. In the second case Yes accepts the export, Yes tries again
    // after message 320, and No gives up when it comes back. In the third, the second Yes closes
    // the success message.
    const Case cases[] = {
        {"not wanted", {Answer::No}, true, false, {324}, false},
        {"no disk, retried, given up", {Answer::Yes, Answer::Yes, Answer::No}, false, false, {324, 320, 320}, false},
        {"exported", {Answer::Yes, Answer::Yes}, true, false, {324, 147}, true},
        {"disk full", {Answer::Yes, Answer::Yes}, true, true, {324, Myxls::kExportFailedMessage}, false},
    };
    const QString book = QStringLiteral("2024-03-05_07.30.00.xls");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one file name because the clock stands still, so a book left by one case
        // would be taken for the result of the next.
        QDir(usb->path()).removeRecursively();
        QDir().mkpath(usb->path());
        commands->lines.clear();
        dialogseam::answered().clear();
        for (Answer a : c.answers)
            dialogseam::queueAnswer(a);
        if (c.disk)
            qputenv("CLEARMOULD_USB", usb->path().toLocal8Bit());
        else
            qunsetenv("CLEARMOULD_USB");

        rlimit before{};
        getrlimit(RLIMIT_FSIZE, &before);
        // By default SIGXFSZ ends the process. When it is ignored, the write that passes the limit
        // returns an error that the export can handle.
        if (c.fullDisk) {
            // Writes past 2 KB fail as on a full disk.
            signal(SIGXFSZ, SIG_IGN);
            rlimit small = before;
            // Only the soft limit is lowered, so the process may raise it again without special
            // rights.
            small.rlim_cur = 2048;
            setrlimit(RLIMIT_FSIZE, &small);
        }
        screen->SlotExportData();
        // The limit holds for the whole process, so it is lifted before the checks or the next
        // case write anything.
        setrlimit(RLIMIT_FSIZE, &before);

        EXPECT_EQ(dialogseam::answered(), Messages(c.asked));
        EXPECT_TRUE(screen->isVisible()) << "the screen comes back";
        // Hidden files are listed too, so a temporary file with a leading dot would also show up.
        const QStringList left = QDir(usb->path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
        EXPECT_EQ(left, c.written ? QStringList{book} : QStringList()) << "nothing half-written is left";
        if (c.written) {
            const QJsonObject read = Dump(QDir(usb->path()).filePath(book));
            EXPECT_EQ(read.value(QStringLiteral("sheets")).toArray().size(), 1);
            // sync has to come before umount, so that the data is on the disk when it is released.
            // The runner records the commands, and the list is compared in order.
            EXPECT_EQ(commands->lines, QStringList({QStringLiteral("sync"), QStringLiteral("umount ") + usb->path()}));
        }
    }
}
