// The settings commit: each page's changes reach the record in force and PARAM.db with one change
// record; a failing write leaves both as they were and says so; the outcomes that close without
// saving; the derived tables; the host name check; the counter reset and the password change.
#include "tests/settings/commitfixture.h"

#include "camera/cameraloss.h"
#include "core/iowiring.h"
#include "core/messagetable.h"
#include "core/passwordhash.h"
#include "core/records.h"
#include "network/cnt_net.h"
#include "settings/changelog.h"
#include "platform/systempaths.h"
#include "settings/settingscommit.h"
#include "tests/testsupport.h"
#include "widgets/edit.h"

#include <QDir>
#include <QSqlQuery>

using settingstest::CommitTest;

namespace {

// Reads gLan at the time of the call, so the text matches the language the screen uses at that
// moment.
QString Msg(int id) { return gaLanStr[id][gLan]; }

// Adds to the shared commit fixture a starting record that passes the check on the algorithms and
// is already in PARAM.db.
class Commit : public CommitTest {
protected:
    // The shared set-up goes first, so that the language and the fields set here have the last
    // word.
    void SetUp() override
    {
        CommitTest::SetUp();
        gLan = LANG_EN;
        // A record with an algorithm on, so the validation lets it through.
        gpWPara->defectDetect = 1;
        gpWPara->factoryParam = 1;
        // Record and file agree from the start. The tests that expect nothing to be written
        // compare PARAM.db with the rows saved here.
        gpWPara->SaveDatatoFile();
    }
};

}  // namespace

// Runs one full visit per control: open, edit, accept. The record in force carries over, so each
// round builds on the commits before it.
TEST_F(Commit, EachPagesChangesReachTheRecordInForceAndParamDbWithOneRecord)
{
    struct Case {
        const char* control;
        int WizardPara::*field;
        // -1 stands for "the other state" of a check box and is replaced in the loop, since the
        // state at that point depends on the record.
        int value;
    } cases[] = {
        {"filterSizeBox", &WizardPara::minimumSize, 7},          // system
        {"semiAutoCheck", &WizardPara::semiAuto, -1},             // system
        {"speedBox", &WizardPara::captureSpeed, 5},              // camera
        {"spotDetectCheck", &WizardPara::spotDetect, -1},         // camera
        {"videoTypeCombo", &WizardPara::cntNetVideoType, 2},     // network
        {"ejectorPulseBox", &WizardPara::ejectorPulse, 35},      // input/output
        {"stopClampCheck", &WizardPara::stopClampOnStop, -1},     // input/output
        {"tempNumberBox", &WizardPara::tempNumber, 17},          // advanced
        {"useLogCheck", &WizardPara::useLog, -1},                // advanced
    };
    // Taken by copy, because a value of -1 is overwritten below.
    for (Case c : cases) {
        SCOPED_TRACE(c.control);
        const WizardPara before = *gpWPara;
        if (c.value < 0)
            c.value = before.*c.field ? 0 : 1;  // a check box: the other state
        // A value equal to the one in force would be no change: nothing would be asked or logged,
        // and the checks below would fail for the wrong reason.
        ASSERT_NE(before.*c.field, c.value);
        open();
        Set(c.control, c.value);
        const int records = Records().size();
        // Cleared just before accept(), so what Asked() returns comes from the commit alone. No
        // answer is queued, and the question is then taken as a yes.
        dialogseam::answered().clear();
        screen()->accept();

        EXPECT_EQ(gpWPara->*c.field, c.value);
        EXPECT_EQ(gpWParaBak->*c.field, c.value);
        EXPECT_EQ(ParamRows(), RowsOf(*gpWPara)) << "PARAM.db holds the record in force";
        EXPECT_EQ(Asked().value(0), Msg(234));
        // The record as it should be after the commit, built by hand from the old one. It yields
        // the expected log text without relying on what the screen did.
        WizardPara expected = before;
        expected.*c.field = c.value;
        // In the spotDetect round displayDetail is forced on with it, so the log may carry a
        // second entry. spotDetect stays on in the later rounds, where the condition holds again.
        if (expected.spotDetect || expected.whiteArea || expected.blackArea || expected.whiteNumber
            || expected.directionRecog || expected.distMeasure)
            expected.displayDetail = 1;  // these algorithms show their details
        // An assertion, because last() on an empty list is not allowed.
        ASSERT_EQ(Records().size(), records + 1);
        EXPECT_EQ(Records().last(), settings::BuildChangeLog(before, expected));
        EXPECT_FALSE(screen()->isVisible());
    }
}

