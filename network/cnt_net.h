#pragma once
// The network link to the local network client: a TCP server on the loopback interface that starts
// the client, sends it framed messages (records, parameters, ROI sets, results, statistics, alarms,
// image paths, picture descriptors, requests), takes back its acknowledgements, heartbeats,
// restart requests and replies, and shares live pictures with it through System V shared memory.
//
// Threads: builders run on the calling thread (the GUI thread, the image writer) and only format
// and append to the send queue; the sender thread owns the client's socket, writes the queue head,
// waits for its acknowledgement without blocking anyone and reads the client's messages; the
// heartbeat check and the picture copy run on the GUI thread. The send queue and the link's records
// have separate locks, so building a record's message never waits for the queue and the reverse.
#include "network/cnt_frame.h"
#include "network/cnt_records.h"
#include "network/cnt_sendqueue.h"
#include "network/cnt_share.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QSemaphore>
#include <QStringList>
#include <QTcpServer>
#include <QThread>
#include <QVector>

#include <atomic>
#include <string>

struct cJSON;
struct param_roi;
class CammerSingleton;
class QFont;
class CNT_Net;
class CNT_Sender;
class WizardPara;

// Interface information of the panel PC; the link keeps the values in force and an edit copy for
// the network page of the settings screen.
struct NetCard {
    QMap<QString, QStringList> cards;  // interface: address, netmask, gateway
    QMap<QString, QString> macs;       // interface: MAC address
    QString hostName;                  // the device identity of every message
};

// Waits and periods of the link. Tests shorten them (before the link is built); the development
// build also takes CLEARMOULD_NET_ACK_MS and CLEARMOULD_NET_HEARTBEAT_MS from the environment.
struct CNT_LinkTimings {
    int ackMs = 5000;                 // wait for an acknowledgement before the one resend
    int heartbeatMs = 60000;          // heartbeat check period
    int heartbeatToleranceMs = 59001; // a heartbeat younger than this keeps the client alive
    int tickMs = 50;                  // picture copy period
    int semWaitMs = 5;                // longest wait for a picture's semaphore
    qint64 maxUnwritten = 8 << 20;    // bytes the client may leave unread before it is dropped
};

// The sender thread: runs the event loop of the object that owns the client's socket.
class CNT_Thread : public QThread {
public:
    explicit CNT_Thread(CNT_Net* owner);
    // The sender object, made by run() in this thread; valid once the thread has started.
    CNT_Sender* sender() const { return sender_.load(); }
    // Released once the sender object exists.
    QSemaphore ready;

protected:
    void run() override;

private:
    CNT_Net* owner;
    std::atomic<CNT_Sender*> sender_{nullptr};
};

class CNT_Net : public QTcpServer {
    Q_OBJECT
public:
    explicit CNT_Net(QObject* parent = nullptr);
    ~CNT_Net() override;

    // ---- Server, framing, queue (network/cnt_net.cpp)

    // Wakes the sender: it sends the queue head as soon as nothing is waiting for an
    // acknowledgement and a live client is connected.
    void StartSend();
    // Rebuilds the per-message switches from ./cnt_net/whichsend.config.
    void getWhichSend();
    // Starts the client program when ./cnt_net/runNetClient.py exists (and is not writable by others).
    void CNT_ReStart();
    // Handles one inbound message.
    void ParsingBackBuf(const QString& text);
    // The message `sessionId` is switched on (always false while the link is closed).
    bool SwitchOn(int sessionId) const;
    // Frames `body` and queues it. Every builder ends here.
    void Queue(int sessionId, const QByteArray& body);

    // The link's port (8890; CLEARMOULD_NET_PORT overrides it so parallel test runs do not collide,
    // 0 taking any free port).
    static quint16 Port();
    // The first number of the parameter row "CntNet" of PARAM.db, read through a connection of its
    // own; 0 when the file, the table or the row is missing.
    static int ReadLinkSwitch(const QString& paramDb = QStringLiteral("PARAM.db"));
    // The timings new links use.
    static CNT_LinkTimings& DefaultTimings();

