#pragma once
// The serial line to the IO board and its polling thread. Every 5 ms the thread asks the board
// for its inputs, publishes them in gDataIn, compares the board's echo of its outputs with the
// output word gDataOut the station wants, and sends that word again while the two differ. The
// rest of the station sees the board only through these two words (ControlPort reads and writes
// them), and only the polling thread touches the port once it has been opened.
//
// The thread also watches the link: a port that is not open, a board that stops answering, an
// output word the board does not echo for a bounded time, or replies that come late (the newest
// one answers a request older than that same bound) is an IO link fault. While it stands the
// station cannot know what the machine sees, so no verdict may release an interlock.
#include "run/ioboardframe.h"

#include <QThread>

#include <atomic>

class QIODevice;
class Posix_QextSerialPort;

// Input word: bits 0..9 are the ten input lines as last reported by the board (1 = active).
extern int gDataIn;
// Output word: bits 0..8 are the nine output lines the station wants.
extern int gDataOut;
// The IO board's serial port, made by ComInit.
extern Posix_QextSerialPort* gpCom;

// Opens the IO board's port (the device for gisCOM), 115200 baud, 8 data bits, no parity, 1 stop
// bit, no flow control, raw, non-blocking, polled. Returns whether it opened; the polling thread
// reports a port that did not and keeps trying to open it. gpCom then names the new port; an
// earlier one is left to its owner.
bool ComInit();
// Sends one command frame (type, the low 16 bits of value) to the IO board's port. Returns the
// bytes written; a line that cannot take the frame at once drops it.
int ComSend(int type, int value);
// The same on any open port.
int ComSendTo(QIODevice* port, int type, int value);

// State of the link as the polling thread sees it.
enum {
    IO_LINK_OK = 0,        // the board answers and echoes the output word
    IO_LINK_NOT_OPEN = 1,  // fault: the serial port is not open (no device, open failed, line lost)
    IO_LINK_SILENT = 2,    // fault: no valid input reply for the fault time
    IO_LINK_NO_ECHO = 3,   // fault: the board has not echoed the output word for the fault time
    IO_LINK_STARTING = 4,  // port open, the board has not yet confirmed the outputs (not a fault)
    IO_LINK_LATE = 5,      // fault: the board answers, but its replies are older than the fault time
};

class IOThread : public QThread {
    Q_OBJECT
public:
    explicit IOThread(QObject* parent = nullptr);
    // Stops the loop and waits for it (the station never destroys its thread; tests do).
    ~IOThread() override;

    // The port the passes use; null (the default) means gpCom.
    void SetPort(QIODevice* port) { port_ = port; }
    // How long silence or an unechoed output word may last, and how old the newest reply may be,
    // before it is a fault (default 100 ms).
    void SetFaultTimeMs(int ms) { faultTimeMs_ = ms; }

    // One polling pass at steady time nowMs (milliseconds); run() repeats it every 5 ms.
    void Pass(qint64 nowMs);

    // The link state (IO_LINK_*), readable from any thread.
    int LinkState() const { return state_.load(); }

    // Counters, readable from any thread.
    quint64 Passes() const { return passes_.load(); }
    quint64 RepliesSeen() const { return replies_.load(); }
    quint64 BytesDropped() const { return dropped_.load(); }
    quint64 Resends() const { return resends_.load(); }

    // Milliseconds of a steady clock, the time base of Pass.
    static qint64 SteadyMs();

signals:
    // Emitted from the polling thread whenever LinkState() changes.
    void LinkStateChanged(int state);

protected:
    void run() override;

private:
    QIODevice* Port() const;
    // True when the port is open, reopening the IO board's port at most once a second.
    bool EnsureOpen(QIODevice* port, qint64 nowMs);
    void SetState(int state);
    void Send(QIODevice* port, int type, int value);
    // Reply ages: a reply answers the oldest poll still unanswered (the board answers in order);
    // it arrived after the previous read found it missing, so its age is at least the time from
    // its poll to that read (the thread's own delays do not count). The requests of types 3 and 4
    // (once per series) are answered by replies of their own type and so are timed exactly; their
    // replies also drop the polls whose replies were lost, which would make later replies look
    // older than they are.
    void NotePollSent(int type, qint64 nowMs);
    void NoteReply(int type);
    bool RepliesLate(qint64 nowMs) const;

    QIODevice* port_ = nullptr;
    int faultTimeMs_ = 100;

    // Belongs to the polling thread alone.
    IoReplyScanner rx_;                 // receive buffer and its count
    unsigned char chunk_[IO_BUFFER_LEN];  // read chunk
    int sCT = 0;                        // pass counter, 1..210
    qint64 lastOpenTryMs_ = -1;
    qint64 lastReplyMs_ = 0;            // time of the last valid input reply (or of the open)
    int passesWithoutReply_ = 0;
    qint64 mismatchSinceMs_ = -1;       // first reply of the current echo mismatch, -1: none
    int mismatchReplies_ = 0;
    bool wasOpen_ = false;
    qint64 lastReadMs_ = -1;            // time of the previous pass's read
    static constexpr int kPollRing = 1024;
    qint64 pollSent_[kPollRing] = {};   // send times of the type-2 polls not yet answered
    int pollHead_ = 0;
    int pollCount_ = 0;
    qint64 markerSent_[2] = {-1, -1};   // send time of the pending type-3 and type-4 request, -1: none
    qint64 markerAgeMs_ = 0;            // age of the last answered (or overdue) request of type 3 or 4
    int lateReplies_ = 0;               // type-2 replies in a row older than the fault time
    // After a silence: requests of type 3 that must still come back within the fault time, one
    // after the other, before the link is confirmed again; whether the next one is to be sent.
    int probesLeft_ = 0;
    bool probeDue_ = false;

    std::atomic<int> state_{IO_LINK_STARTING};
    std::atomic<quint64> passes_{0};
    std::atomic<quint64> replies_{0};
    std::atomic<quint64> dropped_{0};
    std::atomic<quint64> resends_{0};
};
