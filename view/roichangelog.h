#pragma once
// The operation records a commit of ROI edits writes for one camera: for each detection, one record
// per region that was added, deleted, or kept with changed parameters or a moved shape, comparing
// the set in use before the commit (old) with the edited set (new). Needs no widget.
#include <QString>
#include <QStringList>

class CammerSingleton;

namespace roichangelog {

struct CameraLog {
    QStringList records;    // in detection order, then ROI order
    bool position = false;  // a position ROI was added, deleted or kept: the shape models are rebuilt
};

// Records of camera slot `camera` (0-based) over detections 0..detections - 1, in the language in
// force, with the detection names of system function `sysFun`.
CameraLog ChangeLog(const CammerSingleton& oldSet, const CammerSingleton& newSet, int camera, int detections,
                    int sysFun);

// The detection name in the records: by the system function; the plain number for an unknown one.
QString DetectName(int sysFun, int d);

}  // namespace roichangelog
