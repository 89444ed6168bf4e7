/*
 * Plays a serial IO board on the master side of a pseudo-terminal, together with a moulding
 * machine that reacts to the board's outputs. Open() must succeed before Run(), whose loop passes
 * received bytes through OnBytes() to OnCommandFrame(), writes queued replies when they fall due
 * and then steps the machine. Board and machine meet in inputs_ and outputs_: set commands change
 * the outputs that hold the machine back, the machine moves inputs, and polls report both. Text
 * commands from other threads, a descriptor or a control file end in Execute(), which changes this
 * state or arms faults.
 */
#include "tools/ioboardsim.h"

#include "run/ioboardframe.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sstream>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Nanoseconds in a millisecond. Times in this file are nanoseconds of the monotonic clock, and
// options in ms are multiplied by this.
constexpr int64_t kMs = 1000000;
// A time that is never reached: no run limit, or silence until it is switched off.
constexpr int64_t kForever = INT64_MAX;
constexpr int kSplitGapMs = 6;  // longer than one polling pass, so the halves arrive in two reads
// Reply() starts over at the first byte when more noise is asked for than the table holds.
const unsigned char kNoise[] = {0x5F, 0x0D, 0x11, 0x13, 0x7F, 0xF5, 0x0A, 0x5F, 0x02, 0x00, 0x03, 0x5F};

// The names follow the numeric order of the phases, so a new phase needs its name at the same
// position.
const char* machinePhaseName(int phase)
{
    static const char* const names[] = {"closed", "opening", "open, waiting to eject", "ejecting",
                                        "ejector back, waiting to close"};
    return phase >= 0 && phase < 5 ? names[phase] : "?";
}

// "on" -> -1 (until off), "off" -> 0, a number -> that many.
bool parseCount(const std::string& word, int* out)
{
    if (word == "on") {
        *out = -1;
        return true;
    }
    if (word == "off") {
        *out = 0;
        return true;
    }
    char* end = nullptr;
    const long v = std::strtol(word.c_str(), &end, 0);
    // Negative numbers are refused because -1 already means "until off".
    if (word.empty() || *end || v < 0 || v > 1000000)
        return false;
    *out = int(v);
    return true;
}

// Both limits are inclusive, and *out stays untouched on failure. A number too large for long is
// clamped by strtol() and then fails the range check.
bool parseInt(const std::string& word, long lo, long hi, int* out)
{
    char* end = nullptr;
    const long v = std::strtol(word.c_str(), &end, 0);
    if (word.empty() || *end || v < lo || v > hi)
        return false;
    *out = int(v);
    return true;
}

// Takes one from a fault count; true when the fault applies to this reply.
bool take(int& count)
{
    // Zero is off, a positive count runs down and a negative one never does. After "badsum 2" the
    // next two calls return true and the third returns false.
    if (count == 0)
        return false;
    if (count > 0)
        --count;
    return true;
}

}  // namespace

IoBoardSim::IoBoardSim(const IoBoardSimOptions& options) : opt_(options)
{
    start_ = NowNs();
    phaseSince_ = start_;
    // Ten bits are kept here, while a set command later stores nine, so output 9 can be up only
    // until the first set.
    outputs_ = options.powerUpOutputs & 0x3FF;
    inputs_ = 0x002;  // mould closed, safety door closed
    // Non-blocking on both ends: Run() reads until the pipe is empty, and Wake() must not hang on
    // a full one. Without a pipe the loop still notices changes through its 1 ms poll timeout.
    if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0)
        wake_[0] = wake_[1] = -1;
}

IoBoardSim::~IoBoardSim()
{
    if (master_ >= 0)
        ::close(master_);
    for (int fd : wake_)
        if (fd >= 0)
            ::close(fd);
}

