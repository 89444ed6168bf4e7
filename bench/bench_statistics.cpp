// Production statistics:
//  - one count into the store (8 cameras x 8 detections: the day's 81 rows saved in one
//    transaction), beside the same 81 rows saved one statement at a time (each its own transaction);
//  - the workbook export of 365, 1,000 and 3,000 archived days of 8 cameras: time and file size.
//
//   cmake -B build-bench -DCLEARMOULD_BENCH=ON && cmake --build build-bench --target bench-statistics
//   build-bench/bench-statistics
#include "core/factorydb.h"
#include "core/mojuwizard.h"
#include "core/wizardpara.h"
#include "statistics/myxls.h"
#include "statistics/resstatistics.h"
#include "statistics/statisticsfiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// A program directory of its own for each benchmark, with the empty-day template.
struct Dir {
    QTemporaryDir dir;
    QString before = QDir::currentPath();
    Dir()
    {
        QDir::setCurrent(dir.path());
        factorydb::MakeResStatisticsNullDb(factorydb::ResStatisticsNullDb());
        QDir().mkpath(QStringLiteral("ResStatistics"));
        numCamera = 8;
        gDNum = 8;
    }
    ~Dir() { QDir::setCurrent(before); }
};

void StoreCount(benchmark::State& state)
{
    Dir dir;
    ResStatisticsParam store;
    int i = 0;
    for (auto _ : state) {
        store.Add(i % 7 != 0, i % 8, (i / 8) % 8);
        ++i;
    }
}
BENCHMARK(StoreCount)->Unit(benchmark::kMillisecond);

void RowsOneByOne(benchmark::State& state)
{
    Dir dir;
    factorydb::MakeResStatisticsNullDb(QStringLiteral("ResStatistics.db"));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench"));
        db.setDatabaseName(QStringLiteral("ResStatistics.db"));
        db.open();
        QSqlQuery q(db);
        int round = 0;
        for (auto _ : state) {
            const QString text = QStringLiteral("%1 ").arg(++round).repeated(24);
            for (int k = 0; k <= 8; ++k)
                for (int d = 0; d <= 8; ++d)
                    if (!q.exec(QStringLiteral("update resstatistics set value1 = '%1',value2 = '%1' where name ='C%2_D%3'")
                                    .arg(text)
                                    .arg(k)
                                    .arg(d)) ||
                        q.numRowsAffected() != 1)
                        state.SkipWithError(qPrintable(q.lastError().text()));
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench"));
}
BENCHMARK(RowsOneByOne)->Unit(benchmark::kMillisecond);

void Export(benchmark::State& state)
{
    Dir dir;
    const int days = int(state.range(0));
    {
        // One day of production in every camera's first two detections, copied for every day.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("day"));
        QFile::copy(factorydb::ResStatisticsNullDb(), QStringLiteral("day.db"));
        db.setDatabaseName(QStringLiteral("day.db"));
        db.open();
        QSqlQuery q(db);
        for (int k = 0; k < 8; ++k)
            for (int d = 0; d < 2; ++d)
                q.exec(QStringLiteral("update resstatistics set value1 = '%1', value2 = '%2' where name = 'C%3_D%4'")
                           .arg(QStringLiteral("117 ").repeated(24), QStringLiteral("3 ").repeated(24))
                           .arg(k)
                           .arg(d));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("day"));
    QFile::copy(QStringLiteral("day.db"), QStringLiteral("ResStatistics.db"));
    const QDate first(2016, 1, 1);
    for (int n = 0; n < days; ++n)
        QFile::copy(QStringLiteral("day.db"), statfiles::ArchivedDayFile(first.addDays(n).toString(Qt::ISODate)));

    Myxls xls;
    for (auto _ : state)
        if (!xls.ImportRes(QStringLiteral("book.xls")))
            state.SkipWithError("the workbook was not written");
    state.counters["MB"] = double(QFileInfo(QStringLiteral("book.xls")).size()) / (1024 * 1024);
}
BENCHMARK(Export)->Arg(365)->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
