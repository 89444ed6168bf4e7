#pragma once
// Edit fields of the touch panel. The panel has no keyboard: a tapped Edit opens one of the two
// on-screen keypads next to itself (the digit keypad gpNumPad or the character keypad gpNumCharPad)
// and makes itself MoJuWizard::currentEdit, which is what the keypads type into. EditBox is the
// labelled integer spin box of the settings screen; EditIP, EditDateTime and CheckBox are the
// composite editors built from these fields.
#include <QCheckBox>
#include <QLineEdit>
#include <QString>
#include <QWidget>

class ColorButton;
class EditBox;
class QDateEdit;
class QDateTime;
class QGridLayout;
class QHBoxLayout;
class QIntValidator;
class QLabel;
class QTimeEdit;

// Yellow text in every colour group (titles, check boxes).
void SetYellowText(QWidget* w);

class Edit : public QLineEdit {
    Q_OBJECT
public:
    // Bits of `type`: 2 = character keypad (else digit keypad); 8 = the keypad is hosted by the
    // field's grandparent; 16 (without 8) = by its great-grandparent; else by its parent.
    enum { TYPE_CHARS = 2, TYPE_HOST_GRANDPARENT = 8, TYPE_HOST_GREAT_GRANDPARENT = 16 };

    // style 1 applies the text-field style with accent 2.
    Edit(int type, QWidget* parent, int style = 1);
    ~Edit() override;

    void setValue(int value);
    void setValue(double value);

    // Opens this field's keypad at its place (what a tap's release does).
    void OpenKeypad();
    // The widget that hosts this field's keypad, and the keypad's place in it, as a tap would
    // place it now (null when the field has no such ancestor).
    QWidget* KeypadHost(QPoint* at = nullptr) const;

    int type = 0;

signals:
    // The period key (or key code 13) was pressed in the field.
    void sig_Dot();

protected:
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
};

// The value field of an EditBox: digits typed on the keypad go to the box's value.
class EditParam : public Edit {
    Q_OBJECT
public:
    EditParam(int type, QString unit, EditBox* box);

    EditBox* box = nullptr;
    QLabel* unitLabel = nullptr;
    int unitFontPx = 27;

signals:
    void focusOut();

public slots:
    // Keeps the unit label at the right end of the centred value.
    void ChangeLabelP(QString text);

protected:
    void focusOutEvent(QFocusEvent* e) override;
};

class EditBox : public QWidget {
    Q_OBJECT
public:
    // showType (`type`): 0 shows the value, 2 shows value / divisor, anything else shows nothing.
    EditBox(int minimum, int maximum, QWidget* parent, const QString& title, QString unit = QString(),
            int type = 0, int divisor = 1);

    int value() const { return curValue; }
    void setValue(int value);
    // A number typed on the keypad, digit by digit: shown as typed (cut only at the maximum) and
    // reported at once when it is in the range; CheckRange clamps it when the entry ends (confirm
    // or focus loss). value() keeps the last value in the range meanwhile.
    void setTypedValue(qint64 typed);
    // The typed number while an entry is open, else value().
    qint64 typedValue() const { return typing ? typed : curValue; }
    void setUse0(bool on) { use0 = on; }
    void setText(const QString& title);

    EditParam* edit = nullptr;
    ColorButton* addOneButton = nullptr;
    ColorButton* subOneButton = nullptr;
    ColorButton* addFiveButton = nullptr;
    ColorButton* subFiveButton = nullptr;
    QLabel* titleLabel = nullptr;
    QHBoxLayout* boxLayout = nullptr;
    int minValue = 0;
    int maxValue = 0;
    int curValue = 0;
    bool use0 = false;
    int divisor = 1;
    int showType = 0;
    QString titleText;
    bool typing = false;  // a typed number waits for the end of the entry
    qint64 typed = 0;

signals:
    void valueChanged(int value);

public slots:
    // Clamps the value into the range (0 may stay with use0), shows it and reports it.
    void CheckRange();
    // Shows the value without clamping and without a signal.
    void setValue();
    void AddOne();
    void SubOne();
    void AddFive();
    void SubFive();

private:
    bool InRange(qint64 v) const;
};

// A titled IPv4 address of four digit fields, each held to 0..255.
class EditIP : public QWidget {
    Q_OBJECT
public:
    EditIP(const QString& title, QWidget* parent);

    void setGeometry(int x, int y, int w, int h);
    QString getTextIP();
    // Writes a dotted address into the fields character by character; parts the text does not
    // reach keep their text.
    void setTextIP(const QString& ip);

    QLabel* titleLabel = nullptr;
    QLabel* dotLabels[3] = {};
    Edit* ipFields[4] = {};
    QHBoxLayout* rowLayout = nullptr;
    QString address;

signals:
    void textchange(QString address);

public slots:
    void SlotTextChg_0(QString text);
    void SlotTextChg_1(QString text);
    void SlotTextChg_2(QString text);
    void SlotTextChg_3(QString text);
    void SlotPressDot_0();
    void SlotPressDot_1();
    void SlotPressDot_2();

private:
    void TextChanged(int field, const QString& text);
    void PressDot(int field);
    QIntValidator* validator_ = nullptr;
};

// A titled date and time editor that can load the clock and set the system and hardware clocks.
class EditDateTime : public QWidget {
    Q_OBJECT
public:
    EditDateTime(const QString& title, QWidget* parent);
    ~EditDateTime() override;

    // Loads the current date and time into the editors.
    void ShowDateTime();
    // Sets the system clock, then the hardware clock, to the chosen date and time, through the
    // command runner; results are not examined.
    void setSysDateTime();

    QDateEdit* dateEdit = nullptr;
    QTimeEdit* timeEdit = nullptr;
    QLabel* titleLabel = nullptr;
    QDateTime* chosenTime = nullptr;
    QGridLayout* gridLayout = nullptr;
};

class CheckBox : public QCheckBox {
    Q_OBJECT
public:
    CheckBox(QWidget* parent, const QString& text);
    // 1 when checked; unchecked and partially checked give 0.
    int value() const;
    void setValue(int on);
};