// The monotonic clock does not jump when the system time is set, so delays and machine phases keep
// their length.
int64_t IoBoardSim::NowNs()
{
    timespec ts;
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

bool IoBoardSim::Open(std::string* error)
{
    // O_NOCTTY keeps the terminal from becoming this process's controlling terminal. The slave
    // side can be opened only after grantpt() and unlockpt().
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
        *error = std::string("pseudo-terminal: ") + std::strerror(errno);
        return false;
    }
    char name[128];
    if (::ptsname_r(master_, name, sizeof name) != 0) {
        *error = std::string("ptsname: ") + std::strerror(errno);
        return false;
    }
    slavePath_ = name;
    // Raw in both directions from the start: the terminal's settings belong to the pair, so no
    // byte is translated, swallowed or taken for flow control before the station sets it up.
    termios t;
    if (::tcgetattr(master_, &t) == 0) {
        ::cfmakeraw(&t);
        // cfmakeraw() clears IXON but leaves the other two flow control flags as they were.
        t.c_iflag &= ~tcflag_t(IXON | IXOFF | IXANY);
        t.c_cc[VMIN] = 0;
        t.c_cc[VTIME] = 0;
        ::cfsetispeed(&t, B115200);
        ::cfsetospeed(&t, B115200);
        ::tcsetattr(master_, TCSANOW, &t);
    }
    // A full terminal buffer then makes write() fail, which FlushDue() logs, instead of stopping
    // the whole loop.
    const int fl = ::fcntl(master_, F_GETFL);
    ::fcntl(master_, F_SETFL, fl | O_NONBLOCK);
    return true;
}

// The file stays the caller's and must remain open as long as the simulator can log. With frames
// false it gets machine and fault lines but no bytes.
void IoBoardSim::AddLog(FILE* file, bool frames)
{
    if (file)
        logs_.emplace_back(file, frames);
}

void IoBoardSim::Wake()
{
    if (wake_[1] >= 0) {
        const char c = 1;
        // The result does not matter: if the pipe is full, a wake-up is already waiting in it.
        [[maybe_unused]] ssize_t n = ::write(wake_[1], &c, 1);
    }
}

// The flag is set before the wake-up, so the loop finds it when poll() returns.
void IoBoardSim::Stop()
{
    stop_.store(true);
    Wake();
}

// For callers outside the loop: the line is only stored here and is executed on the thread that
// runs Run().
void IoBoardSim::Command(const std::string& line)
{
    {
        std::lock_guard<std::mutex> lock(queueMutex_);
        queued_.push_back(line);
    }
    Wake();
}

void IoBoardSim::Log(bool frame, const char* fmt, ...)
{
    char text[512];
    va_list ap;
    va_start(ap, fmt);
    // Formatted once, before the loop, because an argument list cannot be walked again for each
    // file. Longer text is cut at 511 characters.
    std::vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    const double t = double(NowNs() - start_) / 1e9;
    for (auto& [file, frames] : logs_) {
        if (frame && !frames)
            continue;
        std::fprintf(file, "%.6f %s\n", t, text);
        std::fflush(file);
    }
}

void IoBoardSim::LogBytes(const char* dir, const unsigned char* p, size_t n, const std::string& note)
{
    std::string hex;
    // Room for a space, two hex digits and the terminating zero.
    char b[4];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, i ? " %02X" : "%02X", p[i]);
        hex += b;
    }
    Log(true, "%s %s%s%s", dir, hex.c_str(), note.empty() ? "" : "  ", note.c_str());
}

// What the board really drives, used both for the echo in replies and for the machine. With
// outputs 0x009 and output 0 stuck at 0 it gives 0x008, while outputs_ keeps the commanded value.
int IoBoardSim::DrivenOutputs() const
{
    const int out = outputs_.load();
    return (out & ~stuckOutMask_) | (stuckOutValue_ & stuckOutMask_);
}

// The fault changes what a poll reports and leaves inputs_ alone, so the true level returns when
// it is lifted.
int IoBoardSim::ReportedInputs() const
{
    const int in = inputs_.load();
    return ((in & ~stuckInMask_) | (stuckInValue_ & stuckInMask_)) & 0x3FF;
}

// Entries go out in the order they were queued, not sorted by time. FlushDue() looks at the front
// alone, so a reply queued behind a delayed half frame waits for it.
void IoBoardSim::Queue(int64_t due, const unsigned char* p, size_t n, const std::string& tag,
                       const std::string& note)
{
    pending_.push_back(Pending{due, std::vector<unsigned char>(p, p + n), tag, note});
}

