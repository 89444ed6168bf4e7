#pragma once
// The serial IO board and the moulding machine behind it, on a pseudo-terminal. The station opens
// the terminal's slave side as its serial port; the simulator sits on the master side, answers
// the station's commands as the board does, drives the inputs as a moulding machine would (it
// opens the mould, raises the trigger inputs, and ejects or closes only when the station's
// outputs allow it), logs every frame and machine action with a time stamp, and injects faults
// on request. Plain C++ and POSIX, no Qt, so it runs as its own program or inside a test.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

struct IoBoardSimOptions {
    bool machine = true;     // play the moulding machine
    int closedMs = 1500;     // mould closed: injection and cooling
    int openMs = 300;        // opening stroke until the mould-open end (input 0)
    int ejectMs = 300;       // ejector stroke until the ejector-back end (inputs 2 and 3)
    int settleMs = 200;      // after a trigger input rises, time the station has to raise its interlock
    int closeMask = 0x009;   // outputs that hold the mould open (clamp interlock, output 4)
    int ejectMask = 0x002;   // outputs that hold the ejector (ejector interlock)
    int activeLow = 0;       // outputs wired inverted (active at level 0)
    int powerUpOutputs = 0;  // outputs the board drives before the first set command
    int replyDelayMs = 0;    // latency of every reply
    int cycles = 0;          // stop after this many machine cycles (0: never)
    bool stay = false;       // keep serving when the station closes the line
};

class IoBoardSim {
public:
    explicit IoBoardSim(const IoBoardSimOptions& options);
    ~IoBoardSim();
    IoBoardSim(const IoBoardSim&) = delete;
    IoBoardSim& operator=(const IoBoardSim&) = delete;

    // Opens the pseudo-terminal (raw, both directions). False with *error set on failure.
    bool Open(std::string* error);
    const std::string& SlavePath() const { return slavePath_; }

    // Log sinks: `frames` false leaves out the frames and keeps machine actions and faults.
    void AddLog(FILE* file, bool frames);
    // Commands are also read, one per line, from this descriptor (stdin) or this growing file.
    void SetCommandFd(int fd) { commandFd_ = fd; }
    void SetControlFile(const std::string& path) { controlPath_ = path; }
    // Where "status" answers go (default stdout).
    void SetStatusOut(FILE* file) { statusOut_ = file; }

    // Runs until Stop(), "quit", a signal handled by the caller calling Stop(), the station closing
    // the line (unless options.stay), the cycle limit, or `seconds` (0: no limit). Returns why.
    std::string Run(double seconds);
    // Thread- and signal-safe.
    void Stop();
    // Queues one command line (any thread); it runs in the loop.
    void Command(const std::string& line);

    // Live values, any thread.
    int Inputs() const { return inputs_.load(); }
    void SetInputs(int word) { inputs_.store(word & 0x3FF); Wake(); }
    int Outputs() const { return outputs_.load(); }
    uint64_t CommandsSeen(int type) const { return type >= 1 && type <= 4 ? seen_[type].load() : 0; }
    uint64_t MachineCycles() const { return cycles_.load(); }

    // Called in the loop for every whole command received (type, value, monotonic ns).
    std::function<void(int type, int value, int64_t ns)> onCommand;

    static int64_t NowNs();

    // Runs one command line now (in the loop thread); returns false for an unknown command.
    bool Execute(const std::string& line);

private:
    struct Pending {
        int64_t due;
        std::vector<unsigned char> bytes;
        std::string tag;
        std::string note;
    };

    void Wake();
    void Log(bool frame, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
    void LogBytes(const char* dir, const unsigned char* p, size_t n, const std::string& note);
    void OnBytes(const unsigned char* p, size_t n);
    void OnCommandFrame(const unsigned char* f);
    void Reply(int type, const unsigned char payload[4]);
    void Queue(int64_t due, const unsigned char* p, size_t n, const std::string& tag,
               const std::string& note = std::string());
    void FlushDue(int64_t now);
    void MachineStep(int64_t now);
    void SetInputBit(int bit, int on);
    int DrivenOutputs() const;
    int ReportedInputs() const;
    void ReadCommandFd();
    void ReadControlFile();
    void RunQueued();
    void ExecuteLine(const std::string& line);

    IoBoardSimOptions opt_;
    int master_ = -1;
    int wake_[2] = {-1, -1};
    std::string slavePath_;
    int64_t start_ = 0;
    std::vector<std::pair<FILE*, bool>> logs_;
    FILE* statusOut_ = stdout;
    int commandFd_ = -1;
    std::string commandBuf_;
    std::string controlPath_;
    long controlOffset_ = 0;
    std::string controlBuf_;
    int64_t nextControlRead_ = 0;
    std::atomic<bool> stop_{false};
    std::string stopReason_;
    std::mutex queueMutex_;
    std::deque<std::string> queued_;

    std::vector<unsigned char> rx_;
    std::deque<Pending> pending_;
    bool stationSeen_ = false;

    std::atomic<int> inputs_{0};
    std::atomic<int> outputs_{0};
    std::atomic<uint64_t> seen_[5] = {};
    std::atomic<uint64_t> cycles_{0};

    // Faults. Counts: -1 = on until switched off, 0 = off, n = the next n replies.
    int64_t silenceUntil_ = 0;  // INT64_MAX: on
    int badSum_ = 0;
    int badEnd_ = 0;
    int shortFrames_ = 0;
    int split_ = 0;
    int doubled_ = 0;
    int noise_ = 0;
    int stuckInMask_ = 0, stuckInValue_ = 0;
    int stuckOutMask_ = 0, stuckOutValue_ = 0;
    bool deaf_ = false;

    // Machine.
    enum Phase { CLOSED, OPENING, EJECT_WAIT, EJECTING, CLOSE_WAIT };
    Phase phase_ = CLOSED;
    int64_t phaseSince_ = 0;
    bool heldLogged_ = false;
    bool doorOpen_ = false;
};
