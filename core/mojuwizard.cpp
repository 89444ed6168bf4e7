#include "core/mojuwizard.h"

#include "camera/cameraid.h"
#include "core/glog.h"
#include "core/globals.h"
#include "core/messagetable.h"
#include "core/wizardpara.h"
#include "platform/clock.h"
#include "platform/commandrunner.h"
#include "support/imagegeometry.h"
#include "widgets/warnbox.h"

#include <QDebug>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QThread>
#include <QTimer>

int gTempNum = 0;
int gPicNumNG = 0;
int gPicNumOK = 0;
int gisCOM = 0;
int gisGrayHue = 0;
int gisCut = 0;
int gisColor = 0;
int gisUseStatistics = 0;
int gImageLen = 0;
int gColorLen = 0;
int numCamera = 0;
int gNumberOfCameraDivisions = 2;

MoJuWizard::MoJuWizard(QWidget* parent) : QWidget(parent)
{
    // Start-up of the whole station, in this order. Each subsystem adds its step at its place.

    gpWin = this;

    // A frameless window fixed to the screen.
    setWindowFlags(Qt::CustomizeWindowHint);
    const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry()
                                                          : QRect(0, 0, 1024, 768);
    gShowW = screen.width();
    gShowH = screen.height();
    setFixedSize(gShowW, gShowH);

    RunUpdateScript();

    gpWPara = nullptr;  // the touch filter skips the idle timers until the record exists
    gNumberOfCameraDivisions = 2;
    timingAlarmStart = int(platform::now().toSecsSinceEpoch());

    tsCalibrateTimer = new QTimer(this);
    connect(tsCalibrateTimer, &QTimer::timeout, this, &MoJuWizard::TSClibrate);
    logoutTimer = new QTimer(this);
    connect(logoutTimer, &QTimer::timeout, this, &MoJuWizard::TimerLogout);
    lcdTimer = new QTimer(this);
    connect(lcdTimer, &QTimer::timeout, this, &MoJuWizard::TimerLCD);
    for (int i = 0; i < 8; ++i) {
        inputFilterTimer[i] = new QTimer(this);
        inputConfirmed[i] = false;
    }

    // Warning dialog (its button in English until the language is known) and timed-alarm box.
    gpWarnBox = new WarnBox;
    gpWarnBox->SetButtonText(gaLanStr[121][LANG_EN]);

    // [databases] PARAM.db, RECORD.db and SN.db under their named connections.

    // [parameter record] The live record and its edit copy.
    gpWPara = new WizardPara;
    gpWParaBak = new WizardPara;
    gpWPara->saveProductOk = 1;
    gisUseStatistics = gpWPara->useStatistics;

    if (!LogManager::__instance)
        LogManager::__instance = new LogManager;
    qDebug() << "application start ";

    gTempNum = gpWPara->tempNumber;
    gPicNumNG = gpWPara->ngRecordMax;
    gPicNumOK = gpWPara->okRecordMax;
    gisCOM = gpWPara->serialPort;
    gisGrayHue = gpWPara->grayChannel;
    gisCut = 1 - gpWPara->noLensOptimize;
    gisColor = gpWPara->colorCamera;

    // [camera maker] Maker, image size, frame sizes and screen-to-image scale factors.

    gpWarnBox->SetButtonText(gaLanStr[121][gLan]);
    gpWarnBox->ShowNotice(gaLanStr[133][gLan]);

    // [dialogs and keypads] The yes/no dialog and the two keypads.

    // [IO port] Serial port, IO polling thread, first output on.

    // [gray table]

    // [camera views] Eight camera slots: open, buffers, ROI sets, engine, grab thread; count them.

    // [no camera / camera count changed] Questions about the serial-number binding.

    // [screens] Alarm sound, IO strip, menu bar, tool panel, settings, help, numbering, network, IO names.

    // [zoom buttons and password prompt]

    // [layout] Camera views laid out.

    // [image folders] NG/OK record, template and test-image folders per counted camera and detection.

    // [cycle timers] Cycle, input, countdown and delay timers.

    // [image writer] NG/OK image slots and the writer thread.

    // [record folders and date] ./RECORD, ./ResStatistics, time.txt and the date check.

    // [statistics] Statistics store and screen.

    // [detection start] Start detection, outputs, trigger inputs read once.

    gpWarnBox->hide();

    // [cycle start] Cycle timer, date check, start-up record, frame counter, run counters, frame rate.

    if (gpWPara->screenOffTime > 0)
        lcdTimer->start(gpWPara->screenOffTime * 1000);

    // The shared dialogs become children of the window, keeping their dialog flags.
    gpWarnBox->setParent(this, gpWarnBox->windowFlags());

    // [exporter and last timers] Workbook exporter, delayed-output and safety-door timers.
}

MoJuWizard::~MoJuWizard() = default;

void MoJuWizard::RunUpdateScript()
{
    if (!QFile::exists(QStringLiteral("update.sh")))
        return;
    // Renamed away before it runs, so a script that reboots the panel cannot run at every start.
    const QString running = QStringLiteral("update.sh.running");
    QFile::remove(running);
    if (!QFile::rename(QStringLiteral("update.sh"), running))
        return;
    platform::runner().run(QStringLiteral("sh"), {QStringLiteral("./") + running});
    QThread::msleep(300);
    QFile::remove(running);
}

void MoJuWizard::FLushAll()
{
    snQuery = QSqlQuery();
    paramQuery = QSqlQuery();
    if (dbT.isOpen())
        dbT.close();
    if (dbIn.isOpen())
        dbIn.close();
    if (dbRecord.isOpen())
        dbRecord.close();
    QThread::msleep(500);
}

void MoJuWizard::TSClibrate()
{
    tsCalibrateTimer->stop();
    if (gCameraID == MAKER_NONE) {
        if (gpWarnBox)
            gpWarnBox->ShowNotice(gaLanStr[370][gLan]);
        tsCalibArmed = 1;
    }
}

void MoJuWizard::TimerLogout()
{
    logoutTimer->stop();
    accessLevel = ACCESS_UNLOGGED;
}

void MoJuWizard::TimerLCD()
{
    lcdTimer->stop();
    LCDOnOff(0);
}
