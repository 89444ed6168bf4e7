/*
 * Carries input between the shared on-screen keypads and the edit fields, and keeps box values and
 * address parts in range. Focus makes an Edit the MoJuWizard::currentEdit, a mouse release then
 * opens its keypad, and losing focus clears that pointer and hides both keypads. EditBox holds an
 * unfinished typed number apart from its last accepted value until CheckRange ends the entry; a
 * step button ends it too. EditIP corrects its four fields from their own change signals, and
 * EditDateTime passes the chosen moment to the command runner.
 */
#include "widgets/edit.h"

#include "core/messagetable.h"
#include "core/mojuwizard.h"
#include "platform/clock.h"
#include "platform/commandrunner.h"
#include "support/imagegeometry.h"
#include "widgets/colorbutton.h"
#include "widgets/kitfont.h"
#include "widgets/numberinput.h"
#include "widgets/style.h"

#include <QCoreApplication>
#include <QDateEdit>
#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QTimeEdit>

#include <climits>

// The palette is copied, changed and written back, so its other colours stay. The Disabled group
// is set as well, because a disabled widget would otherwise use its own text colour.
void SetYellowText(QWidget* w)
{
    QPalette pal = w->palette();
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        pal.setColor(g, QPalette::WindowText, Qt::yellow);
    w->setPalette(pal);
}

// ---------------------------------------------------------------------------------------------
// Edit

Edit::Edit(int type_, QWidget* parent, int style) : QLineEdit(parent), type(type_)
{
    InstallKitFonts();
    if (style == 1)
        C_Type_COM::setTxtQss(this, C_Type_COM::C_Color2);
}

Edit::~Edit()
{
    // The keypads must never type into a field that is gone.
    if (MoJuWizard::currentEdit == this)
        MoJuWizard::currentEdit = nullptr;
}

void Edit::setValue(int value) { setText(QString::number(value)); }

// Six significant digits are kept: 12.5 stays 12.5, 123456.7 becomes 123457, and 1000000 turns
// into the exponent form 1e+06.
void Edit::setValue(double value) { setText(QString::number(value, 'g', 6)); }

// Climbs one, two or three levels from the field and adds the offset of each widget it passes, so
// the position ends up in the host's coordinates. Type 9, used by EditBox and EditIP, contains bit
// 8, so their keypad is placed in the widget around the box and is not clipped to the box itself.
// When an ancestor is missing the result is null and *at is left untouched.
QWidget* Edit::KeypadHost(QPoint* at) const
{
    QWidget* host = parentWidget();
    if (!host)
        return nullptr;
    int x = this->x();
    int y = this->y() + height() + 5;
    if (type & TYPE_HOST_GRANDPARENT) {
        QWidget* grand = host->parentWidget();
        if (!grand)
            return nullptr;
        x += host->x();
        y += host->y();
        host = grand;
    } else if (type & TYPE_HOST_GREAT_GRANDPARENT) {
        QWidget* grand = host->parentWidget();
        QWidget* great = grand ? grand->parentWidget() : nullptr;
        if (!great)
            return nullptr;
        x += host->x() + grand->x();
        y += host->y() + grand->y();
        host = great;
    }
    if (at) {
        // A keypad that does not exist counts as size 0, so the caller still gets a host and a
        // position.
        const QWidget* pad = (type & TYPE_CHARS) ? static_cast<QWidget*>(gpNumCharPad) : gpNumPad;
        const int padW = pad ? pad->width() : 0;
        const int padH = pad ? pad->height() : 0;
        // Shifts the keypad left until its right edge meets the host's: with a host 1024 wide and
        // a keypad 300 wide, x 800 becomes 724.
        if (x + padW > host->width())
            x = host->width() - padW;
        // Compared with the screen height, as on the panel, whose hosts start near the top.
        if (y + padH >= gShowH - 49)
            y = y - padH - 45;
        // This limit comes last, so it has the final word on y, even after the keypad was lifted
        // above.
        if (y + padH > host->height())
            y = host->height() - padH;
        *at = QPoint(x, y);
    }
    return host;
}

