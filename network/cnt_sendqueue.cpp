/*
 * Holds framed messages in arrival order under one mutex and bounds them by count and by bytes.
 * Append gives out rising sequence numbers and makes room through DropOne; a sender copies the
 * front entry with Head and later names it to Remove by its number, so an entry dropped in between
 * is simply not found. bytes_ changes with each insertion and removal and so equals the sum of the
 * queued frame sizes.
 */
#include "network/cnt_sendqueue.h"

#include "network/cnt_frame.h"

#include <glog/logging.h>

CNT_SendQueue::CNT_SendQueue(int maxFrames, qint64 maxBytes) : maxFrames_(qMax(1, maxFrames)), maxBytes_(maxBytes) {}

bool CNT_SendQueue::LowPriority(int sessionId)
{
    switch (sessionId) {
    case SESSION_PARAM:
    case SESSION_ALARM_PIC:
    case SESSION_TEMP_PIC:
    case SESSION_STATISTICS:
    case SESSION_ROI_PARAM:
    case SESSION_STATISTICS_ONCE:
        return true;
    default:
        return false;
    }
}

// Expects queueMutex held and the queue not empty: with no low-priority entry the victim stays at
// begin(), which is then dereferenced.
void CNT_SendQueue::DropOne()
{
    auto victim = entries_.begin();
    for (auto it = entries_.begin(); it != entries_.end(); ++it)
        if (LowPriority(it->sessionId)) {
            victim = it;
            break;
        }
    const int sid = victim->sessionId;
    bytes_ -= victim->frame.size();
    entries_.erase(victim);
    // The mask keeps the index within the 32 counters; ids 32 apart share one, as 33 and 1 do.
    ++dropped_[sid & 31];
    // One line for the first drop and then one per hundred, so a client that stays away does not
    // flood the log.
    if (droppedTotal_++ % 100 == 0)
        LOG(WARNING) << "CNT: send queue full, dropped the oldest message of session " << sid << " ("
                     << droppedTotal_ << " dropped so far)";
}

quint64 CNT_SendQueue::Append(int sessionId, const QByteArray& frame)
{
    QMutexLocker lock(&queueMutex);
    // Stops at an empty queue, so a frame larger than maxBytes_ clears everything and is then
    // queued alone.
    while (!entries_.empty() && (int(entries_.size()) >= maxFrames_ || bytes_ + frame.size() > maxBytes_))
        DropOne();
    const quint64 seq = nextSeq_++;
    entries_.push_back({seq, sessionId, frame});
    bytes_ += frame.size();
    return seq;
}

bool CNT_SendQueue::Head(Entry* out) const
{
    QMutexLocker lock(&queueMutex);
    if (entries_.empty())
        return false;
    *out = entries_.front();
    return true;
}

bool CNT_SendQueue::Remove(quint64 seq)
{
    QMutexLocker lock(&queueMutex);
    for (auto it = entries_.begin(); it != entries_.end(); ++it)
        if (it->seq == seq) {
            bytes_ -= it->frame.size();
            entries_.erase(it);
            return true;
        }
    return false;
}

int CNT_SendQueue::Size() const
{
    QMutexLocker lock(&queueMutex);
    return int(entries_.size());
}

qint64 CNT_SendQueue::Bytes() const
{
    QMutexLocker lock(&queueMutex);
    return bytes_;
}

int CNT_SendQueue::Dropped() const
{
    QMutexLocker lock(&queueMutex);
    return droppedTotal_;
}

int CNT_SendQueue::Dropped(int sessionId) const
{
    QMutexLocker lock(&queueMutex);
    return dropped_[sessionId & 31];
}

QList<QByteArray> CNT_SendQueue::Frames() const
{
    QMutexLocker lock(&queueMutex);
    QList<QByteArray> frames;
    for (const Entry& e : entries_)
        frames.append(e.frame);
    return frames;
}
