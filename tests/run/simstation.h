#pragma once
// The whole station inside one test program: the IO board simulator (without machine play) on a
// pseudo-terminal and two simulated 640 x 480 grey MindVision cameras, "cam1" and "cam2", showing a
// flat grey scene. The test builds the main window itself once these are up, so it can set the
// dialog answers it needs first.
#include "camera/cameracore.h"
#include "core/mojuwizard.h"
#include "core/globals.h"
#include "tests/camera/simcameras.h"
#include "tests/run/simprocess.h"
#include "tests/testsupport.h"

#include <QDir>

struct SimStation {
    SimCameras* cams = nullptr;
    SimProcess* board = nullptr;

    // Lays out the program directory, makes the cameras (serials <serialPrefix>1 and 2, `fps` frames
    // a second), starts the board on `boardLog` and points the station at it; a lost camera is
    // restarted after `restartMs`. False when the board did not start.
    bool Start(const QString& serialPrefix, int fps, int restartMs, const QString& boardLog = QStringLiteral("sim.log"))
    {
        if (!testsupport::makeProgramDir())
            return false;
        if (!pMutexIO)
            CreateProcessMutexes();
        cams = new SimCameras;
        for (const char* name : {"cam1", "cam2"}) {
            const QString f = cams->add(name, "mindvision", serialPrefix + (name + 3), 640, 480, false, fps);
            SimCameras::picture(f + "/scene.png", QColor(120, 120, 120), 640, 480);
        }
        board = new SimProcess;
        if (!board->Start(QDir::current().filePath(boardLog), {"--no-machine"}))
            return false;
        qputenv("CLEARMOULD_SERIAL", board->slave.toLocal8Bit());
        qputenv("CLEARMOULD_CAMERA_RESTART_MS", QByteArray::number(restartMs));
        return true;
    }

    // The station ends with its cameras open; a test program ends the cycle and the grab threads
    // before the simulated bus goes with the program's statics, then ends the simulator.
    void Stop()
    {
        if (gpWin)
            gpWin->StopCycle();
        for (int slot = 0; slot < 8; ++slot)
            if (CameraCore* c = CameraCore::Slot(slot)) {
                c->CameraStop();
                c->CameraClose();
            }
        delete board;
        board = nullptr;
        qunsetenv("CLEARMOULD_SERIAL");
    }
};
