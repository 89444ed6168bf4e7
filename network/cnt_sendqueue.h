#pragma once
// The link's send queue: framed messages waiting for the client's acknowledgement, oldest first.
// Any thread appends (the GUI thread, the image writer); the sender takes the head and removes it
// once acknowledged. The queue is bounded: when it is full the oldest low-priority message goes
// first (the oldest message of any kind when none is queued), and every drop is counted.
#include <QByteArray>
#include <QList>
#include <QMutex>

#include <deque>

class CNT_SendQueue {
public:
    struct Entry {
        quint64 seq = 0;  // unique, rising
        int sessionId = 0;
        QByteArray frame;
    };

    static constexpr int kMaxFrames = 10000;
    static constexpr qint64 kMaxBytes = 16 << 20;

    explicit CNT_SendQueue(int maxFrames = kMaxFrames, qint64 maxBytes = kMaxBytes);

    // Messages whose loss costs least: snapshots a later message replaces (parameters, ROI sets,
    // statistics, results) and picture paths.
    static bool LowPriority(int sessionId);

    // Appends a frame, making room first; returns its sequence number.
    quint64 Append(int sessionId, const QByteArray& frame);
    // A copy of the head; false when the queue is empty.
    bool Head(Entry* out) const;
    // Removes the entry `seq`; false when it is no longer queued.
    bool Remove(quint64 seq);

    int Size() const;
    qint64 Bytes() const;
    // Messages dropped to make room, in all and of one SessionId.
    int Dropped() const;
    int Dropped(int sessionId) const;
    // The queued frames, oldest first (tests and diagnostics).
    QList<QByteArray> Frames() const;

private:
    void DropOne();
    mutable QMutex queueMutex;
    std::deque<Entry> entries_;
    qint64 bytes_ = 0;
    quint64 nextSeq_ = 1;
    int maxFrames_;
    qint64 maxBytes_;
    int dropped_[32] = {};
    int droppedTotal_ = 0;
};
