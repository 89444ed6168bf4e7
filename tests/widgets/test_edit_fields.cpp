// Edit fields, edit boxes and the two keypads, driven by real mouse and key events.
#include "tests/widgets/kitfixture.h"

#include "core/messagetable.h"
#include "core/mojuwizard.h"
#include "support/imagegeometry.h"
#include "tests/testsupport.h"
#include "widgets/colorbutton.h"
#include "widgets/edit.h"
#include "widgets/numberinput.h"
#include "widgets/style.h"

#include <QLabel>
#include <QSignalSpy>
#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Drives edit fields, edit boxes with step buttons and the two keypads by real clicks. A tap gives
// a field the focus and opens its keypad inside one of the field's ancestors. The keys then write
// into MoJuWizard::currentEdit, until confirming or losing the focus ends the entry and brings a
// box's value into its range. The keypads are shared by all tests and built for one layout, so
// ensurePads() has to follow a change of layout before the next tap. Fields belong to the host and
// go with it.
class Fields : public ::testing::Test {
protected:
    void SetUp() override
    {
        gLan = LANG_EN;
        kit::smallScreen();
        kit::installPixmaps();
        kit::ensurePads();
    }
    void TearDown() override
    {
        // The fields are deleted with the host first. Clearing the pointer afterwards gives the
        // next test a start without a current field.
        host.reset();
        MoJuWizard::currentEdit = nullptr;
    }
    // The new host is built before the assignment deletes an old one. Tests that loop therefore
    // call host.reset() at the end of each round, so two windows never stand side by side.
    void makeHost(QSize size = QSize(1024, 768)) { host = std::make_unique<kit::Host>(size); }

    // A tap on the field: the press gives it the focus, the release opens its keypad.
    static void tap(QWidget* field) { kit::click(field); }
    static void key(int id) { kit::click(gpNumPad->digitKeys[id]); }
    // Digit key for a digit 0..9 (ids 0..8 carry 1..9, id 9 carries 0).
    static void digit(int d) { key(d == 0 ? 9 : d - 1); }
    static void charKey(int id) { kit::click(gpNumCharPad->keys[id]); }
    // Looks through the captions showing now, so the result depends on the page of the keypad: 'Q'
    // is id 11 on the upper case page and gives -1 on the lower case one. -1 is no valid id for
    // charKey(), so ask only for characters on the visible page.
    static int charId(QChar c)
    {
        for (int i = 0; i < NumCharInput::CHAR_KEYS; ++i)
            if (gpNumCharPad->keys[i]->text() == QString(c))
                return i;
        return -1;
    }

    std::unique_ptr<kit::Host> host;
};

// Collects captions by key id, so the list can be compared with a page's characters in order. The
// caller keeps first + count within the keys of the pad.
QStringList captions(NumCharInput* pad, int first, int count)
{
    QStringList out;
    for (int i = first; i < first + count; ++i)
        out << pad->keys[i]->text();
    return out;
}

}  // namespace

TEST_F(Fields, FieldStyleUsesTheBlueFocusBorderAndIgnoresUnknownAccents)
{
    Edit edit(5, nullptr, 1);
    EXPECT_EQ(edit.styleSheet().toStdString(),
              "QLineEdit{border-style:none;padding:1px;border-radius:5px;border:2px solid #DCE4EC;}"
              "QLineEdit:focus{border:2px solid #3498DB;}");
    const struct {
        int accent;
        const char* focus;
    } cases[] = {{0, "#34495E"}, {1, "#1ABC9C"}, {3, "#E74C3C"}};
    // Only the focus border depends on the accent, so comparing the end of the sheet is enough.
    for (const auto& c : cases) {
        C_Type_COM::setTxtQss(&edit, C_Type_COM::C_Color(c.accent));
        EXPECT_TRUE(edit.styleSheet().endsWith(QStringLiteral("QLineEdit:focus{border:2px solid %1;}").arg(c.focus)))
            << c.accent;
    }
    // This is the sheet of accent 3, the last of the loop. Values outside the known accents must
    // leave it as it is and not fall back to a default.
    const QString before = edit.styleSheet();
    C_Type_COM::setTxtQss(&edit, C_Type_COM::C_Color(4));
    C_Type_COM::setTxtQss(&edit, C_Type_COM::C_Color(-1));
    EXPECT_EQ(edit.styleSheet(), before);
    Edit plain(5, nullptr, 0);
    EXPECT_TRUE(plain.styleSheet().isEmpty());
}

