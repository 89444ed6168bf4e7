// The control table drives the screen: every control shows its field of the edit copy when the
// screen opens, out-of-range values are shown clamped, and every action is either connected or
// visibly disabled.
#include "tests/settings/settingsfixture.h"

#include "core/messagetable.h"
#include "platform/commandrunner.h"
#include "widgets/colorbutton.h"
#include "widgets/dialogseam.h"
#include "widgets/edit.h"

#include <QLabel>

using namespace settings;
using settingstest::SettingsTest;

namespace {

// A value for the row's field that the control can show as it is, different for each seed.
int ValueFor(const ControlRow& row, QWidget* control, int seed)
{
    // Every result is in the field's own terms, so callers can hand it to SetFieldValue and
    // compare it with ControlValue. A number box with range 1..100 and seed 5 gives 1 + (38 % 100)
    // = 39. The modulus is the size of the range, so the result stays within min..max for the
    // non-negative seeds used here.
    switch (row.kind) {
    case Kind::NumberBox: return row.min + (seed * 7 + 3) % (row.max - row.min + 1);
    // The offset is what separates the control's value from the field's. With an offset of 1, an
    // unticked box stands for -1 and a ticked one for 0, so seeds 4 and 5 give -1 and 0.
    case Kind::CheckBox: return (seed % 2) - row.offset;
    case Kind::Combo: {
        const int count = static_cast<ComboBox*>(control)->count();
        // An empty list gives 0, which also keeps the modulus from dividing by zero. With five
        // items and no offset, seed 7 picks item 2. The count is read at the call, so storing and
        // checking agree only while the list keeps its length.
        return count > 0 ? (seed % count) - row.offset : 0;
    }
    default: return 0;
    }
}

// Inside the tests this class name hides the function of the same name, which is why they call
// settings::ControlTable() with its namespace.
class ControlTable : public SettingsTest {};

}  // namespace

TEST_F(ControlTable, EveryControlShowsItsFieldOfTheEditCopy)
{
    const auto& table = settings::ControlTable();
    int checked = 0;
    // Two passes with different values, so a control that is not loaded cannot pass by chance.
    for (int pass = 0; pass < 2; ++pass) {
        // The values are set while the screen is closed, and opening then has to load them. They
        // go through the edit copy because SetFieldValue writes there, and the whole record is
        // then put in force.
        close();
        *gpWParaBak = *gpWPara;
        for (std::size_t i = 0; i < table.size(); ++i) {
            const ControlRow& r = table[i];
            QWidget* c = screen()->Control(r);
            // A layout may lack a control, in which case Control() gives null. The language row is
            // not overwritten; the second loop only compares it with its current setting.
            if (!c || r.source == Source::None || r.source == Source::Language)
                continue;
            // Adding the pass to the row number gives each row a neighbouring seed the second
            // time. Row 10 with range 1..100 is stored as 74 in the first pass and as 81 in the
            // second.
            SetFieldValue(r, 0, ValueFor(r, c, int(i) + pass));
        }
        *gpWPara = *gpWParaBak;  // what the screen opens with
        open();
        for (std::size_t i = 0; i < table.size(); ++i) {
            const ControlRow& r = table[i];
            QWidget* c = screen()->Control(r);
            if (!c || r.source == Source::None)
                continue;
            SCOPED_TRACE(r.name.toStdString());
            // This alone would also hold if loading had altered the field and the control alike,
            // so the next check compares the field with the value stored before opening.
            EXPECT_EQ(ControlValue(r, *screen()), FieldValue(r, 0));
            if (r.source != Source::Language)
                EXPECT_EQ(FieldValue(r, 0), ValueFor(r, c, int(i) + pass)) << "loading changed an in-range value";
            ++checked;
        }
    }
    // The count runs over both passes, so more than 180 checks are needed. Without it the test
    // would pass even if Control() found nothing and each row were skipped.
    EXPECT_GT(checked, 2 * 90) << "the table covers the screen's fields";
}

