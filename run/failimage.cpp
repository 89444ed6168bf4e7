/*
 * Inspection results are drawn into annotated pictures, parked in memory slots and written to disk
 * by a background thread. SaveFailImage renders and stores a picture, UpdateFailImage takes it
 * back to add the release line, and HandOver then raises the flag that makes WritePass file it.
 * The flag must therefore come after the last change to the picture. pMutexSaveFail is held only
 * while slots, flags or failed numbers are touched, so drawing, saving and sending do not hold up
 * the other thread.
 */
#include "run/failimage.h"

#include "camera/cameraid.h"
#include "core/cammersingleton.h"
#include "core/globals.h"
#include "core/messagetable.h"
#include "core/mojuwizard.h"
#include "core/records.h"
#include "core/wizardpara.h"
#include "engine/cammerdata.h"
#include "network/cnt_net.h"
#include "platform/clock.h"
#include "statistics/resstatistics.h"
#include "support/imagefunctions.h"
#include "support/imagegeometry.h"
#include "view/cammerwidget.h"
#include "widgets/kitfont.h"

#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>
#include <QPainter>

#include <glog/logging.h>

#include <algorithm>
#include <cstring>

unsigned char* gpFailImage[8][8][2] = {};
bool gisSaveFail[8][8][2] = {};
int gFailIndex[8][8] = {};
SaveFialImageThread* gpSaveFialImageThread = nullptr;

namespace {

bool ValidSlot(int c, int d, int kind) { return c >= 0 && c < 8 && d >= 0 && d < 8 && (kind == 0 || kind == 1); }

// Gives 0 when no image size is set, which PutSlot takes as nothing to store.
qint64 SlotBytes() { return gImageLen > 0 ? gImageLen * 4 : 0; }

// Render and Stamp share this baseline, so the release line lands level with the verdict.
int HeaderY() { return gShowW > 1024 ? 80 : 70; }

// Finds the top left point from which a ROI's label is placed. A circle at (100, 80) with r1 of 30
// gives (70, 50). A polygon without points or an unknown shape falls back to the anchor of the ROI
// before it.
QPoint Anchor(const CammerSingleton& set, int d, int r, QPoint previous)
{
    switch (set.roiShape[d][r]) {
    case ROI_SHAPE_POLYGON:
        return set.roiPolygon[d][r].count() > 0 ? set.roiPolygon[d][r].points[0] : previous;
    case ROI_SHAPE_CIRCLE: {
        const Circle& c = set.roiCircle[d][r];
        return {c.cx - c.r1, c.cy - c.r1};
    }
    case ROI_SHAPE_RECT: {
        const ClustomRect& c = set.roiRect[d][r];
        // Taking the minimum gives the top left corner whichever way round the two corners are
        // stored.
        return {std::min(c.x1, c.x2), std::min(c.y1, c.y2)};
    }
    default: return previous;
    }
}

}  // namespace

