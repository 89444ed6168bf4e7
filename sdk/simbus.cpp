/*
 * Simulates cameras described by folders on disk: each accepted camera.json becomes a camera with
 * features, a frame clock and a picture source. Callers enumerate, open a camera for a handle, set
 * features, start acquisition, then either poll frameDue() and call render(), or let grab() do
 * both. One mutex guards cameras, handles, injected failures and the journal; cam(), live() and
 * the helpers ending in Locked expect it to be held. Whether a camera is plugged in is read from
 * disk at each check, and a watcher thread reports changes. The watcher has its own mutex, which
 * must be taken before the main one.
 */
#include "sdk/simbus.h"

#include "platform/devicepaths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace simcam {

// Monotonic time, so a change of the wall clock can't disturb frame schedules or timeouts.
qint64 SteadyNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The weights add up to 256, so shifting by 8 restores the scale and 128 rounds to nearest. Pure
// red 255 gives 77, and a grey pixel keeps its value.
unsigned char GrayOf(int r, int g, int b) { return (unsigned char)((r * 77 + g * 150 + b * 29 + 128) >> 8); }

// Both buffers are tightly packed: width * height bytes in, three times as many out.
void BayerRGToRGB(const unsigned char* bayer, unsigned char* rgb, int width, int height)
{
    // Each 2x2 cell R G / G B gives one colour to its four pixels; a flat colour stays exact.
    for (int y = 0; y < height; y += 2) {
        for (int x = 0; x < width; x += 2) {
            // At an odd edge the cell is clamped to the last column or row. With width 5, the cell
            // at x = 4 reads column 4 twice instead of running past the line.
            const int x1 = std::min(x + 1, width - 1);
            const int y1 = std::min(y + 1, height - 1);
            const int r = bayer[y * width + x];
            // Mean of the two greens, rounded up: 100 and 101 give 101.
            const int g = (bayer[y * width + x1] + bayer[y1 * width + x] + 1) / 2;
            const int b = bayer[y1 * width + x1];
            for (int dy = y; dy <= y1; ++dy)
                for (int dx = x; dx <= x1; ++dx) {
                    unsigned char* p = rgb + 3 * (dy * width + dx);
                    p[0] = (unsigned char)r;
                    p[1] = (unsigned char)g;
                    p[2] = (unsigned char)b;
                }
        }
    }
}

namespace {

// A name added here also needs its own branch in setInt(), where the last else treats what is left
// as DecimationVertical.
const char* kSizeFeatures[] = {"Width", "Height", "OffsetX", "OffsetY", "BinningHorizontal", "BinningVertical",
                               "DecimationHorizontal", "DecimationVertical"};

// The two maxima count as size features so that setInt() refuses them instead of storing them as
// ordinary integers.
bool isSizeFeature(const QString& name)
{
    for (const char* f : kSizeFeatures)
        if (name == QLatin1String(f))
            return true;
    return name == QLatin1String("WidthMax") || name == QLatin1String("HeightMax");
}

// Sorting by name fixes the order in which the pictures loop. live.png is left out because
// renderLocked() shows it in place of the loop.
QStringList imageFiles(const QString& folder)
{
    QDir dir(folder);
    QStringList files = dir.entryList({"*.png", "*.PNG", "*.bmp", "*.BMP", "*.jpg", "*.JPG", "*.jpeg", "*.JPEG"},
                                      QDir::Files, QDir::Name);
    files.removeAll(QStringLiteral("live.png"));
    return files;
}

}  // namespace

// The settings outlive an unplug or a close: those drop the handle and stop acquisition, while
// sizes, values and the frame counter stay.
struct SimBus::Camera {
    CameraConfig cfg;
    // 0 means closed. A camera has at most one valid handle at a time.
    int openHandle = 0;
    // Size features.
    qint64 width = 0, height = 0, offX = 0, offY = 0;
    qint64 binH = 1, binV = 1, decH = 1, decV = 1;
    QMap<QString, qint64> ints;
    QMap<QString, double> floats;
    QMap<QString, QString> texts;
    bool acquiring = false;
    bool triggerMode = false;
    // Frames owed to triggers; render() takes one off for each frame in trigger mode.
    int pendingTriggers = 0;
    // SteadyNs() time at which the next free-running frame is due.
    qint64 nextDueNs = 0;
    // Number of the last rendered frame, so the first one is 1. Stopping or loading defaults
    // doesn't restart it.
    quint64 seq = 0;
    // Decoded pictures fitted to the sensor, by path.
    struct Source {
        qint64 stamp = 0;
        QImage fitted;
    };
    QHash<QString, Source> sources;
    // Rendered frames by source and geometry.
    QHash<QString, Frame> rendered;
    // Frame number to the time it was rendered, filled while stamping is on and read by
    // servedAt().
    QHash<quint64, qint64> served;

