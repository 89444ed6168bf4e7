/*
 * Runs the camera of one station slot through five makers' interfaces and delivers its pictures,
 * brought to the station's size and pixel format, in liveImage. gCameraID selects the path:
 * CameraOpen() opens the device, creates the grab thread object and applies the parameters, and
 * CameraStart() then sets acquisition and the loop going. Daheng, uEye and MindVision frames are
 * pulled by GrabPass(), V4L2 frames by V4l2Pass(), while Hikvision pushes them into
 * ImageCallBack() from its own thread. On each path the copy into liveImage and PublishFrame()
 * happen together under pMutex[camera]. Teardown goes the other way: the sources of frames stop
 * first, then handles are closed, and the buffers are freed last.
 */
#include "camera/cameracore.h"

#include "camera/camerahost.h"
#include "camera/camerathread.h"
#include "camera/v4l2config.h"
#include "core/mojuwizard.h"
#include "core/wizardpara.h"
#include "support/imagefunctions.h"

#include <QDebug>
#include <QMutexLocker>
#include <QThread>

#include <glog/logging.h>
#include <opencv2/imgproc.hpp>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavdevice/avdevice.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kReadDeadlineMs = 500;   // a V4L2 read that blocks longer is given up
constexpr int kOpenDeadlineMs = 5000;  // the same for opening a V4L2 input

// Bound serial numbers shorter than this choose the camera by position.
constexpr int kSerialMin = 9;
// For uEye a longer bound serial also falls back to the position, so only 9 to 19 characters lead
// to a search by serial.
constexpr int kUeyeSerialMax = 19;

// Views a byte buffer as 32-bit pixels; the buffer must hold four bytes for each pixel written
// through it.
uint32_t* rgba(unsigned char* p) { return reinterpret_cast<uint32_t*>(p); }

// Lookup table from slot to its core. It owns nothing: the constructor enters the object and the
// destructor takes it out.
CameraCore* gSlotCores[8] = {};

}  // namespace

// A slot outside 0..7 is kept in camera but not entered in the table. A second core for the same
// slot replaces the first one's entry.
CameraCore::CameraCore(int slot) : camera(slot)
{
    if (slot >= 0 && slot < 8)
        gSlotCores[slot] = this;
}

CameraCore::~CameraCore()
{
    // Cleared only while the entry is still this object; a newer core of the same slot may have
    // taken it over and must stay reachable.
    if (camera >= 0 && camera < 8 && gSlotCores[camera] == this)
        gSlotCores[camera] = nullptr;
    // Comes before the frees because the grab loop and the makers' callbacks write into these
    // buffers until they are stopped.
    Shutdown();
    std::free(liveImage);
    std::free(convertImage);
    std::free(colorImage);
    std::free(dahengRaw_);
}

// Returns null for a slot out of range as well as for one without a core, so callers have to test
// the result.
CameraCore* CameraCore::Slot(int slot) { return slot >= 0 && slot < 8 ? gSlotCores[slot] : nullptr; }

// Allocates once, with the geometry in force at the first call, so the geometry globals must be
// final by then. A later call returns at once and does not resize anything.
void CameraCore::AllocateCameraBuffers()
{
    if (liveImage)
        return;
    // Zeroed pages that the system hands out only once written: a maker's path uses only some of
    // the scratch buffers (a grey station only a quarter of convertImage, most none of the Daheng
    // buffer), and the rest costs no memory.
    auto zeroed = [](size_t bytes) { return static_cast<unsigned char*>(std::calloc(bytes ? bytes : 1, 1)); };
    liveImage = zeroed(size_t(gColorLen));
    // Four bytes per pixel cover the largest use: ImageCallBack() puts its 32-bit picture here,
    // and MindVision's RGB8 output needs three.
    convertImage = zeroed(size_t(gImageLen) * 4);
    if (gisColor)
        colorImage = zeroed(size_t(gColorLen));
    dahengRaw_ = zeroed(size_t(gImageLen));
    dahengFrame.pImgBuf = dahengRaw_;
    dahengFrame.nBufSize = int32_t(gImageLen);
}

// Turns the stored settings into pieces of one FFmpeg filter chain. The punctuation joins them:
// contrast ends with a colon so that gamma continues the options of the same eq filter, and gamma
// ends with a comma that starts unsharp. A contrast of 150 gives 150 * 0.02 - 2 = 1.0, a gamma of
// 50 gives 50 * 0.0396 + 0.1 = 2.08, and a sharpness of 20 gives 1.0.
void CameraCore::BuildFilterTexts(const WizardPara& record)
{
    // A slot outside the table uses the nearest valid entry instead of reading past the arrays.
    const int s = qBound(0, camera, 7);
    std::snprintf(contrastFilter, sizeof contrastFilter, "eq=contrast=%f:", double(float(record.contrast[s]) * 0.02f - 2.0f));
    std::snprintf(gammaFilter, sizeof gammaFilter, "gamma=%f,", double(float(record.gamma[s]) * 0.0396f + 0.1f));
    std::snprintf(sharpFilter, sizeof sharpFilter, "unsharp=5:5:%f", double(float(record.sharp[s]) * 0.05f));
    filterTail[0] = '\0';
}

// ---------------------------------------------------------------------------------------------
// Open

void CameraCore::CameraOpen()
{
    bool& opened = cameraHost().cameraOpened(camera);
    // Cleared first, so that every early return below leaves the slot marked closed. CameraClose()
    // would do nothing from here on, which is why the next step is Shutdown(): it goes by the
    // handles, not by this flag.
    opened = false;
    Shutdown();  // a slot opened again lets go of what it held first (no leaked handle or thread)
    if (camera >= gFindCamera)
        return;  // slots beyond the cameras found are never opened
    if (!liveImage)
        AllocateCameraBuffers();
    const QString serial = cameraHost().boundSerial(camera);
    bool ok = false;
    switch (gCameraID) {
    case MAKER_DAHENG: ok = OpenDaheng(serial); break;
    case MAKER_UEYE: ok = OpenUeye(serial); break;
    case MAKER_MINDVISION: ok = OpenMindVision(serial); break;
    case MAKER_HIKVISION: ok = OpenHikvision(serial); break;
    case MAKER_V4L2: ok = OpenV4L2(); break;
    // Without a maker there is no device to open, yet the slot counts as open and gets its thread
    // object.
    case MAKER_NONE: ok = true; break;
    default: ok = false; break;
    }
    if (!ok)
        return;
    // Must be set before ApplyCameraParameters(), because CameraChangeTrig() returns at once for a
    // slot that is not open.
    opened = true;
    faulted = false;
    NoteCameraOpened(camera);
    // Only creates the thread object. The loop starts in CameraStart(), which refuses to run
    // without it.
    cameraThread = new CameraThread(this, threadParent);
    ApplyCameraParameters();
}

