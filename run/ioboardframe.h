#pragma once
// Frames of the serial IO board, both directions, and the scanner that finds them in a byte
// stream. Plain C++ without Qt: the station, the board simulator and the fuzz target share it.
//
// A frame is: start byte 0x5F, type, payload, 8-bit sum of every byte before it (start byte
// included), end byte 0xF5. Commands (station to board) are 6 bytes with a 2-byte payload (a
// 16-bit value, low byte first); replies (board to station) are 8 bytes with a 4-byte payload.
// A type-2 reply carries the ten input lines (bytes 2 and bits 0..1 of byte 3) and the echo of
// the outputs as the board drives them (byte 4 and bits 0..1 of byte 5).
#include <cstddef>
#include <cstdint>
#include <cstring>

enum {
    IO_FRAME_START = 0x5F,
    IO_FRAME_END = 0xF5,
    IO_COMMAND_LEN = 6,
    IO_REPLY_LEN = 8,
    IO_BUFFER_LEN = 1024,
};

// Command types: 1 sets the outputs, 2 asks for the input state, 3 and 4 are the two periodic
// requests of every series of polls.
enum { IO_CMD_SET_OUTPUTS = 1, IO_CMD_POLL = 2, IO_CMD_POLL_3 = 3, IO_CMD_POLL_4 = 4 };
// Reply type that carries inputs and output echo.
enum { IO_REPLY_STATE = 2 };

// The 8-bit sum (modulo 256) of the first `length` bytes; 0 for length 0.
inline unsigned char calcLRC(const unsigned char* data, unsigned short length)
{
    unsigned sum = 0;
    for (unsigned short i = 0; i < length; ++i)
        sum += data[i];
    return static_cast<unsigned char>(sum & 0xFF);
}

struct IoBoardFrame {
    // Writes a command frame: type, the low 16 bits of value.
    static void BuildCommand(unsigned char out[IO_COMMAND_LEN], int type, int value)
    {
        out[0] = IO_FRAME_START;
        out[1] = static_cast<unsigned char>(type);
        out[2] = static_cast<unsigned char>(value & 0xFF);
        out[3] = static_cast<unsigned char>((value >> 8) & 0xFF);
        out[4] = calcLRC(out, 4);
        out[5] = IO_FRAME_END;
    }

    // Writes a reply frame of any type with its four payload bytes.
    static void BuildReply(unsigned char out[IO_REPLY_LEN], int type, const unsigned char payload[4])
    {
        out[0] = IO_FRAME_START;
        out[1] = static_cast<unsigned char>(type);
        std::memcpy(out + 2, payload, 4);
        out[6] = calcLRC(out, 6);
        out[7] = IO_FRAME_END;
    }

    // Writes a type-2 reply: input lines 0..9 and the echo of output lines 0..9.
    static void BuildStateReply(unsigned char out[IO_REPLY_LEN], int inputs, int echo)
    {
        const unsigned char payload[4] = {
            static_cast<unsigned char>(inputs & 0xFF), static_cast<unsigned char>((inputs >> 8) & 0x03),
            static_cast<unsigned char>(echo & 0xFF), static_cast<unsigned char>((echo >> 8) & 0x03)};
        BuildReply(out, IO_REPLY_STATE, payload);
    }

    // True when `len` bytes at p form one whole frame: start byte, sum, end byte.
    static bool IsFrame(const unsigned char* p, std::size_t len)
    {
        return p[0] == IO_FRAME_START && p[len - 1] == IO_FRAME_END &&
               p[len - 2] == calcLRC(p, static_cast<unsigned short>(len - 2));
    }

    // Fields of a type-2 reply (only the two low bits of bytes 3 and 5 count).
    static int ReplyInputs(const unsigned char* p) { return p[2] | ((p[3] & 0x03) << 8); }
    static int ReplyEcho(const unsigned char* p) { return p[4] | ((p[5] & 0x03) << 8); }
    // Fields of a command.
    static int CommandValue(const unsigned char* p) { return p[2] | (p[3] << 8); }
};

// Collects bytes from a stream and picks out whole frames of `Len` bytes. Bytes are appended as
// they arrive; Scan() walks the buffer: where a whole frame stands it is handed on and skipped,
// anything else costs one byte, and the fewer than `Len` bytes left at the end wait for the next
// bytes. So a frame split across reads is found once its last byte has come, and garbage (a
// wrong sum, a wrong end byte, a cut-off frame, stray bytes) is passed over one byte at a time
// until the stream is back in step. Allocates nothing.
template <std::size_t Len>
class IoFrameScanner {
public:
    // Free room in the buffer.
    std::size_t Room() const { return IO_BUFFER_LEN - count_; }
    std::size_t Count() const { return count_; }
    const unsigned char* Data() const { return buf_; }

    // Appends as many of the n bytes as fit; returns how many were taken.
    std::size_t Append(const unsigned char* data, std::size_t n)
    {
        if (n > Room())
            n = Room();
        std::memcpy(buf_ + count_, data, n);
        count_ += n;
        return n;
    }

    // Calls onFrame(const unsigned char* frame) for every whole frame, in stream order, and keeps
    // the unfinished tail. Returns the number of bytes dropped as garbage.
    template <class F>
    std::size_t Scan(F&& onFrame)
    {
        std::size_t pos = 0;
        std::size_t dropped = 0;
        while (count_ - pos >= Len) {
            if (IoBoardFrame::IsFrame(buf_ + pos, Len)) {
                onFrame(static_cast<const unsigned char*>(buf_ + pos));
                pos += Len;
            } else {
                ++pos;
                ++dropped;
            }
        }
        std::memmove(buf_, buf_ + pos, count_ - pos);
        count_ -= pos;
        return dropped;
    }

    void Clear() { count_ = 0; }

private:
    unsigned char buf_[IO_BUFFER_LEN] = {};
    std::size_t count_ = 0;
};

using IoReplyScanner = IoFrameScanner<IO_REPLY_LEN>;
using IoCommandScanner = IoFrameScanner<IO_COMMAND_LEN>;