    // Binning and decimation don't multiply; the larger one counts. A 4096 sensor with binning 2
    // and decimation 4 is 1024 wide.
    qint64 widthMax() const { return cfg.width / std::max(binH, decH); }
    qint64 heightMax() const { return cfg.height / std::max(binV, decV); }
    // Returns the geometry to its start-up state. The saved user size applies to hikvision cameras
    // alone and is cut to the sensor, so 5000 on a 4096 sensor becomes 4096.
    void powerOn()
    {
        binH = binV = decH = decV = 1;
        offX = offY = 0;
        if (cfg.maker == QLatin1String("hikvision") && cfg.userSetWidth > 0 && cfg.userSetHeight > 0) {
            width = std::min<qint64>(cfg.userSetWidth, cfg.width);
            height = std::min<qint64>(cfg.userSetHeight, cfg.height);
        } else {
            width = cfg.width;
            height = cfg.height;
        }
        // Without these the delivered size equals the region size again.
        ints.remove(QStringLiteral("OutputWidth"));
        ints.remove(QStringLiteral("OutputHeight"));
        rendered.clear();
    }
    // The result is above 0 whatever was set, which render() needs because it divides by it.
    double frameRate() const
    {
        if (ints.value(QStringLiteral("AcquisitionFrameRateEnable")) != 0) {
            const double f = floats.value(QStringLiteral("AcquisitionFrameRate"));
            if (f > 0)
                return f;
        }
        return cfg.fps > 0 ? cfg.fps : 10.0;
    }
};

SimBus& SimBus::instance()
{
    static SimBus bus;
    return bus;
}

SimBus::SimBus() = default;

SimBus::~SimBus()
{
    {
        // Setting the flag under the mutex means the watcher either sees it before it waits or is
        // woken by the notify. The lock is released before join() because the watcher needs it to
        // finish.
        std::lock_guard<std::mutex> l(watchMutex_);
        watchStop_ = true;
    }
    watchWake_.notify_all();
    if (watcher_.joinable())
        watcher_.join();
}

// Adds cameras for new folders and leaves known ones as they are, so ids and settings survive a
// rescan and later edits to a known camera.json are not read.
void SimBus::scanLocked()
{
    const QString root = platform::simulatedCamerasDir();
    if (root.isEmpty())
        return;
    QDir dir(root);
    const QStringList subs = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& sub : subs) {
        const QString folder = QFileInfo(dir.filePath(sub)).absoluteFilePath();
        bool known = false;
        for (const auto& c : cameras_)
            if (c->cfg.folder == folder)
                known = true;
        if (known)
            continue;
        QFile f(folder + "/camera.json");
        // A folder with a missing or unparsable camera.json is skipped without being remembered,
        // so the next scan tries it again.
        if (!f.open(QIODevice::ReadOnly))
            continue;
        QJsonParseError err;
        const QJsonObject o = QJsonDocument::fromJson(f.readAll(), &err).object();
        if (err.error != QJsonParseError::NoError)
            continue;
        auto c = std::make_unique<Camera>();
        CameraConfig& cfg = c->cfg;
        cfg.folder = folder;
        cfg.maker = o.value("maker").toString().toLower();
        // "gige" as maker is shorthand for a hikvision camera on the network transport.
        if (cfg.maker == QLatin1String("gige")) {
            cfg.maker = QStringLiteral("hikvision");
            cfg.gige = true;
        }
        if (o.value("transport").toString().toLower() == QLatin1String("gige"))
            cfg.gige = true;
        cfg.serial = o.value("serial").toString();
        cfg.width = o.value("width").toInt();
        cfg.height = o.value("height").toInt();
        cfg.color = o.value("color").toBool();
        cfg.fps = o.value("fps").toDouble(10.0);
        cfg.noise = o.value("noise").toBool();
        cfg.ip = o.value("ip").toString();
        cfg.mask = o.value("mask").toString();
        cfg.gateway = o.value("gateway").toString();
        cfg.hostIp = o.value("hostIp").toString();
        cfg.hostMask = o.value("hostMask").toString();
        cfg.model = o.value("model").toString();
        // A colour camera 1920 wide without a model name becomes SIM-1920C.
        if (cfg.model.isEmpty())
            cfg.model = QStringLiteral("SIM-%1%2").arg(cfg.width).arg(cfg.color ? "C" : "M");
        for (const QJsonValue& p : o.value("presets").toArray()) {
            const QJsonObject po = p.toObject();
            CameraConfig::Preset pr;
            pr.width = po.value("width").toInt();
            pr.height = po.value("height").toInt();
            pr.offsetX = po.value("offsetX").toInt();
            pr.offsetY = po.value("offsetY").toInt();
            cfg.presets.append(pr);
        }
        // The full sensor stands in when no preset is given, so an accepted camera has at least
        // one.
        if (cfg.presets.isEmpty())
            cfg.presets.append({cfg.width, cfg.height, 0, 0});
        const QJsonObject us = o.value("userSet").toObject();
        cfg.userSetWidth = us.value("Width").toInt();
        cfg.userSetHeight = us.value("Height").toInt();
        const QJsonObject ranges = o.value("ranges").toObject();
        for (auto it = ranges.begin(); it != ranges.end(); ++it) {
            const QJsonArray a = it.value().toArray();
            // A range is a two-element array, low then high, such as [10, 1000]. Entries of
            // another length are ignored, which leaves that feature unbounded in setFloat().
            if (a.size() == 2)
                cfg.ranges.insert(it.key(), {a[0].toDouble(), a[1].toDouble()});
        }
        const QJsonObject defaults = o.value("defaults").toObject();
        for (auto it = defaults.begin(); it != defaults.end(); ++it)
            if (it.value().isDouble())
                cfg.defaults.insert(it.key(), it.value().toDouble());
        if (cfg.width <= 0 || cfg.height <= 0 || cfg.maker.isEmpty())
            continue;
        // Comes after the configuration is filled because the start size is derived from it.
        c->powerOn();
        cameras_.push_back(std::move(c));
    }
    // Remembered so that enumerate() can tell when the simulation folder has changed.
    scannedDir_ = root;
}

