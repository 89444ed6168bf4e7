// The dialog seam of the panel build (this program compiles it with CLEARMOULD_PANEL), started with
// CLEARMOULD_DIALOG_ANSWER=yes in its environment.
#include "widgets/dialogseam.h"

#include <QStringList>

#include <gtest/gtest.h>

// Checks that the answer variable in the environment has no effect here: the standing answer is
// None and take() returns false without logging the question. Answers set from code still work.
// The queued No is used up by the first question, the standing Yes serves the second, and both
// texts are logged in order.
TEST(PanelDialogSeam, TheEnvironmentAnswersNothingAndTheTestHookStillDoes)
{
    ASSERT_EQ(qEnvironmentVariable("CLEARMOULD_DIALOG_ANSWER"), QStringLiteral("yes"));
    EXPECT_EQ(dialogseam::autoAnswer(), dialogseam::Answer::None);
    bool yes = true;
    EXPECT_FALSE(dialogseam::take(QStringLiteral("Do you clear the camera SN code?"), &yes))
        << "the operator answers on the panel";
    EXPECT_TRUE(dialogseam::answered().isEmpty());

    dialogseam::queueAnswer(dialogseam::Answer::No);
    dialogseam::setAutoAnswer(dialogseam::Answer::Yes);
    ASSERT_TRUE(dialogseam::take(QStringLiteral("first"), &yes));
    EXPECT_FALSE(yes) << "the queued answer comes first";
    ASSERT_TRUE(dialogseam::take(QStringLiteral("second"), &yes));
    EXPECT_TRUE(yes);
    EXPECT_EQ(dialogseam::answered(), QStringList({QStringLiteral("first"), QStringLiteral("second")}));
}
