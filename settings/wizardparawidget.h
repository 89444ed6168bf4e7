#pragma once
// The six-page settings screen (system, camera, network, input/output, advanced, operation
// record), laid over the main window. Every control edits the edit copy gpWParaBak; "Confirm"
// commits it. The camera image settings are the exception: they are written into the edit copy and
// applied to the camera at once, so the operator sees the effect on the live picture, and leaving
// the screen without a commit puts the cameras back on the values in force.
//
// The controls are built, placed, loaded and shown from one table (settings/controltable.h): one
// row per control with its page, place, kind, field, range and texts. The parts of the screen live
// in their own files: the frame, pages and visibility here (wizardparawidget.cpp), the drawing
// (settingspaint.cpp), the camera page (camerapage.cpp), the record page (recordpage.cpp).
#include <QDir>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QWidget>

class CheckBox;
class ChooseCaliNumWidget;
class ColorButton;
class ComboBox;
class Edit;
class EditBox;
class EditIP;
class IOWidget;
class ModifyTimeWidget;
class MoJuWizard;
class QListWidget;
class QListWidgetItem;
class QSqlTableModel;
class QTableView;
class QTimer;

namespace settings {
struct ControlRow;
struct PaintItem;
}

enum {
    PAGE_SYSTEM = 0,
    PAGE_CAMERA = 1,
    PAGE_NETWORK = 2,
    PAGE_IO = 3,
    PAGE_ADVANCED = 4,
    PAGE_RECORD = 5,
};

class WizardParaWidget : public QWidget {
    Q_OBJECT
public:
    explicit WizardParaWidget(MoJuWizard* parent);
    ~WizardParaWidget() override;

    // Shows the controls of `page` and repaints; after every change of the page.
    Q_SLOT void DoChangePage();
    // Enables every control whose action exists, except the transfer-FPS combo (always greyed).
    void SetEnable(bool);
    // Loads every control from the edit copy (camera slot 0 on the camera page) and shows `page`.
    void WizardParaInit();
    // Moves the re-detection, filter-size and area boxes below the first `count` delay boxes.
    void ResetEBoxTrigDelayPos(int count);
    // Replaces the title of the re-detection box.
    void ResetReCheck1Text(const QString& text);
    // Fills the parameter-group combo with the sub-folders of ./paraGroup in name order (its
    // signals blocked); item i carries i.
    void ParaGroupUpdateList();

    // What the paint draws now, in order (settings/settingspaint.cpp); the paint renders exactly
    // this list.
    QVector<settings::PaintItem> PaintPlan() const;
    // Whether the screen is laid out for a small screen (at most 1024 pixels wide).
    bool small() const { return small_; }
    // The control a table row made (null for a row not made on this station).
    QWidget* Control(const settings::ControlRow& row) const;

