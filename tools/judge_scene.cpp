// judge-scene DIR [--camera C] [--detection D] IMAGE...: judges pictures with the station's own
// engine, as the station would judge them as frames of camera C at detection D (both counted from
// 0; defaults 0 and 1).
//
// DIR is laid out like a program directory: PARAM.db with the parameter record and the camera's
// ROI table, the detection's templates in ./cammer<c><d>/template<k>.bmp and its ignore points in
// ./cammer<c><d>/ignorepoint.bmp (camera and detection counted from 1). The image size and the
// kind of camera (8-bit grey or 32-bit colour) are those of template 0. The tool loads the record,
// the ROI set and the pictures with the station's loaders, trains the detection as the station does
// (position target, then matchers), and for each IMAGE aligns and judges it. It prints one line per
// image, "<image> OK" or "<image> NG" followed by the failing ROIs (counted from 0; a ROI that could
// not be judged is listed as "error <roi>:<code>"), and at the end
// "judged N images, median T ms" (alignment and judging of one image).
//
// DIR is only read: the parameter file is opened as a copy. Exit status: 0 when every image was
// judged, 1 when an image could not be read, 2 for a usage or set-up error.
#include "core/cammersingleton.h"
#include "core/mojuwizard.h"
#include "core/paramstore.h"
#include "core/stationdb.h"
#include "core/wizardpara.h"
#include "engine/cammerrecongnize.h"
#include "engine/judging.h"
#include "support/imagegeometry.h"
#include "view/templatefiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

QTextStream out(stdout);
QTextStream err(stderr);

int usage()
{
    err << "usage: judge-scene DIR [--camera C] [--detection D] IMAGE...\n"
           "  C and D count from 0 (defaults 0 and 1); prints IMAGE OK, or NG and the failing ROIs (from 0)\n";
    return 2;
}

bool readIndex(const QString& text, int& v)
{
    bool ok = false;
    v = text.toInt(&ok);
    return ok && v >= 0 && v < 8;
}

