// MindVision stand-in over the simulated camera bus.
#include "sdk/mindvision.h"
#include "sdk/sim/simcommon.h"

#include <QHash>
#include <QVector>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace mindvision {

using simcam::CamId;
using simcam::injected;
using simcam::logged;
using simcam::SimBus;

namespace {

// State of one open camera that the bus does not hold. rawType is the format CameraGetImageBuffer
// asks for, and isp is the format CameraImageProcess produces from it. CameraInit sets both
// according to the sensor.
struct Camera {
    uint32_t isp = CAMERA_MEDIA_TYPE_MONO8;
    bool monochrome = false;
    // Keyed by the pointer the caller received; the stored array owns the bytes behind that
    // pointer.
    QHash<BYTE*, QByteArray> inHand;  // raw buffers handed out, until released
    uint32_t rawType = CAMERA_MEDIA_TYPE_MONO8;
};

// The mutex guards both maps. Cameras are keyed by handle and vanish at CameraUnInit, while
// resolution lists are keyed by bus id and stay until the next CameraInit with that id.
struct Registry {
    // Makes sure the bus is constructed before the registry is, and is therefore destroyed after
    // it.
    Registry() { SimBus::instance(); }
    std::mutex m;
    QHash<CameraHandle, Camera> cams;
    QHash<CamId, QVector<tSdkImageResolution>> presets;  // owned here, as the SDK owns them
};

Registry& reg()
{
    static Registry r;
    return r;
}

// A camera handle is the bus handle itself, so the bus resolves it. A negative id is treated
// throughout as a lost device.
CamId camOf(CameraHandle h) { return SimBus::instance().cameraOf(h); }

// Chooses the error for a failed call: a lost device takes precedence over the given code.
CameraSdkStatus lostOr(CamId id, CameraSdkStatus code) { return id < 0 ? CAMERA_STATUS_DEVICE_LOST : code; }

// The fallback pair carries the default in the half that is read; its other half is a placeholder.
// rangeMax does the same with the upper end. The result is cut to a whole number.
int rangeMin(const simcam::CameraConfig& cfg, const char* name, int dflt)
{
    return int(cfg.ranges.value(QString::fromLatin1(name), {double(dflt), 0}).first);
}
int rangeMax(const simcam::CameraConfig& cfg, const char* name, int dflt)
{
    return int(cfg.ranges.value(QString::fromLatin1(name), {0, double(dflt)}).second);
}

}  // namespace

// No set-up is needed, so the result is simply the injected error, or success when there is none.
CameraSdkStatus CameraSdkInit(int language)
{
    return logged(-1, QStringLiteral("CameraSdkInit %1").arg(language), injected("CameraSdkInit"));
}

// The caller's buffer must hold at least 10 bytes: nine characters and the terminator.
CameraSdkStatus CameraSdkGetVersionString(char* version)
{
    if (!version)
        return CAMERA_STATUS_PARAMETER_INVALID;
    std::strcpy(version, "2.1.0.sim");
    return 0;
}

// *count is the room in the list on entry and the number of cameras reported on return. With room
// for 4 and 2 cameras it becomes 2; with room for 1 it becomes 1. A null list still gets the
// count. A result of zero is reported as no device found.
CameraSdkStatus CameraEnumerateDevice(tSdkCameraDevInfo* list, int* count)
{
    if (!count)
        return CAMERA_STATUS_PARAMETER_INVALID;
    const int room = *count;
    if (int e = injected("CameraEnumerateDevice"))
        return logged(-1, QStringLiteral("CameraEnumerateDevice %1").arg(room), e);
    SimBus& bus = SimBus::instance();
    const QVector<CamId> ids = bus.enumerate(QStringLiteral("mindvision"));
    const int n = std::min(room, int(ids.size()));
    for (int i = 0; i < n && list; ++i) {
        const simcam::CameraConfig cfg = bus.config(ids[i]);
        list[i] = tSdkCameraDevInfo();
        // The record was just reset, so copying at most 31 characters leaves a terminator in
        // place.
        std::strncpy(list[i].acProductName, cfg.model.toUtf8().constData(), 31);
        std::strncpy(list[i].acFriendlyName, cfg.model.toUtf8().constData(), 31);
        std::strncpy(list[i].acSn, cfg.serial.toUtf8().constData(), 31);
        list[i].uInstance = uint32_t(ids[i]);
    }
    *count = n;
    logged(-1, QStringLiteral("CameraEnumerateDevice %1 = %2").arg(room).arg(n), 0);
    return n > 0 ? 0 : CAMERA_STATUS_NO_DEVICE_FOUND;
}

