#include "core/mojuwizard.h"

#include "camera/camera_api.h"
#include "core/glog.h"
#include "core/globals.h"
#include "core/messagetable.h"
#include "core/screens.h"
#include "core/stationdb.h"
#include "core/wizardpara.h"
#include "network/cnt_net.h"
#include "platform/alarmsound.h"
#include "platform/clock.h"
#include "platform/commandrunner.h"
#include "run/controlport.h"
#include "run/cyclestation.h"
#include "run/failimage.h"
#include "run/iostatuswidget.h"
#include "statistics/myxls.h"
#include "statistics/resstatistics.h"
#include "statistics/statisticswidget.h"
#include "support/imagegeometry.h"
#include "view/cammerwidget.h"
#include "widgets/indexbutton.h"
#include "widgets/numberinput.h"
#include "widgets/passwordbox.h"
#include "widgets/warnbox.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QThread>
#include <QTimer>

#include <glog/logging.h>

int gTempNum = 0;
int gPicNumNG = 0;
int gPicNumOK = 0;
int gisCOM = 0;
int gisGrayHue = 0;
int gisCut = 0;
int gisColor = 0;
int gisUseStatistics = 0;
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
    for (int i = 0; i < 8; ++i)
        inputConfirmed[i] = false;

    // Warning dialog (its button in English until the language is known) and timed-alarm box.
    gpWarnBox = new WarnBox;
    gpWarnBox->SetButtonText(gaLanStr[121][LANG_EN]);
    gpTimingWarnBox = new TimingWarnBox;

    // [databases] PARAM.db, RECORD.db and SN.db under their named connections. A file that does
    // not open is replaced by its factory copy and the panel reboots, once all three are in place.
    bool databasesOpened = stationdb::OpenOrRestore(dbIn, stationdb::ParamFile());
    paramQuery = QSqlQuery(dbIn);
    databasesOpened = stationdb::OpenOrRestore(dbRecord, stationdb::RecordFile()) && databasesOpened;
    databasesOpened = stationdb::OpenOrRestore(dbT, stationdb::SerialFile()) && databasesOpened;
    snQuery = QSqlQuery(dbT);
    if (!databasesOpened)
        platform::runner().reboot();

    // [parameter record] The live record and its edit copy.
    gpWPara = new WizardPara;
    gpWPara->LoadDatafromFile();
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
    CheckCameraID();
    DeriveImageGeometry();
    imageScaleX = gShowAW;
    imageScaleY = gShowAH;

    gpWarnBox->SetButtonText(gaLanStr[121][gLan]);
    gpWarnBox->ShowNotice(gaLanStr[133][gLan]);

    // [dialogs and keypads] The yes/no dialog and the two keypads.
    gpChooseBox = new ChooseBox;
    gpNumPad = new NumberInput;
    gpNumCharPad = new NumCharInput;

    // [IO port] Serial port, IO polling thread, first output on.
    gpControlIO = new ControlPort;
    gpControlIO->IOSetOut(0, 1);
    gpControlIO->IOFlashOut();

    // [gray table] Colour table of the 8-bit gray images the views show.
    grayTable = new QVector<QRgb>(256);
    for (int i = 0; i < 256; ++i)
        (*grayTable)[i] = 0xFF000000u + QRgb(i) * 0x010101u;

    // [camera views] Eight camera slots: open, buffers, ROI sets, engine, grab thread; count them.
    // Each view opens the camera of its slot (and counts it in numCamera); slot 0 and every view
    // whose camera opened go on to their buffers, ROI sets, engine and acquisition.
    numCamera = 0;
    for (int slot = 0; slot < 8; ++slot) {
        stallSeconds[slot] = 0;
        cammerWidget[slot] = new CammerWidget(this, slot);
    }
    // Every view the station shows is built completely, so no screen meets a half-built one: the
    // four views of a station without cameras, and a slot below the count whose camera failed.
    {
        const int shown = gCameraID == MAKER_NONE || numCamera == 0 ? 4 : numCamera;
        for (int slot = 0; slot < shown; ++slot)
            cammerWidget[slot]->BuildComplete();
    }

    // [no camera / camera count changed] Questions about the serial-number binding.
    // No camera found or none opened: the station runs with four views without cameras; the
    // operator may drop a binding that no longer fits.
    if (gCameraID == MAKER_NONE || numCamera == 0) {
        gCameraID = MAKER_NONE;
        numCamera = 4;
        gpChooseBox->setText(gaLanStr[134][gLan]);
        if (gpChooseBox->exec() == 1)
            SaveSN(1);
    } else if (gpWPara->serialCount > 0 && gpWPara->serialCount != gFindCamera) {
        // Cameras bound by serial number and cameras found differ in number: clearing the binding
        // takes effect at the next start, so the panel restarts (construction goes on meanwhile).
        gpChooseBox->setText(gaLanStr[360][gLan]);
        if (gpChooseBox->exec() == 1) {
            SaveSN(1);
            FLushAll();
            platform::runner().reboot();
        }
    }
    LOG(INFO) << "cameras: maker " << gCameraID << ", found " << gFindCamera << ", in use " << numCamera << ", image "
              << gImageW << "x" << gImageH;

    // [shown camera] One camera fills the screen; more are shown in the grid.
    shownCamera = numCamera == 1 ? 0 : numCamera;

    // [alarm sound] alarm.wav, looping without end when played; a missing file is not reported.
    alarmSound = new platform::AlarmSound(QStringLiteral("alarm.wav"), this);

    // [screens] IO strip, menu bar, ROI tool panel, settings screen, help viewer, camera-numbering
    // dialog, dialog of other network settings and IO-name dialog, each with this window as parent.
    ioStatusWidget = new IOStatusWidget(this);
    indexButton = new IndexButton(this);
    // [ROI tool panel] Hidden until the area settings or an alarm open it.
    drawROIWidget = new DrawROIWidget(this);
    // [settings screen] The six-page settings screen, hidden until "System Param" opens it.
    wizardParaWidget = new WizardParaWidget(this);
    // [service dialogs] The help viewer and the camera-numbering dialog, hidden until opened.
    helpWidget = new HelpWidget(this);
    widgetChangeCamera = new WidgetChangeCamera(this);
    // [IO names] The IO-name dialog, over the settings screen's IO page.
    customIONameWidget = new CustomIONameWidget(this);
    // [other network settings] The dialog behind the network page's "Other network settings", hidden;
    // the link hands it the network client's replies to its two requests.
    otherNetWidget = new OtherNetWidget(this);

    // [zoom buttons] Zoom at 1.0 about the top left corner; the seven buttons and their fold-back
    // timer, hidden.
    zoomOffsetX = zoomOffsetY = 0;
    zoomScale = 1.0;
    touchImageX = touchImageY = 0;
    CreateZoomButtons();

    // [IO names] The IO-name dialog filled from the names in force, hidden.
    if (customIONameWidget) {
        customIONameWidget->init();
        customIONameWidget->hide();
    }

    // [hardware viewer] The hardware configuration viewer, hidden.
    hardwareConfigurationWidget = new HardwareConfigurationWidget(this);
    hardwareConfigurationWidget->hide();

    // [password prompt]
    CreatePasswordPrompt();

    // Screens that open on demand start hidden.
    for (QWidget* w : std::initializer_list<QWidget*>{helpWidget, wizardParaWidget, drawROIWidget, widgetChangeCamera}) {
        if (w)
            w->hide();
    }

    // [layout] Camera views laid out.
    ChangeCammer();

    // [image folders] NG/OK record, template and test-image folders per counted camera and detection.
    for (int c = 1; c <= numCamera && c <= 8; ++c) {
        for (int d = 1; d <= 8; ++d) {
            resultState[c - 1][d - 1] = 0;
            for (int k = 0; k < 2; ++k) {
                imageDir[c - 1][d - 1][k] = QDir(QStringLiteral("%1//camera%2//detect%3//%4")
                                                     .arg(QStringLiteral("./alarmimage"))
                                                     .arg(c)
                                                     .arg(d)
                                                     .arg(k == 0 ? QStringLiteral("NG") : QStringLiteral("OK")));
                if (!imageDir[c - 1][d - 1][k].exists())
                    QDir().mkpath(imageDir[c - 1][d - 1][k].path());
            }
            const QString templates = QStringLiteral("./cammer%1%2").arg(c).arg(d);
            if (!QDir(templates).exists())
                QDir().mkpath(templates);
            const QString tests = QStringLiteral("%1//cammer%2%3").arg(QStringLiteral("./originalimage")).arg(c).arg(d);
            if (!QDir(tests).exists())
                QDir().mkpath(tests);
        }
    }

    // [cycle timers] Cycle, input, countdown and delay timers.
    AttachStationCycle(this);
    // The hint timer of the ROI sliders.
    drawHintTimer = new QTimer(this);
    connect(drawHintTimer, &QTimer::timeout, this, &MoJuWizard::SlotDrawHint);

    // [image writer] NG/OK image slots (made as pictures go into them) and the writer thread.
    gpSaveFialImageThread = new SaveFialImageThread;
    gpSaveFialImageThread->start(QThread::InheritPriority);

    // [record folders and date] ./RECORD, ./ResStatistics, time.txt and the date check.
    recordDir = QDir(QStringLiteral("./RECORD"));
    if (!recordDir.exists())
        QDir().mkpath(recordDir.path());
    resStatisticsDir = QDir(QStringLiteral("./ResStatistics"));
    if (!resStatisticsDir.exists())
        QDir().mkpath(resStatisticsDir.path());
    dateCheckTimer = new QTimer(this);
    connect(dateCheckTimer, &QTimer::timeout, this, &MoJuWizard::SlotCheckDate);
    timingAlarmStart = int(platform::now().toSecsSinceEpoch());
    {
        QFile timeFile(QStringLiteral("time.txt"));
        if (timeFile.open(QIODevice::ReadOnly)) {
            const QList<QByteArray> words = timeFile.read(256).simplified().split(' ');
            recordDate = QString::fromLatin1(words.value(0));
        } else {
            recordDate = platform::now().date().toString(QStringLiteral("yyyy-MM-dd"));
            if (timeFile.open(QIODevice::WriteOnly))
                timeFile.write(recordDate.toLatin1());
        }
    }
    SlotCheckDate();  // a RECORD.db of an earlier day is archived before this run's first record

    // [statistics] Statistics store and screen.
    if (gisUseStatistics) {
        gpResStatisticsParam = new ResStatisticsParam;
        statisticsWidget = new StatisticsWidget;
    }

    // [detection start] Start detection, outputs, trigger inputs read once.
    StartDetect(2);
    ClampAtStart();
    manualTrigDetect = gDNum;
    SeedInputs();

    // Presses on the window close the keypads.
    installEventFilter(this);

    gpWarnBox->HideNotice(gaLanStr[133][gLan]);  // the initializing notice, if nothing replaced it

    // [cycle start] Cycle timer, date check, start-up record, frame counter, run counters, frame rate.
    dateCheckTimer->start(60000);
    InsertRecord(gaLanStr[150][gLan].arg(numCamera));
    // The first pass of the inspection cycle 5 ms after the event loop starts, the frame counter.
    StartCycle();
    if (gCameraID == MAKER_MINDVISION) {
        char version[64] = {};
        mindvision::CameraSdkGetVersionString(version);
        InsertRecord(QString::fromLatin1(version, int(qstrnlen(version, sizeof version))));
    }
    CountRead();
    CameraSetSpeed();
    // [network] A client that is already connected learns about the shared pictures.
    if (gpWPara->cntNet && gpNet && gpNet->serverOpen && gpNet->clientAlive)
        gpNet->CNT_SendMemoryInfo();

    // [network link] The shared-picture information, when a client is already connected.

    if (gpWPara->screenOffTime > 0)
        lcdTimer->start(gpWPara->screenOffTime * 1000);

    // The shared dialogs become children of the window, keeping their dialog flags.
    AdoptByWindow(gpWarnBox, this);
    AdoptByWindow(gpChooseBox, this, Qt::CustomizeWindowHint | Qt::WindowStaysOnTopHint);
    AdoptByWindow(gpNumPad, this);
    AdoptByWindow(gpNumCharPad, this);
    AdoptByWindow(gpPasswordBox, this);

    // [cycle markers] No simulated trigger input.

    // [exporter and last timers] Workbook exporter, delayed-output and safety-door timers.
    gpMyxls = new Myxls;
}

