// The network link: messages per second to a client that acknowledges each frame at once (a
// plain socket client in its own thread), with the longest gap between two frames (a lost wake-up
// would show as gaps of the 5 s acknowledgement wait); and the cost of one picture-copy tick with
// 1 to 8 camera shares at the station's image sizes (time stamp, I420 conversion, semaphore, copy).
#include "core/globals.h"
#include "core/wizardpara.h"
#include "network/cnt_frame.h"
#include "network/cnt_net.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Both benchmarks call this before they build a CNT_Net. PARAM.db is a relative path, so the file
// removed and rewritten here is the one in the current folder, which main has already moved to a
// temporary one.
void LinkOn()
{
    QFile::remove("PARAM.db");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "bench");
        db.setDatabaseName("PARAM.db");
        db.open();
        QSqlQuery q(db);
        q.exec("CREATE TABLE sysparam (name TEXT, value TEXT)");
        q.exec("INSERT INTO sysparam (name, value) VALUES ('CntNet', '1 2 0 0 0 6 1 10000')");
    }
    // The inner scope ends first because Qt wants no QSqlDatabase or QSqlQuery left on a
    // connection when it is removed.
    QSqlDatabase::removeDatabase("bench");
    // Static, because gpWPara still points to it after the return.
    static WizardPara para;
    para.cntNet = 1;
    para.cntNetVideoType = VIDEO_CAMERA;
    gpWPara = &para;
}

// Reads frames and acknowledges each at once; counts them and the longest gap between two.
struct AckingClient {
    std::atomic<int> frames{0};
    std::atomic<qint64> maxGapUs{0};
    std::atomic<bool> stop{false};
    std::thread thread;
    int fd = -1;

    explicit AckingClient(quint16 port)
    {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        // A 100 ms receive timeout. Without it an idle connection would leave recv blocked, the
        // loop would never see stop, and the join in the destructor would hang.
        timeval tv{0, 100000};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        thread = std::thread([this] { Run(); });
    }
    void Run()
    {
        static const char ack[] = "POST /back/ HTTP/1.1\r\n\r\n";
        cntframe::FrameReader reader;
        std::vector<char> buf(1 << 16);
        auto last = std::chrono::steady_clock::now();
        while (!stop) {
            const ssize_t n = ::recv(fd, buf.data(), buf.size(), 0);
            if (n <= 0)
                continue;
            // TCP keeps no frame borders: one recv may bring part of a frame or several, so the
            // bytes are collected and the inner loop takes out the complete ones.
            reader.Append(QByteArray(buf.data(), int(n)));
            int id;
            QByteArray body;
            while (reader.Next(&id, &body)) {
                ::send(fd, ack, sizeof ack - 1, 0);
                const auto now = std::chrono::steady_clock::now();
                const qint64 gap = std::chrono::duration_cast<std::chrono::microseconds>(now - last).count();
                // The first frame has no predecessor; its gap would measure the time since the
                // thread started.
                if (frames > 0 && gap > maxGapUs)
                    maxGapUs = gap;
                last = now;
                // Counted after the gap is stored, so a thread that sees the new count also sees
                // that gap.
                ++frames;
            }
        }
    }
    ~AckingClient()
    {
        // The order matters: the thread uses fd until it has been joined.
        stop = true;
        thread.join();
        ::close(fd);
    }
};

void LinkThroughput(benchmark::State& state)
{
    LinkOn();
    // Port 0 lets the system pick a free port, which serverPort() then reports to the client.
    qputenv("CLEARMOULD_NET_PORT", "0");
    CNT_Net net;
    AckingClient client(net.serverPort());
    while (!net.clientAlive || net.connectionId.load() < 1)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    const int n = int(state.range(0));
    int target = 0;
    const QDateTime now = QDateTime::currentDateTime();
    for (auto _ : state) {
        // The client's count is never reset, so the target grows too: 10000, 20000, 30000 over
        // three iterations.
        target += n;
        for (int i = 0; i < n; ++i)
            net.CNT_SendRecord(now, QStringLiteral("Unlogged"), QStringLiteral("The 1th Camera Lost, 2"));
        // No Qt events are processed while waiting, so delivery cannot depend on this thread's
        // event loop.
        while (client.frames.load() < target)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    state.counters["msgs/s"] = benchmark::Counter(double(target), benchmark::Counter::kIsRate);
    state.counters["max_gap_ms"] = double(client.maxGapUs.load()) / 1000.0;
    state.counters["resends"] = double(net.framesWritten.load() - client.frames.load());
}

void PictureTick(benchmark::State& state)
{
    LinkOn();
    qputenv("CLEARMOULD_NET_PORT", "0");
    qputenv("CLEARMOULD_IPC_PATH", ".");
    const int shares = int(state.range(0));
    const int w = int(state.range(1));
    const int h = int(state.range(2));
    CNT_Net net;
    // Four bytes per pixel: a 2448 x 2048 view takes 20,054,016 bytes. The vectors are not resized
    // once their addresses are handed over.
    std::vector<std::vector<uchar>> views(size_t(shares), std::vector<uchar>(size_t(w) * h * 4, 128));
    for (int k = 0; k < shares; ++k)
        net.CNT_AddUseMemory(k, w, h, views[size_t(k)].data());
    // No client connects in this benchmark, so the state of a connected one is set by hand.
    net.clientAlive = true;
    net.memoryInfoSent = true;
    const bool stamp = state.range(3) != 0;
    for (auto _ : state) {
        if (stamp)
            net.FrameTick();
        else
            for (int k = 0; k < shares; ++k)
                net.CNT_UpdateMemory(k, nullptr);
    }
    state.counters["skipped"] = double(net.picturesSkipped.load());
    state.SetLabel(QString("%1 x %2x%3%4").arg(shares).arg(w).arg(h).arg(stamp ? "" : ", copy only").toStdString());
    // Fewer copies than shares, such as 7 with 8 shares, fails the run, so ticks that skip their
    // work do not pass as fast ones.
    if (net.picturesCopied.load() < qint64(shares))
        state.SkipWithError("no picture was copied");
}

}  // namespace

BENCHMARK(LinkThroughput)->Arg(10000)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
// Arguments are shares, width, height and stamp; the last two rows differ only in stamp, which
// sets FrameTick against the bare copy calls.
BENCHMARK(PictureTick)
    ->Args({1, 1280, 960, 1})
    ->Args({8, 1280, 960, 1})
    ->Args({8, 1920, 1080, 1})
    ->Args({8, 2448, 2048, 1})
    ->Args({8, 2448, 2048, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    QTemporaryDir programDir;
    // Must come before the benchmarks run, or LinkOn would delete a PARAM.db in the caller's
    // folder.
    QDir::setCurrent(programDir.path());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
