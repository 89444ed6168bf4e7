#pragma once
// MindVision camera interface as the station uses it (the Camera functions). The development build
// links the stand-in over the simulated camera bus (sdk/sim/mindvision_sim.cpp); the panel build
// links a binding of these declarations onto the maker's library.
#include <cstdint>

namespace mindvision {

using CameraHandle = int;
using CameraSdkStatus = int;
using BYTE = unsigned char;

enum : CameraSdkStatus {
    CAMERA_STATUS_SUCCESS = 0,
    CAMERA_STATUS_FAILED = -1,
    CAMERA_STATUS_PARAMETER_INVALID = -6,
    CAMERA_STATUS_TIME_OUT = -12,
    CAMERA_STATUS_NO_DEVICE_FOUND = -16,
    CAMERA_STATUS_DEVICE_LOST = -37,
    CAMERA_STATUS_ACCESS_DENY = -45,
};

// Pixel formats of the ISP output and of raw frames.
enum : uint32_t {
    CAMERA_MEDIA_TYPE_MONO8 = 0x01080001,
    CAMERA_MEDIA_TYPE_BAYGR8 = 0x01080009,
    CAMERA_MEDIA_TYPE_RGB8 = 0x02180014,
};

struct tSdkCameraDevInfo {
    char acProductName[32] = {};
    char acFriendlyName[32] = {};
    char acSn[32] = {};
    uint32_t uInstance = 0;
};

// A resolution: a field of view on the sensor and the output size. iIndex 255 = custom.
struct tSdkImageResolution {
    int iIndex = 0;
    char acDescription[32] = {};
    int iHOffsetFOV = 0;
    int iVOffsetFOV = 0;
    int iWidthFOV = 0;
    int iHeightFOV = 0;
    int iWidth = 0;
    int iHeight = 0;
};

struct tSdkResolutionRange {
    int iHeightMax = 0;
    int iHeightMin = 0;
    int iWidthMax = 0;
    int iWidthMin = 0;
};

struct tSdkRange {
    int iMin = 0;
    int iMax = 0;
};

struct tSdkCameraCapability {
    tSdkImageResolution* pImageSizeDesc = nullptr;  // preset resolutions (owned by the SDK)
    int iImageSizeDesc = 0;
    tSdkResolutionRange sResolutionRange;
    bool bMonoSensor = false;
    tSdkRange sSharpnessRange;
    tSdkRange sContrastRange;
    tSdkRange sGammaRange;
};

struct tSdkFrameHead {
    uint32_t uiMediaType = 0;
    uint32_t uBytes = 0;
    int iWidth = 0;
    int iHeight = 0;
    uint32_t uiFrameId = 0;
};

// Connection status: `state` 0 when the camera is lost, 1 when it is back.
using CameraConnectionStatusCallback = void (*)(CameraHandle camera, unsigned state, void* context);

CameraSdkStatus CameraSdkInit(int language);
CameraSdkStatus CameraSdkGetVersionString(char* version);  // at least 32 bytes
// *count: room in `list` on entry, cameras listed on return.
CameraSdkStatus CameraEnumerateDevice(tSdkCameraDevInfo* list, int* count);
CameraSdkStatus CameraInit(tSdkCameraDevInfo* device, int paramLoadMode, int team, CameraHandle* camera);
CameraSdkStatus CameraUnInit(CameraHandle camera);
CameraSdkStatus CameraGetCapability(CameraHandle camera, tSdkCameraCapability* capability);
CameraSdkStatus CameraSetImageResolution(CameraHandle camera, tSdkImageResolution* resolution);
CameraSdkStatus CameraSetIspOutFormat(CameraHandle camera, uint32_t format);
CameraSdkStatus CameraSetWbMode(CameraHandle camera, bool automatic);
CameraSdkStatus CameraSetMonochrome(CameraHandle camera, bool enable);
CameraSdkStatus CameraSetMediaType(CameraHandle camera, int index);
CameraSdkStatus CameraSetFrameSpeed(CameraHandle camera, int speed);
CameraSdkStatus CameraSetConnectionStatusCallback(CameraHandle camera, CameraConnectionStatusCallback callback,
                                                  void* context);
CameraSdkStatus CameraPlay(CameraHandle camera);
CameraSdkStatus CameraStop(CameraHandle camera);
// 0 continuous, 1 software trigger, 2 hardware trigger.
CameraSdkStatus CameraSetTriggerMode(CameraHandle camera, int mode);
// Image settings. Ranges of sharpness, contrast and gamma are in the capability record; the
// analog gain range is asked for.
CameraSdkStatus CameraSetAeState(CameraHandle camera, bool automatic);
CameraSdkStatus CameraGetAeState(CameraHandle camera, bool* automatic);
// Automatic exposure: the brightness it aims at, the exposure range it may use (microseconds),
// and the mains anti-flicker (1 on).
CameraSdkStatus CameraSetAeTarget(CameraHandle camera, int target);
CameraSdkStatus CameraSetAeExposureRange(CameraHandle camera, double minimum, double maximum);
CameraSdkStatus CameraSetAntiFlick(CameraHandle camera, int enable);
CameraSdkStatus CameraSetExposureTime(CameraHandle camera, double microseconds);
CameraSdkStatus CameraGetExposureTime(CameraHandle camera, double* microseconds);
CameraSdkStatus CameraGetAeAnalogGainRange(CameraHandle camera, int* minimum, int* maximum);
CameraSdkStatus CameraSetAnalogGain(CameraHandle camera, int gain);
CameraSdkStatus CameraGetAnalogGain(CameraHandle camera, int* gain);
CameraSdkStatus CameraSetSharpness(CameraHandle camera, int sharpness);
CameraSdkStatus CameraGetSharpness(CameraHandle camera, int* sharpness);
CameraSdkStatus CameraSetContrast(CameraHandle camera, int contrast);
CameraSdkStatus CameraGetContrast(CameraHandle camera, int* contrast);
CameraSdkStatus CameraSetGamma(CameraHandle camera, int gamma);
CameraSdkStatus CameraGetGamma(CameraHandle camera, int* gamma);
// One automatic white balance, then the gains stay.
CameraSdkStatus CameraSetOnceWB(CameraHandle camera);
// direction 0 horizontal, 1 vertical.
CameraSdkStatus CameraSetMirror(CameraHandle camera, int direction, bool enable);
// Loads a parameter team; 255 = the camera's factory defaults (image settings and resolution).
CameraSdkStatus CameraLoadParameter(CameraHandle camera, int team);
// A text command of the camera's own ("set_awdr_enable(true)" ...); `result` may be null.
CameraSdkStatus CameraCommonCall(CameraHandle camera, const char* call, char* result, uint32_t resultSize);
// The serial number at `level` (0: the maker's), NUL-terminated, into 32 bytes at `serial`.
CameraSdkStatus CameraReadSN(CameraHandle camera, BYTE* serial, int level);

CameraSdkStatus CameraGetImageBuffer(CameraHandle camera, tSdkFrameHead* head, BYTE** raw, uint32_t timeoutMs);
CameraSdkStatus CameraImageProcess(CameraHandle camera, BYTE* raw, BYTE* out, tSdkFrameHead* head);
CameraSdkStatus CameraReleaseImageBuffer(CameraHandle camera, BYTE* raw);

}  // namespace mindvision
