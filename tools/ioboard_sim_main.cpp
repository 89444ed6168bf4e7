// ioboard-sim: the serial IO board and the moulding machine on a pseudo-terminal.
//
// Prints the terminal's slave path as the first line of its output; point the station at it with
// CLEARMOULD_SERIAL. Stops on SIGTERM/SIGINT/SIGHUP, on "quit", when the station closes the line
// (unless --stay), after --seconds or --cycles, and when the process that started it ends.
#include "tools/ioboardsim.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sys/prctl.h>
#include <unistd.h>

namespace {

// A signal handler gets no context argument, so the simulator is reached through this pointer. It
// is null except from just before the handlers are installed until Run() returns.
IoBoardSim* gSim = nullptr;

// Stop() sets a flag and writes one byte to a pipe, without locks or allocation, which is work a
// signal handler may do. Run() then ends by itself and the cleanup in main() still happens.
void onSignal(int) { if (gSim) gSim->Stop(); }

// Goes to stdout for --help, which exits with 0, and to stderr after an unknown option, which
// exits with 2.
void usage(FILE* out)
{
    std::fputs(
        "usage: ioboard-sim [options]\n"
        "  --log FILE          log every frame and machine action to FILE\n"
        "  --verbose           log the frames to stderr too (machine actions always go there)\n"
        "  --quiet             nothing on stderr\n"
        "  --link PATH         also make PATH a symbolic link to the terminal (removed at the end)\n"
        "  --seconds N         stop after N seconds\n"
        "  --cycles N          stop after N machine cycles\n"
        "  --stay              keep serving when the station closes the line\n"
        "  --stdin             read commands from standard input\n"
        "  --control FILE      read commands from FILE as lines are appended to it\n"
        "  --cmd \"COMMAND\"     run a command at start (may be repeated)\n"
        "  --no-machine        do not play the machine (inputs only by command)\n"
        "  --closed-ms N --open-ms N --eject-ms N --settle-ms N   machine timing\n"
        "  --close-mask HEX    outputs that hold the mould open (default 0x009)\n"
        "  --eject-mask HEX    outputs that hold the ejector (default 0x002)\n"
        "  --active-low HEX    outputs wired inverted\n"
        "  --power-up HEX      outputs driven before the first set command\n"
        "  --reply-delay-ms N  latency of every reply\n"
        "commands (one a line):\n"
        "  in BIT 0|1, inputs HEX, door open|close, machine on|off, status, quit\n"
        "  silence on|off|MS, badsum|badend|short|split|double on|off|COUNT, noise COUNT,\n"
        "  stuck-in BIT 0|1|off, stuck-out BIT 0|1|off, deaf on|off, delay MS, clear\n",
        out);
}

// Base 0 accepts decimal, 0x hex and octal with a leading 0: "0x1F" gives 31 and "010" gives 8.
// Empty text and trailing characters, as in "5s", are refused, but *out has been written by then.
bool number(const char* text, long* out)
{
    char* end = nullptr;
    *out = std::strtol(text, &end, 0);
    return *text && !*end;
}

}  // namespace