    // Fields, in the order the screen declares them.
    ComboBox* groupCombo = nullptr;
    IOWidget* ioWidget = nullptr;  // the multiple-detection IO dialog, once it is part of the station
    EditBox* group1ProdDelayBox = nullptr;
    EditBox* group1MoldDelayBox = nullptr;
    EditBox* group2ProdDelayBox = nullptr;
    EditBox* group2MoldDelayBox = nullptr;
    EditBox* multiDelayBox[6] = {};  // made only in the multiple-detection function
    EditBox* redetectBox = nullptr;
    EditBox* skipCountBox = nullptr;
    EditBox* filterSizeBox = nullptr;
    EditBox* areaBox = nullptr;
    ColorButton* resetCountButton = nullptr;
    ColorButton* shutDownButton = nullptr;
    CheckBox* semiAutoCheck = nullptr;
    CheckBox* enableFirstDetectCheck = nullptr;
    CheckBox* twoSameParamCheck = nullptr;
    CheckBox* motionCorrectCheck = nullptr;
    CheckBox* templateAutoUpdateCheck = nullptr;
    CheckBox* hMirrorCheck = nullptr;
    CheckBox* vMirrorCheck = nullptr;
    ColorButton* restoreCameraButton = nullptr;
    ColorButton* switchCameraButton = nullptr;
    ColorButton* showModeButton = nullptr;
    ColorButton* autoExposeButton = nullptr;
    EditBox* exposeBox = nullptr;
    EditBox* gainBox = nullptr;
    EditBox* sharpBox = nullptr;
    EditBox* contrastBox = nullptr;
    EditBox* gammaBox = nullptr;
    EditBox* speedBox = nullptr;
    CheckBox* autoShadingCheck = nullptr;
    CheckBox* noLensOptimizeCheck = nullptr;
    CheckBox* colorCameraCheck = nullptr;
    CheckBox* grayChannelCheck = nullptr;
    CheckBox* displayDetailCheck = nullptr;
    CheckBox* defectDetectCheck = nullptr;
    CheckBox* spotDetectCheck = nullptr;
    CheckBox* ignoreAreaCheck = nullptr;
    CheckBox* manualEditCheck = nullptr;
    CheckBox* whiteAreaCheck = nullptr;
    CheckBox* blackAreaCheck = nullptr;
    CheckBox* whiteNumberCheck = nullptr;
    CheckBox* similarityCheck = nullptr;
    CheckBox* directionRecogCheck = nullptr;  // built and loaded, never shown
    CheckBox* distMeasureCheck = nullptr;
    ColorButton* reorderButton = nullptr;
    ComboBox* serialPortCombo = nullptr;
    CheckBox* cntNetCheck = nullptr;
    EditIP* ipEdit = nullptr;
    EditIP* maskEdit = nullptr;
    EditIP* gatewayEdit = nullptr;
    ComboBox* cardCombo = nullptr;
    Edit* hostNameEdit = nullptr;
    CheckBox* useCardCheck = nullptr;
    ColorButton* testConnectionButton = nullptr;
    QString pingResult;              // text of the last connection test, drawn beside its button
    bool linkControlsShown = false;  // the six controls of the network link are shown
    bool useCardPressed = false;     // the link-card box was pressed (not only set by loading)
    ComboBox* videoTypeCombo = nullptr;
    ComboBox* fpsCombo = nullptr;    // shown, never enabled
    ColorButton* otherNetButton = nullptr;
    QStringList cardNames;           // cards of ./cnt_net/u2rj45name.txt, marked green
    QString cardMac;                 // MAC address of the card chosen on the network page
    EditBox* inputTimeoutBox = nullptr;
    EditBox* preCutBox = nullptr;
    EditBox* ejectorPulseBox = nullptr;
    EditBox* clampPulseBox = nullptr;
    EditBox* debounceBox = nullptr;
    ComboBox* output4SyncCombo = nullptr;
    ComboBox* input4SyncCombo = nullptr;
    ComboBox* outputStateCombo[9] = {};  // 4 made, 9 in the multiple-detection function
    CheckBox* cutEjectorOnClampCheck = nullptr;
    CheckBox* stopClampCheck = nullptr;
    CheckBox* prodNoEjectorCheck = nullptr;
    CheckBox* prodPulseNoAlarmCheck = nullptr;
    CheckBox* cutClampAfterMoldOkCheck = nullptr;
    CheckBox* cutEjectorAfterProdOkCheck = nullptr;
    CheckBox* doorOpenToClearCheck = nullptr;
    CheckBox* triggerSafetyCheck = nullptr;
    CheckBox* okNgPulseCheck = nullptr;
    CheckBox* cutEjectorOnProdAlarmCheck = nullptr;
    CheckBox* cutClampOnMoldAlarmCheck = nullptr;
    ComboBox* sysFunCombo = nullptr;
    ComboBox* moldCombo = nullptr;
    ColorButton* customIOButton = nullptr;
    ColorButton* ioNameButton = nullptr;
    EditBox* offsetBox = nullptr;
    EditBox* screenOffBox = nullptr;
    EditBox* tempNumberBox = nullptr;
    EditBox* ngRecordBox = nullptr;
    EditBox* okRecordBox = nullptr;
    EditBox* amplifyBox = nullptr;
    EditBox* autoLogoutBox = nullptr;
    EditBox* minSpotBox = nullptr;
    EditBox* angleBox = nullptr;
    CheckBox* pswUsedCheck = nullptr;
    Edit* newPasswordEdit = nullptr;
    Edit* confirmPasswordEdit = nullptr;
    ColorButton* changePasswordButton = nullptr;
    ColorButton* hardwareConfigButton = nullptr;
    ColorButton* factoryResetButton = nullptr;
    Edit* groupNameEdit = nullptr;
    ColorButton* groupBackupButton = nullptr;
    ColorButton* groupRestoreButton = nullptr;
    ColorButton* groupDeleteButton = nullptr;
    CheckBox* factoryParamCheck = nullptr;
    CheckBox* externalTriggerCheck = nullptr;
    CheckBox* snapShotCheck = nullptr;
    CheckBox* saveTestImagesCheck = nullptr;
    CheckBox* pswNoDetectCheck = nullptr;
    CheckBox* pswAddTemplateCheck = nullptr;
    CheckBox* pswIgnoreAlarmCheck = nullptr;
    CheckBox* pswStopDetectCheck = nullptr;
    CheckBox* autoGenAreaCheck = nullptr;
    CheckBox* useStatisticsCheck = nullptr;
    CheckBox* templateIsNgCheck = nullptr;
    CheckBox* showRoiLiveCheck = nullptr;
    CheckBox* showMoldNoCheck = nullptr;
    CheckBox* useLogCheck = nullptr;
    CheckBox* skipDetectCheck = nullptr;
    CheckBox* separateSignalCheck = nullptr;  // built and loaded, never shown
    ColorButton* updateButton = nullptr;
    ColorButton* exportButton = nullptr;
    ColorButton* exitButton = nullptr;
    ColorButton* modifyTimeButton = nullptr;
    ModifyTimeWidget* modifyTimeWidget = nullptr;       // the clock dialog, made by the clock action
    ColorButton* calibrateButton = nullptr;
    ChooseCaliNumWidget* caliNumWidget = nullptr;       // made by the calibration action
    ColorButton* recordButton = nullptr;
    ComboBox* languageCombo = nullptr;
    QTableView* recordTable = nullptr;
    QSqlTableModel* recordModel = nullptr;
    QListWidget* recordList = nullptr;
    QSqlDatabase recordDb;  // connection "dbList" to the day shown on the record page
    ColorButton* systemPageButton = nullptr;
    ColorButton* cameraPageButton = nullptr;
    ColorButton* networkPageButton = nullptr;
    ColorButton* ioPageButton = nullptr;
    ColorButton* advancedPageButton = nullptr;
    ColorButton* confirmButton = nullptr;
    QDir paraGroupDir;
    QTimer* autoExposeTimer = nullptr;
    bool simpleDisplay = false;
    bool keepPage = false;
    int page = PAGE_SYSTEM;
    int cameraIndex = 0;
    QString serialText;  // first word of serialNB.txt, drawn at the left of the title bar

