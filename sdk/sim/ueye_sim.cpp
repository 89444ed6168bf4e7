// IDS uEye stand-in over the simulated camera bus. Live video is written into the active image
// memory by a writer thread per capturing camera, as the driver does.
#include "sdk/ueye.h"
#include "sdk/sim/simcommon.h"

#include <QHash>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

namespace ueye {

using simcam::CamId;
using simcam::injected;
using simcam::logged;
using simcam::SimBus;

namespace {

// The pixel buffer is a plain owning pointer with no destructor, so copying or removing a Memory
// frees nothing. is_FreeImageMem or is_ExitCamera has to delete it.
struct Memory {
    char* data = nullptr;
    INT width = 0, height = 0, bpp = 8;
};

// State of one open handle, created by is_InitCamera and deleted by is_ExitCamera. An active value
// of 0 means that no image memory is selected. The stop flag is atomic because the writer polls it
// without taking the registry mutex.
struct Camera {
    QHash<INT, Memory> memories;
    INT active = 0;
    INT aoiW = 0, aoiH = 0;
    std::thread writer;
    std::atomic<bool> stop{false};
};

class Registry {
public:
    // Local statics are destroyed in reverse order of construction, so finishing the bus here,
    // before the registry, keeps it usable while the destructor joins the writers.
    Registry() { SimBus::instance(); }  // the bus outlives the writers
    ~Registry()
    {
        // The mutex is not held here because stopWriter() locks it itself and std::mutex is not
        // recursive.
        for (auto it = cams.begin(); it != cams.end(); ++it)
            stopWriter(it.key());
    }
    std::mutex m;  // guards cams and the image memories (the writer writes under it)
    QHash<HIDS, Camera*> cams;
    // Starts at 1 so that an id can't be mistaken for the 0 that means no active memory. It is
    // shared by the cameras and advanced under m.
    INT nextMemId = 1;