// Finds the camera by serial, opens it on the bus and sets up its state. paramLoadMode and team
// are logged but have no effect here. *camera is written on success alone.
CameraSdkStatus CameraInit(tSdkCameraDevInfo* device, int paramLoadMode, int team, CameraHandle* camera)
{
    if (!device || !camera)
        return CAMERA_STATUS_PARAMETER_INVALID;
    SimBus& bus = SimBus::instance();
    const QString serial = QString::fromUtf8(device->acSn, int(strnlen(device->acSn, sizeof device->acSn)));
    CamId id = -1;
    for (CamId c : bus.enumerate(QStringLiteral("mindvision")))
        if (bus.config(c).serial == serial)
            id = c;
    const QString entry = QStringLiteral("CameraInit %1 %2 %3").arg(serial).arg(paramLoadMode).arg(team);
    // Tested once the id is known, so that an injected failure is logged under its camera.
    if (int e = injected("CameraInit"))
        return logged(id, entry, e);
    if (id < 0)
        return logged(id, entry, CAMERA_STATUS_NO_DEVICE_FOUND);
    const int h = bus.open(id);
    if (!h)
        return logged(id, entry, CAMERA_STATUS_ACCESS_DENY);
    const simcam::CameraConfig cfg = bus.config(id);
    {
        std::lock_guard<std::mutex> l(reg().m);
        Camera c;
        // A colour sensor starts with Bayer raw data and RGB output, a mono sensor with Mono8 for
        // both.
        c.rawType = cfg.color ? CAMERA_MEDIA_TYPE_BAYGR8 : CAMERA_MEDIA_TYPE_MONO8;
        c.isp = cfg.color ? CAMERA_MEDIA_TYPE_RGB8 : CAMERA_MEDIA_TYPE_MONO8;
        reg().cams.insert(h, c);
        // The list of the camera now open (an earlier camera on the bus may have had this id).
        {
            QVector<tSdkImageResolution> list;
            for (int i = 0; i < cfg.presets.size(); ++i) {
                tSdkImageResolution r;
                // The index equals the position in the list, which is how CameraSetImageResolution
                // finds the entry again.
                r.iIndex = i;
                const auto& p = cfg.presets[i];
                std::snprintf(r.acDescription, sizeof r.acDescription, "%dX%d", p.width, p.height);
                r.iHOffsetFOV = p.offsetX;
                r.iVOffsetFOV = p.offsetY;
                // Presets do not scale: the output size equals the sensor area that is read.
                r.iWidthFOV = r.iWidth = p.width;
                r.iHeightFOV = r.iHeight = p.height;
                list.append(r);
            }
            reg().presets.insert(id, list);
        }
    }
    *camera = h;
    return logged(id, entry, 0);
}

// Removing the camera's state also drops the raw buffers still in hand, so pointers from
// CameraGetImageBuffer are invalid afterwards, released or not.
CameraSdkStatus CameraUnInit(CameraHandle camera)
{
    // Resolved before the close, while the handle still leads to a camera.
    const CamId id = camOf(camera);
    {
        std::lock_guard<std::mutex> l(reg().m);
        reg().cams.remove(camera);
    }
    const bool ok = SimBus::instance().close(camera);
    return logged(id, "CameraUnInit", ok ? 0 : CAMERA_STATUS_PARAMETER_INVALID);
}

// Describes the camera from its configuration, apart from the resolution list, which is the one
// kept in the registry.
CameraSdkStatus CameraGetCapability(CameraHandle camera, tSdkCameraCapability* cap)
{
    const CamId id = camOf(camera);
    if (int e = injected("CameraGetCapability"))
        return logged(id, "CameraGetCapability", e);
    if (id < 0 || !cap)
        return logged(id, "CameraGetCapability", lostOr(id, CAMERA_STATUS_PARAMETER_INVALID));
    const simcam::CameraConfig cfg = SimBus::instance().config(id);
    *cap = tSdkCameraCapability();
    {
        std::lock_guard<std::mutex> l(reg().m);
        // The caller gets a pointer into the registry's list, not a copy. It must not be freed,
        // and it goes stale when CameraInit replaces the list for this id. A camera without
        // presets gets a count of zero.
        QVector<tSdkImageResolution>& p = reg().presets[id];
        cap->pImageSizeDesc = p.data();
        cap->iImageSizeDesc = int(p.size());
    }
    cap->sResolutionRange.iWidthMax = cfg.width;
    cap->sResolutionRange.iHeightMax = cfg.height;
    cap->sResolutionRange.iWidthMin = 16;
    cap->sResolutionRange.iHeightMin = 16;
    cap->bMonoSensor = !cfg.color;
    // The fallback limits here match the rows of kSettings, which setSetting enforces. Change both
    // together, or the advertised range will differ from the accepted one.
    cap->sSharpnessRange = {rangeMin(cfg, "Sharpness", 0), rangeMax(cfg, "Sharpness", 100)};
    cap->sContrastRange = {rangeMin(cfg, "Contrast", 0), rangeMax(cfg, "Contrast", 200)};
    cap->sGammaRange = {rangeMin(cfg, "Gamma", 0), rangeMax(cfg, "Gamma", 1000)};
    return logged(id, "CameraGetCapability", 0);
}