void SimBus::rescan()
{
    QMutexLocker l(&mutex_);
    scanLocked();
}

void SimBus::reset()
{
    {
        // The callbacks go first, under their own mutex, so none runs for a handle that is about
        // to disappear.
        std::lock_guard<std::mutex> w(watchMutex_);
        watched_.clear();
    }
    QMutexLocker l(&mutex_);
    // Camera ids start again from 0 after this, but handle numbers go on counting, so an old
    // handle doesn't match a new one.
    cameras_.clear();
    handles_.clear();
    failures_.clear();
    journal_.clear();
    scannedDir_.clear();
}

// Ids are positions in cameras_. The caller must hold the mutex, and the pointer is good until the
// cameras are cleared.
SimBus::Camera* SimBus::cam(CamId id)
{
    if (id < 0 || id >= int(cameras_.size()))
        return nullptr;
    return cameras_[size_t(id)].get();
}

// Not a pure query: finding the camera gone also kills its handle. Plugged in means that
// camera.json exists and no file named "unplugged" lies beside it.
bool SimBus::presentLocked(Camera* c)
{
    if (!c)
        return false;
    const bool there = QFileInfo::exists(c->cfg.folder + "/camera.json") &&
                       !QFileInfo::exists(c->cfg.folder + "/unplugged");
    if (!there)
        noteUnplugLocked(c);
    return there;
}

void SimBus::noteUnplugLocked(Camera* c)
{
    // A lost camera drops its open handle and stops: after it comes back it must be reopened.
    if (c->openHandle) {
        auto it = handles_.find(c->openHandle);
        // The handle is marked dead, not removed, so close() still succeeds on it while live()
        // refuses it even after the camera returns.
        if (it != handles_.end())
            it->dead = true;
        c->openHandle = 0;
    }
    c->acquiring = false;
    c->pendingTriggers = 0;
}

// Entry check of the calls that take a handle. It rechecks the disk on each use, so a lost camera
// is noticed by the next call.
SimBus::Camera* SimBus::live(int handle)
{
    auto it = handles_.find(handle);
    if (it == handles_.end() || it->dead)
        return nullptr;
    Camera* c = cam(it->cam);
    if (!presentLocked(c))
        return nullptr;
    return c;
}

QVector<CamId> SimBus::enumerate(const QString& maker)
{
    QMutexLocker l(&mutex_);
    if (scannedDir_ != platform::simulatedCamerasDir() && !scannedDir_.isEmpty()) {
        // The camera folder changed (tests): start again from the new one.
        cameras_.clear();
        handles_.clear();
    }
    scanLocked();
    QVector<CamId> out;
    for (int i = 0; i < int(cameras_.size()); ++i) {
        Camera* c = cameras_[size_t(i)].get();
        // The maker must match exactly; configured makers were lowered when read. The disk is
        // checked last, for cameras of that maker alone.
        if (c->cfg.maker == maker && presentLocked(c))
            out.append(i);
    }
    return out;
}

// Returns a copy that can be used without the lock, or a default configuration for an unknown id.
CameraConfig SimBus::config(CamId id)
{
    QMutexLocker l(&mutex_);
    Camera* c = cam(id);
    return c ? c->cfg : CameraConfig();
}

namespace {
// Text that isn't an IPv4 address yields the fallback.
quint32 address(const QString& text, quint32 fallback = 0)
{
    bool ok = false;
    const quint32 v = QHostAddress(text).toIPv4Address(&ok);
    return ok ? v : fallback;
}
}  // namespace

// Works on a present network camera without opening it. The new address lives in memory;
// camera.json is not written.
bool SimBus::setAddress(CamId id, quint32 ip, quint32 mask, quint32 gateway)
{
    QMutexLocker l(&mutex_);
    Camera* c = cam(id);
    if (!c || !c->cfg.gige || !presentLocked(c))
        return false;
    c->cfg.ip = QHostAddress(ip).toString();
    c->cfg.mask = QHostAddress(mask).toString();
    c->cfg.gateway = QHostAddress(gateway).toString();
    return true;
}

