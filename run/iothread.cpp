#include "run/iothread.h"

#include "core/globals.h"
#include "core/mojuwizard.h"
#include "platform/devicepaths.h"
#include "support/posix_qextserialport.h"

#include <QMutexLocker>

#include <glog/logging.h>

#include <algorithm>
#include <chrono>

int gDataIn = 0;
int gDataOut = 0;
Posix_QextSerialPort* gpCom = nullptr;

namespace {

// A fault needs the fault time AND a few passes (or replies) of evidence, so a polling thread
// that was itself held up by the scheduler does not take its own delay for a silent board.
constexpr int kMinPassesSilent = 4;
constexpr int kMinRepliesMismatched = 3;
constexpr int kMinRepliesLate = 3;
constexpr qint64 kReopenEveryMs = 1000;

const char* stateName(int state)
{
    switch (state) {
    case IO_LINK_OK: return "ok";
    case IO_LINK_NOT_OPEN: return "serial port not open";
    case IO_LINK_SILENT: return "IO board silent";
    case IO_LINK_NO_ECHO: return "outputs not echoed";
    case IO_LINK_STARTING: return "starting";
    case IO_LINK_LATE: return "IO board replies late";
    }
    return "?";
}

}  // namespace

bool ComInit()
{
    const QString path = platform::serialDevicePath(gisCOM);
    // An earlier port stays with the polling thread that uses it (its ControlPort ends both).
    gpCom = new Posix_QextSerialPort(path, QextSerialBase::Polling);
    const bool opened = gpCom->open(QIODevice::ReadWrite);
    gpCom->setBaudRate(BAUD115200);
    gpCom->setDataBits(DATA_8);
    gpCom->setParity(PAR_NONE);
    gpCom->setStopBits(STOP_1);
    gpCom->setFlowControl(FLOW_OFF);
    gpCom->setTimeout(1);
    if (opened)
        LOG(INFO) << "IO board: serial port " << path.toStdString() << " open";
    else if (path.isEmpty())
        LOG(WARNING) << "IO board: no serial device configured";
    else
        LOG(ERROR) << "IO board: serial port not opened: " << gpCom->lastError().toStdString();
    return opened;
}

int ComSendTo(QIODevice* port, int type, int value)
{
    if (!port || !port->isOpen())
        return 0;
    unsigned char frame[IO_COMMAND_LEN];
    IoBoardFrame::BuildCommand(frame, type, value);
    return int(port->write(reinterpret_cast<const char*>(frame), IO_COMMAND_LEN));
}

int ComSend(int type, int value) { return ComSendTo(gpCom, type, value); }

IOThread::IOThread(QObject* parent) : QThread(parent) {}

IOThread::~IOThread()
{
    requestInterruption();
    wait();
}

qint64 IOThread::SteadyMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void IOThread::run()
{
    while (!isInterruptionRequested()) {
        Pass(SteadyMs());
        QThread::msleep(5);
    }
}

QIODevice* IOThread::Port() const { return port_ ? port_ : static_cast<QIODevice*>(gpCom); }

bool IOThread::EnsureOpen(QIODevice* port, qint64 nowMs)
{
    auto* serial = qobject_cast<Posix_QextSerialPort*>(port);
    if (serial && serial->isOpen() && serial->lineLost()) {
        LOG(ERROR) << "IO board: serial line lost, closing " << serial->portName().toStdString();
        serial->close();
        lastOpenTryMs_ = nowMs;
    }
    if (port && port->isOpen()) {
        if (!wasOpen_) {
            // A fresh line: the board has not answered yet, and its stale bytes are gone.
            wasOpen_ = true;
            rx_.Clear();
            lastReplyMs_ = nowMs;
            passesWithoutReply_ = 0;
            mismatchSinceMs_ = -1;
            mismatchReplies_ = 0;
            lastReadMs_ = -1;
            pollHead_ = pollCount_ = 0;
            markerSent_[0] = markerSent_[1] = -1;
            markerAgeMs_ = 0;
            lateReplies_ = 0;
            probesLeft_ = 0;
            probeDue_ = false;
            SetState(IO_LINK_STARTING);
        }
        return true;
    }
    wasOpen_ = false;
    SetState(IO_LINK_NOT_OPEN);
    if (serial && !serial->portName().isEmpty() &&
        (lastOpenTryMs_ < 0 || nowMs - lastOpenTryMs_ >= kReopenEveryMs)) {
        lastOpenTryMs_ = nowMs;
        if (serial->open(QIODevice::ReadWrite)) {
            LOG(INFO) << "IO board: serial port " << serial->portName().toStdString() << " open again";
            return EnsureOpen(port, nowMs);
        }
    }
    return false;
}

