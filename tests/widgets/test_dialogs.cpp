// The shared dialogs on their own (no main window): geometry, answers, the dialog seam, the
// variants and their pictures.
#include "tests/widgets/kitfixture.h"

#include "core/messagetable.h"
#include "support/imagegeometry.h"
#include "widgets/colorbutton.h"
#include "widgets/dialogseam.h"
#include "widgets/edit.h"
#include "widgets/warnbox.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDateEdit>
#include <QTimeEdit>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Drives the warning, question, clock and calibration boxes without a main window. exec() blocks
// in its own event loop, so a test first queues a touch with whenShown() and then calls exec(),
// which runs the touch and returns its answer. Where the dialog seam holds an answer, exec()
// returns without showing the box. The seam's standing answer, queue and log are shared by the
// whole program, so set-up clears all three, and tear-down removes the answers again so that later
// dialogs wait for a touch.
class Dialogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        gLan = LANG_EN;
        kit::smallScreen();
        kit::installPixmaps();
        dialogseam::setAutoAnswer(dialogseam::Answer::None);
        dialogseam::clearQueue();
        dialogseam::answered().clear();
    }
    void TearDown() override
    {
        dialogseam::setAutoAnswer(dialogseam::Answer::None);
        dialogseam::clearQueue();
    }
    // Runs `touch` once the dialog's event loop runs.
    static void whenShown(QDialog* box, std::function<void()> touch)
    {
        // A zero timer fires only when events are processed, so the touch waits until exec() runs
        // its loop. With `box` as context the call is dropped if the box is deleted first. The
        // lambdas passed in refer to locals of the test, which stay alive because exec() is called
        // in the same scope.
        QTimer::singleShot(0, box, [box, touch] {
            if (QTest::qWaitForWindowExposed(box))
                touch();
        });
    }
};

// Both x0 and x1 are included, so x1 must be below the image width. All three limits have to hold:
// (200, 40, 40) counts as red, while white fails on its green and blue.
bool hasRedIn(const QImage& img, int x0, int x1)
{
    for (int y = 0; y < img.height(); ++y)
        for (int x = x0; x <= x1; ++x) {
            const QColor c(img.pixel(x, y));
            if (c.red() > 150 && c.green() < 90 && c.blue() < 90)
                return true;
        }
    return false;
}

}  // namespace

TEST_F(Dialogs, EveryBoxIsCentredAtItsLayoutSize)
{
    // Centred means half of what is left over: (1024 - 420) / 2 = 302 and (768 - 180) / 2 = 294,
    // and on the large screen (1280 - 750) / 2 = 265 and (800 - 370) / 2 = 215.
    const struct {
        int w, h;
        QRect expect;
    } screens[] = {{1024, 768, QRect(302, 294, 420, 180)}, {1280, 800, QRect(265, 215, 750, 370)}};
    for (const auto& s : screens) {
        kit::setScreen(s.w, s.h);
        WarnBox warn;
        TimingWarnBox timing;
        ChooseBox choose;
        ModifyTimeWidget time;
        ChooseCaliNumWidget cali;
        for (QDialog* d : std::initializer_list<QDialog*>{&warn, &timing, &choose, &time, &cali}) {
            EXPECT_EQ(d->geometry(), s.expect) << d->metaObject()->className() << " " << s.w;
            // Moved away first, so the position read after show() proves that showing places the
            // box, not just its construction.
            d->move(0, 0);
            d->show();
            EXPECT_EQ(d->pos(), s.expect.topLeft()) << "placed again when shown: " << d->metaObject()->className();
            d->hide();
            EXPECT_EQ(d->windowType(), Qt::Dialog);
        }
    }
}

TEST_F(Dialogs, ChooseBoxReturnsTheAnswerTouched)
{
    ChooseBox box;
    EXPECT_EQ(box.yesButton->text(), QStringLiteral("YES"));
    EXPECT_EQ(box.noButton->text(), QStringLiteral("NO"));
    EXPECT_FALSE(box.isVisible()) << "built hidden";
    box.setText(QStringLiteral("Be sure to stop the detection?"));

    whenShown(&box, [&] {
        EXPECT_EQ(QApplication::activeModalWidget(), &box);
        kit::click(box.yesButton);
    });
    EXPECT_EQ(box.exec(), 1);
    EXPECT_FALSE(box.isVisible());

    whenShown(&box, [&] { kit::click(box.noButton); });
    EXPECT_EQ(box.exec(), 0);
    EXPECT_EQ(box.Text(), QStringLiteral("Be sure to stop the detection?")) << "the message stays for the next showing";

    // The box above keeps the captions it was built with. The language has to be set before a new
    // box is constructed.
    gLan = LANG_ZH_CN;
    ChooseBox chinese;
    EXPECT_EQ(chinese.yesButton->text(), QStringLiteral("是"));
    EXPECT_EQ(chinese.noButton->text(), QStringLiteral("否"));
}

