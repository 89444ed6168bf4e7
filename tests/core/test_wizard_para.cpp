/*
 * Checks the values a new WizardPara starts with and that its comparison covers the whole record,
 * from single array elements to unused bytes of a text buffer.
 */
#include "core/wizardpara.h"

#include <gtest/gtest.h>

TEST(WizardPara, ConstructorDefaults)
{
    WizardPara p;
    const int enable[8] = {0, 1, 0, 0, 0, 0, 0, 0};
    for (int d = 0; d < 8; ++d)
        EXPECT_EQ(p.detectEnable[d], enable[d]) << d;
    EXPECT_EQ(p.detectTrigger[0][0], 0);
    EXPECT_EQ(p.detectTrigger[1][0], TRIGGER_NONE);
    EXPECT_EQ(p.detectCount, 2);
    EXPECT_EQ(p.cntNetVideoType, VIDEO_SCREEN);
    EXPECT_EQ(p.cntNetFps, 3);
    EXPECT_EQ(p.cntNetBatch, 10000);
    EXPECT_EQ(p.cntNetCavity, 6);
    EXPECT_EQ(p.cntNetCapacity, 1);
    EXPECT_EQ(p.cntNet, 0);
    EXPECT_EQ(p.separateSignal, 0);
    for (const char* t : {p.cntNetUseName, p.cntNetMsgTechName, p.cntNetMsgTechNum, p.cntNetProName, p.cntNetOperator})
        EXPECT_STREQ(t, "");
}

TEST(WizardPara, CopyComparesEqualAndAnyChangeShows)
{
    WizardPara live;
    live.exposeTime[3] = 1200;
    // Fills bytes 0 to 4 with the terminator, so byte 50, changed below, lies well past the text.
    std::strcpy(live.password, "1234");
    WizardPara edit;
    EXPECT_NE(live, edit);
    edit = live;
    EXPECT_EQ(live, edit);
    edit.vMirror[7] = 1;  // the last field
    EXPECT_NE(live, edit);
    // Undoes the vMirror change, so the next difference can come only from the password byte.
    edit = live;
    edit.password[50] = 'x';  // bytes after the text count too: the record is compared whole
    EXPECT_NE(live, edit);
}
