// The password prompt on the main window: CheckPassword and CheckRoot with the prompt answered on
// its keypad, the level a refused or cancelled entry leaves, the placeholders, a touch on the
// prompt's background, the stop-detection dialog, the auto-logout, and pictures of the prompt.
#include "tests/widgets/kitfixture.h"

#include "core/access.h"
#include "core/globals.h"
#include "core/messagetable.h"
#include "core/mojuwizard.h"
#include "core/passwordhash.h"
#include "core/wizardpara.h"
#include "platform/clock.h"
#include "support/imagegeometry.h"
#include "tests/testsupport.h"
#include "widgets/colorbutton.h"
#include "widgets/dialogseam.h"
#include "widgets/edit.h"
#include "widgets/numberinput.h"
#include "widgets/passwordbox.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTest>
#include <QTimer>

#include <functional>
#include <gtest/gtest.h>

namespace {

using kit::WhenShown;

// Opens the keypad from the entry and types the digits on it.
void typeOnKeypad(PasswordBox* box, const QString& digits)
{
    // The keypad is opened by touching the entry, as a user would, and not by calling it directly.
    // The ASSERT_ lines below leave only this helper when they fail.
    kit::click(box->passwordEdit);
    ASSERT_TRUE(gpNumPad->isVisible()) << "a touch on the entry opens the keypad";
    // The one keypad serves several boxes and becomes a child of the box that opened it.
    ASSERT_EQ(gpNumPad->parentWidget(), box);
    for (const QChar c : digits) {
        const int d = c.digitValue();
        // Keys 1 to 9 sit at indexes 0 to 8 and 0 comes last, at index 9: "4" presses
        // digitKeys[3]. The text must hold decimal digits only, since digitValue() gives -1 for
        // other characters and the index would be out of range.
        kit::click(gpNumPad->digitKeys[d == 0 ? 9 : d - 1]);
    }
}

void enterOnKeypad(PasswordBox* box, const QString& digits)
{
    typeOnKeypad(box, digits);
    kit::click(gpNumPad->confirmKey);
}

// Fixture that starts each test logged out, with password use on, a known user password, no
// auto-logout and a fixed clock. The window and the prompt are shared by the tests, so SetUp()
// must reset what an earlier test changed.
class PasswordPrompt : public ::testing::Test {
protected:
    static void SetUpTestSuite() { kit::ensureMainWindow(); }
    void SetUp() override
    {
        kit::setScreen(gpWin->width(), gpWin->height());  // the screen the window was built for
        gLan = LANG_EN;
        QFile::remove(accesslevel::SettingsFile());
        gpWPara->isPswUsed = 1;
        gpWPara->autoLogoutTime = 0;
        // The record holds the hash, not the typed digits. qstrncpy cuts at the size of the field
        // and keeps the terminating zero.
        qstrncpy(gpWPara->password, PasswordHash::make("4711").constData(), sizeof gpWPara->password);
        gpWin->accessLevel = ACCESS_UNLOGGED;
        // A logout still pending from an earlier test would drop the level in the middle of this
        // one.
        gpWin->logoutTimer->stop();
        // The long maintenance entry used below ends in the month, day and hour of this moment, so
        // it is accepted only while the clock stands here.
        platform::setClockForTest([] { return QDateTime(QDate(2024, 3, 7), QTime(14, 30)); });
    }
    void TearDown() override
    {
        platform::setClockForTest({});
        // A test that failed halfway may have left the prompt open.
        gpPasswordBox->hide();
    }
    static QString placeholder() { return gpPasswordBox->passwordEdit->placeholderText(); }
};

}  // namespace

TEST_F(PasswordPrompt, PasswordUseOffGrantsAtOnceAndKeepsTheLevel)
{
    gpWPara->isPswUsed = 0;
    // Should the prompt appear after all, this rejects it, so the test fails on the count instead
    // of hanging in CheckPassword().
    WhenShown never(gpPasswordBox, [] { gpPasswordBox->reject(); });
    EXPECT_EQ(gpWin->CheckPassword(), ACCESS_ADVANCED);
    EXPECT_EQ(gpWin->accessLevel, ACCESS_UNLOGGED) << "records go on showing \"Unlogged\"";
    // Lets a showing that is still queued happen before the count is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(never.shown, 0);
}

TEST_F(PasswordPrompt, LevelInForceIsReturnedWithoutAsking)
{
    for (int level : {ACCESS_PRIMARY, ACCESS_ADVANCED}) {
        gpWin->accessLevel = level;
        WhenShown never(gpPasswordBox, [] { gpPasswordBox->reject(); });
        EXPECT_EQ(gpWin->CheckPassword(), level);
        QCoreApplication::processEvents();
        EXPECT_EQ(never.shown, 0);
    }
    gpWin->accessLevel = ACCESS_ADVANCED;
    // No answer is prepared here: at the advanced level CheckRoot() has to return without a
    // prompt.
    EXPECT_TRUE(gpWin->CheckRoot());
}