TEST_F(Dialogs, SeamAnswersQuestionsAndConfirmsWarningsWithoutShowingThem)
{
    ChooseBox choose;
    WarnBox warn;
    choose.setText(QStringLiteral("Q1"));
    dialogseam::setAutoAnswer(dialogseam::Answer::Yes);
    EXPECT_EQ(choose.exec(), 1);
    dialogseam::setAutoAnswer(dialogseam::Answer::No);
    EXPECT_EQ(choose.exec(), 0);
    warn.setText(QStringLiteral("W1"));
    EXPECT_EQ(warn.exec(), int(QDialog::Accepted)) << "a warning is confirmed whatever the answer";
    EXPECT_FALSE(choose.isVisible());
    EXPECT_FALSE(warn.isVisible());

    // Queued answers come first, one per dialog, then the standing answer again.
    dialogseam::queueAnswer(dialogseam::Answer::Yes);
    dialogseam::queueAnswer(dialogseam::Answer::No);
    choose.setText(QStringLiteral("Q2"));
    EXPECT_EQ(choose.exec(), 1);
    EXPECT_EQ(choose.exec(), 0);
    // The queue gave Yes and then No and is empty now, so this 0 comes from the standing No.
    EXPECT_EQ(choose.exec(), 0);
    // One entry for each exec() answered by the seam, in order and with repeats kept, holding the
    // text the box had at that moment.
    EXPECT_EQ(dialogseam::answered(), QStringList({"Q1", "Q1", "W1", "Q2", "Q2", "Q2"}));

    // A notice is never answered: it does not wait.
    warn.ShowNotice(QStringLiteral("N1"));
    EXPECT_TRUE(warn.isVisible());
    EXPECT_EQ(dialogseam::answered().size(), 6);
    warn.hide();

    // With no answer set the dialogs wait for a touch again.
    dialogseam::setAutoAnswer(dialogseam::Answer::None);
    // With no standing answer and an empty queue exec() really blocks, so the touch has to be
    // queued before it.
    whenShown(&choose, [&] { kit::click(choose.yesButton); });
    EXPECT_EQ(choose.exec(), 1);
}

TEST_F(Dialogs, WarnBoxModalAndAsANotice)
{
    gLan = LANG_ZH_CN;
    WarnBox box;
    EXPECT_EQ(box.confirmButton->text(), QStringLiteral("Confirm")) << "English until the language is known";
    // The caption does not follow gLan by itself, even when the language is set before
    // construction. The owner passes the text in, from a table indexed by message and then by
    // language.
    box.SetButtonText(gaLanStr[121][gLan]);
    EXPECT_EQ(box.confirmButton->text(), QStringLiteral("确定"));
    gLan = LANG_EN;

    whenShown(&box, [&] {
        EXPECT_TRUE(box.isModal());
        kit::click(box.confirmButton);
    });
    EXPECT_EQ(box.ShowModal(QStringLiteral("Parameter error")), int(QDialog::Accepted));
    EXPECT_EQ(box.Text(), QStringLiteral("Parameter error"));
    EXPECT_FALSE(box.isVisible());

    // A notice shows without waiting, and Confirm takes it down.
    box.ShowNotice(gaLanStr[133][gLan]);
    EXPECT_TRUE(box.isVisible());
    EXPECT_FALSE(box.isModal());
    // No modal widget means that other windows still take input while the notice is up.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    kit::click(box.confirmButton);
    EXPECT_FALSE(box.isVisible());

    // A modal warning while a notice is up comes up modal.
    box.ShowNotice(QStringLiteral("Warnning: No Input Signal"));
    // The box is already on screen as a notice, so being exposed proves nothing here. The zero
    // timer holds the touch back until ShowModal() runs its loop, and the check then sees the
    // changed modality.
    whenShown(&box, [&] {
        EXPECT_EQ(QApplication::activeModalWidget(), &box);
        kit::click(box.confirmButton);
    });
    box.ShowModal(QStringLiteral("Camera fault"));
    EXPECT_FALSE(box.isVisible());
}