quint32 SimBus::hostAddress(CamId id)
{
    QMutexLocker l(&mutex_);
    Camera* c = cam(id);
    if (!c || !c->cfg.gige)
        return 0;
    if (!c->cfg.hostIp.isEmpty())
        return address(c->cfg.hostIp);
    // Cabled to an interface of its own subnet.
    const quint32 ip = address(c->cfg.ip), mask = address(c->cfg.mask, 0xFFFFFF00u);
    // Picks the first host number of the camera's subnet, or the second if the camera has that one
    // itself. With a 24-bit mask, a camera ending in .20 gets a host ending in .1, and a camera
    // ending in .1 gets .2.
    const quint32 host = (ip & mask) | 1u;
    return host == ip ? (ip & mask) | 2u : host;
}

bool SimBus::reachable(CamId id)
{
    // Called before locking because it takes the same mutex.
    const quint32 host = hostAddress(id);
    QMutexLocker l(&mutex_);
    Camera* c = cam(id);
    // Without a configured host address the camera counts as correctly cabled, so being known is
    // enough.
    if (!c || !c->cfg.gige || c->cfg.hostIp.isEmpty())
        return c != nullptr;
    const quint32 mask = address(c->cfg.hostMask, 0xFFFFFF00u);
    const quint32 ip = address(c->cfg.ip);
    // Both ends must share a subnet under the host's mask and must not have the same address.
    return ip != host && (ip & mask) == (host & mask);
}

bool SimBus::present(CamId id)
{
    QMutexLocker l(&mutex_);
    return presentLocked(cam(id));
}

int SimBus::open(CamId id)
{
    QMutexLocker l(&mutex_);
    Camera* c = cam(id);
    // Opening is exclusive. The presence check comes first because it handles a null camera and
    // clears the handle of one that was lost.
    if (!presentLocked(c) || c->openHandle)
        return 0;
    const int h = nextHandle_++;
    handles_.insert(h, {id, false});
    c->openHandle = h;
    return h;
}

bool SimBus::close(int handle)
{
    // Must come before the main lock: the watcher holds its mutex while taking this one, so the
    // reverse order could deadlock.
    unwatch(handle);
    QMutexLocker l(&mutex_);
    auto it = handles_.find(handle);
    if (it == handles_.end())
        return false;
    Camera* c = cam(it->cam);
    // A dead handle may be closed after the camera was reopened under a new one. The comparison
    // keeps that newer handle and its acquisition untouched.
    if (c && c->openHandle == handle) {
        c->openHandle = 0;
        c->acquiring = false;
    }
    handles_.erase(it);
    return true;
}

CamId SimBus::cameraOf(int handle)
{
    QMutexLocker l(&mutex_);
    Camera* c = live(handle);
    return c ? handles_.value(handle).cam : -1;
}

bool SimBus::setInt(int handle, const QString& name, qint64 v)
{
    QMutexLocker l(&mutex_);
    Camera* c = live(handle);
    if (!c)
        return false;
    if (isSizeFeature(name)) {
        if (c->acquiring || name.endsWith(QLatin1String("Max")))
            return false;  // size features are locked while acquiring; maxima are read-only
        if (name == QLatin1String("Width")) {
            // Offset and size together must fit the sensor. With 1920 available and an offset of
            // 320, widths up to 1600 pass, so a caller lowers the offset before enlarging.
            if (v <= 0 || c->offX + v > c->widthMax())
                return false;
            c->width = v;
        } else if (name == QLatin1String("Height")) {
            if (v <= 0 || c->offY + v > c->heightMax())
                return false;
            c->height = v;
        } else if (name == QLatin1String("OffsetX")) {
            // At full width 0 is the one offset that fits, so the width has to shrink before the
            // region can move.
            if (v < 0 || v + c->width > c->widthMax())
                return false;
            c->offX = v;
        } else if (name == QLatin1String("OffsetY")) {
            if (v < 0 || v + c->height > c->heightMax())
                return false;
            c->offY = v;
        } else {
            if (v != 1 && v != 2 && v != 4)
                return false;
            if (name == QLatin1String("BinningHorizontal"))
                c->binH = v;
            else if (name == QLatin1String("BinningVertical"))
                c->binV = v;
            else if (name == QLatin1String("DecimationHorizontal"))
                c->decH = v;
            else
                c->decV = v;
            // The size follows the smaller sensor, as a camera's own firmware does.
            c->width = std::min(c->width, c->widthMax());
            // Uses the width just reduced, so the result can't go negative. On a 1920 sensor with
            // width 1600 and offset 320, binning 2 gives width 960 and offset 0. Going back to 1
            // doesn't restore the old size.
            c->offX = std::min(c->offX, c->widthMax() - c->width);
            c->height = std::min(c->height, c->heightMax());
            c->offY = std::min(c->offY, c->heightMax() - c->height);
        }
        c->rendered.clear();
        return true;
    }
    // Other names are stored as given, with no range check and even while acquiring.
    c->ints.insert(name, v);
    if (name == QLatin1String("OutputWidth") || name == QLatin1String("OutputHeight"))
        c->rendered.clear();
    return true;
}