// Applies a region and output size, given either by preset index or in full. The steps are:
// resolve the record, remember the current region, write the new one, and restore the old one if
// any write is refused.
CameraSdkStatus CameraSetImageResolution(CameraHandle camera, tSdkImageResolution* r)
{
    const CamId id = camOf(camera);
    if (!r)
        return logged(id, "CameraSetImageResolution", CAMERA_STATUS_PARAMETER_INVALID);
    // Worked on as a copy, so the caller's record is not modified.
    tSdkImageResolution res = *r;
    // Index 255 means the record itself describes the region. With any other index the remaining
    // fields are ignored and the preset at that position is used.
    if (res.iIndex != 255) {
        std::lock_guard<std::mutex> l(reg().m);
        const QVector<tSdkImageResolution> p = reg().presets.value(id);
        if (res.iIndex < 0 || res.iIndex >= p.size())
            return logged(id, QStringLiteral("CameraSetImageResolution %1").arg(res.iIndex), CAMERA_STATUS_PARAMETER_INVALID);
        res = p[res.iIndex];
    }
    // Logs the index as requested but the geometry as resolved, so a preset call shows the numbers
    // it stands for.
    const QString entry = QStringLiteral("CameraSetImageResolution %1 %2 %3 %4 %5 %6 %7")
                              .arg(r->iIndex)
                              .arg(res.iHOffsetFOV)
                              .arg(res.iVOffsetFOV)
                              .arg(res.iWidthFOV)
                              .arg(res.iHeightFOV)
                              .arg(res.iWidth)
                              .arg(res.iHeight);
    if (id < 0)
        return logged(id, entry, CAMERA_STATUS_DEVICE_LOST);
    // The whole record applies or nothing does.
    SimBus& bus = SimBus::instance();
    // The region in force before the change, needed for the way back.
    qint64 ox = 0, oy = 0, w = 0, h = 0;
    bus.getInt(camera, "OffsetX", &ox);
    bus.getInt(camera, "OffsetY", &oy);
    bus.getInt(camera, "Width", &w);
    bus.getInt(camera, "Height", &h);
    // Offsets go to zero first so that the new size need not fit beside the old offset. On a
    // sensor 1280 wide at offset 640, a width of 1280 would otherwise reach 1920. The chain stops
    // at the first refused write.
    const bool ok = res.iWidthFOV > 0 && res.iHeightFOV > 0 && bus.setInt(camera, "OffsetX", 0) &&
                    bus.setInt(camera, "OffsetY", 0) && bus.setInt(camera, "Width", res.iWidthFOV) &&
                    bus.setInt(camera, "Height", res.iHeightFOV) && bus.setInt(camera, "OffsetX", res.iHOffsetFOV) &&
                    bus.setInt(camera, "OffsetY", res.iVOffsetFOV);
    if (!ok) {
        // Restores in the same order and for the same reason: zero offsets, then the size, then
        // the old offsets.
        bus.setInt(camera, "OffsetX", 0);
        bus.setInt(camera, "OffsetY", 0);
        bus.setInt(camera, "Width", w);
        bus.setInt(camera, "Height", h);
        bus.setInt(camera, "OffsetX", ox);
        bus.setInt(camera, "OffsetY", oy);
        return logged(id, entry, CAMERA_STATUS_PARAMETER_INVALID);
    }
    // An output size of zero or less means no scaling. For an area 1280 wide, iWidth 640 gives an
    // output width of 640 and iWidth 0 gives 1280. This is stored after the region is accepted, so
    // a refused record leaves the output size alone.
    bus.setInt(camera, "OutputWidth", res.iWidth > 0 ? res.iWidth : res.iWidthFOV);
    bus.setInt(camera, "OutputHeight", res.iHeight > 0 ? res.iHeight : res.iHeightFOV);
    return logged(id, entry, 0);
}

// Takes effect in CameraImageProcess, which reads the format at the time of processing, so it also
// applies to raw buffers already handed out.
CameraSdkStatus CameraSetIspOutFormat(CameraHandle camera, uint32_t format)
{
    const CamId id = camOf(camera);
    const QString entry = QStringLiteral("CameraSetIspOutFormat %1").arg(simcam::hex(format));
    if (id < 0)
        return logged(id, entry, CAMERA_STATUS_DEVICE_LOST);
    if (format != CAMERA_MEDIA_TYPE_MONO8 && format != CAMERA_MEDIA_TYPE_RGB8)
        return logged(id, entry, CAMERA_STATUS_PARAMETER_INVALID);
    std::lock_guard<std::mutex> l(reg().m);
    reg().cams[camera].isp = format;
    return logged(id, entry, 0);
}

