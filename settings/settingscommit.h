#pragma once
// The settings screen's commit ("Confirm"), its counter reset and password change, and the joints
// through which the network page takes part in the commit. The commit itself is
// WizardParaWidget::accept() (settings/settingscommit.cpp): all or nothing: the edit copy is saved
// to PARAM.db in one transaction before it becomes the record in force; when the save fails, the
// record in force, the lamp names and the detection count stay as they were, nothing is logged,
// and the operator is told.
#include <QString>

#include <functional>

class WizardPara;
class WizardParaWidget;

namespace settings {

// True for a host name the station may write into the system's host files: labels of 1 to 63
// letters, digits and hyphens (no hyphen at either end) separated by single dots, at most 64
// bytes in all. Anything else (blanks, tabs, '#', line breaks, '/', non-ASCII) is refused.
bool IsValidHostName(const QString& name);

// The network page's part of a commit. Both are empty until the network page fills them.
struct NetworkCommit {
    // Writes the network page's files from the link's edit copy (cards, host name) and returns
    // the bits of what changed; 0 when nothing did. Runs only after PARAM.db took the new record.
    std::function<int(WizardParaWidget& screen)> save;
    // Once the new record is in force and save() returned non-zero: the system's copies of the
    // network files (registered MAC addresses, host name, hosts). The commit then restarts the
    // network client itself.
    std::function<void(int result)> apply;
};
NetworkCommit& networkCommit();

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
