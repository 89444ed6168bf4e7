/*
 * Hands pictures to a client process through System V shared memory, one I420 segment and one
 * semaphore per slot 0 to 7. CNT_AddUseMemory creates both and lists their ids in a JSON
 * description, which CNT_SendMemoryInfo queues once; no picture is copied before that. FrameTick
 * (camera views or a grab of the window) and CNT_UpdateMemory then pass their pixels to CopyShare,
 * which converts them and copies the result under the semaphore. CNT_FreeShareMemory takes the
 * kernel objects down again.
 */
#include "network/cnt_share.h"

#include "core/globals.h"
#include "core/mojuwizard.h"
#include "core/wizardpara.h"
#include "network/cnt_json.h"
#include "network/cnt_net.h"
#include "platform/clock.h"
#include "support/imagegeometry.h"

#include <QDir>
#include <QFile>
#include <QFont>
#include <QImage>
#include <QPainter>

#include <glog/logging.h>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <unistd.h>

namespace {

// The fourth argument of semctl, which on Linux the calling program has to define itself.
union SemArg {
    int val;
    semid_ds* buf;
    unsigned short* array;
};

// Read and write for the owner alone, so an ordinary client process must run under the same user
// to open the segments and semaphores.
constexpr int kMode = 0600;

}  // namespace

// ---- Semaphore

CNT_Semaphore::CNT_Semaphore(int key) : key(key) {}

// Opens or creates the set and marks semaphore 0 as free, also when the set already existed. semid
// is stored only after all of that worked, so after a failure the other methods still see the
// earlier value.
int CNT_Semaphore::create_sem(int nsems)
{
    const int id = ::semget(key_t(key), nsems, IPC_CREAT | kMode);
    if (id < 0)
        return id;
    // A set left by an earlier start keeps its id; it is made private like a new one.
    semid_ds ds{};
    SemArg arg{};
    arg.buf = &ds;
    // The mode is changed only on a set this user owns, and only the nine permission bits are
    // compared.
    if (::semctl(id, 0, IPC_STAT, arg) == 0 && ds.sem_perm.uid == ::geteuid() && (ds.sem_perm.mode & 0777) != kMode) {
        ds.sem_perm.mode = kMode;
        ::semctl(id, 0, IPC_SET, arg);
    }
    arg.val = 1;
    if (::semctl(id, 0, SETVAL, arg) < 0)
        return -1;
    semid = id;
    return id;
}

// Zero semaphores and no IPC_CREAT make this a pure lookup: it finds an existing set but creates
// none, and a miss leaves semid as it was.
int CNT_Semaphore::get_sem()
{
    const int id = ::semget(key_t(key), 0, 0);
    if (id >= 0)
        semid = id;
    return id;
}

// False means the semaphore was not taken, whether by timeout, an interrupting signal or a missing
// set; the caller must then not call V_sem.
bool CNT_Semaphore::P_sem(int timeoutMs)
{
    if (semid < 0)
        return false;
    // SEM_UNDO lets the kernel give the semaphore back if this process ends while holding it.
    sembuf op{0, -1, SEM_UNDO};
    // Splits the milliseconds: 1500 becomes 1 s and 500000000 ns.
    timespec ts{timeoutMs / 1000, long(timeoutMs % 1000) * 1000000L};
    return ::semtimedop(semid, &op, 1, &ts) == 0;
}

void CNT_Semaphore::V_sem()
{
    if (semid < 0)
        return;
    // Needs the same flag as P_sem: the two adjustments cancel out, otherwise the kernel would
    // raise the value once more for each past P_sem when the process ends.
    sembuf op{0, 1, SEM_UNDO};
    ::semop(semid, &op, 1);
}

void CNT_Semaphore::retInitPV()
{
    if (semid < 0)
        return;
    // Set, not raised: a client that went away holding it leaves it free again, and one that did
    // not cannot push it above 1 (which would let two writers in).
    SemArg arg{};
    arg.val = 1;
    ::semctl(semid, 0, SETVAL, arg);
}

void CNT_Semaphore::Remove()
{
    if (semid < 0)
        return;
    ::semctl(semid, 0, IPC_RMID);
    semid = -1;
}

int CNT_Semaphore::Value() const { return semid < 0 ? -1 : ::semctl(semid, 0, GETVAL); }

// ---- Helpers