namespace {
// Common path of the plain integer setters. Errors are injected under the public function's name,
// while the value is stored under the feature's name. There is no range check here, and any
// refusal by the bus is reported as a lost device.
CameraSdkStatus setValue(CameraHandle camera, const char* function, const char* feature, qint64 v)
{
    const CamId id = camOf(camera);
    const QString entry = QStringLiteral("%1 %2").arg(function).arg(v);
    if (int e = injected(function))
        return logged(id, entry, e);
    if (!SimBus::instance().setInt(camera, QString::fromLatin1(feature), v))
        return logged(id, entry, CAMERA_STATUS_DEVICE_LOST);
    return logged(id, entry, 0);
}
}  // namespace

CameraSdkStatus CameraSetWbMode(CameraHandle camera, bool automatic)
{
    return setValue(camera, "CameraSetWbMode", "WbMode", automatic ? 1 : 0);
}

CameraSdkStatus CameraSetMonochrome(CameraHandle camera, bool enable)
{
    const CameraSdkStatus s = setValue(camera, "CameraSetMonochrome", "Monochrome", enable ? 1 : 0);
    // CameraImageProcess takes the flag from the registry rather than from the bus, so it is
    // copied there once the bus has accepted it.
    if (s == 0) {
        std::lock_guard<std::mutex> l(reg().m);
        reg().cams[camera].monochrome = enable;
    }
    return s;
}

// The index is recorded on the bus; the raw format used for grabbing stays as CameraInit set it.
CameraSdkStatus CameraSetMediaType(CameraHandle camera, int index)
{
    return setValue(camera, "CameraSetMediaType", "MediaType", index);
}

CameraSdkStatus CameraSetFrameSpeed(CameraHandle camera, int speed)
{
    return setValue(camera, "CameraSetFrameSpeed", "FrameSpeed", speed);
}

// Reports both directions, 1 when the camera is present and 0 when it is gone. The context pointer
// is kept in the watcher and must stay valid until a null callback removes it.
CameraSdkStatus CameraSetConnectionStatusCallback(CameraHandle camera, CameraConnectionStatusCallback callback,
                                                  void* context)
{
    const CamId id = camOf(camera);
    if (id < 0)
        return logged(id, "CameraSetConnectionStatusCallback", CAMERA_STATUS_DEVICE_LOST);
    SimBus& bus = SimBus::instance();
    if (callback)
        bus.watch(camera, [camera, callback, context](bool present) { callback(camera, present ? 1 : 0, context); });
    else
        bus.unwatch(camera);
    return logged(id, "CameraSetConnectionStatusCallback", 0);
}

// Starts acquisition without any thread: frames are fetched by the caller through
// CameraGetImageBuffer.
CameraSdkStatus CameraPlay(CameraHandle camera)
{
    const CamId id = camOf(camera);
    if (int e = injected("CameraPlay"))
        return logged(id, "CameraPlay", e);
    return logged(id, "CameraPlay", SimBus::instance().setAcquiring(camera, true) ? 0 : lostOr(id, CAMERA_STATUS_FAILED));
}

CameraSdkStatus CameraStop(CameraHandle camera)
{
    const CamId id = camOf(camera);
    return logged(id, "CameraStop", SimBus::instance().setAcquiring(camera, false) ? 0 : lostOr(id, CAMERA_STATUS_FAILED));
}

// The bus knows just triggered or not, so modes 1 and 2 both switch triggering on. The exact
// number is kept as a feature: mode 2 calls the bus with true and stores 2.
CameraSdkStatus CameraSetTriggerMode(CameraHandle camera, int mode)
{
    const CamId id = camOf(camera);
    const QString entry = QStringLiteral("CameraSetTriggerMode %1").arg(mode);
    if (mode < 0 || mode > 2)
        return logged(id, entry, CAMERA_STATUS_PARAMETER_INVALID);
    SimBus& bus = SimBus::instance();
    if (!bus.setTriggerMode(camera, mode != 0))
        return logged(id, entry, CAMERA_STATUS_DEVICE_LOST);
    bus.setInt(camera, "TriggerMode", mode);
    return logged(id, entry, 0);
}