TEST_F(Fields, EditBoxKeepsEveryValueInItsRange)
{
    // Value after each operation, from a fresh box.
    struct Step {
        const char* what;
        int min, max;
        bool use0;
        int start;
        // A null `op` means that the step is setValue(arg). Otherwise the member function is
        // called and `arg` is ignored.
        void (EditBox::*op)();
        int arg;  // for setValue when op is null
        int expect;
    };
    // With use0 the value 0 is allowed next to the range 1 to 100, but one step down from it gives
    // -1, which is neither 0 nor in the range and becomes 1. The last two rows step past the ends
    // of int: the value must stay at the limit, where plain arithmetic would overflow.
    const Step steps[] = {
        {"use0 keeps 0", 1, 100, true, 50, nullptr, 0, 0},
        {"use0: -1 is below the range", 1, 100, true, 50, nullptr, -1, 1},
        {"use0: one below 0", 1, 100, true, 0, &EditBox::SubOne, 0, 1},
        {"no use0: 0 is below the range", 1, 100, false, 50, nullptr, 0, 1},
        {"above the maximum", 0, 100, false, 50, nullptr, 1000, 100},
        {"+5 at the maximum", 0, 100, false, 100, &EditBox::AddFive, 0, 100},
        {"+5 near the maximum", 0, 100, false, 98, &EditBox::AddFive, 0, 100},
        {"-5 near the minimum", 10, 100, false, 12, &EditBox::SubFive, 0, 10},
        {"+1 inside", 0, 100, false, 41, &EditBox::AddOne, 0, 42},
        {"-1 at the end of int", INT_MIN, 0, false, INT_MIN, &EditBox::SubOne, 0, INT_MIN},
        {"+1 at the end of int", 0, INT_MAX, false, INT_MAX, &EditBox::AddOne, 0, INT_MAX},
    };
    for (const Step& s : steps) {
        EditBox box(s.min, s.max, nullptr, QStringLiteral("T"));
        box.setUse0(s.use0);
        box.setValue(s.start);
        // Attached after the start value is set, so the one signal counted belongs to the
        // operation under test.
        QSignalSpy changed(&box, &EditBox::valueChanged);
        if (s.op)
            (box.*s.op)();
        else
            box.setValue(s.arg);
        EXPECT_EQ(box.value(), s.expect) << s.what;
        ASSERT_EQ(changed.count(), 1) << s.what << ": every change is reported, even an unchanged value";
        EXPECT_EQ(changed.at(0).at(0).toInt(), s.expect) << s.what;
        EXPECT_EQ(box.edit->text(), QString::number(s.expect)) << s.what;
    }
}

TEST_F(Fields, EditBoxWithDivisorShowsTenthsAndStepsWholeUnits)
{
    // The last argument is the divisor. The box stores whole numbers and divides only for display:
    // 125 is shown as 12.5. The buttons step the stored number, so +5 gives 130 although its
    // caption reads + 0.5, and -1 then gives 129, shown as 12.9.
    EditBox box(0, 1000, nullptr, QStringLiteral("Delay"), QString(), 2, 10);
    EXPECT_EQ(box.subFiveButton->text(), QStringLiteral("- 0.5"));
    EXPECT_EQ(box.subOneButton->text(), QStringLiteral("- 0.1"));
    EXPECT_EQ(box.addOneButton->text(), QStringLiteral("+ 0.1"));
    EXPECT_EQ(box.addFiveButton->text(), QStringLiteral("+ 0.5"));
    box.setValue(5);
    EXPECT_EQ(box.edit->text(), QStringLiteral("0.5"));
    box.setValue(125);
    EXPECT_EQ(box.edit->text(), QStringLiteral("12.5"));
    kit::click(box.addFiveButton);
    EXPECT_EQ(box.value(), 130);
    kit::click(box.subOneButton);
    EXPECT_EQ(box.value(), 129);
    EXPECT_EQ(box.edit->text(), QStringLiteral("12.9"));

    EditBox whole(0, 10, nullptr, QStringLiteral("N"));
    EXPECT_EQ(whole.subFiveButton->text(), QStringLiteral("- 5"));
    EXPECT_EQ(whole.addOneButton->text(), QStringLiteral("+ 1"));
    EXPECT_EQ(whole.value(), 0) << "a box holds its minimum until its owner sets a value";
    EXPECT_STREQ(whole.edit->metaObject()->className(), "EditParam");
}

TEST_F(Fields, HeldStepButtonRepeatsAndStopsAtTheMaximum)
{
    makeHost();
    auto* box = new EditBox(0, 12, host.get(), QStringLiteral("Hold"));
    box->move(50, 50);
    box->show();
    box->setValue(2);
    EXPECT_EQ(box->addOneButton->autoRepeatDelay(), 300);
    EXPECT_EQ(box->addOneButton->autoRepeatInterval(), 50);
    int highest = 0;
    // Records the highest value reported on the way. A step to 13 that was taken back at once
    // would not show in value() but would show here.
    QObject::connect(box, &EditBox::valueChanged, [&](int v) { highest = qMax(highest, v); });

    QElapsedTimer since;
    since.start();
    kit::press(box->addOneButton);
    QTest::qWait(200);
    if (since.elapsed() < 290) {
        EXPECT_EQ(box->value(), 2) << "no repeat before 300 ms";
    }
    // Held on: the first repeat at 300 ms, then every 50 ms, up to the maximum.
    EXPECT_TRUE(testsupport::waitFor([&] { return box->value() >= 4; }, 5000)) << "repeats while held";
    // From 2 to 12 takes ten clicks, the first at 300 ms and nine more at 50 ms, so about 750 ms
    // on an idle machine. The long limit is only for a loaded one.
    EXPECT_TRUE(testsupport::waitFor([&] { return box->value() == 12; }, 10000));
    // About four more repeats arrive while the value is already at its maximum, and they must
    // leave it there.
    QTest::qWait(200);  // held at the maximum a little longer
    kit::release(box->addOneButton);
    EXPECT_EQ(box->value(), 12);
    EXPECT_EQ(highest, 12) << "the value never left the range";
}

