/*
 * Keeps the state of a looping alarm sound and, apart from that, synthesises the default alarm as
 * a WAV file. play and stop set playing_ in both builds; only the panel build also passes the call
 * to the QSoundEffect that the constructor prepared. WriteAlarmWav uses none of that state: it
 * computes the samples first, because the header carries their size, then writes both.
 */
#include "platform/alarmsound.h"

#include <QFileInfo>
#include <QSaveFile>
#include <QtEndian>

#ifdef CLEARMOULD_PANEL
#include <QSoundEffect>
#include <QUrl>
#endif

#include <algorithm>
#include <cmath>

namespace platform {

AlarmSound::AlarmSound(const QString& file, QObject* parent) : QObject(parent), file_(file)
{
    // Looked up once here, so a file that appears later does not change found().
    found_ = QFileInfo(file).isFile();
#ifdef CLEARMOULD_PANEL
    effect_ = new QSoundEffect(this);
    effect_->setSource(QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()));
    effect_->setLoopCount(QSoundEffect::Infinite);
#endif
}

void AlarmSound::play()
{
    playing_ = true;
#ifdef CLEARMOULD_PANEL
    effect_->play();
#endif
}

void AlarmSound::stop()
{
    playing_ = false;
#ifdef CLEARMOULD_PANEL
    effect_->stop();
#endif
}

bool WriteAlarmWav(const QString& path)
{
    constexpr int kRate = 22050;
    constexpr int kSamples = kRate;  // one second
    constexpr double kPi = 3.14159265358979323846;
    QByteArray pcm(kSamples * 2, '\0');
    for (int i = 0; i < kSamples; ++i) {
        // kRate / 4 is 5512 in integers, so four quarters cover 22048 samples and the last two
        // start a fifth one, still faded almost to silence.
        const double tone = (i / (kRate / 4)) % 2 == 0 ? 880.0 : 660.0;
        // Each quarter second fades in and out over 5 ms, so the tones change without a click.
        const int inQuarter = i % (kRate / 4);
        // The ramp is 110.25 samples long: sample 55 of a quarter gets a gain of about 0.5, the
        // first and last get 0.
        const double edge = std::min(1.0, std::min(inQuarter, kRate / 4 - 1 - inQuarter) / (kRate * 0.005));
        const auto v = qint16(std::lround(12000.0 * edge * std::sin(2.0 * kPi * tone * i / kRate)));
        qToLittleEndian(v, pcm.data() + 2 * i);
    }
    QByteArray head(44, '\0');
    auto put32 = [&](int at, quint32 v) { qToLittleEndian(v, head.data() + at); };
    auto put16 = [&](int at, quint16 v) { qToLittleEndian(v, head.data() + at); };
    head.replace(0, 4, "RIFF");
    // The RIFF size leaves out its own first 8 bytes: 44 - 8 + 44100 = 44136.
    put32(4, quint32(36 + pcm.size()));
    head.replace(8, 8, "WAVEfmt ");
    put32(16, 16);         // size of the format chunk
    put16(20, 1);          // PCM
    put16(22, 1);          // mono
    put32(24, kRate);      // samples per second
    put32(28, kRate * 2);  // bytes per second
    put16(32, 2);          // bytes per sample frame
    put16(34, 16);         // bits per sample
    head.replace(36, 4, "data");
    put32(40, quint32(pcm.size()));
    QSaveFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(head) == head.size() && f.write(pcm) == pcm.size() && f.commit();
}

}  // namespace platform