void IoBoardSim::FlushDue(int64_t now)
{
    while (!pending_.empty() && pending_.front().due <= now) {
        Pending w = std::move(pending_.front());
        pending_.pop_front();
        // A failed or short write is marked in the log and not repeated, so the station sees a gap
        // as on a bad line.
        const ssize_t n = ::write(master_, w.bytes.data(), w.bytes.size());
        if (n == ssize_t(w.bytes.size())) {
            LogBytes(w.tag.c_str(), w.bytes.data(), w.bytes.size(), w.note);
        } else {
            LogBytes(w.tag.c_str(), w.bytes.data(), w.bytes.size(),
                     n < 0 ? std::string("NOT SENT: ") + std::strerror(errno) : "PARTLY SENT");
        }
    }
}

void IoBoardSim::Reply(int type, const unsigned char payload[4])
{
    const int64_t now = NowNs();
    // Leaves before any fault count is touched, so "badsum 2" still has both its replies after the
    // silence.
    if (silenceUntil_ > now)
        return;
    int64_t due = now + int64_t(opt_.replyDelayMs) * kMs;
    // Noise is due at the same time as the reply but queued before it, so it arrives in front. It
    // is used up by one reply.
    if (noise_ > 0) {
        std::vector<unsigned char> junk;
        for (int i = 0; i < noise_; ++i)
            junk.push_back(kNoise[i % sizeof kNoise]);
        Queue(due, junk.data(), junk.size(), "tx(noise)");
        noise_ = 0;
    }
    char what[64];
    if (type == IO_REPLY_STATE)
        std::snprintf(what, sizeof what, "inputs 0x%03X echo 0x%03X", payload[0] | ((payload[1] & 3) << 8),
                      payload[2] | ((payload[3] & 3) << 8));
    else
        std::snprintf(what, sizeof what, "reply %d", type);
    const std::string note = what;
    // Each copy draws on the remaining faults by itself: with "double 1" and "badsum 1" the first
    // copy is broken and the second is good.
    const int copies = take(doubled_) ? 2 : 1;
    for (int c = 0; c < copies; ++c) {
        unsigned char f[IO_REPLY_LEN];
        IoBoardFrame::BuildReply(f, type, payload);
        std::string tag = "tx";
        if (take(badSum_)) {
            // XOR with a nonzero value changes the byte whatever it was, so the sum cannot turn
            // out right by chance.
            f[6] = static_cast<unsigned char>(f[6] ^ 0x5A);
            tag = "tx(badsum)";
        }
        if (take(badEnd_)) {
            f[7] = 0xF4;
            tag = "tx(badend)";
        }
        // A shortened frame skips the split below and leaves its count for a later reply.
        if (take(shortFrames_)) {
            Queue(due, f, 5, "tx(short)", note);
            continue;
        }
        if (take(split_)) {
            // The note goes with the second part, since the reply is complete only then.
            Queue(due, f, 3, tag == "tx" ? "tx(split 1/2)" : tag + "(split 1/2)");
            Queue(due + kSplitGapMs * kMs, f + 3, 5, tag == "tx" ? "tx(split 2/2)" : tag + "(split 2/2)", note);
            continue;
        }
        Queue(due, f, IO_REPLY_LEN, tag, note);
    }
}