TEST_F(Dialogs, CalibrationChoiceGivesThePointsOfTheEntry)
{
    for (bool large : {false, true}) {
        large ? kit::largeScreen() : kit::smallScreen();
        ChooseCaliNumWidget cali;
        EXPECT_EQ(cali.pointCombo->count(), 3);
        EXPECT_EQ(cali.pointCombo->itemText(0), QStringLiteral(" 4 "));
        EXPECT_EQ(cali.pointCombo->itemText(1), QStringLiteral(" 9 "));
        EXPECT_EQ(cali.pointCombo->itemText(2), QStringLiteral(" 25 "));
        EXPECT_TRUE(cali.rect().contains(cali.pointCombo->geometry())) << "the combo lies inside the box";
        if (large) {
            EXPECT_EQ(cali.pointCombo->geometry(), QRect(475, 62, 200, 50));
        }
        cali.setText(QStringLiteral("Use how many point for calibration?"));
        // Starts on the entry for 4 points, so the 9 read at the end can only come from the touch
        // in the list.
        cali.pointCombo->setCurrentIndex(0);
        EXPECT_EQ(cali.pointCount(), 4);

        whenShown(&cali, [&] {
            // The operator opens the list and touches its second entry.
            kit::click(cali.pointCombo);
            QAbstractItemView* list = cali.pointCombo->view();
            // The list ignores a release that comes within a double-click time of its opening.
            if (QTest::qWaitForWindowExposed(list->window())) {
                QTest::qWait(QApplication::doubleClickInterval() + 100);
                // visualRect() gives viewport coordinates, so the click goes to the viewport and
                // not to the list around it.
                const QRect item = list->visualRect(cali.pointCombo->model()->index(1, 0));
                kit::click(list->viewport(), item.center());
            }
            // Touched even if the list never came up: exec() then still returns and the checks
            // after it report the failure, instead of the test hanging.
            kit::click(cali.yesButton);
        });
        EXPECT_EQ(cali.exec(), 1);
        EXPECT_EQ(cali.pointCombo->currentIndex(), 1);
        EXPECT_EQ(cali.pointCount(), 9);
    }
}

TEST_F(Dialogs, ClockDialogHoldsItsEditorInsideAndConfirms)
{
    for (bool large : {false, true}) {
        large ? kit::largeScreen() : kit::smallScreen();
        ModifyTimeWidget dialog;
        EXPECT_EQ(dialog.yesButton->text(), QStringLiteral("Confirm"));
        EXPECT_EQ(dialog.noButton->text(), QStringLiteral("Cancel"));
        // Shown once without a loop so that the layout is in effect when the geometry is read. It
        // is hidden again so that exec() starts from a closed dialog.
        dialog.show();
        EXPECT_TRUE(dialog.rect().contains(dialog.dateTimeEdit->geometry()))
            << large << ": " << dialog.dateTimeEdit->geometry().width() << "x" << dialog.dateTimeEdit->geometry().height();
        EXPECT_FALSE(dialog.dateTimeEdit->geometry().intersects(dialog.yesButton->geometry()));
        dialog.hide();
        whenShown(&dialog, [&] { kit::click(dialog.yesButton); });
        EXPECT_EQ(dialog.exec(), 1);
        whenShown(&dialog, [&] { kit::click(dialog.noButton); });
        EXPECT_EQ(dialog.exec(), 0);
    }
}

TEST_F(Dialogs, TimedAlarmBoxWithoutMainWindow)
{
    // The text comes with the box, with no setText() call. show() and hide() return at once, so no
    // touch has to be queued.
    TimingWarnBox box;
    EXPECT_EQ(box.Text(), QStringLiteral("定时报警时间到"));
    EXPECT_FALSE(box.isVisible());
    box.show();
    EXPECT_TRUE(box.isVisible());
    box.hide();  // no main window and no IO port yet: nothing to switch, nothing breaks
    EXPECT_FALSE(box.isVisible());
}