namespace archive {

QString FolderPath(int camera, int d, int kind, const QString& root)
{
    return QDir(root).filePath(QStringLiteral("alarmimage/camera%1/detect%2/%3")
                                   .arg(camera + 1)
                                   .arg(d + 1)
                                   .arg(kind == 0 ? QStringLiteral("NG") : QStringLiteral("OK")));
}

QString RoiLabel(const CammerSingleton& set, const WizardPara& p, int d, int r, int value)
{
    const int i = r + 1;
    if (set.roiCount[d] > 10)
        return QStringLiteral("%1: %2").arg(i).arg(value);
    QString limit;
    // The ROI's function decides which parameter is shown as its limit; a spot check shows a range
    // built from two of them.
    switch (set.roiFunc[d][r]) {
    case ROI_FUNC_DEFECT:
        // With displayDetail the ROI's own limit is shown, otherwise the minimum area common to
        // all ROIs.
        limit = p.displayDetail ? QString::number(set.roiPara3[d][r]) : QString::number(p.minimumArea);
        break;
    case ROI_FUNC_SIMILARITY: limit = QString::number(set.roiPara2[d][r]); break;
    case ROI_FUNC_SPOT: limit = QStringLiteral("%1--%2").arg(set.roiPara2[d][r]).arg(set.roiPara3[d][r]); break;
    default: limit = QString::number(set.roiPara3[d][r]); break;
    }
    // For a similarity ROI with r = 2, roiPara2 of 80 and a value of 75 this gives "3: 80 / 75 ".
    return QStringLiteral("%1: %2 / %3 ").arg(i).arg(limit).arg(value);
}

QImage Render(const CammerData& data, const CammerSingleton& set, const WizardPara& p, int d, int kind, bool safeDoor,
              int* firstFailed)
{
    *firstFailed = 0;
    // A null picture tells the caller there is nothing to archive. *firstFailed has been zeroed by
    // then, so it is defined on this path too.
    if (gImageW <= 0 || gImageH <= 0 || !data.failImage || d < 0 || d > 7)
        return QImage();
    QImage picture(gImageW, gImageH, QImage::Format_RGB32);
    // The picture's own buffer: the view's display buffers belong to the view and the network link.
    if (gisColor) {
        // Colour input is already four bytes per pixel, so each row is copied unchanged.
        for (int y = 0; y < gImageH; ++y)
            std::memcpy(picture.scanLine(y), data.failImage + qint64(y) * gImageW * 4, size_t(gImageW) * 4);
    } else {
        // Grey input has one byte per pixel. Each row is expanded as an image of height 1, so the
        // target address comes from scanLine().
        for (int y = 0; y < gImageH; ++y)
            Gray2RGBA(data.failImage + qint64(y) * gImageW, reinterpret_cast<std::uint32_t*>(picture.scanLine(y)), gImageW, 1);
    }

    QPainter painter(&picture);
    const QColor red(255, 0, 0), green(0, 255, 0);
    const int y0 = HeaderY();
    painter.setFont(KitFont(26));
    painter.setPen(kind == 0 ? red : green);
    painter.drawText(QPoint(5, y0), kind == 0 ? QStringLiteral("NG") : QStringLiteral("OK"));
    if (safeDoor)
        painter.drawText(QPoint(5, y0 + 30), gaLanStr[265][gLan]);

    painter.setFont(KitFont(16));
    // The clamp keeps r within 0..49 whatever the settings hold.
    const int count = std::clamp(set.roiCount[d], 0, 50);
    QPoint anchor(5, y0);
    for (int r = 0; r < count; ++r) {
        const bool failed = data.roiOk[d][r] == 0;
        QPen pen(failed ? red : green, 2);
        painter.setPen(pen);
        if (failed) {
            // Only the first failure is kept, as r + 1 because 0 means none: if r = 2 and r = 4
            // fail, the result is 3.
            if (*firstFailed == 0)
                *firstFailed = r + 1;
            const RoiDetail& det = data.roiDetail[d][r];
            const int boxes = std::clamp(int(det.count()), 0, 99);
            // Boxes are numbered from 1, so a count of 3 reads boxes 1, 2 and 3.
            for (int k = 1; k <= boxes; ++k) {
                const std::int32_t* b = det.box(k);
                // A QRect made from two points includes both, so the end coordinates are reduced
                // by one: 10 to 20 covers pixels 10 to 19.
                painter.drawRect(QRect(QPoint(b[0], b[1]), QPoint(b[2] - 1, b[3] - 1)));
            }
        }
        switch (set.roiShape[d][r]) {
        case ROI_SHAPE_POLYGON: set.roiPolygon[d][r].Draw(painter); break;
        case ROI_SHAPE_CIRCLE: set.roiCircle[d][r].Draw(painter); break;
        case ROI_SHAPE_RECT: set.roiRect[d][r].Draw(painter); break;
        default: break;
        }
        // Sets the verdict colour again for the label, whatever pen the shape's Draw left in the
        // painter.
        painter.setPen(pen);
        anchor = Anchor(set, d, r, anchor);
        // The label band is 400 pixels wide and 25 high and ends just above the anchor: for y =
        // 100 it covers rows 74 to 98.
        const QRect band(QPoint(anchor.x(), anchor.y() - 26), QPoint(anchor.x() + 399, anchor.y() - 2));
        painter.drawText(band, Qt::AlignLeft | Qt::AlignVCenter, RoiLabel(set, p, d, r, data.roiValue[d][r]));
    }
    return picture;
}

// An empty result makes UpdateFailImage leave the stored picture as it is.
QString ReleaseStamp(int resultState)
{
    switch (resultState) {
    case RESULT_NO_DETECT: return gaLanStr[120][gLan] + gaLanStr[47][gLan];
    case RESULT_ADD_TEMP: return gaLanStr[120][gLan] + gaLanStr[48][gLan];
    case RESULT_RECHECK: return gaLanStr[120][gLan] + gaLanStr[61][gLan];
    case RESULT_RECHECK_STAMPED: return gaLanStr[143][gLan];
    default: return QString();
    }
}

void Stamp(QImage& picture, const QString& line)
{
    if (picture.isNull() || line.isEmpty())
        return;
    QPainter painter(&picture);
    painter.setFont(KitFont(26));
    painter.setPen(QColor(255, 0, 0));
    // Starting at x = 55 puts the line to the right of the verdict, which Render draws at x = 5.
    painter.drawText(QPoint(55, HeaderY()), line);
}

// Leaves the writer flag alone, so a picture can still be replaced or stamped before HandOver
// releases it.
void PutSlot(int c, int d, int kind, const QImage& picture)
{
    // A slot does not record its dimensions, so only pictures of exactly the current image size
    // are accepted.
    const qint64 bytes = SlotBytes();
    if (!ValidSlot(c, d, kind) || picture.isNull() || bytes <= 0 || picture.width() != gImageW ||
        picture.height() != gImageH)
        return;
    // The row copy below relies on four bytes per pixel. Converting before the lock is taken keeps
    // the locked part short.
    const QImage rgb = picture.format() == QImage::Format_RGB32 ? picture : picture.convertToFormat(QImage::Format_RGB32);
    QMutexLocker lock(pMutexSaveFail);
    unsigned char*& slot = gpFailImage[c][d][kind];
    // The buffer is allocated on first use and overwritten in place afterwards.
    if (!slot)
        slot = new unsigned char[size_t(bytes)];
    for (int y = 0; y < gImageH; ++y)
        std::memcpy(slot + qint64(y) * gImageW * 4, rgb.constScanLine(y), size_t(gImageW) * 4);
}

// Returns a copy and leaves the slot and its flag unchanged, so the caller can paint on it without
// the lock.
QImage TakeSlot(int c, int d, int kind)
{
    if (!ValidSlot(c, d, kind) || gImageW <= 0 || gImageH <= 0)
        return QImage();
    QImage picture(gImageW, gImageH, QImage::Format_RGB32);
    QMutexLocker lock(pMutexSaveFail);
    const unsigned char* slot = gpFailImage[c][d][kind];
    if (!slot)
        return QImage();
    for (int y = 0; y < gImageH; ++y)
        std::memcpy(picture.scanLine(y), slot + qint64(y) * gImageW * 4, size_t(gImageW) * 4);
    return picture;
}

void HandOver(int c, int d, int kind)
{
    if (!ValidSlot(c, d, kind))
        return;
    QMutexLocker lock(pMutexSaveFail);
    if (gpFailImage[c][d][kind])
        gisSaveFail[c][d][kind] = true;
}

void Prune(const QString& folder, int limit)
{
    // Only the record folders below ./alarmimage are ever emptied.
    const QString root = QDir(QStringLiteral("alarmimage")).absolutePath() + QLatin1Char('/');
    // Both paths are made absolute so that a relative folder can be compared by prefix. The slash
    // at the end of root keeps a neighbour such as "alarmimage2" from matching.
    const QString dir = QDir(folder).absolutePath();
    if (!dir.startsWith(root) || dir.contains(QLatin1String("/../")) || limit < 1)
        return;
    const QFileInfoList files = QDir(dir).entryInfoList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Time);
    // QDir::Time lists the newest first, so the tail holds the oldest files. With a limit of 5 and
    // 8 files, indexes 4 to 7 go and 4 files stay, leaving room for the one about to be saved.
    for (int i = limit - 1; i < files.size(); ++i)
        if (!QFile::remove(files[i].absoluteFilePath()))
            LOG(WARNING) << "archive: could not remove " << files[i].absoluteFilePath().toStdString();
}

