#pragma once
// The camera state and operations of one camera slot. Each camera view (CammerWidget) inherits it,
// so the camera members and operations are the view's own (CammerWidget::CameraOpen,
// CammerWidget::liveImage, ...); the class itself needs no widget, so the camera code can be tested
// alone.
//
// Lifecycle, all on the GUI thread: CameraOpen (by the bound serial number or by position, then the
// trigger mode and parameters), CameraStart (acquisition and the grab thread), CameraStop (the loop
// ends at its next check), CameraClose (waits for the loop, releases the camera). The newest frame
// goes into liveImage under pMutex[camera] (camera/camera_api.h).
#include "camera/camera_api.h"
#include "sdk/galaxy.h"
#include "sdk/hikvision.h"
#include "sdk/mindvision.h"
#include "sdk/ueye.h"

#include <opencv2/core.hpp>

#include <atomic>

class CameraThread;
class QObject;
struct AVCodec;
struct AVCodecContext;
struct AVDictionary;
struct AVFilterContext;
struct AVFilterGraph;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;
class WizardPara;

class CameraCore {
public:
    explicit CameraCore(int slot);
    // Stops the grab loop and the maker's callbacks and releases the camera (the station itself ends
    // with its cameras open; this is for views that are destroyed, as in tests).
    virtual ~CameraCore();
    CameraCore(const CameraCore&) = delete;
    CameraCore& operator=(const CameraCore&) = delete;

    // Frame buffers, made once before the camera is opened: liveImage (gColorLen), convertImage
    // (4 x gImageLen), colorImage (gColorLen, colour stations) and the Daheng raw buffer (gImageLen).
    void AllocateCameraBuffers();
    // The three V4L2 filter texts from this slot's contrast, gamma and sharpness of `record`.
    void BuildFilterTexts(const WizardPara& record);

    void CameraOpen();
    int CameraStart();
    void CameraStop();
    void CameraClose();
    void CameraChangeTrig(bool restart);

    // Image settings of this slot (camera/cameraparams.cpp), each from the record the settings
    // screen previews (the edit copy while it is shown, else the live record), scaled onto the
    // maker's range. Nothing happens for a slot whose camera is not open.
    void SetExposeTime();
    void SetAdjustPlus();
    void SetSharp();
    void SetContrast();
    void SetGamma();
    // One automatic white balance of a colour station's camera.
    void SetWB();
    void SetHMirror();
    void SetVMirror();
    // Loads the camera's factory image settings and writes the values it then has into this slot
    // of the edit copy (gpWParaBak), for the settings screen to show.
    void RestoreDefaultSettings();
    // The serial-number text of the open camera as its maker reports it; empty for makers that
    // report none (Daheng, V4L2) and for a closed slot.
    QByteArray CameraSerialText();

    // The camera of each slot (the view made for it), or null.
    static CameraCore* Slot(int slot);
    // Set by the maker's loss callbacks (SDK threads); cleared when the slot opens again.
    std::atomic<bool> faulted{false};
    // Rebuilds the V4L2 filter graph for `chain`; 0 or a negative FFmpeg error code.
    int init_filters(const char* chain);

    // Hikvision frame and exception callbacks and the MindVision connection callback (SDK threads;
    // `user` / `context` is the CameraCore).
    static void ImageCallBack(unsigned char* data, hikvision::MV_FRAME_OUT_INFO* info, void* user);
    static void ExceptionImageCallBack(unsigned code, void* user);
    static void MindConnectStateCallBack(mindvision::CameraHandle handle, unsigned state, void* context);

    // A decoded V4L2 frame as a gImageW x gImageH picture (RGB24 on colour stations, else gray),
    // centred on black; a frame larger than that is first scaled down, keeping its proportions.
    cv::Mat avframe_to_cvmat(AVFrame* frame);

    // One pass of the grab loop (grab thread): Daheng, uEye and MindVision fetch here.
    void GrabPass();
    // One V4L2 read (grab thread): the packet is read outside the frame lock.
    void V4l2Pass();

    // The slot 0..7.
    int camera = 0;
    // The grab thread, made by every successful open and deleted by the close.
    CameraThread* cameraThread = nullptr;
    // Parent of the grab thread (the view).
    QObject* threadParent = nullptr;

    unsigned char* liveImage = nullptr;     // newest frame, gColorLen bytes (under pMutex[camera])
    unsigned char* convertImage = nullptr;  // scratch, 4 x gImageLen bytes
    unsigned char* colorImage = nullptr;    // scratch, gColorLen bytes, colour stations only

    // uEye.
    ueye::HIDS ueyeHandle = 0;
    char* ueyeImageMem = nullptr;
    int ueyeColorMode = 0;
    int ueyeBitsPerPixel = 0;
    int ueyeMemId = 0;
    // Daheng.
    galaxy::GX_DEV_HANDLE dahengHandle = nullptr;
    galaxy::GX_FRAME_DATA dahengFrame;
    // MindVision.
    mindvision::CameraHandle mindHandle = 0;
    mindvision::BYTE* mindRawBuffer = nullptr;
    mindvision::tSdkFrameHead mindFrameHead;
    mindvision::tSdkCameraCapability mindCapability;
    // Hikvision. hikDeviceInfo points at the slot's own copy of the device record (the device list
    // is enumerated again while the camera is open).
    void* hikHandle = nullptr;
    hikvision::MV_CC_DEVICE_INFO* hikDeviceInfo = nullptr;
    hikvision::MV_CC_DEVICE_INFO hikDeviceRecord;
    hikvision::MV_CC_PIXEL_CONVERT_PARAM hikConvertParam;
    // V4L2.
    AVFormatContext* fmtCtx = nullptr;
    int videoStream = -1;
    AVCodecContext* decCtx = nullptr;
    const AVCodec* decoder = nullptr;
    AVFrame* decFrame = nullptr;
    AVPacket* packet = nullptr;
    AVDictionary* openOptions = nullptr;
    AVFilterContext* srcCtx = nullptr;
    AVFilterContext* sinkCtx = nullptr;
    AVFilterGraph* filterGraph = nullptr;
    char filterText[128] = {};
    char contrastFilter[64] = {};
    char gammaFilter[64] = {};
    char sharpFilter[64] = {};
    char filterTail[64] = {};

    // The loss handling takes this slot's last verdict back (the view clears its resultOk).
    virtual void ClearResult() {}

protected:
    // The parameters applied once after a successful open: the trigger mode, then the image settings.
    virtual void ApplyCameraParameters();

private:
    bool OpenDaheng(const QString& serial);
    bool OpenUeye(const QString& serial);
    bool OpenMindVision(const QString& serial);
    bool OpenHikvision(const QString& serial);
    bool OpenV4L2();
    bool OpenV4L2Url(const QString& url);
    void ReleaseV4L2();
    void ReleaseCamera();
    void Shutdown();
    void DropFrame(int width, int height);
    // MindVision: the centred custom resolution (or the first preset, where the open uses it) and
    // the colour set-up of the station.
    void MindResolution(bool presetAllowed);
    void MindColourSetup();
    // V4L2: formats one of the filter texts and rebuilds the graph, under the frame lock.
    void RebuildFilters();
    static int IoInterrupt(void* self);

    unsigned char* dahengRaw_ = nullptr;
    AVFrame* filtFrame_ = nullptr;
    SwsContext* swsCtx_ = nullptr;
    std::atomic<qint64> ioDeadline_{0};  // CameraClockMs() after which a blocking V4L2 call gives up
    std::atomic<bool> ioAbort_{false};
    int droppedW_ = -1, droppedH_ = -1;
};
