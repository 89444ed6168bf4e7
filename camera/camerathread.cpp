/*
 * Polls one camera in a loop until told to stop, and settles the race between a stop and a quick
 * restart. The decision to leave is taken under exitMutex_, so KeepRunning either keeps the loop
 * alive or learns that it is ending, in which case the caller waits and uses Arm before the next
 * start.
 */
#include "camera/camerathread.h"

#include "camera/cameracore.h"
#include "camera/cameraid.h"

CameraThread::CameraThread(CameraCore* owner_, QObject* parent) : QThread(parent), owner(owner_) {}

CameraThread::~CameraThread()
{
    running = false;
    // The loop uses the owner until it returns.
    wait();
}

bool CameraThread::KeepRunning()
{
    std::lock_guard<std::mutex> l(exitMutex_);
    if (leaving_)
        return false;
    running = true;
    return true;
}

void CameraThread::Arm()
{
    std::lock_guard<std::mutex> l(exitMutex_);
    leaving_ = false;
    running = true;
}

void CameraThread::run()
{
    // The first frame is looked for 300 ms after the start.
    for (int waited = 0; waited < 300 && running.load(); waited += 10)
        msleep(10);
    for (;;) {
        {
            std::lock_guard<std::mutex> l(exitMutex_);
            if (!running.load()) {
                leaving_ = true;
                return;
            }
        }
        switch (gCameraID) {
        case MAKER_DAHENG:
        case MAKER_UEYE:
        case MAKER_MINDVISION:
            owner->GrabPass();
            msleep(10);
            break;
        case MAKER_V4L2:
            owner->V4l2Pass();
            break;
        default:
            msleep(10);
            break;
        }
    }
}