    // Ends the writer of a handle and waits for it. It does nothing for an unknown handle or when
    // no writer runs, so callers need not check first.
    void stopWriter(HIDS h)
    {
        Camera* c = nullptr;
        {
            // The lock covers the lookup and is released before join(). The writer takes the same
            // mutex to copy a frame, so joining while holding it could deadlock.
            std::lock_guard<std::mutex> l(m);
            c = cams.value(h);
        }
        if (!c || !c->writer.joinable())
            return;
        c->stop = true;
        c->writer.join();
        // Cleared after the join so that a later is_CaptureVideo can start a new writer that
        // doesn't quit at once.
        c->stop = false;
    }
};

Registry& reg()
{
    static Registry r;
    return r;
}

// Gives -1 for a handle that is unknown, closed or whose camera was lost. The journal then shows
// the entry under "-" instead of a serial.
CamId camOf(HIDS h) { return SimBus::instance().cameraOf(int(h)); }

// Waits until the bus has a frame due, renders it without the registry lock, then copies it under
// the lock. The Camera pointer stays valid because is_ExitCamera joins this thread before deleting
// it.
void writerLoop(HIDS h, Camera* c)
{
    SimBus& bus = SimBus::instance();
    while (!c->stop.load()) {
        const int due = bus.frameDue(int(h));
        if (due != 0) {
            // The sleep is capped at 10 ms so that a stop request is noticed soon. A frame due in
            // 25 ms gives 10, one due in 3 ms gives 3, and -1 (nothing expected) gives 10.
            std::this_thread::sleep_for(std::chrono::milliseconds(due < 0 ? 10 : std::min(due, 10)));
            continue;
        }
        simcam::Frame f;
        // Rendering moves the bus schedule on even if the frame is dropped below, so a missing or
        // unsuitable memory doesn't make the loop spin on the same due frame.
        if (!bus.render(int(h), simcam::PixelFormat::Mono8, &f))
            continue;
        // Held until the copy is done, so the active memory can't be switched or freed while
        // memcpy writes into it.
        std::lock_guard<std::mutex> l(reg().m);
        auto mem = c->memories.find(c->active);
        if (mem == c->memories.end() || !mem->data)
            continue;
        // Only a frame that fits the active memory is written.
        if (f.width == mem->width && f.height == mem->height && f.data.size() == qsizetype(mem->width) * mem->height)
            std::memcpy(mem->data, f.data.constData(), size_t(f.data.size()));
    }
}

}  // namespace

void CameraUSBDeviceInit() { logged(-1, "CameraUSBDeviceInit", 0); }

INT is_GetNumberOfCameras(INT* count)
{
    // The injected failure is tested before the bus is queried, so the caller's count stays
    // untouched when it fires.
    if (int e = injected("is_GetNumberOfCameras"))
        return logged(-1, "is_GetNumberOfCameras", e);
    const int n = SimBus::instance().enumerate(QStringLiteral("ueye")).size();
    if (count)
        *count = n;
    return logged(-1, QStringLiteral("is_GetNumberOfCameras = %1").arg(n), 0);
}

// The handle is both input and output. It comes in as a device id combined with IS_USE_DEVICE_ID
// and is replaced by the bus handle on success; on failure it keeps its input value.
INT is_InitCamera(HIDS* camera, void*)
{
    if (!camera)
        return IS_INVALID_PARAMETER;
    const HIDS requested = *camera;
    const QString entry = QStringLiteral("is_InitCamera 0x%1").arg(requested, 0, 16);
    SimBus& bus = SimBus::instance();
    const QVector<CamId> list = bus.enumerate(QStringLiteral("ueye"));
    if (int e = injected("is_InitCamera"))
        return logged(-1, entry, e);
    if (!(requested & IS_USE_DEVICE_ID))
        return logged(-1, entry, IS_INVALID_PARAMETER);  // only device-id addressing is offered
    // What remains is a 1-based position in the enumerated list, or 0 for the first camera that
    // can be opened.
    const UINT devId = requested & ~UINT(IS_USE_DEVICE_ID);
    int h = 0;
    CamId id = -1;
    if (devId == 0) {
        // open() returns 0 for a camera that is already open or gone, so the loop passes over
        // those and stops at the first real handle.
        for (CamId c : list)
            if ((h = bus.open(c)) != 0) {
                id = c;
                break;
            }
        if (!h)
            return logged(-1, entry, list.isEmpty() ? IS_CANT_OPEN_DEVICE : IS_ALL_DEVICES_BUSY);
    } else {
        // With three cameras present, device id 3 selects list[2] and 4 is refused. The position
        // can shift when a camera is unplugged, because absent ones are not listed.
        if (devId > UINT(list.size()))
            return logged(-1, entry, IS_CANT_OPEN_DEVICE);
        id = list[int(devId - 1)];
        h = bus.open(id);
        if (!h)
            return logged(id, entry, IS_ALL_DEVICES_BUSY);
    }
    {
        // The registry entry is made before the handle is handed out, since the memory and capture
        // calls look the handle up there.
        std::lock_guard<std::mutex> l(reg().m);
        reg().cams.insert(HIDS(h), new Camera);
    }
    *camera = HIDS(h);
    return logged(id, entry, 0);
}

// The order matters. The camera id is read while the handle still resolves, the writer is joined
// before its buffers go, and the bus handle is closed last. Registry state is released even when
// close() doesn't know the handle.
INT is_ExitCamera(HIDS camera)
{
    const CamId id = camOf(camera);
    reg().stopWriter(camera);
    Camera* c = nullptr;
    {
        std::lock_guard<std::mutex> l(reg().m);
        c = reg().cams.take(camera);
        if (c)
            for (auto& mem : c->memories)
                delete[] mem.data;
    }
    // The writer has been joined by now; destroying a std::thread that is still joinable would end
    // the program. For an unknown handle c is null and the delete does nothing.
    delete c;
    const bool ok = SimBus::instance().close(int(camera));
    return logged(id, "is_ExitCamera", ok ? 0 : IS_INVALID_CAMERA_HANDLE);
}

INT is_GetSensorInfo(HIDS camera, SENSORINFO* info)
{
    const CamId id = camOf(camera);
    if (int e = injected("is_GetSensorInfo"))
        return logged(id, "is_GetSensorInfo", e);
    // A null info pointer is reported with the same code as a lost handle.
    if (id < 0 || !info)
        return logged(id, "is_GetSensorInfo", IS_INVALID_CAMERA_HANDLE);
    const simcam::CameraConfig cfg = SimBus::instance().config(id);
    std::strncpy(info->strSensorName, cfg.model.toUtf8().constData(), sizeof info->strSensorName - 1);
    info->nMaxWidth = UINT(cfg.width);
    info->nMaxHeight = UINT(cfg.height);
    info->nColorMode = cfg.color ? 2 : 1;
    return logged(id, "is_GetSensorInfo", 0);
}

INT is_GetCameraInfo(HIDS camera, CAMINFO* info)
{
    const CamId id = camOf(camera);
    if (int e = injected("is_GetCameraInfo"))
        return logged(id, "is_GetCameraInfo", e);
    if (id < 0 || !info)
        return logged(id, "is_GetCameraInfo", IS_INVALID_CAMERA_HANDLE);
    const simcam::CameraConfig cfg = SimBus::instance().config(id);
    *info = CAMINFO();
    // The copy stops one byte short of the field, so the last byte keeps the value from the reset
    // above, however long the serial is.
    std::strncpy(info->SerNo, cfg.serial.toUtf8().constData(), sizeof info->SerNo - 1);
    std::strncpy(info->ID, cfg.model.toUtf8().constData(), sizeof info->ID - 1);
    return logged(id, "is_GetCameraInfo", 0);
}

// Reports the configured sensor type, not a mode chosen through is_SetColorMode. Both outputs are
// optional.
INT is_GetColorDepth(HIDS camera, INT* bitsPerPixel, INT* colorMode)
{
    const CamId id = camOf(camera);
    if (id < 0)
        return logged(id, "is_GetColorDepth", IS_INVALID_CAMERA_HANDLE);
    const bool color = SimBus::instance().config(id).color;
    if (bitsPerPixel)
        *bitsPerPixel = color ? 24 : 8;
    if (colorMode)
        *colorMode = color ? 1 : INT(IS_CM_MONO8);
    return logged(id, "is_GetColorDepth", 0);
}

// Accepts or refuses the mode without storing it; the writer asks the bus for Mono8 in either
// case.
INT is_SetColorMode(HIDS camera, INT mode)
{
    const CamId id = camOf(camera);
    const QString entry = QStringLiteral("is_SetColorMode %1").arg(mode);
    if (id < 0)
        return logged(id, entry, IS_INVALID_CAMERA_HANDLE);
    // The stand-in delivers 8-bit mono only.
    return logged(id, entry, mode == INT(IS_CM_MONO8) ? 0 : IS_INVALID_PARAMETER);
}

INT is_AllocImageMem(HIDS camera, INT width, INT height, INT bitsPerPixel, char** memory, INT* memoryId)
{
    const CamId id = camOf(camera);
    const QString entry = QStringLiteral("is_AllocImageMem %1 %2 %3").arg(width).arg(height).arg(bitsPerPixel);
    // A lost handle takes precedence over bad arguments in the returned code. Depths other than 8
    // are refused because the buffer is sized at one byte per pixel.
    if (id < 0 || !memory || !memoryId || width <= 0 || height <= 0 || bitsPerPixel != 8)
        return logged(id, entry, id < 0 ? IS_INVALID_CAMERA_HANDLE : IS_INVALID_PARAMETER);
    std::lock_guard<std::mutex> l(reg().m);
    Camera* c = reg().cams.value(camera);
    if (!c)
        return logged(id, entry, IS_INVALID_CAMERA_HANDLE);
    Memory mem;
    // The factors are widened before multiplying so that a large size can't overflow INT. For 640
    // x 480 this gives 307200 bytes, zeroed by the trailing parentheses.
    mem.data = new char[size_t(width) * size_t(height)]();
    mem.width = width;
    mem.height = height;
    mem.bpp = bitsPerPixel;
    const INT mid = reg().nextMemId++;
    // The new memory receives no frames until is_SetImageMem makes it active.
    c->memories.insert(mid, mem);
    *memory = mem.data;
    *memoryId = mid;
    return logged(id, entry, 0);
}

INT is_SetImageMem(HIDS camera, char* memory, INT memoryId)
{
    const CamId id = camOf(camera);
    std::lock_guard<std::mutex> l(reg().m);
    Camera* c = reg().cams.value(camera);
    // Pointer and id must belong together. The lookup uses the registry alone, so the call also
    // works after the camera was unplugged.
    if (!c || !c->memories.contains(memoryId) || c->memories.value(memoryId).data != memory)
        return logged(id, "is_SetImageMem", IS_INVALID_PARAMETER);
    c->active = memoryId;
    return logged(id, "is_SetImageMem", 0);
}

INT is_FreeImageMem(HIDS camera, char* memory, INT memoryId)
{
    const CamId id = camOf(camera);
    std::lock_guard<std::mutex> l(reg().m);
    Camera* c = reg().cams.value(camera);
    if (!c || !c->memories.contains(memoryId) || c->memories.value(memoryId).data != memory)
        return logged(id, "is_FreeImageMem", IS_INVALID_PARAMETER);
    // The lock keeps the writer out while the buffer is deleted. If it was the active one,
    // resetting active to 0 makes the writer drop frames until another memory is set.
    delete[] c->memories.take(memoryId).data;
    if (c->active == memoryId)
        c->active = 0;
    return logged(id, "is_FreeImageMem", 0);
}

INT is_AOI(HIDS camera, UINT command, void* param, UINT size)
{
    const CamId id = camOf(camera);
    if (command != IS_AOI_IMAGE_SET_SIZE || !param || size != sizeof(IS_SIZE_2D))
        return logged(id, QStringLiteral("is_AOI %1").arg(command), IS_INVALID_PARAMETER);
    const IS_SIZE_2D* s = static_cast<const IS_SIZE_2D*>(param);
    const QString entry = QStringLiteral("is_AOI %1 %2 %3").arg(command).arg(s->s32Width).arg(s->s32Height);
    SimBus& bus = SimBus::instance();
    // Width is tried first, and Height is skipped if it is refused. The bus refuses both while the
    // camera is acquiring, so live video has to be stopped before the size changes.
    if (!bus.setInt(int(camera), QStringLiteral("Width"), s->s32Width) ||
        !bus.setInt(int(camera), QStringLiteral("Height"), s->s32Height))
        return logged(id, entry, id < 0 ? IS_INVALID_CAMERA_HANDLE : IS_INVALID_PARAMETER);
    return logged(id, entry, 0);
}

INT is_SetAutoParameter(HIDS camera, INT param, double* value1, double*)
{
    const CamId id = camOf(camera);
    const QString entry = QStringLiteral("is_SetAutoParameter 0x%1 %2").arg(param, 0, 16).arg(value1 ? *value1 : 0.0);
    // The parameter number becomes part of the feature name, so 0x10 is stored as "Auto0x10". A
    // null value1 is stored as 0.
    if (!SimBus::instance().setFloat(int(camera), QStringLiteral("Auto0x%1").arg(param, 0, 16), value1 ? *value1 : 0.0))
        return logged(id, entry, IS_INVALID_CAMERA_HANDLE);
    return logged(id, entry, 0);
}

INT is_SetHardwareGamma(HIDS camera, INT mode)
{
    const CamId id = camOf(camera);
    const QString entry = QStringLiteral("is_SetHardwareGamma %1").arg(mode);
    // HardwareGamma isn't a size feature, so the bus stores it unchecked and can fail only on a
    // lost handle.
    if (!SimBus::instance().setInt(int(camera), QStringLiteral("HardwareGamma"), mode))
        return logged(id, entry, IS_INVALID_CAMERA_HANDLE);
    return logged(id, entry, 0);
}

INT is_PixelClock(HIDS camera, UINT command, void* param, UINT size)
{
    const CamId id = camOf(camera);
    // Command, pointer and size are checked before param is read as a UINT.
    if (command != IS_PIXELCLOCK_CMD_SET || !param || size != 4)
        return logged(id, QStringLiteral("is_PixelClock %1").arg(command), IS_INVALID_PARAMETER);
    const UINT mhz = *static_cast<const UINT*>(param);
    const QString entry = QStringLiteral("is_PixelClock %1 %2").arg(command).arg(mhz);
    if (!SimBus::instance().setInt(int(camera), QStringLiteral("PixelClock"), mhz))
        return logged(id, entry, IS_INVALID_CAMERA_HANDLE);
    return logged(id, entry, 0);
}

INT is_Exposure(HIDS camera, UINT command, void* param, UINT size)
{
    const CamId id = camOf(camera);
    if (command != IS_EXPOSURE_CMD_SET_EXPOSURE || !param || size != sizeof(double))
        return logged(id, QStringLiteral("is_Exposure %1").arg(command), IS_INVALID_PARAMETER);
    const double ms = *static_cast<const double*>(param);
    // Twelve significant digits keep the journal exact where the default six would turn 1234.5678
    // into 1234.57.
    const QString entry = QStringLiteral("is_Exposure %1 %2").arg(command).arg(QString::number(ms, 'g', 12));
    // The bus checks the time against the camera's ExposureTime range if it has one, so a refusal
    // with a valid id means the value was out of range.
    if (!SimBus::instance().setFloat(int(camera), QStringLiteral("ExposureTime"), ms))
        return logged(id, entry, id < 0 ? IS_INVALID_CAMERA_HANDLE : IS_INVALID_PARAMETER);
    return logged(id, entry, 0);
}

INT is_SetHardwareGain(HIDS camera, INT master, INT red, INT green, INT blue)
{
    const CamId id = camOf(camera);
    const QString entry = QStringLiteral("is_SetHardwareGain %1 %2 %3 %4").arg(master).arg(red).arg(green).arg(blue);
    // The four gains must lie in 0 to 100, but just the master gain reaches the bus; the colour
    // gains are checked and journalled.
    if (master < 0 || master > 100 || red < 0 || red > 100 || green < 0 || green > 100 || blue < 0 || blue > 100)
        return logged(id, entry, IS_INVALID_PARAMETER);
    if (!SimBus::instance().setInt(int(camera), QStringLiteral("HardwareGain"), master))
        return logged(id, entry, IS_INVALID_CAMERA_HANDLE);
    return logged(id, entry, 0);
}

INT is_Gamma(HIDS camera, UINT command, void* param, UINT size)
{
    const CamId id = camOf(camera);
    if (command != IS_GAMMA_CMD_SET || !param || size != sizeof(INT))
        return logged(id, QStringLiteral("is_Gamma %1").arg(command), IS_INVALID_PARAMETER);
    const INT gamma = *static_cast<const INT*>(param);
    const QString entry = QStringLiteral("is_Gamma %1 %2").arg(command).arg(gamma);
    if (!SimBus::instance().setInt(int(camera), QStringLiteral("Gamma"), gamma))
        return logged(id, entry, IS_INVALID_CAMERA_HANDLE);
    return logged(id, entry, 0);
}

INT is_CaptureVideo(HIDS camera, INT wait)
{
    const CamId id = camOf(camera);
    const QString entry = QStringLiteral("is_CaptureVideo %1").arg(wait);
    if (int e = injected("is_CaptureVideo"))
        return logged(id, entry, e);
    // Acquisition is switched on before the thread starts, so the writer's first poll finds a
    // frame due instead of a stopped camera.
    if (!SimBus::instance().setAcquiring(int(camera), true))
        return logged(id, entry, IS_INVALID_CAMERA_HANDLE);
    std::lock_guard<std::mutex> l(reg().m);
    Camera* c = reg().cams.value(camera);
    if (!c)
        return logged(id, entry, IS_INVALID_CAMERA_HANDLE);
    // A second call while live keeps the running writer; assigning over a joinable std::thread
    // would end the program.
    if (!c->writer.joinable())
        c->writer = std::thread(writerLoop, camera, c);
    return logged(id, entry, 0);
}

INT is_StopLiveVideo(HIDS camera, INT wait)
{
    const CamId id = camOf(camera);
    const QString entry = QStringLiteral("is_StopLiveVideo 0x%1").arg(wait, 0, 16);
    // Once the writer is joined, no more frames land in the image memory. This happens before the
    // handle is checked, so the writer of a lost camera is ended too.
    reg().stopWriter(camera);
    if (!SimBus::instance().setAcquiring(int(camera), false))
        return logged(id, entry, IS_INVALID_CAMERA_HANDLE);
    return logged(id, entry, 0);
}

}  // namespace ueye
