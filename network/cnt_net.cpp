/*
 * Runs the station's end of the link: a loopback server that sends queued messages to one client
 * at a time and reads its answers. CNT_Net accepts connections and checks heartbeats on its own
 * thread, while CNT_Sender, living in CNT_Thread, owns the socket and the acknowledgement timer.
 * Queue appends a frame and StartSend posts a Pump; the head leaves the queue once it is
 * acknowledged or has gone unanswered twice. The threads meet in the queue and in flags such as
 * clientConnected and clientAlive, and a connection number keeps a replaced client's end from
 * touching its successor.
 */
#include "network/cnt_net.h"

#include "core/wizardpara.h"
#include "network/cnt_peer.h"
#include "platform/clock.h"
#include "platform/commandrunner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostInfo>
#include <QSemaphore>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpSocket>
#include <QTimer>
#include <QTimerEvent>

#include <cjson/cJSON.h>
#include <glog/logging.h>
#include <unistd.h>

namespace {

qint64 NowUtcMs() { return platform::now().toMSecsSinceEpoch(); }

// An unset, unreadable, zero or negative variable leaves the fallback in force.
int EnvMs(const char* name, int fallback)
{
    bool ok = false;
    const int v = qEnvironmentVariableIntValue(name, &ok);
    return ok && v > 0 ? v : fallback;
}

}  // namespace

// Owns the client's socket in the sender thread: writes the queue head, waits for its
// acknowledgement with a timer (never blocking), resends it once and then drops it, and cuts what
// the client writes into messages.
class CNT_Sender : public QObject {
public:
    // Must be constructed in the thread that will run it, as CNT_Thread::run does: the timer and
    // the sockets belong to that thread.
    explicit CNT_Sender(CNT_Net* owner) : owner_(owner)
    {
        ackTimer_.setSingleShot(true);
        connect(&ackTimer_, &QTimer::timeout, this, [this] { AckTimedOut(); });
    }

    // Serves the connection on `fd` in place of any earlier one.
    void Attach(qintptr fd, int connection)
    {
        // One client at a time: the earlier socket goes first, together with its half-read input
        // and its wait for an acknowledgement.
        Drop();
        connection_ = connection;
        // Set again although incomingConnection has set them: an earlier client's ClientGone, on
        // this thread, may have passed its number test just before the new number was given out
        // and cleared them afterwards.
        owner_->clientConnected = true;
        owner_->clientAlive = true;
        socket_ = new QTcpSocket(this);
        if (!socket_->setSocketDescriptor(fd)) {
            LOG(WARNING) << "CNT: the new connection could not be taken over: " << socket_->errorString().toStdString();
            delete socket_;
            socket_ = nullptr;
            ::close(int(fd));
            owner_->ClientGone(connection);
            return;
        }
        // Switches off the delayed merging of small writes, so a short frame leaves at once
        // instead of waiting while the acknowledgement timer runs.
        socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        QTcpSocket* s = socket_;
        connect(s, &QTcpSocket::readyRead, this, [this] { Read(); });
        connect(s, &QTcpSocket::disconnected, this, [this, s, connection] {
            if (s != socket_)
                return;  // an earlier client's late goodbye
            Drop();
            owner_->ClientGone(connection);
        });
        // Messages that waited without a client start now. A head that was written but not
        // acknowledged is still queued, so the new client gets it again with a fresh count of
        // attempts.
        Pump();
    }

    // Sends the queue head unless one is waiting for its acknowledgement.
    void Pump()
    {
        // Cleared before the queue is read: a message appended from here on posts another Pump.
        // Cleared at the end, it could suppress that wake-up and leave the message lying.
        pumpPending.store(false);
        // One frame is in flight at a time, because an acknowledgement does not say which message
        // it means. While the client is not alive the queue just waits; a heartbeat wakes it
        // again.
        if (!socket_ || inflight_ || !owner_->clientAlive.load())
            return;
        CNT_SendQueue::Entry e;
        if (!owner_->sendQueue.Head(&e))
            return;
        // The attempts belong to one message, known by its sequence number; a different head
        // starts again at 0.
        if (e.seq != triesSeq_) {
            triesSeq_ = e.seq;
            tries_ = 0;
        }
        if (socket_->bytesToWrite() > owner_->timings.maxUnwritten) {
            // What was written before is still not taken: the client reads nothing. It is
            // dropped; its messages wait for the next one.
            LOG(WARNING) << "CNT: the client reads nothing, connection closed";
            // abort() can emit disconnected at once. The handler connected in Attach then calls
            // Drop, which sets socket_ to null, and ClientGone; the test below avoids doing both a
            // second time.
            socket_->abort();
            if (socket_) {  // no goodbye came from the socket itself
                Drop();
                owner_->ClientGone(connection_);
            }
            return;
        }
        // write() only buffers the bytes, so a slow client does not block this thread; the limit
        // above keeps the buffer from growing without end.
        socket_->write(e.frame);
        owner_->framesWritten.fetch_add(1);
        inflight_ = true;
        ackTimer_.start(owner_->timings.ackMs);
    }