namespace cntshare {

// Joins prefix and id as digits, so 100 and 3 give 1003. ftok uses just the low 8 bits of that
// number; for ids 0 to 7 prefix 100 yields 232 to 239 and prefix 200 yields 208 to 215, so the
// keys stay apart. Check this again before changing a prefix or the id range. The path must exist,
// or ftok returns -1.
int Key(const QString& path, int prefix, int id)
{
    return int(::ftok(QFile::encodeName(path).constData(), QStringLiteral("%1%2").arg(prefix).arg(id).toInt()));
}

int Fps(int setting)
{
    static const int fps[] = {5, 10, 15, 20, 25};
    // Out-of-range settings go to the nearest end: -1 gives 5, 2 gives 15, 9 gives 25.
    return fps[qBound(0, setting, 4)];
}

// Returns a segment of at least `size` bytes, or -1. An existing larger one is taken as it is,
// since shmget reports EINVAL only when the existing one is too small.
int GetSegment(int key, int size)
{
    int id = ::shmget(key_t(key), size_t(size), IPC_CREAT | kMode);
    if (id < 0 && errno == EINVAL) {
        // A smaller segment of an earlier start under the same key: made again when nobody uses it.
        const int old = ::shmget(key_t(key), 0, 0);
        shmid_ds ds{};
        if (old >= 0 && ::shmctl(old, IPC_STAT, &ds) == 0 && ds.shm_nattch == 0 && ds.shm_perm.uid == ::geteuid()) {
            ::shmctl(old, IPC_RMID, nullptr);
            id = ::shmget(key_t(key), size_t(size), IPC_CREAT | kMode);
        }
    }
    if (id < 0) {
        LOG(WARNING) << "CNT: shared picture segment (" << size << " bytes) not made: " << std::strerror(errno);
        return -1;
    }
    shmid_ds ds{};
    if (::shmctl(id, IPC_STAT, &ds) == 0 && ds.shm_perm.uid == ::geteuid() && (ds.shm_perm.mode & 0777) != kMode) {
        ds.shm_perm.mode = kMode;
        ::shmctl(id, IPC_SET, &ds);
    }
    return id;
}

void ToI420(const void* bgra, int width, int height, int stride, QByteArray* out)
{
    // A full brightness plane followed by two quarter-size colour planes: 640 x 480 needs 307200 +
    // 2 x 76800 = 460800 bytes. Width and height must be even.
    const qsizetype size = qsizetype(width) * height * 3 / 2;
    if (out->size() != size)
        out->resize(size);
    const cv::Mat in(height, width, CV_8UC4, const_cast<void*>(bgra), size_t(stride));
    // Wraps the output bytes with exactly the size and type cvtColor produces, so it writes
    // straight into them instead of allocating a matrix of its own.
    cv::Mat yuv(height * 3 / 2, width, CV_8UC1, out->data());
    cv::cvtColor(in, yuv, cv::COLOR_BGRA2YUV_I420);
}

}  // namespace cntshare

// ---- The link's shares

QString CNT_Net::IpcPath()
{
    const QString path = qEnvironmentVariable("CLEARMOULD_IPC_PATH");
    return path.isEmpty() ? QStringLiteral("/tmp") : path;
}