TEST_F(ControlTable, ReadingBackStoresWhatEveryControlShows)
{
    open();
    // Taken before any control is touched, because ReadBackControls overwrites the edit copy and
    // the loaded values are needed for the comparison at the end.
    const WizardPara loaded = *gpWParaBak;
    const auto& table = settings::ControlTable();
    for (std::size_t i = 0; i < table.size(); ++i) {
        const ControlRow& r = table[i];
        QWidget* c = screen()->Control(r);
        // Rows kept per camera are left out here and in the checking loop below; both loops must
        // skip the same rows, or a field would be compared with a value never set.
        if (c && r.source == Source::EditCopy && !r.perCamera)
            SetControlValue(r, *screen(), ValueFor(r, c, int(i) + 5));
    }
    ReadBackControls(*screen());
    int changed = 0;
    for (std::size_t i = 0; i < table.size(); ++i) {
        const ControlRow& r = table[i];
        QWidget* c = screen()->Control(r);
        if (!c || r.source != Source::EditCopy || r.perCamera)
            continue;
        SCOPED_TRACE(r.name.toStdString());
        EXPECT_EQ(FieldValue(r, 0), ValueFor(r, c, int(i) + 5));
        // The field accessor returns a pointer into the record it is given. It gets a scratch
        // copy, so the loaded record can stay const.
        WizardPara copy = loaded;
        changed += *r.field(copy, 0) != FieldValue(r, 0);
    }
    // Some controls may be given the value they already had, a check box above all, so only a
    // minimum number of changes is asked for. It shows that the equal values above came from
    // reading back and not from loading.
    EXPECT_GT(changed, 30) << "the values read back differ from those loaded";
    // Compares the raw field with the box's own value, without the table's offset, so a wrong
    // offset used in both directions would still be noticed.
    EXPECT_EQ(gpWParaBak->motionCorrect == MOTION_CORRECT_ON, screen()->motionCorrectCheck->value() == 1);
}

TEST_F(ControlTable, OutOfRangeValuesAreShownClamped)
{
    // The three numbers are in the field's terms. Storing 250 for exposeBox shows 100 and leaves
    // 100 in the edit copy, while storing 10 for screenOffBox shows 30 and leaves 10.
    struct Case {
        const char* control;
        int stored;
        int shown;
        int storedAfter;  // in the edit copy once the screen is open
    } cases[] = {
        // The image boxes of camera 1 store what they show (and apply it).
        {"exposeBox", 0, 1, 1},
        {"exposeBox", 250, 100, 100},
        {"gainBox", 80, 64, 64},
        {"contrastBox", 0, 1, 1},
        {"gammaBox", 300, 250, 250},
        // The others show the clamped value and leave the field to the commit.
        {"screenOffBox", 0, 0, 0},  // 0 = never, below the range's 30
        {"screenOffBox", 10, 30, 10},
        {"screenOffBox", 12000, 9999, 12000},
        {"filterSizeBox", 0, 1, 0},
        {"redetectBox", 11, 10, 11},
        {"okRecordBox", 10000, 500, 10000},
        {"offsetBox", 0, 1, 0},
        {"motionCorrectCheck", MOTION_CORRECT_ON, 0, MOTION_CORRECT_ON},  // ticked
        {"motionCorrectCheck", MOTION_CORRECT_OFF, -1, MOTION_CORRECT_OFF},
        {"sysFunCombo", 7, 4, 7},  // never "no item", which a commit would store as -1
        {"serialPortCombo", -3, 0, -3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.control << " stored " << c.stored);
        const ControlRow& r = row(c.control);
        if (!screen()->Control(r))
            continue;  // the offset box exists on larger screens only
        // The record in force keeps the values of the earlier cases; a case replaces only its own
        // field. Closing first makes open() load the new value.
        close();
        *gpWParaBak = *gpWPara;
        SetFieldValue(r, 0, c.stored);
        *gpWPara = *gpWParaBak;
        open();
        EXPECT_EQ(ControlValue(r, *screen()), c.shown);
        EXPECT_EQ(FieldValue(r, 0), c.storedAfter);
    }
    // Every number box: one below its range shows the minimum, one above the maximum.
    for (const ControlRow& r : settings::ControlTable()) {
        // Per-camera boxes are included here. Only the shown value is checked in this loop,
        // because the image boxes write the clamped value back and the others do not.
        if (r.kind != Kind::NumberBox || !screen()->Control(r) || r.source != Source::EditCopy)
            continue;
        SCOPED_TRACE(r.name.toStdString());
        for (int side : {-1, 1}) {
            close();
            *gpWParaBak = *gpWPara;
            // One step outside the range on either side: a box for 1..100 is given 0 and then 101,
            // and has to show 1 and 100.
            SetFieldValue(r, 0, side < 0 ? r.min - 1 : r.max + 1);
            *gpWPara = *gpWParaBak;
            open();
            EXPECT_EQ(ControlValue(r, *screen()), side < 0 ? r.min : r.max);
        }
    }
}

