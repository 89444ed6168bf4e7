#pragma once
// The whole station as the operator sees it: build/clearmould on a virtual X screen (Xvfb) in a
// fresh program directory, with simulated cameras showing a mould scene and the IO board simulator
// answering (without playing the machine, so nothing triggers an inspection). Pictures are taken
// of the X screen itself (build/grab-screen) and touches are real X pointer events (xdotool).
// Used by the end-to-end tests and the start-up benchmark; every process is ended by its id.
#include <QImage>
#include <QProcess>
#include <QRect>
#include <QSize>
#include <QString>
#include <QTemporaryDir>

#include <QVector>

#include <functional>

namespace xstation {

// The folder of the station and its tools; empty when unknown.
QString BuildDir();

// A virtual X screen of `size` with a black root window; ended with the object.
class Display {
public:
    explicit Display(QSize size);
    ~Display();
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;

    bool ok() const { return !name_.isEmpty(); }
    QString name() const { return name_; }  // ":N"
    QSize size() const { return size_; }
    QString error() const { return error_; }

    // The whole screen as the X server shows it; null on failure.
    QImage Grab() const;
    // A touch (press and release of the left button) at a screen point; a finger put down and
    // lifted again.
    bool Click(QPoint at) const;
    bool Press(QPoint at) const;
    bool Release() const;
    // A finger put down at `from`, slid to `to` in a few steps and lifted.
    bool Drag(QPoint from, QPoint to) const;
    // Keys pressed on the keyboard, in xdotool's names ("Down", "Return").
    bool Key(const QString& keys) const;

private:
    QSize size_;
    QString name_;
    QString error_;
    QProcess xvfb_;
};

class Station {
public:
    // A program directory with `cameras` simulated cameras of `cameraSize` (0: none).
    Station(const Display& display, int cameras, QSize cameraSize = QSize(640, 480));
    ~Station();
    Station(const Station&) = delete;
    Station& operator=(const Station&) = delete;

    // Starts the IO board simulator (unless it runs already) and the station; false when either
    // does not start. After the station ended (a recorded reboot), it starts it again in the same
    // program directory, as the panel's restart would.
    bool Start();
    qint64 pid() const { return station_.processId(); }
    bool running() const { return station_.state() == QProcess::Running; }
    // Waits up to `ms` for the station to end by itself; its exit code then (-1: still running or
    // crashed).
    int WaitEnded(int ms);
    QString dir() const { return dir_.path(); }
    QString output();  // what the station printed so far

    // The start-up record "The system is ready ..." is in RECORD.db.
    bool Ready() const;
    // Every simulated camera delivered its first frame (diagnostic log).
    bool FramesArrived() const;
    // Resident memory of the station process in kB; 0 when unknown.
    qint64 RssKb() const;

private:
    const Display& display_;
    int cameras_;
    QTemporaryDir dir_;
    QTemporaryDir cams_;
    QTemporaryDir io_;
    QProcess sim_;
    QProcess station_;
    QString output_;
};

// Cells of the camera grid (the station's own layout) for `cameras` cameras on `screen`.
QVector<QRect> Cells(int cameras, QSize screen);
// The picture shows a camera picture inside `cell` (a textured scene, not a plain fill): the spread
// of grey levels over the cell's inner half.
bool ShowsPicture(const QImage& shot, const QRect& cell);
// Mean absolute grey difference of two pictures of one size, over 8 x 8 pixel blocks (so that
// the sensor noise of the simulated cameras averages out); -1 when the sizes differ.
double Difference(const QImage& a, const QImage& b, const QRect& area = QRect());
// Runs `done` every 50 ms until it is true or `ms` have passed; returns its last value.
bool WaitFor(const std::function<bool()>& done, int ms);
// Saves `shot` as <CLEARMOULD_SHOTS>/<name>.png when CLEARMOULD_SHOTS names a folder.
void Keep(const QImage& shot, const QString& name);

}  // namespace xstation