void CNT_Net::CNT_AddUseMemory(int id, int width, int height, void* src)
{
    if (id < 0 || id > 7 || width < 2 || height < 2)
        return;
    VideoShareInfo share;
    share.cameraid = id;
    // Taken from the untrimmed width, because the source rows keep their full length: width 641
    // gives a stride of 2564 but a shared width of 640.
    share.stride = width * 4;
    // I420 needs even sizes: an odd last column or row is left out.
    share.width = width & ~1;
    share.height = height & ~1;
    share.size = share.width * share.height * 3 / 2;
    const QString path = IpcPath();
    share.shmid = cntshare::GetSegment(cntshare::Key(path, 100, id), share.size);
    if (share.shmid >= 0) {
        void* addr = ::shmat(share.shmid, nullptr, 0);
        if (addr == reinterpret_cast<void*>(-1))
            share.shmid = -1;
        else
            share.shmaddr = addr;
    }
    share.semaphore = new CNT_Semaphore(cntshare::Key(path, 200, id));
    share.semid = share.semaphore->create_sem(1);
    share.fps = cntshare::Fps(gpWPara ? gpWPara->cntNetFps : 0);

    // Only this process's mapping and the wrapper object go; the kernel objects stay, because the
    // new registration uses the same keys and may have received the same ids.
    const auto old = videoShares.find(id);
    if (old != videoShares.end()) {
        if (old->shmaddr)
            ::shmdt(old->shmaddr);
        delete old->semaphore;
    }
    videoShares[id] = share;
    // The saved pixels belong to the previous buffer and must not be restored into the new one.
    stampBands[id] = StampBand();

    if (!memoryInfo) {
        memoryInfo = cJSON_CreateObject();
        memoryInfoList = cJSON_AddArrayToObject(memoryInfo, "memoryinfo");
    }
    cJSON* entry = cJSON_CreateObject();
    const auto num = [entry](const char* key, long v) { ccJSON_AddItemToObject(entry, key, v); };
    num("shmid", share.shmid);
    num("semid", share.semid);
    num("cameraid", share.cameraid);
    num("size", share.size);
    num("width", share.width);
    num("height", share.height);
    num("fps", share.fps);
    // Registering an id again replaces its descriptor instead of listing it twice.
    int index = 0;
    const cJSON* item = nullptr;
    bool replaced = false;
    cJSON_ArrayForEach(item, memoryInfoList)
    {
        const cJSON* cam = cJSON_GetObjectItemCaseSensitive(item, "cameraid");
        if (cJSON_IsNumber(cam) && int(cam->valuedouble) == id) {
            // The replaced item is freed here and the array takes over `entry`, so the loop has to
            // stop before it reads `item` again.
            cJSON_ReplaceItemInArray(memoryInfoList, index, entry);
            replaced = true;
            break;
        }
        ++index;
    }
    if (!replaced)
        cJSON_AddItemToArray(memoryInfoList, entry);
    memoryInfoAdded = true;
    // Just the pointer is kept, and later ticks read and stamp through it, so the buffer must
    // outlive this registration.
    if (share.shmid >= 0 && src)
        imageSources[id] = src;
    else
        imageSources.remove(id);
}

void CNT_Net::CNT_FirstInit()
{
    if (gpWPara && gpWPara->cntNetVideoType == VIDEO_SCREEN)
        CNT_AddUseMemory(0, gShowW, gShowH, nullptr);
    // The name check keeps a second call from starting a second timer.
    if (!videoShares.isEmpty() && !timers.values().contains(QStringLiteral("send_timer")))
        timers.insert(startTimer(timings.tickMs), QStringLiteral("send_timer"));
}

void CNT_Net::CNT_SendMemoryInfo()
{
    if (!SwitchOn(SESSION_MEMORY_INFO) || memoryInfoSent || !memoryInfoAdded)
        return;
    LOG(INFO) << "send shared memory info";
    Queue(SESSION_MEMORY_INFO, cntjson::Print(memoryInfo));
    memoryInfoSent = true;
}

void CNT_Net::CNT_UpdateMemory(int id, void* src)
{
    if (!clientAlive || !memoryInfoSent)
        return;
    const auto it = videoShares.constFind(id);
    if (it == videoShares.constEnd() || it->shmid < 0 || it->semid < 0 || !it->shmaddr)
        return;
    // A picture passed in takes precedence over the registered one, but must have the stride that
    // was registered.
    if (!src)
        src = imageSources.value(id, nullptr);
    if (!src)
        return;
    CopyShare(*it, static_cast<const uchar*>(src), it->stride);
}

void CNT_Net::CopyShare(const VideoShareInfo& share, const uchar* src, int stride)
{
    // One scratch buffer per slot, so the parallel conversions in FrameTick do not write into each
    // other's. Converting before P_sem keeps the semaphore held for the memcpy alone.
    QByteArray& frame = frameScratch[share.cameraid & 7];
    try {
        cntshare::ToI420(src, share.width, share.height, stride, &frame);
    } catch (const cv::Exception& e) {
        LOG(WARNING) << "CNT: shared picture " << share.cameraid << " not converted: " << e.what();
        return;
    }
    if (!share.semaphore->P_sem(timings.semWaitMs)) {
        // The client holds the picture: this frame is skipped, the GUI thread does not wait.
        if (picturesSkipped.fetch_add(1) % 100 == 0)
            LOG(WARNING) << "CNT: shared picture " << share.cameraid << " busy, frame skipped ("
                         << picturesSkipped.load() << " so far)";
        return;
    }
    std::memcpy(share.shmaddr, frame.constData(), size_t(share.size));
    share.semaphore->V_sem();
    picturesCopied.fetch_add(1);
}