TEST_F(ControlTable, DelaysShowTenthsOfASecondAndTheTimeoutWholeSeconds)
{
    // Both fields hold the same 25, so the different texts can come only from the way each box
    // scales its value: 25 tenths read as 2.5, 25 seconds as 25.
    gpWPara->detectDelay[0][0] = 25;
    gpWPara->inputTimeout = 25;
    open();
    EXPECT_EQ(screen()->group1ProdDelayBox->edit->text(), "2.5");
    EXPECT_EQ(screen()->group1ProdDelayBox->edit->unitLabel->text(), gaLanStr[540][gLan]);
    EXPECT_EQ(screen()->inputTimeoutBox->edit->text(), "25");
}

TEST_F(ControlTable, PasswordAndGroupNameEditsStartEmptyAtEveryShowing)
{
    open();
    // The texts are typed during one showing and have to be gone in the next, so that a password
    // left half entered does not wait for the next user.
    screen()->newPasswordEdit->setText("1234");
    screen()->confirmPasswordEdit->setText("1234");
    close();
    open();
    EXPECT_TRUE(screen()->newPasswordEdit->text().isEmpty());
    EXPECT_TRUE(screen()->confirmPasswordEdit->text().isEmpty());
    EXPECT_EQ(screen()->newPasswordEdit->echoMode(), QLineEdit::Password);
    EXPECT_EQ(screen()->confirmPasswordEdit->echoMode(), QLineEdit::Password);
}

TEST_F(ControlTable, TheGroupInForceIsShownAndAGroupBeyondTheListIsNone)
{
    // The list is built from the folders, so they must exist before ParaGroupUpdateList is called.
    // Together they give indexes 0 to 2.
    for (const char* g : {"default", "mouldA", "mouldB"})
        QDir().mkpath(QStringLiteral("paraGroup/%1").arg(g));
    screen()->ParaGroupUpdateList();
    struct Case {
        int index;
        int shown;
        const char* name;
    } cases[] = {{0, 0, ""}, {2, 2, "mouldB"}, {3, -1, ""}, {-1, -1, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        gpWPara->paraGroupIndex = c.index;
        close();
        open();
        EXPECT_EQ(screen()->groupCombo->currentIndex(), c.shown);
        EXPECT_EQ(screen()->groupNameEdit->text(), c.name);
    }
    EXPECT_EQ(screen()->groupCombo->itemText(1), "mouldA");
    EXPECT_EQ(screen()->groupCombo->itemData(1).toInt(), 1);
}

TEST_F(ControlTable, EveryActionIsConnectedOrVisiblyDisabled)
{
    open();
    screen()->DoChangePage();
    for (const ControlRow& r : settings::ControlTable()) {
        QWidget* c = screen()->Control(r);
        if (!c)
            continue;
        SCOPED_TRACE(r.name.toStdString());
        if (r.kind == Kind::Button)
            EXPECT_TRUE(r.pending || !r.connections.empty()) << "a button that does nothing";
        // A row without a needs function has no condition. A pending action has to be disabled
        // even if its condition holds.
        const bool available = !r.pending && (!r.needs || r.needs());
        EXPECT_EQ(c->isEnabled(), available && c != screen()->fpsCombo);
    }
    EXPECT_FALSE(screen()->fpsCombo->isEnabled()) << "the transfer rate is shown, never changed";
}

TEST_F(ControlTable, BuildingAndShowingInAnotherLanguageRunsAndAsksNothing)
{
    // The runner is handed over to setRunner, so a plain pointer is kept for reading the recorded
    // lines. It is valid only until the previous runner is put back, which is why that comes last.
    auto recorder = std::make_unique<platform::MemoryRunner>();
    platform::MemoryRunner* commands = recorder.get();
    auto previous = platform::setRunner(std::move(recorder));
    // Dialogs answered earlier may still be in the list, so the test compares its size before and
    // after instead of expecting it to be empty.
    const int asked = dialogseam::answered().size();
    gLan = LANG_EN;
    {
        // The inner block ends the widget's life before the checks, so a command run or a question
        // asked while hiding or destroying it is counted too.
        WizardParaWidget english(gpWin);
        *gpWParaBak = *gpWPara;
        english.show();
        EXPECT_EQ(english.languageCombo->currentIndex(), LANG_EN);
        EXPECT_EQ(english.systemPageButton->text(), gaLanStr[267][LANG_EN]);
        english.hide();
    }
    EXPECT_TRUE(commands->lines.isEmpty()) << commands->lines.join('\n').toStdString();
    EXPECT_EQ(dialogseam::answered().size(), asked);
    platform::setRunner(std::move(previous));
}
