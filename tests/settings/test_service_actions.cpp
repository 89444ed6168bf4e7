// The settings screen's actions that end or restart the station: the questions asked, the records
// written, the parameters saved and the exact commands the runner gets (recorded, never run), for
// each action and answer.
#include "tests/settings/commitfixture.h"

#include "core/messagetable.h"
#include "platform/clock.h"
#include "platform/power.h"
#include "tests/testsupport.h"
#include "widgets/colorbutton.h"
#include "widgets/edit.h"
#include "widgets/numberinput.h"
#include "widgets/warnbox.h"

#include <QDateEdit>
#include <QTemporaryDir>
#include <QTimeEdit>

using settingstest::CommitTest;

namespace {

// The language is passed in and not read from gLan, so an expected text stays right in tests that
// switch the language halfway.
QString Msg(int id, int lan) { return gaLanStr[id][lan]; }

class ServiceActions : public CommitTest {
protected:
    // The parameters are saved before the screen opens, so PARAM.db and the values in memory agree
    // at the start. The list of answered questions is cleared last, and Asked() then holds only
    // what the test itself brings up.
    void SetUp() override
    {
        CommitTest::SetUp();
        gLan = LANG_EN;
        gpWPara->defectDetect = 1;
        gpWPara->SaveDatatoFile();
        open();
        dialogseam::answered().clear();
    }
    // The databases are open again after a power action that returned.
    void ExpectDatabasesOpen()
    {
        EXPECT_TRUE(gpWin->dbIn.isOpen());
        // An empty file name means that no database was ever assigned to dbT, which passes. Once
        // it has one, it must be open again.
        EXPECT_TRUE(gpWin->dbT.isOpen() || gpWin->dbT.databaseName().isEmpty());
    }
};

using dialogseam::Answer;

}  // namespace

