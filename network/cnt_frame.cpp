/*
 * Builds and cuts apart two kinds of byte stream. MakeFrame puts a session number and a byte count
 * before a body, and FrameReader::Next uses that count to cut the frames out again.
 * InboundAssembler handles messages without a usable count: it finds the header end, then follows
 * the JSON brackets to the end of the body, and ParseMessage sorts such a message by its first
 * line. Both Next methods remove what they hand out and return false when no whole message is
 * ready, so they can be called until then.
 */
#include "network/cnt_frame.h"

#include <QList>

#include <cstring>

namespace cntframe {

namespace {

const QByteArray kHeaderEnd("\r\n\r\n");

bool IsBlank(char c) { return c == '\r' || c == '\n' || c == ' ' || c == '\t'; }

// The first header line of a message (up to its first "\r\n" or the header end).
QByteArray FirstLine(const QByteArray& text, qsizetype headerEnd)
{
    const qsizetype eol = text.indexOf("\r\n");
    return text.left(eol < 0 || eol > headerEnd ? headerEnd : eol);
}

// ParseMessage tests for the same three texts; the two must agree, as a message matched here is
// cut off at its header end and carries no body.
bool IsMarkerLine(const QByteArray& line)
{
    return line.contains("/back/") || line.contains("/heart/") || line.contains("/reline/");
}

}  // namespace

// Session 7 with body {} becomes 7:2:..!{}. The count is in bytes, and the session number must not
// be negative, since FrameReader accepts digits only.
QByteArray MakeFrame(int sessionId, const QByteArray& body)
{
    QByteArray frame = QByteArray::number(sessionId) + ':' + QByteArray::number(body.size()) + ":..!";
    frame += body;
    return frame;
}

bool FrameReader::Next(int* sessionId, QByteArray* body)
{
    if (broken_ || buf_.isEmpty())
        return false;
    // "<digits>:<digits>:..!"; at most 10 digits each, so the numbers cannot overflow.
    qsizetype i = 0;
    qint64 numbers[2] = {0, 0};
    for (int n = 0; n < 2; ++n) {
        const qsizetype start = i;
        while (i < buf_.size() && buf_[i] >= '0' && buf_[i] <= '9' && i - start < 10)
            numbers[n] = numbers[n] * 10 + (buf_[i++] - '0');
        // Running out of bytes is tested before the separator: 7:1 may still grow into 7:12, while
        // an eleventh digit or an empty number breaks the stream for good.
        if (i == buf_.size())
            return false;  // the head is not complete yet
        if (i == start || buf_[i] != ':') {
            broken_ = true;
            return false;
        }
        ++i;
    }
    for (const char c : {'.', '.', '!'}) {
        if (i == buf_.size())
            return false;
        if (buf_[i++] != c) {
            broken_ = true;
            return false;
        }
    }
    // Nothing is removed or written to the outputs until the whole body is there; the head is
    // simply read again on the next call.
    if (buf_.size() - i < numbers[1])
        return false;
    *sessionId = int(numbers[0]);
    *body = buf_.mid(i, qsizetype(numbers[1]));
    buf_.remove(0, i + qsizetype(numbers[1]));
    return true;
}

InMessage ParseMessage(const QByteArray& message)
{
    InMessage m;
    const qsizetype zero = message.indexOf('\0');
    const QByteArray text = zero < 0 ? message : message.left(zero);
    // Exactly one header end.
    const qsizetype end = text.indexOf(kHeaderEnd);
    // Searching from end + 1 also catches an overlapping second match, as in three line breaks in
    // a row. Such a message, or one with a blank line in its body, returns the default InMessage.
    if (end < 0 || text.indexOf(kHeaderEnd, end + 1) >= 0)
        return m;
    const QByteArray header = text.left(end);
    QList<QByteArray> lines;
    for (qsizetype from = 0;;) {
        const qsizetype eol = header.indexOf("\r\n", from);
        lines.append(header.mid(from, eol < 0 ? -1 : eol - from));
        if (eol < 0)
            break;
        from = eol + 2;
    }
    const QByteArray& first = lines.first();
    if (first.contains("/back/")) {
        m.kind = InKind::Ack;
    } else if (first.contains("/heart/")) {
        m.kind = InKind::Heart;
    } else if (first.contains("/reline/")) {
        m.kind = InKind::Reline;
    } else {
        m.kind = InKind::Reply;
        // There is no early exit, so the last valid line wins. A line with a second colon or a
        // non-number is skipped and leaves replyId as it was.
        for (const QByteArray& line : lines) {
            if (!line.contains("SessionId"))
                continue;
            const QList<QByteArray> parts = line.split(':');
            if (parts.size() != 2)
                continue;
            bool ok = false;
            const int id = parts[1].trimmed().toInt(&ok);
            if (ok)
                m.replyId = id;
        }
        m.body = text.mid(end + kHeaderEnd.size());
    }
    return m;
}

void InboundAssembler::Append(const char* data, qsizetype size)
{
    const void* zero = std::memchr(data, 0, size_t(size));
    if (zero)
        size = static_cast<const char*>(zero) - data;
    buf_.append(data, size);
}

// The scan positions count from the front of buf_, so they must be reset whenever bytes are
// removed there.
void InboundAssembler::Consume(qsizetype n)
{
    buf_.remove(0, n);
    headerSearch_ = 0;
    bodyScan_ = -1;
    depth_ = 0;
    inString_ = escaped_ = false;
}

bool InboundAssembler::Next(QByteArray* message)
{
    // Line breaks and blanks between messages belong to none of them.
    qsizetype lead = 0;
    while (lead < buf_.size() && IsBlank(buf_[lead]))
        ++lead;
    if (lead > 0) {
        buf_.remove(0, lead);
        headerSearch_ = 0;
        bodyScan_ = -1;
    }

    const auto overflow = [this] {
        if (buf_.size() > kMaxBuffered) {
            overflowed_ += buf_.size();
            Consume(buf_.size());
        }
        return false;
    };

    const qsizetype end = buf_.indexOf(kHeaderEnd, headerSearch_);
    if (end < 0) {
        // Steps back three bytes, because the header end may be split between two appends, with
        // only its last line feed still to come.
        headerSearch_ = qMax<qsizetype>(0, buf_.size() - (kHeaderEnd.size() - 1));
        return overflow();
    }
    headerSearch_ = end;
    const qsizetype bodyStart = end + kHeaderEnd.size();
    if (IsMarkerLine(FirstLine(buf_, end))) {
        *message = buf_.left(bodyStart);
        Consume(bodyStart);
        return true;
    }

    // A reply: its body is the JSON value after the header, if one follows.
    if (bodyScan_ < 0) {
        qsizetype i = bodyStart;
        while (i < buf_.size() && IsBlank(buf_[i]))
            ++i;
        // A reply without a body is therefore handed over only once the first non-blank byte after
        // it arrives.
        if (i == buf_.size())
            return overflow();  // the body may still come
        if (buf_[i] != '{' && buf_[i] != '[') {
            *message = buf_.left(bodyStart);
            Consume(bodyStart);
            return true;
        }
        bodyScan_ = i;
        depth_ = 0;
        inString_ = escaped_ = false;
    }
    // Starts on the opening bracket itself, which raises depth_ to 1. Brackets inside strings are
    // ignored, so {"a":"}"} ends at its last byte, and an escaped quote does not end a string.
    for (qsizetype i = bodyScan_; i < buf_.size(); ++i) {
        const char c = buf_[i];
        if (inString_) {
            if (escaped_)
                escaped_ = false;
            else if (c == '\\')
                escaped_ = true;
            else if (c == '"')
                inString_ = false;
            continue;
        }
        if (c == '"') {
            inString_ = true;
        } else if (c == '{' || c == '[') {
            ++depth_;
        } else if (c == '}' || c == ']') {
            if (--depth_ == 0) {
                *message = buf_.left(i + 1);
                Consume(i + 1);
                return true;
            }
        }
    }
    // The next call resumes at the first unread byte; depth_, inString_ and escaped_ carry over,
    // even when an append ends just after a backslash.
    bodyScan_ = buf_.size();
    return overflow();
}

}  // namespace cntframe
