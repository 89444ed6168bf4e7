// Hikvision MVS stand-in over the simulated camera bus. Frames are delivered by a thread per
// grabbing camera through the registered callback, as the SDK does.
#include "sdk/hikvision.h"
#include "sdk/sim/simcommon.h"

#include <QHostAddress>
#include <QSet>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

namespace hikvision {

using simcam::CamId;
using simcam::injected;
using simcam::logged;
using simcam::SimBus;

namespace {

// State behind one opaque SDK handle. It exists from MV_CC_CreateHandle to MV_CC_DestroyHandle,
// while bus is nonzero just between a successful open and the close. The delivery thread holds a
// raw pointer to this object, so it has to be joined before the object is deleted.
struct Handle {
    CamId id = -1;
    int bus = 0;  // bus handle while open
    ImageCallback image = nullptr;
    void* imageUser = nullptr;
    ExceptionCallback exception = nullptr;
    void* exceptionUser = nullptr;
    std::thread delivery;
    // Set by the controlling thread and polled by deliveryLoop, hence atomic.
    std::atomic<bool> stop{false};
};

// The live handles and the enumeration records of the process. The mutex guards both; the fields
// inside a Handle are not covered by it.
struct Registry {
    // Statics are destroyed in reverse order of construction. Asking for the bus before this
    // constructor finishes lets the bus outlive the registry, whose destructor joins threads that
    // still call it.
    Registry() { SimBus::instance(); }
    // Grabbing that is still running at process exit is stopped and joined here. The handles
    // themselves are not deleted.
    ~Registry()
    {
        std::lock_guard<std::mutex> l(m);
        for (Handle* h : handles) {
            h->stop = true;
            if (h->delivery.joinable())
                h->delivery.join();
        }
    }
    std::mutex m;
    QSet<Handle*> handles;
    // MV_CC_EnumDevices hands out pointers into this array, so a caller's device list stays
    // meaningful until the next enumeration rewrites the records.
    MV_CC_DEVICE_INFO records[MV_MAX_DEVICE_NUM];
};

Registry& reg()
{
    static Registry r;
    return r;
}

// Turns a caller's pointer into a Handle by looking it up by value, without dereferencing it. A
// null, foreign or already destroyed pointer therefore yields nullptr. The lock ends with the
// return, so a caller must not destroy a handle while another call is still working with it.
Handle* handleOf(void* h)
{
    std::lock_guard<std::mutex> l(reg().m);
    Handle* p = static_cast<Handle*>(h);
    return reg().handles.contains(p) ? p : nullptr;
}

// Gives the log a camera id even when the handle lookup failed; -1 stands for no camera.
CamId camOf(Handle* h) { return h ? h->id : -1; }

// Copies at most room - 1 bytes and leaves the last one as it was, so the destination must already
// end in a zero byte. MV_CC_EnumDevices resets each record before calling this.
void copyText(unsigned char* dst, size_t room, const QString& text)
{
    std::strncpy(reinterpret_cast<char*>(dst), text.toUtf8().constData(), room - 1);
}

// The serial sits in a different sub-record for each transport layer, and any layer other than
// GigE is read as USB. The length is bounded by the field size, so a serial that fills its field
// without a terminator is still read correctly.
QString serialOf(const MV_CC_DEVICE_INFO* d)
{
    const unsigned char* s = d->nTLayerType == MV_GIGE_DEVICE ? d->stGigEInfo.chSerialNumber : d->stUsb3VInfo.chSerialNumber;
    const size_t room = d->nTLayerType == MV_GIGE_DEVICE ? sizeof d->stGigEInfo.chSerialNumber : sizeof d->stUsb3VInfo.chSerialNumber;
    return QString::fromUtf8(reinterpret_cast<const char*>(s), int(strnlen(reinterpret_cast<const char*>(s), room)));
}

// Maps the camera's PixelFormat value to the two formats the bus renders. Anything other than
// BayerRG8 counts as Mono8, which is also the starting value.
simcam::PixelFormat formatOf(Handle* h)
{
    qint64 v = PixelType_Gvsp_Mono8;
    SimBus::instance().getInt(h->bus, QStringLiteral("PixelFormat"), &v);
    return v == PixelType_Gvsp_BayerRG8 ? simcam::PixelFormat::BayerRG8 : simcam::PixelFormat::Mono8;
}

// Body of the delivery thread: wait until a frame is due, render it, pass it to the callback, and
// repeat until stop is set. It runs without the registry lock and relies on stopDelivery being
// called before the bus handle is closed or the Handle deleted.
void deliveryLoop(Handle* h)
{
    SimBus& bus = SimBus::instance();
    while (!h->stop.load()) {
        // Zero means a frame is due now, a positive result is the wait in milliseconds, and a
        // negative one is handled as nothing to wait for yet.
        const int due = bus.frameDue(h->bus);
        if (due != 0) {
            // Sleeps are capped at 10 ms so that a stop request is noticed soon. With 40 ms to go
            // the loop sleeps 10 and asks again; with 3 ms to go it sleeps 3; a negative result
            // also sleeps 10.
            std::this_thread::sleep_for(std::chrono::milliseconds(due < 0 ? 10 : std::min(due, 10)));
            continue;
        }
        // Read again for each frame, so the rendered data and the enPixelType reported below come
        // from the same value.
        const simcam::PixelFormat fmt = formatOf(h);
        simcam::Frame f;
        if (!bus.render(h->bus, fmt, &f))
            continue;
        // The info record and the pixel data are locals of this iteration. The callback must copy
        // whatever it wants to keep after it returns.
        MV_FRAME_OUT_INFO info;
        info.nWidth = (unsigned short)f.width;
        info.nHeight = (unsigned short)f.height;
        info.enPixelType = fmt == simcam::PixelFormat::BayerRG8 ? PixelType_Gvsp_BayerRG8 : PixelType_Gvsp_Mono8;
        info.nFrameNum = unsigned(f.seq);
        info.nFrameLen = unsigned(f.data.size());
        if (h->image)
            h->image(reinterpret_cast<unsigned char*>(f.data.data()), &info, h->imageUser);
    }
}

// Ends the delivery thread and waits for it, so no image callback is running or will start once
// this returns. It does nothing harmful when no thread exists. It has to be called from a thread
// other than the delivery thread, because a thread cannot join itself.
void stopDelivery(Handle* h)
{
    h->stop = true;
    if (h->delivery.joinable())
        h->delivery.join();
    // Cleared after the join so that a thread started later by MV_CC_StartGrabbing does not leave
    // its loop at once.
    h->stop = false;
}

// Log text for the calls that take a feature name: the function, a space, then the key.
QString keyEntry(const char* function, const char* key) { return QStringLiteral("%1 %2").arg(function, key); }

}  // namespace

// Lists the cameras whose transport layer is in the layers bit mask. Accepted cameras are packed
// from index 0: with GigE, USB, GigE on the bus and just the GigE bit set, the first and third
// land in records 0 and 1 and the count is 2. The lock is held while the shared records are
// rewritten.
int MV_CC_EnumDevices(unsigned layers, MV_CC_DEVICE_INFO_LIST* list)
{
    if (!list)
        return MV_E_PARAMETER;
    const QString entry = QStringLiteral("MV_CC_EnumDevices %1").arg(layers);
    if (int e = injected("MV_CC_EnumDevices"))
        return logged(-1, entry, e);
    SimBus& bus = SimBus::instance();
    const QVector<CamId> ids = bus.enumerate(QStringLiteral("hikvision"));
    std::lock_guard<std::mutex> l(reg().m);
    unsigned n = 0;
    for (CamId id : ids) {
        const simcam::CameraConfig cfg = bus.config(id);
        const unsigned layer = cfg.gige ? MV_GIGE_DEVICE : MV_USB_DEVICE;
        if (!(layers & layer) || n >= MV_MAX_DEVICE_NUM)
            continue;
        MV_CC_DEVICE_INFO& d = reg().records[n];
        // Clears what an earlier enumeration left in this slot, including the sub-record of the
        // other layer and the final bytes that copyText does not write.
        d = MV_CC_DEVICE_INFO();
        d.nTLayerType = layer;
        // Carries the bus id along; MV_CC_CreateHandle identifies the camera by its serial
        // instead.
        d.nReserved[0] = unsigned(id);
        if (cfg.gige) {
            copyText(d.stGigEInfo.chModelName, sizeof d.stGigEInfo.chModelName, cfg.model);
            copyText(d.stGigEInfo.chSerialNumber, sizeof d.stGigEInfo.chSerialNumber, cfg.serial);
            // toIPv4Address gives the number in host byte order, so the default mask two fields on
            // becomes 0xFFFFFF00.
            d.stGigEInfo.nCurrentIp = QHostAddress(cfg.ip).toIPv4Address();
            d.stGigEInfo.nCurrentSubNetMask = QHostAddress(cfg.mask.isEmpty() ? "255.255.255.0" : cfg.mask).toIPv4Address();
            d.stGigEInfo.nDefultGateWay = QHostAddress(cfg.gateway).toIPv4Address();
            d.stGigEInfo.nNetExport = bus.hostAddress(id);
        } else {
            copyText(d.stUsb3VInfo.chModelName, sizeof d.stUsb3VInfo.chModelName, cfg.model);
            copyText(d.stUsb3VInfo.chSerialNumber, sizeof d.stUsb3VInfo.chSerialNumber, cfg.serial);
        }
        list->pDeviceInfo[n] = &d;
        ++n;
    }
    list->nDeviceNum = n;
    // Unused slots are nulled so that a reused list does not keep pointers from an earlier, longer
    // enumeration.
    for (unsigned i = n; i < MV_MAX_DEVICE_NUM; ++i)
        list->pDeviceInfo[i] = nullptr;
    return logged(-1, entry + QStringLiteral(" = %1").arg(n), 0);
}

// Finds the camera by the serial in the device record and registers a new handle for it. The
// camera is not opened yet. On failure *handle is left unwritten.
int MV_CC_CreateHandle(void** handle, const MV_CC_DEVICE_INFO* device)
{
    if (!handle || !device)
        return logged(-1, "MV_CC_CreateHandle", MV_E_PARAMETER);
    SimBus& bus = SimBus::instance();
    const QString serial = serialOf(device);
    CamId id = -1;
    // The loop does not stop at a match, so with duplicate serials the last camera enumerated is
    // taken.
    for (CamId c : bus.enumerate(QStringLiteral("hikvision")))
        if (bus.config(c).serial == serial)
            id = c;
    // Checked after the lookup so that an injected failure is logged under the right camera, and
    // before the id test so that it takes precedence over an unknown serial.
    if (int e = injected("MV_CC_CreateHandle"))
        return logged(id, "MV_CC_CreateHandle", e);
    if (id < 0)
        return logged(id, "MV_CC_CreateHandle", MV_E_PARAMETER);
    Handle* h = new Handle;
    h->id = id;
    {
        std::lock_guard<std::mutex> l(reg().m);
        reg().handles.insert(h);
    }
    *handle = h;
    return logged(id, "MV_CC_CreateHandle", 0);
}

// Also accepts a handle that is still open or grabbing. The order matters: the thread is joined
// first because it uses the Handle and its bus handle, then the bus is closed, then the pointer
// leaves the registry so that later lookups fail, and last the memory is freed.
int MV_CC_DestroyHandle(void* handle)
{
    Handle* h = handleOf(handle);
    if (!h)
        return logged(-1, "MV_CC_DestroyHandle", MV_E_HANDLE);
    stopDelivery(h);
    if (h->bus)
        SimBus::instance().close(h->bus);
    {
        std::lock_guard<std::mutex> l(reg().m);
        reg().handles.remove(h);
    }
    // Copied out because the log line is written after the object is gone.
    const CamId id = h->id;
    delete h;
    return logged(id, "MV_CC_DestroyHandle", 0);
}

// Opens the camera on the bus and keeps the bus handle for the feature calls. access and key
// appear in the log but do not affect the result. A second open on the same handle is refused with
// MV_E_ACCESS_DENIED, as is a camera for which the bus returns 0.
int MV_CC_OpenDevice(void* handle, unsigned access, unsigned short key)
{
    Handle* h = handleOf(handle);
    const QString entry = QStringLiteral("MV_CC_OpenDevice %1 %2").arg(access).arg(key);
    if (!h)
        return logged(-1, entry, MV_E_HANDLE);
    if (int e = injected("MV_CC_OpenDevice"))
        return logged(h->id, entry, e);
    if (h->bus)
        return logged(h->id, entry, MV_E_ACCESS_DENIED);
    // A GigE camera outside the subnet of the interface it hangs on cannot be reached.
    if (!SimBus::instance().reachable(h->id))
        return logged(h->id, entry, MV_E_NETER);
    h->bus = SimBus::instance().open(h->id);
    return logged(h->id, entry, h->bus ? 0 : MV_E_ACCESS_DENIED);
}

// Stops delivery before closing, since the thread works through the bus handle. Closing a handle
// that is not open succeeds.
int MV_CC_CloseDevice(void* handle)
{
    Handle* h = handleOf(handle);
    if (!h)
        return logged(-1, "MV_CC_CloseDevice", MV_E_HANDLE);
    stopDelivery(h);
    if (h->bus)
        SimBus::instance().close(h->bus);
    // Zero marks the device as closed: MV_CC_OpenDevice may open it again and MV_CC_DestroyHandle
    // will not close it twice.
    h->bus = 0;
    return logged(h->id, "MV_CC_CloseDevice", 0);
}

// Reads an integer feature and builds a range for it. If the read fails, a camera that is still
// alive gives MV_E_SUPPORT and one that is gone gives MV_E_NETER.
int MV_CC_GetIntValue(void* handle, const char* key, MVCC_INTVALUE* value)
{
    Handle* h = handleOf(handle);
    const QString entry = keyEntry("MV_CC_GetIntValue", key);
    if (!h || !value)
        return logged(camOf(h), entry, MV_E_HANDLE);
    if (int e = injected("MV_CC_GetIntValue", key))
        return logged(h->id, entry, e);
    SimBus& bus = SimBus::instance();
    qint64 v = 0, mx = 0;
    if (!bus.getInt(h->bus, QString::fromLatin1(key), &v))
        return logged(h->id, entry, bus.alive(h->bus) ? MV_E_SUPPORT : MV_E_NETER);
    const QString k = QString::fromLatin1(key);
    value->nCurValue = unsigned(v);
    value->nMin = 0;
    // Sizes and offsets report the sensor limit as their maximum, regardless of the current
    // offset. With Width 640 and WidthMax 1280 the result is current 640, minimum 0, maximum 1280.
    // Any other feature reports its current value as the maximum, so a value of 7 gives the range
    // 0 to 7.
    if (k == "Width" || k == "OffsetX")
        bus.getInt(h->bus, "WidthMax", &mx);
    else if (k == "Height" || k == "OffsetY")
        bus.getInt(h->bus, "HeightMax", &mx);
    else
        mx = v;
    value->nMax = unsigned(mx);
    value->nInc = 1;
    return logged(h->id, entry + QStringLiteral(" = %1").arg(v), 0);
}

// The bus decides whether the value is acceptable. A refusal by a live camera is reported as
// MV_E_GC_RANGE whatever its cause, and a missing camera as MV_E_NETER.
int MV_CC_SetIntValue(void* handle, const char* key, int64_t value)
{
    Handle* h = handleOf(handle);
    const QString entry = keyEntry("MV_CC_SetIntValue", key) + QStringLiteral(" %1").arg(value);
    if (!h)
        return logged(-1, entry, MV_E_HANDLE);
    if (int e = injected("MV_CC_SetIntValue", key))
        return logged(h->id, entry, e);
    SimBus& bus = SimBus::instance();
    if (!bus.setInt(h->bus, QString::fromLatin1(key), value))
        return logged(h->id, entry, bus.alive(h->bus) ? MV_E_GC_RANGE : MV_E_NETER);
    return logged(h->id, entry, 0);
}

// Enumerations are stored as integers on the bus. PixelFormat gets three checks first: a known
// format, a colour sensor for Bayer, and no acquisition in progress.
int MV_CC_SetEnumValue(void* handle, const char* key, unsigned value)
{
    Handle* h = handleOf(handle);
    const QString entry = keyEntry("MV_CC_SetEnumValue", key) + QStringLiteral(" %1").arg(value);
    if (!h)
        return logged(-1, entry, MV_E_HANDLE);
    if (int e = injected("MV_CC_SetEnumValue", key))
        return logged(h->id, entry, e);
    SimBus& bus = SimBus::instance();
    const QString k = QString::fromLatin1(key);
    if (k == "PixelFormat" && value != PixelType_Gvsp_Mono8 && value != PixelType_Gvsp_BayerRG8)
        return logged(h->id, entry, MV_E_GC_RANGE);
    if (k == "PixelFormat" && value == PixelType_Gvsp_BayerRG8 && !bus.config(h->id).color)
        return logged(h->id, entry, MV_E_GC_RANGE);  // a mono sensor has no Bayer format
    if (k == "PixelFormat" && bus.acquiring(h->bus))
        return logged(h->id, entry, MV_E_GC_ACCESS);
    if (!bus.setInt(h->bus, k, value))
        return logged(h->id, entry, MV_E_NETER);
    // The stored value serves later reads, while this call switches the bus itself between free
    // running and triggered. Any nonzero value turns triggering on.
    if (k == "TriggerMode")
        bus.setTriggerMode(h->bus, value != 0);
    return logged(h->id, entry, 0);
}

// Booleans share the integer store as 1 or 0, so MV_CC_GetIntValue can read them back under the
// same key.
int MV_CC_SetBoolValue(void* handle, const char* key, bool value)
{
    Handle* h = handleOf(handle);
    const QString entry = keyEntry("MV_CC_SetBoolValue", key) + (value ? " true" : " false");
    if (!h)
        return logged(-1, entry, MV_E_HANDLE);
    if (!SimBus::instance().setInt(h->bus, QString::fromLatin1(key), value ? 1 : 0))
        return logged(h->id, entry, MV_E_NETER);
    return logged(h->id, entry, 0);
}

int MV_CC_SetFloatValue(void* handle, const char* key, float value)
{
    Handle* h = handleOf(handle);
    // Nine significant digits are enough to tell any two float values apart: 0.1f is logged as
    // 0.100000001.
    const QString entry = keyEntry("MV_CC_SetFloatValue", key) + ' ' + QString::number(double(value), 'g', 9);
    if (!h)
        return logged(-1, entry, MV_E_HANDLE);
    SimBus& bus = SimBus::instance();
    if (!bus.setFloat(h->bus, QString::fromLatin1(key), double(value)))
        return logged(h->id, entry, bus.alive(h->bus) ? MV_E_GC_RANGE : MV_E_NETER);
    return logged(h->id, entry, 0);
}

int MV_CC_GetFloatValue(void* handle, const char* key, MVCC_FLOATVALUE* value)
{
    Handle* h = handleOf(handle);
    const QString entry = keyEntry("MV_CC_GetFloatValue", key);
    if (!h || !value)
        return logged(camOf(h), entry, MV_E_HANDLE);
    SimBus& bus = SimBus::instance();
    double v = 0, mn = 0, mx = 0;
    // Value and range must both be available before anything is written, so on failure the
    // caller's record is unchanged.
    if (!bus.getFloat(h->bus, QString::fromLatin1(key), &v) || !bus.floatRange(h->bus, QString::fromLatin1(key), &mn, &mx))
        return logged(h->id, entry, MV_E_NETER);
    value->fCurValue = float(v);
    value->fMin = float(mn);
    value->fMax = float(mx);
    return logged(h->id, entry, 0);
}

// UserSetLoad restores the camera's defaults. Any other command changes nothing and succeeds as
// long as the camera is alive. A failure on a live camera is reported as MV_E_GC_ACCESS.
int MV_CC_SetCommandValue(void* handle, const char* key)
{
    Handle* h = handleOf(handle);
    const QString entry = keyEntry("MV_CC_SetCommandValue", key);
    if (!h)
        return logged(-1, entry, MV_E_HANDLE);
    SimBus& bus = SimBus::instance();
    bool ok;
    if (QString::fromLatin1(key) == "UserSetLoad")
        ok = bus.loadDefaults(h->bus);
    else
        ok = bus.alive(h->bus);
    return logged(h->id, entry, ok ? 0 : (bus.alive(h->bus) ? MV_E_GC_ACCESS : MV_E_NETER));
}

int MV_CC_GetStringValue(void* handle, const char* key, MVCC_STRINGVALUE* value)
{
    Handle* h = handleOf(handle);
    const QString entry = keyEntry("MV_CC_GetStringValue", key);
    if (!h || !value)
        return logged(camOf(h), entry, MV_E_HANDLE);
    if (int e = injected("MV_CC_GetStringValue", key))
        return logged(h->id, entry, e);
    QString v;
    if (!SimBus::instance().getText(h->bus, QString::fromLatin1(key), &v))
        return logged(h->id, entry, MV_E_SUPPORT);
    // The caller receives at most the field size less one byte, while the log line keeps the full
    // text.
    std::strncpy(value->chCurValue, v.toUtf8().constData(), sizeof value->chCurValue - 1);
    return logged(h->id, entry + " = " + v, 0);
}

namespace {
// Shared by the dedicated getters below: reads the current value and both limits of one feature
// and writes their log line under the getter's name. The three output pointers must not be null.
int getRange(void* handle, const char* function, const char* key, double* cur, double* mn, double* mx)
{
    Handle* h = handleOf(handle);
    if (!h)
        return logged(-1, function, MV_E_HANDLE);
    SimBus& bus = SimBus::instance();
    if (!bus.getFloat(h->bus, QString::fromLatin1(key), cur) || !bus.floatRange(h->bus, QString::fromLatin1(key), mn, mx))
        return logged(h->id, function, MV_E_NETER);
    return logged(h->id, QStringLiteral("%1 = %2 %3 %4").arg(QLatin1String(function)).arg(*cur).arg(*mn).arg(*mx), 0);
}
}  // namespace

// A null value is tolerated: the feature is still read and logged, and the status is returned
// without storing anything.
int MV_CC_GetGain(void* handle, MVCC_FLOATVALUE* value)
{
    double cur = 0, mn = 0, mx = 0;
    const int r = getRange(handle, "MV_CC_GetGain", "Gain", &cur, &mn, &mx);
    if (r == MV_OK && value) {
        value->fCurValue = float(cur);
        value->fMin = float(mn);
        value->fMax = float(mx);
    }
    return r;
}

int MV_CC_GetSharpness(void* handle, MVCC_INTVALUE* value)
{
    double cur = 0, mn = 0, mx = 0;
    const int r = getRange(handle, "MV_CC_GetSharpness", "Sharpness", &cur, &mn, &mx);
    if (r == MV_OK && value) {
        // An integer feature: "Sharpness" is stored by MV_CC_SetIntValue.
        qint64 v = 0;
        // getRange returns just numbers, so the handle is looked up again for the integer read. If
        // that read fails, the floating-point reading from getRange stays in use.
        Handle* h = handleOf(handle);
        if (h && SimBus::instance().getInt(h->bus, QStringLiteral("Sharpness"), &v))
            cur = double(v);
        value->nCurValue = unsigned(cur);
        value->nMin = unsigned(mn);
        value->nMax = unsigned(mx);
        value->nInc = 1;
    }
    return r;
}

int MV_CC_GetGamma(void* handle, MVCC_FLOATVALUE* value)
{
    double cur = 0, mn = 0, mx = 0;
    const int r = getRange(handle, "MV_CC_GetGamma", "Gamma", &cur, &mn, &mx);
    if (r == MV_OK && value) {
        value->fCurValue = float(cur);
        value->fMin = float(mn);
        value->fMax = float(mx);
    }
    return r;
}

int MV_CC_SetBalanceWhiteAuto(void* handle, unsigned mode)
{
    Handle* h = handleOf(handle);
    const QString entry = QStringLiteral("MV_CC_SetBalanceWhiteAuto %1").arg(mode);
    if (!h)
        return logged(-1, entry, MV_E_HANDLE);
    // Modes 0, 1 and 2 are accepted; larger ones are refused before the bus is touched.
    if (mode > 2)
        return logged(h->id, entry, MV_E_PARAMETER);
    if (!SimBus::instance().setInt(h->bus, QStringLiteral("BalanceWhiteAuto"), mode))
        return logged(h->id, entry, MV_E_NETER);
    return logged(h->id, entry, 0);
}

int MV_CC_RegisterImageCallBack(void* handle, ImageCallback callback, void* user)
{
    Handle* h = handleOf(handle);
    if (!h)
        return logged(-1, "MV_CC_RegisterImageCallBack", MV_E_HANDLE);
    // The delivery thread reads the callback and its user pointer without a lock, so they may
    // change just while no thread exists. The thread stays joinable from start until stopDelivery
    // has joined it.
    if (h->delivery.joinable())
        return logged(h->id, "MV_CC_RegisterImageCallBack", MV_E_GC_ACCESS);  // not while grabbing
    h->image = callback;
    h->imageUser = user;
    return logged(h->id, "MV_CC_RegisterImageCallBack", 0);
}

// Needs an open device, because the bus keeps its watchers by bus handle. A null callback removes
// the watcher.
int MV_CC_RegisterExceptionCallBack(void* handle, ExceptionCallback callback, void* user)
{
    Handle* h = handleOf(handle);
    if (!h || !h->bus)
        return logged(camOf(h), "MV_CC_RegisterExceptionCallBack", MV_E_HANDLE);
    h->exception = callback;
    h->exceptionUser = user;
    SimBus& bus = SimBus::instance();
    // The lambda copies the callback and user pointer and does not touch the Handle. It reports
    // the camera going away and ignores its return.
    if (callback)
        bus.watch(h->bus, [callback, user](bool present) {
            if (!present)
                callback(MV_EXCEPTION_DEV_DISCONNECT, user);
        });
    else
        bus.unwatch(h->bus);
    return logged(h->id, "MV_CC_RegisterExceptionCallBack", 0);
}

// Switches the bus to acquiring first and starts the thread after that succeeds, so a lost camera
// leaves no thread behind. A repeated call keeps the existing thread rather than assigning over
// it, which would terminate the program.
int MV_CC_StartGrabbing(void* handle)
{
    Handle* h = handleOf(handle);
    if (!h)
        return logged(-1, "MV_CC_StartGrabbing", MV_E_HANDLE);
    if (int e = injected("MV_CC_StartGrabbing"))
        return logged(h->id, "MV_CC_StartGrabbing", e);
    if (!SimBus::instance().setAcquiring(h->bus, true))
        return logged(h->id, "MV_CC_StartGrabbing", MV_E_NETER);
    if (!h->delivery.joinable())
        h->delivery = std::thread(deliveryLoop, h);
    return logged(h->id, "MV_CC_StartGrabbing", 0);
}

int MV_CC_StopGrabbing(void* handle)
{
    Handle* h = handleOf(handle);
    if (!h)
        return logged(-1, "MV_CC_StopGrabbing", MV_E_HANDLE);
    // Joined before acquisition is switched off, so the caller gets no more images after this
    // point even if the bus then reports the camera as gone.
    stopDelivery(h);
    const bool ok = SimBus::instance().setAcquiring(h->bus, false);
    return logged(h->id, "MV_CC_StopGrabbing", ok ? 0 : MV_E_NETER);
}

// Converts a one-byte-per-pixel image to packed RGB. The handle must exist but need not be open.
// These calls are not logged.
int MV_CC_ConvertPixelType(void* handle, MV_CC_PIXEL_CONVERT_PARAM* p)
{
    if (!handleOf(handle) || !p || !p->pSrcData || !p->pDstBuffer)
        return MV_E_PARAMETER;
    const int w = p->nWidth, h = p->nHeight, n = w * h;
    // The source needs one byte per pixel and the target three. A 640 by 480 image has n = 307200,
    // so the target must hold at least 921600 bytes.
    if (p->enDstPixelType != PixelType_Gvsp_RGB8_Packed || p->nDstBufferSize < unsigned(n) * 3 ||
        p->nSrcDataLen < unsigned(n))
        return MV_E_PARAMETER;
    if (p->enSrcPixelType == PixelType_Gvsp_BayerRG8) {
        simcam::BayerRGToRGB(p->pSrcData, p->pDstBuffer, w, h);
    } else if (p->enSrcPixelType == PixelType_Gvsp_Mono8) {
        for (int i = 0; i < n; ++i)
            p->pDstBuffer[3 * i] = p->pDstBuffer[3 * i + 1] = p->pDstBuffer[3 * i + 2] = p->pSrcData[i];
    } else {
        return MV_E_SUPPORT;
    }
    p->nDstLen = unsigned(n) * 3;
    return MV_OK;
}

// Tests access by really opening the camera and closing it again at once. An unreachable camera is
// not tried and counts as inaccessible. access is just logged, and the first camera with the
// serial decides.
bool MV_CC_IsDeviceAccessible(MV_CC_DEVICE_INFO* device, unsigned access)
{
    if (!device)
        return false;
    SimBus& bus = SimBus::instance();
    const QString serial = serialOf(device);
    for (CamId c : bus.enumerate(QStringLiteral("hikvision")))
        if (bus.config(c).serial == serial) {
            const int probe = bus.reachable(c) ? bus.open(c) : 0;
            if (probe)
                bus.close(probe);
            logged(c, QStringLiteral("MV_CC_IsDeviceAccessible %1 = %2").arg(access).arg(probe ? 1 : 0), 0);
            return probe != 0;
        }
    logged(-1, QStringLiteral("MV_CC_IsDeviceAccessible %1 = 0").arg(access), 0);
    return false;
}

// Works by camera id rather than bus handle, so the device need not be open. That matters for a
// camera MV_CC_OpenDevice turns down as unreachable.
int MV_GIGE_ForceIpEx(void* handle, unsigned ip, unsigned mask, unsigned gateway)
{
    Handle* h = handleOf(handle);
    const QString entry = QStringLiteral("MV_GIGE_ForceIpEx %1 %2 %3")
                              .arg(QHostAddress(ip).toString(), QHostAddress(mask).toString(), QHostAddress(gateway).toString());
    if (!h)
        return logged(-1, entry, MV_E_HANDLE);
    if (int e = injected("MV_GIGE_ForceIpEx"))
        return logged(h->id, entry, e);
    if (!SimBus::instance().setAddress(h->id, ip, mask, gateway))
        return logged(h->id, entry, MV_E_NETER);
    return logged(h->id, entry, 0);
}

}  // namespace hikvision
