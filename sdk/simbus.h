#pragma once
// The simulated camera bus behind the four makers' SDK stand-ins.
//
// Cameras come from the folder named by CLEARMOULD_CAMERAS (platform::simulatedCamerasDir()): one
// sub-folder per camera, in name order, each with a camera.json:
//   maker   "daheng" | "ueye" | "mindvision" | "hikvision" | "gige" (a Hikvision camera on GigE)
//   serial  serial-number text
//   width, height   sensor size in pixels
//   color   true for a colour sensor
//   fps     frame rate (default 10)
// and optionally
//   model      model name (Hikvision: a name ending in "M" is a mono camera; default from color)
//   presets    MindVision preset resolutions, [{"width":w,"height":h,"offsetX":x,"offsetY":y}, ...]
//   userSet    Hikvision user set 0, {"Width":w,"Height":h} (default: the full sensor)
//   noise      true: the frames differ by one grey level from one frame to the next
//   ranges     float ranges per feature name, {"Gain":[0,24], ...}
//   defaults   the camera's factory values per feature name, {"ExposureTime":20000, ...}: what a
//              float feature reads before it is set and after the defaults are loaded (without
//              one: the range's minimum)
//   ip, mask   GigE address and mask (text)
//   hostIp, hostMask   GigE: address and mask (text) of the panel interface the camera is cabled
//              to; the camera cannot be opened while its address lies outside that subnet
//              (without hostIp the camera counts as inside its own subnet)
//
// A camera serves the image files of its folder (png, bmp, jpg; name order, looping) at its frame
// rate, each fitted to the sensor and then cut by the camera's binning, offsets and size; a file
// live.png, when present, is served instead. A file "unplugged" makes the camera lost: it leaves
// every enumeration, calls on it fail, its open handles die and the loss callbacks fire; removing the
// file brings it back (old handles stay dead, as with a real camera: close and reopen). A file
// "frozen" stops its frames while it stays connected (a picture that freezes). A file "trigger" is
// consumed as one trigger pulse by a camera in trigger mode.
//
// The bus honours exclusive open, the GenICam range rules (OffsetX + Width <= WidthMax and the same
// vertically, checked when set; binning and decimation shrink WidthMax/HeightMax; size features are
// locked while acquiring) and trigger mode, and keeps a journal of the calls made on it.
#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QMap>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QVector>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

namespace simcam {

enum class PixelFormat { Mono8, BayerRG8, RGB24 };

struct CameraConfig {
    QString folder;  // absolute path of the camera's folder
    QString maker;   // daheng, ueye, mindvision, hikvision (gige is stored as hikvision)
    bool gige = false;
    QString serial;
    QString model;
    int width = 0;
    int height = 0;
    bool color = false;
    double fps = 10.0;
    bool noise = false;
    QString ip;
    QString mask;
    QString gateway;
    QString hostIp;
    QString hostMask;
    struct Preset {
        int width = 0, height = 0, offsetX = 0, offsetY = 0;
    };
    QVector<Preset> presets;
    int userSetWidth = 0;   // Hikvision user set 0 size
    int userSetHeight = 0;
    QMap<QString, QPair<double, double>> ranges;
    QMap<QString, double> defaults;
};

// One frame as the camera delivered it.
struct Frame {
    QByteArray data;
    int width = 0;
    int height = 0;
    PixelFormat format = PixelFormat::Mono8;
    quint64 seq = 0;  // frame number of the camera, from 1
};

// A camera id: its index in the bus's table (stable while the process runs).
using CamId = int;

class SimBus {
public:
    static SimBus& instance();

    // Reads the camera folder again (new folders appear, removed ones count as unplugged).
    void rescan();
    // Forgets every camera and its state (for tests): all handles become invalid.
    void reset();

    // Present cameras of one maker ("daheng", "ueye", "mindvision", "hikvision"), in folder order.
    QVector<CamId> enumerate(const QString& maker);
    CameraConfig config(CamId id);
    bool present(CamId id);
    // GigE: gives the camera a new address, mask and gateway (host order), kept while the process
    // runs. False for an unknown or absent camera.
    bool setAddress(CamId id, quint32 ip, quint32 mask, quint32 gateway);
    // GigE: the panel interface the camera is seen through (host order), and whether the camera's
    // address lies inside that interface's subnet (always for cameras on USB).
    quint32 hostAddress(CamId id);
    bool reachable(CamId id);

    // Exclusive open: returns a handle token > 0, or 0 when the camera is absent or already open.
    int open(CamId id);
    // Closes a handle (also a dead one). Returns false for an unknown handle.
    bool close(int handle);
    // The camera behind a live handle; -1 when the handle is unknown or dead (camera lost since open).
    CamId cameraOf(int handle);
    bool alive(int handle) { return cameraOf(handle) >= 0; }

