// The multiple-detection IO page and the IO-name dialog: the assignment rules driven through the
// boxes, the count change, the trigger ripple, "Reset" and "Confirm", damaged records, the names
// reaching the page at once, the way both open from the settings screen, and their pictures.
#include "tests/settings/settingsfixture.h"

#include "core/iowiring.h"
#include "core/messagetable.h"
#include "settings/customionamewidget.h"
#include "settings/iowidget.h"
#include "support/imagegeometry.h"
#include "tests/widgets/kitfixture.h"
#include "widgets/colorbutton.h"
#include "widgets/dialogseam.h"
#include "widgets/edit.h"

#include <QDir>
#include <QLabel>
#include <QPainter>

#include <cstring>
#include <memory>

using settingstest::SettingsTest;

// Lists and texts in failure messages as text.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
// Both overloads stand outside the unnamed namespace because GoogleTest finds PrintTo by the
// namespace of the argument's type, and the Qt types live in the global one.
inline void PrintTo(const QStringList& l, std::ostream* os) { *os << '[' << l.join(" | ").toStdString() << ']'; }

namespace {

// The language is looked up at each call, so a test that changes gLan gets the matching text from
// then on.
QString Msg(int id) { return gaLanStr[id][gLan]; }

// Each test builds its own page on the fixture's settings screen with build() and then works its
// boxes as an operator would. The page holds the assignments until Confirm writes them to the edit
// copy; the record in force stays as it was.
class IOPage : public SettingsTest {
protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        // Queued and recorded answers from other tests are removed, so a test can compare the
        // whole list of answered dialogs with what it caused itself. Answering Yes keeps a message
        // from waiting for a user.
        dialogseam::clearQueue();
        dialogseam::answered().clear();
        dialogseam::setAutoAnswer(dialogseam::Answer::Yes);
        gLan = LANG_EN;
    }
    void TearDown() override
    {
        // The page was built on the settings screen, so it goes before the base class tidies up.
        page.reset();
        dialogseam::setAutoAnswer(dialogseam::Answer::None);
        SettingsTest::TearDown();
    }
    // A page built from the record in force with `count` detections, all in row 0.
    IOWidget& build(int count = 2, std::function<void(WizardPara&)> edit = {})
    {
        gpWPara->sysFun = SYSFUN_MULTI_DET;
        gpWPara->detectCount = count;
        for (int i = 0; i < 8; ++i) {
            // Detections beyond the count are stored as unassigned. Names, triggers and cut modes
            // get plain values for all eight rows, so nothing is left over from an earlier record.
            gpWPara->detectRow[i] = i < count ? 0 : ROW_NONE;
            gpWPara->rowTrigger[i] = 0;
            gpWPara->rowCutMode[i] = CUT_ALL;
            gpWPara->inputNameIndex[i] = i;
            gpWPara->outputNameIndex[i] = i;
        }
        // Runs after the defaults, so a test states only what differs, and before the copy, so
        // both records agree when the page is built.
        if (edit)
            edit(*gpWPara);
        *gpWParaBak = *gpWPara;
        // The new page is built before the old one is destroyed. A reference returned by an
        // earlier build() is no longer valid after this.
        page = std::make_unique<IOWidget>(screen());
        return *page;
    }
    CheckBox* box(int row, int detection) const { return page->rows[row]->outputBox[detection]; }
    // The enabled boxes of the n x n block as a picture, one text per row ("x" checked, "o"
    // enabled, "-" disabled).
    QStringList picture() const
    {
        QStringList out;
        for (int r = 0; r < page->detectCount; ++r) {
            QString line;
            // Checked is tested first, so a box that is both checked and disabled still reads "x".
            // Rows run down and detections across: "xo" in the first text means detection 0 is in
            // row 0 and detection 1 may go there.
            for (int k = 0; k < page->detectCount; ++k)
                line += box(r, k)->isChecked() ? 'x' : box(r, k)->isEnabled() ? 'o' : '-';
            out << line;
        }
        return out;
    }
    std::unique_ptr<IOWidget> page;
};

}  // namespace