int main(int argc, char** argv)
{
    // Never outlive the process that started us.
    const pid_t parent = ::getppid();
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // The death signal covers only a parent that dies after prctl(). If it died earlier, this
    // process already has another parent and the changed id shows it.
    if (::getppid() != parent)
        return 0;
    // Writing to a pipe whose reader has gone then fails with an error instead of ending the
    // process.
    std::signal(SIGPIPE, SIG_IGN);

    IoBoardSimOptions opt;
    std::string logPath, linkPath, controlPath;
    std::vector<std::string> startCommands;
    // Zero means no time limit to Run().
    double seconds = 0;
    bool verbose = false, quiet = false, useStdin = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Both helpers capture i by reference and step it past the operand, so the loop does not
        // take the operand for an option. A missing or unreadable number ends the program with
        // status 2.
        auto value = [&](long* out) {
            if (i + 1 >= argc || !number(argv[i + 1], out)) {
                std::fprintf(stderr, "ioboard-sim: %s needs a number\n", a.c_str());
                std::exit(2);
            }
            ++i;
        };
        // Takes the next argument whatever it looks like, even one that starts with a dash.
        auto text = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "ioboard-sim: %s needs a value\n", a.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        long v = 0;
        if (a == "--help" || a == "-h") {
            usage(stdout);
            return 0;
        } else if (a == "--log") {
            logPath = text();
        } else if (a == "--link") {
            linkPath = text();
        } else if (a == "--control") {
            controlPath = text();
        } else if (a == "--cmd") {
            // Kept in the order given and run later, once the terminal is open.
            startCommands.push_back(text());
        } else if (a == "--verbose" || a == "-v") {
            verbose = true;
        } else if (a == "--quiet") {
            quiet = true;
        } else if (a == "--stdin") {
            useStdin = true;
        } else if (a == "--stay") {
            opt.stay = true;
        } else if (a == "--no-machine") {
            opt.machine = false;
        } else if (a == "--seconds") {
            value(&v);
            seconds = double(v);
        } else if (a == "--cycles") {
            value(&v);
            opt.cycles = int(v);
        } else if (a == "--closed-ms") {
            value(&v);
            opt.closedMs = int(v);
        } else if (a == "--open-ms") {
            value(&v);
            opt.openMs = int(v);
        } else if (a == "--eject-ms") {
            value(&v);
            opt.ejectMs = int(v);
        } else if (a == "--settle-ms") {
            value(&v);
            opt.settleMs = int(v);
        } else if (a == "--close-mask") {
            // The masks go through number(), so hex needs its 0x: 0x009 selects outputs 0 and 3.
            value(&v);
            opt.closeMask = int(v);
        } else if (a == "--eject-mask") {
            value(&v);
            opt.ejectMask = int(v);
        } else if (a == "--active-low") {
            value(&v);
            opt.activeLow = int(v);
        } else if (a == "--power-up") {
            value(&v);
            opt.powerUpOutputs = int(v);
        } else if (a == "--reply-delay-ms") {
            value(&v);
            opt.replyDelayMs = int(v);
        } else {
            std::fprintf(stderr, "ioboard-sim: unknown option %s\n", a.c_str());
            usage(stderr);
            return 2;
        }
    }

    IoBoardSim sim(opt);
    std::string error;
    // Has to come first, because the link and the printed line both need the slave path that
    // Open() finds.
    if (!sim.Open(&error)) {
        std::fprintf(stderr, "ioboard-sim: %s\n", error.c_str());
        return 1;
    }
    FILE* log = nullptr;
    if (!logPath.empty()) {
        // Mode "w" empties a log left by an earlier run.
        log = std::fopen(logPath.c_str(), "w");
        if (!log) {
            std::fprintf(stderr, "ioboard-sim: cannot write %s: %s\n", logPath.c_str(), std::strerror(errno));
            return 1;
        }
        sim.AddLog(log, true);
    }
    if (!quiet)
        sim.AddLog(stderr, verbose);
    // symlink() fails when the path exists, so a link left from an earlier run is removed first.
    if (!linkPath.empty()) {
        ::unlink(linkPath.c_str());
        if (::symlink(sim.SlavePath().c_str(), linkPath.c_str()) != 0) {
            std::fprintf(stderr, "ioboard-sim: cannot link %s: %s\n", linkPath.c_str(), std::strerror(errno));
            return 1;
        }
    }
    if (useStdin)
        sim.SetCommandFd(STDIN_FILENO);
    if (!controlPath.empty())
        sim.SetControlFile(controlPath);

    // Set before the handlers are installed, so a signal that arrives right after sigaction()
    // already finds the simulator.
    gSim = &sim;
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);

    // Flushed at once, since stdout is buffered when it is a pipe and the starting process waits
    // for this line. The start commands come afterwards so that the path stays first.
    std::printf("%s\n", sim.SlavePath().c_str());
    std::fflush(stdout);
    // Faults given with --cmd are armed before the first frame is read, and a "quit" here makes
    // Run() end without serving. An unknown command is reported but does not stop the program.
    for (const std::string& c : startCommands)
        if (!sim.Execute(c))
            std::fprintf(stderr, "ioboard-sim: unknown command: %s\n", c.c_str());

    sim.Run(seconds);
    // Cleared while sim still exists, so a late signal does nothing.
    gSim = nullptr;

    if (!linkPath.empty()) {
        char target[256] = {};
        // The link is removed only if it still names this terminal, as another instance may have
        // replaced it meanwhile. readlink() adds no terminating zero, so the length comes from n.
        const ssize_t n = ::readlink(linkPath.c_str(), target, sizeof target - 1);
        if (n > 0 && sim.SlavePath() == std::string(target, size_t(n)))
            ::unlink(linkPath.c_str());
    }
    if (log)
        std::fclose(log);
    return 0;
}