    // Page choice, parameter groups, record page.
public slots:
    void SlotToCommon();
    void SlotToCamera();
    void SlotToNetwork();
    void SlotToIO();
    void SlotToAdvance();
    void SlotToRecord();
    void SlotChangeSysFun(int index);
    // The combo shows a group: its name goes into the name edit.
    void SlotParaGroupChange(int index);
    // Shows the records of the day of `item` (row 0: today's RECORD.db).
    void UpdateRecord(QListWidgetItem* item);

    // Sub-dialogs (each button is enabled only while its dialog is part of the station).
    void SlotShowIOWidget();
    void SlotShowCustomIONameWidget();
    void SlotShowHardwareConfigurationWidget();
    void SlotTuneCamera();

    // Camera page (settings/camerapage.cpp).
    void SetExposeTime(int v);
    void SetAdjust(int v);
    void SetSharp(int v);
    void SetContrast(int v);
    void SetGamma(int v);
    void SetAutoWDR(int state);
    void SetHMirror();
    void SetVMirror();
    void SlotChangeCamera();
    void SlotRestoreDefaultSettings();
    void SlotAutoExposeTime();
    void SlotAutoExposeTimeTimeout();
    void SlotChangeShowMode();

    // Commit and service actions (settings/settingscommit.cpp, settings/serviceactions.cpp).
    // "Reset Count": the production counters to zero at once, with a record.
    void ResetTotal();
    // "Change PWD": a new password, typed twice, into the edit copy (stored hashed).
    void ChangePwd();
    // "Confirm": the commit of the edit copy (all or nothing), its record and what it applies.
    void accept();
    void SlotShutDown();
    void SlotChangeLan(int index);
    void SlotModifyTime();
    void SlotExit();
    void SlotCalibration();
    // [maintenance actions] Update, factory reset, export (settings/maintenance.cpp) and the
    // parameter-group actions (settings/paramgroups.cpp).
    void SlotUpdateApp();
    void SlotRestoreFactorySet();
    void SlotExportData();
    void SlotParaGroupBackup();
    void SlotParaGroupRestore();
    void SlotParaGroupDelete();
    // [network page] The network page's slots (settings/netpage.cpp).
    // Fills the page from the link's working copy of the cards and the edit copy.
    void InitCntNetWidget();
    // Shows the card at `value` of the card combo: its MAC, its three addresses, the link-card tick.
    void SlotCmbCard(int value);
    void SlotClickCmbCard();
    // The address, netmask and gateway fields: the whole dotted text into the card's entry.
    void SlotIpTimelyModify(const QString& text);
    void SlotMaskTimelyModify(const QString& text);
    void SlotWayTimelyModify(const QString& text);
    // The link switch: shows or hides the six link controls.
    void SlotCBoxIsUseCntNet(int value);
    // The link-card box: a press, then its state change stores the card (or "null").
    void SlotCntClick();
    void SlotCntName(int value);
    // "Other network settings": the dialog filled from the edit copy; Confirm copies it back.
    void SlotNetOthers();
    // "Test connection": gateway, internet and network client, into pingResult.
    void SlotCheckPing();

public:
    // The network page's files for the commit; returns the change bits of settings/netconfig.h
    // (0: nothing changed). Called by the settings commit only, after the controls were read back.
    int SaveNetParam();
    // Puts every camera back on the image settings in force wherever the edit copy differs (the
    // screen was left without a commit, or a commit was declined).
    void RestoreLiveCameraSettings();
    // One commit as "Confirm" runs it, then the parameters in force saved again (the service
    // actions' way: whatever the commit's outcome, the action goes on).
    void CommitAndSave();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void BuildControls();
    void PlaceControls();
    void WireControls();
    void BuildBottomRow();
    // Reloads the camera page's boxes from the edit copy's entries of `cameraIndex` (each change
    // is applied to the camera), then its mirror boxes (which apply nothing).
    void ReloadCameraBoxes(bool withSpeed);
    bool Visible(const settings::ControlRow& row) const;
    // Ends a running auto exposure: the camera back on fixed exposure, the timer stopped.
    void StopAutoExposure();
    // The commit's closing: the screen hidden, the menu bar's trigger choice refilled, the views
    // repainted.
    void CloseAfterCommit();

    bool small_ = false;
    QVector<QWidget*> controls_;  // per table row the control made, or null
};
