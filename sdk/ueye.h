#pragma once
// IDS uEye camera interface as the station uses it (the is_ functions). The development build
// links the stand-in over the simulated camera bus (sdk/sim/ueye_sim.cpp); the panel build links a
// binding of these declarations onto the maker's library.
#include <cstdint>

namespace ueye {

using HIDS = uint32_t;
using INT = int32_t;
using UINT = uint32_t;

enum : INT {
    IS_SUCCESS = 0,
    IS_NO_SUCCESS = -1,
    IS_INVALID_CAMERA_HANDLE = 1,
    IS_INVALID_PARAMETER = 125,
    IS_CANT_OPEN_DEVICE = 3,
    IS_ALL_DEVICES_BUSY = 224,
};

enum : UINT {
    IS_USE_DEVICE_ID = 0x8000,     // ORed into the id given to is_InitCamera
    IS_CM_MONO8 = 6,               // colour mode: 8-bit mono
    IS_AOI_IMAGE_SET_SIZE = 5,     // is_AOI command
    IS_SET_ENABLE_AUTO_GAIN = 0x8800,
    IS_SET_ENABLE_AUTO_SHUTTER = 0x8802,
    IS_SET_HW_GAMMA_ON = 1,
    IS_PIXELCLOCK_CMD_SET = 6,
    IS_EXPOSURE_CMD_SET_EXPOSURE = 12,  // is_Exposure: a double, milliseconds
    IS_GAMMA_CMD_SET = 1,               // is_Gamma: an int, gamma x 100
    IS_WAIT = 1,
    IS_FORCE_VIDEO_STOP = 0x4000,
};

struct SENSORINFO {
    char strSensorName[32] = {};
    UINT nMaxWidth = 0;
    UINT nMaxHeight = 0;
    char nColorMode = 0;  // 1 mono, 2 colour
};

struct CAMINFO {
    char SerNo[32] = {};
    char ID[32] = {};
};

struct IS_SIZE_2D {
    INT s32Width = 0;
    INT s32Height = 0;
};

// Loads the camera driver's USB layer; called once before the cameras are counted.
void CameraUSBDeviceInit();

INT is_GetNumberOfCameras(INT* count);
// *camera: device id ORed with IS_USE_DEVICE_ID (id 0: the first free camera); on success the
// camera's handle.
INT is_InitCamera(HIDS* camera, void* window);
INT is_ExitCamera(HIDS camera);
INT is_GetSensorInfo(HIDS camera, SENSORINFO* info);
INT is_GetCameraInfo(HIDS camera, CAMINFO* info);
INT is_GetColorDepth(HIDS camera, INT* bitsPerPixel, INT* colorMode);
INT is_SetColorMode(HIDS camera, INT mode);
INT is_AllocImageMem(HIDS camera, INT width, INT height, INT bitsPerPixel, char** memory, INT* memoryId);
INT is_SetImageMem(HIDS camera, char* memory, INT memoryId);
INT is_FreeImageMem(HIDS camera, char* memory, INT memoryId);
INT is_AOI(HIDS camera, UINT command, void* param, UINT size);
INT is_SetAutoParameter(HIDS camera, INT param, double* value1, double* value2);
INT is_SetHardwareGamma(HIDS camera, INT mode);
INT is_PixelClock(HIDS camera, UINT command, void* param, UINT size);
INT is_Exposure(HIDS camera, UINT command, void* param, UINT size);
// Gains of the master channel and of red, green and blue.
INT is_SetHardwareGain(HIDS camera, INT master, INT red, INT green, INT blue);
INT is_Gamma(HIDS camera, UINT command, void* param, UINT size);
// Live video into the active image memory, written by the driver's own thread.
INT is_CaptureVideo(HIDS camera, INT wait);
INT is_StopLiveVideo(HIDS camera, INT wait);

}  // namespace ueye