void CameraCore::ApplyCameraParameters()
{
    // With restart set, a Daheng camera is stopped, switched and started again, so it is already
    // acquiring when the open returns.
    CameraChangeTrig(true);
    SetAdjustPlus();
    SetExposeTime();
    SetContrast();  // for V4L2 each of these three rebuilds the filter graph
    SetSharp();
    SetGamma();
    SetVMirror();
    SetHMirror();
}

// Opens by serial number when the bound one has at least nine characters, otherwise by position.
// The library counts devices from 1, so slot 0 asks for index 1.
bool CameraCore::OpenDaheng(const QString& serial)
{
    using namespace galaxy;
    GX_STATUS s;
    if (serial.size() >= kSerialMin) {
        // Kept in a named variable because p.pszContent points into it until GXOpenDevice() has
        // returned.
        const QByteArray sn = serial.toUtf8();
        GX_OPEN_PARAM p;
        p.pszContent = sn.constData();
        p.openMode = GX_OPEN_SN;
        p.accessMode = GX_ACCESS_EXCLUSIVE;
        s = GXOpenDevice(&p, &dahengHandle);
    } else {
        s = GXOpenDeviceByIndex(uint32_t(camera + 1), &dahengHandle);
    }
    if (s != GX_STATUS_SUCCESS) {
        // A failed open must leave null here, since Shutdown() and ReleaseCamera() take a non-null
        // handle for an open camera.
        dahengHandle = nullptr;
        return false;
    }
    GXSetInt(dahengHandle, GX_INT_UNKNOWN_BBB, 0);
    // True when the picture is exactly half the sensor width, for example 1296 * 2 = 2592. Every
    // other width is cut out of the middle of the sensor.
    if (gImageW * 2 == gOW) {
        // The halved 2592-wide sensor: binning and decimation 2, no offsets.
        GXSetInt(dahengHandle, GX_INT_BINNING_H, 2);
        GXSetInt(dahengHandle, GX_INT_BINNING_V, 2);
        GXSetInt(dahengHandle, GX_INT_DECIMATION_H, 2);
        GXSetInt(dahengHandle, GX_INT_DECIMATION_V, 2);
        GXSetInt(dahengHandle, GX_INT_OFFSET_X, 0);
        GXSetInt(dahengHandle, GX_INT_OFFSET_Y, 0);
        GXSetInt(dahengHandle, GX_INT_WIDTH, gImageW);
        GXSetInt(dahengHandle, GX_INT_HEIGHT, gImageH);
    } else {
        // The size first: an offset is only valid within what the current width leaves free, so
        // a centred crop set offsets-first on a full-width camera would stay at (0, 0).
        GXSetInt(dahengHandle, GX_INT_WIDTH, gImageW);
        GXSetInt(dahengHandle, GX_INT_HEIGHT, gImageH);
        // Centres the crop: a 1280-wide picture on a 2592-wide sensor starts at (2592 - 1280) / 2
        // = 656.
        GXSetInt(dahengHandle, GX_INT_OFFSET_X, (gOW - gImageW) / 2);
        GXSetInt(dahengHandle, GX_INT_OFFSET_Y, (gOH - gImageH) / 2);
    }
    GXSetEnum(dahengHandle, GX_ENUM_SHARPNESS_MODE, 1);
    GXSetBool(dahengHandle, GX_BOOL_GAMMA_ENABLE, true);
    return true;
}

// The serial is read here from an opened camera, so the search opens the devices one after the
// other, keeps the match and closes each of the others before going on.
bool CameraCore::OpenUeye(const QString& serial)
{
    using namespace ueye;
    if (serial.size() >= kSerialMin && serial.size() <= kUeyeSerialMax) {
        INT n = 0;
        is_GetNumberOfCameras(&n);
        bool found = false;
        for (INT id = 1; id <= n && !found; ++id) {
            // Goes in as a device id and comes back from is_InitCamera() as the camera handle, so
            // it needs a fresh value on each round.
            HIDS h = HIDS(id) | IS_USE_DEVICE_ID;
            // A device that cannot be opened, for instance because another process holds it, is
            // skipped; the wanted one may still follow.
            if (is_InitCamera(&h, nullptr) != IS_SUCCESS)
                continue;
            CAMINFO info;
            if (is_GetCameraInfo(h, &info) == IS_SUCCESS &&
                QString::fromUtf8(info.SerNo, int(strnlen(info.SerNo, sizeof info.SerNo))) == serial) {
                ueyeHandle = h;
                found = true;
            } else {
                is_ExitCamera(h);
            }
        }
        if (!found)
            return false;
    } else {
        HIDS h = HIDS(camera + 1) | IS_USE_DEVICE_ID;
        if (is_InitCamera(&h, nullptr) != IS_SUCCESS)
            return false;
        ueyeHandle = h;
    }
    is_GetColorDepth(ueyeHandle, &ueyeBitsPerPixel, &ueyeColorMode);
    // Replaces the values just queried: the camera delivers 8-bit grey whatever its default was,
    // and GrabPass() widens that on a colour station. The driver memory allocated below follows
    // this depth.
    ueyeBitsPerPixel = 8;
    ueyeColorMode = IS_CM_MONO8;
    is_SetColorMode(ueyeHandle, ueyeColorMode);
    is_AllocImageMem(ueyeHandle, gImageW, gImageH, ueyeBitsPerPixel, &ueyeImageMem, &ueyeMemId);
    is_SetImageMem(ueyeHandle, ueyeImageMem, ueyeMemId);
    IS_SIZE_2D size;
    size.s32Width = gImageW;
    size.s32Height = gImageH;
    is_AOI(ueyeHandle, IS_AOI_IMAGE_SET_SIZE, &size, sizeof size);
    // Zero switches both automatics off; otherwise the camera would keep changing gain and
    // exposure by itself, against fixed settings.
    double off = 0;
    is_SetAutoParameter(ueyeHandle, IS_SET_ENABLE_AUTO_GAIN, &off, nullptr);
    is_SetAutoParameter(ueyeHandle, IS_SET_ENABLE_AUTO_SHUTTER, &off, nullptr);
    is_SetHardwareGamma(ueyeHandle, IS_SET_HW_GAMMA_ON);
    UINT clock = 5;
    is_PixelClock(ueyeHandle, IS_PIXELCLOCK_CMD_SET, &clock, sizeof clock);
    return true;
}

