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

    gpWarnBox = new WarnBox;
    gpWarnBox->SetButtonText(gaLanStr[121][LANG_EN]);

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

    gpWarnBox->SetButtonText(gaLanStr[121][gLan]);
    gpWarnBox->ShowNotice(gaLanStr[133][gLan]);

    gpWarnBox->hide();

    if (gpWPara->screenOffTime > 0)
        lcdTimer->start(gpWPara->screenOffTime * 1000);
    gpWarnBox->setParent(this, gpWarnBox->windowFlags());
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