// The runner only notes the command, so the slot returns here and the same test can go on to the
// next answer.
TEST_F(ServiceActions, ShutDownAsksTwiceAndRestartsOrPowersOff)
{
    struct Case {
        Answer restart;
        const char* command;
    } cases[] = {{Answer::Yes, "reboot"}, {Answer::No, "poweroff"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // Commands, answered questions and pauses pile up over the whole test, so each case
        // empties them before it compares complete lists.
        commands->lines.clear();
        dialogseam::answered().clear();
        // Answers are used up in the order they are queued, so this order must follow the order of
        // the questions.
        dialogseam::queueAnswer(Answer::Yes);  // turn off the power?
        dialogseam::queueAnswer(c.restart);    // restart?
        // Records of earlier cases stay in place, which is why the check is for one more than
        // before and not for a fixed count.
        const int records = Records().size();
        screen()->SlotShutDown();
        EXPECT_EQ(Asked(), (QStringList{Msg(291, LANG_EN), Msg(293, LANG_EN)}));
        EXPECT_EQ(commands->lines, QStringList{c.command});
        ASSERT_EQ(Records().size(), records + 1);
        EXPECT_EQ(Records().last(), "Turning the power off Manually ");
        // Only the first two pauses are compared; further ones may follow them.
        EXPECT_EQ(pauses.mid(0, 2), (QList<int>{1000, 500})) << "watchdog, then the databases closed";
        ExpectDatabasesOpen();
        pauses.clear();
        open();
    }
    // Declined: nothing.
    commands->lines.clear();
    // A No to the first question must end the action, so just one answer is queued and neither a
    // command nor a record may appear.
    const int records = Records().size();
    dialogseam::queueAnswer(Answer::No);
    screen()->SlotShutDown();
    EXPECT_TRUE(commands->lines.isEmpty());
    EXPECT_EQ(Records().size(), records);
}

TEST_F(ServiceActions, UnsavedEditsAskTheSaveQuestionAndNoStillShutsDown)
{
    const int size = gpWPara->minimumSize;
    // The new value has to differ from the current one to count as an edit: 9 becomes 8, and
    // everything else becomes 9.
    Set("filterSizeBox", size == 9 ? 8 : 9);
    dialogseam::queueAnswer(Answer::Yes);  // turn off the power?
    // The save question comes between the other two. Answering No drops the edit but does not
    // cancel the shutdown, as the unchanged minimumSize and the poweroff command show.
    dialogseam::queueAnswer(Answer::No);   // save the parameters?
    dialogseam::queueAnswer(Answer::No);   // restart?
    screen()->SlotShutDown();
    EXPECT_EQ(Asked(), (QStringList{Msg(291, LANG_EN), Msg(234, LANG_EN), Msg(293, LANG_EN)}));
    EXPECT_EQ(gpWPara->minimumSize, size);
    EXPECT_EQ(commands->lines, QStringList{"poweroff"});
}

TEST_F(ServiceActions, PowerOffAndRebootEndTheDevelopmentStationWithTheirExitCodes)
{
    QTemporaryDir dir;
    struct Case {
        Answer restart;
        int code;
        const char* line;
    } cases[] = {{Answer::No, 4, "poweroff"}, {Answer::Yes, 3, "reboot"}};
    for (const Case& c : cases) {
        // Each case logs to a file of its own, commands-4.log and commands-3.log, so a line from
        // one cannot satisfy the other.
        const QString log = dir.filePath(QStringLiteral("commands-%1.log").arg(c.code));
        // The runner replaced here is kept in saved and put back right after the slot, before the
        // checks, so the fixture has its own runner again whatever they find.
        auto saved = platform::setRunner(std::make_unique<platform::RecordingRunner>(log));
        exits.clear();
        open();
        dialogseam::queueAnswer(Answer::Yes);
        dialogseam::queueAnswer(c.restart);
        screen()->SlotShutDown();
        platform::setRunner(std::move(saved));
        EXPECT_EQ(exits, QList<int>{c.code});
        EXPECT_EQ(testsupport::readLines(log), QStringList{c.line});
    }
}

TEST_F(ServiceActions, LanguageSwitch)
{
    // The language in force, or none of the three: nothing is asked.
    for (int index : {int(LANG_EN), -1, 3}) {
        screen()->SlotChangeLan(index);
        EXPECT_TRUE(Asked().isEmpty());
    }

    // Declined: language, records and PARAM.db unchanged.
    const QMap<QString, QString> fileBefore = ParamRows();
    const int records = Records().size();
    // The file, the record count and gLan are all compared after the No, since a switch touches
    // all three.
    dialogseam::queueAnswer(Answer::No);
    screen()->SlotChangeLan(LANG_ZH_CN);
    EXPECT_EQ(gLan, LANG_EN);
    EXPECT_EQ(Records().size(), records);
    EXPECT_EQ(ParamRows(), fileBefore);
    EXPECT_TRUE(commands->lines.isEmpty());

    // Chinese to English: asked and recorded in Chinese, saved in English, then the restart.
    gLan = LANG_ZH_CN;
    // Saving in Chinese first makes the file differ from the expected result, so the later
    // comparison passes only if the switch itself writes the file.
    gpWPara->SaveDatatoFile();
    open();
    dialogseam::answered().clear();
    screen()->SlotChangeLan(LANG_EN);
    // value(0) gives an empty string when nothing was asked, so the check fails cleanly where an
    // index would go out of range.
    EXPECT_EQ(Asked().value(0), Msg(318, LANG_ZH_CN));
    EXPECT_EQ(Records().last(), Msg(319, LANG_ZH_CN));
    EXPECT_EQ(gLan, LANG_EN);
    EXPECT_EQ(ParamRows(), RowsOf(*gpWPara)) << "the language is saved with the parameters";
    EXPECT_EQ(ParamRows().value("system2"), RowsOf(*gpWPara).value("system2"));
    EXPECT_EQ(commands->lines, QStringList{"reboot"});
    ExpectDatabasesOpen();
}

TEST_F(ServiceActions, ClockChangeSetsBothClocksWithTheChosenTimeBeforeTheRestart)
{
    platform::setClockForTest([] { return QDateTime(QDate(2026, 3, 14), QTime(9, 26, 53)); });
    // Cancelled in the clock dialog, or declined at the question: nothing.
    for (int declined = 0; declined < 2; ++declined) {
        dialogseam::clearQueue();
        // In the first round the No goes to the clock dialog itself. In the second the dialog gets
        // Yes and the question after it gets No.
        if (declined)
            dialogseam::queueAnswer(Answer::Yes);
        dialogseam::queueAnswer(Answer::No);
        screen()->SlotModifyTime();
        EXPECT_TRUE(commands->lines.isEmpty());
    }
    const int records = Records().size();
    dialogseam::answered().clear();
    // With nothing queued, the automatic answer accepts both the dialog and the question.
    screen()->SlotModifyTime();
    platform::setClockForTest({});
    // The order matters: hwclock --systohc copies the system time into the hardware clock, so run
    // before date it would store the old time.
    EXPECT_EQ(commands->lines,
              (QStringList{"date -s \"2026-03-14 09:26:53\"", "hwclock --systohc", "reboot"}));
    // The clock dialog is entry 0 of the answered list, which puts the question at entry 1.
    EXPECT_EQ(Asked().value(1), Msg(402, LANG_EN));
    ASSERT_EQ(Records().size(), records + 1);
    EXPECT_EQ(Records().last(), "Modify Time");
    // The list was not cleared after the two declined rounds, so this exact match also proves that
    // they did not pause.
    EXPECT_EQ(pauses, (QList<int>{1000, 500, 1000}));
}

TEST_F(ServiceActions, CalibrationRunsTheToolWithThePointsChosenThenRestarts)
{
    // With automatic answers off, the dialog really appears and the function given to WhenShown
    // can work its controls.
    dialogseam::setAutoAnswer(Answer::None);  // the dialog is answered on screen here
    struct Case {
        int item;
        const char* tool;
    } cases[] = {{0, "./tsc 4"}, {1, "./tsc 9"}, {2, "./tsc 25"}};
    const int records = Records().size();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool);
        commands->lines.clear();
        ChooseCaliNumWidget* box = screen()->caliNumWidget;
        ASSERT_TRUE(box);
        // Leaving the combo on its last item beforehand makes the check for item 0 below prove a
        // reset and not just an untouched control.
        box->pointCombo->setCurrentIndex(2);  // the dialog starts at its first item
        // This has to be set up before the slot is called, because the slot does not return until
        // the dialog is closed with done().
        settingstest::WhenShown answer(box, [&] {
            EXPECT_EQ(box->pointCombo->currentIndex(), 0);
            EXPECT_EQ(box->Text(), Msg(459, LANG_EN));
            box->pointCombo->setCurrentIndex(c.item);
            box->done(1);
        });
        screen()->SlotCalibration();
        EXPECT_EQ(answer.shown, 1);
        EXPECT_EQ(commands->lines, (QStringList{c.tool, "reboot"}));
    }
    EXPECT_EQ(Records().size(), records) << "no record for the calibration";
    // Declined.
    commands->lines.clear();
    // done(0) is the refusal and done(1) above the acceptance; after a refusal neither the tool
    // nor the restart may run.
    settingstest::WhenShown decline(screen()->caliNumWidget, [&] { screen()->caliNumWidget->done(0); });
    screen()->SlotCalibration();
    EXPECT_TRUE(commands->lines.isEmpty());
}

TEST_F(ServiceActions, ExitRecordsFirstThenCommitsAndEndsWithCodeZero)
{
    const int records = Records().size();
    // The single No is used by the first SlotExit; the second call finds the queue empty and is
    // accepted automatically.
    dialogseam::queueAnswer(Answer::No);
    screen()->SlotExit();
    EXPECT_TRUE(exits.isEmpty());
    screen()->SlotExit();
    // The declined call adds only the first 294. The accepted one adds 294 again and then 296.
    EXPECT_EQ(Asked(), (QStringList{Msg(294, LANG_EN), Msg(294, LANG_EN), Msg(296, LANG_EN)}));
    ASSERT_EQ(Records().size(), records + 1);
    EXPECT_EQ(Records().last(), "Exiting monitor system Manually");
    // Code 0 sets a plain exit apart from the 4 of a power off and the 3 of a reboot.
    EXPECT_EQ(exits, QList<int>{0});
    EXPECT_TRUE(commands->lines.isEmpty());
}