    // Integer features with the GenICam range rules: Width, Height, OffsetX, OffsetY, WidthMax,
    // HeightMax (read-only), BinningHorizontal, BinningVertical, DecimationHorizontal,
    // DecimationVertical; any other name is a plain stored value. Return false on a range error,
    // a locked feature, or a dead handle; the feature is then unchanged.
    bool setInt(int handle, const QString& name, qint64 value);
    bool getInt(int handle, const QString& name, qint64* value);
    bool setFloat(int handle, const QString& name, double value);
    bool getFloat(int handle, const QString& name, double* value);
    bool floatRange(int handle, const QString& name, double* min, double* max);
    bool setText(int handle, const QString& name, const QString& value);
    bool getText(int handle, const QString& name, QString* value);
    // Restores the camera's size, offsets and binning to their power-on values and its float
    // features to their defaults.
    bool loadDefaults(int handle);
    // Handles open now (live or dead), for leak checks.
    int openHandles();

    // Acquisition on/off and trigger mode.
    bool setAcquiring(int handle, bool on);
    bool acquiring(int handle);
    bool setTriggerMode(int handle, bool on);
    // One trigger pulse for the camera with that serial (a camera in trigger mode then serves one
    // frame). Returns false when no such camera exists.
    bool trigger(const QString& serial);

    // Waits up to `timeoutMs` for the camera's next frame (by its frame rate, or by a trigger in
    // trigger mode) and renders it. False on time-out, when not acquiring, or for a dead handle.
    bool grab(int handle, PixelFormat format, int timeoutMs, Frame* frame);
    // Renders the camera's current picture at once (for the stand-ins' own delivery threads, which
    // pace themselves with frameDue()).
    bool render(int handle, PixelFormat format, Frame* frame);
    // Time until the next frame is due, in ms (0: due now); -1 when none will come (not acquiring,
    // in trigger mode without a pulse, or dead).
    int frameDue(int handle);

    // Writes the frame number into the first 8 bytes of every frame and remembers when each frame
    // was served (for latency measurements).
    void setStampFrames(bool on);
    // The steady-clock time in ns at which frame `seq` of the camera behind `handle` was served; 0
    // when not known.
    qint64 servedAt(CamId id, quint64 seq);

    // Makes the next `count` calls of `function` fail with `code` (the stand-ins ask failure()).
    void failNext(const QString& function, int code, int count = 1);
    // The injected failure code for one call of `function`, or 0.
    int failure(const QString& function);

    // The journal: one line per call, "<serial> <function> <arguments>" ("-" for bus-wide calls).
    void journal(CamId id, const QString& entry);
    QStringList journal();
    // The lines of one camera, without the serial prefix.
    QStringList journalFor(const QString& serial);
    void clearJournal();

    // Loss watch: `onChange(present)` is called from the bus's watch thread whenever the camera
    // behind `handle` is unplugged (false) or plugged back (true), while the handle is registered.
    using LossCallback = std::function<void(bool present)>;
    void watch(int handle, LossCallback onChange);
    void unwatch(int handle);

    ~SimBus();

private:
    SimBus();
    struct Camera;
    struct Handle {
        CamId cam = -1;
        bool dead = false;
    };
    Camera* cam(CamId id);           // under mutex_
    Camera* live(int handle);        // under mutex_; null when dead or unknown
    bool presentLocked(Camera* c);   // under mutex_
    void scanLocked();
    bool renderLocked(Camera* c, PixelFormat format, Frame* frame);
    void noteUnplugLocked(Camera* c);
    void watchLoop();

    QMutex mutex_;
    std::vector<std::unique_ptr<Camera>> cameras_;
    QHash<int, Handle> handles_;
    int nextHandle_ = 1;
    QString scannedDir_;
    QStringList journal_;
    QHash<QString, QPair<int, int>> failures_;
    std::atomic<bool> stamp_{false};
    QHash<int, LossCallback> watched_;
    std::thread watcher_;
    std::mutex watchMutex_;
    std::condition_variable watchWake_;
    bool watchStop_ = false;
};

// Colour helpers shared by the stand-ins (one Bayer convention: R at (0,0), G at (1,0) and (0,1),
// B at (1,1), so a flat colour survives mosaic and demosaic unchanged).
void BayerRGToRGB(const unsigned char* bayer, unsigned char* rgb, int width, int height);
unsigned char GrayOf(int r, int g, int b);

// Steady-clock nanoseconds (the clock servedAt() uses).
qint64 SteadyNs();

}  // namespace simcam