TEST_F(IOPage, TheDefaultRecordPutsEveryDetectionInTheFirstRow)
{
    // All eight entries are zeroed, not just the two in use, so the entries beyond the count say
    // row 0 as well and must do no harm.
    build(2, [](WizardPara& p) { std::fill(std::begin(p.detectRow), std::end(p.detectRow), 0); });
    EXPECT_EQ(picture(), (QStringList{"xx", "--"}));
    EXPECT_EQ(page->detectRow[0], 0);
    EXPECT_EQ(page->detectRow[1], 0);
    // Unchecking detection 1 in row 0 lets it go to row 1.
    box(0, 1)->click();
    // Detection 1 is free and may go to row 0 with detection 0 or to row 1 below it. Detection 0
    // is still placed, so its box in row 1 stays disabled.
    EXPECT_EQ(picture(), (QStringList{"xo", "-o"}));
    box(1, 1)->click();
    EXPECT_EQ(picture(), (QStringList{"x-", "-x"}));
    EXPECT_EQ(page->detectRow[1], 1);
}

TEST_F(IOPage, ACheckForbidsTheBoxesThatWouldBreakTheOrderAndAnUncheckGivesThemBack)
{
    // Five detections: 0 and 1 in row 0, 2 nowhere yet, 3 and 4 in row 4; detection 2 may go to
    // rows 0..4 only.
    build(5, [](WizardPara& p) {
        p.detectRow[2] = ROW_NONE;
        p.detectRow[3] = p.detectRow[4] = 4;
    });
    EXPECT_EQ(picture(), (QStringList{"xxo--", "--o--", "--o--", "--o--", "--oxx"}));
    box(3, 2)->click();
    EXPECT_EQ(page->detectRow[2], 3);
    // Once detection 2 sits in row 3, its other four boxes are disabled. Clicking the same box
    // again has to bring back exactly the first picture.
    EXPECT_EQ(picture(), (QStringList{"xx---", "-----", "-----", "--x--", "---xx"}));
    box(3, 2)->click();
    EXPECT_EQ(page->detectRow[2], ROW_NONE);
    EXPECT_EQ(picture(), (QStringList{"xxo--", "--o--", "--o--", "--o--", "--oxx"}));
}

TEST_F(IOPage, ALowerCountDropsWhatNoLongerFitsAndClampsTheTriggers)
{
    build(5, [](WizardPara& p) {
        // Detections 3 and 4 sit in rows that vanish when the count falls to 3; detections 0 to 2
        // sit in rows 0 and 1 and must stay where they are.
        const int rows[5] = {0, 1, 1, 3, 4};
        for (int k = 0; k < 5; ++k)
            p.detectRow[k] = rows[k];
        const int triggers[8] = {0, 1, 4, 4, 4, 4, 4, 4};
        std::memcpy(p.rowTrigger, triggers, sizeof triggers);
    });
    EXPECT_EQ(page->rows[2]->trigger, 4);
    // The list begins at two detections, so index 1 stands for three.
    page->countCombo->setCurrentIndex(1);  // 3 detections
    EXPECT_EQ(page->detectCount, 3);
    EXPECT_EQ(page->detectRow[0], 0);
    EXPECT_EQ(page->detectRow[1], 1);
    EXPECT_EQ(page->detectRow[2], 1);
    EXPECT_EQ(page->detectRow[3], ROW_NONE);
    EXPECT_EQ(page->detectRow[4], ROW_NONE);
    // Three detections leave the trigger slots 0 to 2, so the stored 4 comes down to 2.
    EXPECT_EQ(page->rows[2]->trigger, 2);
    EXPECT_EQ(page->rows[2]->triggerCombo->count(), 2);  // slots 1 and 2 after row 1's slot 1
    EXPECT_TRUE(page->rows[3]->isHidden());
    EXPECT_EQ(page->rows[3]->trigger, 4) << "hidden rows keep theirs";
    EXPECT_TRUE(box(0, 3)->isHidden());
}

TEST_F(IOPage, ATriggerChoiceRipplesDownTheRows)
{
    build(6);
    // Row 0 triggers on slot 0, so the list of row 1 starts there and index and slot agree. In the
    // rows below, the list starts at the trigger of the row above.
    page->rows[1]->triggerCombo->setCurrentIndex(4);  // slot 4
    EXPECT_EQ(page->rows[1]->trigger, 4);
    // Goes on to row 7 although six detections show only rows 0 to 5, so the hidden rows have to
    // follow as well.
    for (int r = 2; r < 8; ++r) {
        EXPECT_GE(page->rows[r]->trigger, 4) << r;
        EXPECT_EQ(page->rows[r]->firstTrigger, 4) << r;
    }
    // Six detections have slots 0 to 5, and starting at 4 leaves two of them.
    EXPECT_EQ(page->rows[2]->triggerCombo->count(), 2);  // slots 4 and 5
    EXPECT_EQ(page->rows[2]->triggerCombo->itemText(0), page->InputName(4));
}

