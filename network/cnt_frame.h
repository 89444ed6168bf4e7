#pragma once
// The link's wire format, both ways, without sockets.
//
// Station to client: one frame per message, back to back: the head "<id>:<length>:..!" (decimal
// SessionId and the body's length in bytes) followed by the body.
// Client to station: short messages, each a header block and a body separated by "\r\n\r\n"; the
// first header line names an acknowledgement ("/back/"), a heartbeat ("/heart/") or a restart
// request ("/reline/"); anything else is a reply whose header names its SessionId and whose body is
// JSON. The client's writes may arrive coalesced or split, so the station cuts the byte stream into
// messages itself (InboundAssembler) before it reads one (ParseMessage).
#include <QByteArray>

// Message type numbers (SessionId on the wire).
enum SendType {
    SESSION_RESERVED_0 = 0,
    SESSION_RECORD = 1,
    SESSION_PARAM = 2,
    SESSION_RESERVED_3 = 3,
    SESSION_RESERVED_4 = 4,
    SESSION_ALARM_PIC = 5,
    SESSION_TEMP_PIC = 6,
    SESSION_STATISTICS = 7,
    SESSION_ROI_PARAM = 8,
    SESSION_MEMORY_INFO = 9,
    SESSION_MANUAL_STOP = 10,
    SESSION_DEL_TEMP_PIC = 11,
    SESSION_ADD_REMIND = 12,
    SESSION_DEL_REMIND = 13,
    SESSION_GET_PRODUCT = 14,
    SESSION_SAVE_NG_VIDEO = 15,
    SESSION_TEL_INFO = 16,
    SESSION_GET_REMIND_LIST = 17,
    SESSION_STATISTICS_ONCE = 18,
    SESSION_RUN_STATE = 19,
    SESSION_CANCEL = 20,
    SESSION_COUNT = 21
};

namespace cntframe {

// The frame of one message: head and body.
QByteArray MakeFrame(int sessionId, const QByteArray& body);

// Cuts outbound frames out of a byte stream (the client's side; tests, benchmarks, fuzzing).
class FrameReader {
public:
    void Append(const QByteArray& bytes) { buf_ += bytes; }
    // The next whole frame; false when more bytes are needed or the stream is broken.
    bool Next(int* sessionId, QByteArray* body);
    // The stream does not start with a frame head: nothing more can be read from it.
    bool Broken() const { return broken_; }
    qsizetype Buffered() const { return buf_.size(); }

private:
    QByteArray buf_;
    bool broken_ = false;
};

enum class InKind { Ack, Heart, Reline, Reply, Ignored };
struct InMessage {
    InKind kind = InKind::Ignored;
    int replyId = 0;  // replies: the SessionId their header names (0 when none is readable)
    QByteArray body;  // replies: the body
};

// Reads one inbound message (text up to its first zero byte): it must hold exactly one "\r\n\r\n";
// markers count anywhere in the first header line, "/back/" before "/heart/" before "/reline/";
// a reply's id comes from the last header line holding "SessionId" that splits at ":" into exactly
// two pieces.
InMessage ParseMessage(const QByteArray& message);

// Cuts the client's byte stream into messages. A read counts up to its first zero byte (the rest of
// that read is dropped, as clients pad fixed buffers with zeros). A marker message ends at its
// "\r\n\r\n"; any other message takes the JSON value that follows its header block as its body
// (reassembled across reads), or no body when none follows. Leading line breaks and blanks between
// messages are skipped. The buffer never holds more than kMaxBuffered bytes: a message that would
// grow beyond that is dropped whole and counted.
class InboundAssembler {
public:
    static constexpr qsizetype kMaxBuffered = 1 << 20;

    // Adds one read.
    void Append(const char* data, qsizetype size);
    // The next whole message; false when more bytes are needed.
    bool Next(QByteArray* message);
    qsizetype Buffered() const { return buf_.size(); }
    // Bytes dropped because a message outgrew the buffer.
    qint64 Overflowed() const { return overflowed_; }

private:
    void Consume(qsizetype n);
    QByteArray buf_;
    qint64 overflowed_ = 0;
    // Where the search for the header end and the scan of a JSON body resume.
    qsizetype headerSearch_ = 0;
    qsizetype bodyScan_ = -1;  // -1: no body scan under way
    int depth_ = 0;
    bool inString_ = false;
    bool escaped_ = false;
};

}  // namespace cntframe
