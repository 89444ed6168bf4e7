#pragma once
// What the camera operations need of the station around them: the per-slot open flags
// (MoJuWizard::cameraOpened), operation records, the live parameter record and the bound serial
// numbers. The default host is the main window (or, before it exists, tables of its own); tests
// install their own to drive the camera code without the whole station.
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
    // The serial number bound to the slot (gSerialNB); empty or "0" for none.
    virtual QString boundSerial(int slot);
    // Raises the camera-fault flag (MoJuWizard::cameraFault). Called from the makers' callback
    // threads when a camera is lost; must only set a flag.
    virtual void RaiseCameraFault();
};

CameraHost& cameraHost();
// Installs a host (null: the default). The caller keeps ownership.
void setCameraHost(CameraHost* host);
