#pragma once
// The settings screen's commit ("Confirm"), its counter reset and password change. The commit itself is
// WizardParaWidget::accept() (settings/settingscommit.cpp): all or nothing: the edit copy is saved
// to PARAM.db in one transaction before it becomes the record in force; when the save fails, the
// record in force, the lamp names and the detection count stay as they were, nothing is logged,
// and the operator is told. The network page takes part through its own call points: its edits
// are checked before anything is asked (netconfig::CheckNetworkEdits), its files written once
// PARAM.db took the record (WizardParaWidget::SaveNetParam) and copied into the system once the
// record is in force (netconfig::ApplyCommittedNetwork).
class WizardPara;

namespace settings {

// What the commit compares before the edit copy replaces the record in force.
struct CommitFlags {
    bool expose[8] = {}, gain[8] = {}, sharp[8] = {}, contrast[8] = {}, gamma[8] = {};
    bool shape = false;  // motion correction or correction angle
    bool enableFirstDetect = false, twoSameParam = false, captureSpeed = false, colorCamera = false,
         grayChannel = false, noLensOptimize = false, externalTrigger = false, serialPort = false,
         moldSelect = false, tempNumber = false, ngRecordMax = false, okRecordMax = false,
         differenceMultiplier = false, locationEdge = false, useStatistics = false, snapShot = false,
         autoShading = false;
};
CommitFlags CompareForCommit(const WizardPara& inForce, const WizardPara& edited);

}  // namespace settings
