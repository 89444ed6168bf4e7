#pragma once
// A temporary folder of simulated cameras with CLEARMOULD_CAMERAS pointing at it, for the camera
// and SDK tests.
#include "sdk/simbus.h"
#include "tests/testsupport.h"

#include <QColor>
#include <QDir>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

class SimCameras {
public:
    SimCameras()
    {
        qputenv("CLEARMOULD_CAMERAS", dir_.path().toLocal8Bit());
        simcam::SimBus::instance().reset();
    }
    ~SimCameras()
    {
        simcam::SimBus::instance().reset();
        qunsetenv("CLEARMOULD_CAMERAS");
    }
    QString root() const { return dir_.path(); }
    QString folder(const QString& name) const { return dir_.filePath(name); }

    // Adds a camera folder `name` with its camera.json (`extra` adds or replaces keys).
    QString add(const QString& name, const QString& maker, const QString& serial, int width, int height,
                bool color = false, double fps = 50, const QJsonObject& extra = QJsonObject())
    {
        QJsonObject o{{"maker", maker}, {"serial", serial}, {"width", width},
                      {"height", height}, {"color", color}, {"fps", fps}};
        for (auto it = extra.begin(); it != extra.end(); ++it)
            o.insert(it.key(), it.value());
        QDir().mkpath(folder(name));
        testsupport::writeFile(folder(name) + "/camera.json", QJsonDocument(o).toJson());
        return folder(name);
    }
    // Writes a flat picture of the camera's sensor size (or w x h) into its folder.
    static void picture(const QString& path, QColor colour, int w, int h)
    {
        QImage img(w, h, QImage::Format_RGB888);
        img.fill(colour);
        img.save(path);
    }
    void remove(const QString& name) { QDir(folder(name)).removeRecursively(); }
    void unplug(const QString& name, bool on)
    {
        if (on)
            testsupport::writeFile(folder(name) + "/unplugged", "1");
        else
            QFile::remove(folder(name) + "/unplugged");
    }

private:
    QTemporaryDir dir_;
};