    // The acknowledgement counts for the frame in flight, whose number triesSeq_ holds. Removing
    // it and pumping again is what moves the queue forward, one message per acknowledgement.
    void Acknowledged()
    {
        if (!inflight_) {
            // Nothing was sent: a stray acknowledgement must not drop a message never sent.
            owner_->acksWithoutMessage.fetch_add(1);
            return;
        }
        ackTimer_.stop();
        inflight_ = false;
        owner_->sendQueue.Remove(triesSeq_);
        owner_->framesAcked.fetch_add(1);
        tries_ = 0;
        Pump();
    }

    // True while a Pump is posted but has not begun. StartSend sets it from other threads, hence
    // atomic and public.
    std::atomic<bool> pumpPending{false};

private:
    // The first time-out makes tries_ 1, and Pump writes the same head again. The second makes it
    // 2: the message is removed and counted in framesUnacked, and Pump goes on with the next. An
    // unanswered message thus holds up the queue for about twice ackMs.
    void AckTimedOut()
    {
        inflight_ = false;
        if (++tries_ >= 2) {
            owner_->sendQueue.Remove(triesSeq_);
            owner_->framesUnacked.fetch_add(1);
            tries_ = 0;
        }
        Pump();
    }

    void Read()
    {
        static constexpr qint64 kChunk = 65536;
        char chunk[kChunk];
        const qint64 overflowed = in_.Overflowed();
        // socket_ is tested on each round because handling a message can end the connection: an
        // acknowledgement leads to Pump, which may abort and set it to null.
        while (socket_ && socket_->bytesAvailable() > 0) {
            const qint64 n = socket_->read(chunk, kChunk);
            if (n <= 0)
                break;
            in_.Append(chunk, n);
            QByteArray message;
            // One read may hold several messages, for example two acknowledgements run together,
            // or just part of one; the rest stays in in_ for the next read.
            while (in_.Next(&message))
                owner_->Handle(cntframe::ParseMessage(message), this);
        }
        if (in_.Overflowed() != overflowed)
            LOG(WARNING) << "CNT: dropped " << (in_.Overflowed() - overflowed) << " bytes of an overlong client message";
    }

    // Ends the current connection without reporting it; callers that need the flags cleared call
    // ClientGone themselves. Queued messages are left alone.
    void Drop()
    {
        ackTimer_.stop();
        inflight_ = false;
        tries_ = 0;
        // A fresh assembler, so that half a message from the old client is not joined to the first
        // bytes of the next.
        in_ = cntframe::InboundAssembler();
        if (!socket_)
            return;
        QTcpSocket* s = socket_;
        socket_ = nullptr;
        // Disconnected before abort(), so closing the socket here does not run the goodbye
        // handler.
        disconnect(s, nullptr, this, nullptr);
        s->abort();
        // Not deleted directly: Drop may be running inside a signal of this very socket.
        s->deleteLater();
    }

    CNT_Net* owner_;
    QTcpSocket* socket_ = nullptr;
    // The number incomingConnection gave this client; ClientGone compares it with the newest one.
    int connection_ = 0;
    QTimer ackTimer_;
    // True from writing a frame until its acknowledgement, its time-out or the end of the
    // connection.
    bool inflight_ = false;
    quint64 triesSeq_ = 0;  // the message the attempts are counted for
    int tries_ = 0;
    cntframe::InboundAssembler in_;
};

CNT_Thread::CNT_Thread(CNT_Net* owner) : owner(owner) {}

// The sender lives on this thread's stack, so its timer and sockets belong here. The pointer is
// published before ready is released, and withdrawn after the event loop ends but before the
// object is destroyed.
void CNT_Thread::run()
{
    CNT_Sender sender(owner);
    sender_.store(&sender);
    ready.release();
    exec();
    sender_.store(nullptr);
}