void Edit::OpenKeypad()
{
    QWidget* pad = nullptr;
    if (type & TYPE_CHARS) {
        pad = gpNumCharPad;
    } else if (gpNumPad) {
        gpNumPad->eraseAll();
        pad = gpNumPad;
    }
    if (!pad)
        return;
    QPoint at;
    QWidget* host = KeypadHost(&at);
    if (!host)
        return;
    // The keypads are shared by the fields, so one may still sit in another field's host. The new
    // parent must be set before move(), because the position is in the host's coordinates, and
    // before show(), because setParent() hides a widget.
    if (pad->parentWidget() != host)
        pad->setParent(host);
    pad->move(at);
    pad->show();
    // Siblings created later would otherwise cover the keypad.
    pad->raise();
}

bool Edit::event(QEvent* e)
{
    // These steps run before QLineEdit handles the event. On FocusOut the pointer is therefore
    // cleared and the keypads are hidden before focusOutEvent() runs.
    switch (e->type()) {
    case QEvent::FocusIn:
        if (echoMode() == QLineEdit::Password) {
            setText(QString());
            // clearFocus() delivers FocusOut at once, which re-enters this method and sets
            // currentEdit to null. The assignment below has to come after it, or the keypads would
            // have no field to type into.
            clearFocus();
            setPlaceholderText(gaLanStr[125][gLan]);
        }
        MoJuWizard::currentEdit = this;
        break;
    case QEvent::FocusOut:
        MoJuWizard::currentEdit = nullptr;
        if (gpNumCharPad)
            gpNumCharPad->setVisible(false);
        if (gpNumPad)
            gpNumPad->setVisible(false);
        break;
    case QEvent::MouseButtonRelease:
        // A release opens the keypad only while some field is current. The release that
        // keyPressEvent() makes up passes through here too.
        if (MoJuWizard::currentEdit)
            OpenKeypad();
        break;
    default:
        break;
    }
    return QLineEdit::event(e);
}

