#include "camera/camera_api.h"

#include <QElapsedTimer>

#include <atomic>

#include <glog/logging.h>

quint64 gFrameSeq[8] = {};
qint64 gFrameTime[8] = {};
int gContrast[8] = {};

qint64 CameraClockMs()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
}

namespace {
std::atomic<bool> gAwaitFirst[8];  // the slot opened and has not delivered since
}  // namespace

void NoteCameraOpened(int slot)
{
    if (slot >= 0 && slot < 8)
        gAwaitFirst[slot] = true;
}

void PublishFrame(int slot, const unsigned char* liveImage)
{
    if (slot < 0 || slot >= 8)
        return;
    isImageFill[slot] = true;
    gFrameTime[slot] = CameraClockMs();
    ++gFrameSeq[slot];
    if ((gAwaitFirst[slot].exchange(false) || gFrameSeq[slot] == 1) && liveImage && gImageLen > 0) {
        // One line per camera when its first frame after an open arrives, for the service staff.
        quint64 sum = 0;
        const qint64 n = gColorLen > gImageLen ? gImageLen * 4 : gImageLen;
        for (qint64 i = 0; i < n; ++i)
            sum += liveImage[i];
        LOG(INFO) << "camera " << slot + 1 << " first frame " << gImageW << "x" << gImageH << " mean "
                  << (gColorLen > gImageLen ? (sum - quint64(gImageLen) * 255) / (quint64(gImageLen) * 3)
                                            : sum / quint64(gImageLen));
    }
}