void IOThread::SetState(int state)
{
    const int old = state_.exchange(state);
    if (old == state)
        return;
    if (state == IO_LINK_OK || state == IO_LINK_STARTING)
        LOG(INFO) << "IO board link: " << stateName(state);
    else
        LOG(WARNING) << "IO board link fault: " << stateName(state);
    emit LinkStateChanged(state);
}

void IOThread::Send(QIODevice* port, int type, int value) { ComSendTo(port, type, value); }

void IOThread::NotePollSent(int type, qint64 nowMs)
{
    if (type == IO_CMD_POLL_3 || type == IO_CMD_POLL_4) {
        markerSent_[type - IO_CMD_POLL_3] = nowMs;
        return;
    }
    if (pollCount_ == kPollRing) {  // the oldest is dropped
        pollHead_ = (pollHead_ + 1) % kPollRing;
        --pollCount_;
    }
    pollSent_[(pollHead_ + pollCount_) % kPollRing] = nowMs;
    ++pollCount_;
}

void IOThread::NoteReply(int type)
{
    // A reply read now was not there at the previous read (or it would have been read then).
    const qint64 seenMissing = lastReadMs_;
    if (type == IO_REPLY_STATE) {
        if (pollCount_ == 0 || seenMissing < 0)
            return;  // answers nothing the station waits for (a doubled reply): no evidence
        const qint64 sent = pollSent_[pollHead_];
        pollHead_ = (pollHead_ + 1) % kPollRing;
        --pollCount_;
        if (seenMissing - sent > faultTimeMs_)
            ++lateReplies_;
        else
            lateReplies_ = 0;
        // A poll sent after a pending request is answered: that request's reply was lost. (Not
        // while the board is being checked after a silence: which poll a reply answers is not known
        // then.)
        if (probesLeft_ == 0)
            for (qint64& marker : markerSent_)
                if (marker >= 0 && sent > marker)
                    marker = -1;
        return;
    }
    if (type != IO_CMD_POLL_3 && type != IO_CMD_POLL_4)
        return;
    qint64& sent = markerSent_[type - IO_CMD_POLL_3];
    if (sent < 0)
        return;
    markerAgeMs_ = seenMissing >= 0 ? std::max<qint64>(seenMissing - sent, 0) : 0;
    // The board answers in order: the other request, if sent before this one and still
    // unanswered, was lost.
    qint64& other = markerSent_[type == IO_CMD_POLL_3 ? 1 : 0];
    if (other >= 0 && other < sent)
        other = -1;
    if (type == IO_CMD_POLL_3 && probesLeft_ > 0) {
        // A check after a silence answered: in time, it counts (and the replies before it, matched
        // against polls that were lost, count for nothing); the next one goes out at once.
        if (markerAgeMs_ <= faultTimeMs_) {
            --probesLeft_;
            lateReplies_ = 0;
        }
        probeDue_ = probesLeft_ > 0;
    }
    // The polls sent before this request were answered before it, or their replies were lost.
    while (pollCount_ > 0 && pollSent_[pollHead_] < sent) {
        pollHead_ = (pollHead_ + 1) % kPollRing;
        --pollCount_;
    }
    sent = -1;
}

bool IOThread::RepliesLate(qint64 nowMs) const
{
    if (lateReplies_ >= kMinRepliesLate || markerAgeMs_ > faultTimeMs_)
        return true;
    // A request still unanswered after the fault time, although this pass read the port.
    for (qint64 sent : markerSent_)
        if (sent >= 0 && nowMs - sent > faultTimeMs_)
            return true;
    return false;
}

