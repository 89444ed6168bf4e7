#pragma once
// What the inspection engine reads and writes of its camera: the frames it aligns and judges, the
// templates and ignore maps it trains on, and the results it leaves. Every camera view
// (CammerWidget) holds one by inheritance, so these are the view's own members
// (CammerWidget::failImage, CammerWidget::roiDetail, ...); the class needs no widget, so the engine
// can be built and tested on a camera without a screen.
#include <cstdint>

// Detail record of one ROI of one detection: 100 rows of four ints.
//   Row 0: column 0 the number of NG boxes (0..99).
//   Rows 1..99: box k as x1, y1, x2, y2 in image pixels (x2, y2 one past the region).
//   Distance ROIs use rows 1..3 instead: row 1 the trained and the measured point counts, rows 2
//   and 3 the first and second trained point (columns 0-1) and measured point (columns 2-3).
struct RoiDetail {
    std::int32_t rows[100][4] = {};

    std::int32_t& count() { return rows[0][0]; }
    std::int32_t count() const { return rows[0][0]; }
    // Box k (1..99): x1, y1, x2, y2.
    std::int32_t* box(int k) { return rows[k]; }
    const std::int32_t* box(int k) const { return rows[k]; }
    std::int32_t& trainCount() { return rows[1][0]; }
    std::int32_t trainCount() const { return rows[1][0]; }
    std::int32_t& measCount() { return rows[1][1]; }
    std::int32_t measCount() const { return rows[1][1]; }
    // Point i (0 or 1): x, y.
    std::int32_t* trainPt(int i) { return &rows[2 + i][0]; }
    const std::int32_t* trainPt(int i) const { return &rows[2 + i][0]; }
    std::int32_t* measPt(int i) { return &rows[2 + i][2]; }
    const std::int32_t* measPt(int i) const { return &rows[2 + i][2]; }
};
static_assert(sizeof(RoiDetail) == 1600);

// Result row of one judged ROI, as the network link sends it: eight 32-bit ints in this order.
struct param_roi {
    std::int32_t cam = 0;     // camera slot
    std::int32_t detect = 0;  // detection
    std::int32_t roi = 0;     // ROI index
    std::int32_t func = 0;    // ROI function code
    std::int32_t value = 0;   // measured value
    std::int32_t low = 0;     // lower limit used
    std::int32_t high = 0;    // upper limit used
    std::int32_t ok = 0;      // 1 while no ROI of the run has failed so far
};
static_assert(sizeof(param_roi) == 32);

// Largest number of template slots per detection (the template-count setting's range).
constexpr int kMaxTemplates = 100;

class CammerData {
public:
    CammerData() = default;
    virtual ~CammerData();
    CammerData(const CammerData&) = delete;
    CammerData& operator=(const CammerData&) = delete;

    // Makes the buffers for the geometry in force (gImageW, gImageH, gImageLen, gColorLen,
    // gTempNum, gisColor): work and fail images, the mono plane (colour stations), the alarm map,
    // and the ignore maps (all 0: nothing ignored) and template slots of the detections below
    // `detections` (those of the others stay null: never valid, never trained). All zeroed. A
    // second call does nothing.
    void AllocateInspectionBuffers(int detections = 8);
    bool InspectionBuffersAllocated() const { return workImage != nullptr; }

    // Frames (gColorLen bytes: 8-bit grey, or 32-bit RGB32 pixels on colour stations).
    unsigned char* workImage = nullptr;  // the frame taken for inspection
    unsigned char* failImage = nullptr;  // the work image aligned onto the template
    unsigned char* monoImage = nullptr;  // gImageLen bytes, colour stations: one plane of a colour frame

    // Templates per detection: gTempNum slots of gColorLen bytes; slot 0 is the reference.
    unsigned char* templateImage[8][kMaxTemplates] = {};
    int templateValid[8][kMaxTemplates] = {};  // 1 when the slot holds a template; an invalid slot is all 0
    int templateCount[8] = {};                 // valid slots per detection
    int templateIndex = 0;                     // slot shown by the ROI tool panel

    // Ignore points per detection: gImageLen bytes, 255 ignored, 0 judged.
    unsigned char* ignoreMap[8] = {};

    // Results of the last inspection.
    unsigned char resultOk = 1;          // 1: every judged ROI passed
    unsigned char roiOk[8][50] = {};     // per ROI: 1 passed, 0 failed
    int roiValue[8][50] = {};            // per ROI: the measured value
    RoiDetail roiDetail[8][50];          // per ROI: NG boxes, or the distance points
    unsigned char* alarmMap = nullptr;   // gImageLen bytes, non-zero = NG pixel
    // Clearing the whole map at every inspection costs a pass over the frame, while the marks of a
    // good mould's inspection are few: who writes into the map widens the marked area by what it
    // wrote, and ClearAlarm zeroes only that. Anyone writing the map outside the engine marks too.
    void MarkAlarmArea(int x, int y, int width, int height);
    void ClearAlarm();  // the map all 0 again; the marked area empty
    struct Area {
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // [x0, x1) x [y0, y1); empty when x1 <= x0 or y1 <= y0
    } alarmMarked;
    bool testShown = false;              // a single-region preview waits to be drawn
};
