// The station's entry: brings the station up in a fixed order and runs the event loop.
#include "core/glog.h"
#include "core/globals.h"
#include "core/mapplication.h"
#include "core/messagetable.h"
#include "core/mojuwizard.h"
#include "core/wizardpara.h"
#include "network/cnt_net.h"
#include "platform/commandrunner.h"
#include "platform/leddevice.h"

#include <QDir>

#include <glog/logging.h>
#include <unistd.h>

int main(int argc, char* argv[])
{
    gfLED = platform::openLedDevice();

    MApplication app(argc, argv);
    // Qt 6 is UTF-8 throughout: locale, 8-bit strings and translations need no codec set-up.

    // A recorded reboot or power-off ends the process with its code, after the logs are on disk,
    // so a wrapper can start the station again.
    platform::setExitHook([](int code) {
        GLog::Flush();
        ::fflush(nullptr);
        ::_exit(code);
    });

    const QString logDir = QStringLiteral("./cnt_net/cnt_log_app/");
    if (!QDir(logDir).exists())
        QDir().mkpath(logDir);
    gGlog = new GLog(logDir.toStdString(), argv, &app);
    LOG(INFO) << kDiagnosticVersion << " release";

    CreateProcessMutexes();
    FillMessageTable();
    LoadScreenPixmaps();

    gpNet = new CNT_Net;
    gpWin = new MoJuWizard;

    if (gpWPara->cntNet != 0 && gpNet->serverOpen) {
        gpNet->CNT_FirstInit();
        gpNet->CNT_ReStart();
        LOG(INFO) << "(start init) 'NetClinet' will restart...";
    }

    gpWin->showMaximized();
    return app.exec();
}