namespace {

// The image settings of the stand-in's cameras: a range (from camera.json "ranges", else the
// values below) and a factory value (camera.json "defaults", else the value below).
struct Setting {
    const char* name;
    double min, max, factory;
};
// The names serve as configuration keys and as bus feature names too. CameraLoadParameter walks
// this table to reset the settings.
const Setting kSettings[] = {
    {"ExposureTime", 1, 10000000, 10000},  // microseconds
    {"AnalogGain", 16, 128, 16},
    {"Sharpness", 0, 100, 0},
    {"Contrast", 0, 200, 100},
    {"Gamma", 0, 1000, 100},
};

// An unknown name falls back to the first row, so a new setting needs its own row here or it takes
// on the limits of ExposureTime.
const Setting& settingOf(const char* name)
{
    for (const Setting& s : kSettings)
        if (std::strcmp(s.name, name) == 0)
            return s;
    return kSettings[0];
}

// A configured range replaces both ends together; there is no mixing of one configured and one
// built-in limit.
void rangeOf(const simcam::CameraConfig& cfg, const char* name, double* mn, double* mx)
{
    const Setting& s = settingOf(name);
    const auto r = cfg.ranges.value(QString::fromLatin1(name), {s.min, s.max});
    *mn = r.first;
    *mx = r.second;
}

// A configured default is taken as it stands. The built-in one is first clamped to the range:
// Gamma has 100, so a configured range of 200 to 500 gives 200.
double factoryOf(const simcam::CameraConfig& cfg, const char* name)
{
    double mn, mx;
    rangeOf(cfg, name, &mn, &mx);
    return cfg.defaults.value(QString::fromLatin1(name), std::clamp(settingOf(name).factory, mn, mx));
}

// Checks in order for an injected error, a lost device and a value outside the range, then stores
// the value. Both limits are allowed: with the built-in gain range, 128 is accepted and 129
// refused. Use setSettingMarked when the value must be readable afterwards.
CameraSdkStatus setSetting(CameraHandle camera, const char* function, const char* name, double v)
{
    const CamId id = camOf(camera);
    const QString entry = QStringLiteral("%1 %2").arg(QLatin1String(function), QString::number(v, 'g', 12));
    if (int e = injected(function))
        return logged(id, entry, e);
    if (id < 0)
        return logged(id, entry, CAMERA_STATUS_DEVICE_LOST);
    double mn, mx;
    rangeOf(SimBus::instance().config(id), name, &mn, &mx);
    if (v < mn || v > mx)
        return logged(id, entry, CAMERA_STATUS_PARAMETER_INVALID);
    if (!SimBus::instance().setFloat(camera, QString::fromLatin1(name), v))
        return logged(id, entry, CAMERA_STATUS_DEVICE_LOST);
    return logged(id, entry, 0);
}

// Returns the stored value or the factory value and writes no log line. A lost device takes
// precedence over a null output pointer.
CameraSdkStatus getSetting(CameraHandle camera, const char* name, double* v)
{
    const CamId id = camOf(camera);
    if (id < 0 || !v)
        return lostOr(id, CAMERA_STATUS_PARAMETER_INVALID);
    SimBus& bus = SimBus::instance();
    const simcam::CameraConfig cfg = bus.config(id);
    // Before it is set (or after the factory team is loaded) a setting reads its factory value.
    double stored = 0;
    qint64 set = 0;
    // The marker is a separate integer feature on the bus, named after the setting with "set:" in
    // front. It tells a value the caller has set apart from whatever the bus holds for the
    // feature.
    if (bus.getInt(camera, QStringLiteral("set:") + QLatin1String(name), &set) && set &&
        bus.getFloat(camera, QString::fromLatin1(name), &stored))
        *v = stored;
    else
        *v = factoryOf(cfg, name);
    return 0;
}

// A setting read back as a whole number; `out` may be null.
CameraSdkStatus getIntSetting(CameraHandle camera, const char* name, int* out)
{
    double v = 0;
    const CameraSdkStatus s = getSetting(camera, name, &v);
    // The fraction is cut off, not rounded, so 16.9 reads as 16.
    if (s == 0 && out)
        *out = int(v);
    return s;
}

// Marks the setting as set after the value has been stored. Without the marker getSetting would
// keep answering with the factory value.
CameraSdkStatus setSettingMarked(CameraHandle camera, const char* function, const char* name, double v)
{
    const CameraSdkStatus s = setSetting(camera, function, name, v);
    if (s == 0)
        SimBus::instance().setInt(camera, QStringLiteral("set:") + QLatin1String(name), 1);
    return s;
}

}  // namespace

CameraSdkStatus CameraSetAeState(CameraHandle camera, bool automatic)
{
    return setValue(camera, "CameraSetAeState", "AeState", automatic ? 1 : 0);
}