void IoBoardSim::OnCommandFrame(const unsigned char* f)
{
    const int type = f[1];
    const int value = IoBoardFrame::CommandValue(f);
    // The test also keeps the type, a byte from the line, from indexing outside seen_.
    if (type >= 1 && type <= 4)
        ++seen_[type];
    char note[96];
    switch (type) {
    case IO_CMD_SET_OUTPUTS: std::snprintf(note, sizeof note, "set outputs 0x%03X", value); break;
    case IO_CMD_POLL: std::snprintf(note, sizeof note, "poll"); break;
    case IO_CMD_POLL_3: std::snprintf(note, sizeof note, "request 3"); break;
    case IO_CMD_POLL_4: std::snprintf(note, sizeof note, "request 4"); break;
    default: std::snprintf(note, sizeof note, "unknown command type %d", type); break;
    }
    LogBytes("rx", f, IO_COMMAND_LEN, note);
    // Called before the command takes effect, so a callback that reads the outputs sees them as
    // they were before a set.
    if (onCommand)
        onCommand(type, value, NowNs());

    switch (type) {
    case IO_CMD_SET_OUTPUTS: {
        // The frame has been logged and counted by now. Only the outputs stay as they were, and
        // the next poll's echo shows it.
        if (deaf_) {
            Log(false, "board ignores the set command (deaf)");
            break;
        }
        const int before = outputs_.load();
        // The board has nine settable outputs, so 0x3FF is stored as 0x1FF.
        const int after = value & 0x1FF;
        outputs_.store(after);
        if (before != after)
            Log(false, "board outputs 0x%03X -> 0x%03X", before, after);
        break;
    }
    case IO_CMD_POLL: {
        // Levels are taken when the poll arrives, not when a delayed reply leaves. Inputs 0x20D
        // travel as 0x0D and then 0x02.
        const int in = ReportedInputs();
        const int echo = DrivenOutputs();
        const unsigned char payload[4] = {static_cast<unsigned char>(in & 0xFF),
                                          static_cast<unsigned char>((in >> 8) & 3),
                                          static_cast<unsigned char>(echo & 0xFF),
                                          static_cast<unsigned char>((echo >> 8) & 3)};
        Reply(IO_REPLY_STATE, payload);
        break;
    }
    case IO_CMD_POLL_3: {
        const unsigned char payload[4] = {0x01, 0x00, 0x00, 0x00};  // board version 1.0
        Reply(IO_CMD_POLL_3, payload);
        break;
    }
    case IO_CMD_POLL_4: {
        const unsigned char payload[4] = {0x00, 0x00, 0x00, 0x00};  // board status: no error
        Reply(IO_CMD_POLL_4, payload);
        break;
    }
    // An unknown type is logged above but gets no reply.
    default: break;
    }
}

void IoBoardSim::OnBytes(const unsigned char* p, size_t n)
{
    stationSeen_ = true;
    rx_.insert(rx_.end(), p, p + n);
    size_t pos = 0;
    std::vector<unsigned char> garbage;
    // On a mismatch the window moves by a single byte, so a frame behind stray bytes is still
    // found. A tail shorter than a frame stays in rx_ until more bytes arrive.
    while (rx_.size() - pos >= IO_COMMAND_LEN) {
        if (IoBoardFrame::IsFrame(rx_.data() + pos, IO_COMMAND_LEN)) {
            // Stray bytes are logged before the frame that follows them, which keeps the log in
            // order of arrival.
            if (!garbage.empty()) {
                LogBytes("rx", garbage.data(), garbage.size(), "garbage");
                garbage.clear();
            }
            OnCommandFrame(rx_.data() + pos);
            pos += IO_COMMAND_LEN;
        } else {
            garbage.push_back(rx_[pos]);
            ++pos;
        }
    }
    if (!garbage.empty())
        LogBytes("rx", garbage.data(), garbage.size(), "garbage");
    rx_.erase(rx_.begin(), rx_.begin() + long(pos));
}

// Load and store are two steps, so this relies on a single thread changing the inputs.
void IoBoardSim::SetInputBit(int bit, int on)
{
    int in = inputs_.load();
    in = on ? (in | (1 << bit)) : (in & ~(1 << bit));
    inputs_.store(in & 0x3FF);
}

