// The IP-address and date editors, the check box and the clock change.
#include "tests/widgets/kitfixture.h"

#include "core/messagetable.h"
#include "core/mojuwizard.h"
#include "platform/clock.h"
#include "platform/commandrunner.h"
#include "widgets/colorbutton.h"
#include "widgets/edit.h"
#include "widgets/numberinput.h"

#include <QDateEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTimeEdit>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Drives the address, date and time editors and the check box with taps, key presses and setters,
// then checks the text, values and signals they give. Each test gets a fresh host widget to parent
// its editors, and a runner whose recorded lines show which commands a clock change issued.
// Language, layout and keypads are global, so they are set again before each test, ahead of the
// widgets built on them.
class Editors : public ::testing::Test {
protected:
    void SetUp() override
    {
        gLan = LANG_EN;
        kit::smallScreen();
        kit::installPixmaps();
        kit::ensurePads();
        host = std::make_unique<kit::Host>(QSize(1024, 768));
        // The raw pointer is filled inside the call because ownership passes to the platform layer
        // there. It may be used only while that runner stays installed.
        previous = platform::setRunner(std::unique_ptr<platform::CommandRunner>(runner = new platform::MemoryRunner));
    }
    void TearDown() override
    {
        // The widgets go first, so none of them is alive while the runner and clock beneath it are
        // swapped back.
        host.reset();
        platform::setRunner(std::move(previous));
        platform::setClockForTest({});
    }
    static QStringList addresses(const QSignalSpy& spy)
    {
        QStringList out;
        for (const auto& args : spy)
            out << args.at(0).toString();
        return out;
    }
    // The keys are stored as 1 to 9 and then 0, so digit 3 clicks index 2 and digit 0 clicks index
    // 9.
    static void digit(int d) { kit::click(gpNumPad->digitKeys[d == 0 ? 9 : d - 1]); }

    std::unique_ptr<kit::Host> host;
    platform::MemoryRunner* runner = nullptr;
    std::unique_ptr<platform::CommandRunner> previous;
};

}  // namespace

TEST_F(Editors, AddressPartTypedOnTheKeypadIsHeldTo255)
{
    auto* page = new QWidget(host.get());
    page->setGeometry(host->rect());
    auto* ip = new EditIP(QStringLiteral("IP"), page);
    ip->setGeometry(50, 50, 420, 50);
    page->show();
    ip->setTextIP(QStringLiteral("10.0.0.1"));
    QSignalSpy changes(ip, &EditIP::textchange);

    kit::click(ip->ipFields[1]);
    ASSERT_TRUE(gpNumPad->isVisible());
    EXPECT_EQ(gpNumPad->parentWidget(), page) << "the editor's parent hosts the keypad";
    EXPECT_EQ(ip->ipFields[1]->text(), QStringLiteral("0")) << "emptied by the keypad, read as 0";
    digit(3);
    EXPECT_EQ(ip->ipFields[1]->text(), QStringLiteral("3"));
    digit(0);
    EXPECT_EQ(ip->ipFields[1]->text(), QStringLiteral("30"));
    // A third digit would make 300, so the field is cut to 255 and the address becomes 10.255.0.1.
    // The 7 that follows would make 2557 and ends at 255 again.
    digit(0);
    EXPECT_EQ(ip->ipFields[1]->text(), QStringLiteral("255"));
    EXPECT_EQ(addresses(changes).last(), QStringLiteral("10.255.0.1"));
    digit(7);
    EXPECT_EQ(ip->ipFields[1]->text(), QStringLiteral("255"));
    // The final text would not show a 300 that was emitted and then corrected, so the parts of
    // every emitted address are checked.
    for (const QString& a : addresses(changes))
        for (const QString& part : a.split('.'))
            EXPECT_LE(part.toInt(), 255) << a.toStdString();
}

TEST_F(Editors, AddressPartRejectsOutOfRangeAndGarbageText)
{
    EditIP ip(QStringLiteral("IP"), host.get());
    // Text set from code meets the same limit: too large becomes 255, leading zeros go, and empty,
    // non-numeric or negative text becomes 0.
    const struct {
        const char* text;
        const char* shown;
    } cases[] = {{"300", "255"}, {"256", "255"}, {"255", "255"}, {"007", "7"}, {"", "0"}, {"abc", "0"}, {"-7", "0"}};
    for (const auto& c : cases) {
        ip.ipFields[2]->setText(QString::fromLatin1(c.text));
        EXPECT_EQ(ip.ipFields[2]->text().toStdString(), c.shown) << c.text;
    }
    // A hardware keyboard cannot type past 255 either.
    ip.show();
    ip.ipFields[0]->setFocus();
    // Selecting the old text makes the nines replace it. The upper bound holds whether the last
    // digit is refused or the value is cut.
    ip.ipFields[0]->selectAll();
    QTest::keyClicks(ip.ipFields[0], QStringLiteral("999"));
    EXPECT_LE(ip.ipFields[0]->text().toInt(), 255);
}

