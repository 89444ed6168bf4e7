// Daheng Galaxy stand-in over the simulated camera bus.
#include "sdk/galaxy.h"
#include "sdk/sim/simcommon.h"

#include <QMutex>
#include <QMutexLocker>
#include <QVector>

#include <algorithm>
#include <cstring>

namespace galaxy {

using simcam::CamId;
using simcam::hex;
using simcam::injected;
using simcam::logged;
using simcam::SimBus;

namespace {

// Guards gList, which GXUpdateDeviceList replaces and GXOpenDeviceByIndex reads.
QMutex gListMutex;
QVector<CamId> gList;  // the device list of the last GXUpdateDeviceList

// A handle is the bus's integer carried in a pointer type. It addresses no memory and must not be
// dereferenced; a null handle is simply bus handle 0, the value open() gives on failure.
int busHandle(GX_DEV_HANDLE h) { return int(reinterpret_cast<intptr_t>(h)); }
GX_DEV_HANDLE toHandle(int h) { return reinterpret_cast<GX_DEV_HANDLE>(intptr_t(h)); }

// Translates integer features to the names under which the bus keeps them. An id without a name
// falls back to its hex text, the same form the enum and boolean calls use as their key.
QString intName(uint32_t f)
{
    switch (f) {
    case GX_INT_WIDTH: return QStringLiteral("Width");
    case GX_INT_HEIGHT: return QStringLiteral("Height");
    case GX_INT_OFFSET_X: return QStringLiteral("OffsetX");
    case GX_INT_OFFSET_Y: return QStringLiteral("OffsetY");
    case GX_INT_BINNING_H: return QStringLiteral("BinningHorizontal");
    case GX_INT_BINNING_V: return QStringLiteral("BinningVertical");
    case GX_INT_DECIMATION_H: return QStringLiteral("DecimationHorizontal");
    case GX_INT_DECIMATION_V: return QStringLiteral("DecimationVertical");
    default: return hex(f);
    }
}

// The counterpart for float features, used alike by the set, get and range calls so that they
// reach the same entry on the bus.
QString floatName(uint32_t f)
{
    switch (f) {
    case GX_FLOAT_EXPOSURE_TIME: return QStringLiteral("ExposureTime");
    case GX_FLOAT_GAIN: return QStringLiteral("Gain");
    case GX_FLOAT_SHARPNESS: return QStringLiteral("Sharpness");
    case GX_FLOAT_GAMMA: return QStringLiteral("Gamma");
    default: return hex(f);
    }
}

// Callers take a negative result to mean that the handle belongs to no camera, and use it to
// choose the error code.
CamId camOf(GX_DEV_HANDLE h) { return SimBus::instance().cameraOf(busHandle(h)); }

}  // namespace

// Succeeds unless a fault has been injected under this name. The -1 is the camera id logged for
// calls that concern no particular camera.
GX_STATUS GXInitLib() { return logged(-1, "GXInitLib", injected("GXInitLib")); }

GX_STATUS GXCloseLib() { return logged(-1, "GXCloseLib", 0); }

// Takes a new snapshot of the Daheng cameras for later opening by index. An injected error returns
// before the snapshot, leaving the old list and the caller's count as they were. The timeout is
// logged but not waited for.
GX_STATUS GXUpdateDeviceList(uint32_t* deviceCount, uint32_t timeoutMs)
{
    const QString entry = QStringLiteral("GXUpdateDeviceList %1").arg(timeoutMs);
    if (int e = injected("GXUpdateDeviceList"))
        return logged(-1, entry, e);
    const QVector<CamId> list = SimBus::instance().enumerate(QStringLiteral("daheng"));
    {
        // The bus is queried before the lock is taken, so the mutex is held only for the swap of
        // the list.
        QMutexLocker l(&gListMutex);
        gList = list;
    }
    if (deviceCount)
        *deviceCount = uint32_t(list.size());
    return logged(-1, entry + QStringLiteral(" = %1").arg(list.size()), 0);
}

// Opens a camera by its position in the last snapshot, so GXUpdateDeviceList has to run first;
// with an empty list no index is found.
GX_STATUS GXOpenDeviceByIndex(uint32_t index, GX_DEV_HANDLE* handle)
{
    CamId id = -1;
    {
        QMutexLocker l(&gListMutex);
        // Positions count from 1: index 1 is gList[0]. Index 0 or one past the size leaves id at
        // -1, which ends as device not found. The range is checked unsigned before the cast to
        // int.
        if (index >= 1 && index <= uint32_t(gList.size()))
            id = gList[int(index - 1)];
    }
    const QString entry = QStringLiteral("GXOpenDeviceByIndex %1").arg(index);
    // Tested after the lookup so that an injected failure is still logged against the camera it
    // concerns.
    if (int e = injected("GXOpenDeviceByIndex"))
        return logged(id, entry, e);
    if (id < 0 || !handle)
        return logged(id, entry, GX_STATUS_NOT_FOUND_DEVICE);
    const int h = SimBus::instance().open(id);
    // The bus answers 0 when it will not open the camera; the caller's handle is then left
    // unwritten.
    if (!h)
        return logged(id, entry, GX_STATUS_INVALID_ACCESS);
    *handle = toHandle(h);
    return logged(id, entry, 0);
}

// Opens by serial number from a fresh enumeration, so it does not depend on gList or an earlier
// GXUpdateDeviceList. The access mode is only logged.
GX_STATUS GXOpenDevice(GX_OPEN_PARAM* param, GX_DEV_HANDLE* handle)
{
    if (!param || !param->pszContent || !handle)
        return logged(-1, "GXOpenDevice", GX_STATUS_INVALID_PARAMETER);
    const QString serial = QString::fromUtf8(param->pszContent);
    const QString entry = QStringLiteral("GXOpenDevice %1 %2 %3").arg(serial).arg(param->openMode).arg(param->accessMode);
    SimBus& bus = SimBus::instance();
    CamId id = -1;
    // The loop does not stop at a match, so with duplicate serials the last camera listed is
    // taken.
    for (CamId c : bus.enumerate(QStringLiteral("daheng")))
        if (bus.config(c).serial == serial)
            id = c;
    if (int e = injected("GXOpenDevice"))
        return logged(id, entry, e);
    // Opening by serial is the one mode supported; another mode is answered as if the device were
    // not found.
    if (id < 0 || param->openMode != GX_OPEN_SN)
        return logged(id, entry, GX_STATUS_NOT_FOUND_DEVICE);
    const int h = bus.open(id);
    if (!h)
        return logged(id, entry, GX_STATUS_INVALID_ACCESS);
    *handle = toHandle(h);
    return logged(id, entry, 0);
}

GX_STATUS GXCloseDevice(GX_DEV_HANDLE handle)
{
    SimBus& bus = SimBus::instance();
    // The camera is looked up before the close, while the handle still leads to it, so that the
    // log line can name it.
    const CamId id = camOf(handle);
    if (!bus.close(busHandle(handle)))
        return logged(id, "GXCloseDevice", GX_STATUS_INVALID_HANDLE);
    return logged(id, "GXCloseDevice", 0);
}

// Faults are injected by the feature's hex id, while the bus is read by its name from intName. A
// null value pointer is accepted, and the number read is then only logged.
GX_STATUS GXGetInt(GX_DEV_HANDLE handle, uint32_t feature, int64_t* value)
{
    const CamId id = camOf(handle);
    const QString entry = QStringLiteral("GXGetInt %1").arg(hex(feature));
    if (int e = injected("GXGetInt", hex(feature)))
        return logged(id, entry, e);
    qint64 v = 0;
    // A failed read has two meanings: with no camera behind the handle it is an invalid handle,
    // otherwise the camera lacks the feature.
    if (!SimBus::instance().getInt(busHandle(handle), intName(feature), &v))
        return logged(id, entry, id < 0 ? GX_STATUS_INVALID_HANDLE : GX_STATUS_NOT_IMPLEMENTED);
    if (value)
        *value = v;
    return logged(id, entry + QStringLiteral(" = %1").arg(v), 0);
}

GX_STATUS GXSetInt(GX_DEV_HANDLE handle, uint32_t feature, int64_t value)
{
    const CamId id = camOf(handle);
    const QString entry = QStringLiteral("GXSetInt %1 %2").arg(hex(feature)).arg(value);
    if (int e = injected("GXSetInt", hex(feature)))
        return logged(id, entry, e);
    // With a valid camera, a refusal by the bus is reported as a value out of range.
    if (!SimBus::instance().setInt(busHandle(handle), intName(feature), value))
        return logged(id, entry, id < 0 ? GX_STATUS_INVALID_HANDLE : GX_STATUS_OUT_OF_RANGE);
    return logged(id, entry, 0);
}

// Stores the value under the feature's hex text, where GXGetEnum finds it again.
GX_STATUS GXSetEnum(GX_DEV_HANDLE handle, uint32_t feature, int64_t value)
{
    const CamId id = camOf(handle);
    const QString entry = QStringLiteral("GXSetEnum %1 %2").arg(hex(feature)).arg(value);
    SimBus& bus = SimBus::instance();
    if (int e = injected("GXSetEnum", hex(feature)))
        return logged(id, entry, e);
    if (!bus.setInt(busHandle(handle), hex(feature), value))
        return logged(id, entry, GX_STATUS_INVALID_HANDLE);
    // The trigger mode must also change how the bus delivers frames, so it is passed on after the
    // store has succeeded. Any nonzero value switches the trigger on.
    if (feature == GX_ENUM_TRIGGER_MODE)
        bus.setTriggerMode(busHandle(handle), value != 0);
    return logged(id, entry, 0);
}

// Reads without logging or fault injection, unlike GXGetInt.
GX_STATUS GXGetEnum(GX_DEV_HANDLE handle, uint32_t feature, int64_t* value)
{
    qint64 v = 0;
    if (!SimBus::instance().getInt(busHandle(handle), hex(feature), &v))
        return camOf(handle) < 0 ? GX_STATUS_INVALID_HANDLE : GX_STATUS_NOT_IMPLEMENTED;
    if (value)
        *value = v;
    return 0;
}

GX_STATUS GXSetBool(GX_DEV_HANDLE handle, uint32_t feature, bool value)
{
    const CamId id = camOf(handle);
    const QString entry = QStringLiteral("GXSetBool %1 %2").arg(hex(feature)).arg(value ? "true" : "false");
    if (int e = injected("GXSetBool", hex(feature)))
        return logged(id, entry, e);
    // Booleans share the bus's integer store as 1 or 0.
    if (!SimBus::instance().setInt(busHandle(handle), hex(feature), value ? 1 : 0))
        return logged(id, entry, GX_STATUS_INVALID_HANDLE);
    return logged(id, entry, 0);
}

GX_STATUS GXSetFloat(GX_DEV_HANDLE handle, uint32_t feature, double value)
{
    const CamId id = camOf(handle);
    // Twelve significant digits keep the logged value exact enough: 123456.75 stays as it is,
    // where Qt's default of six would log 123457.
    const QString entry = QStringLiteral("GXSetFloat %1 %2").arg(hex(feature), QString::number(value, 'g', 12));
    if (int e = injected("GXSetFloat", hex(feature)))
        return logged(id, entry, e);
    if (!SimBus::instance().setFloat(busHandle(handle), floatName(feature), value))
        return logged(id, entry, id < 0 ? GX_STATUS_INVALID_HANDLE : GX_STATUS_OUT_OF_RANGE);
    return logged(id, entry, 0);
}

// Not logged, and any failure is reported as an invalid handle, even for a feature the bus does
// not know.
GX_STATUS GXGetFloat(GX_DEV_HANDLE handle, uint32_t feature, double* value)
{
    double v = 0;
    if (!SimBus::instance().getFloat(busHandle(handle), floatName(feature), &v))
        return GX_STATUS_INVALID_HANDLE;
    if (value)
        *value = v;
    return 0;
}

GX_STATUS GXGetFloatRange(GX_DEV_HANDLE handle, uint32_t feature, GX_FLOAT_RANGE* range)
{
    const CamId id = camOf(handle);
    const QString entry = QStringLiteral("GXGetFloatRange %1").arg(hex(feature));
    if (int e = injected("GXGetFloatRange", hex(feature)))
        return logged(id, entry, e);
    double mn = 0, mx = 0;
    if (!SimBus::instance().floatRange(busHandle(handle), floatName(feature), &mn, &mx))
        return logged(id, entry, GX_STATUS_INVALID_HANDLE);
    // The range is written only on success, so after an error the caller's structure keeps its
    // previous contents.
    if (range) {
        range->dMin = mn;
        range->dMax = mx;
    }
    return logged(id, entry + QStringLiteral(" = %1 %2").arg(mn).arg(mx), 0);
}

GX_STATUS GXSendCommand(GX_DEV_HANDLE handle, uint32_t feature)
{
    const CamId id = camOf(handle);
    const QString entry = QStringLiteral("GXSendCommand %1").arg(hex(feature));
    if (int e = injected("GXSendCommand", hex(feature)))
        return logged(id, entry, e);
    SimBus& bus = SimBus::instance();
    // Only the two acquisition commands act on the bus. Another command on a valid handle is
    // logged and succeeds without effect.
    bool ok = id >= 0;
    if (ok && feature == GX_COMMAND_ACQUISITION_START)
        ok = bus.setAcquiring(busHandle(handle), true);
    else if (ok && feature == GX_COMMAND_ACQUISITION_STOP)
        ok = bus.setAcquiring(busHandle(handle), false);
    return logged(id, entry, ok ? 0 : GX_STATUS_INVALID_HANDLE);
}

// Success means that a frame arrived, not that it is complete: callers must check nStatus as well
// before using the picture. The call writes no log line.
GX_STATUS GXGetImage(GX_DEV_HANDLE handle, GX_FRAME_DATA* frame, uint32_t timeoutMs)
{
    if (!frame || !frame->pImgBuf)
        return GX_STATUS_INVALID_PARAMETER;
    SimBus& bus = SimBus::instance();
    simcam::Frame f;
    // When no frame comes, the bus tells a mere timeout from a camera that is no longer alive, so
    // the caller knows whether waiting again makes sense.
    if (!bus.grab(busHandle(handle), simcam::PixelFormat::Mono8, int(timeoutMs), &f))
        return bus.alive(busHandle(handle)) ? GX_STATUS_TIMEOUT : GX_STATUS_INVALID_HANDLE;
    // Size and frame number are filled in before the completeness tests, so they are valid for an
    // incomplete frame too.
    frame->nWidth = f.width;
    frame->nHeight = f.height;
    frame->nFrameID = f.seq;
    if (int e = injected("GXGetImage:status")) {
        frame->nStatus = e;  // an incomplete frame
        frame->nImgSize = 0;
        return 0;
    }
    // Nothing is copied in part. A buffer of 307200 bytes offered for a 1280 by 1024 Mono8 frame
    // of 1310720 gets status -1 and image size 0.
    if (f.data.size() > frame->nBufSize) {
        frame->nStatus = -1;  // the buffer cannot hold it: incomplete
        frame->nImgSize = 0;
        return 0;
    }
    std::memcpy(frame->pImgBuf, f.data.constData(), size_t(f.data.size()));
    frame->nImgSize = int32_t(f.data.size());
    frame->nStatus = 0;
    return 0;
}

// Works in place or into another buffer. Bad pointers, a length of zero or less, or a factor
// outside -50 to 100 return -1 with the output untouched.
int32_t DxContrast(void* input, void* output, int32_t length, int32_t factor)
{
    // Stand-in formula: a linear stretch about mid-grey by (100 + factor) / 100.
    if (!input || !output || length <= 0 || factor < -50 || factor > 100)
        return -1;
    const unsigned char* in = static_cast<const unsigned char*>(input);
    unsigned char* out = static_cast<unsigned char*>(output);
    // Factor 0 leaves the grey values alone, so the bytes are just moved; memmove allows the two
    // buffers to overlap.
    if (factor == 0) {
        if (in != out)
            std::memmove(out, in, size_t(length));
        return 0;
    }
    unsigned char lut[256];
    // The 256 results are worked out once rather than for each pixel. With factor 50, grey 200
    // becomes 128 + 72 * 150 / 100 = 236, while grey 20 gives -34 and is clamped to 0. Without the
    // clamp the cast would wrap such values round.
    for (int v = 0; v < 256; ++v)
        lut[v] = (unsigned char)std::clamp(128 + (v - 128) * (100 + factor) / 100, 0, 255);
    for (int32_t i = 0; i < length; ++i)
        out[i] = lut[in[i]];
    return 0;
}

}  // namespace galaxy
