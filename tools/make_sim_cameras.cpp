// make-sim-cameras DIR [--cameras N] [--maker M] [--width W] [--height H] [--frames F] [--fps X]
// Lays out simulated cameras showing a mould scene: DIR/cam<k>/camera.json and F frames of an open
// mould as the camera would see it over a few cycles (slight vibration, light flicker, sensor noise).
// What is in DIR already is kept, so a scene changed by hand (live.png, unplugged) survives.
#include "tests/engine/scenegen.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <opencv2/imgcodecs.hpp>

#include <cstdio>

namespace {

// Returns 2 so that main can end with "return usage()"; a folder or file that cannot be made ends
// with 1 instead.
int usage()
{
    std::fprintf(stderr,
                 "usage: make-sim-cameras DIR [--cameras N] [--maker daheng|ueye|mindvision|hikvision]\n"
                 "                        [--width W] [--height H] [--frames F] [--fps X]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty() || args.first().startsWith(QLatin1String("--")))
        return usage();
    const QString root = args.takeFirst();
    int cameras = 2, width = 1280, height = 960, frames = 6;
    double fps = 10;
    QString maker = QStringLiteral("daheng");
    while (!args.isEmpty()) {
        const QString opt = args.takeFirst();
        // Every option takes a value, so a last option without one is refused.
        if (args.isEmpty())
            return usage();
        const QString value = args.takeFirst();
        // Starts true because --maker converts nothing; its text is checked against the list of
        // makers after the loop.
        bool ok = true;
        if (opt == QLatin1String("--cameras"))
            cameras = value.toInt(&ok);
        else if (opt == QLatin1String("--maker"))
            maker = value.toLower();
        else if (opt == QLatin1String("--width"))
            width = value.toInt(&ok);
        else if (opt == QLatin1String("--height"))
            height = value.toInt(&ok);
        else if (opt == QLatin1String("--frames"))
            frames = value.toInt(&ok);
        else if (opt == QLatin1String("--fps"))
            fps = value.toDouble(&ok);
        else
            return usage();
        if (!ok)
            return usage();
    }
    const QStringList makers = {"daheng", "ueye", "mindvision", "hikvision"};
    // The limit of 100 frames also keeps the noise seeds of different cameras apart, and the limit
    // of 8 cameras matches the cam1 to cam8 that prepare-station looks for.
    if (cameras < 1 || cameras > 8 || width < 64 || height < 64 || width > 8192 || height > 8192 || frames < 1
        || frames > 100 || fps <= 0 || fps > 200 || !makers.contains(maker))
        return usage();

    for (int k = 1; k <= cameras; ++k) {
        const QString folder = QDir(root).filePath(QStringLiteral("cam%1").arg(k));
        // camera.json is written last, so a folder that has it was finished and is skipped
        // whatever the options say. A folder left without it by a failed run gets its frames
        // written again.
        if (QFile::exists(folder + QStringLiteral("/camera.json")))
            continue;
        if (!QDir().mkpath(folder)) {
            std::fprintf(stderr, "make-sim-cameras: cannot make %s\n", qPrintable(folder));
            return 1;
        }
        const scenegen::Mould mould = scenegen::MakeMould(width, height, 1000u + unsigned(k));
        for (int f = 0; f < frames; ++f) {
            scenegen::Shot shot;
            // The shifts repeat every three frames: (-1, 0), (0, 1), (1, -1).
            shot.dx = (f % 3) - 1;        // the machine shakes the camera by a pixel
            shot.dy = ((f + 1) % 3) - 1;
            // Even frames get gain 0.98 and odd ones 1.02; with the three shifts this makes six
            // different combinations, the default frame count.
            shot.gain = 1.0 + 0.02 * ((f % 2) ? 1 : -1);
            shot.noise = 2.0;
            // Camera 1 uses seeds 100 to 199, camera 2 starts at 200, so no two frames share one
            // and a new run uses the same seeds.
            shot.seed = unsigned(100 * k + f);
            const cv::Mat frame = scenegen::Render(mould, shot);
            // Zero padding makes name order equal frame order; prepare-station sorts by name and
            // takes the first three pictures as templates.
            const QString name = folder + QStringLiteral("/frame%1.png").arg(f, 3, 10, QLatin1Char('0'));
            if (!cv::imwrite(name.toStdString(), frame)) {
                std::fprintf(stderr, "make-sim-cameras: cannot write %s\n", qPrintable(name));
                return 1;
            }
        }
        QJsonObject cfg;
        cfg.insert("maker", maker);
        // Camera 1 of daheng becomes SIMDA0001.
        cfg.insert("serial", QStringLiteral("SIM%1%2").arg(maker.left(2).toUpper()).arg(k, 4, 10, QLatin1Char('0')));
        cfg.insert("width", width);
        cfg.insert("height", height);
        cfg.insert("color", false);
        cfg.insert("fps", fps);
        QFile json(folder + QStringLiteral("/camera.json"));
        if (!json.open(QIODevice::WriteOnly) || json.write(QJsonDocument(cfg).toJson()) < 0) {
            std::fprintf(stderr, "make-sim-cameras: cannot write %s\n", qPrintable(json.fileName()));
            return 1;
        }
    }
    return 0;
}