// Size features come from the live geometry. Another name fails until setInt() has stored it,
// unlike getFloat(), which falls back to a value.
bool SimBus::getInt(int handle, const QString& name, qint64* v)
{
    QMutexLocker l(&mutex_);
    Camera* c = live(handle);
    if (!c || !v)
        return false;
    if (name == QLatin1String("Width"))
        *v = c->width;
    else if (name == QLatin1String("Height"))
        *v = c->height;
    else if (name == QLatin1String("OffsetX"))
        *v = c->offX;
    else if (name == QLatin1String("OffsetY"))
        *v = c->offY;
    else if (name == QLatin1String("WidthMax"))
        *v = c->widthMax();
    else if (name == QLatin1String("HeightMax"))
        *v = c->heightMax();
    else if (name == QLatin1String("BinningHorizontal"))
        *v = c->binH;
    else if (name == QLatin1String("BinningVertical"))
        *v = c->binV;
    else if (name == QLatin1String("DecimationHorizontal"))
        *v = c->decH;
    else if (name == QLatin1String("DecimationVertical"))
        *v = c->decV;
    else if (c->ints.contains(name))
        *v = c->ints.value(name);
    else
        return false;
    return true;
}

bool SimBus::setFloat(int handle, const QString& name, double v)
{
    QMutexLocker l(&mutex_);
    Camera* c = live(handle);
    if (!c)
        return false;
    const auto r = c->cfg.ranges.find(name);
    // A value computed in single precision from the range may lie a rounding step outside it.
    if (r != c->cfg.ranges.end()) {
        // The slack grows with the range: for 10 to 1000 it is 0.001, so 1000.0005 is accepted and
        // 1000.01 refused. An accepted value is stored as given, not clamped.
        const double slack = 1e-6 * std::max({1.0, std::abs(r->first), std::abs(r->second)});
        if (v < r->first - slack || v > r->second + slack)
            return false;
    }
    c->floats.insert(name, v);
    return true;
}

bool SimBus::getFloat(int handle, const QString& name, double* v)
{
    QMutexLocker l(&mutex_);
    Camera* c = live(handle);
    if (!c || !v)
        return false;
    // The value set last wins, then the factory default, then the low end of the range, then 0. An
    // unknown name is therefore no error.
    if (c->floats.contains(name))
        *v = c->floats.value(name);
    else if (c->cfg.defaults.contains(name))
        *v = c->cfg.defaults.value(name);
    else if (c->cfg.ranges.contains(name))
        *v = c->cfg.ranges.value(name).first;
    else
        *v = 0;
    return true;
}

bool SimBus::floatRange(int handle, const QString& name, double* mn, double* mx)
{
    QMutexLocker l(&mutex_);
    Camera* c = live(handle);
    if (!c)
        return false;
    // The 0 to 100 reported for a feature without a range is nominal; setFloat() doesn't enforce
    // it.
    const auto r = c->cfg.ranges.value(name, {0.0, 100.0});
    if (mn)
        *mn = r.first;
    if (mx)
        *mx = r.second;
    return true;
}

bool SimBus::setText(int handle, const QString& name, const QString& value)
{
    QMutexLocker l(&mutex_);
    Camera* c = live(handle);
    if (!c)
        return false;
    c->texts.insert(name, value);
    return true;
}

bool SimBus::getText(int handle, const QString& name, QString* value)
{
    QMutexLocker l(&mutex_);
    Camera* c = live(handle);
    if (!c || !value)
        return false;
    // Model and serial come from the configuration, even if setText() stored something under those
    // names.
    if (name == QLatin1String("DeviceModelName"))
        *value = c->cfg.model;
    else if (name == QLatin1String("DeviceSerialNumber"))
        *value = c->cfg.serial;
    else if (c->texts.contains(name))
        *value = c->texts.value(name);
    else
        return false;
    return true;
}

// Refused while acquiring because it resets the geometry. Texts, the trigger mode and integers
// without a range or default keep their values.
bool SimBus::loadDefaults(int handle)
{
    QMutexLocker l(&mutex_);
    Camera* c = live(handle);
    if (!c || c->acquiring)
        return false;
    c->powerOn();
    // With the stored values gone, getFloat() falls back to the configured defaults.
    c->floats.clear();
    // Integer image settings (those with a range or a factory value) go back too.
    for (auto it = c->ints.begin(); it != c->ints.end();)
        it = (c->cfg.ranges.contains(it.key()) || c->cfg.defaults.contains(it.key())) ? c->ints.erase(it) : std::next(it);
    return true;
}