MoJuWizard::~MoJuWizard() = default;

bool MoJuWizard::RunUpdateScript()
{
    const QString name = QStringLiteral("update.sh");
    const QFileInfo script(name);
    if (!script.exists() && !script.isSymLink())
        return false;
    // The script runs as the station's user (root on the panel): a link would run whatever file it
    // points to, and a folder or device is no script. Such an entry is taken away unrun.
    if (script.isSymLink() || !script.isFile()) {
        LOG(WARNING) << "update.sh is not a plain file; removed without running it";
        QFile::remove(name);
        return false;
    }
    // Renamed away before it runs, so a script that reboots the panel cannot run at every start.
    const QString running = QStringLiteral("update.sh.running");
    QFile::remove(running);
    if (!QFile::rename(name, running))
        return false;
    QByteArray digest;
    {
        QFile f(running);
        QCryptographicHash hash(QCryptographicHash::Sha256);
        if (f.open(QIODevice::ReadOnly) && hash.addData(&f))
            digest = hash.result().toHex();
    }
    LOG(INFO) << "running update.sh, sha256 " << (digest.isEmpty() ? QByteArray("unreadable") : digest).constData();
    platform::runner().run(QStringLiteral("sh"), {QStringLiteral("./") + running});
    QThread::msleep(300);
    QFile::remove(running);
    return true;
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