TEST_F(Editors, SetTextIPWritesCharacterByCharacter)
{
    EditIP ip(QStringLiteral("IP"), host.get());
    ip.setTextIP(QStringLiteral("10.0.0.1"));
    QSignalSpy changes(&ip, &EditIP::textchange);
    ip.setTextIP(QStringLiteral("192.168.1.10"));
    const QStringList seen = addresses(changes);
    EXPECT_TRUE(seen.contains("1.0.0.1"));
    EXPECT_TRUE(seen.contains("19.0.0.1"));
    EXPECT_TRUE(seen.contains("192.0.0.1"));
    EXPECT_EQ(seen.last(), QStringLiteral("192.168.1.10"));
    EXPECT_EQ(ip.getTextIP(), QStringLiteral("192.168.1.10"));

    // Only two parts are given, so they replace 192 and 168 while the last two stay 1 and 10.
    ip.setTextIP(QStringLiteral("10.1"));
    EXPECT_EQ(ip.getTextIP(), QStringLiteral("10.1.1.10")) << "parts the text does not reach keep their text";

    // Blocked signals keep change handlers from running on the empty text, so this reaches the
    // getter's own reading of an empty part as 0.
    ip.ipFields[1]->blockSignals(true);
    ip.ipFields[1]->setText(QString());
    ip.ipFields[1]->blockSignals(false);
    EXPECT_EQ(ip.getTextIP(), QStringLiteral("10.0.1.10"));
    EXPECT_EQ(ip.address, QStringLiteral("10.0.1.10"));
}

TEST_F(Editors, DotKeyMovesToTheNextPart)
{
    auto* ip = new EditIP(QStringLiteral("IP"), host.get());
    ip->setGeometry(50, 50, 420, 50);
    ip->show();
    ip->setTextIP(QStringLiteral("1.2.3.4"));
    ip->ipFields[2]->setFocus();
    QTest::keyClick(ip->ipFields[2], Qt::Key_Period);
    EXPECT_EQ(ip->ipFields[3]->text(), QStringLiteral("0"));
    EXPECT_TRUE(ip->ipFields[3]->hasFocus());
    EXPECT_EQ(MoJuWizard::currentEdit, ip->ipFields[3]);
    EXPECT_FALSE(gpNumPad->isVisible()) << "the keypad waits for a tap";
    // There is no part after the last, so this dot must leave the address alone. Its 0 comes from
    // the first dot, which emptied the old 4.
    QTest::keyClick(ip->ipFields[3], Qt::Key_Period);
    EXPECT_EQ(ip->getTextIP(), QStringLiteral("1.2.3.0"));
}

TEST_F(Editors, DateEditorNeverHoldsAnImpossibleDate)
{
    auto* dt = new EditDateTime(QStringLiteral("Time"), host.get());
    dt->move(50, 50);
    dt->show();
    QDateEdit* date = dt->dateEdit;
    date->setDate(QDate(2024, 2, 29));

    // A step of the year from 29 February lands on the 28th.
    date->setCurrentSection(QDateTimeEdit::YearSection);
    kit::click(date, QPoint(12, date->height() / 2));  // the left arrow steps down
    EXPECT_EQ(date->date(), QDate(2023, 2, 28));

    // The day cannot be stepped past the end of the month.
    date->setCurrentSection(QDateTimeEdit::DaySection);
    kit::click(date, QPoint(date->width() - 12, date->height() / 2));  // the right arrow steps up
    EXPECT_EQ(date->date(), QDate(2023, 2, 28));

    // Typing an impossible day is refused.
    date->setDate(QDate(2023, 4, 10));
    date->setFocus();
    // Choosing the day section aims the typed digits at the day. Return then makes the editor
    // commit its text, a second point where 31 April could get in.
    date->setCurrentSection(QDateTimeEdit::DaySection);
    QTest::keyClicks(date, QStringLiteral("31"));
    EXPECT_TRUE(date->date().isValid());
    EXPECT_EQ(date->date().month(), 4);
    EXPECT_NE(date->date().day(), 31);
    QTest::keyClick(date, Qt::Key_Return);
    EXPECT_TRUE(date->date().isValid());
    EXPECT_EQ(date->date().month(), 4);

    // Out of the years the hardware clock keeps.
    date->setDate(QDate(1999, 5, 5));
    EXPECT_GE(date->date().year(), 2000);
}

