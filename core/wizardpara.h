#pragma once
// The system parameter record: every setting of the station that is not tied to a single ROI.
// It exists twice: the live record everything reads, and the edit copy the settings screen changes
// and commits by copying it over the live record. It is a plain record: copying copies every field
// and two copies compare as a whole.
#include <QString>
#include <cstring>
#include <type_traits>

enum {
    SYSFUN_STANDARD = 0,
    SYSFUN_TWO_COLOR = 1,
    SYSFUN_TURNTABLE = 2,
    SYSFUN_AUTO_PARTS = 3,
    SYSFUN_MULTI_DET = 4,
};
enum { MOLD_LEFT = 0, MOLD_RIGHT = 1, MOLD_ALL = 2 };
enum { VIDEO_NONE = 0, VIDEO_SCREEN = 1, VIDEO_CAMERA = 2 };
enum { INPUT4_SYNC_NONE = 0 };
enum { OUTPUT4_SYNC_NONE = 0 };
enum { CUT_ALL = 0, CUT_SELF = 1, CUT_NONE = 2, CUT_SELF_DELAY = 3, CUT_ALL_DELAY = 4 };
enum { OUTPUT_BREAK = 0, OUTPUT_CLOSE = 1 };
enum { MOTION_CORRECT_ON = 0, MOTION_CORRECT_OFF = -1 };
enum { TRIGGER_NONE = 255 };
enum { ROW_NONE = -1 };
enum { DET_PROD = 0, DET_MOLD = 1 };
enum { DET_LEFT_PROD = 0, DET_LEFT_MOLD = 1, DET_RIGHT_PROD = 2, DET_RIGHT_MOLD = 3 };

constexpr int WP_TEXT = 100;  // fixed text buffers: at most 99 bytes and the terminating NUL

class WizardPara {
public:
    WizardPara();

    bool operator==(const WizardPara& o) const { return std::memcmp(this, &o, sizeof *this) == 0; }
    bool operator!=(const WizardPara& o) const { return !(*this == o); }

    // Storage (core/paramstore.cpp), on the main window's connections "dbIn" (PARAM.db) and "dbT"
    // (SN.db). Loading replaces out-of-range values by defaults, adds rows older files lack,
    // derives the IO wiring and reads the camera serial binding; saving writes every row.
    void LoadDatafromFile();
    void SaveDatatoFile();
    // Writes paraGroupIndex into sysadd.txt.
    void SaveAddFile();
    // Makes sure PARAM.db has a row of that key (a missing one is added with "0").
    void SaveChkDBItem(const QString& key);

    // Every field starts at zero; the constructor then sets the listed defaults. Zero-filling keeps
    // whole-record comparison exact and never saves garbage.

    // Camera image settings per camera slot.
    int exposeTime[8] = {};
    int adjustPlus[8] = {};
    int sharp[8] = {};
    int contrast[8] = {};
    int gamma[8] = {};

    // Detection timing and IO wiring.
    int multiDetDelay[9] = {};
    int detectInput[9] = {};
    int inputInvert[9] = {};
    int outputInitState[9] = {};
    int detectDelay[2][9] = {};
    int detectTrigger[2][9] = {};
    int detectOutput[2][9] = {};
    int semiAuto = 0;
    int detectEnable[9] = {};