TEST_F(IOPage, ConfirmWritesTheEditCopyOnlyWithTheLastDetectionAssigned)
{
    build(3);
    box(0, 2)->click();  // the last detection leaves row 0
    // Copied after the click that frees the last detection, so it also shows that working the
    // boxes does not reach the edit copy. The refused Confirm must leave every byte as it is.
    const WizardPara before = *gpWParaBak;
    page->show();
    page->confirmButton->click();
    EXPECT_EQ(dialogseam::answered(), QStringList{Msg(512)});
    EXPECT_EQ(std::memcmp(&before, gpWParaBak, sizeof before), 0);
    EXPECT_TRUE(page->isVisible());

    // Placing the last detection is what lets Confirm succeed. Row 2 is allowed because the order
    // only asks that it is not above detection 1, which sits in row 0.
    box(2, 2)->click();
    page->rows[2]->cutCombo->setCurrentIndex(CUT_SELF_DELAY);
    page->confirmButton->click();
    EXPECT_FALSE(page->isVisible());
    EXPECT_EQ(gpWParaBak->detectCount, 3);
    EXPECT_EQ(gpWParaBak->detectRow[2], 2);
    EXPECT_EQ(gpWParaBak->rowCutMode[2], CUT_SELF_DELAY);
    EXPECT_EQ(gpWParaBak->rowTrigger[2], page->rows[2]->trigger);
    // The edit copy taken before still equals the record in force, so it can serve as the
    // reference: detection 2 moved to row 2 in the edit copy only.
    EXPECT_EQ(std::memcmp(gpWPara->detectRow, before.detectRow, sizeof before.detectRow), 0) << "in force only after a commit";
}

TEST_F(IOPage, ResetClearsTheAssignmentsAndKeepsTriggersAndCutModes)
{
    build(4, [](WizardPara& p) {
        p.rowTrigger[1] = 2;
        p.rowCutMode[1] = CUT_NONE;
        p.detectRow[3] = 1;
    });
    page->resetButton->click();
    // With nothing assigned there is no order to keep, so every box of the block is open.
    EXPECT_EQ(picture(), (QStringList{"oooo", "oooo", "oooo", "oooo"}));
    // Looks at all eight detections, including the four beyond the count, which the picture does
    // not show.
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(page->detectRow[k], ROW_NONE) << k;
    EXPECT_EQ(page->rows[1]->trigger, 2);
    EXPECT_EQ(page->rowCutMode[1], CUT_NONE);
    EXPECT_EQ(page->rows[1]->cutCombo->currentIndex(), CUT_NONE);
}

// Values no page would write (a damaged PARAM.db) never read outside the name tables and never
// show a trigger that is not offered.
TEST_F(IOPage, ADamagedRecordIsShownWithinItsTables)
{
    build(2, [](WizardPara& p) {
        // Each bad value has its own expected repair: a count of 40 becomes 8, name indexes 99 and
        // -7 fall back to name 0, cut mode 12 becomes CUT_ALL_DELAY, and row 77 becomes
        // unassigned.
        p.detectCount = 40;
        p.inputNameIndex[0] = 99;
        p.outputNameIndex[0] = -7;
        p.rowTrigger[0] = 5;
        p.rowTrigger[1] = 1;  // below the trigger of row 0
        p.rowTrigger[2] = -3;
        p.rowCutMode[2] = 12;
        p.detectRow[0] = 3;
        p.detectRow[1] = 1;  // above detection 0: breaks the order
        p.detectRow[5] = 77;
    });
    EXPECT_EQ(page->detectCount, 8);
    EXPECT_EQ(page->InputName(0), QString::fromUtf8(gInName[0][LANG_EN]));
    EXPECT_EQ(page->OutputName(0), QString::fromUtf8(gOutName[0][LANG_EN]));
    EXPECT_EQ(page->rowCutMode[2], CUT_ALL_DELAY);
    EXPECT_EQ(page->detectRow[5], ROW_NONE);
    for (int r = 0; r < 8; ++r) {
        IOCheckComBO* row = page->rows[r];
        EXPECT_GE(row->trigger, row->firstTrigger) << r;
        // The list holds only the slots from firstTrigger on, so the index is the distance from
        // it: trigger 6 in a list starting at 5 is item 1. A trigger outside the list would break
        // this equality.
        EXPECT_EQ(row->triggerCombo->currentIndex(), row->trigger - row->firstTrigger) << r;
        if (r > 0) {
            EXPECT_GE(row->trigger, page->rows[r - 1]->trigger) << r;
        }
    }
    // The page holds what its boxes show.
    for (int k = 0; k < 8; ++k) {
        if (page->detectRow[k] != ROW_NONE) {
            EXPECT_TRUE(box(page->detectRow[k], k)->isChecked()) << k;
        }
    }
    // The record puts detection 1 above detection 0, which the order forbids. The test leaves open
    // how that is settled: either one is dropped, or both are kept in a permitted order.
    EXPECT_TRUE(page->detectRow[0] == ROW_NONE || page->detectRow[1] == ROW_NONE ||
                page->detectRow[1] >= page->detectRow[0]);
}

