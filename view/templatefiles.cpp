/*
 * Moves template and ignore-point pictures between BMP files and the buffers of CammerData.
 * Loading goes through CopyPixels, which refuses a wrong size or depth, and saving through
 * WriteBmp; both sides build paths with the same helpers. Frame size, buffer lengths and colour
 * mode are globals that must be set first. TemplateNumber and ReplacementSlot work on file names
 * alone.
 */
#include "view/templatefiles.h"

#include "core/mojuwizard.h"
#include "engine/cammerdata.h"
#include "support/imagegeometry.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QSaveFile>
#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace templatefiles {

// Camera 0 and detection 1 give cammer12. With detections below 8 the last digit is the detection,
// so no two folders share a name.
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

bool CopyPixels(const QImage& image, unsigned char* dst, qint64 bytes)
{
    if (!dst || image.isNull() || image.width() != gImageW || image.height() != gImageH || gImageW <= 0)
        return false;
    // This makes bytes / gImageH exactly one unpadded row: 640 x 480 grey needs 307200 bytes,
    // giving rows of 640.
    if ((long long)image.depth() * gImageW * gImageH != (long long)bytes * 8)
        return false;
    // Row by row: a picture's rows may be padded to whole words.
    const qint64 row = bytes / gImageH;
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
        // A slot that held no template is all zero already (its fresh pages are left untouched).
        const bool held = data.templateValid[d][k] != 0;
        // Cleared before the buffer check, so a slot without a buffer ends up invalid too.
        data.templateValid[d][k] = 0;
        if (!buf)
            continue;
        const QString path = TemplatePath(camera, d, k, dir);
        QImage picture = QFile::exists(path) ? QImage(path) : QImage();
        // A 32-bit picture may carry alpha; the station's colour frames are opaque RGB32.
        if (picture.depth() == 32 && picture.format() != QImage::Format_RGB32)
            picture = picture.convertToFormat(QImage::Format_RGB32);
        // An 8-bit picture is copied as palette indices, not colours. For files from WriteBmp they
        // equal the greys, since its table holds grey i at entry i.
        if (!picture.isNull() && CopyPixels(picture, buf, gColorLen)) {
            data.templateValid[d][k] = 1;
            ++data.templateCount[d];
        } else if (held) {
            // CopyPixels leaves the buffer alone when it refuses, so the old template must be
            // wiped here.
            std::memset(buf, 0, size_t(gColorLen));
        }
    }
    unsigned char* ref = data.templateImage[d][0];
    if (slotCount > 0 && ref && !data.templateValid[d][0]) {
        // A station without a reference still has something to align on and to compare with.
        data.templateValid[d][0] = 1;
        ++data.templateCount[d];
        // A grey 640 x 480 frame gives qx 160 and qy 120, so x 160..480 and y 120..360 become 255.
        // The slot is now valid, so the next load treats it as held and does not leave an old
        // pattern behind.
        const int qx = gImageW / 4, qy = gImageH / 4;
        for (int y = 0; y < gImageH; ++y)
            for (int x = 0; x < gImageW; ++x)
                ref[size_t(y) * size_t(gImageW) + size_t(x)] = x >= qx && x <= 3 * qx && y >= qy && y <= 3 * qy ? 255 : 0;
    }
}

// Detections from 8 up are skipped. A missing or refused file clears the map, so points from an
// earlier load do not linger.
void LoadIgnorePoint(CammerData& data, int camera, int detections, const QString& dir)
{
    for (int d = 0; d < std::min(detections, 8); ++d) {
        unsigned char* map = data.ignoreMap[d];
        if (!map || gImageLen <= 0)
            continue;
        const QString path = IgnorePointPath(camera, d, dir);
        const QImage img = QFile::exists(path) ? QImage(path) : QImage();
        // The map is one byte per pixel: an 8-bit picture of the frame size gives its pixels.
        if (img.isNull() || img.depth() != 8 || !CopyPixels(img, map, gImageLen)) {
            // Written only where something was ignored, so a fresh map's pages stay untouched.
            unsigned char* const end = map + gImageLen;
            if (std::find_if(map, end, [](unsigned char v) { return v != 0; }) != end)
                std::memset(map, 0, size_t(gImageLen));
        }
    }
}