TEST_F(Fields, DigitsTypedIntoABoxChangeItsValueAndAreCutAtTheMaximum)
{
    makeHost();
    auto* box = new EditBox(0, 100, host.get(), QStringLiteral("Size"));
    box->move(100, 100);
    box->show();
    box->setValue(40);
    QSignalSpy changed(box, &EditBox::valueChanged);

    tap(box->edit);
    // The keys write into the current edit, so without this one the digits below would go nowhere
    // and the later failures would mislead.
    ASSERT_EQ(MoJuWizard::currentEdit, box->edit);
    ASSERT_TRUE(gpNumPad->isVisible());
    EXPECT_EQ(box->edit->text(), QString()) << "opening the digit keypad empties the field";
    digit(7);
    EXPECT_EQ(box->value(), 7);
    digit(5);
    EXPECT_EQ(box->value(), 75);
    digit(3);
    // 75 followed by 3 would be 753, so the box cuts it to its maximum of 100, and the text
    // follows the value.
    EXPECT_EQ(box->value(), 100);
    EXPECT_EQ(box->edit->text(), QStringLiteral("100"));
    QList<int> values;
    for (const auto& args : changed)
        values << args.at(0).toInt();
    // The start value 40 was set before the spy, and no other entry stands before the 7, so
    // emptying the field on opening the keypad is not reported as a change.
    EXPECT_EQ(values, QList<int>({7, 75, 100}));

    // Confirm: the pad closes, the field loses the focus, the box shows and reports its value.
    changed.clear();
    kit::click(gpNumPad->confirmKey);
    EXPECT_FALSE(gpNumPad->isVisible());
    EXPECT_FALSE(box->edit->hasFocus());
    EXPECT_EQ(MoJuWizard::currentEdit, nullptr);
    // Confirming reports the value once more although it is still 100, so listeners must cope with
    // a repeated value.
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toInt(), 100);
}

TEST_F(Fields, BackspaceInABoxChangesOnlyTheTextUntilTheNextDigit)
{
    makeHost();
    auto* box = new EditBox(0, 1000, host.get(), QStringLiteral("Area"));
    box->move(100, 100);
    box->show();
    box->setValue(0);

    tap(box->edit);
    digit(7);
    digit(5);
    kit::click(gpNumPad->backKey);
    EXPECT_EQ(box->edit->text(), QStringLiteral("7"));
    // Backspace shortens the text only, so text and value disagree until the next digit.
    EXPECT_EQ(box->value(), 75);
    digit(3);
    // The next digit is added to the value and not to the visible text: 75 and 3 give 753, where
    // the text 7 would have given 73.
    EXPECT_EQ(box->value(), 753);

    // Emptied by backspace: the next digit replaces the value.
    kit::click(gpNumPad->backKey);
    kit::click(gpNumPad->backKey);
    kit::click(gpNumPad->backKey);
    EXPECT_EQ(box->edit->text(), QString());
    // Once the text is empty, the flag makes the next digit start a new number. Without it the 3
    // would be added to 753, and 7533 would be cut to 1000.
    EXPECT_TRUE(gpNumPad->firstKey);
    digit(3);
    EXPECT_EQ(box->value(), 3);

    // 0 then 5: values, not text.
    tap(box->edit);
    digit(0);
    EXPECT_EQ(box->value(), 0);
    digit(5);
    EXPECT_EQ(box->value(), 5);
    EXPECT_EQ(box->edit->text(), QStringLiteral("5"));
}

TEST_F(Fields, PlainDigitFieldTakesTextAndBackspaceEndsBeforeTheLastCharacter)
{
    makeHost();
    auto* field = new Edit(5, host.get(), 1);
    field->setGeometry(100, 100, 150, 30);
    field->show();
    field->setText(QStringLiteral("12"));

    // A tap empties the field, so the 12 is gone before the first digit arrives.
    tap(field);
    EXPECT_EQ(field->text(), QString());
    digit(4);
    digit(2);
    EXPECT_EQ(field->text(), QStringLiteral("42"));
    EXPECT_EQ(field->cursorPosition(), 2);

    tap(field);
    digit(0);
    digit(5);
    EXPECT_EQ(field->text(), QStringLiteral("05")) << "a plain field keeps the text as typed";
    digit(9);
    kit::click(gpNumPad->backKey);
    EXPECT_EQ(field->text(), QStringLiteral("05"));
    // The text is two characters long, but the cursor stands at 1, in front of the last one, and
    // not at the end as it does after a digit.
    EXPECT_EQ(field->cursorPosition(), 1);

    // Backspace on an empty field: stays empty, the next digit replaces.
    kit::click(gpNumPad->backKey);
    kit::click(gpNumPad->backKey);
    kit::click(gpNumPad->backKey);
    EXPECT_EQ(field->text(), QString());
    digit(8);
    EXPECT_EQ(field->text(), QStringLiteral("8"));
}

