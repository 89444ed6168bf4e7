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
namespace platform {
class AlarmSound;
}
namespace records {
class Queue;
}
class ColorButton;
class Edit;
// The screens the window makes, each built by its own subsystem (see core/screens.h).
class DrawROIWidget;
class WizardParaWidget;
class IOStatusWidget;
class IndexButton;
class HelpWidget;
class WidgetChangeCamera;
class CustomIONameWidget;
class StatisticsWidget;
class HardwareConfigurationWidget;
class OtherNetWidget;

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
extern qint64 gImageLen;  // pixels per frame (camera/cameraid.h)
extern qint64 gColorLen;  // bytes per frame buffer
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
    CammerWidget* cammerWidget[8] = {};  // one view per camera slot, all eight made at start
    platform::AlarmSound* alarmSound = nullptr;  // alarm.wav, looping without end while played
    // The screens and dialogs, each null until its subsystem makes it (once, at start-up).
    DrawROIWidget* drawROIWidget = nullptr;          // ROI, template and alarm tool panel
    WizardParaWidget* wizardParaWidget = nullptr;    // settings screen; while it is shown the camera
                                                     // setters preview the edit copy of the parameters
    IOStatusWidget* ioStatusWidget = nullptr;        // IO status strip
    IndexButton* indexButton = nullptr;              // menu bar
    HelpWidget* helpWidget = nullptr;                // help picture viewer
    WidgetChangeCamera* widgetChangeCamera = nullptr;  // camera-numbering dialog
    CustomIONameWidget* customIONameWidget = nullptr;  // IO-name dialog
    StatisticsWidget* statisticsWidget = nullptr;    // statistics screen, only with statistics on
    HardwareConfigurationWidget* hardwareConfigurationWidget = nullptr;
    OtherNetWidget* otherNetWidget = nullptr;        // dialog of other network settings
    // Camera slot shown alone, or numCamera for all cameras in the grid.
    int shownCamera = 0;
    bool cameraOpened[8] = {};
    QDir imageDir[8][8][2];         // per camera and detection the NG [0] and OK [1] image folder
    QDir resStatisticsDir;
    QDir recordDir;
    QString recordDate;
    QTimer* tsCalibrateTimer = nullptr;
    QTimer* drawHintTimer = nullptr;  // 3 s after a ROI slider moved: the hint is drawn away
    QTimer* logoutTimer = nullptr;
    QTimer* dateCheckTimer = nullptr;
    QTimer* lcdTimer = nullptr;
    int screenOff = 0;
    QVector<QRgb>* grayTable = nullptr;
    int editDetect = 0;               // detection shown on the ROI screen
    int drawShape = 0;                // ROI shape being drawn, 0 none
    // View layout and zoom (core/navigation.cpp). The views map image pixels to the screen with
    // these: a cell is imageScale screen pixels per image pixel and cellScale of the screen; the
    // view shown alone is zoomed by zoomScale about the screen and moved by the zoom offsets.
    float imageScaleX = 1.0f;         // cell width / gImageW
    float imageScaleY = 1.0f;         // cell height / gImageH
    float cellScaleX = 1.0f;          // cell width / gShowW
    float cellScaleY = 1.0f;          // cell height / gShowH
    int accessLevel = ACCESS_UNLOGGED;
    QSqlDatabase dbRecord;
    QSqlDatabase dbIn;
    QSqlQuery paramQuery;
    QSqlDatabase dbT;
    QSqlQuery snQuery;
    int tsCalibArmed = 0;
    int timingAlarmStart = 0;
    bool timingAlarmOn = false;
    bool saveAllTestImages = false;   // settings check box "Save all as test images" (not stored)
    bool copyAreaPending = false;     // a ROI copy waits to be placed
    bool drawFreehand = false;        // polygons are drawn freehand
    double zoomOffsetX = 0;           // pan of the view shown alone, in screen pixels
    double zoomOffsetY = 0;
    double zoomScale = 1.0;           // 1.0 to 32.0
    int zoomButtons = 0;              // zoom and pan buttons shown: 0 none, 1 zoom-in only, 2 all
    int touchImageX = 0;              // image point of the last press on the view shown alone,
    int touchImageY = 0;              // the centre of a zoom step
    int touchPixel = 0;               // pixel value under that press
    int panLastX = 0;                 // last point of a pan drag
    int panLastY = 0;
    QTimer* scaleTimer = nullptr;     // folds the zoom buttons back 30 s after the last press
    ColorButton* moveUpButton = nullptr;
    ColorButton* moveDownButton = nullptr;
    ColorButton* moveLeftButton = nullptr;
    ColorButton* moveRightButton = nullptr;
    ColorButton* enlargeButton = nullptr;
    ColorButton* recoveryButton = nullptr;
    ColorButton* reduceButton = nullptr;
    // The line edit the on-screen keypads type into; set by an Edit on focus-in, cleared on
    // focus-out. One per process (there is one main window), so the keypads work before it exists.
    static inline Edit* currentEdit = nullptr;
    // Operation records waiting for RECORD.db (core/records.cpp); made with the first record.
    records::Queue* recordQueue = nullptr;

    // Access levels and the menu bar (core/access.cpp, widgets/indexbutton.h).
    // The level granted for a protected action: 2 at once while password use is off (the level in
    // force is kept), the level in force when someone is logged in, otherwise the level the password
    // prompt leaves (0: refused or cancelled; callers then give up).
    int CheckPassword();
    // True when the maintenance level is in force or the password prompt grants it now.
    bool CheckRoot();

    // Automatic region (engine/autoregion.cpp).
    // Adds one polygon defect ROI to detection d of the shown camera's edit set, around the area
    // where its product and mould templates differ; when there is none (or a template is missing)
    // it says so and changes nothing. Only for a camera shown alone.
    void AutogenerationRegion(int d);
    // With the automatic-area setting on and no ROI in detection d of the shown camera's edit set,
    // asks whether to generate one and does on Yes (settings closed, no alarm). True when a ROI
    // was added. The ROI screen's opening and the ROI tool panel's change of detection call it.
    bool OfferAutomaticRegion(int d);
    // The ROI tool panel's offer when the operator switches to detection d: as
    // OfferAutomaticRegion(d), but only while the panel shows a picture of the camera (a template or
    // a recorded picture), never on the live picture or before the ROI screen was opened.
    bool OfferAutomaticRegionOnPanel(int d);

    // View layout, zoom and navigation (core/navigation.cpp).
    // Lays out the views: the grid of all cameras (shownCamera == numCamera) or shownCamera alone
    // filling the screen; always at zoom 1.0. Sets the scale factors the views paint with.
    void ChangeCammer();
    // Zoom and pan buttons shown: 0 none, 1 the zoom-in button only, 2 all seven.
    void MShowHide(int mode);
    // One zoom step about the last touched point: in (delta > 0), out (< 0), back to 1.0 (0).
    void MScale(int delta);
    // Moves the zoomed view by (dx, dy) x zoomScale screen pixels; nothing at zoom 1.0.
    void SlotMove(int dx, int dy);

    // Runs ./update.sh, left by an update, once: renamed away before it runs, so a script that
    // reboots the panel cannot run at every start. Only a plain file runs (not a link to another
    // file); its SHA-256 is logged. True when a script ran.
    static bool RunUpdateScript();

