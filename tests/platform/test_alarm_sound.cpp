// The station's alarm sound: the WAV it writes for itself (a valid 16-bit mono PCM file of one
// second with two audible tones), and the sound object of the development build, which keeps
// whether it plays without an audio device.
#include "platform/alarmsound.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cmath>

namespace {

quint32 U32(const QByteArray& b, int at) { return qFromLittleEndian<quint32>(b.constData() + at); }
quint16 U16(const QByteArray& b, int at) { return qFromLittleEndian<quint16>(b.constData() + at); }

TEST(AlarmSound, TheWrittenSoundIsOneSecondOfTwoTonesIn16BitMonoPcm)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("alarm.wav"));
    ASSERT_TRUE(platform::WriteAlarmWav(path));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray b = f.readAll();
    ASSERT_EQ(b.size(), 44 + 22050 * 2);
    EXPECT_EQ(b.left(4), "RIFF");
    EXPECT_EQ(U32(b, 4), quint32(b.size() - 8));
    EXPECT_EQ(b.mid(8, 8), "WAVEfmt ");
    EXPECT_EQ(U32(b, 16), 16u);
    EXPECT_EQ(U16(b, 20), 1u);  // PCM
    EXPECT_EQ(U16(b, 22), 1u);  // mono
    EXPECT_EQ(U32(b, 24), 22050u);
    EXPECT_EQ(U32(b, 28), 44100u);
    EXPECT_EQ(U16(b, 32), 2u);
    EXPECT_EQ(U16(b, 34), 16u);
    EXPECT_EQ(b.mid(36, 4), "data");
    EXPECT_EQ(U32(b, 40), quint32(b.size() - 44));
    // Each quarter second holds its tone: count the zero crossings (two per period).
    for (int q = 0; q < 4; ++q) {
        SCOPED_TRACE(q);
        int crossings = 0, peak = 0;
        qint16 last = 0;
        for (int i = q * 5512 + 200; i < (q + 1) * 5512 - 200; ++i) {
            const auto v = qFromLittleEndian<qint16>(b.constData() + 44 + 2 * i);
            if ((last < 0 && v >= 0) || (last >= 0 && v < 0))
                ++crossings;
            last = v;
            peak = std::max(peak, int(std::abs(v)));
        }
        const double seconds = (5512 - 400) / 22050.0;
        const double hz = crossings / 2.0 / seconds;
        EXPECT_NEAR(hz, q % 2 == 0 ? 880.0 : 660.0, 15.0);
        EXPECT_GT(peak, 8000);
    }
    // The file cannot be written where no folder is.
    EXPECT_FALSE(platform::WriteAlarmWav(dir.filePath(QStringLiteral("missing/alarm.wav"))));
}

TEST(AlarmSound, PlaysUntilStoppedAndAMissingFileIsNoError)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("alarm.wav"));
    struct Case {
        const char* name;
        bool written;
    } cases[] = {{"file there", true}, {"file missing", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(path);
        if (c.written)
            ASSERT_TRUE(platform::WriteAlarmWav(path));
        platform::AlarmSound sound(path, nullptr);
        EXPECT_EQ(sound.found(), c.written);
        EXPECT_EQ(sound.loops(), -1);
        EXPECT_FALSE(sound.isPlaying());
        sound.play();
        EXPECT_TRUE(sound.isPlaying());
        sound.stop();
        EXPECT_FALSE(sound.isPlaying());
    }
}

}  // namespace