// The order of the two commands matters: date sets the system time, then hwclock copies it to the
// hardware clock, which would otherwise receive the old time. Single-digit parts of the fixed
// clock also show the zero padding, as in 07:05:09.
TEST_F(Editors, ClockChangeRecordsDateAndHwclockAndRunsNothing)
{
    platform::setClockForTest([] { return QDateTime(QDate(2024, 2, 28), QTime(7, 5, 8)); });
    auto* dt = new EditDateTime(QStringLiteral("Time"), host.get());
    dt->move(50, 50);
    dt->show();
    dt->ShowDateTime();
    EXPECT_EQ(dt->dateEdit->date(), QDate(2024, 2, 28));
    EXPECT_EQ(dt->timeEdit->time(), QTime(7, 5, 8));

    // The operator steps the day and the second up with the arrows.
    dt->dateEdit->setCurrentSection(QDateTimeEdit::DaySection);
    kit::click(dt->dateEdit, QPoint(dt->dateEdit->width() - 12, dt->dateEdit->height() / 2));
    dt->timeEdit->setCurrentSection(QDateTimeEdit::SecondSection);
    kit::click(dt->timeEdit, QPoint(dt->timeEdit->width() - 12, dt->timeEdit->height() / 2));
    ASSERT_EQ(dt->dateEdit->date(), QDate(2024, 2, 29));
    ASSERT_EQ(dt->timeEdit->time(), QTime(7, 5, 9));

    dt->setSysDateTime();
    EXPECT_EQ(runner->lines, QStringList({"date -s \"2024-02-29 07:05:09\"", "hwclock --systohc"}));
    EXPECT_EQ(*dt->chosenTime, QDateTime(QDate(2024, 2, 29), QTime(7, 5, 9)));

    // Afternoon hours are written on the 24-hour clock.
    runner->lines.clear();
    dt->timeEdit->setTime(QTime(19, 0, 0));
    dt->setSysDateTime();
    EXPECT_EQ(runner->lines.value(0), QStringLiteral("date -s \"2024-02-29 19:00:00\""));
}

TEST_F(Editors, CheckBoxValue)
{
    auto* box = new CheckBox(host.get(), QStringLiteral("Save all as test images"));
    box->move(50, 50);
    box->show();
    // The value is reduced to 0 or 1, so 5 reads back as 1, and a partly checked box counts as 0.
    box->setValue(5);
    EXPECT_EQ(box->value(), 1);
    box->setValue(0);
    EXPECT_EQ(box->value(), 0);
    box->setTristate(true);
    box->setCheckState(Qt::PartiallyChecked);
    EXPECT_EQ(box->value(), 0);
    // The box is back to two states and unticked before the spy starts, so the one counted signal
    // comes from the click.
    box->setTristate(false);
    box->setValue(0);
    QSignalSpy changed(box, &QCheckBox::stateChanged);
    kit::click(box, QPoint(8, box->height() / 2));
    EXPECT_EQ(box->value(), 1);
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(Editors, Screenshots)
{
    KIT_SHOTS_OR_SKIP();
    for (bool large : {false, true}) {
        large ? kit::largeScreen() : kit::smallScreen();
        kit::ensurePads();
        host = std::make_unique<kit::Host>(large ? QSize(1280, 800) : QSize(1024, 768));
        auto* page = new QWidget(host.get());
        page->setGeometry(host->rect());
        auto* ip = new EditIP(QStringLiteral("IP地址"), page);
        ip->setGeometry(20, 20, large ? 700 : 420, large ? 80 : 50);
        ip->setTextIP(QStringLiteral("192.168.1.100"));
        auto* dt = new EditDateTime(QStringLiteral("时间"), page);
        dt->move(20, large ? 130 : 90);
        dt->dateEdit->setDate(QDate(2024, 2, 29));
        dt->timeEdit->setTime(QTime(7, 5, 9));
        auto* on = new CheckBox(page, QStringLiteral("保存所有为测试图像"));
        on->move(20, large ? 240 : 200);
        on->setValue(1);
        auto* off = new CheckBox(page, QStringLiteral("Save all as test images"));
        off->move(20, large ? 300 : 240);
        page->show();
        kit::shot(page, QStringLiteral("editors_%1").arg(kit::layoutName()));
        kit::click(ip->ipFields[2]);
        kit::shot(page, QStringLiteral("editors_ip_keypad_%1").arg(kit::layoutName()));
        host.reset();
    }
    // The loop ends on the large layout, which is global, so the small one is put back for
    // whatever runs next.
    kit::smallScreen();
    kit::ensurePads();
}