// The environment is read once, on the first call. The reference is to the shared object, so a
// change made through it applies to CNT_Net objects created later.
CNT_LinkTimings& CNT_Net::DefaultTimings()
{
    static CNT_LinkTimings t = [] {
        CNT_LinkTimings d;
        d.ackMs = EnvMs("CLEARMOULD_NET_ACK_MS", d.ackMs);
        d.heartbeatMs = EnvMs("CLEARMOULD_NET_HEARTBEAT_MS", d.heartbeatMs);
        // Keeps the tolerance below the check interval when that is shortened: 6000 ms allows at
        // most 5900. HeartbeatCheck restarts its clock at each check, so a silent client is a full
        // interval old at the next one and must exceed the tolerance.
        d.heartbeatToleranceMs = qMin(d.heartbeatToleranceMs, d.heartbeatMs - d.heartbeatMs / 60);
        return d;
    }();
    return t;
}

CNT_Net::CNT_Net(QObject* parent) : QTcpServer(parent)
{
    // What the interfaces look like, whether the link is switched on or not: the network page of
    // the settings screen shows and edits it either way.
    netCard.cards = getNewNetCardInfo();
    netCard.macs = getNetMac();
    netCard.hostName = getNetHostName();
    timings = DefaultTimings();
    serverOpen = false;
    // With the link off, no server, thread or timer is started, and serverOpen stays false.
    if (ReadLinkSwitch() == 0)
        return;

    QDir().mkpath(QStringLiteral("./cnt_net/data/"));
    QFile::remove(QStringLiteral("./cnt_net/chknettimes"));
    // Loopback only: the client runs on the panel itself.
    if (!listen(QHostAddress::LocalHost, Port()))
        LOG(WARNING) << "CNT: listening on port " << Port() << " failed: " << errorString().toStdString()
                     << " (tried again at every heartbeat check)";
    LOG(INFO) << "CNT: server is alread open...";

    sendThread = new CNT_Thread(this);
    sendThread->start();
    // Waits until the thread has published its sender. listen() has already run, but connections
    // are delivered by the event loop, after this constructor, so incomingConnection finds a
    // sender.
    sendThread->ready.acquire();

    lastHeartbeat = NowUtcMs();
    // Precise: a coarse timer may fire 5 % early, inside the heartbeat tolerance, and a client
    // without heartbeats would then pass every other check.
    timers.insert(startTimer(timings.heartbeatMs, Qt::PreciseTimer), QStringLiteral("heart_timer"));

    clientAlive = false;
    memoryInfoSent = false;
    memoryInfoAdded = false;
    memoryInfo = cJSON_CreateObject();
    // The list is part of the memoryInfo tree; deleting the root in the destructor frees it as
    // well.
    memoryInfoList = cJSON_AddArrayToObject(memoryInfo, "memoryinfo");
    settingsChanged = false;

    InitManualStop();
    InitStatistics();
    // Must come before getWhichSend, which turns off each switch while serverOpen is false.
    serverOpen = true;
    getWhichSend();
}

CNT_Net::~CNT_Net()
{
    // The thread is stopped and waited for first, since its sender uses this object's queue, flags
    // and timings until the event loop ends.
    if (sendThread) {
        sendThread->quit();
        sendThread->wait();
        delete sendThread;
    }
    CNT_FreeShareMemory();
    cJSON_Delete(memoryInfo);
}

// An unset, unreadable or out-of-range variable gives 8890.
quint16 CNT_Net::Port()
{
    bool ok = false;
    const int p = qEnvironmentVariableIntValue("CLEARMOULD_NET_PORT", &ok);
    return ok && p >= 0 && p < 65536 ? quint16(p) : quint16(8890);  // 0: any free port (tests)
}

