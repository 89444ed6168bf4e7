/*
 * Runs the station on a private virtual X screen and lets tests operate and look at it. Display
 * owns an Xvfb process and reaches it through short-lived tools for screenshots and mouse input;
 * Station owns the program, the IO board simulator and their temporary directories. A Display has
 * to be up first, because Station::Start() takes the display name from it. Tests then poll Ready()
 * and FramesArrived() through WaitFor() and pass grabbed pictures to ShowsPicture() and
 * Difference(). Failures come back as false, a null image or -1, so callers have to check them.
 */
#include "tests/e2e/xstation.h"

#include "core/viewlayout.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <cmath>

namespace xstation {

namespace {

// Blocks until the tool ends. A tool that cannot start, overruns `ms`, crashes or returns a
// non-zero code gives false in each case, and its output is dropped.
bool RunTool(const QString& program, const QStringList& args, const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment(),
             int ms = 30000)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForFinished(ms)) {
        p.kill();
        p.waitForFinished(2000);
        return false;
    }
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

QProcessEnvironment DisplayEnv(const QString& display)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    // An inherited authority file belongs to the user's own X server, not to this one.
    env.remove(QStringLiteral("XAUTHORITY"));
    return env;
}

// Asks politely first so that the process can clean up, and kills it after 3 s. Calling it again
// on an ended process does nothing, so the constructor's failure path and the destructor can both
// use it.
void End(QProcess& p)
{
    if (p.state() == QProcess::NotRunning)
        return;
    p.terminate();
    if (!p.waitForFinished(3000)) {
        p.kill();
        p.waitForFinished(3000);
    }
}

// A missing or unreadable file reads as empty, which pollers take as "nothing yet".
QString ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

}  // namespace

// Without the variable the tools are looked for beside the test program, which needs a
// QCoreApplication to exist already.
QString BuildDir()
{
    const QString dir = qEnvironmentVariable("CLEARMOULD_BUILD_DIR");
    return dir.isEmpty() ? QCoreApplication::applicationDirPath() : dir;
}

Display::Display(QSize size) : size_(size)
{
    // The display number is read from standard output, so error messages must not be mixed into
    // it.
    xvfb_.setProcessChannelMode(QProcess::SeparateChannels);
    // With -displayfd 1 the server picks a free display itself and reports it on standard output,
    // so parallel runs do not collide. -noreset keeps it from resetting when its last client
    // leaves, which matters as each tool call connects and disconnects.
    xvfb_.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                         QStringLiteral("0"),
                                         QStringLiteral("%1x%2x24").arg(size.width()).arg(size.height()),
                                         QStringLiteral("-br"), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                                         QStringLiteral("-noreset")});
    if (!xvfb_.waitForStarted(10000)) {
        error_ = QStringLiteral("Xvfb does not start (bash scripts/install-deps.sh installs it)");
        return;
    }
    // Xvfb writes its display number once it accepts clients.
    QByteArray number;
    QElapsedTimer t;
    t.start();
    // The number may arrive in pieces, so only the line end completes it: "1" followed by "2\n" is
    // display 12, not 1. The loop also stops if Xvfb dies or after 15 s.
    while (!number.contains('\n') && t.elapsed() < 15000 && xvfb_.state() == QProcess::Running) {
        xvfb_.waitForReadyRead(200);
        number += xvfb_.readAllStandardOutput();
    }
    if (!number.contains('\n')) {
        error_ = QStringLiteral("Xvfb gave no display: ") + QString::fromLocal8Bit(xvfb_.readAllStandardError());
        End(xvfb_);
        return;
    }
    name_ = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
}

Display::~Display() { End(xvfb_); }

QImage Display::Grab() const
{
    QTemporaryDir tmp;
    const QString file = tmp.filePath(QStringLiteral("shot.png"));
    if (!RunTool(BuildDir() + QStringLiteral("/grab-screen"), {file}, DisplayEnv(name_), 15000))
        return QImage();
    // ShowsPicture() and Difference() read scan lines as QRgb, which needs this 32-bit format. The
    // image is fully loaded before the temporary directory goes away, and a file that cannot be
    // read gives a null image.
    return QImage(file).convertToFormat(QImage::Format_RGB32);
}

bool Display::Key(const QString& keys) const
{
    return RunTool(QStringLiteral("xdotool"), {QStringLiteral("key"), keys}, DisplayEnv(name_), 10000);
}

bool Display::Click(QPoint at) const
{
    return RunTool(QStringLiteral("xdotool"),
                   {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                    QStringLiteral("click"), QStringLiteral("1")},
                   DisplayEnv(name_), 10000);
}