// Checks that a commit is all or nothing: the record, the file, the derived tables and the change
// log stay as they were when one row is refused.
TEST_F(Commit, AFailingWriteLeavesTheRecordInForceAndParamDbAsTheyWereAndSaysSo)
{
    const WizardPara before = *gpWPara;
    const QMap<QString, QString> fileBefore = ParamRows();
    // The name table and the detection count go with the system function; they are kept here to
    // show that a failed change of function leaves them alone.
    const QString lamp0 = gaName[0];
    const int detections = gDNum;
    open();
    // Picks 8 when the record already holds 9, so the edit is a real change whatever was stored.
    Set("filterSizeBox", before.minimumSize == 9 ? 8 : 9);
    Set("sysFunCombo", SYSFUN_TWO_COLOR);
    const int records = Records().size();
    // The write fails part-way: the rows before "system5" were already written in the transaction.
    QSqlQuery q(QSqlDatabase::database(QStringLiteral("dbIn"), false));
    // The trigger makes SQLite refuse the update of this one row. It is created on the connection
    // named dbIn, which the `false` above fetches without opening it.
    ASSERT_TRUE(q.exec("CREATE TRIGGER refuse BEFORE UPDATE ON sysparam WHEN NEW.name = 'system5' "
                       "BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
    screen()->accept();
    // Dropped before the checks: the trigger is stored in the database, and left there it would
    // make later commits fail as well.
    ASSERT_TRUE(q.exec("DROP TRIGGER refuse"));
    EXPECT_TRUE(*gpWPara == before);
    EXPECT_EQ(gpWPara->sysFun, before.sysFun);
    EXPECT_EQ(ParamRows(), fileBefore);
    EXPECT_EQ(gaName[0], lamp0);
    EXPECT_EQ(gDNum, detections);
    EXPECT_EQ(Records().size(), records) << "nothing logged for a change that did not happen";
    // The order matters: first the question whether to save, then the message that saving failed.
    EXPECT_EQ(Asked(), (QStringList{Msg(234), Msg(1141)}));
    EXPECT_TRUE(screen()->isVisible()) << "the edits stay on the screen for another try";

    // Once the file takes it, the same edits commit.
    dialogseam::answered().clear();
    // No control is set again, so this commit works from the edits that survived the failure.
    screen()->accept();
    EXPECT_EQ(gpWPara->sysFun, SYSFUN_TWO_COLOR);
    EXPECT_EQ(ParamRows(), RowsOf(*gpWPara));
}

// The scenes share one record count and one copy of the file rows, so a save or a record in an
// earlier scene would also show up in the later ones.
TEST_F(Commit, OutcomesThatCloseOrStayWithoutSaving)
{
    const WizardPara before = *gpWPara;
    const QMap<QString, QString> fileBefore = ParamRows();

    // Only "Save all as test images": at once, no question, no record.
    open();
    int records = Records().size();
    // The switch is no field of the record, so the commit finds no change to ask about.
    Set("saveTestImagesCheck", 1);
    screen()->accept();
    EXPECT_TRUE(gpWin->saveAllTestImages);
    EXPECT_TRUE(Asked().isEmpty());
    EXPECT_EQ(Records().size(), records);
    EXPECT_FALSE(screen()->isVisible());

    // No detection algorithm: refused, the screen stays; test images and the access level are
    // already taken.
    gpWin->saveAllTestImages = false;
    // Set high so the drop is visible: with the password in use accept() leaves the primary level,
    // without it the unlogged one, as the next scene shows.
    gpWin->accessLevel = ACCESS_ADVANCED;
    gpWPara->isPswUsed = 1;
    open();
    Set("defectDetectCheck", 0);
    Set("saveTestImagesCheck", 1);
    screen()->accept();
    // The refusal is the one message shown; the question whether to save (234) does not come up.
    EXPECT_EQ(Asked(), QStringList{Msg(232)});
    EXPECT_TRUE(screen()->isVisible());
    EXPECT_TRUE(gpWin->saveAllTestImages);
    EXPECT_EQ(gpWin->accessLevel, ACCESS_PRIMARY);
    EXPECT_EQ(Records().size(), records);
    // Drops the refused edits, so the next scene opens on the record in force.
    close();

    // Only similarity on is enough, and does not force the details.
    gpWPara->isPswUsed = 0;
    // The refused attempt lowered the level, so it is raised again before the next one.
    gpWin->accessLevel = ACCESS_ADVANCED;
    open();
    Set("defectDetectCheck", 0);
    Set("similarityCheck", 1);
    Set("displayDetailCheck", 0);
    dialogseam::answered().clear();
    // Queued before accept(), which asks at once. Without it the question would count as a yes and
    // the change would be saved.
    dialogseam::queueAnswer(dialogseam::Answer::No);
    screen()->accept();
    // The level drops even though the save itself is declined.
    EXPECT_EQ(gpWin->accessLevel, ACCESS_UNLOGGED);
    // Declined: the edit copy back to the record in force, nothing saved or logged.
    EXPECT_EQ(Asked(), QStringList{Msg(234)});
    EXPECT_EQ(gpWParaBak->similarity, gpWPara->similarity);
    EXPECT_EQ(gpWPara->similarity, before.similarity);
    EXPECT_EQ(ParamRows(), fileBefore);
    EXPECT_EQ(Records().size(), records);
    EXPECT_FALSE(screen()->isVisible());

    // The other-network dialog changed the server settings: unchanged, but the client starts once.
    gpNet->settingsChanged = true;
    // Emptied so that the list compared below holds the commands of this visit alone.
    commands->lines.clear();
    // Puts a script at the path the start command names, relative to the working folder.
    testsupport::writeFile("cnt_net/runNetClient.py", "# client\n");
    open();
    dialogseam::answered().clear();
    screen()->accept();
    EXPECT_TRUE(Asked().isEmpty());
    // The flag is taken back once it has been acted on, so the next accept() does not start the
    // client again.
    EXPECT_FALSE(gpNet->settingsChanged);
    // Comparing with a list of one proves both the command and that it was issued once.
    EXPECT_EQ(commands->lines, QStringList{"python3 ./cnt_net/runNetClient.py &"});
}

TEST_F(Commit, OpeningTheScreenStartsTheNetworkEditsFromTheCardsInForce)
{
    // Edits left from an earlier visit (or never made) are no change of this visit.
    gpNet->netCard.hostName = QStringLiteral("station-1");
    // An empty edit copy beside a named card in force. If opening did not refresh it, the two
    // would differ and accept() would see a change.
    gpNet->editNetCard = NetCard{};
    gpWPara->cntNet = 1;
    // Goes through the main window's own slot and not the fixture's open(), as this test is about
    // what opening does.
    gpWin->SlotSystemPara();
    ASSERT_TRUE(screen()->isVisible());
    EXPECT_EQ(screen()->hostNameEdit->text(), "station-1");
    const int records = Records().size();
    screen()->accept();
    EXPECT_TRUE(Asked().isEmpty()) << "nothing changed: no question";
    EXPECT_EQ(Records().size(), records);
}

// sysFunSetting is the function chosen and sysFun the one in force. The two commits show when they
// move together and when they part.
TEST_F(Commit, TheSystemFunctionTablesAreDerivedAtTheCommit)
{
    const int detections = gDNum;
    gpWPara->sysFun = gpWPara->sysFunSetting = SYSFUN_STANDARD;
    gpWPara->enableFirstDetect = 1;
    open();
    Set("sysFunCombo", SYSFUN_TWO_COLOR);
    Set("moldCombo", MOLD_RIGHT);
    screen()->accept();
    EXPECT_EQ(gpWPara->sysFun, SYSFUN_TWO_COLOR);
    // Of the first four detections, choosing the right mould leaves the first pair off and the
    // second pair on.
    EXPECT_EQ((std::vector<int>(gpWPara->detectEnable, gpWPara->detectEnable + 4)), (std::vector<int>{0, 0, 1, 1}));
    EXPECT_EQ(gpWin->leftMould, 0);
    EXPECT_EQ(gDNum, detections) << "the detection count changes at the next start";

    // To the multiple-detection function: only the choice is saved.
    open();
    Set("sysFunCombo", SYSFUN_MULTI_DET);
    screen()->accept();
    EXPECT_EQ(gpWPara->sysFunSetting, SYSFUN_MULTI_DET);
    // The two now differ: the choice is saved while the station goes on with the two-colour
    // function.
    EXPECT_EQ(gpWPara->sysFun, SYSFUN_TWO_COLOR);
}

// Goes from two detections to five and checks the tables derived from the count and the states
// left by earlier detections.
TEST_F(Commit, ANewDetectionCountInTheMultipleDetectionFunctionResetsItsStates)
{
    gpWPara->sysFun = gpWPara->sysFunSetting = SYSFUN_MULTI_DET;
    gpWPara->detectCount = 2;
    gpWPara->enableFirstDetect = 1;
    for (int d = 0; d < 8; ++d) {
        gpWPara->detectRow[d] = d;
        gpWPara->rowTrigger[d] = d;
    }
    // gDNum is shared by the whole program and this commit changes it, so it is put back at the
    // end.
    const int savedDNum = gDNum;
    gDNum = 2;
    // All eight slots get a bad result and a set trigger, so a reset is visible wherever it
    // happens.
    for (int d = 0; d < 8; ++d) {
        gpWin->resultState[0][d] = RESULT_NG;
        gpWin->detectTriggered[d] = 1;
    }
    open();
    // Written straight into the edit copy, and after open(), because opening starts the copy from
    // the record in force.
    gpWParaBak->detectCount = 5;  // the IO dialog's choice
    screen()->accept();
    // Here the count takes effect with the commit, unlike the change to the two-colour function,
    // which left it alone.
    EXPECT_EQ(gDNum, 5);
    EXPECT_EQ(gpWPara->shownIoCount, 5);
    // An index from 0, so five detections end at 4.
    EXPECT_EQ(gpWin->lastDetect, 4);
    for (int d = 0; d < 8; ++d) {
        SCOPED_TRACE(d);
        EXPECT_EQ(gpWPara->detectEnable[d], d < 5 ? 1 : 0);
        // TriginNo counts inputs from 1 and detectInput from 0, hence the minus one. Detections
        // beyond the count get -1, which is no input.
        EXPECT_EQ(gpWPara->detectInput[d], d < 5 ? TriginNo[d] - 1 : -1);
        // Results are kept per camera, so they are checked for camera 0 and only when there is
        // one. The slots beyond the count are not checked.
        if (numCamera > 0 && d < 5) {
            EXPECT_EQ(gpWin->resultState[0][d], RESULT_IDLE);
            EXPECT_EQ(gpWin->detectTriggered[d], 0);
        }
    }
    gDNum = savedDNum;
}

TEST_F(Commit, NetworkEditsThatAreNotAddressesOrHostNamesAreRefusedAndGoodOnesReachTheSystemFiles)
{
    gpWPara->cntNet = 1;
    gpNet->netCard.hostName = QStringLiteral("station-1");
    // The three texts of a card are its address, its mask and its gateway.
    gpNet->netCard.cards = {{"eth0", {"192.168.1.20", "255.255.255.0", "192.168.1.1"}}};
    struct Bad {
        const char* host;
        // Empty means the card is left as it is and the host name is the bad part. The last two
        // cases have a good name and a bad card.
        QStringList eth0;
    } cases[] = {
        {"two words", {}},
        {"line\nbreak", {}},
        {"../etc", {}},
        {"station-1", {"192.168.1.300", "255.255.255.0", "192.168.1.1"}},
        {"station-1", {"192.168.1.21", "255.255.255.0", "-f"}},
    };
    for (const Bad& c : cases) {
        SCOPED_TRACE(c.host);
        gpNet->editNetCard = gpNet->netCard;
        open();
        // After open(), which copies the cards in force over the edit copy and would wipe an
        // earlier edit.
        if (!c.eth0.isEmpty())
            gpNet->editNetCard.cards["eth0"] = c.eth0;
        screen()->hostNameEdit->setText(QString::fromLatin1(c.host));
        dialogseam::answered().clear();
        screen()->accept();
        // Asserted before the first element is read below; a single message also shows that the
        // save question was not reached.
        ASSERT_EQ(Asked().size(), 1);
        // 1151 is the message without a card name, 1150 the one that names the card. Either is
        // accepted for each case.
        EXPECT_TRUE(Asked()[0] == Msg(1151) || Asked()[0] == Msg(1150).arg("eth0")) << Asked()[0].toStdString();
        EXPECT_TRUE(screen()->isVisible()) << "refused before anything is asked";
        EXPECT_EQ(gpNet->netCard.hostName, "station-1");
        close();
    }
    // A valid name asks, commits, records the opening words alone, and the host files reach the
    // system's folder (the simulated one here).
    gpNet->editNetCard = gpNet->netCard;
    open();
    const int records = Records().size();
    screen()->hostNameEdit->setText(QStringLiteral("press-07"));
    dialogseam::answered().clear();
    screen()->accept();
    EXPECT_EQ(Asked(), (QStringList{Msg(234), Msg(418)}));
    EXPECT_EQ(gpNet->netCard.hostName, "press-07");
    ASSERT_EQ(Records().size(), records + 1);
    // The host name is not a field of WizardPara, so the change log finds nothing to list.
    EXPECT_EQ(Records().last(), Msg(235));
    // The name is written twice: to the program's own folder, and from there on to the system
    // folder checked next.
    EXPECT_EQ(testsupport::readFile("cnt_net/ls_hostname"), QByteArray("press-07"));
    EXPECT_EQ(testsupport::readFile(QDir(platform::systemPaths().etc).filePath("hostname")), QByteArray("press-07"));
    // The cards are global, so they are emptied again for the tests that follow.
    gpNet->netCard = NetCard{};
    gpNet->editNetCard = NetCard{};
}

TEST_F(Commit, ResetCountClearsEveryCounterWithARecordAndRewritesTheFileEvenWhenAlreadyZero)
{
    // Round 0 starts from counts such as 100 to 107, round 1 from zeros. Both must log a record
    // and write the file.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        for (int i = 0; i < 8; ++i) {
            gAllNum[i] = round ? 0 : 100 + i;
            gFailNum[i] = round ? 0 : i;
        }
        gLost = round ? 0 : 3;
        // Removed so that the file read below can only come from this reset.
        QFile::remove("count.txt");
        const int records = Records().size();
        screen()->ResetTotal();
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(gAllNum[i], 0);
            EXPECT_EQ(gFailNum[i], 0);
        }
        EXPECT_EQ(gLost, 0);
        ASSERT_EQ(Records().size(), records + 1);
        EXPECT_EQ(Records().last(), "The count has been cleared");
        // Sixteen numbers match the eight totals and the eight failures, so gLost has no place of
        // its own here. simplified() turns line breaks into single blanks, so the layout does not
        // matter.
        EXPECT_EQ(testsupport::readFile("count.txt").simplified(), QByteArray("0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0"));
    }
}

