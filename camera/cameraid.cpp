/*
 * Finds out which maker's camera is attached and fixes the picture size the station works with.
 * CheckCameraID tries the makers in a fixed order and stops at the first probe that succeeds. A
 * probe opens one device, reads what it needs, releases it, and sets gCameraID and the image size
 * only once its checks have passed, so a failed probe leaves those for the next. ImageSizeFor
 * turns the sensor size into the working size, and DeriveImageGeometry must run after gImageW and
 * gImageH are set.
 */
#include "camera/cameraid.h"

#include "camera/camerahost.h"
#include "camera/gigegate.h"
#include "camera/v4l2config.h"
#include "core/messagetable.h"
#include "core/mojuwizard.h"
#include "sdk/galaxy.h"
#include "sdk/ueye.h"
#include "support/imagegeometry.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>
#include <QThread>

extern "C" {
#include <libavdevice/avdevice.h>
#include <libavformat/avformat.h>
}

#include <cstring>

#include <glog/logging.h>

int gCameraID = MAKER_NONE;
int gFindCamera = 0;
int gOW = 0;
int gOH = 0;
int gSensorColor = 0;
mindvision::tSdkImageResolution gImageResolution;
mindvision::tSdkCameraDevInfo gCList[12];
hikvision::MV_CC_DEVICE_INFO_LIST gDevList;
qint64 gImageLen = 0;
qint64 gColorLen = 0;

namespace {
void sleepMs(int ms) { QThread::msleep(unsigned(ms)); }

// The record of a refused size, per language (zh_CN, en, zh_TW): %1 the maker, %2 x %3 the size.
const char* const kSizeRefused[3] = {
    "相机尺寸 %2 x %3 超出范围（%1），相机未使用",
    "Camera size %2 x %3 out of range (%1), camera not used",
    "相機尺寸 %2 x %3 超出範圍（%1），相機未使用",
};

// True when the size is usable; otherwise records the refusal.
bool acceptSize(const char* maker, qint64 w, qint64 h)
{
    if (ImageSizeUsable(w, h))
        return true;
    // A language number outside 0..2 falls back to English, which keeps the table index in range.
    const int lang = gLan >= 0 && gLan < 3 ? gLan : LANG_EN;
    const QString text = QString::fromUtf8(kSizeRefused[lang]).arg(QLatin1String(maker)).arg(w).arg(h);
    LOG(ERROR) << "camera detection: " << maker << " reports " << w << " x " << h << ", outside " << kMinImageSide
               << ".." << kMaxImageSide << " per side; not used";
    cameraHost().InsertRecord(text);
    return false;
}
}  // namespace

bool ImageSizeUsable(qint64 width, qint64 height)
{
    // Both limits are inclusive. The 64-bit parameters let SDK values be judged before they are
    // narrowed to int.
    return width >= kMinImageSide && width <= kMaxImageSide && height >= kMinImageSide && height <= kMaxImageSide;
}

// A replaceable pointer, so the waits of several seconds in detection can be swapped out.
void (*gCameraSleep)(int ms) = sleepMs;

QSize ImageSizeFor(int maker, int ow, int oh, int cut, QSize firstPreset)
{
    const QSize full(ow, oh);
    // The crop applies only if cutting is on and the sensor covers it both ways: 1280 x 1024
    // becomes 1120 x 840, while 1280 x 720 stays full because 720 is below 840.
    auto crop = [&](int w, int h) { return (cut && ow >= w && oh >= h) ? QSize(w, h) : full; };
    if (maker == MAKER_DAHENG) {
        switch (ow) {
        case 1280: return crop(1120, 840);
        case 2048: return crop(1600, 1200);
        // A 2592 x 1944 sensor gives 1296 x 972.
        case 2592: return QSize(1296, oh / 2);  // binning 2, with or without crop
        default: return full;
        }
    }
    if (maker == MAKER_MINDVISION) {
        switch (ow) {
        case 1280: return crop(1120, 840);
        case 1600: return crop(1300, 1000);
        case 2048: return crop(1600, 1200);
        case 2592:
            // The camera's own preset is taken only if it is positive and fits the sensor;
            // otherwise the full size stands.
            if (cut && firstPreset.width() > 0 && firstPreset.height() > 0 && firstPreset.width() <= ow &&
                firstPreset.height() <= oh)
                return firstPreset;
            return full;
        case 3088: return crop(2592, 1944);
        default: return full;
        }
    }
    return full;
}

