/*
 * Turns touches on two keypads into changes of whatever field MoJuWizard::currentEdit points to at
 * that moment. Key captions are the source of what is typed: NumberInput reads a digit and either
 * feeds it to the number box behind the field or edits the text, while NumCharInput appends the
 * caption's character and changes pages by rewriting captions. In NumberInput, firstKey decides
 * whether a digit replaces the old content or extends it. Its confirm key ends the edit or hands
 * the entry to the password prompt; the confirm key of NumCharInput only hides the pad.
 */
#include "widgets/numberinput.h"

#include "core/globals.h"
#include "core/messagetable.h"
#include "core/mojuwizard.h"
#include "widgets/colorbutton.h"
#include "widgets/edit.h"
#include "widgets/kitfont.h"

#include <QButtonGroup>
#include <QPainter>
#include <QPaintEvent>


// Null until assigned, which is why PasswordBox tests gpNumPad before each use.
NumberInput* gpNumPad = nullptr;
NumCharInput* gpNumCharPad = nullptr;

namespace {

// The QPointer turns null by itself when the prompt is destroyed, so passwordPrompt() then returns
// null and not a dangling pointer.
QPointer<QWidget>& passwordPromptSlot()
{
    static QPointer<QWidget> prompt;
    return prompt;
}

// Both keypads: a translucent light panel with a thin dark frame along its edge.
void paintPad(QWidget* pad, QPaintEvent* event)
{
    QPainter p(pad);
    const QColor fill(255, 251, 240, 200);
    p.setPen(fill);
    p.fillRect(event->rect(), fill);
    p.setPen(QColor(0x19, 0x15, 0x32));
    // A one-pixel outline covers one pixel more than the width and height passed in, so 1 is taken
    // off to keep the right and bottom edges inside the pad.
    p.drawRect(0, 0, pad->width() - 1, pad->height() - 1);
}

// Backspace on a field: the last character goes, the cursor stands before the last one left.
void backspace(Edit* edit)
{
    QString t = edit->text();
    t.chop(1);
    edit->setText(t);
    // Comes after setText, which moves the cursor to the end. For "123" the text becomes "12" and
    // the cursor stands at 1; both pads still add the next character at the end of the text,
    // wherever the cursor is.
    edit->setCursorPosition(t.isEmpty() ? 0 : int(t.size()) - 1);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// NumberInput

NumberInput::NumberInput(QWidget* parent) : QWidget(parent)
{
    InstallKitFonts();
    setWindowFlags(Qt::CustomizeWindowHint);
    const bool small = SmallLayout();
    const int keyW = small ? 80 : 100;
    const int keyH = small ? 45 : 70;
    const int gap = small ? 6 : 5;
    setGeometry(0, 0, small ? 345 : 427, small ? 155 : 230);

    keyGroup = new QButtonGroup(this);
    connect(keyGroup, &QButtonGroup::idClicked, this, &NumberInput::setContent);

    // Four columns and three rows, with the digits filling the first ten cells and the two
    // function keys the last two. On the large layout cell(2, 3) starts at x = 5 + 3 * 105 = 320
    // and y = 5 + 2 * 75 = 155, so it ends at 420 and 225, inside the 427 x 230 pad. A change of
    // key size or gap needs the pad size checked as well.
    auto cell = [&](int row, int col) { return QRect(5 + col * (keyW + gap), 5 + row * (keyH + gap), keyW, keyH); };
    static const char* const kDigits[10] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0"};
    for (int id = 0; id < 10; ++id) {
        digitKeys[id] = new ColorButton(QLatin1String(kDigits[id]), this, 3);
        digitKeys[id]->setGeometry(cell(id / 4, id % 4));
        digitKeys[id]->setFocusPolicy(Qt::NoFocus);
        // The id is a position and not the digit: id 0 carries "1" and id 9 carries "0".
        // setContent therefore goes by the caption. The back and confirm keys stay out of the
        // group, so they never reach setContent.
        keyGroup->addButton(digitKeys[id], id);
    }
    backKey = new ColorButton(gaLanStr[157][gLan], this, 3);
    backKey->setGeometry(cell(2, 2));
    backKey->setFocusPolicy(Qt::NoFocus);
    confirmKey = new ColorButton(gaLanStr[121][gLan], this, 3);
    confirmKey->setGeometry(cell(2, 3));
    confirmKey->setFocusPolicy(Qt::NoFocus);
    connect(backKey, &QPushButton::clicked, this, &NumberInput::eraseContent);
    connect(confirmKey, &QPushButton::clicked, this, &NumberInput::HideUpdate);

    setFocusPolicy(Qt::NoFocus);
    firstKey = true;
    hide();
}

void NumberInput::setPasswordPrompt(QWidget* prompt) { passwordPromptSlot() = prompt; }

QWidget* NumberInput::passwordPrompt() { return passwordPromptSlot().data(); }

// Types one digit. A field whose class is exactly EditParam passes numbers to its box; other
// fields get the character as text. The class name test guards the static_cast below it, so a
// subclass with its own meta-object would be treated as plain text.
void NumberInput::setContent(int id)
{
    Edit* edit = MoJuWizard::currentEdit;
    QAbstractButton* key = keyGroup->button(id);
    if (!edit || !key)
        return;
    const QString caption = key->text();
    if (qstrcmp(edit->metaObject()->className(), "EditParam") == 0) {
        EditBox* box = static_cast<EditParam*>(edit)->box;
        const int digit = caption.toInt();
        if (box) {
            // The typed number grows digit by digit (6, 0 is 60 even in a box from 30); the box
            // clamps it when the entry ends. In 64 bits, so a long run of digits cannot wrap round.
            if (firstKey) {
                firstKey = false;
                box->setTypedValue(digit);
            } else {
                // With 25 in the box, typing 7 and then 3 first replaces the value with 7 and then
                // makes it 7 * 10 + 3 = 73.
                box->setTypedValue(box->typedValue() * 10 + digit);
            }
        }
    } else {
        const QString ch = caption.left(1);
        if (firstKey) {
            firstKey = false;
            edit->setText(ch);
        } else {
            edit->setText(edit->text() + ch);
        }
    }
    // The box may have been replaced meanwhile by a focus change; look the edit up again.
    if (MoJuWizard::currentEdit == edit)
        edit->setCursorPosition(int(edit->text().size()));
}

void NumberInput::eraseContent()
{
    Edit* edit = MoJuWizard::currentEdit;
    if (!edit)
        return;
    backspace(edit);
    // Once the field is empty the next digit starts a fresh entry instead of extending the box's
    // typed value.
    if (edit->text().isEmpty())
        firstKey = true;
}

void NumberInput::eraseAll()
{
    if (Edit* edit = MoJuWizard::currentEdit) {
        edit->setText(QString());
        edit->setCursorPosition(0);
    }
    firstKey = true;
}

// Hides the pad, then either submits or ends the entry. While the password prompt is visible it
// emits chkpassword and returns early, leaving currentEdit in place so that a refused entry can be
// typed again. Otherwise the field gives up the focus, and currentEdit is compared again
// afterwards because the focus change may already have reset it.
void NumberInput::HideUpdate()
{
    if (isVisible()) {
        hide();
        if (gpWin)
            gpWin->update();
    }
    QWidget* prompt = passwordPrompt();
    if (prompt && prompt->isVisible()) {
        emit chkpassword();
        return;
    }
    if (Edit* edit = MoJuWizard::currentEdit) {
        edit->clearFocus();
        // A field that never held the focus (the slider's entry) gets no focus-out: end it here,
        // and a box's typed number is clamped as a focus-out would.
        if (MoJuWizard::currentEdit == edit) {
            MoJuWizard::currentEdit = nullptr;
            if (qstrcmp(edit->metaObject()->className(), "EditParam") == 0)
                if (EditBox* box = static_cast<EditParam*>(edit)->box)
                    box->CheckRange();
        }
    }
}

void NumberInput::paintEvent(QPaintEvent* event) { paintPad(this, event); }
// The empty handlers accept the event. The QWidget defaults would ignore it and pass a touch
// between the keys on to the widget behind the pad.
void NumberInput::mousePressEvent(QMouseEvent*) {}
void NumberInput::mouseReleaseEvent(QMouseEvent*) {}

// ---------------------------------------------------------------------------------------------
// NumCharInput

namespace {
// The three tables must keep the same row lengths, 11, 10, 9 and 7, because each character is
// matched to a key by its position. Together they make the 37 keys of CHAR_KEYS.
const char* const kUpperRows[4] = {"1234567890_", "QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
const char* const kLowerRows[4] = {"1234567890_", "qwertyuiop", "asdfghjkl", "zxcvbnm"};
const char* const kPunctRows[4] = {"1234567890_", "-=[]\\;',./", "@#$%^?*()", "`~!{}:\""};
// Running sums of the row lengths: 11, 11 + 10 = 21 and 21 + 9 = 30.
const int kRowFirstId[4] = {0, 11, 21, 30};
}  // namespace

NumCharInput::NumCharInput(QWidget* parent) : QWidget(parent)
{
    InstallKitFonts();
    setWindowFlags(Qt::CustomizeWindowHint);
    const bool small = SmallLayout();
    const int padW = small ? 450 : 785;
    const int padH = small ? 165 : 295;
    const int keyW = small ? 37 : 65;
    const int spacing = small ? 3 : 5;
    const int margin = small ? 6 : 10;
    const int wideW = small ? 50 : 80;
    const int pitch = keyW + spacing;
    setGeometry(0, 0, padW, padH);

    keyGroup = new QButtonGroup(this);
    connect(keyGroup, &QButtonGroup::idClicked, this, &NumCharInput::setContent);

    // Staggers the rows like a typewriter keyboard. With a key width of 65 and a margin of 10 the
    // rows start at 10, 42, 62 and 106; the divisions are in integers.
    const int rowStart[4] = {margin, margin + keyW / 2, margin + 4 * (keyW / 5), margin + 3 * (keyW / 2)};
    for (int i = 0; i < 41; ++i) {
        keys[i] = new ColorButton(QString(), this, 3);
        keys[i]->hide();
        keys[i]->setFocusPolicy(Qt::NoFocus);
        QRect geometry;
        QString caption;
        if (i < CHAR_KEYS) {
            // Searches from the last row upwards for the row that holds this id. Id 25 is below 30
            // but not below 21, so it falls in row 2 at j = 4, which is "G"; on the large layout
            // its key lies at x = 62 + 4 * 70 = 342 and y = 10 + 2 * 70 = 150.
            int row = 3;
            while (row > 0 && i < kRowFirstId[row])
                --row;
            const int j = i - kRowFirstId[row];
            geometry = QRect(rowStart[row] + j * pitch, margin + row * pitch, keyW, keyW);
            caption = QString(QLatin1Char(kUpperRows[row][j]));
        } else if (i == KEY_SYMBOL) {
            geometry = QRect(padW - wideW - margin, margin + 2 * pitch, wideW, keyW);
            caption = gaLanStr[441][gLan];
        } else if (i == KEY_CASE) {
            geometry = QRect(margin, margin + 3 * pitch, wideW, keyW);
            caption = gaLanStr[158][gLan];
        } else if (i == KEY_BACK) {
            geometry = QRect(padW - 2 * (wideW + margin), margin + 3 * pitch, wideW, keyW);
            caption = gaLanStr[157][gLan];
        } else {
            geometry = QRect(padW - wideW - margin, margin + 3 * pitch, wideW, keyW);
            caption = gaLanStr[121][gLan];
        }
        keys[i]->setGeometry(geometry);
        keys[i]->setText(caption);
        keys[i]->show();
        // Only character keys join the group, so the ids arriving in setContent are also indexes
        // into keys. The four function keys are connected one by one below.
        if (i < CHAR_KEYS)
            keyGroup->addButton(keys[i], i);
    }
    connect(keys[KEY_SYMBOL], &QPushButton::clicked, this, &NumCharInput::SlotChgChar_Punc);
    connect(keys[KEY_CASE], &QPushButton::clicked, this, &NumCharInput::SlotCap);
    connect(keys[KEY_BACK], &QPushButton::clicked, this, &NumCharInput::eraseContent);
    connect(keys[KEY_CONFIRM], &QPushButton::clicked, this, &NumCharInput::HideUpdate);
    setFocusPolicy(Qt::NoFocus);
    hide();
}

void NumCharInput::TakePage(Page page)
{
    const char* const* rows = page == PAGE_UPPER ? kUpperRows : page == PAGE_LOWER ? kLowerRows : kPunctRows;
    // Starts at row 1 because the digit row is the same on all pages. Since setContent reads the
    // captions, replacing them is all it takes to change what the keys type.
    for (int row = 1; row < 4; ++row) {
        const int n = int(qstrlen(rows[row]));
        for (int j = 0; j < n; ++j) {
            ColorButton* key = keys[kRowFirstId[row] + j];
            key->setText(QString(QLatin1Char(rows[row][j])));
            key->update();
        }
    }
}

void NumCharInput::SlotChgChar_Punc()
{
    // The caption itself is the page state: message 441 means a letter page is showing and the
    // next press brings the punctuation. Leaving the punctuation always leads to upper case, even
    // if lower case was showing before.
    if (keys[KEY_SYMBOL]->text() == gaLanStr[441][gLan]) {
        TakePage(PAGE_PUNCT);
        keys[KEY_SYMBOL]->setText(gaLanStr[442][gLan]);
    } else {
        TakePage(PAGE_UPPER);
        keys[KEY_SYMBOL]->setText(gaLanStr[441][gLan]);
    }
    // The case caption returns to its upper-case state, so the next press of that key leads to
    // lower case from either page.
    keys[KEY_CASE]->setText(gaLanStr[158][gLan]);
}

void NumCharInput::SlotCap()
{
    // Works from the caption as well. It reads 158 on the punctuation page too, so pressing the
    // case key there goes straight to lower case.
    if (keys[KEY_CASE]->text() == gaLanStr[158][gLan]) {
        TakePage(PAGE_LOWER);
        keys[KEY_CASE]->setText(gaLanStr[159][gLan]);
    } else {
        TakePage(PAGE_UPPER);
        keys[KEY_CASE]->setText(gaLanStr[158][gLan]);
    }
    // Both letter pages need this caption, or the next press of the symbol key would load upper
    // case and not the punctuation.
    keys[KEY_SYMBOL]->setText(gaLanStr[441][gLan]);
}

void NumCharInput::setContent(int id)
{
    Edit* edit = MoJuWizard::currentEdit;
    if (!edit || id < 0 || id >= CHAR_KEYS)
        return;
    // Characters are always appended; there is no counterpart to firstKey, so text already in the
    // field stays.
    edit->setText(edit->text() + keys[id]->text().left(1));
    edit->setCursorPosition(int(edit->text().size()));
}

void NumCharInput::eraseContent()
{
    if (Edit* edit = MoJuWizard::currentEdit)
        backspace(edit);
}

void NumCharInput::HideUpdate()
{
    // Unlike the number pad's version this leaves currentEdit and the focus alone, so the field is
    // still being edited after the pad is gone.
    if (!isVisible())
        return;
    hide();
    if (parentWidget())
        parentWidget()->update();
}

void NumCharInput::showEvent(QShowEvent* event)
{
    // Every opening starts on the upper-case page.
    keys[KEY_SYMBOL]->setText(gaLanStr[442][gLan]);
    keys[KEY_CASE]->setText(gaLanStr[158][gLan]);
    // The symbol caption was just set to 442, so this call takes its second branch: it loads the
    // upper-case page and puts caption 441 back.
    SlotChgChar_Punc();
    QWidget::showEvent(event);
}

void NumCharInput::paintEvent(QPaintEvent* event) { paintPad(this, event); }
// Swallowed for the same reason as in NumberInput.
void NumCharInput::mousePressEvent(QMouseEvent*) {}
void NumCharInput::mouseReleaseEvent(QMouseEvent*) {}
