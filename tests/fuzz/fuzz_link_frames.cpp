// libFuzzer target for the network link's frame decoders (scripts/fuzz-link.sh builds and runs it).
//
// The input is the client's byte stream, cut into reads by its own first bytes. Checked on every
// input: nothing crashes or overruns; the buffer stays bounded; every message handed on holds its
// header end; the messages found do not depend on how the stream was cut into reads (zero bytes
// aside, which end a read by design); and outbound frames made from pieces of the input come back
// whole and unchanged from the client-side reader however they are cut.
#include "network/cnt_frame.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

using cntframe::InboundAssembler;

std::vector<QByteArray> assemble(const QByteArray& stream, const uint8_t* cuts, size_t ncuts)
{
    InboundAssembler a;
    std::vector<QByteArray> out;
    qsizetype pos = 0;
    size_t c = 0;
    while (pos < stream.size()) {
        qsizetype n = ncuts ? qsizetype(cuts[c++ % ncuts] % 64 + 1) : stream.size() - pos;
        if (n > stream.size() - pos)
            n = stream.size() - pos;
        a.Append(stream.constData() + pos, n);
        pos += n;
        QByteArray m;
        while (a.Next(&m)) {
            if (!m.contains("\r\n\r\n"))
                std::abort();
            (void)cntframe::ParseMessage(m);
            out.push_back(m);
        }
        if (a.Buffered() > InboundAssembler::kMaxBuffered + 64)
            std::abort();
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const size_t ncuts = size ? data[0] % 8 : 0;
    if (size < 1 + ncuts)
        return 0;
    const uint8_t* cuts = data + 1;
    const QByteArray raw(reinterpret_cast<const char*>(data + 1 + ncuts), qsizetype(size - 1 - ncuts));

    // Any bytes at all, zeros included: no crash, bounded buffer.
    (void)assemble(raw, cuts, ncuts);
    (void)cntframe::ParseMessage(raw);

    // Without zero bytes the cut makes no difference.
    QByteArray clean = raw;
    clean.replace('\0', 'Z');
    if (assemble(clean, cuts, ncuts) != assemble(clean, nullptr, 0))
        std::abort();

    // Outbound: frames of pieces of the input, read back in cuts.
    std::vector<QByteArray> pieces;
    for (qsizetype at = 0, i = 0; at < raw.size(); ++i) {
        const qsizetype n = qMin<qsizetype>(raw.size() - at, qsizetype(data[i % size]) % 40);
        pieces.push_back(raw.mid(at, n));
        at += n ? n : 1;
    }
    QByteArray stream;
    for (size_t i = 0; i < pieces.size(); ++i)
        stream += cntframe::MakeFrame(int(i % 21), pieces[i]);
    cntframe::FrameReader reader;
    size_t got = 0;
    size_t c = 0;
    for (qsizetype pos = 0; pos < stream.size();) {
        const qsizetype n = qMin<qsizetype>(stream.size() - pos, ncuts ? cuts[c++ % ncuts] % 64 + 1 : stream.size());
        reader.Append(stream.mid(pos, n));
        pos += n;
        int id = 0;
        QByteArray body;
        while (reader.Next(&id, &body)) {
            if (got >= pieces.size() || id != int(got % 21) || body != pieces[got])
                std::abort();
            ++got;
        }
    }
    if (got != pieces.size() || reader.Broken() || reader.Buffered() != 0)
        std::abort();

    // The reader on arbitrary bytes: no crash, and it never takes more than it was given.
    cntframe::FrameReader any;
    any.Append(raw);
    int id = 0;
    QByteArray body;
    qsizetype taken = 0;
    while (any.Next(&id, &body))
        taken += body.size();
    if (taken > raw.size())
        std::abort();
    return 0;
}
