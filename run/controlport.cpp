#include "run/controlport.h"

#include "core/globals.h"
#include "core/messagetable.h"
#include "core/mojuwizard.h"
#include "core/wizardpara.h"
#include "run/iothread.h"
#include "support/posix_qextserialport.h"
#include "widgets/warnbox.h"

#include <QMutexLocker>

#include <glog/logging.h>

ControlPort* gpControlIO = nullptr;
bool gisSafeDoorOpen = false;

namespace {

// "IO initialization failed!": the warning for a port that is not open.
constexpr int MSG_IO_INIT_FAILED = 40;

// The other texts of the IO link fault, per language (zh_CN, en, zh_TW).
const char* const kLinkTexts[][3] = {
    // records
    {"IO链路故障：串口未打开", "IO link fault: serial port not open", "IO鏈路故障：串口未打開"},
    {"IO链路故障：IO板无应答", "IO link fault: IO board not answering", "IO鏈路故障：IO板無應答"},
    {"IO链路故障：输出未得到IO板确认", "IO link fault: outputs not confirmed by the IO board",
     "IO鏈路故障：輸出未得到IO板確認"},
    {"IO链路已恢复", "IO link restored", "IO鏈路已恢復"},
    {"IO链路故障：IO板应答延迟", "IO link fault: IO board replies late", "IO鏈路故障：IO板應答延遲"},
    // warnings
    {"警告：IO板无应答，\r\n请检查串口连接！",
     "Warning: The IO board is not answering, \r\n please check the serial connection!",
     "警告：IO板無應答，\r\n請檢查串口連接！"},
    {"警告：IO板未确认输出，\r\n请检查IO板！",
     "Warning: The IO board does not confirm the outputs, \r\n please check the IO board!",
     "警告：IO板未確認輸出，\r\n請檢查IO板！"},
    {"警告：IO板应答延迟，\r\n请检查IO板！", "Warning: The IO board answers late, \r\n please check the IO board!",
     "警告：IO板應答延遲，\r\n請檢查IO板！"},
};
enum { REC_NOT_OPEN, REC_SILENT, REC_NO_ECHO, REC_RESTORED, REC_LATE, WARN_SILENT, WARN_NO_ECHO, WARN_LATE };

QString linkText(int which)
{
    const int lang = (gLan >= 0 && gLan < 3) ? gLan : LANG_EN;
    return QString::fromUtf8(kLinkTexts[which][lang]);
}

bool isFault(int state)
{
    return state == IO_LINK_NOT_OPEN || state == IO_LINK_SILENT || state == IO_LINK_NO_ECHO || state == IO_LINK_LATE;
}

}  // namespace

ControlPort::ControlPort()
{
    ioThread = new IOThread;
    inBits = 0;
    // The serial IO board is the only kind of board there is.
    ComInit();
    port_ = gpCom;
    ioThread->SetPort(port_);  // this thread's port, whatever a later ComInit makes
    IOResetAllOut();
    IOFlashOut();
    // The thread object lives on this (GUI) thread, so the report is queued to it.
    QObject::connect(ioThread, &IOThread::LinkStateChanged, ioThread,
                     [this](int state) { ReportLinkState(state); }, Qt::QueuedConnection);
    ioThread->start(QThread::InheritPriority);
}

ControlPort::~ControlPort()
{
    delete ioThread;  // stops and joins the loop
    ioThread = nullptr;
    // The port belonged to the thread.
    if (gpCom == port_)
        gpCom = nullptr;
    delete port_;
    port_ = nullptr;
}

void ControlPort::IOSetOut(int bit, int on)
{
    if (bit < 0 || bit > 8)
        return;
    int level = on ? 1 : 0;
    if (gpWPara && gpWPara->outputInitState[bit] == OUTPUT_CLOSE)
        level = 1 - level;
    uint32_t mask = 1u << bit;
    const int sync = gpWPara ? gpWPara->output4Sync : OUTPUT4_SYNC_NONE;
    if (sync != OUTPUT4_SYNC_NONE && sync == bit + 1)
        mask |= 1u << 3;
    if (level)
        outBits |= mask;
    else
        outBits &= ~mask;
}