// Gives 0, link off, when the file, the row or a readable number is missing, so the link has to be
// switched on explicitly.
int CNT_Net::ReadLinkSwitch(const QString& paramDb)
{
    if (!QFile::exists(paramDb)) {
        LOG(INFO) << "ErrorOpen";
        return 0;
    }
    int value = 0;
    const QString name = QStringLiteral("isopen");
    {
        // The inner block ends the lives of db and the query before removeDatabase, which requires
        // that nothing uses the connection any more.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(paramDb);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            QSqlQuery q(db);
            q.setForwardOnly(true);
            q.prepare(QStringLiteral("SELECT value FROM sysparam WHERE name = ?"));
            q.addBindValue(QStringLiteral("CntNet"));
            // The first blank-separated part of the text counts: "1 0 3" gives 1, and an empty
            // text gives 0.
            if (q.exec() && q.next())
                value = q.value(0).toString().split(QLatin1Char(' '), Qt::SkipEmptyParts).value(0).toInt();
        } else {
            LOG(INFO) << "ErrorOpen";
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return value;
}

// Everything is on unless the file says otherwise; a missing or unreadable file changes nothing.
// The keys are SessionIds as text: {"5": false} turns off alarm pictures.
void CNT_Net::getWhichSend()
{
    bool on[SESSION_COUNT];
    std::fill(std::begin(on), std::end(on), true);
    QFile f(QStringLiteral("./cnt_net/whichsend.config"));
    if (f.open(QIODevice::ReadOnly)) {
        QByteArray text = f.read(1 << 20);
        const qsizetype zero = text.indexOf('\0');
        if (zero >= 0)
            text.truncate(zero);
        if (cJSON* root = cJSON_Parse(text.constData())) {
            // Only a JSON false turns a type off; a number 0 or a null leaves it on.
            for (int id = 0; id < SESSION_COUNT; ++id)
                if (const cJSON* item = cJSON_GetObjectItemCaseSensitive(root, QByteArray::number(id).constData()))
                    on[id] = !cJSON_IsFalse(item);
            cJSON_Delete(root);
        }
    }
    for (int id = 0; id < SESSION_COUNT; ++id)
        whichSend[id] = on[id] && serverOpen;
}

// The range is tested before the index is used, so an unknown SessionId counts as switched off.
bool CNT_Net::SwitchOn(int sessionId) const
{
    return sessionId >= 0 && sessionId < SESSION_COUNT && whichSend[sessionId].load();
}

// A missing script is not an error: the method returns without a log entry, and the link waits for
// a client started by other means.
void CNT_Net::CNT_ReStart()
{
    const QString script = QStringLiteral("./cnt_net/runNetClient.py");
    const QFileInfo info(script);
    if (!info.exists())
        return;
    // The script runs with the station's rights: one that someone else could have written is not run.
    if (info.ownerId() != ::geteuid() || (info.permissions() & QFileDevice::WriteOther)) {
        LOG(WARNING) << "CNT: " << script.toStdString() << " is not the station's own file, not started";
        return;
    }
    platform::runner().startDetached(QStringLiteral("python3"), {script});
}

// Callable from other threads: the socket is touched only in the posted Pump. exchange() merges
// wake-ups, so ten messages queued before the sender gets to run post a single Pump, which with
// the acknowledgements works through them all.
void CNT_Net::StartSend()
{
    CNT_Sender* s = sendThread ? sendThread->sender() : nullptr;
    if (!s || s->pumpPending.exchange(true))
        return;
    QMetaObject::invokeMethod(s, [s] { s->Pump(); }, Qt::QueuedConnection);
}

// The frame is appended before the wake-up, so the posted Pump finds it. Without a client it stays
// queued until one connects.
void CNT_Net::Queue(int sessionId, const QByteArray& body)
{
    sendQueue.Append(sessionId, cntframe::MakeFrame(sessionId, body));
    StartSend();
}

// Feeds a message in without the socket. With no sender passed, Handle posts an acknowledgement to
// the sender thread instead of acting on it directly.
void CNT_Net::ParsingBackBuf(const QString& text)
{
    Handle(cntframe::ParseMessage(text.toUtf8()), nullptr);
}

// Runs on the sender thread for messages from the socket, otherwise on the caller's. sender is
// non-null only in the first case, where Acknowledged may be called directly.
void CNT_Net::Handle(const cntframe::InMessage& m, CNT_Sender* sender)
{
    switch (m.kind) {
    case cntframe::InKind::Ack: {
        CNT_Sender* s = sendThread ? sendThread->sender() : nullptr;
        if (sender)
            sender->Acknowledged();
        else if (s)
            QMetaObject::invokeMethod(s, [s] { s->Acknowledged(); }, Qt::QueuedConnection);
        break;
    }
    case cntframe::InKind::Heart: {
        // A heartbeat alone does not make a client alive; one must also be connected. The old
        // value shows whether sending had paused and needs a wake-up.
        const bool was = clientAlive.exchange(clientConnected.load());
        lastHeartbeat = NowUtcMs();
        // A client that was taken for gone gets the messages that waited meanwhile.
        if (!was && clientAlive)
            StartSend();
        break;
    }
    case cntframe::InKind::Reline:
        // Pauses sending: Pump writes nothing until a heartbeat, a heartbeat check or a new
        // connection sets the flag again.
        clientAlive = false;
        if (gpWPara && gpWPara->cntNet && serverOpen) {
            LOG(INFO) << "(recv info) 'NetClinet' will restart...";
            // Runs the restart on this object's own thread: directly when already there, otherwise
            // posted to it.
            QMetaObject::invokeMethod(this, [this] { CNT_ReStart(); }, Qt::AutoConnection);
        }
        // Counts as a sign of life, so the next heartbeat check does not at once start the client
        // a second time.
        lastHeartbeat = NowUtcMs();
        break;
    case cntframe::InKind::Reply:
        // Replies to the two list requests are passed on; those to other types end here. The
        // signal leaves on the calling thread, usually the sender's.
        if (m.replyId == SESSION_GET_PRODUCT || m.replyId == SESSION_GET_REMIND_LIST)
            emit SignalReply(m.replyId, QString::fromUtf8(m.body));
        break;
    case cntframe::InKind::Ignored:
        break;
    }
}

// The descriptor belongs to this method until Attach takes it over, so a refused connection has to
// be closed here.
void CNT_Net::incomingConnection(qintptr socketDescriptor)
{
    QString why;
    if (!cntpeer::PeerIsSameUser(socketDescriptor, &why)) {
        LOG(WARNING) << "CNT: refused a connection: " << why.toStdString();
        ::close(int(socketDescriptor));
        peersRefused.fetch_add(1);
        return;
    }
    clientConnected = true;
    clientAlive = true;
    // Gives the new client a fresh start for the heartbeat tolerance.
    lastHeartbeat = NowUtcMs();
    LOG(INFO) << "CNT: new connected";
    // A new connection gets the picture descriptors again, also when it replaced an earlier one.
    memoryInfoSent = false;
    // Counted up before Attach is posted, so the end of the earlier connection is already
    // recognised as outdated.
    const int connection = ++connectionId;
    CNT_Sender* s = sendThread->sender();
    QMetaObject::invokeMethod(s, [s, socketDescriptor, connection] { s->Attach(socketDescriptor, connection); },
                              Qt::QueuedConnection);
    if (gpWPara && gpWPara->cntNetVideoType != VIDEO_NONE)
        CNT_SendMemoryInfo();
    StartSend();
}

void CNT_Net::ClientGone(int connection)
{
    // Sender thread: the flags at once, the rest on the GUI thread, which owns the shares.
    if (connection != connectionId.load())
        return;
    clientConnected = false;
    clientAlive = false;
    memoryInfoSent = false;
    // clientsGone is counted after the semaphores were reset, so a changed count means that the
    // shares are done.
    QMetaObject::invokeMethod(this, [this] {
        LOG(INFO) << "CNT: has disconnect";
        for (auto it = videoShares.begin(); it != videoShares.end(); ++it)
            if (it.value().semaphore)
                it.value().semaphore->retInitPV();
        clientsGone.fetch_add(1);
    }, Qt::QueuedConnection);
}

// The map turns timer ids into names, which decide between the heartbeat check and a video frame.
void CNT_Net::timerEvent(QTimerEvent* event)
{
    const auto it = timers.constFind(event->timerId());
    if (it == timers.constEnd())
        return;
    if (it.value() == QLatin1String("heart_timer"))
        HeartbeatCheck();
    else if (it.value() == QLatin1String("send_timer"))
        FrameTick();
    QTcpServer::timerEvent(event);
}

// Also retries a failed listen(), so a port that was taken at start is picked up at a later check.
void CNT_Net::HeartbeatCheck()
{
    if (!isListening() && !listen(QHostAddress::LocalHost, Port()))
        LOG(WARNING) << "CNT: listening on port " << Port() << " failed: " << errorString().toStdString();
    const qint64 now = NowUtcMs();
    // With checks every 60000 ms and a tolerance of 59000, a heartbeat 30000 ms ago keeps the
    // client alive; none since the last check means about 60000 ms, and the client is restarted.
    if (now - lastHeartbeat.load() < timings.heartbeatToleranceMs) {
        // Alive only while a client is connected at all.
        const bool was = clientAlive.exchange(clientConnected.load());
        if (!was && clientAlive)
            StartSend();
    } else {
        clientAlive = false;
        if (gpWPara && gpWPara->cntNet && serverOpen) {
            LOG(INFO) << "(hearttimes timeout) 'NetClinet' will restart...";
            CNT_ReStart();
        }
    }
    // Measures the next interval from this check, so a client that stays silent is restarted once
    // per check.
    lastHeartbeat = now;
    heartbeatChecks.fetch_add(1);
}