void Edit::keyPressEvent(QKeyEvent* e)
{
    // Key code 13 is not Qt::Key_Return, which has a much larger value and is handled below as
    // confirm.
    if (e->key() == Qt::Key_Period || e->key() == 13) {
        emit sig_Dot();
    } else if (e->key() == Qt::Key_Return) {
        if (gpNumCharPad && gpNumCharPad->isVisible()) {
            gpNumCharPad->HideUpdate();
        } else if (gpNumPad && gpNumPad->isVisible()) {
            gpNumPad->HideUpdate();
        } else {
            // With no keypad open, Return acts like a tap: the made-up release reaches event(),
            // which opens the keypad. sendEvent() returns only after delivery, so the event can
            // live on the stack.
            QMouseEvent release(QEvent::MouseButtonRelease, QPointF(0, 0), mapToGlobal(QPointF(0, 0)),
                                Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(this, &release);
        }
    }
    // The base class gets the key in every case, also after sig_Dot has moved the focus to another
    // field.
    QLineEdit::keyPressEvent(e);
}

// ---------------------------------------------------------------------------------------------
// EditParam

EditParam::EditParam(int type_, QString unit, EditBox* box_) : Edit(type_, box_, 1), box(box_)
{
    unitFontPx = SmallLayout() ? 10 : 27;
    if (!unit.isEmpty()) {
        unitLabel = new QLabel(unit, this);
        unitLabel->setFont(KitFont(unitFontPx));
        unitLabel->setAlignment(Qt::AlignCenter);
        // The width is estimated from the number of characters: at 27 px a two-letter unit gets 27
        // * 2 + 10 = 64.
        unitLabel->setFixedSize(unitFontPx * int(unit.size()) + 10, SmallLayout() ? 30 : 50);
        const QMargins m = textMargins();
        // The right margin grows by the label's width, so the centred value is laid out in the
        // space left of the unit.
        setTextMargins(m.left(), m.top(), unitLabel->width(), m.bottom());
        auto* lay = new QHBoxLayout(this);
        lay->setSpacing(0);
        lay->setContentsMargins(0, 0, 0, 0);
        lay->addStretch();
        lay->addWidget(unitLabel);
        connect(this, &QLineEdit::textChanged, this, &EditParam::ChangeLabelP);
    }
    setFocusPolicy(Qt::StrongFocus);
    setAlignment(Qt::AlignCenter);
}

void EditParam::ChangeLabelP(QString text)
{
    if (!unitLabel)
        return;
    // Takes 13.5 px as the width of one character. In a field 137 wide with a label 37 wide, three
    // characters give (137 - 37 + 40) / 2 = 70. Longer text pushes the label further right.
    const int x = (width() - unitLabel->width() + int(13.5 * text.size())) / 2;
    unitLabel->move(x, 1);
}

void EditParam::focusOutEvent(QFocusEvent* e)
{
    // In an EditBox this signal runs CheckRange, so the typed entry is clamped and reported before
    // the base class finishes the focus change.
    emit focusOut();
    Edit::focusOutEvent(e);
}

// ---------------------------------------------------------------------------------------------
// EditBox

EditBox::EditBox(int minimum, int maximum, QWidget* parent, const QString& title, QString unit, int type_,
                 int divisor_)
    : QWidget(parent), minValue(minimum), maxValue(maximum), divisor(divisor_ < 1 ? 1 : divisor_),
      showType(type_), titleText(title)
{
    const bool small = SmallLayout();
    const QSize titleSize = small ? QSize(65, 28) : QSize(160, 50);
    const QSize buttonSize = small ? QSize(40, 28) : QSize(127, 50);
    const QSize fieldSize = small ? QSize(50, 28) : QSize(137, 50);
    const int fontPx = small ? 12 : 27;

    titleLabel = new QLabel(title, this);
    titleLabel->setFixedSize(titleSize);
    titleLabel->setFont(KitFont(fontPx));
    SetYellowText(titleLabel);
    titleLabel->setAlignment(Qt::AlignCenter);

    auto stepCaption = [this](const char* sign, double step) {
        // The captions show the step in displayed units: with divisor 10 the buttons read 0.5 and
        // 0.1, although the stored value moves by 5 and 1. The constructor holds the divisor at 1
        // or more, so this never divides by zero.
        return QStringLiteral("%1 %2").arg(QLatin1String(sign), QString::number(step / divisor, 'g'));
    };
    auto makeButton = [&](const QString& caption, void (EditBox::*slot)()) {
        auto* b = new ColorButton(caption, this, 3);
        b->setFixedSize(buttonSize);
        connect(b, &QPushButton::clicked, this, slot);
        b->SetRepeat();
        return b;
    };
    subFiveButton = makeButton(stepCaption("-", 5.0), &EditBox::SubFive);
    subOneButton = makeButton(stepCaption("-", 1.0), &EditBox::SubOne);

    edit = new EditParam(9, unit, this);
    edit->setFixedSize(fieldSize);
    edit->setFrame(true);
    edit->setFont(KitFont(fontPx));
    connect(edit, &EditParam::focusOut, this, &EditBox::CheckRange);

    addOneButton = makeButton(stepCaption("+", 1.0), &EditBox::AddOne);
    addFiveButton = makeButton(stepCaption("+", 5.0), &EditBox::AddFive);

    boxLayout = new QHBoxLayout(this);
    boxLayout->setContentsMargins(0, 0, 0, 0);
    boxLayout->addWidget(titleLabel);
    boxLayout->addWidget(subFiveButton);
    boxLayout->addWidget(subOneButton);
    boxLayout->addWidget(edit);
    boxLayout->addWidget(addOneButton);
    boxLayout->addWidget(addFiveButton);
    boxLayout->setSpacing(small ? 5 : 10);
    // The box always takes the size its layout asks for, so its owner cannot stretch it.
    boxLayout->setSizeConstraint(QLayout::SetFixedSize);

    // Until the owner sets a value the box holds its minimum (shown, not reported).
    curValue = minValue;
    setValue();
}

void EditBox::setValue(int value)
{
    // Must be cleared before CheckRange, which would otherwise replace the new value with the
    // number still being typed.
    typing = false;
    curValue = value;
    CheckRange();
}

// Takes 64 bits because a typed number may lie outside int. The exception for 0 matches the one in
// CheckRange.
bool EditBox::InRange(qint64 v) const { return (v >= minValue && v <= maxValue) || (v == 0 && use0); }

void EditBox::setTypedValue(qint64 value)
{
    typing = true;
    // Only the upper end is cut, because a number below the minimum may just be incomplete. With a
    // range of 10 to 500, typing 250 passes through 2, which is shown but not reported, then
    // reports 25 and 250. Typing 600 gives 500.
    typed = qMin(value, qint64(maxValue));
    // The typed number is in stored units: with show type 2 and divisor 10, 125 is shown as 12.5.
    if (showType == 0)
        edit->setText(QString::number(typed));
    else if (showType == 2)
        edit->setValue(double(typed) / divisor);
    if (InRange(typed)) {
        curValue = int(typed);
        emit valueChanged(curValue);
    }
}

void EditBox::setText(const QString& title) { titleLabel->setText(title); }

void EditBox::CheckRange()
{
    if (typing) {
        // The end of a typed entry: the number as typed, clamped now.
        typing = false;
        // The number is narrowed to int before the range check below, so a value beyond int ends
        // at its limit instead of wrapping.
        curValue = int(qBound(qint64(INT_MIN), typed, qint64(INT_MAX)));
    }
    // With a minimum of 10, a value of 9 becomes 10, while 0 stays 0 if use0 is set.
    if (curValue < minValue) {
        if (!(curValue == 0 && use0))
            curValue = minValue;
    } else if (curValue > maxValue) {
        curValue = maxValue;
    }
    setValue();
    // Emitted on every call, even if the value is the same as before, so receivers must cope with
    // repeats.
    emit valueChanged(curValue);
}

// Reads only curValue, so calling it during a typed entry replaces the digits on show with the
// last accepted value.
void EditBox::setValue()
{
    if (showType == 0)
        edit->setValue(curValue);
    else if (showType == 2)
        edit->setValue(double(curValue) / divisor);
}

namespace {
// Steps are taken in 64 bits so a step at the ends of int cannot wrap round.
int stepped(qint64 value, int step)
{
    // Near the top of int, INT_MAX + 5 fits in 64 bits and is then cut back to INT_MAX. The box's
    // own range is applied afterwards by setValue(int).
    const qint64 v = value + step;
    return int(qBound(qint64(INT_MIN), v, qint64(INT_MAX)));
}
}  // namespace

// A step during a typed entry starts from the number typed.
void EditBox::AddOne() { setValue(stepped(typedValue(), 1)); }
// At the minimum the clamp undoes the step, yet the value is still reported. With a minimum of 1
// and use0 set, the step from 1 reaches 0 and stays there.
void EditBox::SubOne() { setValue(stepped(typedValue(), -1)); }
void EditBox::AddFive() { setValue(stepped(typedValue(), 5)); }
void EditBox::SubFive() { setValue(stepped(typedValue(), -5)); }

// ---------------------------------------------------------------------------------------------
// EditIP

EditIP::EditIP(const QString& title, QWidget* parent) : QWidget(parent)
{
    const bool small = SmallLayout();
    const QFont font = KitFont(small ? 17 : 30);
    const QSize fieldSize = small ? QSize(50, 30) : QSize(100, 50);
    setFixedHeight(small ? 50 : 80);

    titleLabel = new QLabel(title, this);
    titleLabel->setFont(font);
    SetYellowText(titleLabel);
    titleLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    titleLabel->setFixedWidth(fieldSize.width() * 2);

    // One validator serves all four fields and belongs to this widget. It checks typed input but
    // not setText(), which is why TextChanged limits the number again.
    validator_ = new QIntValidator(0, 255, this);
    for (int k = 0; k < 4; ++k) {
        ipFields[k] = new Edit(9, this, 1);
        ipFields[k]->setFont(font);
        ipFields[k]->setFixedSize(fieldSize);
        ipFields[k]->setValidator(validator_);
    }
    for (int k = 0; k < 3; ++k) {
        dotLabels[k] = new QLabel(QStringLiteral("."), this);
        dotLabels[k]->setFont(font);
        SetYellowText(dotLabels[k]);
        dotLabels[k]->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    }

    rowLayout = new QHBoxLayout(this);
    rowLayout->addWidget(titleLabel, 10);
    for (int k = 0; k < 4; ++k) {
        rowLayout->addWidget(ipFields[k], 5);
        if (k < 3)
            rowLayout->addWidget(dotLabels[k], 0);
    }

    connect(ipFields[0], &QLineEdit::textChanged, this, &EditIP::SlotTextChg_0);
    connect(ipFields[1], &QLineEdit::textChanged, this, &EditIP::SlotTextChg_1);
    connect(ipFields[2], &QLineEdit::textChanged, this, &EditIP::SlotTextChg_2);
    connect(ipFields[3], &QLineEdit::textChanged, this, &EditIP::SlotTextChg_3);
    // The last field has no connection, since PressDot moves to the field after it and there is
    // none.
    connect(ipFields[0], &Edit::sig_Dot, this, &EditIP::SlotPressDot_0);
    connect(ipFields[1], &Edit::sig_Dot, this, &EditIP::SlotPressDot_1);
    connect(ipFields[2], &Edit::sig_Dot, this, &EditIP::SlotPressDot_2);
}

// QWidget::setGeometry is not virtual, so this version runs only when it is called through an
// EditIP.
void EditIP::setGeometry(int x, int y, int w, int h)
{
    rowLayout->setGeometry(QRect(x, y, w, h));
    QWidget::setGeometry(x, y, w, h);
}

// Each part is read as a number, so an empty field counts as 0 and leading zeros vanish: 192,
// empty, 01 and 5 give 192.0.1.5.
QString EditIP::getTextIP()
{
    QStringList parts;
    for (Edit* f : ipFields)
        parts << QString::number(f->text().toInt());
    address = parts.join(QLatin1Char('.'));
    return address;
}

void EditIP::setTextIP(const QString& ip)
{
    int part = 0;
    QString collected;
    for (const QChar c : ip) {
        if (c == QLatin1Char('.')) {
            // The index stops at the fourth field, so further parts overwrite that one: 1.2.3.4.5
            // leaves 5 in it.
            if (part < 3)
                ++part;
            collected.clear();
        } else {
            collected += c;
            // Every setText() that changes the field runs TextChanged, so textchange also reports
            // partial addresses: 192 is written as 1, 19 and 192.
            ipFields[part]->setText(collected);
        }
    }
}

// Writing the corrected text back triggers this slot again if it differs, for example when 007
// becomes 7. The nested call finds the text already correct, and QLineEdit sends no textChanged
// for equal text, so the recursion ends there. In that case textchange is emitted twice with the
// same address. An emptied field turns into 0 at once.
void EditIP::TextChanged(int field, const QString& text)
{
    // Non-numeric text reads as 0; a part is held to 0..255.
    const int v = qBound(0, text.toInt(), 255);
    ipFields[field]->setText(QString::number(v));
    emit textchange(getTextIP());
}

void EditIP::SlotTextChg_0(QString text) { TextChanged(0, text); }
void EditIP::SlotTextChg_1(QString text) { TextChanged(1, text); }
void EditIP::SlotTextChg_2(QString text) { TextChanged(2, text); }
void EditIP::SlotTextChg_3(QString text) { TextChanged(3, text); }

// Valid for fields 0 to 2 only. Moving the focus sends FocusOut to the old field before FocusIn to
// the new one, so currentEdit ends up pointing at the new field.
void EditIP::PressDot(int field)
{
    ipFields[field + 1]->setText(QStringLiteral("0"));
    ipFields[field + 1]->setFocus(Qt::OtherFocusReason);
}

void EditIP::SlotPressDot_0() { PressDot(0); }
void EditIP::SlotPressDot_1() { PressDot(1); }
void EditIP::SlotPressDot_2() { PressDot(2); }

// ---------------------------------------------------------------------------------------------
// EditDateTime

EditDateTime::EditDateTime(const QString& title, QWidget* parent) : QWidget(parent)
{
    const bool small = SmallLayout();
    const QFont font = KitFont(small ? 17 : 30);
    const QSize editSize = small ? QSize(200, 40) : QSize(330, 60);
    const int arrow = small ? 40 : 60;

    titleLabel = new QLabel(title, this);
    titleLabel->setFont(font);
    SetYellowText(titleLabel);
    titleLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    // QDateTime is not a QObject and has no parent to free it, so the destructor deletes it.
    chosenTime = new QDateTime(platform::now());

    dateEdit = new QDateEdit(this);
    dateEdit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    // The panel's hardware clock keeps the years 2000 to 2099.
    dateEdit->setDateRange(QDate(2000, 1, 1), QDate(2099, 12, 31));
    dateEdit->setDate(chosenTime->date());
    dateEdit->setFont(font);
    dateEdit->setFixedSize(editSize);
    dateEdit->setAlignment(Qt::AlignCenter);
    dateEdit->setStyleSheet(
        QStringLiteral("QDateEdit::up-button{subcontrol-origin:border;subcontrol-position:right;image: "
                       "url(./images/right.png);width: %1px;height: %1px;}QDateEdit::down-button "
                       "{subcontrol-origin:border;subcontrol-position:left;image: url(./images/left.png);width: "
                       "%1px;height: %1px;}")
            .arg(arrow));

    timeEdit = new QTimeEdit(this);
    timeEdit->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    timeEdit->setTime(chosenTime->time());
    timeEdit->setFont(font);
    timeEdit->setFixedSize(editSize);
    timeEdit->setAlignment(Qt::AlignCenter);
    timeEdit->setStyleSheet(
        QStringLiteral("QTimeEdit::up-button{subcontrol-origin:border;subcontrol-position:right;image: "
                       "url(./images/right.png);width: %1px;height: %1px;}QTimeEdit::down-button "
                       "{subcontrol-origin:border;subcontrol-position:left;image: url(./images/left.png);width: "
                       "%1px;height: %1px;}")
            .arg(arrow));

    gridLayout = new QGridLayout(this);
    gridLayout->setContentsMargins(5, 5, 5, 5);
    // The small layout puts the title on a row of its own with both editors below it; the large
    // one keeps all three on one row.
    if (small) {
        gridLayout->addWidget(titleLabel, 0, 0);
        gridLayout->addWidget(dateEdit, 1, 0);
        gridLayout->addWidget(timeEdit, 1, 1);
    } else {
        gridLayout->addWidget(titleLabel, 0, 0);
        gridLayout->addWidget(dateEdit, 0, 1);
        gridLayout->addWidget(timeEdit, 0, 2);
    }
    gridLayout->setHorizontalSpacing(small ? 6 : 10);
    gridLayout->setVerticalSpacing(10);
    gridLayout->setSizeConstraint(QLayout::SetFixedSize);
}

EditDateTime::~EditDateTime() { delete chosenTime; }

void EditDateTime::ShowDateTime()
{
    // The clock is read once for both editors. Two reads around midnight could pair the old date
    // with the new time.
    const QDateTime now = platform::now();
    dateEdit->setDate(now.date());
    timeEdit->setTime(now.time());
}

void EditDateTime::setSysDateTime()
{
    *chosenTime = QDateTime(dateEdit->date(), timeEdit->time());
    // Without an AM/PM marker in the format, hh gives the hour from 00 to 23.
    const QString text = chosenTime->toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    platform::runner().run(QStringLiteral("date"), {QStringLiteral("-s"), text}, 3000);
    // Copies the system clock into the hardware clock, so it has to follow the date command; run
    // first, it would store the old time.
    platform::runner().run(QStringLiteral("hwclock"), {QStringLiteral("--systohc")}, 3000);
}

// ---------------------------------------------------------------------------------------------
// CheckBox

CheckBox::CheckBox(QWidget* parent, const QString& text) : QCheckBox(text, parent)
{
    const bool small = SmallLayout();
    SetYellowText(this);
    setFont(KitFont(small ? 14 : 28));
    const int side = small ? 16 : 32;
    setStyleSheet(QStringLiteral("QCheckBox::indicator {width: %1px; height: %2px;} QCheckBox::indicator:checked "
                                 "{border-image: url(images/check.png);}")
                      .arg(side)
                      .arg(side));
}

int CheckBox::value() const { return checkState() == Qt::Checked ? 1 : 0; }

// Any value other than 0 checks the box, so after setValue(5) value() returns 1.
void CheckBox::setValue(int on) { setCheckState(on ? Qt::Checked : Qt::Unchecked); }