// The X server keeps the button down after xdotool exits, so the press lasts across calls until
// Release().
bool Display::Press(QPoint at) const
{
    return RunTool(QStringLiteral("xdotool"),
                   {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                    QStringLiteral("mousedown"), QStringLiteral("1")},
                   DisplayEnv(name_), 10000);
}

bool Display::Release() const
{
    return RunTool(QStringLiteral("xdotool"), {QStringLiteral("mouseup"), QStringLiteral("1")}, DisplayEnv(name_), 10000);
}

bool Display::Drag(QPoint from, QPoint to) const
{
    QStringList args{QStringLiteral("mousemove"), QString::number(from.x()), QString::number(from.y()),
                     QStringLiteral("mousedown"), QStringLiteral("1")};
    // Eight moves with 20 ms pauses give the program a series of motion events with the button
    // down, not one jump.
    for (int step = 1; step <= 8; ++step) {
        // Multiplying before dividing puts the last step exactly on `to`: over 20 pixels, step 1
        // gives 20 / 8 rounded to 3, and step 8 gives 160 / 8 = 20.
        const QPoint at = from + (to - from) * step / 8;
        args << QStringLiteral("mousemove") << QString::number(at.x()) << QString::number(at.y())
             << QStringLiteral("sleep") << QStringLiteral("0.02");
    }
    args << QStringLiteral("mouseup") << QStringLiteral("1");
    return RunTool(QStringLiteral("xdotool"), args, DisplayEnv(name_), 10000);
}

// Only fills the directories; no station or simulator runs until Start().
Station::Station(const Display& display, int cameras, QSize cameraSize) : display_(display), cameras_(cameras)
{
    RunTool(BuildDir() + QStringLiteral("/make-program-dir"), {dir_.path()});
    if (cameras > 0)
        RunTool(BuildDir() + QStringLiteral("/make-sim-cameras"),
                {cams_.path(), QStringLiteral("--cameras"), QString::number(cameras), QStringLiteral("--width"),
                 QString::number(cameraSize.width()), QStringLiteral("--height"), QString::number(cameraSize.height())});
}

Station::~Station()
{
    // The station goes first, so it does not lose its serial device while still running.
    End(station_);
    End(sim_);
}

bool Station::Start()
{
    const QString tty = io_.filePath(QStringLiteral("ttyIO"));
    // A simulator left from an earlier Start() is used again, so the station can be restarted on
    // the same device and program directory.
    if (sim_.state() == QProcess::NotRunning) {
        sim_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        sim_.start(BuildDir() + QStringLiteral("/ioboard-sim"),
                   {QStringLiteral("--stay"), QStringLiteral("--quiet"), QStringLiteral("--no-machine"),
                    QStringLiteral("--link"), tty, QStringLiteral("--log"), io_.filePath(QStringLiteral("sim.log"))});
        // A started simulator has not necessarily made its link yet, and the station is pointed at
        // that path.
        if (!sim_.waitForStarted(10000) || !WaitFor([&] { return QFile::exists(tty); }, 10000))
            return false;
    }

    QProcessEnvironment env = DisplayEnv(display_.name());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("CLEARMOULD_SERIAL"), tty);
    if (cameras_ > 0)
        env.insert(QStringLiteral("CLEARMOULD_CAMERAS"), cams_.path());
    else
        env.remove(QStringLiteral("CLEARMOULD_CAMERAS"));
    env.remove(QStringLiteral("CLEARMOULD_LED"));
    env.remove(QStringLiteral("CLEARMOULD_USB"));
    env.insert(QStringLiteral("CLEARMOULD_DIALOG_ANSWER"), QStringLiteral("yes"));
    env.insert(QStringLiteral("CLEARMOULD_COMMAND_LOG"), dir_.filePath(QStringLiteral("RECORD/LOG/commands.log")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), io_.path());
    station_.setProcessEnvironment(env);
    station_.setWorkingDirectory(dir_.path());
    station_.setProcessChannelMode(QProcess::MergedChannels);
    station_.start(BuildDir() + QStringLiteral("/clearmould"), {});
    // True means only that the process was launched; Ready() and FramesArrived() tell when it can
    // be used.
    return station_.waitForStarted(10000);
}

int Station::WaitEnded(int ms)
{
    if (!station_.waitForFinished(ms) || station_.exitStatus() != QProcess::NormalExit)
        return -1;
    output_ += QString::fromLocal8Bit(station_.readAll());
    return station_.exitCode();
}

QString Station::output()
{
    // Reading drains the process buffer, so the pieces are collected in output_ and each call
    // returns the whole text so far.
    output_ += QString::fromLocal8Bit(station_.readAll());
    return output_;
}