bool CameraCore::OpenMindVision(const QString& serial)
{
    using namespace mindvision;
    int code;
    if (serial.size() < kSerialMin) {
        code = CameraInit(&gCList[camera], -1, -1, &mindHandle);
        LOG(INFO) << "CameraInit 2 " << code;
    } else {
        // Stands for "serial not found" if the loop ends without a match, so the common failure
        // path below handles that case too.
        code = -1;
        for (int i = 0; i < gFindCamera && i < 12; ++i) {
            if (QString::fromUtf8(gCList[i].acSn, int(strnlen(gCList[i].acSn, sizeof gCList[i].acSn))) != serial)
                continue;
            cameraHost().InsertRecord(QStringLiteral("Mind Open %1 = %2").arg(camera + 1).arg(serial));
            code = CameraInit(&gCList[i], -1, -1, &mindHandle);
            LOG(INFO) << "CameraInit 1 " << code;
            break;
        }
    }
    if (code != CAMERA_STATUS_SUCCESS) {
        cameraHost().InsertRecord(QStringLiteral("Mind Fail = %1").arg(code));
        // Elsewhere a handle above 0 counts as an open camera, so a failed open has to leave 0.
        mindHandle = 0;
        return false;
    }
    // The library keeps this pointer, so the object has to live until CameraUnInit() in
    // ReleaseCamera().
    CameraSetConnectionStatusCallback(mindHandle, &CameraCore::MindConnectStateCallBack, this);
    CameraGetCapability(mindHandle, &mindCapability);
    MindResolution(true);
    MindColourSetup();
    CameraSetFrameSpeed(mindHandle, 0);
    return true;
}

// Uses the stored gImageResolution only if it is allowed, the sensor is 2592 wide, cropping is on
// and the stored size matches the picture. In the other cases it describes a centred window
// itself.
void CameraCore::MindResolution(bool presetAllowed)
{
    using namespace mindvision;
    tSdkImageResolution res;
    if (presetAllowed && gOW == 2592 && gisCut && gImageResolution.iWidth == gImageW &&
        gImageResolution.iHeight == gImageH) {
        res = gImageResolution;
    } else {
        res.iIndex = 255;
        res.iHOffsetFOV = (gOW - gImageW) / 2;
        res.iVOffsetFOV = (gOH - gImageH) / 2;
        // Field of view and output size are equal, so the picture is cropped and not scaled.
        res.iWidthFOV = res.iWidth = gImageW;
        res.iHeightFOV = res.iHeight = gImageH;
    }
    CameraSetImageResolution(mindHandle, &res);
}

// Chooses between three cases: a grey sensor delivers MONO8, a colour sensor delivers RGB8 on a
// colour station and MONO8 on a grey one. Automatic white balance is turned off for colour
// sensors. GrabPass() does not rely on this choice but looks at the format of each frame.
void CameraCore::MindColourSetup()
{
    using namespace mindvision;
    // Sensors 2048 wide are steered with the monochrome switch, the other colour sensors by
    // selecting a media type.
    const bool wide2048 = gOW == 2048;
    if (!gSensorColor) {
        CameraSetIspOutFormat(mindHandle, CAMERA_MEDIA_TYPE_MONO8);
        CameraSetMonochrome(mindHandle, false);
    } else if (gisColor) {
        CameraSetWbMode(mindHandle, false);
        if (wide2048) {
            CameraSetIspOutFormat(mindHandle, CAMERA_MEDIA_TYPE_RGB8);
            CameraSetMonochrome(mindHandle, false);
        } else {
            CameraSetMediaType(mindHandle, 0);
            CameraSetIspOutFormat(mindHandle, CAMERA_MEDIA_TYPE_RGB8);
        }
    } else {
        CameraSetWbMode(mindHandle, false);
        if (wide2048) {
            CameraSetIspOutFormat(mindHandle, CAMERA_MEDIA_TYPE_MONO8);
            CameraSetMonochrome(mindHandle, true);
        } else {
            CameraSetMediaType(mindHandle, 1);
            CameraSetIspOutFormat(mindHandle, CAMERA_MEDIA_TYPE_MONO8);
        }
    }
}

