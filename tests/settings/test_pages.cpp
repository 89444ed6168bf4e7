// The pages of the settings screen: which controls each page shows in each state, the page
// buttons with the maintenance check, hiding and showing, and the multiple-detection layout.
#include "tests/settings/settingsfixture.h"

#include "core/messagetable.h"
#include "support/imagegeometry.h"
#include "widgets/colorbutton.h"
#include "widgets/edit.h"
#include "widgets/passwordbox.h"

#include <QDir>
#include <QLabel>

using namespace settings;
using settingstest::SettingsTest;
using kit::WhenShown;

namespace {

// Checks which controls are visible after the parameters in force, the current page or the chosen
// function change. Most tests write gpWPara first, open the screen so that it loads those values,
// then set `page` and call DoChangePage, which applies the visibility rules. That direct route
// bypasses the page buttons and their maintenance check, which has a test of its own that depends
// on gpWin->accessLevel. Tests of what is decided at construction build a local WizardParaWidget
// instead of using the fixture's screen.
class Pages : public SettingsTest {
protected:
    // Shows `p` with the factory view, the link switch and "Display all the parameters" as given.
    void showPage(int p, bool factory, bool link, bool detail)
    {
        // The values must be in place before the reopening below, because opening is what loads
        // them into the screen.
        gpWPara->factoryParam = factory;
        gpWPara->cntNet = link;
        gpWPara->displayDetail = detail;
        close();
        open();
        screen()->page = p;
        screen()->DoChangePage();
    }
    // Names are those of the control table, with an index for arrays, as in "outputStateCombo[0]".
    bool shown(const QString& name) { return control(name)->isVisibleTo(screen()); }
};

}  // namespace

