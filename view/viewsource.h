#pragma once
// The image source of the ROI screen, chosen on the ROI tool panel and read by the camera views
// (what they draw) and by the inspection cycle: the template shown, the live picture, the recent
// NG pictures, or the recorded OK and NG pictures. The ROI editor works only on the template
// source. SOURCE_NONE while the ROI screen has not been opened.
#include <QString>

enum {
    SOURCE_NONE = -1,
    SOURCE_TEMPLATE = 0,
    SOURCE_LIVE = 1,
    SOURCE_RECENT_NG = 2,
    SOURCE_OK_RECORD = 3,
    SOURCE_NG_RECORD = 4
};

extern int gSource;       // SOURCE_*, SOURCE_NONE at start
extern QString gTempTime;  // time text of the template the ROI panel shows

#include <QImage>

// The recorded OK or NG picture that the ROI tool panel browses, as the views draw it on the record
// sources. The panel holds one (DrawROIWidget::recordImage, ::recordName, ...) and publishes it in
// gpRecordShown; while it is null the record sources show no picture.
struct RecordBrowse {
    QImage recordImage;    // the picture shown
    QString recordName;    // its file name
    int recordCamera = 0;  // camera slot of the records
    int recordCount = 0;   // pictures found
    int recordIndex = 0;   // the one shown, from 0
};
extern RecordBrowse* gpRecordShown;