// Starts from zero, so a switch that has no stored value reads as off.
CameraSdkStatus CameraGetAeState(CameraHandle camera, bool* automatic)
{
    qint64 v = 0;
    if (!automatic)
        return CAMERA_STATUS_PARAMETER_INVALID;
    if (camOf(camera) < 0)
        return CAMERA_STATUS_DEVICE_LOST;
    SimBus::instance().getInt(camera, QStringLiteral("AeState"), &v);
    *automatic = v != 0;
    return 0;
}

CameraSdkStatus CameraSetAeTarget(CameraHandle camera, int target)
{
    return setValue(camera, "CameraSetAeTarget", "AeTarget", target);
}

// Stores the two limits as features of their own. They do not narrow the range that
// CameraSetExposureTime checks against.
CameraSdkStatus CameraSetAeExposureRange(CameraHandle camera, double minimum, double maximum)
{
    const CamId id = camOf(camera);
    const QString entry = QStringLiteral("CameraSetAeExposureRange %1 %2").arg(minimum).arg(maximum);
    if (int e = injected("CameraSetAeExposureRange"))
        return logged(id, entry, e);
    SimBus& bus = SimBus::instance();
    if (!bus.setFloat(camera, QStringLiteral("AeExposureMin"), minimum) ||
        !bus.setFloat(camera, QStringLiteral("AeExposureMax"), maximum))
        return logged(id, entry, CAMERA_STATUS_DEVICE_LOST);
    return logged(id, entry, 0);
}

CameraSdkStatus CameraSetAntiFlick(CameraHandle camera, int enable)
{
    return setValue(camera, "CameraSetAntiFlick", "AntiFlick", enable);
}

// Unless the camera's configuration says otherwise, 1 to 10000000 microseconds are accepted, which
// is up to 10 seconds.
CameraSdkStatus CameraSetExposureTime(CameraHandle camera, double microseconds)
{
    return setSettingMarked(camera, "CameraSetExposureTime", "ExposureTime", microseconds);
}

CameraSdkStatus CameraGetExposureTime(CameraHandle camera, double* microseconds)
{
    return getSetting(camera, "ExposureTime", microseconds);
}

// Reports the limits CameraSetAnalogGain checks against, cut to whole numbers.
CameraSdkStatus CameraGetAeAnalogGainRange(CameraHandle camera, int* minimum, int* maximum)
{
    const CamId id = camOf(camera);
    if (id < 0 || !minimum || !maximum)
        return lostOr(id, CAMERA_STATUS_PARAMETER_INVALID);
    double mn, mx;
    rangeOf(SimBus::instance().config(id), "AnalogGain", &mn, &mx);
    *minimum = int(mn);
    *maximum = int(mx);
    return logged(id, QStringLiteral("CameraGetAeAnalogGainRange = %1 %2").arg(*minimum).arg(*maximum), 0);
}

CameraSdkStatus CameraSetAnalogGain(CameraHandle camera, int gain)
{
    return setSettingMarked(camera, "CameraSetAnalogGain", "AnalogGain", gain);
}

CameraSdkStatus CameraGetAnalogGain(CameraHandle camera, int* gain)
{
    return getIntSetting(camera, "AnalogGain", gain);
}

CameraSdkStatus CameraSetSharpness(CameraHandle camera, int sharpness)
{
    return setSettingMarked(camera, "CameraSetSharpness", "Sharpness", sharpness);
}

CameraSdkStatus CameraGetSharpness(CameraHandle camera, int* sharpness)
{
    return getIntSetting(camera, "Sharpness", sharpness);
}

CameraSdkStatus CameraSetContrast(CameraHandle camera, int contrast)
{
    return setSettingMarked(camera, "CameraSetContrast", "Contrast", contrast);
}

CameraSdkStatus CameraGetContrast(CameraHandle camera, int* contrast)
{
    return getIntSetting(camera, "Contrast", contrast);
}

CameraSdkStatus CameraSetGamma(CameraHandle camera, int gamma)
{
    return setSettingMarked(camera, "CameraSetGamma", "Gamma", gamma);
}

CameraSdkStatus CameraGetGamma(CameraHandle camera, int* gamma)
{
    return getIntSetting(camera, "Gamma", gamma);
}

// Counts the requests instead of changing an image: the first call stores 1, the second 2, so the
// feature shows how often a one-time white balance was asked for.
CameraSdkStatus CameraSetOnceWB(CameraHandle camera)
{
    const CamId id = camOf(camera);
    if (id < 0)
        return logged(id, "CameraSetOnceWB", CAMERA_STATUS_DEVICE_LOST);
    qint64 n = 0;
    SimBus::instance().getInt(camera, QStringLiteral("OnceWB"), &n);
    SimBus::instance().setInt(camera, QStringLiteral("OnceWB"), n + 1);
    return logged(id, "CameraSetOnceWB", 0);
}

