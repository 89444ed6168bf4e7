#include "view/templatefiles.h"

#include "core/mojuwizard.h"
#include "engine/cammerdata.h"
#include "support/imagegeometry.h"

#include <QDir>
#include <QImage>

#include <algorithm>
#include <cstring>

namespace templatefiles {

QString FolderPath(int camera, int d, const QString& dir)
{
    return QDir(dir).filePath(QStringLiteral("cammer%1%2").arg(camera + 1).arg(d + 1));
}

QString TemplatePath(int camera, int d, int k, const QString& dir)
{
    return QDir(FolderPath(camera, d, dir)).filePath(QStringLiteral("template%1.bmp").arg(k));
}

QString IgnorePointPath(int camera, int d, const QString& dir)
{
    return QDir(FolderPath(camera, d, dir)).filePath(QStringLiteral("ignorepoint.bmp"));
}

bool CopyPixels(const QImage& image, unsigned char* dst, int bytes)
{
    if (!dst || image.isNull() || image.width() != gImageW || image.height() != gImageH || gImageW <= 0)
        return false;
    if ((long long)image.depth() * gImageW * gImageH != (long long)bytes * 8)
        return false;
    // Row by row: a picture's rows may be padded to whole words.
    const int row = bytes / gImageH;
    for (int y = 0; y < gImageH; ++y)
        std::memcpy(dst + size_t(y) * size_t(row), image.constScanLine(y), size_t(row));
    return true;
}

void LoadTemplates(CammerData& data, int camera, int d, const QString& dir)
{
    if (d < 0 || d >= 8 || gColorLen <= 0)
        return;
    data.templateCount[d] = 0;
    const int slotCount = std::clamp(gTempNum, 0, kMaxTemplates);
    for (int k = 0; k < slotCount; ++k) {
        unsigned char* buf = data.templateImage[d][k];
        data.templateValid[d][k] = 0;
        if (!buf)
            continue;
        const QString path = TemplatePath(camera, d, k, dir);
        if (QFile::exists(path) && CopyPixels(QImage(path), buf, gColorLen)) {
            data.templateValid[d][k] = 1;
            ++data.templateCount[d];
        } else {
            std::memset(buf, 0, size_t(gColorLen));
        }
    }
    unsigned char* ref = data.templateImage[d][0];
    if (slotCount > 0 && ref && !data.templateValid[d][0]) {
        // A station without a reference still has something to align on and to compare with.
        data.templateValid[d][0] = 1;
        ++data.templateCount[d];
        const int qx = gImageW / 4, qy = gImageH / 4;
        for (int y = 0; y < gImageH; ++y)
            for (int x = 0; x < gImageW; ++x)
                ref[size_t(y) * size_t(gImageW) + size_t(x)] = x >= qx && x <= 3 * qx && y >= qy && y <= 3 * qy ? 255 : 0;
    }
}

void LoadIgnorePoint(CammerData& data, int camera, int detections, const QString& dir)
{
    for (int d = 0; d < std::min(detections, 8); ++d) {
        unsigned char* map = data.ignoreMap[d];
        if (!map || gImageLen <= 0)
            continue;
        const QString path = IgnorePointPath(camera, d, dir);
        const QImage img = QFile::exists(path) ? QImage(path) : QImage();
        // The map is one byte per pixel: an 8-bit picture of the frame size gives its pixels.
        if (img.isNull() || img.depth() != 8 || !CopyPixels(img, map, gImageLen))
            std::memset(map, 0, size_t(gImageLen));
    }
}

}  // namespace templatefiles