// Keys typed through the real keypad into a box, the entry ended by the confirm key or by a tap on
// another field: the committed value is the number as typed, clamped only at the end.
TEST_F(Fields, TypedNumberIsCommittedAsTypedAndClampedWhenTheEntryEnds)
{
    enum End { CONFIRM, FOCUS_LOSS };
    struct Case {
        int min, max;
        bool use0;
        const char* keys;
        End end;
        int committed;
    };
    // The first row shows why the range waits for the end of the entry: if the 6 were raised to 30
    // at once, the 0 after it would make 300 instead of 60. The last row types a number beyond the
    // range of int, which must end at the maximum and not wrap round.
    const Case cases[] = {
        {30, 9999, false, "60", CONFIRM, 60},  // the screen-off time
        {30, 9999, false, "120", CONFIRM, 120},
        {30, 9999, false, "6", CONFIRM, 30},
        {30, 9999, false, "6", FOCUS_LOSS, 30},
        {30, 9999, true, "0", CONFIRM, 0},
        {30, 9999, true, "5", FOCUS_LOSS, 30},
        {1, 100, false, "05", CONFIRM, 5},
        {1, 100, false, "0", FOCUS_LOSS, 1},
        {0, 100, false, "753", CONFIRM, 100},
        {0, 1000, false, "007", FOCUS_LOSS, 7},
        {1, 100000000, false, "999999999999", CONFIRM, 100000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString("%1..%2%3, keys %4, %5").arg(c.min).arg(c.max).arg(c.use0 ? " with 0" : "")
                         .arg(c.keys).arg(c.end == CONFIRM ? "confirmed" : "focus lost").toStdString());
        makeHost();
        auto* box = new EditBox(c.min, c.max, host.get(), QStringLiteral("Scr Off"));
        box->setUse0(c.use0);
        box->move(100, 100);
        box->show();
        // Starting at the maximum makes an entry that is not committed visible wherever the
        // expected value is lower.
        box->setValue(c.max);
        // Gives the focus somewhere to go. The keypad of the first box opens at about y = 133 and
        // is 155 high, so it ends above y = 300 and does not cover this box.
        auto* other = new EditBox(0, 10, host.get(), QStringLiteral("Other"));
        other->move(100, 300);
        other->show();
        QList<int> reported;
        QObject::connect(box, &EditBox::valueChanged, [&](int v) { reported << v; });

        tap(box->edit);
        ASSERT_EQ(MoJuWizard::currentEdit, box->edit);
        for (const char* k = c.keys; *k; ++k)
            digit(*k - '0');
        if (c.end == CONFIRM)
            kit::click(gpNumPad->confirmKey);
        else
            tap(other->edit);

        EXPECT_EQ(box->value(), c.committed);
        EXPECT_EQ(box->edit->text(), QString::number(c.committed));
        ASSERT_FALSE(reported.isEmpty());
        EXPECT_EQ(reported.last(), c.committed);
        // Values reported during typing count too. For the keys 60 in the range from 30, the 6
        // must not reach a listener, because it is neither in the range nor an allowed 0.
        for (int v : reported)
            EXPECT_TRUE((v >= c.min && v <= c.max) || (v == 0 && c.use0)) << "reported " << v;
        // The slot writes into this round's `reported`, so the box goes while that list still
        // exists.
        host.reset();
    }
}

TEST_F(Fields, KeysWithoutACurrentEditChangeNothing)
{
    makeHost();
    auto* field = new Edit(5, host.get(), 1);
    field->setGeometry(100, 100, 150, 30);
    field->setText(QStringLiteral("12"));
    field->show();
    auto* box = new EditBox(0, 1000, host.get(), QStringLiteral("Area"));
    box->move(100, 200);
    box->show();
    box->setValue(40);
    auto* chars = new Edit(6, host.get(), 1);
    chars->setGeometry(100, 300, 150, 30);
    chars->setText(QStringLiteral("abc"));
    chars->show();
    // Cleared after the fields are set up and directly before the calls, so nothing in between can
    // make one of them current. The keypad functions are called directly, because a tap on a field
    // would set the pointer again.
    MoJuWizard::currentEdit = nullptr;

    gpNumPad->setContent(3);
    gpNumPad->eraseContent();
    gpNumPad->eraseAll();
    gpNumPad->HideUpdate();
    gpNumCharPad->setContent(12);
    gpNumCharPad->eraseContent();
    gpNumCharPad->HideUpdate();

    EXPECT_EQ(field->text(), QStringLiteral("12"));
    EXPECT_EQ(box->value(), 40);
    EXPECT_EQ(box->edit->text(), QStringLiteral("40"));
    EXPECT_EQ(chars->text(), QStringLiteral("abc"));
}

TEST_F(Fields, DeletedFieldIsNoLongerTypedInto)
{
    makeHost();
    auto* field = new Edit(5, host.get(), 1);
    field->setGeometry(100, 100, 150, 30);
    field->show();
    tap(field);
    ASSERT_EQ(MoJuWizard::currentEdit, field);
    kit::releasePads();
    delete field;
    // The test does not clear the pointer itself, so the field has to do it as it is destroyed.
    // Otherwise the next key would write through a dangling pointer.
    EXPECT_EQ(MoJuWizard::currentEdit, nullptr);
    gpNumPad->setContent(1);  // must not touch the deleted field
}