// Direction 0 selects MirrorH and direction 1 MirrorV. They are separate switches, so setting one
// leaves the other as it was.
CameraSdkStatus CameraSetMirror(CameraHandle camera, int direction, bool enable)
{
    const CamId id = camOf(camera);
    const QString entry = QStringLiteral("CameraSetMirror %1 %2").arg(direction).arg(enable ? "true" : "false");
    if (direction != 0 && direction != 1)
        return logged(id, entry, CAMERA_STATUS_PARAMETER_INVALID);
    if (!SimBus::instance().setInt(camera, direction == 0 ? QStringLiteral("MirrorH") : QStringLiteral("MirrorV"),
                                   enable ? 1 : 0))
        return logged(id, entry, CAMERA_STATUS_DEVICE_LOST);
    return logged(id, entry, 0);
}

// Team 255 restores factory settings. Teams 0 to 3 are accepted and logged but change nothing.
CameraSdkStatus CameraLoadParameter(CameraHandle camera, int team)
{
    const CamId id = camOf(camera);
    const QString entry = QStringLiteral("CameraLoadParameter %1").arg(team);
    if (id < 0)
        return logged(id, entry, CAMERA_STATUS_DEVICE_LOST);
    if (team != 255 && (team < 0 || team > 3))
        return logged(id, entry, CAMERA_STATUS_PARAMETER_INVALID);
    SimBus& bus = SimBus::instance();
    // The factory team: resolution, image settings and switches back to what the camera came with.
    if (team == 255) {
        // Done before the markers are cleared, so a refused load leaves the settings reading as
        // they did.
        if (!bus.loadDefaults(camera))
            return logged(id, entry, CAMERA_STATUS_FAILED);  // not while acquiring
        // Clearing the markers is enough: getSetting then answers with the factory value even if
        // the bus still holds the old number.
        for (const Setting& s : kSettings)
            bus.setInt(camera, QStringLiteral("set:") + QLatin1String(s.name), 0);
        // These switches have no marker and no factory value, so they are set to off directly.
        for (const char* sw : {"AeState", "Awdr", "MirrorH", "MirrorV", "FrameSpeed"})
            bus.setInt(camera, QString::fromLatin1(sw), 0);
    }
    return logged(id, entry, 0);
}

// Accepts exactly two command strings, compared in full, so a different spacing is refused. A null
// command counts as empty text and is refused as well.
CameraSdkStatus CameraCommonCall(CameraHandle camera, const char* call, char* result, uint32_t resultSize)
{
    const CamId id = camOf(camera);
    const QString text = call ? QString::fromUtf8(call) : QString();
    const QString entry = QStringLiteral("CameraCommonCall %1").arg(text);
    // Emptied before any check, so the caller can read the result as a string on each return path.
    if (result && resultSize > 0)
        result[0] = '\0';
    if (id < 0)
        return logged(id, entry, CAMERA_STATUS_DEVICE_LOST);
    // The stand-in knows the one command the station sends.
    if (text != QLatin1String("set_awdr_enable(true)") && text != QLatin1String("set_awdr_enable(false)"))
        return logged(id, entry, CAMERA_STATUS_PARAMETER_INVALID);
    SimBus::instance().setInt(camera, QStringLiteral("Awdr"), text.contains(QLatin1String("true")) ? 1 : 0);
    return logged(id, entry, 0);
}

// The buffer must have room for 32 bytes, since all of them are cleared. At most 31 bytes of the
// serial are copied, so the text stays terminated; a 40-byte serial is cut to its first 31. Level
// 0 is the one accepted.
CameraSdkStatus CameraReadSN(CameraHandle camera, BYTE* serial, int level)
{
    const CamId id = camOf(camera);
    if (!serial)
        return CAMERA_STATUS_PARAMETER_INVALID;
    if (id < 0)
        return logged(id, "CameraReadSN", CAMERA_STATUS_DEVICE_LOST);
    if (level != 0)
        return logged(id, QStringLiteral("CameraReadSN %1").arg(level), CAMERA_STATUS_PARAMETER_INVALID);
    const QByteArray sn = SimBus::instance().config(id).serial.toUtf8().left(31);
    std::memset(serial, 0, 32);
    std::memcpy(serial, sn.constData(), size_t(sn.size()));
    return logged(id, QStringLiteral("CameraReadSN %1").arg(level), 0);
}

