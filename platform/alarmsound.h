#pragma once
// The main window's looping alarm sound, alarm.wav of the program directory. The panel build plays
// it through Qt Multimedia; the development build and tests have no speaker to play it on and keep
// only what it would do (playing or not), so nothing depends on an audio device there.
#include <QObject>
#include <QString>

class QSoundEffect;

namespace platform {

class AlarmSound : public QObject {
public:
    // Loads `file` (a path relative to the program directory) to loop without end when played. A
    // missing file is not reported: playing it then makes no sound.
    AlarmSound(const QString& file, QObject* parent);
    void play();
    void stop();
    bool isPlaying() const { return playing_; }
    QString file() const { return file_; }
    bool found() const { return found_; }
    // -1: the sound repeats until stopped.
    int loops() const { return -1; }

private:
    QString file_;
    bool found_ = false;
    bool playing_ = false;
#ifdef CLEARMOULD_PANEL
    QSoundEffect* effect_ = nullptr;
#endif
};

// Writes the station's own alarm sound: one second of two alternating tones (880 Hz and 660 Hz,
// a quarter second each), 16-bit mono PCM at 22,050 samples per second. True when written.
bool WriteAlarmWav(const QString& path);

}  // namespace platform