public slots:
    // Archives RECORD.db under its date into ./RECORD when the day has changed.
    void SlotCheckDate();
    void TSClibrate();
    void TimerLogout();
    void TimerLCD();

    // The zoom and pan buttons and their fold-back timer.
    void MEnlargeScale();
    void MRecovery();
    void MReductionScale();
    void MTimerScale();
    void SlotMoveT();
    void SlotMoveB();
    void SlotMoveL();
    void SlotMoveR();
    // Menu bar: "Multi-screen", "Help", "statistics", "System Param", "Area Settings".
    void SlotReturn();
    void SlotHelp();
    void SlotShowStatisticsWidget();
    void SlotSystemPara();
    void SlotAdjustArea();
    // End of the ROI sliders' hint time: the view is drawn without the hint.
    void SlotDrawHint();

protected:
    // Presses that reach the window close the on-screen keypads.
    bool eventFilter(QObject* watched, QEvent* event) override;
    // A release on the window takes the focus from an entry field.
    void mouseReleaseEvent(QMouseEvent* event) override;
    // Where no view lies (the free cell of three cameras) the screen is dark like the views.
    void paintEvent(QPaintEvent* event) override;

private:
    // The seven zoom and pan buttons and the fold-back timer, hidden.
    void CreateZoomButtons();
    // True while one of the screens that take over the display is shown (settings, ROI tool
    // panel and, with `dialogs`, the camera-numbering and IO-name dialogs).
    bool ScreenOpen(bool dialogs) const;
};