TEST_F(PasswordPrompt, EntriesTypedOnTheKeypad)
{
    struct Row {
        const char* entry;
        int level;
    };
    const Row rows[] = {{"4711", ACCESS_PRIMARY}, {"5827030714", ACCESS_ADVANCED}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.entry);
        gpWin->accessLevel = ACCESS_UNLOGGED;
        // The answer must be set up before the call, because CheckPassword() does not return until
        // the prompt has closed.
        WhenShown answer(gpPasswordBox, [&] { enterOnKeypad(gpPasswordBox, QString::fromLatin1(r.entry)); });
        EXPECT_EQ(gpWin->CheckPassword(), r.level);
        EXPECT_EQ(answer.shown, 1);
        EXPECT_EQ(gpWin->accessLevel, r.level);
        EXPECT_FALSE(gpPasswordBox->isVisible());
        EXPECT_FALSE(gpNumPad->isVisible());
        // The global that points to the entry being edited must not go on pointing there once the
        // prompt is closed.
        EXPECT_EQ(MoJuWizard::currentEdit, nullptr);
    }
}

TEST_F(PasswordPrompt, WrongEntryKeepsThePromptOpenAndCancelRefuses)
{
    bool stayedOpen = false;
    WhenShown answer(gpPasswordBox, [&] {
        enterOnKeypad(gpPasswordBox, "1234");
        // Noted inside the callback, since by the time CheckPassword() returns the prompt is
        // closed either way.
        stayedOpen = gpPasswordBox->isVisible();
        EXPECT_TRUE(gpPasswordBox->passwordEdit->text().isEmpty());
        EXPECT_EQ(placeholder(), gaLanStr[357][gLan]);
        EXPECT_EQ(gpWin->accessLevel, ACCESS_UNLOGGED);
        // A wrong entry does not end the prompt, so without this click CheckPassword() would go on
        // waiting.
        kit::click(gpPasswordBox->cancelButton);
    });
    EXPECT_EQ(gpWin->CheckPassword(), ACCESS_UNLOGGED);
    EXPECT_TRUE(stayedOpen);
}

TEST_F(PasswordPrompt, CheckRoot)
{
    struct Row {
        const char* name;
        int pswUsed;
        int levelBefore;
        const char* entry;  // null: cancelled
        bool granted;
        int levelAfter;
    };
    // A wrong entry costs a primary user the level, while cancelling keeps it. The user password
    // logs in as primary yet does not grant root. The prefix alone is enough only when password
    // use is off.
    const Row rows[] = {
        {"primary user fails and is logged out", 1, ACCESS_PRIMARY, "1234", false, ACCESS_UNLOGGED},
        {"user password is not the maintenance code", 1, ACCESS_UNLOGGED, "4711", false, ACCESS_PRIMARY},
        {"primary user cancels and stays", 1, ACCESS_PRIMARY, nullptr, false, ACCESS_PRIMARY},
        {"code with the hour", 1, ACCESS_PRIMARY, "5827030714", true, ACCESS_ADVANCED},
        {"prefix alone with password use on", 1, ACCESS_UNLOGGED, "5827", false, ACCESS_UNLOGGED},
        {"prefix alone with password use off", 0, ACCESS_UNLOGGED, "5827", true, ACCESS_ADVANCED},
        {"user password with password use off", 0, ACCESS_UNLOGGED, "4711", false, ACCESS_PRIMARY},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        gpWPara->isPswUsed = r.pswUsed;
        gpWin->accessLevel = r.levelBefore;
        WhenShown answer(gpPasswordBox, [&] {
            if (r.entry)
                enterOnKeypad(gpPasswordBox, QString::fromLatin1(r.entry));
            // Cancels only what is still open: an accepted entry has already closed the prompt,
            // while a refused one or a row without an entry would keep CheckRoot() waiting.
            if (gpPasswordBox->isVisible())
                kit::click(gpPasswordBox->cancelButton);
        });
        EXPECT_EQ(gpWin->CheckRoot(), r.granted);
        EXPECT_EQ(gpWin->accessLevel, r.levelAfter);
    }
}