// Covers an empty entry in either field, two entries that differ, and a pair that matches; only
// the matching pair may alter the edit copy.
TEST_F(Commit, PasswordChangeTable)
{
    // The refused cases expect the edit copy to be empty still, which needs an empty password in
    // force when the screen opens.
    std::strcpy(gpWPara->password, "");
    struct Case {
        const char* first;
        const char* second;
        int message;
        bool stored;
    } cases[] = {
        {"", "", 278, false},
        {"1234", "", 278, false},
        {"", "1234", 278, false},
        {"1234", "1243", 280, false},
        {"4711", "4711", 279, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.first) + "/" + c.second);
        open();
        screen()->newPasswordEdit->setText(c.first);
        screen()->confirmPasswordEdit->setText(c.second);
        dialogseam::answered().clear();
        // Works on the edit copy alone; the record in force would get the password with accept(),
        // which is not called here.
        screen()->ChangePwd();
        EXPECT_EQ(Asked(), QStringList{Msg(c.message)});
        if (c.stored)
            EXPECT_TRUE(PasswordHash::VerifyUserPassword(*gpWParaBak, c.first));
        else
            EXPECT_EQ(QByteArray(gpWParaBak->password), QByteArray()) << "the edit copy keeps its password";
        // Kept after a refusal, emptied after a change.
        EXPECT_EQ(screen()->newPasswordEdit->text(), c.stored ? QString() : QString(c.first));
        EXPECT_EQ(screen()->confirmPasswordEdit->text(), c.stored ? QString() : QString(c.second));
        // Leaves without a commit, so the next case opens on the empty password again.
        close();
    }
}

