#pragma once
// The application object. It sees every raw pointer event before any widget does: a touch
// restarts the logout and backlight idle timers, wakes a dark screen (that touch reaches no widget),
// and on a station without cameras a touch held 3 s arms the touch-screen calibration, which runs
// when the finger is lifted and ends with a reboot.
#include <QApplication>

class MApplication : public QApplication {
    Q_OBJECT
public:
    MApplication(int& argc, char** argv);
    ~MApplication() override;

    bool notify(QObject* receiver, QEvent* event) override;
    // Returns true to swallow the event.
    bool qwsEventFilter(QEvent* event);
};

// Runs the touch-screen calibration tool, closes the databases and reboots.
void RunTouchCalibration();