void ControlPort::IOResetAllOut()
{
    for (int bit = 0; bit <= 8; ++bit)
        IOSetOut(bit, 0);
}

void ControlPort::IOFlashOut()
{
    QMutexLocker lock(pMutexIO);
    gDataOut = int(outBits);
}

int ControlPort::IOState(int kind, int bit)
{
    if (bit < 0 || bit > 31)
        return 0;
    const uint32_t word = kind ? outBits : inBits;
    return int((word >> bit) & 1u);
}

int ControlPort::IOInTrigger(int input)
{
    if (input < 0 || input > 3)
        return 0;
    {
        QMutexLocker lock(pMutexIO);
        inBits = uint32_t(gDataIn);
    }
    const int sync = gpWPara ? gpWPara->input4Sync : INPUT4_SYNC_NONE;
    if (sync >= 1 && sync <= 3) {
        const uint32_t copy = (inBits >> (sync - 1)) & 1u;
        inBits = (inBits & ~(1u << 3)) | (copy << 3);
    }
    const uint32_t level = (inBits >> input) & 1u;
    const int edge = (lastLevel[input] == 0 && level == 1) ? 1 : 0;

    const int sysFun = gpWPara ? gpWPara->sysFun : SYSFUN_STANDARD;
    if (sysFun != SYSFUN_TWO_COLOR && sysFun != SYSFUN_TURNTABLE) {
        if (lastLevel[1] == 1 && ((inBits >> 1) & 1u) == 0) {
            // The safety door has been opened: the alarm output goes off.
            if (outBits & (1u << 2))
                IOSetOut(2, 0);
            IOFlashOut();
            gisSafeDoorOpen = true;
        }
    }
    lastLevel[input] = uint8_t(level);
    return edge;
}

bool ControlPort::LinkHealthy() const { return LinkState() == IO_LINK_OK; }

int ControlPort::LinkState() const { return ioThread ? ioThread->LinkState() : IO_LINK_NOT_OPEN; }

QString ControlPort::FaultRecordText(int state)
{
    switch (state) {
    case IO_LINK_NOT_OPEN: return linkText(REC_NOT_OPEN);
    case IO_LINK_SILENT: return linkText(REC_SILENT);
    case IO_LINK_NO_ECHO: return linkText(REC_NO_ECHO);
    case IO_LINK_LATE: return linkText(REC_LATE);
    case IO_LINK_OK: return linkText(REC_RESTORED);
    }
    return QString();
}

QString ControlPort::FaultWarningText(int state)
{
    switch (state) {
    case IO_LINK_NOT_OPEN: return gaLanStr[MSG_IO_INIT_FAILED][gLan];
    case IO_LINK_SILENT: return linkText(WARN_SILENT);
    case IO_LINK_NO_ECHO: return linkText(WARN_NO_ECHO);
    case IO_LINK_LATE: return linkText(WARN_LATE);
    }
    return QString();
}

void ControlPort::ReportLinkState(int state)
{
    if (state == IO_LINK_STARTING)
        return;  // an open line the board has not confirmed yet: its silence is judged later
    // The warning stands as long as the fault: whatever else takes the box meanwhile, it comes back.
    const QString shown = ioLinkFault ? FaultWarningText(ioLinkFault) : QString();
    if (state == IO_LINK_OK) {
        if (!ioLinkFault)
            return;
        ioLinkFault = 0;
        LOG(INFO) << "IO board link restored";
        if (gpWin)
            gpWin->InsertRecord(FaultRecordText(IO_LINK_OK));
        if (gpWarnBox)
            gpWarnBox->EndStanding(shown);
        return;
    }
    if (!isFault(state) || state == ioLinkFault)
        return;
    ioLinkFault = state;
    if (gpWin)
        gpWin->InsertRecord(FaultRecordText(state));
    if (gpWarnBox) {
        const QString warning = FaultWarningText(state);
        if (!shown.isEmpty() && shown != warning)
            gpWarnBox->EndStanding(shown);
        gpWarnBox->RaiseStanding(warning);
    }
}
