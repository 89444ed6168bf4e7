#pragma once
// Helpers the cycle's files share (not for the rest of the station).
#include <QString>

class WizardPara;

namespace cycle {

// The live parameter record (a record of defaults while there is none).
const WizardPara& Para();
// gDNum and numCamera, kept inside 0..8.
int Detections();
int Cameras();
// Bit per camera slot of a group (0, 1, or 2 for all).
unsigned GroupMask(int group);
// The group of a camera slot.
int CameraGroup(int camera);

}  // namespace cycle