namespace {

// BMP fields are little-endian whatever the host, and offsets such as 2 need no alignment for this
// call.
void put16(QByteArray& b, int at, quint16 v) { qToLittleEndian(v, b.data() + at); }
void put32(QByteArray& b, int at, quint32 v) { qToLittleEndian(v, b.data() + at); }

}  // namespace

bool WriteBmp(const QString& path, const unsigned char* pixels, int bytesPerPixel)
{
    if (!pixels || gImageW <= 0 || gImageH <= 0 || (bytesPerPixel != 1 && bytesPerPixel != 4))
        return false;
    const qint64 row = qint64(gImageW) * bytesPerPixel;
    // Rounds up to a multiple of 4: 641 grey pixels take 644 bytes, while 4-byte pixels need no
    // padding.
    const qint64 stride = (row + 3) / 4 * 4;
    const int palette = bytesPerPixel == 1 ? 256 * 4 : 0;
    const qint64 offset = 14 + 40 + palette;
    const qint64 size = offset + stride * gImageH;
    if (size > 0x7FFFFFFF)
        return false;
    QByteArray head(int(offset), '\0');
    head[0] = 'B';
    head[1] = 'M';
    put32(head, 2, quint32(size));
    put32(head, 10, quint32(offset));
    put32(head, 14, 40);  // BITMAPINFOHEADER
    put32(head, 18, quint32(gImageW));
    put32(head, 22, quint32(gImageH));  // positive: rows from the bottom up
    put16(head, 26, 1);
    put16(head, 28, quint16(bytesPerPixel * 8));
    put32(head, 30, 0);  // BI_RGB
    put32(head, 34, quint32(stride * gImageH));
    put32(head, 38, 2835);  // 72 dpi
    put32(head, 42, 2835);
    if (palette) {
        put32(head, 46, 256);
        put32(head, 50, 256);
        for (int i = 0; i < 256; ++i)
            put32(head, 54 + 4 * i, quint32(i) * 0x010101u);
    }
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    // The data goes to a temporary file that replaces the old picture only in commit; an early
    // return below drops it and the old picture stays.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(head) != head.size())
        return false;
    // Reused for each row; only the first `row` bytes change, so the padding stays zero.
    QByteArray line(int(stride), '\0');
    for (int y = gImageH - 1; y >= 0; --y) {
        std::memcpy(line.data(), pixels + qint64(y) * row, size_t(row));
        if (file.write(line) != line.size())
            return false;
    }
    return file.commit();
}

// Does not look at templateValid, so the caller decides whether the slot is worth saving. WriteBmp
// refuses a null buffer.
bool SaveTemplate(const CammerData& data, int camera, int d, int k, const QString& dir)
{
    if (d < 0 || d >= 8 || k < 0 || k >= kMaxTemplates)
        return false;
    return WriteBmp(TemplatePath(camera, d, k, dir), data.templateImage[d][k], gisColor ? 4 : 1);
}

bool SaveIgnorePoint(const CammerData& data, int camera, int d, const QString& dir)
{
    if (d < 0 || d >= 8)
        return false;
    return WriteBmp(IgnorePointPath(camera, d, dir), data.ignoreMap[d], 1);
}

int TemplateNumber(const QString& fileName)
{
    // At most three digits, so toInt cannot overflow; template07.bmp and template1000.bmp give -1.
    // A kMaxTemplates above 1000 would need a longer pattern.
    static const QRegularExpression re(QStringLiteral("^template(0|[1-9][0-9]{0,2})\\.bmp$"));
    const QRegularExpressionMatch m = re.match(fileName);
    if (!m.hasMatch())
        return -1;
    const int k = m.captured(1).toInt();
    return k < kMaxTemplates ? k : -1;
}

// The order comes wholly from the caller. For notes.txt, template0.bmp, template12.bmp,
// template3.bmp the result is 12: k >= 1 drops both stray names (-1) and the reference (0).
int ReplacementSlot(const QStringList& oldestFirst)
{
    for (const QString& name : oldestFirst) {
        const int k = TemplateNumber(name);
        if (k >= 1)
            return k;
    }
    return -1;
}

}  // namespace templatefiles