TEST_F(Fields, DigitKeypadCaptionsAndGrid)
{
    const QStringList expected = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0"};
    for (int id = 0; id < 10; ++id)
        EXPECT_EQ(gpNumPad->digitKeys[id]->text(), expected[id]);
    EXPECT_EQ(gpNumPad->backKey->text(), QStringLiteral("BS"));
    EXPECT_EQ(gpNumPad->confirmKey->text(), QStringLiteral("Confirm"));
    // The keys form four columns and three rows, with steps of 86 and 51 px. Id 9 is in the third
    // row, second column: x = 5 + 86 = 91 and y = 5 + 2 * 51 = 107. The confirm key ends at 263 +
    // 80 = 343, inside the width of 345.
    EXPECT_EQ(gpNumPad->size(), QSize(345, 155));
    EXPECT_EQ(gpNumPad->digitKeys[0]->geometry(), QRect(5, 5, 80, 45));
    EXPECT_EQ(gpNumPad->digitKeys[9]->geometry(), QRect(91, 107, 80, 45));
    EXPECT_EQ(gpNumPad->backKey->geometry(), QRect(177, 107, 80, 45));
    EXPECT_EQ(gpNumPad->confirmKey->geometry(), QRect(263, 107, 80, 45));
    // A keypad or key that took the focus would take it from the field, and losing the focus ends
    // the entry after the first digit.
    EXPECT_EQ(gpNumPad->focusPolicy(), Qt::NoFocus);
    for (ColorButton* k : gpNumPad->digitKeys)
        EXPECT_EQ(k->focusPolicy(), Qt::NoFocus);

    kit::largeScreen();
    // A keypad keeps the layout it was built for, so the large one is checked on a new object
    // while gpNumPad stays small.
    NumberInput large;
    EXPECT_EQ(large.size(), QSize(427, 230));
    EXPECT_EQ(large.digitKeys[7]->geometry(), QRect(320, 80, 100, 70));
    EXPECT_EQ(large.confirmKey->geometry(), QRect(320, 155, 100, 70));

    gLan = LANG_ZH_CN;
    NumberInput chinese;
    EXPECT_EQ(chinese.backKey->text(), QStringLiteral("退格"));
    gLan = LANG_EN;
}

