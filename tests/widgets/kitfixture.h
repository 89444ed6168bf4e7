#pragma once
// Shared set-up of the widget-kit tests: the screen layout, the screen pictures, the two keypads,
// host windows and screenshots.
#include <QPoint>
#include <QSize>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>

class QDialog;

namespace kit {

// Sets gShowW and gShowH for the widgets built next.
void setScreen(int w, int h);
inline void smallScreen() { setScreen(1024, 768); }
inline void largeScreen() { setScreen(1280, 800); }

// Copies the generated pictures into ./images (the program directory) and loads them, once.
void installPixmaps();

// Builds gpNumPad and gpNumCharPad for the current layout (again when the layout changed).
void ensurePads();
// Takes both keypads out of any host, so a host can be deleted without them.
void releasePads();

// A shown, active top-level window at (0, 0) that hosts fields and keypads.
class Host : public QWidget {
public:
    explicit Host(QSize size);
    ~Host() override;
};

// Builds the camera-less main window once per test program (program directory, process mutexes,
// screen pictures), answering its question about the serial binding with No, and shows it.
void ensureMainWindow();

// Makes `w`'s window active and waits for it.
bool activate(QWidget* w);

// The folder CLEARMOULD_SHOTS names, empty when it is unset. A screenshot test starts with
// KIT_SHOTS_OR_SKIP(), so a run without the folder reports it skipped instead of passed.
QString shotsDir();
#define KIT_SHOTS_OR_SKIP()                                                        \
    do {                                                                           \
        if (kit::shotsDir().isEmpty())                                             \
            GTEST_SKIP() << "CLEARMOULD_SHOTS names no folder: no pictures taken"; \
    } while (0)
// Saves a picture of `w` as <CLEARMOULD_SHOTS>/<name>.png; a picture that cannot be saved fails
// the test.
void shot(QWidget* w, const QString& name);
// "small" or "large", for shot names.
QString layoutName();

// Runs `act` as soon as `box` is on screen (inside its exec()); counts the showings.
class WhenShown {
public:
    WhenShown(QDialog* box, std::function<void()> act);
    int shown = 0;

private:
    QDialog* box_;
    std::function<void()> act_;
    QTimer timer_;
};

// Real mouse events on a widget's window, at a point of the widget.
void click(QWidget* w, QPoint at = QPoint(-1, -1));
void press(QWidget* w, QPoint at = QPoint(-1, -1));
void release(QWidget* w, QPoint at = QPoint(-1, -1));

}  // namespace kit
