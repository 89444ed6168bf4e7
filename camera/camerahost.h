#pragma once
// What the camera operations need of the station around them: the per-slot open flags
// (MoJuWizard::cameraOpened), operation records, the parameter records, the bound serial numbers,
// the camera-fault flag, the machine IO port and the shared warning dialog. The default host is
// the main window (or, before it exists, tables of its own); tests install their own to drive the
// camera code without the whole station.
#include <QString>

class WizardPara;

class CameraHost {
public:
    virtual ~CameraHost() = default;
    // The open flag of a slot (MoJuWizard::cameraOpened[slot]).
    virtual bool& cameraOpened(int slot);
    // Writes an operation record.
    virtual void InsertRecord(const QString& text);
    // The live parameter record (gpWPara; a record of defaults while there is none).
    virtual const WizardPara& liveRecord();
    // The record the image setters apply: the edit copy gpWParaBak while the settings screen
    // (MoJuWizard::wizardParaWidget) is shown, so it can preview a value, else the live record.
    virtual const WizardPara& setterRecord();
    // The edit copy that restoring a camera's defaults writes into (gpWParaBak); null when none.
    virtual WizardPara* editRecord();
    // The serial number bound to the slot (gSerialNB); empty or "0" for none.
    virtual QString boundSerial(int slot);
    // Raises the camera-fault flag (MoJuWizard::cameraFault). Called from the makers' callback
    // threads when a camera is lost; must only set a flag.
    virtual void RaiseCameraFault();
    virtual bool cameraFault();
    virtual void ClearCameraFault();
    // The station's run state (MoJuWizard::runState).
    virtual int runState();
    // Holds the machine: output 0 on and the outputs sent to the IO board (gpControlIO).
    virtual void HoldMachine();
    // The camera warning in the shared warning dialog, shown without waiting and standing until it
    // is hidden again (other messages that take the box meanwhile do not end it).
    virtual void ShowCameraWarning(const QString& text);
    virtual void HideCameraWarning();
    // Seconds without a new frame per slot (MoJuWizard::stallSeconds).
    virtual int& stallSeconds(int slot);
    // Writes one row of SN.db's table sysparam (MoJuWizard::snQuery on "dbT"); false when the
    // statement failed.
    virtual bool WriteSerialRow(const QString& name, const QString& value);

private:
    QString shownWarning_;  // the camera warning on screen, empty: none
};

CameraHost& cameraHost();
// Installs a host (null: the default). The caller keeps ownership.
void setCameraHost(CameraHost* host);
