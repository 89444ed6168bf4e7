// The kit's operations as the screens of the other subsystems call them; a drift in a signature
// fails the build here first.
#include "tests/widgets/kitfixture.h"

#include "core/messagetable.h"
#include "widgets/colorbutton.h"
#include "widgets/edit.h"
#include "widgets/numberinput.h"
#include "widgets/slider.h"
#include "widgets/warnbox.h"

#include <gtest/gtest.h>

#include <type_traits>

// Pins down the calls that other screens make on the widget kit, partly at compile time and partly
// by running them. The assertions fix constructor argument lists and base classes, so a changed
// signature stops the build. The test then makes the same kinds of call on real widgets and checks
// the few results that callers rely on, such as values read back after being set.
static_assert(std::is_constructible_v<Edit, int, QWidget*, int>);
static_assert(std::is_constructible_v<EditBox, int, int, QWidget*, const QString&, QString, int, int>);
static_assert(std::is_constructible_v<EditIP, const QString&, QWidget*>);
static_assert(std::is_constructible_v<EditDateTime, const QString&, QWidget*>);
static_assert(std::is_constructible_v<CheckBox, QWidget*, const QString&>);
static_assert(std::is_constructible_v<ColorButton, const QString&, QWidget*, int>);
static_assert(std::is_constructible_v<ColorButton, QPixmap, QWidget*>);
static_assert(std::is_constructible_v<ComboBox, QWidget*>);
static_assert(std::is_constructible_v<Slider, int, int, int, int, QWidget*, const QString&>);
static_assert(std::is_constructible_v<ModifyTimeWidget, QWidget*>);
static_assert(std::is_constructible_v<ChooseCaliNumWidget, QWidget*>);
static_assert(std::is_base_of_v<QDialog, ChooseBox>);
// Allows a derived dialog to be deleted through a ChooseBox pointer with its own destructor run.
static_assert(std::has_virtual_destructor_v<ChooseBox>);
static_assert(std::is_base_of_v<ChooseBox, ModifyTimeWidget>);
static_assert(std::is_base_of_v<WarnBox, TimingWarnBox>);
static_assert(std::is_base_of_v<QAbstractSlider, Slider>);

// A dialog of another subsystem built on the yes/no box, as the network settings dialog is.
class DerivedQuestion : public ChooseBox {
public:
    using ChooseBox::ChooseBox;
    // Compiles only while yesButton and message stay reachable from a derived class. It copies the
    // text last given to setText, so that call has to come first.
    void relabel() { yesButton->setText(message); }
};

TEST(KitInterface, CallsOfTheOtherSubsystems)
{
    gLan = LANG_EN;
    kit::smallScreen();
    kit::ensurePads();
    // Declared before its children so that it is destroyed after them. Each child on the stack
    // then leaves its parent first, and page never tries to delete it.
    QWidget page;
    EditBox box(0, 100, &page, QStringLiteral("T"), QStringLiteral("ms"), 0, 1);
    box.setUse0(true);
    box.setValue(0);
    box.setText(QStringLiteral("Renamed"));
    EXPECT_EQ(box.value(), 0);
    EditIP ip(QStringLiteral("IP"), &page);
    ip.setGeometry(0, 0, 400, 50);
    ip.setTextIP(QStringLiteral("127.0.0.1"));
    EXPECT_EQ(ip.getTextIP(), QStringLiteral("127.0.0.1"));
    CheckBox check(&page, QStringLiteral("c"));
    check.setValue(1);
    EXPECT_EQ(check.value(), 1);
    Slider slider(0, 10, 1, 3, &page, QStringLiteral("S"));
    // Range and value are replaced together: the slider started at 3 within 0 to 10 and must now
    // read 4, the fourth argument.
    slider.Reset(0, 20, 1, 4, QStringLiteral("S2"));
    EXPECT_EQ(slider.value(), 4);
    ComboBox combo(&page);
    combo.setItemHeight(73);
    ColorButton button(QStringLiteral("b"), &page, 4);
    button.SetRepeat();
    gpNumPad->HideUpdate();
    gpNumCharPad->HideUpdate();
    DerivedQuestion q(&page);
    q.setText(QStringLiteral("Q"));
    q.relabel();
    EXPECT_EQ(q.yesButton->text(), QStringLiteral("Q"));
    ModifyTimeWidget time(&page);
    time.dateTimeEdit->ShowDateTime();
    ChooseCaliNumWidget cali(&page);
    cali.setText(QStringLiteral("Use how many point for calibration?"));
    // No choice has been made yet, so this is the starting count.
    EXPECT_EQ(cali.pointCount(), 4);
    kit::releasePads();
}