int SimBus::openHandles()
{
    QMutexLocker l(&mutex_);
    // Includes dead handles that haven't been closed yet.
    return int(handles_.size());
}

bool SimBus::setAcquiring(int handle, bool on)
{
    QMutexLocker l(&mutex_);
    Camera* c = live(handle);
    if (!c)
        return false;
    // Starting makes the first frame due at once. Switching on again while running leaves the
    // schedule alone.
    if (on && !c->acquiring)
        c->nextDueNs = SteadyNs();
    c->acquiring = on;
    return true;
}

bool SimBus::acquiring(int handle)
{
    QMutexLocker l(&mutex_);
    Camera* c = live(handle);
    return c && c->acquiring;
}

bool SimBus::setTriggerMode(int handle, bool on)
{
    QMutexLocker l(&mutex_);
    Camera* c = live(handle);
    if (!c)
        return false;
    c->triggerMode = on;
    // Triggers left from before the switch must not produce frames in the new mode.
    c->pendingTriggers = 0;
    return true;
}

// Returns whether the serial is known, not whether a frame will follow: a camera that is stopped
// or free-running ignores the trigger.
bool SimBus::trigger(const QString& serial)
{
    QMutexLocker l(&mutex_);
    for (auto& c : cameras_)
        if (c->cfg.serial == serial) {
            if (c->acquiring && c->triggerMode)
                ++c->pendingTriggers;
            return true;
        }
    return false;
}

// Returns 0 when a frame is due, a positive wait in milliseconds, or -1 when none is expected. The
// -1 covers lost, stopped, frozen and untriggered cameras alike.
int SimBus::frameDue(int handle)
{
    QMutexLocker l(&mutex_);
    Camera* c = live(handle);
    if (!c || !c->acquiring)
        return -1;
    // A frozen camera stays connected and delivers nothing.
    if (QFileInfo::exists(c->cfg.folder + "/frozen"))
        return -1;
    if (c->triggerMode) {
        // A file named "trigger" works as a trigger from outside. Removing it is what claims it,
        // so one file gives one frame, and it stays in place while another trigger is pending.
        if (c->pendingTriggers == 0 && QFile::remove(c->cfg.folder + "/trigger"))
            ++c->pendingTriggers;
        return c->pendingTriggers > 0 ? 0 : -1;
    }
    const qint64 left = c->nextDueNs - SteadyNs();
    // Rounded up so that a frame isn't reported due too early: 2000001 ns left gives 3 ms.
    return left <= 0 ? 0 : int((left + 999999) / 1000000);
}