// A picture as a frame of the station: 8-bit grey, or 32-bit RGB on a colour station.
bool toFrame(const QString& path, unsigned char* frame, QString& why)
{
    QImage img(path);
    if (img.isNull()) {
        why = QStringLiteral("not a readable picture");
        return false;
    }
    if (img.width() != gImageW || img.height() != gImageH) {
        why = QStringLiteral("%1 x %2 pixels, the templates have %3 x %4")
                  .arg(img.width()).arg(img.height()).arg(gImageW).arg(gImageH);
        return false;
    }
    img = img.convertToFormat(gisColor ? QImage::Format_RGB32 : QImage::Format_Grayscale8);
    if (!templatefiles::CopyPixels(img, frame, gColorLen)) {
        why = QStringLiteral("cannot be converted");
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    QString dirArg;
    int camera = 0, detect = 1;
    QStringList images;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--camera") || a == QLatin1String("--detection")) {
            int v = 0;
            if (i + 1 >= args.size() || !readIndex(args[i + 1], v)) {
                err << "judge-scene: " << a << " needs a number from 0 to 7\n";
                return usage();
            }
            (a == QLatin1String("--camera") ? camera : detect) = v;
            ++i;
        } else if (a.startsWith(QLatin1String("--"))) {
            return usage();
        } else if (dirArg.isEmpty()) {
            dirArg = a;
        } else {
            images << a;
        }
    }
    if (dirArg.isEmpty() || images.isEmpty())
        return usage();
    const QString dir = QFileInfo(dirArg).absoluteFilePath();
    QStringList paths;  // the images as found from where the tool was started
    for (const QString& image : images)
        paths << QFileInfo(image).absoluteFilePath();

    // The frame geometry from template 0.
    const QString t0 = templatefiles::TemplatePath(camera, detect, 0, dir);
    const QImage ref(t0);
    if (ref.isNull() || (ref.depth() != 8 && ref.depth() != 32)) {
        err << "judge-scene: " << t0 << " is not an 8-bit grey or 32-bit colour picture\n";
        return 2;
    }
    gImageW = ref.width();
    gImageH = ref.height();
    gImageLen = gImageW * gImageH;
    gisColor = ref.depth() == 32 ? 1 : 0;
    gColorLen = gisColor ? 4 * gImageLen : gImageLen;

    // The parameter record and the ROI set from a copy of PARAM.db, in a scratch working folder:
    // the loaders add rows a file lacks, and DIR stays as it is.
    QTemporaryDir work;
    const QString param = QDir(dir).filePath(QStringLiteral("PARAM.db"));
    const QString copy = work.filePath(QStringLiteral("PARAM.db"));
    if (!work.isValid() || !QFile::exists(param) || !QFile::copy(param, copy)) {
        err << "judge-scene: no PARAM.db in " << dir << "\n";
        return 2;
    }
    QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
    QDir::setCurrent(work.path());
    auto record = std::make_unique<WizardPara>();
    auto set = std::make_unique<CammerSingleton>(camera);
    auto masks = std::make_unique<cv::Mat[][50]>(8);
    auto editMasks = std::make_unique<cv::Mat[][50]>(8);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("dbIn"));
        db.setDatabaseName(copy);
        if (!db.open() || !stationdb::Usable(db, QStringLiteral("sysparam"))) {
            err << "judge-scene: " << param << " is not a parameter file\n";
            return 2;
        }
        int leftMould = 0;
        paramstore::Load(*record, db, QSqlDatabase(), leftMould);
        QSqlQuery q(db);
        set->Load(q, masks.get());
    }
    gpWPara = record.get();
    gTempNum = record->tempNumber;
    gisGrayHue = record->grayChannel;
    if (record->colorCamera != gisColor)
        err << "judge-scene: the templates are " << (gisColor ? "colour" : "grey")
            << " pictures; judging as a " << (gisColor ? "colour" : "grey") << " station\n";

    // The detection's pictures, then its training, as the station does it.
    auto data = std::make_unique<CammerData>();
    data->AllocateInspectionBuffers(detect + 1);
    templatefiles::LoadTemplates(*data, camera, detect, dir);
    templatefiles::LoadIgnorePoint(*data, camera, detect + 1, dir);
    CammerLinks links;
    links.data = data.get();
    links.activeMask = masks.get();
    links.editMask = editMasks.get();
    links.camera = camera;
    // Built with no detection enabled: only this one is trained, and only once.
    int enabled[9];
    std::copy(std::begin(record->detectEnable), std::end(record->detectEnable), enabled);
    std::fill(std::begin(record->detectEnable), std::end(record->detectEnable), 0);
    auto engine = std::make_unique<CammerRecong>(set.get(), links);
    std::copy(enabled, enabled + 9, record->detectEnable);
    engine->CreateShape(detect);
    engine->VarTrain(detect);
    if (!engine->IsTrained(detect))
        err << "judge-scene: detection " << detect << " could not be trained; every image is NG\n";

    std::vector<double> times;
    int failed = 0;
    for (int i = 0; i < images.size(); ++i) {
        const QString& image = images[i];
        QString why;
        if (!toFrame(paths[i], data->workImage, why)) {
            out << image << " ERROR " << why << "\n";
            out.flush();
            ++failed;
            continue;
        }
        QElapsedTimer t;
        t.start();
        engine->ShapeMatch(detect);
        engine->Run(detect);
        times.push_back(double(t.nsecsElapsed()) / 1e6);

        QString line = image + (data->resultOk ? QStringLiteral(" OK") : QStringLiteral(" NG"));
        const int count = std::clamp(set->roiCount[detect], 0, 50);
        for (int r = 0; r < count; ++r)
            if (!data->roiOk[detect][r])
                line += QStringLiteral(" %1").arg(r);
        for (int r = 0; r < count; ++r)
            if (engine->roiError[detect][r] != judging::ERR_NONE)
                line += QStringLiteral(" error %1:%2").arg(r).arg(engine->roiError[detect][r]);
        out << line << "\n";
        out.flush();
    }
    double median = 0;
    if (!times.empty()) {
        std::sort(times.begin(), times.end());
        const size_t n = times.size();
        median = n % 2 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
    }
    out << "judged " << times.size() << " images, median " << QString::number(median, 'f', 2) << " ms\n";
    out.flush();
    engine.reset();
    gpWPara = nullptr;
    QSqlDatabase::removeDatabase(QStringLiteral("dbIn"));
    return failed ? 1 : 0;
}
