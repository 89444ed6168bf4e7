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

#include <QMap>
#include <QMutexLocker>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

class FakeCameraHost : public CameraHost {
public:
    FakeCameraHost()
    {
        // Contrast 50: the Daheng software contrast (factor 0) leaves the picture as it is.
        for (int i = 0; i < 8; ++i)
            record.contrast[i] = edit.contrast[i] = 50;
    }
    bool opened[8] = {};
    QStringList records;
    QString serials[8];
    WizardPara record;         // the live record
    WizardPara edit;           // the settings screen's edit copy
    bool settingsShown = false;
    std::atomic<int> faults{0};
    std::atomic<bool> fault{false};
    int run = DETECT_RUNNING;
    int holds = 0;
    QStringList warnings;      // every warning shown
    bool warningShown = false;
    int stalls[8] = {};
    QMap<QString, QString> snRows;  // SN.db rows written

    bool& cameraOpened(int slot) override { return opened[slot]; }
    void InsertRecord(const QString& text) override { records.append(text); }
    const WizardPara& liveRecord() override { return record; }
    const WizardPara& setterRecord() override { return settingsShown ? edit : record; }
    WizardPara* editRecord() override { return &edit; }
    QString boundSerial(int slot) override { return serials[slot]; }
    void RaiseCameraFault() override
    {
        ++faults;
        fault = true;
    }
    bool cameraFault() override { return fault; }
    void ClearCameraFault() override { fault = false; }
    int runState() override { return run; }
    // Counted, and (where a test made the machine IO port) through the port as the station does.
    void HoldMachine() override
    {
        ++holds;
        CameraHost::HoldMachine();
    }
    void ShowCameraWarning(const QString& text) override
    {
        warnings.append(text);
        warningShown = true;
    }
    void HideCameraWarning() override { warningShown = false; }
    int& stallSeconds(int slot) override { return stalls[slot]; }
    bool WriteSerialRow(const QString& name, const QString& value) override
    {
        snRows.insert(name, value);
        return true;
    }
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
        gisLost = 0;
        gLost = 0;
        numCamera = 0;
        for (int i = 0; i < 8; ++i) {
            isImageFill[i] = false;
            gFrameSeq[i] = 0;
            gFrameTime[i] = 0;
            gContrast[i] = 0;
        }
        RestartFrameCheck();  // no frame count of an earlier test is its starting point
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