    // ---- Outbound messages (network/cnt_messages.cpp). None waits for the client.

    // JSON items under `key`: strings as UTF-8, numbers as JSON numbers.
    static void ccJSON_AddItemToObject(cJSON* object, const char* key, const char* value);
    static void ccJSON_AddItemToObject(cJSON* object, const char* key, const long& value);
    static void ccJSON_AddItemToObject(cJSON* object, const char* key, const QString& value);
    static void ccJSON_AddItemToObject(cJSON* object, const char* key, const std::string& value);

    // 1: one operation record (time, access-level text, record text).
    void CNT_SendRecord(const QDateTime& time, const QString& level, const QString& text);
    // 2: the live parameter record.
    void CNT_SendParam();
    // 5: the absolute path of a stored NG or OK image.
    void CNT_SendAlarmPic(const QString& path);
    // 6: the path of a template, re-train or ignore-point image just written.
    void CNT_SendTempPic(const QString& path);
    // 8: the ROIs of detection `detect` (0..7) of the set in use of camera slot `camera` (0..7).
    void CNT_SendROIParam(int camera, int detect);
    // The same from a given set (tests, and callers that hold the set).
    void CNT_SendROIParam(const CammerSingleton& set, int detect);
    // 11: a deleted template; camera and detection counted from 1.
    void CNT_SendDelTempPic(int camera, int detect, const QString& name);
    // 14 and 17: the requests for the product list and the reminder list.
    void CNT_SendGetProduct();
    void CNT_SendGetRemindList();
    // 15: NG video marker, isng 1 when an NG stopped the group, 0 when the alarm was released.
    void CNT_SendSaveNgVideo(int camera, int isng);
    // 16: alarm message request for detection `detect` (0..7) with `ngCount` failed ROIs.
    void CNT_SendTelInfo(int detect, int ngCount);
    // 18: the result of one inspection: its ROI rows, the verdict (true = NG) and the trigger source
    // (1 mould open, 2 safety door, 3 ejector, -1 / -2 manual product / cavity snapshot).
    void CNT_SendStatistics_Once(const QList<param_roi>& rows, bool result, int source);
    // 20: a standing alarm was released.
    void CNT_SendCancle();

    // ---- Link statistics and stop records (network/cnt_records.cpp)

    void InitManualStop();
    void InitStatistics();
    // 10: the manual-stop record, updated from the run state; also written to its file.
    void CNT_SendManualStop();
    // 7: the statistics record, refreshed; `ngImage` is the stored NG image's relative path or
    // "null"; also written to its file.
    void CNT_SendStatistics(const QString& ngImage);
    // Counts one alarm of one ROI (camera slot, detection, ROI index, each from 0).
    void ChkandAddStaticticsItem(int camera, int detect, int roi);
    // Adds the duration of one released alarm.
    void CNT_AddNgTimes(int ms);
    // Trims the held alarm durations (one per call above 100) and returns their mean.
    int CNT_AddCycle(int unused = 0);

    // ---- Frame sharing (network/cnt_share.cpp)

    // Registers a shared picture of width x height BGRA pixels; `src` (may be null) is the buffer
    // copied at each tick.
    void CNT_AddUseMemory(int id, int width, int height, void* src);
    // Start-up: the screen share when the video mode asks for it, and the picture copy timer.
    void CNT_FirstInit();
    // 9: the picture descriptors, once per connection.
    void CNT_SendMemoryInfo();
    // Copies one BGRA frame (`src`, or the registered buffer when null) into share `id`.
    void CNT_UpdateMemory(int id, void* src);
    // Releases every share.
    void CNT_FreeShareMemory();
    // One picture copy tick ("send_timer", every 50 ms): stamps and copies every camera share, or
    // grabs the main window into the screen share.
    void FrameTick();
    // The folder System V keys are made from ("/tmp"; CLEARMOULD_IPC_PATH overrides it for tests).
    static QString IpcPath();

