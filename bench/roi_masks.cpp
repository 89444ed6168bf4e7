// Building ROI masks: one polygon's mask, and loading a whole camera table of the heaviest ROIs
// a station allows (8 detections x 50 polygons of 8096 points) from PARAM.db, masks included.
// Target: the full table loads in under 5 s.
//
// Polygons: "random" spreads its vertices at random over the whole image (every edge crosses the
// picture: the worst case for a fill), "contour" follows a wavy closed outline (what the automatic
// region generation and a traced part give).
//
//   cmake -B build-bench -DCLEARMOULD_BENCH=ON && cmake --build build-bench --target bench-roi-masks
//   build-bench/bench-roi-masks
#include "core/cammersingleton.h"
#include "support/imagegeometry.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

enum Kind { RANDOM = 0, CONTOUR = 1 };

std::vector<QPoint> Polygon(int kind, int w, int h, unsigned seed)
{
    std::vector<QPoint> pts(RePolygon::kMaxPoints);
    std::mt19937 rng(seed);
    for (int i = 0; i < RePolygon::kMaxPoints; ++i) {
        if (kind == RANDOM) {
            pts[size_t(i)] = QPoint(int(rng() % unsigned(w)), int(rng() % unsigned(h)));
        } else {
            const double a = 2 * M_PI * i / RePolygon::kMaxPoints;
            const double r = 0.4 * std::min(w, h) * (1.0 + 0.15 * std::sin(37 * a));
            pts[size_t(i)] = QPoint(int(w / 2 + r * std::cos(a)), int(h / 2 + r * std::sin(a)));
        }
    }
    return pts;
}

void OnePolygon(benchmark::State& state)
{
    const int kind = int(state.range(0));
    gImageW = int(state.range(1));
    gImageH = int(state.range(2));
    const std::vector<QPoint> pts = Polygon(kind, gImageW, gImageH, 1);
    auto poly = std::make_unique<RePolygon>(int(pts.size()), pts.data());
    poly->setImageRect();
    for (auto _ : state) {
        cv::Mat m = poly->UpdateMask();
        benchmark::DoNotOptimize(m.data);
    }
    state.SetLabel(kind == RANDOM ? "random vertices" : "contour");
}

// A PARAM.db holding cammer0 with `kind` polygons in every ROI slot of every detection.
QString WriteTable(const QString& dir, int kind, int w, int h)
{
    const QString path = dir + "/PARAM.db";
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "benchWrite");
        db.setDatabaseName(path);
        db.open();
        QSqlQuery q(db);
        q.exec("CREATE TABLE cammer0 (name TEXT, value TEXT)");
        q.exec("BEGIN");
        for (int d = 0; d < ROI_DETECTS; ++d) {
            q.prepare("INSERT INTO cammer0 (name, value) VALUES (?, ?)");
            q.addBindValue(CammerSingleton::DetectRowName(d));
            q.addBindValue(QString::number(ROI_MAX) + " 0 0 0 0 0 0 0 0");
            q.exec();
            for (int r = 0; r < ROI_MAX; ++r) {
                QString v = QString("3 25 100 0 %1 0 %2 ").arg(ROI_SHAPE_POLYGON).arg(RePolygon::kMaxPoints);
                for (const QPoint& p : Polygon(kind, w, h, unsigned(d * ROI_MAX + r + 1)))
                    v += QString::number(p.x()) + ' ' + QString::number(p.y()) + ' ';
                q.prepare("INSERT INTO cammer0 (name, value) VALUES (?, ?)");
                q.addBindValue(CammerSingleton::RoiRowName(d, r));
                q.addBindValue(v);
                q.exec();
            }
        }
        q.exec("COMMIT");
    }
    QSqlDatabase::removeDatabase("benchWrite");
    return path;
}

void FullTable(benchmark::State& state)
{
    const int kind = int(state.range(0));
    gImageW = 1920;
    gImageH = 1080;
    QTemporaryDir dir;
    const QString path = WriteTable(dir.path(), kind, gImageW, gImageH);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "benchRead");
        db.setDatabaseName(path);
        db.open();
        QSqlQuery query(db);
        auto set = std::make_unique<CammerSingleton>(0);
        auto masks = std::make_unique<cv::Mat[][ROI_MAX]>(ROI_DETECTS);
        for (auto _ : state) {
            set->Load(query, masks.get());
            benchmark::DoNotOptimize(masks[7][49].data);
        }
        state.counters["masks"] = double(set->roiCount[7] * ROI_DETECTS);
    }
    QSqlDatabase::removeDatabase("benchRead");
    state.SetLabel(kind == RANDOM ? "8 x 50 x 8096 random vertices, 1920 x 1080" : "8 x 50 x 8096 contour, 1920 x 1080");
}

}  // namespace

BENCHMARK(OnePolygon)
    ->Args({RANDOM, 1920, 1080})
    ->Args({CONTOUR, 1920, 1080})
    ->Args({RANDOM, 2592, 1944})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(FullTable)->Arg(RANDOM)->Arg(CONTOUR)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    QCoreApplication app(argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