bool SimBus::renderLocked(Camera* c, PixelFormat format, Frame* frame)
{
    // The new frame's number decides which picture of the loop it shows.
    const quint64 seq = c->seq + 1;
    QString path = c->cfg.folder + "/live.png";
    if (!QFileInfo::exists(path)) {
        const QStringList files = imageFiles(c->cfg.folder);
        // With three pictures, frames 1, 2, 3 and 4 show files 0, 1, 2 and 0.
        path = files.isEmpty() ? QString() : c->cfg.folder + "/" + files[int((seq - 1) % quint64(files.size()))];
    }
    qint64 stamp = 0;
    if (!path.isEmpty()) {
        const QFileInfo fi(path);
        // Combines the modification time with the low bits of the size, so a file rewritten within
        // the same millisecond usually gets a new stamp and is decoded again.
        stamp = fi.lastModified().toMSecsSinceEpoch() * 1000 + (fi.size() & 0xFFF);
    }
    // An output size above 0 scales the delivered frame; the region cut from the sensor is still
    // set by Width and Height.
    const qint64 outW = c->ints.value(QStringLiteral("OutputWidth"), 0) > 0 ? c->ints.value("OutputWidth") : c->width;
    const qint64 outH = c->ints.value(QStringLiteral("OutputHeight"), 0) > 0 ? c->ints.value("OutputHeight") : c->height;
    // Holds what the cached pixels depend on. A new setting that changes the picture must be added
    // here, or stale frames are served.
    const QString key = QStringLiteral("%1|%2|%3,%4,%5,%6|%7,%8,%9,%10|%11x%12|%13")
                            .arg(path)
                            .arg(stamp)
                            .arg(c->width)
                            .arg(c->height)
                            .arg(c->offX)
                            .arg(c->offY)
                            .arg(c->binH)
                            .arg(c->binV)
                            .arg(c->decH)
                            .arg(c->decV)
                            .arg(outW)
                            .arg(outH)
                            .arg(int(format));
    auto hit = c->rendered.find(key);
    if (hit == c->rendered.end()) {
        // Picture fitted to the sensor.
        QImage fitted;
        if (!path.isEmpty()) {
            Camera::Source& s = c->sources[path];
            // Decodes again when the file changed or the last attempt failed. A failed image stays
            // null and the grey picture below takes its place.
            if (s.stamp != stamp || s.fitted.isNull()) {
                QImage img(path);
                if (!img.isNull()) {
                    img = img.convertToFormat(QImage::Format_RGB888);
                    if (img.width() != c->cfg.width || img.height() != c->cfg.height)
                        img = img.scaled(c->cfg.width, c->cfg.height, Qt::IgnoreAspectRatio, Qt::FastTransformation);
                }
                s.stamp = stamp;
                s.fitted = img;
            }
            fitted = s.fitted;
        }
        if (fitted.isNull()) {
            fitted = QImage(c->cfg.width, c->cfg.height, QImage::Format_RGB888);
            fitted.fill(QColor(128, 128, 128));
        }
        // Binning and decimation, then the region of the offsets and the size.
        const qint64 wm = c->widthMax(), hm = c->heightMax();
        if (wm != fitted.width() || hm != fitted.height())
            fitted = fitted.scaled(int(wm), int(hm), Qt::IgnoreAspectRatio, Qt::FastTransformation);
        // The limits in setInt() keep this region inside the reduced picture.
        QImage roi = fitted.copy(int(c->offX), int(c->offY), int(c->width), int(c->height));
        if (outW != roi.width() || outH != roi.height())
            roi = roi.scaled(int(outW), int(outH), Qt::IgnoreAspectRatio, Qt::FastTransformation);
        roi = roi.convertToFormat(QImage::Format_RGB888);
        Frame f;
        f.width = roi.width();
        f.height = roi.height();
        f.format = format;
        const int n = f.width * f.height;
        f.data.resize(format == PixelFormat::RGB24 ? n * 3 : n);
        unsigned char* out = reinterpret_cast<unsigned char*>(f.data.data());
        for (int y = 0; y < f.height; ++y) {
            // QImage pads its lines to 4 bytes, so 5 pixels take 16 bytes and not 15. Reading by
            // scan line skips the padding, which the packed output doesn't have.
            const unsigned char* line = roi.constScanLine(y);
            for (int x = 0; x < f.width; ++x) {
                const unsigned char* p = line + 3 * x;
                const int i = y * f.width + x;
                switch (format) {
                case PixelFormat::Mono8:
                    out[i] = GrayOf(p[0], p[1], p[2]);
                    break;
                case PixelFormat::RGB24:
                    std::memcpy(out + 3 * i, p, 3);
                    break;
                case PixelFormat::BayerRG8:
                    // The index picks the channel: even row and column give 0 (red), one of them
                    // odd gives 1 (green), both odd give 2 (blue).
                    out[i] = p[((y & 1) ? 1 : 0) + ((x & 1) ? 1 : 0)];  // R G / G B
                    break;
                }
            }
        }
        // Bounds the memory used: the whole cache is dropped once it holds more than 16 frames.
        if (c->rendered.size() > 16)
            c->rendered.clear();
        hit = c->rendered.insert(key, f);
    }
    *frame = *hit;
    c->seq = seq;
    frame->seq = seq;
    // Flips the lowest bit of up to 64 leading bytes on odd frames, so 100 becomes 101, and
    // neighbouring frames of one still picture differ. The cached frame is not altered.
    if (c->cfg.noise && !frame->data.isEmpty()) {
        unsigned char* p = reinterpret_cast<unsigned char*>(frame->data.data());
        const int n = std::min<int>(64, frame->data.size());
        for (int i = 0; i < n; ++i)
            p[i] = (unsigned char)(p[i] ^ (seq & 1));
    }
    if (stamp_.load() && frame->data.size() >= 8) {
        // Written after the noise so that the frame number in the first 8 bytes stays intact. It
        // uses the machine's byte order.
        std::memcpy(frame->data.data(), &seq, 8);
        if (c->served.size() > 4096)
            c->served.clear();
        c->served.insert(seq, SteadyNs());
    }
    return true;
}

// Doesn't check that a frame is due or that the camera is acquiring, so callers ask frameDue()
// first.
bool SimBus::render(int handle, PixelFormat format, Frame* frame)
{
    QMutexLocker l(&mutex_);
    Camera* c = live(handle);
    if (!c || !frame)
        return false;
    if (!c->triggerMode) {
        const qint64 period = qint64(1e9 / c->frameRate());
        const qint64 now = SteadyNs();
        // Adding the period to the due time keeps the average rate despite small delays. At 10
        // fps, a frame due at 1000 ms and taken at 1030 makes the next due at 1100; taken at 1250,
        // it restarts at 1350 instead of sending a burst.
        c->nextDueNs = (now - c->nextDueNs > period) ? now + period : c->nextDueNs + period;
    } else if (c->pendingTriggers > 0) {
        --c->pendingTriggers;
    }
    return renderLocked(c, format, frame);
}