void IOThread::Pass(qint64 nowMs)
{
    int desired;
    {
        QMutexLocker lock(pMutexIO);
        desired = gDataOut;
    }

    QIODevice* port = Port();
    if (!EnsureOpen(port, nowMs))
        return;
    ++passes_;

    // The board was silent for the fault time: a reply now may be a late answer to a poll of the
    // silence or a fresh answer after lost ones (replies carry no number).
    const bool afterSilence = passesWithoutReply_ >= kMinPassesSilent && nowMs - lastReplyMs_ >= faultTimeMs_;
    bool resend = false;
    bool sawState = false;
    bool lastEchoMatched = false;
    const qint64 waiting = port->bytesAvailable();
    if (waiting > 0) {
        // Never more than the buffer can take, so no byte that was read is thrown away; the rest
        // waits in the line for the next pass.
        const qint64 want = std::min<qint64>({waiting, qint64(IO_BUFFER_LEN), qint64(rx_.Room())});
        const qint64 got = port->read(reinterpret_cast<char*>(chunk_), want);
        if (got > 0)
            rx_.Append(chunk_, std::size_t(got));
        dropped_ += rx_.Scan([&](const unsigned char* f) {
            ++replies_;
            NoteReply(f[1]);
            if (f[1] != IO_REPLY_STATE)
                return;
            const int inputs = IoBoardFrame::ReplyInputs(f);
            {
                QMutexLocker lock(pMutexIO);
                gDataIn = inputs;
            }
            const int echo = IoBoardFrame::ReplyEcho(f);
            sawState = true;
            lastEchoMatched = (echo == desired);
            if (!lastEchoMatched)
                resend = true;
        });
    }
    if (resend) {
        Send(port, IO_CMD_SET_OUTPUTS, desired);
        ++resends_;
    }

    if (sawState && afterSilence) {
        // Answering again after a silence. Its replies cannot tell whether they are late answers
        // to the polls of the silence or fresh ones after lost answers, so the link is judged by
        // requests sent from now on: two of type 3, one after the other, must come back within the
        // fault time (two, so that a late answer to a request of the silence cannot pass for the
        // first). Until then the fault stands, and only a request overdue is taken as late.
        probesLeft_ = 2;
        probeDue_ = true;
        markerSent_[0] = -1;  // the check takes its place
    }

    // Replies that came in are handled; later ones were missing at this read.
    const bool late = probesLeft_ > 0 ? markerSent_[0] >= 0 && nowMs - markerSent_[0] > faultTimeMs_
                                      : RepliesLate(nowMs);
    lastReadMs_ = nowMs;

    ++sCT;
    int poll = IO_CMD_POLL;
    if (sCT == 200) {
        poll = IO_CMD_POLL_3;
    } else if (sCT == 210) {
        poll = IO_CMD_POLL_4;
        sCT = 0;
    }
    if (probeDue_) {
        poll = IO_CMD_POLL_3;
        probeDue_ = false;
    } else if (probesLeft_ > 0 && poll == IO_CMD_POLL_3 && markerSent_[0] >= 0) {
        // A check is on its way: a second request of its type would be taken for its answer.
        poll = IO_CMD_POLL;
    }
    Send(port, poll, 0);
    NotePollSent(poll, nowMs);

    // Link health.
    if (sawState) {
        lastReplyMs_ = nowMs;
        passesWithoutReply_ = 0;
        if (lastEchoMatched) {
            mismatchSinceMs_ = -1;
            mismatchReplies_ = 0;
        } else {
            if (mismatchSinceMs_ < 0)
                mismatchSinceMs_ = nowMs;
            ++mismatchReplies_;
        }
    } else {
        ++passesWithoutReply_;
    }
    if (sawState && lastEchoMatched) {
        if (late)
            SetState(IO_LINK_LATE);
        else if (probesLeft_ == 0)
            SetState(IO_LINK_OK);
        // else the board is still being checked after a silence: the fault stands.
    }
    else if (passesWithoutReply_ >= kMinPassesSilent && nowMs - lastReplyMs_ >= faultTimeMs_)
        SetState(IO_LINK_SILENT);
    else if (mismatchSinceMs_ >= 0 && mismatchReplies_ >= kMinRepliesMismatched &&
             nowMs - mismatchSinceMs_ >= faultTimeMs_)
        SetState(IO_LINK_NO_ECHO);
}