void CNT_Net::StampView(int id, uchar* buffer, const VideoShareInfo& share, const QString& stamp, const QFont& font)
{
    const int top = qMax(0, share.height - 100);
    uchar* band = buffer + qsizetype(top) * share.stride;
    const qsizetype bandBytes = qsizetype(share.height - top) * share.stride;
    StampBand& kept = stampBands[id & 7];
    // An unchanged band still shows the last stamp; the original pixels go back first, or the new
    // time would be drawn over the old one.
    if (kept.stamped.size() == bandBytes && std::memcmp(band, kept.stamped.constData(), size_t(bandBytes)) == 0)
        std::memcpy(band, kept.original.constData(), size_t(bandBytes));  // the view left it as we did
    else
        kept.original = QByteArray(reinterpret_cast<const char*>(band), bandBytes);
    // Wraps the view's buffer without copying, so the painter draws directly into it.
    QImage image(buffer, share.width, share.height, share.stride, QImage::Format_RGB32);
    {
        QPainter painter(&image);
        painter.setPen(Qt::green);
        painter.setFont(font);
        painter.drawText(QRect(0, share.height - 100, share.width, 100), Qt::AlignRight | Qt::AlignVCenter, stamp);
    }
    kept.stamped = QByteArray(reinterpret_cast<const char*>(band), bandBytes);
}

void CNT_Net::FrameTick()
{
    if (!gpWPara || gpWPara->cntNetVideoType == VIDEO_NONE || !gpWPara->cntNet || !clientAlive ||
        qstrcmp(gpWPara->cntNetUseName, "null") == 0)
        return;
    if (gpWPara->cntNetVideoType == VIDEO_CAMERA) {
        if (!memoryInfoSent)
            return;
        const QString stamp = platform::now().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss "));
        QFont font(QStringLiteral("wqy-microhei"));
        font.setPixelSize(50);
        struct Job {
            VideoShareInfo share;
            const uchar* src;
        };
        QVector<Job> jobs;
        for (auto it = videoShares.constBegin(); it != videoShares.constEnd(); ++it) {
            void* src = imageSources.value(it.key(), nullptr);
            if (!src || it->shmid < 0 || it->semid < 0 || !it->shmaddr)
                continue;
            // The time stamp goes into the view's own display buffer (so the panel shows it too).
            StampView(it.key(), static_cast<uchar*>(src), *it, stamp, font);
            jobs.append({*it, static_cast<const uchar*>(src)});
        }
        // The shares are converted side by side; the GUI thread waits for them (the views' buffers
        // are written only on this thread, so nothing changes them meanwhile).
        cv::parallel_for_(cv::Range(0, int(jobs.size())), [&](const cv::Range& r) {
            // Each job is a different slot, with its own segment, semaphore and scratch buffer.
            for (int i = r.start; i < r.end; ++i)
                CopyShare(jobs[i].share, jobs[i].src, jobs[i].share.stride);
        });
    } else if (gpWPara->cntNetVideoType == VIDEO_SCREEN && gpWin) {
        const auto it = videoShares.constFind(0);
        if (it == videoShares.constEnd() || !clientAlive || !memoryInfoSent || it->shmid < 0 || !it->shmaddr)
            return;
        const QImage screen = gpWin->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // A grab of another size (a device pixel ratio, a resized window) is copied only when it
        // covers the share.
        if (screen.width() < it->width || screen.height() < it->height)
            return;
        // Uses the grab's own row length; of a larger grab the top left part is shared.
        CopyShare(*it, screen.constBits(), int(screen.bytesPerLine()));
    }
}

void CNT_Net::CNT_FreeShareMemory()
{
    for (auto it = videoShares.begin(); it != videoShares.end(); ++it) {
        if (it->shmaddr)
            ::shmdt(it->shmaddr);
        // A removed segment lives on until the last process detaches, so a client's mapping stays
        // valid; the semaphore set disappears at once.
        if (it->shmid >= 0)
            ::shmctl(it->shmid, IPC_RMID, nullptr);
        if (it->semaphore) {
            it->semaphore->Remove();
            delete it->semaphore;
        }
    }
    videoShares.clear();
    imageSources.clear();
}
