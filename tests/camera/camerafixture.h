#pragma once
// Drives the camera code without the station: a host that records what the camera code asks of the
// main window, a folder of simulated cameras, and the process-wide camera values reset per test.
#include "camera/camera_api.h"
#include "camera/cameracore.h"
#include "camera/camerahost.h"
#include "camera/camerathread.h"
#include "core/mojuwizard.h"
#include "core/wizardpara.h"
#include "tests/camera/simcameras.h"

#include <QMutexLocker>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

class FakeCameraHost : public CameraHost {
public:
    bool opened[8] = {};
    QStringList records;
    QString serials[8];
    WizardPara record;
    std::atomic<int> faults{0};

    bool& cameraOpened(int slot) override { return opened[slot]; }
    void InsertRecord(const QString& text) override { records.append(text); }
    const WizardPara& liveRecord() override { return record; }
    QString boundSerial(int slot) override { return serials[slot]; }
    void RaiseCameraFault() override { ++faults; }
};

class CameraTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!pMutex[0])
            CreateProcessMutexes();
    }
    void SetUp() override
    {
        setCameraHost(&host);
        gCameraSleep = [](int) {};
        gCameraID = MAKER_NONE;
        gFindCamera = 0;
        gisCut = 1;
        gisColor = 0;
        gShowW = 1024;
        gShowH = 768;
        for (int i = 0; i < 8; ++i) {
            isImageFill[i] = false;
            gFrameSeq[i] = 0;
            gContrast[i] = 0;
        }
    }
    void TearDown() override
    {
        cores.clear();  // stops their threads before the cameras go
        setCameraHost(nullptr);
        qunsetenv("CLEARMOULD_V4L2_URL");
        qunsetenv("CLEARMOULD_V4L2_FORMAT");
        qunsetenv("CLEARMOULD_V4L2_OPTIONS");
        qunsetenv("CLEARMOULD_INPUT_DEVICES");
    }
    // Maker detection and geometry, as the main window does at start-up.
    void Detect()
    {
        CheckCameraID();
        DeriveImageGeometry();
    }
    // A camera slot: buffers made, camera opened.
    CameraCore* Open(int slot)
    {
        cores.push_back(std::make_unique<CameraCore>(slot));
        CameraCore* c = cores.back().get();
        c->AllocateCameraBuffers();
        c->BuildFilterTexts(host.record);
        c->CameraOpen();
        return c;
    }
    // Frames handed over so far.
    static quint64 Frames(int slot)
    {
        QMutexLocker l(pMutex[slot]);
        return gFrameSeq[slot];
    }
    static bool WaitFrames(int slot, quint64 atLeast, int ms)
    {
        return testsupport::waitFor([&] { return Frames(slot) >= atLeast; }, ms);
    }
    // A copy of the newest frame, taken as the cycle takes it.
    static QByteArray Take(CameraCore* c)
    {
        QMutexLocker l(pMutex[c->camera]);
        isImageFill[c->camera] = false;
        return QByteArray(reinterpret_cast<const char*>(c->liveImage), gColorLen);
    }
    QStringList Journal(const QString& serial) { return simcam::SimBus::instance().journalFor(serial); }

    FakeCameraHost host;
    SimCameras cams;
    std::vector<std::unique_ptr<CameraCore>> cores;
};