TEST_F(PasswordPrompt, PlaceholderShowsARefusalOnce)
{
    // Shown directly and not through CheckPassword(), so nothing blocks and accept() can be called
    // step by step.
    gpPasswordBox->show();
    Edit* e = gpPasswordBox->passwordEdit;
    EXPECT_EQ(placeholder(), gaLanStr[125][gLan]);

    // A refused non-empty entry: the refusal until the user types; erasing shows "Password:".
    e->setText("99");
    gpPasswordBox->accept();
    EXPECT_EQ(placeholder(), gaLanStr[357][gLan]);
    e->setText("1");
    EXPECT_EQ(placeholder(), QString());
    e->setText("");
    EXPECT_EQ(placeholder(), gaLanStr[125][gLan]);

    // A refused empty entry: the refusal is shown once more when the entry is emptied again.
    gpPasswordBox->accept();
    EXPECT_EQ(placeholder(), gaLanStr[357][gLan]);
    // The first emptying after an empty refusal still shows the refusal and uses it up; the second
    // one, below, brings back the normal text.
    e->setText("1");
    e->setText("");
    EXPECT_EQ(placeholder(), gaLanStr[357][gLan]);
    e->setText("1");
    e->setText("");
    EXPECT_EQ(placeholder(), gaLanStr[125][gLan]);

    // Every showing starts afresh.
    e->setText("12");
    gpPasswordBox->hide();
    gpPasswordBox->show();
    EXPECT_TRUE(e->text().isEmpty());
    EXPECT_EQ(placeholder(), gaLanStr[125][gLan]);
}

TEST_F(PasswordPrompt, TouchOnTheBackgroundSubmits)
{
    WhenShown answer(gpPasswordBox, [] {
        typeOnKeypad(gpPasswordBox, "4711");
        // A point near the corner, clear of the entry and the buttons. The keypad's Confirm has
        // not been pressed, so this touch alone submits the digits.
        kit::click(gpPasswordBox, QPoint(8, 8));
    });
    EXPECT_EQ(gpWin->CheckPassword(), ACCESS_PRIMARY);
    EXPECT_FALSE(gpNumPad->isVisible());
}

TEST_F(PasswordPrompt, StopDialogJudgesWithoutTouchingTheLevel)
{
    PasswordDialog& dialog = *StopDetectPasswordDialog();
    EXPECT_EQ(&dialog, StopDetectPasswordDialog()) << "one dialog for the life of the process";
    EXPECT_EQ(dialog.parentWidget(), nullptr);
    struct Row {
        int pswUsed;
        const char* entry;
        int dialogLevel;
    };
    // Unlike CheckRoot(), this dialog refuses the prefix alone even with password use off.
    const Row rows[] = {
        {0, "5827030714", ACCESS_ADVANCED}, {1, "5827030714", ACCESS_ADVANCED}, {0, "5827", ACCESS_UNLOGGED},
        {0, "4711", ACCESS_PRIMARY},        {1, "4711", ACCESS_PRIMARY},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.entry);
        gpWPara->isPswUsed = r.pswUsed;
        // Set anew for each row as a marker: if the dialog wrote its own result here, the rows
        // ending in advanced or unlogged would show it.
        gpWin->accessLevel = ACCESS_PRIMARY;
        int result = -1;
        WhenShown answer(&dialog, [&] {
            // The same dialog object serves all the rows, so without the reset the level of the
            // previous row would still be there.
            EXPECT_EQ(dialog.dialogLevel, ACCESS_UNLOGGED) << "cleared at every show";
            typeOnKeypad(&dialog, QString::fromLatin1(r.entry));
            // The keypad's Confirm and a touch on the background only close the keypad here.
            kit::click(gpNumPad->confirmKey);
            EXPECT_TRUE(dialog.isVisible());
            kit::click(&dialog, QPoint(8, 8));
            EXPECT_TRUE(dialog.isVisible());
            // In this dialog only its own button submits the entry.
            kit::click(dialog.confirmButton);
            // A refused entry leaves the dialog open, and exec() below returns only once it is
            // closed.
            if (dialog.isVisible())
                kit::click(dialog.cancelButton);
        });
        result = dialog.exec();
        EXPECT_EQ(result, r.dialogLevel != ACCESS_UNLOGGED ? 1 : 0);
        EXPECT_EQ(dialog.dialogLevel, r.dialogLevel);
        EXPECT_EQ(gpWin->accessLevel, ACCESS_PRIMARY) << "the main window's level is not the dialog's";
    }
}

