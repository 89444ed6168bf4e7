// libFuzzer target for the IO board's reply scanner (scripts/fuzz-io.sh builds and runs it).
//
// The input is a byte stream cut into reads by its own first bytes. Checked on every input:
// nothing crashes or overruns; every frame handed on is a whole, valid frame; the scanner keeps
// fewer than 8 bytes after each scan; and the frames found do not depend on how the stream was
// cut into reads, so a frame split across reads is never lost and a cut never makes a frame.
#include "run/ioboardframe.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

std::vector<std::vector<unsigned char>> scan(const uint8_t* data, size_t size, const uint8_t* cuts, size_t ncuts)
{
    IoReplyScanner s;
    std::vector<std::vector<unsigned char>> frames;
    size_t pos = 0;
    size_t c = 0;
    while (pos < size) {
        size_t n = ncuts ? size_t(cuts[c++ % ncuts]) % 64 + 1 : size - pos;
        if (n > size - pos)
            n = size - pos;
        // The polling thread never reads more than fits.
        if (n > s.Room())
            n = s.Room();
        const size_t took = s.Append(data + pos, n);
        if (took != n)
            std::abort();
        pos += n;
        s.Scan([&](const unsigned char* f) {
            if (!IoBoardFrame::IsFrame(f, IO_REPLY_LEN))
                std::abort();
            if (IoBoardFrame::ReplyInputs(f) > 0x3FF || IoBoardFrame::ReplyEcho(f) > 0x3FF)
                std::abort();
            frames.emplace_back(f, f + IO_REPLY_LEN);
        });
        if (s.Count() >= size_t(IO_REPLY_LEN))
            std::abort();
    }
    return frames;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const size_t ncuts = data[0] % 8;
    if (size < 1 + ncuts)
        return 0;
    const uint8_t* cuts = data + 1;
    const uint8_t* stream = data + 1 + ncuts;
    const size_t len = size - 1 - ncuts;
    if (len > 4 * IO_BUFFER_LEN)
        return 0;
    const auto inOneGo = scan(stream, len, nullptr, 0);
    const auto inPieces = scan(stream, len, cuts, ncuts);
    if (inOneGo != inPieces)
        std::abort();
    return 0;
}