// Polls without holding the mutex between steps, so other threads can trigger, stop or close the
// camera meanwhile.
bool SimBus::grab(int handle, PixelFormat format, int timeoutMs, Frame* frame)
{
    const qint64 deadline = SteadyNs() + qint64(timeoutMs) * 1000000;
    for (;;) {
        const int due = frameDue(handle);
        if (due == 0)
            return render(handle, format, frame);
        // A lost handle ends the wait at once, while a frozen or untriggered camera is waited for
        // until the timeout.
        if (due < 0 && !alive(handle))
            return false;
        const qint64 left = (deadline - SteadyNs()) / 1000000;
        // Tested after the due check, so a frame that is ready is delivered even with a timeout of
        // 0.
        if (left <= 0)
            return false;
        // Sleeps at least 1 ms and at most 10. A frame due in 40 ms with 200 left sleeps 10, and
        // nothing expected with 6 left sleeps 6.
        QThread::msleep(unsigned(std::max(1, std::min<int>(due < 0 ? 10 : due, int(std::min<qint64>(left, 10))))));
    }
}

void SimBus::setStampFrames(bool on) { stamp_.store(on); }

// Returns 0 for an unknown camera or a frame that wasn't stamped or has been dropped from the
// record.
qint64 SimBus::servedAt(CamId id, quint64 seq)
{
    QMutexLocker l(&mutex_);
    Camera* c = cam(id);
    return c ? c->served.value(seq, 0) : 0;
}

void SimBus::failNext(const QString& function, int code, int count)
{
    QMutexLocker l(&mutex_);
    // A new request replaces an earlier one for the same function.
    failures_.insert(function, {code, count});
}

int SimBus::failure(const QString& function)
{
    QMutexLocker l(&mutex_);
    auto it = failures_.find(function);
    if (it == failures_.end())
        return 0;
    const int code = it->first;
    // With a count of 2, two calls get the code and the third gets 0. A count of 0 or less still
    // fails once.
    if (--it->second <= 0)
        failures_.erase(it);
    return code;
}

void SimBus::journal(CamId id, const QString& entry)
{
    QMutexLocker l(&mutex_);
    Camera* c = cam(id);
    // A known camera without a serial is written as "?", and an id that matches no camera as "-".
    const QString who = c ? (c->cfg.serial.isEmpty() ? QStringLiteral("?") : c->cfg.serial) : QStringLiteral("-");
    journal_.append(who + ' ' + entry);
    // Drops the oldest line so that a long run can't grow the journal without limit.
    if (journal_.size() > 100000)
        journal_.removeFirst();
}

QStringList SimBus::journal()
{
    QMutexLocker l(&mutex_);
    return journal_;
}

QStringList SimBus::journalFor(const QString& serial)
{
    QMutexLocker l(&mutex_);
    QStringList out;
    // The space belongs to the prefix so that serial 12 doesn't pick up the lines of 123.
    const QString prefix = serial + ' ';
    for (const QString& line : journal_)
        if (line.startsWith(prefix))
            out.append(line.mid(prefix.size()));
    return out;
}

void SimBus::clearJournal()
{
    QMutexLocker l(&mutex_);
    journal_.clear();
}

// Sets or replaces the callback of a handle. The first call starts the watcher thread, which then
// runs until the bus is destroyed.
void SimBus::watch(int handle, LossCallback onChange)
{
    std::lock_guard<std::mutex> w(watchMutex_);
    watched_.insert(handle, std::move(onChange));
    if (!watcher_.joinable())
        watcher_ = std::thread([this] { watchLoop(); });
}

// Must not be called from inside a callback, nor may close() or watch(): the watcher holds this
// mutex there and it is not recursive.
void SimBus::unwatch(int handle)
{
    // Waits for a callback in flight: after this returns no callback of the handle runs.
    std::lock_guard<std::mutex> w(watchMutex_);
    watched_.remove(handle);
}

void SimBus::watchLoop()
{
    QHash<int, bool> last;
    std::unique_lock<std::mutex> w(watchMutex_);
    while (!watchStop_) {
        for (auto it = watched_.begin(); it != watched_.end(); ++it) {
            bool there = false;
            {
                // The main lock is released before the callback runs, so a callback may call bus
                // functions that need it.
                QMutexLocker l(&mutex_);
                auto h = handles_.find(it.key());
                there = h != handles_.end() && presentLocked(cam(h->cam));
            }
            // A new handle counts as present before its first check, so a camera lost before that
            // round is still reported. Later calls come on changes alone, including the camera's
            // return, though its old handle stays dead.
            const bool before = last.value(it.key(), true);
            last.insert(it.key(), there);
            if (there != before && it.value())
                it.value()(there);  // under watchMutex_, so unwatch() waits for it
        }
        // Forgets handles that are no longer watched.
        for (auto it = last.begin(); it != last.end();)
            it = watched_.contains(it.key()) ? std::next(it) : last.erase(it);
        // Waiting releases the mutex, which is when watch() and unwatch() get their turn. A change
        // is noticed after about 100 ms.
        watchWake_.wait_for(w, std::chrono::milliseconds(100));
    }
}

}  // namespace simcam