// ---- IO names

TEST_F(IOPage, AChosenNameShowsOnThePageAtOnceAndReachesTheRecordWithTheCommitOnly)
{
    IOWidget& p = build(3);
    CustomIONameWidget names(gpWin);
    // The page and the screen are set before init(), which fills the labels and lists.
    names.ioWidget = &p;
    names.paraWidget = screen();
    names.init();
    EXPECT_EQ(names.inputCombo[0]->currentIndex(), 0);
    EXPECT_EQ(names.inputLabel[0]->text(), "Input 1");
    EXPECT_EQ(names.outputLabel[2]->text(), "Output 4");
    // Kept to show that accepting the dialog does not change gaName.
    const QString lamps = gaName[0];
    names.inputCombo[0]->setCurrentIndex(1);  // "clo door"
    names.outputCombo[0]->setCurrentIndex(13);
    // Accepting does three things checked below: it renames the texts on the page, writes the
    // chosen indexes to the edit copy and leaves the settings screen showing. The record in force
    // still has index 0.
    names.accept();
    EXPECT_EQ(p.rows[0]->triggerCombo->itemText(0), "clo door");
    EXPECT_EQ(box(0, 2)->text(), QString::fromUtf8(gOutName[13][LANG_EN])) << "the last detection drives output slot 0";
    EXPECT_EQ(gpWParaBak->inputNameIndex[0], 1);
    EXPECT_EQ(gpWPara->inputNameIndex[0], 0);
    EXPECT_EQ(gaName[0], lamps);
    EXPECT_TRUE(screen()->isVisible());

    // Reopened: the last confirmed choice, whatever the screen did since.
    screen()->hide();
    // Shown again without another init(), so the choice has to come from what was accepted.
    names.show();
    EXPECT_EQ(names.inputCombo[0]->currentIndex(), 1);
}

TEST_F(IOPage, TraditionalChineseAndBadStoredIndexesStillGiveNames)
{
    IOWidget& p = build(2);
    // Written straight into the page after it was built, so the repair made while loading a record
    // cannot help; the dialog has to deal with them itself.
    p.inputNameIndex[3] = 16;
    p.outputNameIndex[4] = -1;
    // Set before the dialog is built, so its texts are made in this language.
    gLan = LANG_ZH_TW;
    CustomIONameWidget names(gpWin);
    names.ioWidget = &p;
    names.init();
    EXPECT_EQ(names.inputLabel[0]->text(), QString::fromUtf8("輸入 1"));
    EXPECT_EQ(names.inputCombo[3]->currentIndex(), 0);
    EXPECT_EQ(names.outputCombo[4]->currentIndex(), 0);
    // Accepting stores what the lists show, so the bad indexes reach the edit copy as 0. No
    // paraWidget was set for this dialog.
    names.accept();
    EXPECT_EQ(gpWParaBak->inputNameIndex[3], 0);
    EXPECT_EQ(gpWParaBak->outputNameIndex[4], 0);
}

// ---- Opening from the settings screen