// Moves on by at most one phase a call, and each phase is timed from the moment it was entered.
void IoBoardSim::MachineStep(int64_t now)
{
    if (!opt_.machine)
        return;
    const int64_t in = now - phaseSince_;
    // Interlock outputs as the machine sees them (an inverted output is active at level 0).
    const int active = (DrivenOutputs() ^ opt_.activeLow) & 0x1FF;
    // Every change of phase must go through here, or the next phase would start with old time on
    // its clock and its "held" line might not be logged.
    auto next = [&](Phase p) {
        phase_ = p;
        phaseSince_ = now;
        heldLogged_ = false;
    };
    switch (phase_) {
    case CLOSED:
        // An open door keeps the mould closed while the time runs on, so it opens at once when the
        // door shuts after closedMs has passed.
        if (!doorOpen_ && in >= int64_t(opt_.closedMs) * kMs) {
            Log(false, "machine: opening the mould");
            next(OPENING);
        }
        break;
    case OPENING:
        if (in >= int64_t(opt_.openMs) * kMs) {
            SetInputBit(0, 1);
            Log(false, "machine: mould open, input 0 up");
            next(EJECT_WAIT);
        }
        break;
    case EJECT_WAIT:
        // The outputs are first looked at after settleMs, so a hold the station sets within that
        // time of input 0 rising still counts.
        if (in < int64_t(opt_.settleMs) * kMs)
            break;
        // With activeLow 0x002, output 1 at level 1 is inactive and lets the ejector go, while
        // level 0 holds it. The phase does not change while held, so the test is repeated each
        // pass but logged once.
        if (active & opt_.ejectMask) {
            if (!heldLogged_)
                Log(false, "machine: ejector held by outputs 0x%03X", DrivenOutputs());
            heldLogged_ = true;
            break;
        }
        Log(false, "machine: eject (outputs 0x%03X)", DrivenOutputs());
        next(EJECTING);
        break;
    case EJECTING:
        // Once ejecting has begun, the outputs cannot stop it. They matter again in CLOSE_WAIT.
        if (in >= int64_t(opt_.ejectMs) * kMs) {
            SetInputBit(2, 1);
            SetInputBit(3, 1);
            Log(false, "machine: ejector back, inputs 2 and 3 up");
            next(CLOSE_WAIT);
        }
        break;
    case CLOSE_WAIT:
        if (in < int64_t(opt_.settleMs) * kMs)
            break;
        if (doorOpen_ || (active & opt_.closeMask)) {
            if (!heldLogged_) {
                if (doorOpen_)
                    Log(false, "machine: close held, safety door open");
                else
                    Log(false, "machine: close held by outputs 0x%03X", DrivenOutputs());
            }
            heldLogged_ = true;
            break;
        }
        SetInputBit(0, 0);
        SetInputBit(2, 0);
        SetInputBit(3, 0);
        // Counted when the mould closes, so a cycle limit ends the run with the inputs already
        // back down.
        ++cycles_;
        Log(false, "machine: close (outputs 0x%03X), inputs 0, 2, 3 down, cycle %llu", DrivenOutputs(),
            static_cast<unsigned long long>(cycles_.load()));
        next(CLOSED);
        break;
    }
}