// Waits for a frame and lends its raw bytes to the caller until CameraReleaseImageBuffer or
// CameraUnInit. The registry is locked twice, before and after the wait but not during it, so
// other calls can go on while this one waits up to timeoutMs.
CameraSdkStatus CameraGetImageBuffer(CameraHandle camera, tSdkFrameHead* head, BYTE** raw, uint32_t timeoutMs)
{
    if (!head || !raw)
        return CAMERA_STATUS_PARAMETER_INVALID;
    SimBus& bus = SimBus::instance();
    uint32_t type;
    {
        std::lock_guard<std::mutex> l(reg().m);
        auto it = reg().cams.find(camera);
        if (it == reg().cams.end())
            return CAMERA_STATUS_PARAMETER_INVALID;
        type = it->rawType;
    }
    simcam::Frame f;
    if (!bus.grab(camera, type == CAMERA_MEDIA_TYPE_BAYGR8 ? simcam::PixelFormat::BayerRG8 : simcam::PixelFormat::Mono8,
                  int(timeoutMs), &f))
        return bus.alive(camera) ? CAMERA_STATUS_TIME_OUT : CAMERA_STATUS_DEVICE_LOST;
    std::lock_guard<std::mutex> l(reg().m);
    // Looked up again because the camera may have been closed during the wait, which makes the
    // earlier iterator unusable.
    auto it = reg().cams.find(camera);
    if (it == reg().cams.end())
        return CAMERA_STATUS_PARAMETER_INVALID;
    // Gives the array its own memory before the address is taken. The map entry then shares that
    // memory without copying, so the pointer stays valid after the local frame goes away.
    f.data.detach();
    BYTE* p = reinterpret_cast<BYTE*>(f.data.data());
    it->inHand.insert(p, f.data);
    *raw = p;
    head->uiMediaType = type;
    head->uBytes = uint32_t(f.data.size());
    head->iWidth = f.width;
    head->iHeight = f.height;
    head->uiFrameId = uint32_t(f.seq);
    return 0;
}

// Converts a raw buffer to the current output format. The buffer must still be in hand for this
// camera and must not be released during the call, because the conversion runs outside the lock.
// out needs three bytes per pixel for RGB and one for mono: 921600 or 307200 bytes for 640 by 480.
CameraSdkStatus CameraImageProcess(CameraHandle camera, BYTE* raw, BYTE* out, tSdkFrameHead* head)
{
    if (!raw || !out || !head)
        return CAMERA_STATUS_PARAMETER_INVALID;
    uint32_t isp;
    bool mono;
    {
        std::lock_guard<std::mutex> l(reg().m);
        auto it = reg().cams.find(camera);
        if (it == reg().cams.end() || !it->inHand.contains(raw))
            return CAMERA_STATUS_PARAMETER_INVALID;
        isp = it->isp;
        mono = it->monochrome;
    }
    const int w = head->iWidth, h = head->iHeight, n = w * h;
    const bool wantRgb = isp == CAMERA_MEDIA_TYPE_RGB8;
    if (head->uiMediaType == CAMERA_MEDIA_TYPE_BAYGR8) {
        // Bayer data is expanded to RGB in a scratch buffer first, whatever the output format,
        // because the grey values are computed from the three channels.
        std::vector<BYTE> rgb(size_t(n) * 3);
        simcam::BayerRGToRGB(raw, rgb.data(), w, h);
        // Monochrome mode keeps the RGB layout but makes the three channels equal. For mono output
        // the same step is harmless.
        if (mono)
            for (int i = 0; i < n; ++i)
                rgb[3 * i] = rgb[3 * i + 1] = rgb[3 * i + 2] = simcam::GrayOf(rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]);
        if (wantRgb)
            std::memcpy(out, rgb.data(), rgb.size());
        else
            for (int i = 0; i < n; ++i)
                out[i] = simcam::GrayOf(rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]);
    } else if (wantRgb) {
        // A mono source has no colour to remove, so the monochrome flag plays no part here; the
        // value is repeated in each channel.
        for (int i = 0; i < n; ++i)
            out[3 * i] = out[3 * i + 1] = out[3 * i + 2] = raw[i];
    } else {
        std::memcpy(out, raw, size_t(n));
    }
    // The head now describes the output, not the raw data. To process the same raw buffer again,
    // pass a head that still holds the raw format, since the branch above is chosen by it.
    head->uiMediaType = isp;
    head->uBytes = uint32_t(wantRgb ? n * 3 : n);
    return 0;
}

// Dropping the map entry gives up the memory behind the pointer. A second release of the same
// pointer, or one after CameraUnInit, finds nothing and returns an invalid parameter error.
CameraSdkStatus CameraReleaseImageBuffer(CameraHandle camera, BYTE* raw)
{
    std::lock_guard<std::mutex> l(reg().m);
    auto it = reg().cams.find(camera);
    if (it == reg().cams.end() || !it->inHand.remove(raw))
        return CAMERA_STATUS_PARAMETER_INVALID;
    return 0;
}

}  // namespace mindvision