    // ---- Network interface information (network/netinfo.cpp)

    // Each interface but "lo": IPv4 address, netmask and gateway ("0.0.0.0" where the system gives
    // none); only the device of the gateway route gets a gateway. Empty when the system's address
    // list cannot be taken. Runs "ip route show" (up to 30 s).
    QMap<QString, QStringList> getNewNetCardInfo();
    // The MAC text of each interface but "lo" that has one.
    QMap<QString, QString> getNetMac();
    // The station's host name.
    QString getNetHostName();

    // ---- State read by the rest of the station

    NetCard netCard;
    NetCard editNetCard;
    std::atomic<bool> serverOpen{false};
    std::atomic<bool> clientAlive{false};
    std::atomic<bool> memoryInfoSent{false};
    bool memoryInfoAdded = false;
    std::atomic<qint64> lastHeartbeat{0};  // UTC ms of the last heartbeat, connection or check
    QVector<int> ngTimes;                  // durations (ms) of released alarms, oldest first
    bool settingsChanged = false;
    qint64 bindUtc = 0;                    // "utc" of the last result message
    CNT_Path_ManualStop manualStop;
    CNT_Path_Statistics statistics;
    QMap<int, QString> timers;             // timer id: "heart_timer", "send_timer"
    QMap<int, void*> imageSources;
    QMap<int, VideoShareInfo> videoShares;
    cJSON* memoryInfo = nullptr;
    cJSON* memoryInfoList = nullptr;
    CNT_SendQueue sendQueue;
    CNT_Thread* sendThread = nullptr;
    std::atomic<bool> whichSend[SESSION_COUNT] = {};
    CNT_LinkTimings timings;

    // Counters of the link (diagnostics, tests, benchmarks).
    std::atomic<qint64> framesWritten{0};   // every write of a frame, resends included
    std::atomic<qint64> framesAcked{0};
    std::atomic<qint64> framesUnacked{0};   // dropped after the second attempt
    std::atomic<qint64> acksWithoutMessage{0};  // acknowledgements while nothing was sent
    std::atomic<int> heartbeatChecks{0};
    std::atomic<int> clientsGone{0};        // disconnections handled
    std::atomic<qint64> peersRefused{0};
    std::atomic<qint64> picturesSkipped{0}; // a client held a picture's semaphore
    std::atomic<qint64> picturesCopied{0};
    std::atomic<bool> clientConnected{false};
    std::atomic<int> connectionId{0};       // connections accepted so far

signals:
    // A reply of the client: SessionId 14 (product list) or 17 (reminder list) and its JSON body.
    // The other-network dialog takes them (cnt_reset_product, cnt_reset_remind).
    void SignalReply(int sessionId, const QString& body);

protected:
    void incomingConnection(qintptr socketDescriptor) override;
    void timerEvent(QTimerEvent* event) override;

private:
    friend class CNT_Sender;
    void HeartbeatCheck();
    // One parsed inbound message; `sender` is the sender object when it calls from its thread.
    void Handle(const cntframe::InMessage& m, CNT_Sender* sender);
    // Sender thread: connection `connection` went away (ignored when a newer one replaced it).
    void ClientGone(int connection);
    // Converts and copies one frame into a share, holding its semaphore only for the copy.
    void CopyShare(const VideoShareInfo& share, const uchar* src, int stride);
    QByteArray frameScratch[8];  // per share the I420 frame being copied
    // Draws the time stamp into the bottom band of a view's buffer. The view rebuilds its buffer
    // only when its picture changes: while it has not, the band it left is put back first, so
    // stamps of successive seconds are never drawn over each other.
    void StampView(int id, uchar* buffer, const VideoShareInfo& share, const QString& stamp, const QFont& font);
    struct StampBand {
        QByteArray original;  // the band as the view left it
        QByteArray stamped;   // the band after the last stamp
    };
    StampBand stampBands[8];

    // Guards manualStop, statistics, ngTimes and bindUtc (not the queue: that has its own lock).
    mutable QMutex statsMutex;
};