bool CameraCore::OpenHikvision(const QString& serial)
{
    using namespace hikvision;
    const MV_CC_DEVICE_INFO* record = nullptr;
    if (serial.size() >= kSerialMin) {
        for (int i = 0; i < gFindCamera && i < int(gDevList.nDeviceNum); ++i) {
            const MV_CC_DEVICE_INFO* d = gDevList.pDeviceInfo[i];
            if (!d)
                continue;
            const char* sn = reinterpret_cast<const char*>(d->stGigEInfo.chSerialNumber);
            if (QString::fromUtf8(sn, int(strnlen(sn, sizeof d->stGigEInfo.chSerialNumber))) == serial) {
                record = d;
                break;
            }
        }
    } else if (camera < int(gDevList.nDeviceNum)) {
        record = gDevList.pDeviceInfo[camera];
    }
    if (!record)
        return false;
    // The record is copied into the object, so hikDeviceInfo does not depend on what later happens
    // to the entry in gDevList.
    hikDeviceRecord = *record;
    hikDeviceInfo = &hikDeviceRecord;
    if (MV_CC_CreateHandle(&hikHandle, hikDeviceInfo) != MV_OK) {
        hikHandle = nullptr;
        return false;
    }
    if (MV_CC_OpenDevice(hikHandle, MV_ACCESS_EXCLUSIVE, 0) != MV_OK) {
        // The handle exists although the device did not open, so it has to be destroyed here or it
        // would leak.
        MV_CC_DestroyHandle(hikHandle);
        hikHandle = nullptr;
        return false;
    }
    // Loading a user set overwrites the camera's settings, so it must come before all the settings
    // below.
    MV_CC_SetEnumValue(hikHandle, "UserSetSelector", 0);
    MV_CC_SetCommandValue(hikHandle, "UserSetLoad");
    MV_CC_SetBoolValue(hikHandle, "SharpnessEnable", true);
    MV_CC_SetBoolValue(hikHandle, "GammaEnable", true);
    // In milliseconds. The short time lets a GigE camera drop a vanished host's connection soon,
    // so that it can be opened again.
    MV_CC_SetIntValue(hikHandle, "GevHeartbeatTimeout", 500);
    hikConvertParam = MV_CC_PIXEL_CONVERT_PARAM();
    hikConvertParam.nWidth = (unsigned short)gImageW;
    hikConvertParam.nHeight = (unsigned short)gImageH;
    // The parts of the colour conversion that stay the same for each frame; ImageCallBack() fills
    // in the pointers and pixel types. A raw picture has one byte per pixel and its RGB8 result
    // three: 5,038,848 bytes become 15,116,544 at 2592 x 1944.
    hikConvertParam.nSrcDataLen = unsigned(gImageLen);
    hikConvertParam.nDstLen = unsigned(gImageLen);
    hikConvertParam.nDstBufferSize = unsigned(3 * gImageLen);
    MV_CC_RegisterImageCallBack(hikHandle, &CameraCore::ImageCallBack, this);
    MV_CC_RegisterExceptionCallBack(hikHandle, &CameraCore::ExceptionImageCallBack, this);
    // Raw Bayer data is requested only if sensor and station are both colour, the same condition
    // under which ImageCallBack() converts it. In the other cases the frames arrive as MONO8.
    MV_CC_SetEnumValue(hikHandle, "PixelFormat",
                       (gSensorColor && gisColor) ? PixelType_Gvsp_BayerRG8 : PixelType_Gvsp_Mono8);
    return true;
}

// FFmpeg calls this during blocking operations and gives up when it returns 1. Reasons to give up
// are a release in progress, a loop told to stop, or a passed deadline; a deadline of 0 means
// none. While the camera is being opened there is no thread object yet, so only the other two
// count.
int CameraCore::IoInterrupt(void* self)
{
    CameraCore* c = static_cast<CameraCore*>(self);
    if (c->ioAbort_.load() || (c->cameraThread && !c->cameraThread->running.load()))
        return 1;
    const qint64 deadline = c->ioDeadline_.load();
    return (deadline > 0 && CameraClockMs() > deadline) ? 1 : 0;
}

// On success fmtCtx holds the open input; on failure it is null, so the next device can be tried
// straight away.
bool CameraCore::OpenV4L2Url(const QString& url)
{
    if (url.isEmpty())
        return false;
    // Allocated by hand so that the interrupt callback is in place before avformat_open_input()
    // can block.
    fmtCtx = avformat_alloc_context();
    if (!fmtCtx)
        return false;
    fmtCtx->interrupt_callback.callback = &CameraCore::IoInterrupt;
    fmtCtx->interrupt_callback.opaque = this;
    // Reads return at once when the device has nothing (a stalled camera must not block the grab
    // loop in the driver, where no deadline reaches it).
    fmtCtx->flags |= AVFMT_FLAG_NONBLOCK;
    av_dict_free(&openOptions);
    av_dict_set(&openOptions, "framerate", "30", 0);
    // These follow the default frame rate, and av_dict_set() replaces an existing key, so a
    // configured framerate wins over 30.
    for (const auto& o : v4l2config::inputOptions())
        av_dict_set(&openOptions, o.first.toUtf8().constData(), o.second.toUtf8().constData(), 0);
    const AVInputFormat* fmt = av_find_input_format(v4l2config::inputFormat().toUtf8().constData());
    ioDeadline_ = CameraClockMs() + kOpenDeadlineMs;
    const int r = avformat_open_input(&fmtCtx, url.toUtf8().constData(), fmt, &openOptions);
    ioDeadline_ = 0;
    if (r < 0) {
        fmtCtx = nullptr;  // freed by the failed open
        av_dict_free(&openOptions);
        return false;
    }
    return true;
}