TEST_F(IOPage, CustomIOAndIONameOpenFromTheInputOutputPage)
{
    gpWPara->sysFun = SYSFUN_MULTI_DET;
    gpWPara->sysFunSetting = SYSFUN_MULTI_DET;
    open();
    // The access level is raised before the IO page is opened, as the two buttons are expected to
    // be usable there.
    gpWin->accessLevel = ACCESS_ADVANCED;
    screen()->SlotToIO();
    screen()->sysFunCombo->setCurrentIndex(SYSFUN_MULTI_DET);
    ASSERT_TRUE(screen()->customIOButton->isVisible());
    ASSERT_TRUE(screen()->ioNameButton->isVisible() && screen()->ioNameButton->isEnabled());
    ASSERT_TRUE(screen()->ioWidget);
    kit::click(screen()->customIOButton);
    EXPECT_TRUE(screen()->ioWidget->isVisible());
    // The page is closed again before the second button is tried, so the two ways in are tested
    // apart.
    screen()->ioWidget->hide();

    kit::click(screen()->ioNameButton);
    // Read only after the click and checked for null before use.
    CustomIONameWidget* names = gpWin->customIONameWidget;
    ASSERT_TRUE(names);
    EXPECT_FALSE(screen()->isVisible());
    EXPECT_TRUE(names->isVisible());
    // The dialog must work on the very page the screen owns, or a chosen name would not show up
    // there.
    EXPECT_EQ(names->ioWidget, screen()->ioWidget);
    kit::click(names->confirmButton);
    EXPECT_FALSE(names->isVisible());
    EXPECT_TRUE(screen()->isVisible());
    // Confirming leads back to the page the dialog was opened from.
    EXPECT_EQ(screen()->page, PAGE_IO);
}

// ---- Pictures at both layouts

TEST_F(IOPage, Pictures)
{
    // Comes before anything is changed, so a skipped run leaves screen size and language alone.
    KIT_SHOTS_OR_SKIP();
    const int savedW = gShowW, savedH = gShowH;
    for (QSize size : {QSize(1024, 768), QSize(1920, 1080)}) {
        for (int lan : {LANG_ZH_CN, LANG_EN}) {
            // Size and language are set before the widgets are built. The fixture's own screen was
            // made for another size, so a new one is built for each picture.
            kit::setScreen(size.width(), size.height());
            kit::ensurePads();
            gLan = lan;
            const QString tag = QStringLiteral("%1-%2").arg(kit::layoutName(), lan == LANG_EN ? "en" : "zh");
            gpWPara->sysFun = SYSFUN_MULTI_DET;
            *gpWParaBak = *gpWPara;
            auto settingsScreen = std::make_unique<WizardParaWidget>(gpWin);
            build(5, [](WizardPara& p) {
                const int rows[5] = {0, 0, 1, 2, 2};
                for (int k = 0; k < 5; ++k)
                    p.detectRow[k] = rows[k];
                const int triggers[8] = {0, 1, 2, 3, 4, 4, 4, 4};
                std::memcpy(p.rowTrigger, triggers, sizeof triggers);
                p.rowCutMode[1] = CUT_SELF;
                p.rowCutMode[2] = CUT_SELF_DELAY;
            });
            // build() is used here for the records it fills. Its page belongs to the fixture's
            // screen, so it is replaced by one made on the new screen.
            page.reset();
            page = std::make_unique<IOWidget>(settingsScreen.get());
            settingsScreen->show();
            page->show();
            // The page over the settings screen, as the operator sees it.
            QImage shot(gShowW, gShowH, QImage::Format_RGB32);
            shot.fill(QColor(0x10, 0x14, 0x18));
            {
                QPainter p(&shot);
                p.drawPixmap(settingsScreen->geometry().topLeft(), settingsScreen->grab());
                // A child's position is relative to its parent, so the screen's position is added;
                // a page that is a window of its own already has a position on the display.
                const QPoint at = page->parentWidget() == settingsScreen.get()
                                      ? settingsScreen->geometry().topLeft() + page->geometry().topLeft()
                                      : page->geometry().topLeft();
                p.drawPixmap(at, page->grab());
            }
            QDir().mkpath(kit::shotsDir());
            EXPECT_TRUE(shot.save(QDir(kit::shotsDir()).filePath("io-page-" + tag + ".png")));

            CustomIONameWidget names(gpWin);
            names.ioWidget = page.get();
            names.init();
            names.inputCombo[1]->setCurrentIndex(1);
            names.show();
            // Centred on a main window of this screen's size.
            names.move((gShowW - names.width()) / 2, (gShowH - names.height()) / 2);
            settingstest::ShotOnScreen(&names, "io-names-" + tag);
            names.hide();
            // The page goes before the screen it was built on, which is destroyed at the end of
            // this round. If the screen owned it as a child, the other order would delete it
            // twice.
            page.reset();
            settingsScreen->hide();
        }
    }
    // The tests that follow share this size and the pads, so both are put back.
    kit::setScreen(savedW, savedH);
    kit::ensurePads();
}