namespace {

// Waits in slices of at most 10 ms so that a stop request is noticed quickly; 25 ms becomes 10, 10
// and 5. Returns false once a stop is requested; with a null stop it waits the full time.
bool Sleep(int ms, const std::atomic<bool>* stop)
{
    for (int left = ms; left > 0; left -= 10) {
        if (stop && stop->load())
            return false;
        QThread::msleep(std::min(10, left));
    }
    return !(stop && stop->load());
}

}  // namespace

int WritePass(int pictureMs, int pairMs, const std::atomic<bool>* stop)
{
    int written = 0;
    // The clamps keep both indexes inside the 8 by 8 slot arrays.
    const int cameras = std::clamp(numCamera, 0, 8);
    const int detections = std::clamp(gDNum, 0, 8);
    for (int c = 0; c < cameras; ++c) {
        for (int d = 0; d < detections; ++d) {
            bool flags[2];
            int failIndex;
            {
                QMutexLocker lock(pMutexSaveFail);
                // The flags are noted before the kinds are handled, because writing the NG picture
                // clears its flag and the OK picture still has to know that it belongs to a pair.
                flags[0] = gisSaveFail[c][d][0];
                flags[1] = gisSaveFail[c][d][1];
                failIndex = gFailIndex[c][d];
            }
            for (int kind = 0; kind < 2; ++kind) {
                QImage picture;
                {
                    QMutexLocker lock(pMutexSaveFail);
                    if (!gisSaveFail[c][d][kind] || !gpFailImage[c][d][kind])
                        continue;
                    // Clearing the flag and copying the pixels under one lock means that a picture
                    // handed over later raises the flag anew and is written separately.
                    gisSaveFail[c][d][kind] = false;
                    if (gImageW > 0 && gImageH > 0) {
                        picture = QImage(gImageW, gImageH, QImage::Format_RGB32);
                        for (int y = 0; y < gImageH; ++y)
                            std::memcpy(picture.scanLine(y), gpFailImage[c][d][kind] + qint64(y) * gImageW * 4,
                                        size_t(gImageW) * 4);
                    }
                }
                // The OK picture of a re-detected alarm is filed and counted with its NG picture.
                const bool ng = kind == 0 || flags[0];
                if (ng)
                    ++gFailNum[c];
                // The counters and statistics are updated before the save, so a picture that
                // cannot be stored is still counted.
                ++gAllNum[c];
                const QDateTime now = platform::now();
                if (gisUseStatistics && gpResStatisticsParam)
                    gpResStatisticsParam->Add(now.time().hour(), !ng, c, d);
                const QString folder = FolderPath(c, d, ng ? 0 : 1);
                QDir().mkpath(folder);
                // Pruning comes before the save, so the folder ends up holding at most its limit
                // once the new file is in.
                Prune(folder, ng ? gPicNumNG : gPicNumOK);
                const QString stamp = now.toString(QStringLiteral("yyyy-MM-dd_hh.mm.ss.zzz"));
                // A first failed ROI of 3 puts "3_" before the time stamp; 0 leaves the stamp
                // alone.
                const QString name = failIndex > 0 ? QStringLiteral("%1_%2").arg(failIndex).arg(stamp) : stamp;
                const QString path = QDir(QDir(folder).absolutePath()).filePath(name + QStringLiteral(".jpg"));
                if (picture.isNull() || !picture.save(path, "JPG")) {
                    LOG(WARNING) << "archive: could not store " << path.toStdString();
                } else {
                    ++written;
                    const WizardPara* p = gpWPara;
                    if (p && p->cntNet && gpNet && gpNet->serverOpen && gpNet->clientAlive) {
                        gpNet->CNT_SendAlarmPic(path);
                        QString relative = path;
                        // Removing the working directory leaves "/alarmimage/...", and the dot
                        // added in the next call turns it into a path relative to that directory.
                        relative.remove(QDir::currentPath());
                        gpNet->CNT_SendStatistics(QLatin1Char('.') + relative);
                    }
                }
                // The longer pause applies only between the two pictures of a pair. A stop ends
                // the pass here, and slots not yet reached keep their flags.
                if (!Sleep(kind == 0 && flags[0] && flags[1] ? pairMs : pictureMs, stop))
                    return written;
            }
            // Cleared only after both kinds are done, since both file names use the number.
            // SaveFailImage records a new number only when it finds 0.
            if (flags[0]) {
                QMutexLocker lock(pMutexSaveFail);
                gFailIndex[c][d] = 0;
            }
        }
    }
    return written;
}

}  // namespace archive

