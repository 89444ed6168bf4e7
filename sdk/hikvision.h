#pragma once
// Hikvision MVS camera interface as the station uses it (the MV_CC_ functions). The development
// build links the stand-in over the simulated camera bus (sdk/sim/hikvision_sim.cpp); the panel
// build links a binding of these declarations onto the maker's library.
#include <cstdint>

namespace hikvision {

enum : int {
    MV_OK = 0,
    MV_E_HANDLE = int(0x80000000),
    MV_E_SUPPORT = int(0x80000001),
    MV_E_PARAMETER = int(0x80000004),
    MV_E_NODATA = int(0x80000006),
    MV_E_ACCESS_DENIED = int(0x80000203),
    MV_E_NETER = int(0x80000206),  // camera lost
    MV_E_GC_RANGE = int(0x80000104),
    MV_E_GC_ACCESS = int(0x80000106),
};

enum : unsigned {
    MV_GIGE_DEVICE = 0x00000001,
    MV_USB_DEVICE = 0x00000004,
    MV_ACCESS_EXCLUSIVE = 1,
    MV_EXCEPTION_DEV_DISCONNECT = 0x00008001,
    PixelType_Gvsp_Mono8 = 0x01080001,
    PixelType_Gvsp_BayerRG8 = 0x01080009,
    PixelType_Gvsp_RGB8_Packed = 0x02180014,
};

struct MV_GIGE_DEVICE_INFO {
    unsigned nCurrentIp = 0;
    unsigned nCurrentSubNetMask = 0;
    unsigned nDefultGateWay = 0;
    unsigned nNetExport = 0;  // address of the host interface the camera was seen on
    unsigned char chModelName[32] = {};
    unsigned char chSerialNumber[16] = {};
};

struct MV_USB3_DEVICE_INFO {
    unsigned char chModelName[64] = {};
    unsigned char chSerialNumber[64] = {};
};

struct MV_CC_DEVICE_INFO {
    unsigned nTLayerType = 0;  // MV_GIGE_DEVICE or MV_USB_DEVICE
    MV_GIGE_DEVICE_INFO stGigEInfo;
    MV_USB3_DEVICE_INFO stUsb3VInfo;
    unsigned nReserved[4] = {};
};

enum { MV_MAX_DEVICE_NUM = 256 };

struct MV_CC_DEVICE_INFO_LIST {
    unsigned nDeviceNum = 0;
    MV_CC_DEVICE_INFO* pDeviceInfo[MV_MAX_DEVICE_NUM] = {};  // records owned by the SDK
};

struct MVCC_INTVALUE {
    unsigned nCurValue = 0;
    unsigned nMax = 0;
    unsigned nMin = 0;
    unsigned nInc = 0;
};

struct MVCC_FLOATVALUE {
    float fCurValue = 0;
    float fMax = 0;
    float fMin = 0;
};

struct MVCC_STRINGVALUE {
    char chCurValue[256] = {};
};

struct MV_FRAME_OUT_INFO {
    unsigned short nWidth = 0;
    unsigned short nHeight = 0;
    unsigned enPixelType = 0;
    unsigned nFrameNum = 0;
    unsigned nFrameLen = 0;
};

struct MV_CC_PIXEL_CONVERT_PARAM {
    unsigned short nWidth = 0;
    unsigned short nHeight = 0;
    unsigned enSrcPixelType = 0;
    unsigned char* pSrcData = nullptr;
    unsigned nSrcDataLen = 0;
    unsigned enDstPixelType = 0;
    unsigned char* pDstBuffer = nullptr;
    unsigned nDstLen = 0;
    unsigned nDstBufferSize = 0;
};

using ImageCallback = void (*)(unsigned char* data, MV_FRAME_OUT_INFO* info, void* user);
using ExceptionCallback = void (*)(unsigned code, void* user);

int MV_CC_EnumDevices(unsigned layers, MV_CC_DEVICE_INFO_LIST* list);
int MV_CC_CreateHandle(void** handle, const MV_CC_DEVICE_INFO* device);
int MV_CC_DestroyHandle(void* handle);
int MV_CC_OpenDevice(void* handle, unsigned access, unsigned short switchoverKey);
int MV_CC_CloseDevice(void* handle);
int MV_CC_GetIntValue(void* handle, const char* key, MVCC_INTVALUE* value);
int MV_CC_SetIntValue(void* handle, const char* key, int64_t value);
int MV_CC_SetEnumValue(void* handle, const char* key, unsigned value);
int MV_CC_SetBoolValue(void* handle, const char* key, bool value);
int MV_CC_SetFloatValue(void* handle, const char* key, float value);
int MV_CC_GetFloatValue(void* handle, const char* key, MVCC_FLOATVALUE* value);
int MV_CC_SetCommandValue(void* handle, const char* key);
int MV_CC_GetStringValue(void* handle, const char* key, MVCC_STRINGVALUE* value);
// Current value and range of the gain, the sharpness and the gamma.
int MV_CC_GetGain(void* handle, MVCC_FLOATVALUE* value);
int MV_CC_GetSharpness(void* handle, MVCC_INTVALUE* value);
int MV_CC_GetGamma(void* handle, MVCC_FLOATVALUE* value);
// 0 off, 1 continuous, 2 once.
int MV_CC_SetBalanceWhiteAuto(void* handle, unsigned mode);
// Frames arrive on the SDK's own thread while grabbing; none after MV_CC_StopGrabbing returned.
int MV_CC_RegisterImageCallBack(void* handle, ImageCallback callback, void* user);
int MV_CC_RegisterExceptionCallBack(void* handle, ExceptionCallback callback, void* user);
int MV_CC_StartGrabbing(void* handle);
int MV_CC_StopGrabbing(void* handle);
int MV_CC_ConvertPixelType(void* handle, MV_CC_PIXEL_CONVERT_PARAM* param);
// True when the listed camera could be opened with that access mode now (reachable and not open).
bool MV_CC_IsDeviceAccessible(MV_CC_DEVICE_INFO* device, unsigned access);
// Sets a GigE camera's address, mask and gateway (host order) through a handle made on its record
// (the handle need not be open).
int MV_GIGE_ForceIpEx(void* handle, unsigned ip, unsigned mask, unsigned gateway);

}  // namespace hikvision