// Where each kind of field puts its keypad, on both layouts.
TEST_F(Fields, KeypadOpensAtThePlaceOfEachFieldKind)
{
    struct Case {
        const char* what;
        bool large;
        int type;         // 5 digits, 6 characters, 9 edit box (grandparent), 16 great-grandparent
        QRect field;      // in its parent (for type 9: the box's position in the page)
        QSize hostSize;   // of the widget that hosts the pad
        QPoint expect;    // pad position in the host
    };
    // Under a field the gap is 5 px: 100 + 30 + 5 = 135. At the right edge the pad ends with the
    // host: 1024 - 345 = 679 for digits, 1024 - 450 = 574 for characters. Below the field at y =
    // 600 it would end at 635 + 155 = 790, past 768, so it goes above and ends at 435 + 155 = 590.
    // In the 300 px host it is held at 300 - 155 = 145.
    const Case cases[] = {
        {"digits under the field", false, 5, QRect(100, 100, 100, 30), QSize(1024, 768), QPoint(100, 135)},
        {"digits pushed left at the right edge", false, 5, QRect(900, 100, 100, 30), QSize(1024, 768), QPoint(679, 135)},
        {"digits above a field near the bottom", false, 5, QRect(100, 600, 100, 30), QSize(1024, 768), QPoint(100, 435)},
        {"digits held inside a short host", false, 5, QRect(100, 200, 100, 30), QSize(1024, 300), QPoint(100, 145)},
        {"characters at the right edge", false, 6, QRect(600, 300, 100, 30), QSize(1024, 768), QPoint(574, 335)},
        {"edit box hosted by the box's parent", false, 9, QRect(30, 50, 0, 0), QSize(900, 600), QPoint(190, 83)},
        {"great-grandparent host", false, 16, QRect(10, 20, 100, 30), QSize(1024, 768), QPoint(10 + 40 + 7, 20 + 30 + 5 + 60 + 9)},
        {"large: digits under the field", true, 5, QRect(100, 100, 150, 50), QSize(1280, 800), QPoint(100, 155)},
        {"large: digits above a field near the bottom", true, 5, QRect(100, 550, 150, 50), QSize(1280, 800), QPoint(100, 330)},
        {"large: characters at the right edge", true, 6, QRect(800, 100, 150, 50), QSize(1280, 800), QPoint(495, 155)},
        {"large: edit box", true, 9, QRect(30, 50, 0, 0), QSize(1200, 700), QPoint(30 + 160 + 10 + 127 + 10 + 127 + 10, 50 + 50 + 5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.large ? kit::largeScreen() : kit::smallScreen();
        // Must follow the change of layout and come before the tap, or the keypad would open with
        // the size of the previous round.
        kit::ensurePads();
        makeHost(c.large ? QSize(1280, 800) : QSize(1024, 768));
        QWidget* padHost = nullptr;
        Edit* field = nullptr;
        if (c.type == 9) {
            auto* page = new QWidget(host.get());
            // The page is set off from the window by (20, 40). As the expected position has no
            // such offset in it, the pad is placed in page coordinates.
            page->setGeometry(QRect(QPoint(20, 40), c.hostSize));
            auto* box = new EditBox(0, 100, page, QStringLiteral("Box"));
            box->move(c.field.topLeft());
            page->show();
            field = box->edit;
            padHost = page;
        } else if (c.type == 16) {
            // The field sits three levels below the page, and the offsets of the levels add up: x
            // = 10 + 40 + 7 = 57, and y = 20 + 60 + 9 plus the height 30 and the gap 5 = 124.
            auto* page = new QWidget(host.get());
            page->setGeometry(QRect(QPoint(0, 0), c.hostSize));
            auto* group = new QWidget(page);
            group->setGeometry(7, 9, 500, 400);
            auto* row = new QWidget(group);
            row->setGeometry(40, 60, 300, 200);
            // The type is a set of bits: 16 moves the host further up, and 5 still makes it a
            // digit field.
            field = new Edit(16 | 5, row, 1);
            field->setGeometry(c.field);
            page->show();
            padHost = page;
        } else {
            auto* page = new QWidget(host.get());
            page->setGeometry(QRect(QPoint(0, 0), c.hostSize));
            field = new Edit(c.type, page, 1);
            field->setGeometry(c.field);
            page->show();
            padHost = page;
        }
        tap(field);
        // Of the types in the table only 6 has bit 2, so the others expect the digit keypad. The
        // cast gives both branches of the conditional the common type QWidget*.
        QWidget* pad = (c.type & 2) ? static_cast<QWidget*>(gpNumCharPad) : gpNumPad;
        EXPECT_TRUE(pad->isVisible());
        EXPECT_EQ(pad->parentWidget(), padHost);
        EXPECT_EQ(pad->pos(), c.expect);
        // `c` refers to the array element itself, so the subtraction gives its index and keeps the
        // names of cases with the same type apart.
        kit::shot(host.get(), QStringLiteral("field_%1_type%2_%3").arg(kit::layoutName()).arg(c.type).arg(&c - cases));
        host.reset();
    }
    kit::smallScreen();
    kit::ensurePads();
}

TEST_F(Fields, ReturnTogglesTheKeypad)
{
    makeHost();
    auto* box = new EditBox(0, 50, host.get(), QStringLiteral("Ret"));
    box->move(100, 100);
    box->show();
    box->setValue(20);
    // Focus given by code does not open the keypad, as the check below it shows, so the first
    // Return finds it closed.
    box->edit->setFocus();
    ASSERT_TRUE(box->edit->hasFocus());
    ASSERT_FALSE(gpNumPad->isVisible());
    QTest::keyClick(box->edit, Qt::Key_Return);
    EXPECT_TRUE(gpNumPad->isVisible()) << "Return opens the keypad";
    digit(9);
    digit(9);
    // Attached after the digits, so what it counts comes from leaving the field. The entry 99 is
    // over the maximum and ends as 50.
    QSignalSpy changed(box, &EditBox::valueChanged);
    QTest::keyClick(box->edit, Qt::Key_Return);
    EXPECT_FALSE(gpNumPad->isVisible()) << "Return again closes it";
    EXPECT_FALSE(box->edit->hasFocus());
    EXPECT_EQ(box->value(), 50);
    EXPECT_GE(changed.count(), 1) << "leaving the field applies the range";

    auto* text = new Edit(6, host.get(), 1);
    text->setGeometry(100, 300, 200, 30);
    text->show();
    text->setFocus();
    QTest::keyClick(text, Qt::Key_Return);
    EXPECT_TRUE(gpNumCharPad->isVisible());
    QTest::keyClick(text, Qt::Key_Return);
    EXPECT_FALSE(gpNumCharPad->isVisible());
    EXPECT_TRUE(text->hasFocus()) << "the character keypad leaves the focus in the field";

    QSignalSpy dot(text, &Edit::sig_Dot);
    QTest::keyClick(text, Qt::Key_Period);
    EXPECT_EQ(dot.count(), 1);
}

TEST_F(Fields, PasswordFieldEmptiesItselfAndStillOpensTheDigitKeypad)
{
    makeHost();
    auto* field = new Edit(5, host.get(), 1);
    field->setGeometry(100, 100, 200, 30);
    field->setEchoMode(QLineEdit::Password);
    field->setText(QStringLiteral("1234"));
    field->show();
    tap(field);
    // The old text goes with the tap, so the two digits below give 58 and not 123458.
    EXPECT_EQ(field->text(), QString());
    EXPECT_EQ(field->placeholderText(), QStringLiteral("Password:"));
    EXPECT_EQ(MoJuWizard::currentEdit, field);
    EXPECT_TRUE(gpNumPad->isVisible());
    digit(5);
    digit(8);
    EXPECT_EQ(field->text(), QStringLiteral("58"));
}

TEST_F(Fields, ConfirmWhileThePasswordPromptIsShownSubmitsTheEntry)
{
    makeHost();
    auto* prompt = new QWidget(host.get());
    prompt->setGeometry(200, 200, 400, 200);
    prompt->show();
    // Tells the keypad which widget is the prompt. While that widget is visible, confirming also
    // emits chkpassword.
    NumberInput::setPasswordPrompt(prompt);
    auto* field = new Edit(5, prompt, 1);
    field->setGeometry(10, 10, 200, 30);
    field->setEchoMode(QLineEdit::Password);
    field->show();
    QSignalSpy submitted(gpNumPad, &NumberInput::chkpassword);
    tap(field);
    digit(1);
    digit(2);
    kit::click(gpNumPad->confirmKey);
    EXPECT_EQ(submitted.count(), 1);
    EXPECT_FALSE(gpNumPad->isVisible());
    // The entry stays in the field after the signal, so the receiver can still read it.
    EXPECT_EQ(field->text(), QStringLiteral("12"));

    prompt->hide();
    submitted.clear();
    gpNumPad->HideUpdate();
    EXPECT_EQ(submitted.count(), 0) << "a hidden prompt takes no entry";
    // The prompt is deleted with the host in tear-down, while the keypad lives on, so the pointer
    // has to be taken back here.
    NumberInput::setPasswordPrompt(nullptr);
}

TEST_F(Fields, CharacterKeypadAppendsAndKeepsTheText)
{
    makeHost();
    auto* field = new Edit(6, host.get(), 1);
    field->setGeometry(100, 100, 300, 30);
    field->setText(QStringLiteral("abc"));
    field->show();
    tap(field);
    ASSERT_TRUE(gpNumCharPad->isVisible());
    // Unlike the digit keypad, this one leaves the existing text on opening, and its keys add to
    // it.
    EXPECT_EQ(field->text(), QStringLiteral("abc"));
    charKey(charId('Q'));
    charKey(charId('1'));
    EXPECT_EQ(field->text(), QStringLiteral("abcQ1"));
    EXPECT_EQ(field->cursorPosition(), 5);

    field->setText(QStringLiteral("abc"));
    charKey(NumCharInput::KEY_BACK);
    EXPECT_EQ(field->text(), QStringLiteral("ab"));
    // As with the digit keypad, backspace leaves the cursor in front of the last remaining
    // character.
    EXPECT_EQ(field->cursorPosition(), 1);

    kit::click(gpNumCharPad->keys[NumCharInput::KEY_CONFIRM]);
    EXPECT_FALSE(gpNumCharPad->isVisible());
    EXPECT_TRUE(field->hasFocus());
    // Confirming only closes this keypad. Focus and current edit stay, where the digit keypad
    // gives up both.
    EXPECT_EQ(MoJuWizard::currentEdit, field);
}

TEST_F(Fields, CharacterKeypadPages)
{
    makeHost();
    auto* field = new Edit(6, host.get(), 1);
    field->setGeometry(100, 100, 300, 30);
    field->show();
    tap(field);
    ASSERT_TRUE(gpNumCharPad->isVisible());
    ColorButton* symbol = gpNumCharPad->keys[NumCharInput::KEY_SYMBOL];
    ColorButton* shift = gpNumCharPad->keys[NumCharInput::KEY_CASE];
    // Splitting at an empty separator yields single characters plus an empty part at either end,
    // which SkipEmptyParts drops. Each of the three pages has 26 characters, for the keys 11 to
    // 36.
    const QStringList upper = QString("QWERTYUIOPASDFGHJKLZXCVBNM").split(QString(), Qt::SkipEmptyParts);
    const QStringList lower = QString("qwertyuiopasdfghjklzxcvbnm").split(QString(), Qt::SkipEmptyParts);
    const QStringList punct = QString("-=[]\\;',./@#$%^?*()`~!{}:\"").split(QString(), Qt::SkipEmptyParts);
    const QStringList digits = QString("1234567890_").split(QString(), Qt::SkipEmptyParts);

    // The captions of the two switch keys name the page a press leads to. On the punctuation page
    // the case key reads Lower, and pressing it does open lower case.
    struct Transition {
        const char* what;
        ColorButton* press;  // null: hide and show the pad again
        const QStringList* rows;
        const char* symbolReads;
        const char* caseReads;
    };
    // The order matters, since each step starts on the page the one before it left. From
    // punctuation the symbol key returns to upper case but the case key goes to lower case, and
    // showing the keypad again resets it to upper case.
    const Transition steps[] = {
        {"opens on upper case", nullptr, &upper, "symbol", "Lower"},
        {"case: lower", shift, &lower, "symbol", "Capital"},
        {"case again: upper", shift, &upper, "symbol", "Lower"},
        {"symbol: punctuation", symbol, &punct, "character", "Lower"},
        {"symbol again: upper", symbol, &upper, "symbol", "Lower"},
        {"symbol", symbol, &punct, "character", "Lower"},
        {"then case: lower, not upper", shift, &lower, "symbol", "Capital"},
        {"reopened on the lower page: upper", nullptr, &upper, "symbol", "Lower"},
    };
    for (const Transition& t : steps) {
        if (t.press) {
            kit::click(t.press);
        } else {
            gpNumCharPad->hide();
            gpNumCharPad->show();
        }
        EXPECT_EQ(captions(gpNumCharPad, 11, 26), *t.rows) << t.what;
        // The first eleven keys hold the digits and the underscore on every page, so only the 26
        // keys after them change.
        EXPECT_EQ(captions(gpNumCharPad, 0, 11), digits) << t.what;
        EXPECT_EQ(symbol->text().toStdString(), t.symbolReads) << t.what;
        EXPECT_EQ(shift->text().toStdString(), t.caseReads) << t.what;
    }

    // Row ends of the punctuation page, and what those keys type.
    kit::click(symbol);
    // A character's key is 11 plus its place in the page: the slash is at place 9, so key 20, and
    // the closing bracket at place 18, so key 29.
    EXPECT_EQ(gpNumCharPad->keys[20]->text(), QStringLiteral("/"));
    EXPECT_EQ(gpNumCharPad->keys[29]->text(), QStringLiteral(")"));
    EXPECT_EQ(gpNumCharPad->keys[36]->text(), QStringLiteral("\""));
    charKey(36);
    charKey(15);  // backslash
    charKey(30);  // backquote
    EXPECT_EQ(field->text(), QStringLiteral("\"\\`"));
    kit::shot(gpNumCharPad, QStringLiteral("charpad_%1_punctuation").arg(kit::layoutName()));
}

TEST_F(Fields, CharacterKeypadGeometryFitsOnBothLayouts)
{
    for (bool large : {false, true}) {
        large ? kit::largeScreen() : kit::smallScreen();
        NumCharInput pad;
        const QRect inside(0, 0, pad.width(), pad.height());
        EXPECT_EQ(pad.size(), large ? QSize(785, 295) : QSize(450, 165));
        for (int i = 0; i < 41; ++i) {
            EXPECT_TRUE(inside.contains(pad.keys[i]->geometry())) << large << " key " << i;
            // Starting at i + 1 compares each pair once, 820 pairs for 41 keys.
            for (int j = i + 1; j < 41; ++j)
                EXPECT_FALSE(pad.keys[i]->geometry().intersects(pad.keys[j]->geometry())) << i << " " << j;
        }
        // Keys 11, 21 and 30 begin the three letter rows. Their x positions 24, 34 and 60 on the
        // small layout show that each row is indented further than the one above.
        EXPECT_EQ(pad.keys[11]->x(), large ? 42 : 24);
        EXPECT_EQ(pad.keys[21]->x(), large ? 62 : 34);
        EXPECT_EQ(pad.keys[30]->geometry(), large ? QRect(106, 220, 65, 65) : QRect(60, 126, 37, 37));
        EXPECT_EQ(pad.keys[NumCharInput::KEY_SYMBOL]->geometry(), large ? QRect(695, 150, 80, 65) : QRect(394, 86, 50, 37));
        EXPECT_EQ(pad.keys[NumCharInput::KEY_BACK]->geometry(), large ? QRect(605, 220, 80, 65) : QRect(338, 126, 50, 37));
    }
    kit::smallScreen();
}

// Pictures of both keypads and of each field kind at both layouts, for a look by eye.
TEST_F(Fields, Screenshots)
{
    KIT_SHOTS_OR_SKIP();
    for (bool large : {false, true}) {
        large ? kit::largeScreen() : kit::smallScreen();
        kit::ensurePads();
        makeHost(large ? QSize(1280, 800) : QSize(1024, 768));
        auto* page = new QWidget(host.get());
        page->setGeometry(host->rect());
        auto* box = new EditBox(0, 1000, page, QStringLiteral("曝光时间"), QStringLiteral("ms"));
        box->move(20, 20);
        box->setValue(125);
        auto* tenths = new EditBox(0, 1000, page, QStringLiteral("Delay"), QStringLiteral("s"), 2, 10);
        // The fields are 50 px high on the large layout and 30 on the small one, so the rows are
        // spaced by layout to keep them apart.
        tenths->move(20, large ? 90 : 60);
        tenths->setValue(25);
        auto* digits = new Edit(5, page, 1);
        digits->setGeometry(20, large ? 160 : 100, large ? 200 : 120, large ? 50 : 30);
        digits->setText(QStringLiteral("8890"));
        auto* chars = new Edit(6, page, 1);
        chars->setGeometry(20, large ? 230 : 140, large ? 300 : 200, large ? 50 : 30);
        chars->setText(QStringLiteral("group_A"));
        page->show();
        kit::shot(page, QStringLiteral("fields_%1").arg(kit::layoutName()));

        tap(box->edit);
        digit(4);
        digit(2);
        kit::shot(host.get(), QStringLiteral("numpad_box_%1").arg(kit::layoutName()));
        kit::shot(gpNumPad, QStringLiteral("numpad_%1").arg(kit::layoutName()));
        // Moves the entry from the box to the character field, so the next picture shows the other
        // keypad.
        tap(chars);
        kit::shot(host.get(), QStringLiteral("charpad_field_%1").arg(kit::layoutName()));
        kit::shot(gpNumCharPad, QStringLiteral("charpad_%1_upper").arg(kit::layoutName()));
        kit::click(gpNumCharPad->keys[NumCharInput::KEY_CASE]);
        kit::shot(gpNumCharPad, QStringLiteral("charpad_%1_lower").arg(kit::layoutName()));
        // Pressed from the lower case page. The pictures depend on this order of upper case, lower
        // case and symbols.
        kit::click(gpNumCharPad->keys[NumCharInput::KEY_SYMBOL]);
        kit::shot(gpNumCharPad, QStringLiteral("charpad_%1_symbols").arg(kit::layoutName()));
        gLan = LANG_ZH_CN;
        // Captions are chosen at construction, so the Chinese pictures need new keypads built
        // after gLan is set. The shared ones stay English.
        NumCharInput chinese;
        kit::shot(&chinese, QStringLiteral("charpad_%1_zh").arg(kit::layoutName()));
        NumberInput chineseDigits;
        kit::shot(&chineseDigits, QStringLiteral("numpad_%1_zh").arg(kit::layoutName()));
        gLan = LANG_EN;
        host.reset();
    }
    kit::smallScreen();
    // Rebuilds the shared keypads for the small layout, as the last round left them large.
    kit::ensurePads();
}