SaveFialImageThread::SaveFialImageThread() = default;

SaveFialImageThread::~SaveFialImageThread()
{
    // The flag must be set before waiting, or run() would not end. Waiting keeps stop_ alive for
    // as long as the thread reads it.
    stop_ = true;
    wait();
}

void SaveFialImageThread::run()
{
    while (!stop_) {
        archive::WritePass(200, 1000, &stop_);
        // Ten naps of 10 ms make the gap between passes, with the stop flag checked before each
        // one.
        for (int i = 0; i < 10 && !stop_; ++i)
            QThread::msleep(10);
    }
}

void CammerWidget::SaveFailImage(int detect, int kind)
{
    if (!activeSet || !gpWPara || detect < 0 || detect > 7 || camera < 0 || camera > 7)
        return;
    int firstFailed = 0;
    const QImage picture = archive::Render(*this, *activeSet, *gpWPara, detect, kind, gpWin && gpWin->safeDoorTrig,
                                           &firstFailed);
    if (picture.isNull())
        return;
    // A number already recorded is kept until the writer clears it, so inspecting the same alarm
    // again does not replace the ROI that failed first.
    if (firstFailed > 0) {
        QMutexLocker lock(pMutexSaveFail);
        if (gFailIndex[camera][detect] == 0)
            gFailIndex[camera][detect] = firstFailed;
    }
    archive::PutSlot(camera, detect, kind, picture);
}

// Works on a copy and puts it back, so the call has to come before HandOver for the line to appear
// in the stored file.
void CammerWidget::UpdateFailImage(int detect, int kind)
{
    if (!gpWin || detect < 0 || detect > 7 || camera < 0 || camera > 7)
        return;
    const QString line = archive::ReleaseStamp(gpWin->resultState[camera][detect]);
    if (line.isEmpty())
        return;
    // An unused slot gives a null picture, which both Stamp and PutSlot ignore.
    QImage picture = archive::TakeSlot(camera, detect, kind);
    archive::Stamp(picture, line);
    archive::PutSlot(camera, detect, kind, picture);
}