TEST_F(Commit, ANewPasswordIsCommittedHashedAndNeverAppearsInTheClear)
{
    std::strcpy(gpWPara->password, "");
    EXPECT_EQ(screen()->newPasswordEdit->maxLength(), 32);
    open();
    // A pasted 40-digit text is cut to 32, as typing would.
    const QString forty = QStringLiteral("1234567890123456789012345678901234567890");
    // The limit is lifted so that all 40 digits reach ChangePwd(), which then has to do the
    // cutting itself. Both fields need it, or the two entries would differ.
    screen()->newPasswordEdit->setMaxLength(40);
    screen()->confirmPasswordEdit->setMaxLength(40);
    screen()->newPasswordEdit->setText(forty);
    screen()->confirmPasswordEdit->setText(forty);
    screen()->ChangePwd();
    // The fields outlive this test, so they get their limit of 32 back.
    screen()->newPasswordEdit->setMaxLength(32);
    screen()->confirmPasswordEdit->setMaxLength(32);
    EXPECT_FALSE(QByteArray(gpWParaBak->password).contains("12345678"));
    screen()->accept();

    EXPECT_TRUE(PasswordHash::VerifyUserPassword(*gpWPara, forty.left(32)));
    // The check does not cut its input: 40 digits fail where their first 32 pass. A login has to
    // apply the same limit to accept such a password.
    EXPECT_FALSE(PasswordHash::VerifyUserPassword(*gpWPara, forty));
    EXPECT_FALSE(ParamRows().value("password").contains("12345678"));
    // The password entry closes the record, so it is looked for at the end of the text.
    EXPECT_TRUE(Records().last().endsWith(Msg(249)));
    EXPECT_FALSE(Records().last().contains("1234"));

    // The password in force typed again is no change: no question, no record.
    open();
    const int records = Records().size();
    screen()->newPasswordEdit->setText(forty.left(32));
    screen()->confirmPasswordEdit->setText(forty.left(32));
    // The commit compares the stored text, so storing the same password in a different form would
    // count as a change.
    screen()->ChangePwd();
    // Removes the message ChangePwd() has just shown, which would otherwise be taken for a
    // question from accept().
    dialogseam::answered().clear();
    screen()->accept();
    EXPECT_TRUE(Asked().isEmpty());
    EXPECT_EQ(Records().size(), records);
}