// Returns false for an unknown command and for a known one with wrong arguments, and leaves the
// reporting to the caller. Blank lines and lines starting with # count as done.
bool IoBoardSim::Execute(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> w;
    for (std::string s; in >> s;)
        w.push_back(s);
    if (w.empty() || w[0][0] == '#')
        return true;
    const std::string& c = w[0];
    const size_t n = w.size();
    int a = 0, b = 0;
    auto countFault = [&](int& target, const char* name) {
        if (n != 2 || !parseCount(w[1], &target))
            return false;
        Log(false, "fault: %s %s", name, w[1].c_str());
        return true;
    };
    if (c == "in" && n == 3 && parseInt(w[1], 0, 9, &a) && parseInt(w[2], 0, 1, &b)) {
        SetInputBit(a, b);
        Log(false, "input %d %s", a, b ? "up" : "down");
        return true;
    }
    // Sets all ten inputs at once, whereas a playing machine goes on to move inputs 0, 2 and 3 at
    // its next steps.
    if (c == "inputs" && n == 2 && parseInt(w[1], 0, 0x3FF, &a)) {
        inputs_.store(a);
        Log(false, "inputs 0x%03X", a);
        return true;
    }
    if (c == "status" && n == 1) {
        std::fprintf(statusOut_, "status outputs 0x%03X echo 0x%03X inputs 0x%03X machine %s cycles %llu\n",
                     outputs_.load(), DrivenOutputs(), ReportedInputs(), machinePhaseName(phase_),
                     static_cast<unsigned long long>(cycles_.load()));
        std::fflush(statusOut_);
        return true;
    }
    // A number becomes an absolute end time: "silence 500" drops replies for half a second from
    // now.
    if (c == "silence" && n == 2) {
        if (w[1] == "on")
            silenceUntil_ = kForever;
        else if (w[1] == "off")
            silenceUntil_ = 0;
        else if (parseInt(w[1], 0, 3600000, &a))
            silenceUntil_ = NowNs() + int64_t(a) * kMs;
        else
            return false;
        Log(false, "fault: silence %s", w[1].c_str());
        return true;
    }
    if (c == "badsum")
        return countFault(badSum_, "badsum");
    if (c == "badend")
        return countFault(badEnd_, "badend");
    if (c == "short")
        return countFault(shortFrames_, "short");
    if (c == "split")
        return countFault(split_, "split");
    if (c == "double")
        return countFault(doubled_, "double");
    if (c == "noise" && n == 2 && parseInt(w[1], 0, 4096, &a)) {
        noise_ = a;
        Log(false, "fault: noise %d", a);
        return true;
    }
    // One body serves both commands through references. "stuck-in 3 1" sets bit 3 in mask and
    // value; "off" clears just the mask bit, and a value bit without its mask has no effect.
    if ((c == "stuck-in" || c == "stuck-out") && n == 3 && parseInt(w[1], 0, 9, &a)) {
        int& mask = c == "stuck-in" ? stuckInMask_ : stuckOutMask_;
        int& value = c == "stuck-in" ? stuckInValue_ : stuckOutValue_;
        if (w[2] == "off") {
            mask &= ~(1 << a);
        } else if (parseInt(w[2], 0, 1, &b)) {
            mask |= 1 << a;
            value = b ? (value | (1 << a)) : (value & ~(1 << a));
        } else {
            return false;
        }
        Log(false, "fault: %s %d %s", c.c_str(), a, w[2].c_str());
        return true;
    }
    if (c == "deaf" && n == 2 && (w[1] == "on" || w[1] == "off")) {
        deaf_ = w[1] == "on";
        Log(false, "fault: deaf %s", w[1].c_str());
        return true;
    }
    // Applies to replies made from now on; those already queued keep their time.
    if (c == "delay" && n == 2 && parseInt(w[1], 0, 10000, &a)) {
        opt_.replyDelayMs = a;
        Log(false, "reply delay %d ms", a);
        return true;
    }
    if (c == "door" && n == 2 && (w[1] == "open" || w[1] == "close")) {
        doorOpen_ = w[1] == "open";
        SetInputBit(1, doorOpen_ ? 0 : 1);
        Log(false, "machine: safety door %s, input 1 %s", doorOpen_ ? "open" : "closed", doorOpen_ ? "down" : "up");
        return true;
    }
    if (c == "machine" && n == 2 && (w[1] == "on" || w[1] == "off")) {
        opt_.machine = w[1] == "on";
        // Restarts the clock of the current phase, so time spent switched off does not count
        // towards it.
        phaseSince_ = NowNs();
        Log(false, "machine %s", w[1].c_str());
        return true;
    }
    // Lifts the faults but keeps the reply delay, the inputs, the door and replies already queued.
    if (c == "clear" && n == 1) {
        silenceUntil_ = 0;
        badSum_ = badEnd_ = shortFrames_ = split_ = doubled_ = noise_ = 0;
        stuckInMask_ = stuckOutMask_ = 0;
        deaf_ = false;
        Log(false, "fault: all cleared");
        return true;
    }
    if (c == "quit" && n == 1) {
        // Names the reason here, since Run() puts in "stopped" when it finds none.
        stopReason_ = "quit";
        stop_.store(true);
        return true;
    }
    return false;
}

void IoBoardSim::ExecuteLine(const std::string& line)
{
    if (!Execute(line))
        Log(false, "unknown command: %s", line.c_str());
}

void IoBoardSim::RunQueued()
{
    std::deque<std::string> lines;
    {
        std::lock_guard<std::mutex> lock(queueMutex_);
        // Swapped out under the lock and run without it, so Command() is not held up by a slow
        // command. Lines added meanwhile wait for the next pass.
        lines.swap(queued_);
    }
    for (const std::string& l : lines)
        ExecuteLine(l);
}

void IoBoardSim::ReadCommandFd()
{
    char buf[1024];
    const ssize_t n = ::read(commandFd_, buf, sizeof buf);
    if (n <= 0) {
        if (n == 0 || (errno != EAGAIN && errno != EINTR))
            commandFd_ = -1;  // end of the command stream: keep running on the other stop rules
        return;
    }
    commandBuf_.append(buf, size_t(n));
    // A read may end in the middle of a line, so the rest stays in commandBuf_ until its newline
    // arrives.
    for (size_t nl; (nl = commandBuf_.find('\n')) != std::string::npos;) {
        ExecuteLine(commandBuf_.substr(0, nl));
        commandBuf_.erase(0, nl + 1);
    }
}