TEST_F(Dialogs, LongMessageIsDrawnSmallerInsideTheFrame)
{
    WarnBox box;
    box.setText(QStringLiteral("The number of camera has changed, please check the connection! Do you clear the camera SN code?"));
    box.show();
    const QImage img = box.grab().toImage();
    // For the 420 px box the message must show red between columns 10 and 410, while the strips 3
    // to 5 and 412 to 415 stay free of it. A message drawn at full size and running over the frame
    // would colour those strips.
    EXPECT_TRUE(hasRedIn(img, 10, img.width() - 10));
    EXPECT_FALSE(hasRedIn(img, 3, 5));
    EXPECT_FALSE(hasRedIn(img, img.width() - 8, img.width() - 5));
}

TEST_F(Dialogs, Screenshots)
{
    // The skip returns from the function it stands in, so the macro belongs in the test body
    // itself, before any box is built.
    KIT_SHOTS_OR_SKIP();
    for (bool large : {false, true}) {
        for (int lan : {LANG_EN, LANG_ZH_CN}) {
            gLan = lan;
            large ? kit::largeScreen() : kit::smallScreen();
            const QString tag = kit::layoutName() + (lan == LANG_EN ? "_en" : "_zh");
            WarnBox warn;
            warn.SetButtonText(gaLanStr[121][gLan]);
            warn.setText(gaLanStr[133][gLan]);
            warn.show();
            kit::shot(&warn, "dialog_warn_" + tag);
            // The database notices of the start (English on every panel) and the waiting records.
            warn.setText(gaLanStr[1100][LANG_EN].arg("PARAM.db"));
            // The text is English in both rounds, so the name carries the layout only and the
            // second language writes the same file again.
            kit::shot(&warn, "dialog_db_busy_" + kit::layoutName());
            warn.setText(gaLanStr[1101][LANG_EN].arg("PARAM.db"));
            kit::shot(&warn, "dialog_db_held_" + kit::layoutName());
            warn.setText(gaLanStr[1102][gLan]);
            kit::shot(&warn, "dialog_records_wait_" + tag);
            TimingWarnBox timing;
            timing.SetButtonText(gaLanStr[121][gLan]);
            timing.show();
            kit::shot(&timing, "dialog_timing_" + tag);
            ChooseBox choose;
            choose.setText(lan == LANG_EN ? QStringLiteral("Be sure to resample the template?")
                                          : QStringLiteral("确定重新采集模板吗？"));
            choose.show();
            kit::shot(&choose, "dialog_choose_" + tag);
            ModifyTimeWidget time;
            // Fixed values keep the picture the same from run to run. 29 February is valid because
            // 2024 is a leap year.
            time.dateTimeEdit->dateEdit->setDate(QDate(2024, 2, 29));
            time.dateTimeEdit->timeEdit->setTime(QTime(7, 5, 9));
            time.show();
            kit::shot(&time, "dialog_time_" + tag);
            ChooseCaliNumWidget cali;
            cali.setText(lan == LANG_EN ? QStringLiteral("Use how many point for calibration?")
                                        : QStringLiteral("使用多少点校准？"));
            cali.show();
            kit::shot(&cali, "dialog_calibration_" + tag);
        }
    }
    gLan = LANG_EN;
    kit::smallScreen();
}

TEST_F(Dialogs, AdoptedDialogKeepsItsFlagsAndStaysOnScreen)
{
    kit::Host window(QSize(1024, 768));
    auto* notice = new WarnBox;
    // Shown before it is adopted on purpose: Qt hides a widget whose parent changes, so the
    // adoption has to bring the notice back.
    notice->ShowNotice(QStringLiteral("Warnning: No Input Signal"));
    auto* question = new ChooseBox;
    AdoptByWindow(notice, &window);
    // The extra flag is added to the box's own flags. CustomizeWindowHint, checked below, would be
    // gone if it replaced them. After the adoption `window` owns both boxes and deletes them at
    // the end of the test.
    AdoptByWindow(question, &window, Qt::WindowStaysOnTopHint);
    EXPECT_EQ(notice->parentWidget(), &window);
    EXPECT_TRUE(notice->isWindow());
    EXPECT_EQ(notice->windowType(), Qt::Dialog);
    EXPECT_TRUE(notice->isVisible()) << "a notice on screen stays there";
    EXPECT_FALSE(question->isVisible());
    EXPECT_TRUE(question->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(question->windowFlags() & Qt::CustomizeWindowHint);
    whenShown(question, [&] {
        EXPECT_EQ(QApplication::activeModalWidget(), question);
        kit::click(question->yesButton);
    });
    EXPECT_EQ(question->exec(), 1);
}