void DeriveImageGeometry()
{
    // Widened before multiplying so the product is formed in 64 bits. 1920 x 1080 gives 2073600,
    // and four times that, 8294400, for gColorLen on a colour station.
    gImageLen = qint64(gImageW) * qint64(gImageH);
    gColorLen = gisColor ? gImageLen * 4 : gImageLen;
    // Display pixels per image pixel: a 960 wide view of a 1920 wide image gives 0.5. The image
    // sides must not be zero here.
    gShowAW = float(gShowW) / float(gImageW);
    gShowAH = float(gShowH) / float(gImageH);
}

int CheckUSBCameraNum()
{
    // The kernel's list is copied into the program directory (as ./devices), then counted.
    const QString list = v4l2config::inputDeviceList();
    if (list.isEmpty())
        return 0;
    // QFile::copy does not overwrite an existing file, so the previous copy has to go first.
    QFile::remove(QStringLiteral("devices"));
    QFile::copy(list, QStringLiteral("devices"));
    QFile f(QStringLiteral("devices"));
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return 0;
    int n = 0;
    QTextStream in(&f);
    while (!in.atEnd())
        if (in.readLine().contains(QLatin1String("camera"), Qt::CaseInsensitive))
            ++n;
    return n;
}

namespace {

using namespace galaxy;

bool probeDaheng()
{
    GX_STATUS s = GXInitLib();
    // A failed init is only logged; the probe ends at the next call that fails.
    if (s != GX_STATUS_SUCCESS)
        qDebug() << "GXInitLib" << s;
    uint32_t count = 0;
    s = GXUpdateDeviceList(&count, 20);
    if (s != GX_STATUS_SUCCESS || count == 0) {
        if (s != GX_STATUS_SUCCESS)
            qDebug() << "find 0 MerCamera " << s;
        else
            qDebug() << "find 0 MerCamera ";
        return false;
    }
    GX_DEV_HANDLE h = nullptr;
    // Device indexes in this SDK start at 1, not 0.
    s = GXOpenDeviceByIndex(1, &h);
    if (s != GX_STATUS_SUCCESS) {
        qDebug() << "Open MerCamera Error : " << s;
        return false;
    }
    int64_t w = 0, hh = 0;
    s = GXGetInt(h, GX_INT_WIDTH, &w);
    if (s != GX_STATUS_SUCCESS) {
        qDebug() << "Get MerCamera width Error : " << s;
        GXCloseDevice(h);
        return false;
    }
    s = GXGetInt(h, GX_INT_HEIGHT, &hh);
    if (s != GX_STATUS_SUCCESS) {
        qDebug() << "Get MerCamera height Error : " << s;
        GXCloseDevice(h);
        return false;
    }
    // Closed before the sizes are judged, so the returns below have nothing left to release.
    GXCloseDevice(h);
    if (!acceptSize("Daheng", w, hh))
        return false;
    // Checked a second time because binning or cropping can bring an accepted sensor size below
    // the minimum side.
    const QSize size = ImageSizeFor(MAKER_DAHENG, int(w), int(hh), gisCut);
    if (!acceptSize("Daheng", size.width(), size.height()))
        return false;
    gOW = int(w);
    gOH = int(hh);
    gImageW = size.width();
    gImageH = size.height();
    qDebug() << "find MerCamera count : " << count;
    gCameraID = MAKER_DAHENG;
    gFindCamera = int(count);
    return true;
}

bool probeUeye()
{
    using namespace ueye;
    CameraUSBDeviceInit();
    INT n = 0;
    if (is_GetNumberOfCameras(&n) != IS_SUCCESS || n <= 0)
        return false;
    HIDS h = 0 | IS_USE_DEVICE_ID;
    if (is_InitCamera(&h, nullptr) != IS_SUCCESS)
        return false;
    SENSORINFO info;
    if (is_GetSensorInfo(h, &info) != IS_SUCCESS) {
        is_ExitCamera(h);
        return false;
    }
    // The working size is fixed for this maker; the sensor query above only has to succeed, and
    // its values are not used.
    gImageW = 1280;
    gImageH = 1024;
    gCameraID = MAKER_UEYE;
    gCameraSleep(3000);  // the driver lists late cameras only after a while
    // The first count only showed that a camera is present. This one, taken after the wait, is
    // what gFindCamera reports.
    n = 0;
    is_GetNumberOfCameras(&n);
    gFindCamera = n;
    is_ExitCamera(h);
    return true;
}

bool probeMindVision()
{
    using namespace mindvision;
    CameraSdkInit(0);
    // In and out value: the room in gCList on entry, the number of cameras found on return. It
    // must not exceed the array's 12 entries.
    int n = 12;
    for (auto& d : gCList)
        d = tSdkCameraDevInfo();
    CameraEnumerateDevice(gCList, &n);
    if (n < 1)
        return false;
    CameraHandle h = 0;
    if (CameraInit(&gCList[0], -1, -1, &h) != CAMERA_STATUS_SUCCESS)
        return false;
    tSdkCameraCapability cap;
    // The size is looked at only when the capability was read. Either failure has to release the
    // handle opened above.
    if (CameraGetCapability(h, &cap) != CAMERA_STATUS_SUCCESS ||
        !acceptSize("MindVision", cap.sResolutionRange.iWidthMax, cap.sResolutionRange.iHeightMax)) {
        CameraUnInit(h);
        return false;
    }
    const int ow = cap.sResolutionRange.iWidthMax, oh = cap.sResolutionRange.iHeightMax;
    QSize preset;
    tSdkImageResolution first;
    if (ow == 2592 && gisCut && cap.pImageSizeDesc && cap.iImageSizeDesc > 0) {
        // Copied by value while the camera is still open, since the table belongs to the SDK.
        first = cap.pImageSizeDesc[0];
        preset = QSize(first.iWidth, first.iHeight);
    }
    const QSize size = ImageSizeFor(MAKER_MINDVISION, ow, oh, gisCut, preset);
    if (!acceptSize("MindVision", size.width(), size.height())) {
        CameraUnInit(h);
        return false;
    }
    gOW = ow;
    gOH = oh;
    gSensorColor = cap.bMonoSensor ? 0 : 1;
    // A QSize with a side of zero or less counts as empty, and gImageResolution then keeps its
    // earlier value.
    if (!preset.isEmpty())
        gImageResolution = first;
    gImageW = size.width();
    gImageH = size.height();
    gCameraID = MAKER_MINDVISION;
    gFindCamera = n;
    CameraUnInit(h);
    // The call above overwrote n with the number found, so the capacity is set again before the
    // list is refreshed. gFindCamera keeps the first count.
    n = 12;
    CameraEnumerateDevice(gCList, &n);
    return true;
}

bool probeHikvision()
{
    using namespace hikvision;
    EnsureDeviceReach();
    gDevList = MV_CC_DEVICE_INFO_LIST();
    // The zero check protects the use of pDeviceInfo[0] below.
    if (MV_CC_EnumDevices(MV_GIGE_DEVICE | MV_USB_DEVICE, &gDevList) != MV_OK || gDevList.nDeviceNum == 0)
        return false;
    void* h = nullptr;
    if (MV_CC_CreateHandle(&h, gDevList.pDeviceInfo[0]) != MV_OK)
        return false;
    if (MV_CC_OpenDevice(h, MV_ACCESS_EXCLUSIVE, 0) != MV_OK) {
        // Creating and opening are separate steps, so a failed open still leaves a handle to
        // destroy.
        MV_CC_DestroyHandle(h);
        return false;
    }
    MVCC_STRINGVALUE model;
    MV_CC_GetStringValue(h, "DeviceModelName", &model);
    const size_t len = strnlen(model.chCurValue, sizeof model.chCurValue);
    // Colour is read from the last letter of the model name: a name ending in M gives 0, one
    // ending in C gives 1, and an empty name gives 0.
    const int color = (len > 0 && model.chCurValue[len - 1] != 'M') ? 1 : 0;
    MVCC_INTVALUE wm, hm, w, hh;
    // A size that cannot be read, or reads as 0, cannot size the station's buffers: no Hikvision.
    const bool ok = MV_CC_GetIntValue(h, "WidthMax", &wm) == MV_OK && MV_CC_GetIntValue(h, "HeightMax", &hm) == MV_OK &&
                    MV_CC_GetIntValue(h, "Width", &w) == MV_OK && MV_CC_GetIntValue(h, "Height", &hh) == MV_OK &&
                    w.nCurValue > 0 && hh.nCurValue > 0;
    MV_CC_CloseDevice(h);
    MV_CC_DestroyHandle(h);
    // The order matters: when a read failed, ok stops the test before the unread values are used.
    // The maximum size goes to gOW and gOH, the currently set size to gImageW and gImageH.
    if (!ok || !acceptSize("Hikvision", wm.nCurValue, hm.nCurValue) ||
        !acceptSize("Hikvision", w.nCurValue, hh.nCurValue))
        return false;
    gSensorColor = color;
    gOW = int(wm.nCurValue);
    gOH = int(hm.nCurValue);
    gImageW = int(w.nCurValue);
    gImageH = int(hh.nCurValue);
    gCameraID = MAKER_HIKVISION;
    gFindCamera = int(gDevList.nDeviceNum);
    return true;
}

// FFmpeg calls this while it blocks, and a non-zero return aborts the operation. The 5000 ms run
// from the start of the timer, so opening and reading the stream info share them.
int probeInterrupt(void* deadline)
{
    QElapsedTimer* t = static_cast<QElapsedTimer*>(deadline);
    return t->elapsed() > 5000 ? 1 : 0;
}

bool probeV4L2()
{
    // Set before the device is known to work; if this probe fails, CheckCameraID replaces the
    // count.
    gFindCamera = CheckUSBCameraNum();
    if (gFindCamera <= 0)
        return false;
    const QString url = v4l2config::deviceUrl(0);
    if (url.isEmpty())
        return false;
    avdevice_register_all();
    const AVInputFormat* fmt = av_find_input_format(v4l2config::inputFormat().toUtf8().constData());
    AVFormatContext* ctx = avformat_alloc_context();
    if (!ctx)
        return false;
    // A device that does not answer must not hang the start-up.
    QElapsedTimer started;
    started.start();
    ctx->interrupt_callback.callback = probeInterrupt;
    ctx->interrupt_callback.opaque = &started;
    AVDictionary* opts = nullptr;
    for (const auto& o : v4l2config::inputOptions())
        av_dict_set(&opts, o.first.toUtf8().constData(), o.second.toUtf8().constData(), 0);
    const int r = avformat_open_input(&ctx, url.toUtf8().constData(), fmt, &opts);
    // The open leaves options it did not use in the dictionary, so it is freed on success and
    // failure alike.
    av_dict_free(&opts);
    if (r < 0)
        return false;  // the context was freed by the failed open
    bool video = false;
    if (avformat_find_stream_info(ctx, nullptr) >= 0)
        for (unsigned i = 0; i < ctx->nb_streams; ++i)
            if (ctx->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
                video = true;
    avformat_close_input(&ctx);
    if (!video)
        return false;
    gCameraID = MAKER_V4L2;
    // A fixed size, whatever the device delivers; CameraCore::avframe_to_cvmat fits the decoded
    // frames to it.
    gImageW = 960;
    gImageH = 540;
    return true;
}

}  // namespace

void CheckCameraID()
{
    // Cleared first because the uEye and V4L2 probes do not set the sensor size; it stays 0 for
    // them and when no camera is found.
    gOW = gOH = 0;
    gSensorColor = 0;
    // The wait is spent only when at least one address was changed.
    if (RepairAllCameraIP() > 0)
        gCameraSleep(6000);  // moved cameras come back on the network
    if (probeDaheng() || probeUeye() || probeMindVision() || probeHikvision() || probeV4L2())
        return;
    // With no camera the station still gets a count and a non-zero picture size, which
    // DeriveImageGeometry needs for its divisions.
    gCameraID = MAKER_NONE;
    gFindCamera = 4;
    gImageW = 1920;
    gImageH = 1080;
}
