#pragma once
// The frame-grab thread of one camera slot: after 300 ms it polls its camera every 10 ms (the V4L2
// loop paces itself on its reads; for Hikvision and the camera-less station it only idles, the
// maker's own thread delivering the frames) until `running` is cleared.
#include <QThread>

#include <atomic>
#include <mutex>

class CameraCore;

class CameraThread : public QThread {
public:
    CameraThread(CameraCore* owner, QObject* parent);
    // Clears `running` and waits for the loop to end.
    ~CameraThread() override;

    // The loop flag: set by CammerWidget::CameraStart, cleared by CammerWidget::CameraStop.
    std::atomic<bool> running{false};
    // The camera whose handles and buffers the loop uses.
    CameraCore* owner = nullptr;

    // Sets `running` again for a loop that has not yet decided to leave; false when it is leaving
    // (the caller then waits for it and starts a new run).
    bool KeepRunning();
    // Prepares a new run (the thread is not running).
    void Arm();

protected:
    void run() override;

private:
    std::mutex exitMutex_;
    bool leaving_ = false;
};