TEST_F(Pages, EachPageShowsItsControlsByTheStateOfTheScreen)
{
    // The lists name the controls that tell one state from another, not all of a page. For
    // example, sharpBox is hidden on the camera page in the plain view and visible in the factory
    // view, while directionRecogCheck stays hidden in both.
    struct Case {
        int page;
        bool factory, link, detail;
        QStringList visible, hidden;
    } cases[] = {
        {PAGE_SYSTEM, false, false, false,
         {"group1ProdDelayBox", "group2MoldDelayBox", "redetectBox", "filterSizeBox", "areaBox", "languageCombo",
          "shutDownButton", "resetCountButton", "pswUsedCheck", "motionCorrectCheck"},
         {"exposeBox", "templateAutoUpdateCheck"}},
        {PAGE_SYSTEM, false, false, true, {"redetectBox"}, {"filterSizeBox", "areaBox"}},
        {PAGE_CAMERA, false, false, false,
         {"showModeButton", "switchCameraButton", "restoreCameraButton", "autoExposeButton", "exposeBox", "gainBox",
          "reorderButton"},
         {"sharpBox", "contrastBox", "gammaBox", "speedBox", "hMirrorCheck", "autoShadingCheck", "directionRecogCheck",
          "distMeasureCheck"}},
        {PAGE_CAMERA, true, false, false,
         {"sharpBox", "speedBox", "hMirrorCheck", "vMirrorCheck", "externalTriggerCheck", "distMeasureCheck"},
         {"directionRecogCheck"}},
        {PAGE_NETWORK, false, false, false, {"cntNetCheck", "ipEdit", "maskEdit", "gatewayEdit", "cardCombo"},
         {"hostNameEdit", "fpsCombo", "videoTypeCombo", "useCardCheck", "testConnectionButton", "otherNetButton",
          "serialPortCombo"}},
        {PAGE_NETWORK, true, true, false,
         {"hostNameEdit", "fpsCombo", "videoTypeCombo", "useCardCheck", "testConnectionButton", "otherNetButton",
          "serialPortCombo"},
         {}},
        {PAGE_IO, false, false, false,
         {"inputTimeoutBox", "skipCountBox", "input4SyncCombo", "output4SyncCombo", "sysFunCombo", "okNgPulseCheck",
          "cutClampOnMoldAlarmCheck"},
         {"outputStateCombo[0]", "moldCombo", "customIOButton", "ioNameButton"}},
        {PAGE_IO, true, false, false, {"outputStateCombo[0]", "outputStateCombo[3]"}, {}},
        {PAGE_ADVANCED, false, false, false,
         {"tempNumberBox", "screenOffBox", "groupCombo", "groupNameEdit", "newPasswordEdit", "factoryParamCheck",
          "templateAutoUpdateCheck", "saveTestImagesCheck", "recordButton", "calibrateButton"},
         {"separateSignalCheck"}},
        {PAGE_RECORD, false, false, false, {"recordList", "recordTable"}, {"recordButton"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "page " << c.page << (c.factory ? " factory" : "") << (c.link ? " link" : "")
                                        << (c.detail ? " detail" : ""));
        // The screen is reopened for each case, so it loads the case's own switches.
        showPage(c.page, c.factory, c.link, c.detail);
        for (const QString& name : c.visible)
            EXPECT_TRUE(shown(name)) << name.toStdString();
        for (const QString& name : c.hidden)
            EXPECT_FALSE(shown(name)) << name.toStdString();
        // Nothing of another page, and the six page buttons everywhere.
        for (const ControlRow& r : settings::ControlTable()) {
            // A row may have no widget on this screen and is then skipped. Page -1 marks the
            // controls that stay visible on every page.
            if (QWidget* w = screen()->Control(r)) {
                if (r.page == -1)
                    EXPECT_TRUE(w->isVisibleTo(screen())) << r.name.toStdString();
                else if (r.page != c.page)
                    EXPECT_FALSE(w->isVisibleTo(screen())) << r.name.toStdString();
            }
        }
    }
    // The offset box is a larger screen's only.
    EXPECT_EQ(screen()->offsetBox->isVisibleTo(screen()), gShowW > 1024 && screen()->page == PAGE_ADVANCED);
}

TEST_F(Pages, TheFunctionChosenShowsTheMouldChoiceOrTheMultipleDetectionButtons)
{
    showPage(PAGE_IO, false, false, false);
    struct Case {
        int function;
        bool mould, multi;
    } cases[] = {{SYSFUN_STANDARD, false, false}, {SYSFUN_TWO_COLOR, true, false}, {SYSFUN_TURNTABLE, true, false},
                 {SYSFUN_AUTO_PARTS, false, false}, {SYSFUN_MULTI_DET, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.function);
        // The function constant is used as the combo index, so the entries must stay in the order
        // of the SYSFUN_ values. The change takes effect at once, before any page change.
        screen()->sysFunCombo->setCurrentIndex(c.function);
        EXPECT_EQ(shown("moldCombo"), c.mould);
        EXPECT_EQ(shown("customIOButton"), c.multi);
        EXPECT_EQ(shown("ioNameButton"), c.multi);
        screen()->DoChangePage();  // the page applies the same rule
        EXPECT_EQ(shown("moldCombo"), c.mould);
        EXPECT_EQ(shown("customIOButton"), c.multi);
    }
    screen()->page = PAGE_SYSTEM;
    screen()->DoChangePage();
    // The combo still stands on multiple detection, so this is a real change; away from its page
    // it must not bring up the mould choice.
    screen()->sysFunCombo->setCurrentIndex(SYSFUN_TWO_COLOR);
    EXPECT_FALSE(shown("moldCombo")) << "only on the input/output page";
}

TEST_F(Pages, PageButtonsAskForTheMaintenanceCodeAndARefusalChangesNothing)
{
    gpWPara->isPswUsed = 1;
    open();
    // Set after opening, so that the clicks below start from the unlogged level.
    gpWin->accessLevel = ACCESS_UNLOGGED;
    // The page already shown asks nothing.
    {
        // While it lives, this helper counts the prompts and refuses each one, so that a prompt
        // cannot leave the test waiting. The system and camera pages ask for no code, hence a
        // count of 0 after three clicks.
        WhenShown prompt(gpPasswordBox, [] { gpPasswordBox->reject(); });
        screen()->systemPageButton->click();
        screen()->cameraPageButton->click();
        screen()->cameraPageButton->click();
        EXPECT_EQ(prompt.shown, 0);
        EXPECT_EQ(screen()->page, PAGE_CAMERA);
    }
    for (ColorButton* button : {screen()->networkPageButton, screen()->ioPageButton, screen()->advancedPageButton}) {
        SCOPED_TRACE(button->text().toStdString());
        // A new helper for each button starts its count at 0, so one prompt per button is checked
        // separately.
        WhenShown prompt(gpPasswordBox, [] { gpPasswordBox->reject(); });
        button->click();
        EXPECT_EQ(prompt.shown, 1);
        EXPECT_EQ(screen()->page, PAGE_CAMERA);
    }
    // At the maintenance level the pages open at once.
    gpWin->accessLevel = ACCESS_ADVANCED;
    // The refusing helper stays armed: a prompt would be counted, and its refusal would keep the
    // page from changing.
    WhenShown prompt(gpPasswordBox, [] { gpPasswordBox->reject(); });
    screen()->ioPageButton->click();
    EXPECT_EQ(screen()->page, PAGE_IO);
    screen()->advancedPageButton->click();
    // The record page is reached from the advanced page, and this step asks for no code either.
    screen()->recordButton->click();
    EXPECT_EQ(screen()->page, PAGE_RECORD);
    EXPECT_EQ(prompt.shown, 0);
}

TEST_F(Pages, TheScreenReopensOnTheSystemPageUnlessItKeepsItsPage)
{
    open();
    screen()->page = PAGE_IO;
    screen()->DoChangePage();
    close();
    // The page goes back when the screen is hidden, not when it is next shown, so this is checked
    // before reopening.
    EXPECT_EQ(screen()->page, PAGE_SYSTEM);
    open();
    EXPECT_TRUE(screen()->systemPageButton->isVisible());
    EXPECT_TRUE(screen()->languageCombo->isVisible());

    screen()->page = PAGE_ADVANCED;
    screen()->DoChangePage();
    screen()->keepPage = true;  // hidden for the hardware configuration viewer
    close();
    // The flag serves one hiding only: it keeps the advanced page this time and is cleared, so a
    // later close returns to the system page unless it is set again.
    EXPECT_FALSE(screen()->keepPage);
    open();
    EXPECT_EQ(screen()->page, PAGE_ADVANCED);
    EXPECT_TRUE(screen()->tempNumberBox->isVisible());
}

TEST_F(Pages, DisplayingAllParametersHidesTheCommonFilterAtTheNextPageChange)
{
    gpWPara->factoryParam = 1;
    gpWPara->displayDetail = 0;
    open();
    EXPECT_TRUE(shown("filterSizeBox"));
    screen()->cameraPageButton->click();
    // Pressed while the camera page is up, so the return to the system page is the change that
    // applies it to the filter and area boxes.
    screen()->displayDetailCheck->click();
    screen()->systemPageButton->click();
    EXPECT_FALSE(shown("filterSizeBox"));
    EXPECT_FALSE(shown("areaBox"));
}

TEST_F(Pages, MultipleDetectionPutsTheRedetectionRightBelowTheLastDelay)
{
    gpWPara->sysFun = gpWPara->sysFunSetting = SYSFUN_MULTI_DET;
    // The smallest count needs no extra delay box, 5 needs three and 8 uses all six.
    for (int count : {2, 5, 8}) {
        SCOPED_TRACE(count);
        gpWPara->detectCount = count;
        // The fixture's own screen was built under another function, so each count gets a new one
        // after gpWPara is set.
        WizardParaWidget s(gpWin);  // the function in force decides the labels when the screen is built
        *gpWParaBak = *gpWPara;
        s.show();
        EXPECT_EQ(s.group1ProdDelayBox->titleLabel->text(), gaLanStr[508][gLan]);
        // The title takes its ordinal from the table at 476 plus the count: entry 481 for five
        // detections.
        EXPECT_EQ(s.redetectBox->titleLabel->text(), gaLanStr[511][gLan].arg(gaLanStr[476 + count][gLan]));
        EXPECT_FALSE(s.group2ProdDelayBox->isVisibleTo(&s));
        // The delays shown: "1st DLY", "2nd DLY", then the extra ones up to the count.
        QList<QWidget*> delays{s.group1ProdDelayBox, s.group1MoldDelayBox};
        for (int k = 0; k < 6; ++k) {
            // The first two delays have boxes of their own, so extra box k belongs to detection k
            // + 3. With a count of 5, boxes 0 to 2 show.
            EXPECT_EQ(s.multiDelayBox[k]->isVisibleTo(&s), k + 2 < count) << k;
            if (k + 2 < count)
                delays << s.multiDelayBox[k];
        }
        // The lowest edge is taken over all the shown delays, so the check does not assume that
        // the last one in the list sits lowest.
        int last = 0;
        for (QWidget* d : delays)
            last = qMax(last, d->geometry().bottom());
        // The allowed gap is two rows, 70 pixels in the small layout and 106 in the large one.
        const int pitch = s.small() ? 35 : 53;
        EXPECT_GT(s.redetectBox->y(), last);
        EXPECT_LE(s.redetectBox->y() - last, 2 * pitch) << "directly below, with its title between";
        EXPECT_GT(s.filterSizeBox->y(), s.redetectBox->geometry().bottom());
        EXPECT_GT(s.areaBox->y(), s.filterSizeBox->geometry().bottom());
        // Nine output-state combos, as many shown in the factory view as there are detections.
        ASSERT_TRUE(s.outputStateCombo[8]);
        // The factory view is switched on in the screen itself before the page change, which then
        // shows one output combo per detection: 0 to 4 for a count of 5.
        s.factoryParamCheck->setValue(1);
        s.page = PAGE_IO;
        s.DoChangePage();
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ(s.outputStateCombo[i]->isVisibleTo(&s), i < count) << i;
        s.hide();
    }
    EXPECT_FALSE(screen()->outputStateCombo[4]) << "outside the multiple-detection function only four are made";
}

TEST_F(Pages, TheGroupFolderIsMadeWhenMissing)
{
    // Removing the folder first means that only the constructor below can have made it. A new
    // folder holds no groups, so the combo is empty.
    QDir("paraGroup").removeRecursively();
    WizardParaWidget s(gpWin);
    EXPECT_TRUE(QDir("paraGroup").exists());
    EXPECT_EQ(s.groupCombo->count(), 0);
}