bool CameraCore::OpenV4L2()
{
    avdevice_register_all();
    // ReleaseCamera() leaves this flag set, and the interrupt callback would then abort the new
    // open at once.
    ioAbort_ = false;
    // If the slot's own device does not open, the numbers from gFindCamera to 63 are tried until
    // one does. With two cameras found, the first attempt is 2.
    if (!OpenV4L2Url(v4l2config::deviceUrl(camera))) {
        bool any = false;
        for (int n = gFindCamera; n <= 63 && !any; ++n)
            any = OpenV4L2Url(v4l2config::deviceUrl(n));
        if (!any)
            return false;
    }
    // Probing the streams reads from the device and may block as well, so it gets a deadline of
    // its own.
    ioDeadline_ = CameraClockMs() + kOpenDeadlineMs;
    bool ok = avformat_find_stream_info(fmtCtx, nullptr) >= 0;
    ioDeadline_ = 0;
    videoStream = -1;
    if (ok)
        for (unsigned i = 0; i < fmtCtx->nb_streams; ++i)
            if (fmtCtx->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
                videoStream = int(i);  // the last video stream
    ok = ok && videoStream >= 0;
    if (ok) {
        const AVCodecParameters* par = fmtCtx->streams[videoStream]->codecpar;
        decoder = avcodec_find_decoder(par->codec_id);
        decCtx = decoder ? avcodec_alloc_context3(decoder) : nullptr;
        ok = decCtx && avcodec_parameters_to_context(decCtx, par) >= 0 && avcodec_open2(decCtx, decoder, nullptr) >= 0;
    }
    if (ok) {
        decFrame = av_frame_alloc();
        filtFrame_ = av_frame_alloc();
        packet = av_packet_alloc();
        ok = decFrame && filtFrame_ && packet;
    }
    // Any of the steps above may have failed; ReleaseV4L2() copes with a half-built state.
    if (!ok) {
        ReleaseV4L2();
        return false;
    }
    return true;
}

// Frees whatever part of the V4L2 chain exists and leaves the pointers null, so it can run after a
// failed open and more than once. The loop must not be inside a read at that time.
void CameraCore::ReleaseV4L2()
{
    if (filterGraph)
        avfilter_graph_free(&filterGraph);
    // Both contexts belong to the graph and went with it, so they are only forgotten here.
    srcCtx = sinkCtx = nullptr;
    av_packet_free(&packet);
    av_frame_free(&decFrame);
    av_frame_free(&filtFrame_);
    avcodec_free_context(&decCtx);
    decoder = nullptr;
    if (fmtCtx)
        avformat_close_input(&fmtCtx);
    av_dict_free(&openOptions);
    sws_freeContext(swsCtx_);
    swsCtx_ = nullptr;
    videoStream = -1;
}

// Builds source, chain and sink into a new graph that replaces the old one; a negative result is
// an FFmpeg error. V4l2Pass() uses the graph under pMutex[camera], so a rebuild while the loop
// runs needs the same lock. The decoder must be open, because the source takes size and pixel
// format from it.
int CameraCore::init_filters(const char* chain)
{
    if (!decCtx || !fmtCtx || videoStream < 0)
        return AVERROR(EINVAL);
    const AVFilter* bufferSrc = avfilter_get_by_name("buffer");
    const AVFilter* bufferSink = avfilter_get_by_name("buffersink");
    AVFilterInOut* outputs = avfilter_inout_alloc();
    AVFilterInOut* inputs = avfilter_inout_alloc();
    AVFilterGraph* graph = avfilter_graph_alloc();
    if (filterGraph)
        avfilter_graph_free(&filterGraph);
    srcCtx = sinkCtx = nullptr;
    // Stored before it is complete, so that the failure path at the end can free it through the
    // member.
    filterGraph = graph;
    // The frames are small: one thread, so no scaler in the graph makes per-frame slice threads.
    if (graph)
        graph->nb_threads = 1;
    int ret = 0;
    if (!outputs || !inputs || !graph) {
        ret = AVERROR(ENOMEM);
    } else {
        const AVRational tb = fmtCtx->streams[videoStream]->time_base;
        char args[256];
        // Gives for example "video_size=640x480:pix_fmt=0:time_base=1/30:pixel_aspect=0/1". An
        // unknown aspect may come as 0/0; the denominator is raised to 1 to keep the ratio valid.
        std::snprintf(args, sizeof args, "video_size=%dx%d:pix_fmt=%d:time_base=%d/%d:pixel_aspect=%d/%d", decCtx->width,
                      decCtx->height, decCtx->pix_fmt, tb.num, tb.den, decCtx->sample_aspect_ratio.num,
                      std::max(1, decCtx->sample_aspect_ratio.den));
        ret = avfilter_graph_create_filter(&srcCtx, bufferSrc, "in", args, nullptr, graph);
        if (ret < 0)
            av_log(nullptr, AV_LOG_ERROR, "Cannot create buffer source\n");
        if (ret >= 0) {
            ret = avfilter_graph_create_filter(&sinkCtx, bufferSink, "out", nullptr, nullptr, graph);
            if (ret < 0)
                av_log(nullptr, AV_LOG_ERROR, "Cannot create buffer sink\n");
        }
        if (ret >= 0) {
            // The sink accepts grey only, so a filtered picture is grey on a colour station too;
            // avframe_to_cvmat() then turns it into RGB24.
            const enum AVPixelFormat fmts[] = {AV_PIX_FMT_GRAY8, AV_PIX_FMT_NONE};
            ret = av_opt_set_int_list(sinkCtx, "pix_fmts", fmts, AV_PIX_FMT_NONE, AV_OPT_SEARCH_CHILDREN);
            if (ret < 0)
                av_log(nullptr, AV_LOG_ERROR, "Cannot set output pixel format\n");
        }
        if (ret >= 0) {
            // The names look swapped because they are seen from the chain: the source's open
            // output feeds the chain's input "in", and the sink's open input takes the chain's
            // "out".
            outputs->name = av_strdup("in");
            outputs->filter_ctx = srcCtx;
            outputs->pad_idx = 0;
            outputs->next = nullptr;
            inputs->name = av_strdup("out");
            inputs->filter_ctx = sinkCtx;
            inputs->pad_idx = 0;
            inputs->next = nullptr;
            ret = avfilter_graph_parse_ptr(graph, chain, &inputs, &outputs, nullptr);
            if (ret >= 0)
                ret = avfilter_graph_config(graph, nullptr);
        }
    }
    // Parsing takes what it has linked off these lists; the rest is freed here, on success and on
    // failure alike.
    avfilter_inout_free(&inputs);
    avfilter_inout_free(&outputs);
    if (ret < 0) {
        // Without a working graph the frames are taken unfiltered.
        avfilter_graph_free(&filterGraph);
        srcCtx = sinkCtx = nullptr;
    }
    return ret;
}

// ---------------------------------------------------------------------------------------------
// Start, stop, close, trigger

int CameraCore::CameraStart()
{
    // Returns 0 for a slot that is not open and 1 once acquisition has been requested and a loop
    // is running. The maker's start command itself is not checked.
    if (!cameraHost().cameraOpened(camera) || !cameraThread)
        return 0;
    switch (gCameraID) {
    case MAKER_DAHENG: galaxy::GXSendCommand(dahengHandle, galaxy::GX_COMMAND_ACQUISITION_START); break;
    case MAKER_UEYE: ueye::is_CaptureVideo(ueyeHandle, ueye::IS_WAIT); break;
    case MAKER_MINDVISION: mindvision::CameraPlay(mindHandle); break;
    case MAKER_HIKVISION: hikvision::MV_CC_StartGrabbing(hikHandle); break;
    default: break;
    }
    // Cleared before the loop runs; left set, it would make the interrupt callback abort each V4L2
    // read.
    ioAbort_ = false;
    // A stop just before may have left the old loop alive: it keeps running if it has not yet
    // decided to leave; otherwise it is waited for and a new run starts. Exactly one loop remains.
    if (cameraThread->isRunning() && cameraThread->KeepRunning())
        return 1;
    // Returns at once if the thread was not started yet or has already ended.
    cameraThread->wait();
    cameraThread->Arm();
    cameraThread->start(QThread::InheritPriority);
    return 1;
}

// Stops acquisition and asks the loop to leave, but does not wait for it: a pass in progress may
// still publish a frame. The camera stays open, and CameraStart() sorts out an old loop that is
// still alive.
void CameraCore::CameraStop()
{
    if (!cameraHost().cameraOpened(camera))
        return;
    switch (gCameraID) {
    case MAKER_DAHENG: galaxy::GXSendCommand(dahengHandle, galaxy::GX_COMMAND_ACQUISITION_STOP); break;
    case MAKER_UEYE: ueye::is_StopLiveVideo(ueyeHandle, ueye::IS_FORCE_VIDEO_STOP); break;
    case MAKER_MINDVISION:
        if (mindHandle > 0)
            mindvision::CameraStop(mindHandle);
        break;
    case MAKER_HIKVISION: hikvision::MV_CC_StopGrabbing(hikHandle); break;
    default: break;
    }
    if (cameraThread)
        cameraThread->running = false;
}

void CameraCore::CameraClose()
{
    bool& opened = cameraHost().cameraOpened(camera);
    if (!opened)
        return;
    // Cleared before the release, so the slot no longer counts as open while its handles are being
    // closed.
    opened = false;
    ReleaseCamera();
}

// Ends the loop first, since its passes use the handles closed below. The caller must not hold
// pMutex[camera], because a pass takes that lock and the wait would not end; for the same reason
// it must not run on the camera thread itself.
void CameraCore::ReleaseCamera()
{
    if (cameraThread) {
        cameraThread->running = false;
        ioAbort_ = true;  // a V4L2 read in progress gives up at once
        cameraThread->wait();
        delete cameraThread;
        cameraThread = nullptr;
    }
    // Whatever this slot holds is released (the maker code cannot change under an open camera, but
    // the handles say best what there is).
    if (dahengHandle)
        galaxy::GXCloseDevice(dahengHandle);
    dahengHandle = nullptr;
    if (ueyeHandle) {
        // The image memory goes while the camera is still initialised, because freeing it needs
        // the valid handle.
        if (ueyeImageMem)
            ueye::is_FreeImageMem(ueyeHandle, ueyeImageMem, ueyeMemId);
        ueyeImageMem = nullptr;
        ueye::is_ExitCamera(ueyeHandle);
    }
    ueyeHandle = 0;
    if (mindHandle > 0)
        mindvision::CameraUnInit(mindHandle);
    mindHandle = 0;
    if (hikHandle) {
        hikvision::MV_CC_CloseDevice(hikHandle);
        hikvision::MV_CC_DestroyHandle(hikHandle);
    }
    hikHandle = nullptr;
    // The lock keeps decoder and filter graph from disappearing under code that uses them while
    // holding the same mutex.
    if (fmtCtx || decCtx || packet) {
        QMutexLocker lock(pMutex[camera]);
        ReleaseV4L2();
    }
}

// Goes by the handles rather than the opened flag, so it also cleans up after an open that failed
// half way. With nothing held it does nothing, which lets CameraOpen() and the destructor call it
// freely.
void CameraCore::Shutdown()
{
    // The maker's threads first (no callback may reach a view being destroyed), then the loop.
    if (hikHandle)
        hikvision::MV_CC_StopGrabbing(hikHandle);
    if (ueyeHandle)
        ueye::is_StopLiveVideo(ueyeHandle, ueye::IS_FORCE_VIDEO_STOP);
    if (cameraThread || dahengHandle || ueyeHandle || mindHandle > 0 || hikHandle || fmtCtx)
        ReleaseCamera();
}

// Switches between free running and external trigger according to the live record. uEye and V4L2
// cameras have no trigger setting here. The restart argument matters for Daheng only, whose
// acquisition is stopped around the change.
void CameraCore::CameraChangeTrig(bool restart)
{
    if (!cameraHost().cameraOpened(camera))
        return;
    const bool external = cameraHost().liveRecord().externalTrigger != 0;
    switch (gCameraID) {
    case MAKER_DAHENG:
        // Daheng cameras always run free.
        if (restart)
            galaxy::GXSendCommand(dahengHandle, galaxy::GX_COMMAND_ACQUISITION_STOP);
        galaxy::GXSetEnum(dahengHandle, galaxy::GX_ENUM_ACQUISITION_MODE, 2);
        galaxy::GXSetEnum(dahengHandle, galaxy::GX_ENUM_TRIGGER_MODE, 0);
        if (restart)
            galaxy::GXSendCommand(dahengHandle, galaxy::GX_COMMAND_ACQUISITION_START);
        break;
    case MAKER_MINDVISION: mindvision::CameraSetTriggerMode(mindHandle, external ? 2 : 0); break;
    case MAKER_HIKVISION:
        if (external) {
            hikvision::MV_CC_SetEnumValue(hikHandle, "TriggerMode", 1);
            hikvision::MV_CC_SetEnumValue(hikHandle, "TriggerSource", 0);
        } else {
            hikvision::MV_CC_SetEnumValue(hikHandle, "TriggerMode", 0);
        }
        break;
    default: break;
    }
}

// ---------------------------------------------------------------------------------------------
// Frames

void CameraCore::DropFrame(int width, int height)
{
    // A frame of another size never goes over a buffer; noted once per change of size.
    if (width != droppedW_ || height != droppedH_) {
        // The last bad size is kept even when good frames follow, so the same wrong size is logged
        // once, and again only after a different one.
        droppedW_ = width;
        droppedH_ = height;
        LOG(WARNING) << "camera " << camera + 1 << " delivers " << width << "x" << height << ", expected " << gImageW
                     << "x" << gImageH << ": frames dropped";
    }
}

// Makes one attempt to take a frame from a camera that has to be asked. If there is none, or it
// does not fit, the pass ends without publishing. Hikvision and V4L2 fall into the default case
// because their frames come in by other ways.
void CameraCore::GrabPass()
{
    if (!liveImage)
        return;
    QMutex* lock = pMutex[camera];
    switch (gCameraID) {
    case MAKER_DAHENG: {
        dahengFrame.pImgBuf = dahengRaw_;
        dahengFrame.nBufSize = int32_t(gImageLen);
        // Waits at most 100 ms, so the loop gets to notice a stop soon even when no frames arrive.
        if (galaxy::GXGetImage(dahengHandle, &dahengFrame, 100) != galaxy::GX_STATUS_SUCCESS || dahengFrame.nStatus != 0)
            return;
        if (dahengFrame.nWidth != gImageW || dahengFrame.nHeight != gImageH) {
            DropFrame(dahengFrame.nWidth, dahengFrame.nHeight);
            return;
        }
        int factor;
        {
            // The factor is only copied under the lock; the conversion over the whole picture then
            // runs without holding up the inspection cycle.
            QMutexLocker l(lock);
            factor = gContrast[camera];
        }
        // Gray frames; on colour stations widened to 32 bits (outside the lock).
        galaxy::DxContrast(dahengRaw_, convertImage, int32_t(gImageLen), factor);
        if (gisColor)
            Gray2RGBA(convertImage, rgba(colorImage), gImageW, gImageH);
        // Copy and PublishFrame() share one lock, so a reader holding the mutex sees a picture and
        // the frame number and time that belong to it.
        QMutexLocker l(lock);
        std::memcpy(liveImage, gisColor ? colorImage : convertImage, size_t(gColorLen));
        PublishFrame(camera, liveImage);
        break;
    }
    case MAKER_UEYE: {
        // The driver writes into its memory by itself; a frame equal to the last one taken is not new.
        if (!ueyeImageMem || std::memcmp(ueyeImageMem, convertImage, size_t(gImageLen)) == 0)
            return;
        // convertImage doubles as the memory of the last frame taken, so nothing else may write to
        // it on this path. It starts zeroed, so an entirely black first picture does not count as
        // new.
        std::memcpy(convertImage, ueyeImageMem, size_t(gImageLen));
        if (gisColor)
            Gray2RGBA(convertImage, rgba(colorImage), gImageW, gImageH);
        QMutexLocker l(lock);
        std::memcpy(liveImage, gisColor ? colorImage : convertImage, size_t(gColorLen));
        PublishFrame(camera, liveImage);
        break;
    }
    case MAKER_MINDVISION: {
        using namespace mindvision;
        // Each buffer obtained here has to be given back with CameraReleaseImageBuffer(), also
        // when the frame is dropped.
        if (CameraGetImageBuffer(mindHandle, &mindFrameHead, &mindRawBuffer, 100) != CAMERA_STATUS_SUCCESS)
            return;
        if (mindFrameHead.iWidth != gImageW || mindFrameHead.iHeight != gImageH) {
            DropFrame(mindFrameHead.iWidth, mindFrameHead.iHeight);
            CameraReleaseImageBuffer(mindHandle, mindRawBuffer);
            return;
        }
        CameraImageProcess(mindHandle, mindRawBuffer, convertImage, &mindFrameHead);
        // Read after CameraImageProcess(), which updates the head to describe the converted
        // picture instead of the raw one.
        const bool rgb = mindFrameHead.uiMediaType == CAMERA_MEDIA_TYPE_RGB8;
        if (gisColor) {
            if (rgb)
                RGB2RGBA(rgba(colorImage), convertImage, gImageW, gImageH);
            else
                Gray2RGBA(convertImage, rgba(colorImage), gImageW, gImageH);
        } else if (rgb) {
            // A colour picture on a gray station: its first plane is kept.
            for (qint64 i = 0; i < gImageLen; ++i)
                convertImage[i] = convertImage[3 * i + 1];
        }
        {
            QMutexLocker l(lock);
            std::memcpy(liveImage, gisColor ? colorImage : convertImage, size_t(gColorLen));
            PublishFrame(camera, liveImage);
        }
        CameraReleaseImageBuffer(mindHandle, mindRawBuffer);
        break;
    }
    default: break;
    }
}

// Runs on the Hikvision library's thread for each frame. The data belongs to the library and is
// valid only during the call, so it is converted or copied before returning.
void CameraCore::ImageCallBack(unsigned char* data, hikvision::MV_FRAME_OUT_INFO* info, void* user)
{
    using namespace hikvision;
    CameraCore* self = static_cast<CameraCore*>(user);
    if (!info || !data || !self || !self->liveImage)
        return;
    // Besides a wrong size, a frame with fewer bytes than one per pixel is refused, since the copy
    // below would read past its end.
    if (info->nWidth != gImageW || info->nHeight != gImageH || info->nFrameLen < unsigned(gImageLen)) {
        self->DropFrame(info->nWidth, info->nHeight);
        return;
    }
    QMutex* lock = pMutex[self->camera];
    if (gisColor) {
        // Converted and widened outside the lock (only this thread uses these buffers for a
        // Hikvision camera); the lock covers the copy.
        if (gSensorColor) {
            // The buffers change roles compared with GrabPass(): colorImage holds the packed RGB8
            // step and convertImage the finished 32-bit picture.
            MV_CC_PIXEL_CONVERT_PARAM& p = self->hikConvertParam;
            p.pSrcData = data;
            p.enSrcPixelType = info->enPixelType;
            p.enDstPixelType = PixelType_Gvsp_RGB8_Packed;
            p.pDstBuffer = self->colorImage;
            if (MV_CC_ConvertPixelType(self->hikHandle, &p) != MV_OK)
                return;
            RGB2RGBA(rgba(self->convertImage), self->colorImage, gImageW, gImageH);
        } else {
            Gray2RGBA(data, rgba(self->convertImage), gImageW, gImageH);
        }
        QMutexLocker l(lock);
        std::memcpy(self->liveImage, self->convertImage, size_t(gColorLen));
        PublishFrame(self->camera, self->liveImage);
        return;
    }
    // A grey station needs no conversion, so the library's buffer goes straight into liveImage,
    // where gColorLen and gImageLen are the same.
    QMutexLocker l(lock);
    std::memcpy(self->liveImage, data, size_t(gImageLen));
    PublishFrame(self->camera, self->liveImage);
}

void CameraCore::ExceptionImageCallBack(unsigned code, void* user)
{
    // Only raises the fault flags; the cycle's camera check does the rest.
    if (code != hikvision::MV_EXCEPTION_DEV_DISCONNECT)
        return;
    // The slot's own flag needs the object, but the station's fault is raised below even without
    // one. The flag stays set until the next successful CameraOpen().
    if (CameraCore* self = static_cast<CameraCore*>(user))
        self->faulted = true;
    cameraHost().RaiseCameraFault();
}

void CameraCore::MindConnectStateCallBack(mindvision::CameraHandle, unsigned state, void* context)
{
    // Zero reports a lost connection; other states are ignored, so a reconnect does not clear the
    // fault.
    if (state != 0)
        return;
    if (CameraCore* self = static_cast<CameraCore*>(context))
        self->faulted = true;
    cameraHost().RaiseCameraFault();
}

// Returns a picture of exactly gImageW x gImageH, with black borders where the frame does not
// reach. For a 1280 x 960 station, a 2560 x 1440 frame gets the factor min(0.5, 0.667) = 0.5,
// becomes 1280 x 720 and is placed 120 rows down.
cv::Mat CameraCore::avframe_to_cvmat(AVFrame* frame)
{
    const int type = gisColor ? CV_8UC3 : CV_8UC1;
    cv::Mat out = cv::Mat::zeros(gImageH, gImageW, type);
    const int w = frame->width, h = frame->height;
    if (w <= 0 || h <= 0)
        return out;
    // Smaller frames are centred as they are; larger ones are first scaled down to fit.
    int tw = w, th = h;
    if (w > gImageW || h > gImageH) {
        const double s = std::min(double(gImageW) / w, double(gImageH) / h);
        tw = std::clamp(int(w * s), 1, gImageW);
        th = std::clamp(int(h * s), 1, gImageH);
    }
    // Reuses the scaler while sizes and formats stay the same and replaces it when they change;
    // ReleaseV4L2() frees it.
    swsCtx_ = sws_getCachedContext(swsCtx_, w, h, AVPixelFormat(frame->format), tw, th,
                                   gisColor ? AV_PIX_FMT_RGB24 : AV_PIX_FMT_GRAY8, SWS_FAST_BILINEAR, nullptr, nullptr,
                                   nullptr);
    if (!swsCtx_)
        return out;
    // Shares memory with the full picture and keeps its row stride, so sws_scale() writes directly
    // into the centred part and leaves the border alone.
    cv::Mat roi = out(cv::Rect((gImageW - tw) / 2, (gImageH - th) / 2, tw, th));
    uint8_t* dst[4] = {roi.data, nullptr, nullptr, nullptr};
    int stride[4] = {int(roi.step[0]), 0, 0, 0};
    sws_scale(swsCtx_, frame->data, frame->linesize, 0, h, dst, stride);
    return out;
}

// Reads one packet, decodes it, filters it if there is a graph, and publishes the result. The
// paths that read no packet, and the normal end, sleep 10 ms, which keeps the loop from spinning
// on a non-blocking device.
void CameraCore::V4l2Pass()
{
    if (!fmtCtx || !packet || !liveImage) {
        QThread::msleep(10);
        return;
    }
    // The read may block on a stalled device: it runs without the frame lock, with a deadline, and
    // gives up at once when the loop is told to stop.
    ioDeadline_ = CameraClockMs() + kReadDeadlineMs;
    const int r = av_read_frame(fmtCtx, packet);
    ioDeadline_ = 0;
    if (r < 0) {
        av_packet_unref(packet);
        QThread::msleep(10);  // a lost device fails every read at once
        return;
    }
    if (packet->stream_index != videoStream) {
        av_packet_unref(packet);
        return;
    }
    {
        // Held from decoding to publishing, because the filter graph may be replaced and the
        // decoder freed under this mutex.
        QMutexLocker l(pMutex[camera]);
        // The decoder may need more data before it gives a picture; then nothing is published and
        // the next pass goes on.
        if (avcodec_send_packet(decCtx, packet) >= 0 && avcodec_receive_frame(decCtx, decFrame) == 0) {
            AVFrame* picture = decFrame;
            if (filterGraph && srcCtx && sinkCtx) {
                // With a graph in place only its output counts: if it yields nothing, this frame
                // is skipped rather than shown unfiltered. KEEP_REF leaves decFrame valid, so it
                // is released below in either case.
                picture = nullptr;
                if (av_buffersrc_add_frame_flags(srcCtx, decFrame, AV_BUFFERSRC_FLAG_KEEP_REF) >= 0 &&
                    av_buffersink_get_frame(sinkCtx, filtFrame_) >= 0)
                    picture = filtFrame_;
            }
            if (picture) {
                const cv::Mat m = avframe_to_cvmat(picture);
                // The matrix was allocated whole at the station's size, so its rows lie without
                // gaps and can be handled as one block. RGB24 is widened to 32 bits, grey copied
                // as it is.
                if (gisColor)
                    RGB2RGBA(rgba(liveImage), m.data, gImageW, gImageH);
                else
                    std::memcpy(liveImage, m.data, size_t(gImageLen));
                PublishFrame(camera, liveImage);
            }
            av_frame_unref(filtFrame_);
            av_frame_unref(decFrame);
        }
    }
    av_packet_unref(packet);
    QThread::msleep(10);
}
