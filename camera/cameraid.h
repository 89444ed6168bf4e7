#pragma once
// Camera maker of the station and the image geometry, found once at start-up by CheckCameraID and
// constant afterwards; every camera operation branches on gCameraID and every image buffer is sized
// from the geometry.
#include "sdk/hikvision.h"
#include "sdk/mindvision.h"

#include <QSize>

enum CameraMaker {
    MAKER_NONE = 0,
    MAKER_DAHENG = 4,
    MAKER_UEYE = 5,
    MAKER_MINDVISION = 6,
    MAKER_HIKVISION = 7,
    MAKER_V4L2 = 9,
};

extern int gCameraID;     // the maker code above
extern int gFindCamera;   // cameras of the maker found (4 for MAKER_NONE); slots from here are never opened
extern int gOW;           // sensor width of the first camera (Daheng, MindVision, Hikvision), else 0
extern int gOH;           // sensor height
extern int gSensorColor;  // 1: the cameras have a colour sensor (MindVision, Hikvision)
// MindVision: the first preset resolution, used for a 2592-wide sensor with cropping on.
extern mindvision::tSdkImageResolution gImageResolution;
extern mindvision::tSdkCameraDevInfo gCList[12];      // MindVision device list
extern hikvision::MV_CC_DEVICE_INFO_LIST gDevList;    // Hikvision device list (GigE and USB)

// Derived right after the detection (the main window's start-up), in 64 bits.
extern qint64 gImageLen;  // pixels per frame, gImageW x gImageH
extern qint64 gColorLen;  // bytes per frame buffer: 4 x gImageLen on colour stations, else gImageLen

// The image sides industrial sensors deliver. A camera (or a damaged camera configuration) that
// reports a sensor or image side outside this range is not used: it could not size the station's
// buffers. The detection records it and goes on to the next maker.
constexpr int kMinImageSide = 16;
constexpr int kMaxImageSide = 16384;
bool ImageSizeUsable(qint64 width, qint64 height);

// Probes the makers in order (GigE repair, Daheng, uEye, MindVision, Hikvision, V4L2, none) and sets
// the values above and gImageW/gImageH. Never fails: with nothing found the station runs as
// MAKER_NONE with 1920 x 1080. Leaves no camera open.
void CheckCameraID();
// Number of V4L2 cameras: lines of the kernel's input-device list containing "camera" (any case);
// the list is copied to ./devices first.
int CheckUSBCameraNum();

// The image size for a sensor of ow x oh by the maker's crop table (Daheng and MindVision; others
// have fixed sizes). `firstPreset` is the MindVision first preset's output size (2592-wide sensors).
// A crop larger than the sensor in either direction gives the full sensor.
QSize ImageSizeFor(int maker, int ow, int oh, int cut, QSize firstPreset = QSize());

// gImageLen, gColorLen, gShowAW and gShowAH from gImageW, gImageH, gShowW, gShowH and gisColor.
void DeriveImageGeometry();

// The fixed waits of the detection (6 s after a GigE move, 3 s before the uEye recount) go through
// this; tests shorten them.
extern void (*gCameraSleep)(int ms);
