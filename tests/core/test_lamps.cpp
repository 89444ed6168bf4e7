#include "core/globals.h"
#include "platform/leddevice.h"
#include "tests/testsupport.h"

#include <QDir>

#include <gtest/gtest.h>
#include <unistd.h>

// The lamp state is process-wide and starts at all lamps lit, so this one test walks the sequence
// from the start state.
TEST(Lamps, RequestNumbersFollowTheLampState)
{
    const QString path = QDir::current().filePath("led.txt");
    qputenv("CLEARMOULD_LED", path.toLocal8Bit());
    gfLED = platform::openLedDevice();
    ASSERT_GE(gfLED, 0);

    EXPECT_EQ(LEDState(), 0xFFu);
    LEDOnOff(5, 0);
    LEDOnOff(5, 1);
    LEDOnOff(4, 2);  // only bit 0 of the state counts: lamp 4 off
    LEDOnOff(4, 3);  // bit 0 set: on again
    LEDOnOff(9, 0);  // no such lamp: nothing sent
    LCDOnOff(0);
    LCDOnOff(7);
    EXPECT_EQ(testsupport::readLines(path),
              QStringList({"5A0180DF", "5A0180FF", "5A0180EF", "5A0180FF", "5A018A00", "5A018B00"}));

    // Without a device the state is still kept.
    ::close(gfLED);
    gfLED = -1;
    LEDOnOff(0, 0);
    EXPECT_EQ(LEDState(), 0xFEu);
    EXPECT_EQ(testsupport::readLines(path).size(), 6);
}
