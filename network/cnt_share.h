#pragma once
// Live pictures for the network client: each shared picture is a System V shared memory segment
// holding one frame in planar YUV 4:2:0 (I420), guarded by one System V semaphore. Both are made
// with mode 0600: the client runs as the station's own user.
#include <QByteArray>
#include <QString>

// One System V semaphore set with one semaphore, used as a lock between the station, which writes
// the picture, and the client, which reads it.
class CNT_Semaphore {
public:
    explicit CNT_Semaphore(int key);
    // Creates the set or opens the existing one, and sets its semaphore to 1; returns the id or the
    // negative result.
    int create_sem(int nsems);
    // Opens an existing set; returns the id or the negative result.
    int get_sem();
    // Takes the semaphore, waiting at most `timeoutMs`; false when it was not taken (a client that
    // holds it must never stall the station's GUI thread).
    bool P_sem(int timeoutMs = 5);
    void V_sem();
    // Back to free (1) after a client went away, whatever it left behind.
    void retInitPV();
    // Removes the set.
    void Remove();
    int Value() const;

    int key = 0;
    int semid = -1;
};

struct VideoShareInfo {
    int cameraid = 0;
    int width = 0;
    int height = 0;
    int size = 0;  // width x height x 3 / 2
    int shmid = -1;
    int semid = -1;
    void* shmaddr = nullptr;
    CNT_Semaphore* semaphore = nullptr;
    int fps = 5;
    int stride = 0;  // bytes per row of the registered buffer (the width may have been made even)
};

namespace cntshare {

// The System V key of `id` for the number "<prefix><id>" ("100" segments, "200" semaphores), made
// with ftok on `path`.
int Key(const QString& path, int prefix, int id);
// Reported frames per second of the frame-rate setting 0..4 (outside: the nearest end).
int Fps(int setting);
// Gets or makes the segment of `size` bytes with mode 0600. A leftover segment of an earlier start
// that is too small, unattached and ours is removed and made again. -1 on failure.
int GetSegment(int key, int size);
// BGRA (B, G, R, A bytes) of width x height pixels, `stride` bytes a row, to I420 in `out` (width
// and height even).
void ToI420(const void* bgra, int width, int height, int stride, QByteArray* out);

}  // namespace cntshare
