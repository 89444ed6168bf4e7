// prepare-station PROGDIR CAMERAS [--delay TENTHS] [--force]
// Makes a program directory ready to inspect the simulated cameras of CAMERAS (laid out by
// make-sim-cameras): for each camera cam<k> (slot k - 1) the mould detection (detection 2) gets a
// position target in the middle of the picture and two defect regions over its halves, and the
// first three pictures of the camera, as its maker's camera delivers them to the station, become
// its templates; alignment to the position target is
// switched on, three templates are used, and the mould delay of both camera groups is set to
// TENTHS x 0.1 s (default 0). A camera whose mould detection has regions already is left as it is,
// unless --force, and the settings are changed only when some camera was prepared. Everything else
// keeps the program directory's settings.
#include "core/cammersingleton.h"
#include "core/messagetable.h"
#include "core/paramstore.h"
#include "core/wizardpara.h"
#include "camera/cameraid.h"
#include "support/imagegeometry.h"
#include "view/templatefiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

int usage()
{
    std::fprintf(stderr, "usage: prepare-station PROGDIR CAMERAS [--delay TENTHS] [--force]\n");
    return 2;
}

QImage Grey(const QImage& picture)
{
    const QImage g = picture.convertToFormat(QImage::Format_Grayscale8);
    QImage out(g.width(), g.height(), QImage::Format_Indexed8);
    QVector<QRgb> table;
    for (int i = 0; i < 256; ++i)
        table << qRgb(i, i, i);
    out.setColorTable(table);
    for (int y = 0; y < g.height(); ++y)
        std::memcpy(out.scanLine(y), g.constScanLine(y), size_t(g.width()));
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.size() < 2)
        return usage();
    const QString prog = args.takeFirst();
    const QString cams = args.takeFirst();
    int delay = 0;
    bool force = false;
    while (!args.isEmpty()) {
        const QString opt = args.takeFirst();
        if (opt == QLatin1String("--force")) {
            force = true;
        } else if (opt == QLatin1String("--delay") && !args.isEmpty()) {
            bool ok = false;
            delay = args.takeFirst().toInt(&ok);
            if (!ok || delay < 0 || delay > 600)
                return usage();
        } else {
            return usage();
        }
    }
    if (!QFileInfo(QDir(prog).filePath("PARAM.db")).isFile()) {
        std::fprintf(stderr, "prepare-station: no PARAM.db in %s (run make-program-dir first)\n", qPrintable(prog));
        return 1;
    }
    // The settings are read and written as the station does, in its program directory.
    const QString camsAbs = QDir(cams).absolutePath();
    if (!QDir::setCurrent(prog))
        return 1;
    const QString here = QStringLiteral(".");

    int prepared = 0;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("prepare"));
        db.setDatabaseName(QStringLiteral("PARAM.db"));
        if (!db.open()) {
            std::fprintf(stderr, "prepare-station: cannot open PARAM.db\n");
            return 1;
        }
        WizardPara p;
        int leftMould = 0;
        paramstore::Load(p, db, QSqlDatabase(), leftMould);
        QSqlQuery q(db);
        for (int k = 1; k <= 8; ++k) {
            const QDir folder(QDir(camsAbs).filePath(QStringLiteral("cam%1").arg(k)));
            QFile json(folder.filePath("camera.json"));
            if (!json.open(QIODevice::ReadOnly))
                break;
            const QJsonObject cfg = QJsonDocument::fromJson(json.readAll()).object();
            // The picture the station will judge: the sensor as the maker's camera delivers it
            // (some are cut to a centred part, some binned).
            const int ow = cfg.value("width").toInt(), oh = cfg.value("height").toInt();
            const QString makerName = cfg.value("maker").toString();
            const int maker = makerName == "daheng"       ? MAKER_DAHENG
                              : makerName == "ueye"       ? MAKER_UEYE
                              : makerName == "mindvision" ? MAKER_MINDVISION
                              : makerName == "hikvision"  ? MAKER_HIKVISION
                                                          : MAKER_V4L2;
            const QSize size = ImageSizeFor(maker, ow, oh, 1 - p.noLensOptimize);
            const int w = size.width(), h = size.height();
            const QStringList pictures = folder.entryList({"*.png", "*.bmp", "*.jpg"}, QDir::Files, QDir::Name)
                                             .filter(QRegularExpression("^(?!live\\.png$)"));
            if (w < 64 || h < 64 || w > ow || h > oh || pictures.size() < 3)
                continue;
            // The shapes are kept inside the picture of the camera.
            gImageW = w;
            gImageH = h;
            gImageLen = gColorLen = qint64(w) * h;
            const int camera = k - 1, d = 1;
            auto set = std::make_unique<CammerSingleton>(camera);
            set->Load(q, nullptr);
            if (set->roiCount[d] > 0 && !force)
                continue;
            auto rect = [&](int r, int func, int x1, int y1, int x2, int y2, int p1, int p2, int p3) {
                set->roiShape[d][r] = ROI_SHAPE_RECT;
                set->roiRect[d][r] = ClustomRect(x1, y1, x2, y2);
                set->roiRect[d][r].setImageRect();
                set->roiFunc[d][r] = func;
                set->roiPara1[d][r] = p1;
                set->roiPara2[d][r] = p2;
                set->roiPara3[d][r] = p3;
                set->roiOutN[r] = 0;
            };
            const int m = std::max(12, w / 50);
            rect(0, ROI_FUNC_POSITION, w * 5 / 16, h * 5 / 16, w * 11 / 16 - 1, h * 11 / 16 - 1, 50, 1, 1);
            rect(1, ROI_FUNC_DEFECT, m, m, w / 2 - m / 2 - 1, h - m - 1, 3, 25, 40);
            rect(2, ROI_FUNC_DEFECT, w / 2 + m / 2, m, w - m - 1, h - m - 1, 3, 25, 40);
            set->roiCount[d] = 3;
            set->Save(q);
            QDir().mkpath(templatefiles::FolderPath(camera, d, here));
            for (int t = 0; t < 3; ++t) {
                QImage picture(folder.filePath(pictures[t]));
                if (!picture.isNull()) {
                    picture = picture.scaled(ow, oh);
                    picture = w * 2 == ow ? picture.scaled(w, h) : picture.copy((ow - w) / 2, (oh - h) / 2, w, h);
                }
                if (picture.isNull() || !Grey(picture).save(templatefiles::TemplatePath(camera, d, t, here))) {
                    std::fprintf(stderr, "prepare-station: cannot make template %d of camera %d\n", t, k);
                    return 1;
                }
            }
            ++prepared;
        }
        // The settings the regions were made for, only when some camera was prepared now.
        if (prepared == 0) {
            db.close();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(QStringLiteral("prepare"));
            std::printf("prepare-station: 0 camera(s) prepared\n");
            return 0;
        }
        p.tempNumber = 3;
        p.motionCorrect = MOTION_CORRECT_ON;
        p.correctAngle = 0;
        p.displayDetail = 1;
        p.detectDelay[0][1] = p.detectDelay[1][1] = delay;
        if (!paramstore::Save(p, db, gLan)) {
            std::fprintf(stderr, "prepare-station: cannot save the settings\n");
            return 1;
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("prepare"));
    std::printf("prepare-station: %d camera(s) prepared\n", prepared);
    return 0;
}