    // Switches and numbers.
    int twoSameParam = 0;
    int stopClampOnStop = 0;
    int motionCorrect = 0;
    int cutEjectorOnClamp = 0;
    int isPswUsed = 0;
    int templateAutoUpdate = 0;
    int enableFirstDetect = 0;
    int serialCount = 0;
    int tempNumber = 0;
    int ngRecordMax = 0;
    int okRecordMax = 0;
    int screenOffTime = 0;
    int captureSpeed = 0;
    int differenceMultiplier = 0;
    int autoLogoutTime = 0;
    int frontMoldTimeLen = 0;
    int redetectTimes = 0;
    int ejectorPulse = 0;
    int clampPulse = 0;
    int inputTimeout = 0;
    int debounceTime = 0;
    int timingAlarm = 0;
    int skipCount = 0;
    int minimumSize = 0;
    int minimumArea = 0;
    int prodNoEjectorCtrl = 0;
    int prodPulseNoAlarm = 0;
    int input4Sync = 0;
    int cutClampAfterMoldOk = 0;
    int cutEjectorAfterProdOk = 0;
    int okNgPulse = 0;
    int cutEjectorOnProdAlarm = 0;
    int cutClampOnMoldAlarm = 0;
    int pswNoDetect = 0;
    int pswAddTemplate = 0;
    int pswIgnoreAlarm = 0;
    int pswStopDetect = 0;
    int doorOpenToClear = 0;
    int defectDetect = 0;
    int spotDetect = 0;
    int ignoreArea = 0;
    int manualEdit = 0;
    int displayDetail = 0;
    int triggerSafety = 0;
    int oneNotMold = 0;
    int autoGenArea = 0;
    int useStatistics = 0;
    int output4Sync = 0;
    int locationEdge = 0;
    int templateIsNg = 0;
    int showRoiLive = 0;
    int showMoldNo = 0;
    int useLog = 0;
    int skipDetect = 0;
    int system6Item10 = 0;
    int serialPort = 0;
    int colorCamera = 0;
    int grayChannel = 0;
    int noLensOptimize = 0;
    int minSpot = 0;
    int snapShot = 0;
    int factoryParam = 0;
    int sysFun = 0;
    int sysFunSetting = 0;
    int moldSelect = 0;
    int preCutTime = 0;
    int autoExposure = 0;
    int autoShading = 0;
    int saveProductOk = 0;
    int separateSignal = 0;
    int blackArea = 0;
    int whiteArea = 0;
    int whiteNumber = 0;
    int directionRecog = 0;
    int similarity = 0;
    int distMeasure = 0;
    int correctAngle = 0;
    int spare = 0;

    // Texts and network link.
    char password[WP_TEXT] = {};
    int enableNetwork = 0;
    int localAddr[4] = {};
    int netMask[4] = {};
    int gateway[4] = {};
    int cntNet = 0;
    char cntNetUseName[WP_TEXT] = {};
    int cntNetVideoType = 0;
    int cntNetFps = 0;
    int cntNetNgVideo = 0;
    int cntNetAlarmSms = 0;
    char cntNetMsgTechName[WP_TEXT] = {};
    char cntNetMsgTechNum[WP_TEXT] = {};
    char cntNetProName[WP_TEXT] = {};
    int cntNetBatch = 0;
    int cntNetCavity = 0;
    int cntNetCapacity = 0;
    char cntNetOperator[WP_TEXT] = {};

    // Multiple-detection wiring and the rest.
    int system7Item11 = 0;
    int detectCount = 0;
    int detectRow[8] = {};
    int rowTrigger[8] = {};
    int rowCutMode[8] = {};
    int detectRowInUse[8] = {};
    int inputNameIndex[8] = {};
    int outputNameIndex[8] = {};
    int shownIoCount = 0;
    int externalTrigger = 0;
    int system10Item16 = 0;
    int system11Items0to7[16] = {};
    int system11Items8to15[16] = {};
    int hMirror[8] = {};
    int vMirror[8] = {};
    int paraGroupIndex = 0;
};

// The record is copied and compared byte for byte: it must stay a plain record without padding
// (only 4-byte ints and 100-byte texts, 100 being a multiple of 4).
static_assert(std::is_trivially_copyable_v<WizardPara>, "WizardPara is copied as bytes");
static_assert(std::is_standard_layout_v<WizardPara>, "WizardPara is compared as bytes");
static_assert(sizeof(WizardPara) % 4 == 0, "WizardPara has no padding");

extern WizardPara* gpWPara;     // live record; null until the main window creates it
extern WizardPara* gpWParaBak;  // edit copy of the settings screen
extern QString gaName[18];      // names of the IO status strip's input and output lamps
extern int gDNum;               // detections per camera (derived with the IO wiring); loops stop below it
extern char gSerialNB[8][100];  // per camera slot the bound camera serial, NUL-terminated; "0" or empty: none