TEST_F(PasswordPrompt, AutoLogoutAfterTheSetSecondsFromTheLastTouch)
{
    gpWPara->autoLogoutTime = 1;
    gpWin->accessLevel = ACCESS_ADVANCED;
    QElapsedTimer sinceTouch;
    // Sent to the native window and not to one widget, so the touch takes the route of real input.
    // The point lies at the left edge, halfway down.
    QTest::mouseClick(gpWin->windowHandle(), Qt::LeftButton, {}, QPoint(5, gShowH / 2));
    sinceTouch.start();
    ASSERT_TRUE(gpWin->logoutTimer->isActive());
    // The setting is in seconds, the timer in milliseconds: 1 becomes 1000.
    EXPECT_EQ(gpWin->logoutTimer->interval(), 1000);
    EXPECT_EQ(gpWin->accessLevel, ACCESS_ADVANCED);
    ASSERT_TRUE(testsupport::waitFor([] { return gpWin->accessLevel == ACCESS_UNLOGGED; }, 5000));
    // 900 and not 1000, because a coarse Qt timer may fire up to 5% early and the stopwatch starts
    // slightly after the click.
    EXPECT_GE(sinceTouch.elapsed(), 900);
    EXPECT_FALSE(gpWin->logoutTimer->isActive());

    // With the setting 0 a touch starts no logout.
    gpWPara->autoLogoutTime = 0;
    gpWin->accessLevel = ACCESS_PRIMARY;
    QTest::mouseClick(gpWin->windowHandle(), Qt::LeftButton, {}, QPoint(5, gShowH / 2));
    EXPECT_FALSE(gpWin->logoutTimer->isActive());
    EXPECT_EQ(gpWin->accessLevel, ACCESS_PRIMARY);
}

TEST_F(PasswordPrompt, NoEntryReachesALogOrAFile)
{
    // A user password of its own, so that a match in the files below can be traced to this test.
    qstrncpy(gpWPara->password, PasswordHash::make("90817").constData(), sizeof gpWPara->password);
    // The first entry is refused and leaves the prompt open, so the second is typed into the same
    // showing. That way a refused and an accepted entry are both covered.
    WhenShown answer(gpPasswordBox, [] {
        enterOnKeypad(gpPasswordBox, "66051");
        enterOnKeypad(gpPasswordBox, "5827030714");
    });
    ASSERT_TRUE(gpWin->CheckRoot());
    // Without logging out, CheckPassword() would return the level in force and the user password
    // would never be typed.
    gpWin->accessLevel = ACCESS_UNLOGGED;
    WhenShown again(gpPasswordBox, [] { enterOnKeypad(gpPasswordBox, "90817"); });
    ASSERT_EQ(gpWin->CheckPassword(), ACCESS_PRIMARY);
    QDirIterator it(QDir::currentPath(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        // Compressed picture data could contain the same bytes by chance.
        if (file.endsWith(".png") || file.endsWith(".bmp"))
            continue;
        const QByteArray text = testsupport::readFile(file);
        // Searching for the prefix also finds the full maintenance entry, which begins with it.
        for (const char* secret : {"66051", "5827", "90817"})
            EXPECT_FALSE(text.contains(secret)) << secret << " in " << file.toStdString();
    }
}

TEST_F(PasswordPrompt, Screenshots)
{
    if (qEnvironmentVariableIsEmpty("CLEARMOULD_SHOTS"))
        GTEST_SKIP() << "CLEARMOULD_SHOTS not set";
    struct Screen {
        int w, h;
        const char* tag;
    };
    for (const Screen s : {Screen{1024, 768, "1024x768"}, Screen{1920, 1080, "1920x1080"}}) {
        for (int lan : {LANG_ZH_CN, LANG_EN}) {
            kit::setScreen(s.w, s.h);
            gLan = lan;
            // The pads are made after the screen size and language are set, and released at the
            // end of each round, so each picture gets pads that fit it.
            kit::ensurePads();
            const QString tag = QStringLiteral("%1_%2").arg(s.tag, lan == LANG_EN ? "en" : "zh");
            // A box of its own, built for this screen size; gpPasswordBox keeps the size it was
            // made for.
            PasswordBox box;
            box.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
            EXPECT_EQ(box.size(), s.w <= 1024 ? QSize(420, 240) : QSize(750, 370));
            kit::shot(&box, "password_prompt_" + tag);
            typeOnKeypad(&box, "123");
            kit::shot(&box, "password_prompt_keypad_" + tag);
            kit::click(gpNumPad->confirmKey);
            box.accept();
            kit::shot(&box, "password_prompt_refused_" + tag);
            // The keypad is a child of this box by now, so it has to be released while the box
            // still exists: a Qt parent deletes its children when it is destroyed.
            box.hide();
            kit::releasePads();
        }
    }
    kit::setScreen(gpWin->width(), gpWin->height());
    // The loop ends with the pads released, and other tests reach for gpNumPad, so they are made
    // again for the window's own screen.
    kit::ensurePads();
}