bool Station::Ready() const
{
    QProcess p;
    // The station may be writing at this moment; the .timeout makes sqlite3 wait up to 5 s for its
    // lock instead of failing at once, which fits within the 10 s below.
    p.start(QStringLiteral("sqlite3"), {QStringLiteral("-cmd"), QStringLiteral(".timeout 5000"),
                                        dir_.filePath(QStringLiteral("RECORD.db")),
                                        QStringLiteral("SELECT remarks FROM RECORD")});
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput()).contains(QStringLiteral("The system is ready"));
}

bool Station::FramesArrived() const
{
    QString log;
    QDirIterator it(dir_.filePath(QStringLiteral("cnt_net/cnt_log_app")), QDir::Files);
    while (it.hasNext())
        log += ReadAll(it.next());
    // Camera numbers start at 1, and the text after the number keeps camera 1 from matching camera
    // 10. Without cameras the loop does not run and the result is true.
    for (int k = 1; k <= cameras_; ++k)
        if (!log.contains(QStringLiteral("camera %1 first frame").arg(k)))
            return false;
    return true;
}

// A line such as "VmRSS:   51200 kB" gives 51200: the six-character label is cut off and the first
// word after it converted. A process that is gone has no status file and gives 0.
qint64 Station::RssKb() const
{
    const QStringList lines = ReadAll(QStringLiteral("/proc/%1/status").arg(station_.processId())).split('\n');
    for (const QString& line : lines)
        if (line.startsWith(QLatin1String("VmRSS:")))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

QVector<QRect> Cells(int cameras, QSize screen)
{
    return viewlayout::GridCells(cameras, screen.width(), screen.height());
}

// Judges by contrast: the standard deviation of the grey values must exceed 8. Half the samples at
// 100 and half at 120 give 10 and pass; a plain area gives 0.
bool ShowsPicture(const QImage& shot, const QRect& cell)
{
    // The inner half of the cell, clear of the overlays along its edges.
    const QRect inner = QRect(cell.x() + cell.width() / 4, cell.y() + cell.height() / 4, cell.width() / 2,
                              cell.height() / 2)
                            .intersected(shot.rect());
    // Also catches a null screenshot and a cell outside the picture, so `n` below is at least 1.
    if (inner.isEmpty())
        return false;
    double sum = 0, sum2 = 0;
    int n = 0;
    for (int y = inner.top(); y <= inner.bottom(); y += 2) {
        const QRgb* row = reinterpret_cast<const QRgb*>(shot.constScanLine(y));
        for (int x = inner.left(); x <= inner.right(); x += 2) {
            const double g = qGray(row[x]);
            sum += g, sum2 += g * g, ++n;
        }
    }
    const double mean = sum / n;
    // Variance is the mean square minus the squared mean. Rounding can push it just below zero on
    // a flat area, where the square root would give NaN.
    return std::sqrt(qMax(0.0, sum2 / n - mean * mean)) > 8.0;
}

// Mean grey change per 8 x 8 block, from 0 to 255; a null `area` means the whole picture. Null or
// differently sized pictures give -1, which no real comparison can.
double Difference(const QImage& a, const QImage& b, const QRect& area)
{
    if (a.size() != b.size() || a.isNull())
        return -1;
    const QRect r = (area.isNull() ? a.rect() : area).intersected(a.rect());
    double total = 0;
    int blocks = 0;
    // Only full blocks count, and bottom() and right() are inclusive, hence the + 1. An area 20
    // pixels wide has two blocks across; its last 4 columns are not compared.
    for (int by = r.top(); by + 8 <= r.bottom() + 1; by += 8) {
        for (int bx = r.left(); bx + 8 <= r.right() + 1; bx += 8) {
            int ga = 0, gb = 0;
            for (int y = by; y < by + 8; ++y) {
                const QRgb* ra = reinterpret_cast<const QRgb*>(a.constScanLine(y));
                const QRgb* rb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
                for (int x = bx; x < bx + 8; ++x)
                    ga += qGray(ra[x]), gb += qGray(rb[x]);
            }
            // Each block is summed before the difference is taken, so pixel noise cancels out:
            // half the pixels up by 10 and half down by 10 give 0, while all up by 10 give 10.
            total += std::abs(ga - gb) / 64.0;
            ++blocks;
        }
    }
    return blocks ? total / blocks : 0;
}

// Tests the condition before any waiting, and once more after the time is up. It can take longer
// than `ms`, since the time spent inside `done` is not cut short.
bool WaitFor(const std::function<bool()>& done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return done();
        // Lets QProcess objects take in output and state changes between tries; sleeping alone
        // would not deliver them.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(50);
    }
    return true;
}

void Keep(const QImage& shot, const QString& name)
{
    const QString dir = qEnvironmentVariable("CLEARMOULD_SHOTS");
    if (dir.isEmpty() || shot.isNull())
        return;
    QDir().mkpath(dir);
    shot.save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

}  // namespace xstation