// Opened anew at each look, so the file may appear after the start. controlOffset_ remembers how
// far it has been read, and only appended text is executed.
void IoBoardSim::ReadControlFile()
{
    FILE* f = std::fopen(controlPath_.c_str(), "rb");
    if (!f)
        return;
    std::fseek(f, 0, SEEK_END);
    const long size = std::ftell(f);
    if (size < controlOffset_) {  // the file was started again
        controlOffset_ = 0;
        controlBuf_.clear();
    }
    if (size > controlOffset_) {
        std::fseek(f, controlOffset_, SEEK_SET);
        std::string data(size_t(size - controlOffset_), '\0');
        const size_t got = std::fread(&data[0], 1, data.size(), f);
        // Advances by what was really read, so a short read is made up at the next look.
        controlOffset_ += long(got);
        controlBuf_.append(data.data(), got);
    }
    std::fclose(f);
    for (size_t nl; (nl = controlBuf_.find('\n')) != std::string::npos;) {
        ExecuteLine(controlBuf_.substr(0, nl));
        controlBuf_.erase(0, nl + 1);
    }
}

std::string IoBoardSim::Run(double seconds)
{
    // Zero or less means no limit.
    const int64_t deadline = seconds > 0 ? NowNs() + int64_t(seconds * 1e9) : kForever;
    Log(false, "board ready on %s (outputs 0x%03X, inputs 0x%03X)", slavePath_.c_str(), outputs_.load(),
        inputs_.load());
    unsigned char buf[4096];
    while (!stop_.load()) {
        int64_t now = NowNs();
        if (now >= deadline) {
            stopReason_ = "time limit";
            break;
        }
        // With nothing happening the loop still turns about every millisecond, which sets how
        // finely replies and machine phases are timed.
        int timeoutMs = 1;
        if (!pending_.empty() && pending_.front().due <= now)
            timeoutMs = 0;
        pollfd fds[3];
        int nfds = 0;
        fds[nfds++] = pollfd{master_, POLLIN, 0};
        fds[nfds++] = pollfd{wake_[0], POLLIN, 0};
        // Remembered for the whole pass, because commands or an ended stream may change commandFd_
        // before the result is looked at.
        const int cmdIndex = commandFd_ >= 0 ? nfds : -1;
        if (commandFd_ >= 0)
            fds[nfds++] = pollfd{commandFd_, POLLIN, 0};
        // A signal interrupts poll() with EINTR. The revents fields are still zero then, so the
        // pass runs on and the loop condition sees the stop flag.
        if (::poll(fds, nfds_t(nfds), timeoutMs) < 0 && errno != EINTR)
            break;
        if (fds[1].revents & POLLIN) {
            char junk[64];
            while (::read(wake_[0], junk, sizeof junk) > 0) {
            }
        }
        RunQueued();
        // Data is tested before hang-up, so commands sent just before the station closed are still
        // handled.
        if (fds[0].revents & POLLIN) {
            const ssize_t n = ::read(master_, buf, sizeof buf);
            if (n > 0)
                OnBytes(buf, size_t(n));
        } else if (fds[0].revents & (POLLHUP | POLLERR)) {
            // Nobody holds the line's other side: the station has closed it.
            if (!opt_.stay) {
                stopReason_ = "station closed the line";
                break;
            }
            // Logged once per connection that sent bytes, as OnBytes() sets the flag again.
            if (stationSeen_) {
                Log(false, "station closed the line; waiting for it to open again");
                stationSeen_ = false;
            }
            ::usleep(20000);
        }
        // Hang-up counts too, so the end of a closed pipe is read and its descriptor dropped;
        // otherwise poll() would return at once on every pass.
        if (cmdIndex >= 0 && (fds[cmdIndex].revents & (POLLIN | POLLHUP)))
            ReadCommandFd();
        // Read again because handling the bytes took time. A reply made in this pass without delay
        // is then already due and leaves in the same pass.
        now = NowNs();
        if (!controlPath_.empty() && now >= nextControlRead_) {
            nextControlRead_ = now + 20 * kMs;
            ReadControlFile();
        }
        FlushDue(now);
        MachineStep(now);
        if (opt_.cycles > 0 && cycles_.load() >= uint64_t(opt_.cycles)) {
            stopReason_ = "cycle limit";
            break;
        }
    }
    // Left empty by Stop() and by a failed poll(); the other ways out have set their own reason.
    if (stopReason_.empty())
        stopReason_ = "stopped";
    Log(false, "board stops: %s", stopReason_.c_str());
    return stopReason_;
}
