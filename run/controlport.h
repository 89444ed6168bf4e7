#pragma once
// The station's view of the machine's signals. It keeps the pending output word that the
// inspection cycle edits bit by bit and publishes it to the IO-board link in one step, reads the
// input word back from the link and turns input levels into trigger edges. Between the logical
// signals and the wires it applies each output's initial state (inversion), the output-4 mirror
// and the input-4 copy; and it carries the safety-door rule (opening the door switches the alarm
// output off and remembers that the door was open). Used on the GUI thread only.
#include <QString>

#include <cstdint>

class IOThread;
class Posix_QextSerialPort;

class ControlPort {
public:
    // Creates the polling thread, opens the IO board's port, resets all outputs, publishes them
    // and starts the thread, so the board gets the reset word from its first reply on.
    ControlPort();
    // Stops the polling thread. The station's port lives as long as the process; tests end theirs.
    ~ControlPort();
    ControlPort(const ControlPort&) = delete;
    ControlPort& operator=(const ControlPort&) = delete;

    // Sets (on non-zero) or clears output bit `bit` (0..8) of the pending word, inverted when the
    // output's initial state is OUTPUT_CLOSE; output 4 (bit 3) follows the output the mirror
    // setting names. Nothing reaches the board before IOFlashOut.
    void IOSetOut(int bit, int on);
    // Every output to its inactive level.
    void IOResetAllOut();
    // Publishes the pending word as gDataOut; the polling thread sends it within its next pass.
    void IOFlashOut();
    // kind non-zero: output bit as written (after inversion); kind 0: input bit (1 = active), from
    // the words as they stand.
    int IOState(int kind, int bit);
    // Input 0..3: 1 on the input's rising edge since the previous call for it, else 0. Takes the
    // input word from the link, applies the input-4 copy and the safety-door rule.
    int IOInTrigger(int input);

    // True while the link to the IO board is confirmed (port open, board answering in time,
    // outputs echoed). While it is false no verdict may release an interlock. Read live from the
    // polling thread.
    bool LinkHealthy() const;
    // The link state as the polling thread sees it now (IO_LINK_*).
    int LinkState() const;
    // Text of an IO link fault (IO_LINK_*) for records and the warning, in the current language.
    static QString FaultRecordText(int state);
    static QString FaultWarningText(int state);

    uint8_t lastLevel[4] = {};  // raw level of inputs 0..3 at the previous IOInTrigger call for each
    uint32_t outBits = 0;       // pending output word, bits 0..8
    uint32_t inBits = 0;        // input word as last copied, after the input-4 copy
    IOThread* ioThread = nullptr;
    // The IO link fault last reported on the GUI thread (IO_LINK_NOT_OPEN, _SILENT, _NO_ECHO, _LATE), 0
    // while there is none; the IO status strip shows it.
    int ioLinkFault = 0;

private:
    Posix_QextSerialPort* port_ = nullptr;  // the IO board's port, used by ioThread alone

    // On the GUI thread, for every change of the link state: records and shows a new fault and
    // the end of one.
    void ReportLinkState(int state);
};

// The one machine IO port, made by the main window.
extern ControlPort* gpControlIO;
// Set when the safety door was opened (input 1 dropped); cleared by the cycle at every trigger.
extern bool gisSafeDoorOpen;
