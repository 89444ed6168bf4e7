#pragma once
// ROI parameter set of one camera: for each of the eight detections its regions of interest, each
// with three parameters, a function, a shape and an output, plus eight mould-cavity flags per
// detection. Every camera view holds two: the set in use (read by the inspection engine, stored in
// PARAM.db table cammer<slot>) and the copy the ROI editor changes.
//
// The set is plain data: no base class, no virtual functions, no pointers, no padding. The editor
// copies one set onto the other as a block of bytes and tells whether the copy differs from the set
// in use by comparing the two byte for byte. A set is large (every ROI slot carries a polygon of up
// to 8096 points), so sets always live on the heap.
#include "support/shapes.h"

#include <QString>

#include <type_traits>

class CammerWidget;
class QSqlQuery;

// ROI functions (what they judge and what their parameters mean: the inspection engine).
enum {
    ROI_FUNC_DEFECT = 0,
    ROI_FUNC_SPOT = 1,
    ROI_FUNC_IGNORE = 2,
    ROI_FUNC_POSITION = 3,
    ROI_FUNC_BLACK_AREA = 4,
    ROI_FUNC_WHITE_AREA = 5,
    ROI_FUNC_SIMILARITY = 6,
    ROI_FUNC_WHITE_COUNT = 7,
    ROI_FUNC_DIRECTION = 8,
    ROI_FUNC_DISTANCE = 9
};
// Shape kinds; of the three shape members of a ROI only the one named here is meaningful.
enum { ROI_SHAPE_RECT = 1, ROI_SHAPE_POLYGON = 2, ROI_SHAPE_CIRCLE = 4 };
// Detections per camera, ROIs per detection, per-ROI NG outputs.
enum { ROI_DETECTS = 8, ROI_MAX = 50, ROI_OUTPUTS = 4 };

class CammerSingleton {
public:
    // Every shape default-constructed, every count, parameter, code, output and flag 0. Reads nothing.
    explicit CammerSingleton(int camera);

    // Fills the set from the camera's table in PARAM.db (the main window's connection "dbIn") and
    // stores the mask of every loaded ROI into owner->activeMask. Damaged rows load safely:
    // a missing detect row is created with count 0, a count outside 0..50 is warned about and read
    // as 0, a missing ROI row or a polygon with a point count outside 1..8096 becomes the default
    // ROI, an output outside 0..3 becomes 0, coordinates are clamped into the image and image boxes
    // are clipped to it.
    void LoadDatafromFile(CammerWidget* owner);
    // Writes the set to the camera's table (in one transaction) and tells the network link about
    // each detection's ROIs when a client is connected.
    void SaveDatatoFile();

    // The same on a given query, whose connection holds the table; masks go into `masks` (may be
    // null).
    void Load(QSqlQuery& query, cv::Mat (*masks)[ROI_MAX]);
    void Save(QSqlQuery& query);

    // Gives ROI r of detection d the default ROI: parameters 3, 25, 100, a defect rectangle
    // (50, 50)-(100, 100) with its image box, output 0.
    void SetDefaultRoi(int d, int r);
    // Mask of ROI r of detection d from the shape its shape code names; empty for another code.
    cv::Mat RoiMask(int d, int r) const;
    // Image box of ROI r of detection d (empty for an unknown shape code).
    ImageBox RoiBox(int d, int r) const;

    // The table and the stored row texts.
    QString TableName() const;
    static QString DetectRowName(int d);
    static QString RoiRowName(int d, int r);
    QString DetectRowValue(int d) const;
    QString RoiRowValue(int d, int r) const;

    int camera = 0;
    int roiCount[ROI_DETECTS] = {};
    int roiPara1[ROI_DETECTS][ROI_MAX] = {};
    int roiPara2[ROI_DETECTS][ROI_MAX] = {};
    int roiPara3[ROI_DETECTS][ROI_MAX] = {};
    int roiFunc[ROI_DETECTS][ROI_MAX] = {};
    ClustomRect roiRect[ROI_DETECTS][ROI_MAX];
    Circle roiCircle[ROI_DETECTS][ROI_MAX];
    RePolygon roiPolygon[ROI_DETECTS][ROI_MAX];
    int roiShape[ROI_DETECTS][ROI_MAX] = {};
    // Output of ROI r, shared by ROI r of every detection (loading: the highest detection wins).
    int roiOutN[ROI_MAX] = {};
    // Qt check states of the cavity boxes: 0 unchecked, 2 checked.
    int cavityFlags[ROI_DETECTS][8] = {};

private:
    void LoadRoiRow(int d, int r, const QString& value);
};

static_assert(std::is_trivially_copyable_v<CammerSingleton> && std::has_unique_object_representations_v<CammerSingleton>,
              "ROI sets are copied and compared as bytes");
static_assert(std::is_standard_layout_v<CammerSingleton>);
