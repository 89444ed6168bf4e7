#pragma once
// The station's main window and hub: it owns the camera views, the tool panels, the settings screen
// and the dialogs, the database connections, every timer of the inspection cycle and the run state
// that all subsystems read and write through gpWin.
#include <QDir>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVector>
#include <QWidget>
#include <QRgb>

#include "run/cyclecore.h"

class CammerWidget;
class QTimer;
class CameraWatch;
class Edit;
class IndexButton;

enum { ACCESS_UNLOGGED = 0, ACCESS_PRIMARY = 1, ACCESS_ADVANCED = 2 };

// Copies of settings taken once at start-up (they take effect at the next start).
extern int gTempNum;
extern int gPicNumNG;
extern int gPicNumOK;
extern int gisCOM;
extern int gisGrayHue;
extern int gisCut;
extern int gisColor;
extern int gisUseStatistics;
extern int gImageLen;
extern int gColorLen;
extern int numCamera;
extern int gNumberOfCameraDivisions;

// The cycle's state and algorithms are CycleCore's (run/cyclecore.h): gpWin->runState,
// gpWin->StartDetect(2) and so on.
class MoJuWizard : public QWidget, public CycleCore {
    Q_OBJECT
public:
    explicit MoJuWizard(QWidget* parent = nullptr);
    ~MoJuWizard() override;

    // Closes SN.db, PARAM.db and RECORD.db and waits 500 ms (before a reboot).
    void FLushAll();

    // Operation records and run counters (core/records.cpp).
    // Appends one record (time of day, access level, text) to RECORD.db and offers it to the
    // network link; does nothing when RECORD.db cannot be opened.
    void InsertRecord(const QString& text);
    // Deletes every record of the live RECORD.db (archived days are untouched).
    void ClearRecord();
    // Restores gAllNum and gFailNum from count.txt (missing file or out-of-range values: 0).
    void CountRead();
    // Writes gAllNum and gFailNum to count.txt.
    void CountWrite();

    // Fields. Pointers are owned by the window; every field has its start value here, so code that
    // runs while the window is still being built (touch filter, modal dialogs) sees nulls, not garbage.
    int shownCamera = 0;
    bool cameraOpened[8] = {};
    CammerWidget* cammerWidget[8] = {};  // one view per camera slot, all eight made at start
    QDir imageDir[8][8][2];         // per camera and detection the NG [0] and OK [1] image folder
    float imageScaleX = 1.0f;       // screen pixels per image pixel (gShowAW)
    float imageScaleY = 1.0f;       // (gShowAH)
    QDir resStatisticsDir;
    QDir recordDir;
    QString recordDate;
    QTimer* tsCalibrateTimer = nullptr;
    QTimer* logoutTimer = nullptr;
    QTimer* dateCheckTimer = nullptr;
    QTimer* lcdTimer = nullptr;
    int screenOff = 0;
    QVector<QRgb>* grayTable = nullptr;
    int accessLevel = ACCESS_UNLOGGED;
    QSqlDatabase dbRecord;
    QSqlDatabase dbIn;
    QSqlQuery paramQuery;
    QSqlDatabase dbT;
    QSqlQuery snQuery;
    int tsCalibArmed = 0;
    int timingAlarmStart = 0;
    bool timingAlarmOn = false;
    // The line edit the on-screen keypads type into; set by an Edit on focus-in, cleared on
    // focus-out. One per process (there is one main window), so the keypads work before it exists.
    static inline Edit* currentEdit = nullptr;
    // The settings screen (WizardParaWidget); while it is shown the camera setters preview the
    // edit copy of the parameters.
    QWidget* wizardParaWidget = nullptr;
    // Runs the camera loss handling and the frame check while no inspection cycle does.
    CameraWatch* cameraWatch = nullptr;

    // Access levels and the menu bar (core/access.cpp, widgets/indexbutton.h).
    // The level granted for a protected action: 2 at once while password use is off (the level in
    // force is kept), the level in force when someone is logged in, otherwise the level the password
    // prompt leaves (0: refused or cancelled; callers then give up).
    int CheckPassword();
    // True when the maintenance level is in force or the password prompt grants it now.
    bool CheckRoot();
    IndexButton* indexButton = nullptr;

public slots:
    // Archives RECORD.db under its date into ./RECORD when the day has changed.
    void SlotCheckDate();
    void TSClibrate();
    void TimerLogout();
    void TimerLCD();

private:
    void RunUpdateScript();
};
