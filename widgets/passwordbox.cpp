/*
 * Shows a password prompt and keeps it open until the entry yields an access level or the user
 * cancels. The confirm button, and the keypad's chkpassword signal while the box is shown, lead to
 * accept(), which has the text judged and then either closes the dialog or calls Refuse().
 * PasswordBox stores the result in the main window, whereas PasswordDialog keeps it in
 * dialogLevel.
 */
#include "widgets/passwordbox.h"

#include "core/access.h"
#include "core/globals.h"
#include "core/messagetable.h"
#include "core/mojuwizard.h"
#include "core/wizardpara.h"
#include "support/imagegeometry.h"
#include "widgets/colorbutton.h"
#include "widgets/edit.h"
#include "widgets/kitfont.h"
#include "widgets/numberinput.h"

#include <QPainter>

PasswordBox* gpPasswordBox = nullptr;

void CreatePasswordPrompt()
{
    if (gpPasswordBox)
        return;
    gpPasswordBox = new PasswordBox;
    // Only this box is registered with the keypad. For the dialog from StopDetectPasswordDialog()
    // the confirm key therefore just ends the edit, unless this box is visible too.
    NumberInput::setPasswordPrompt(gpPasswordBox);
}

PasswordDialog* StopDetectPasswordDialog()
{
    // Created on the first call and kept, so later calls return the same dialog.
    static PasswordDialog* dialog = new PasswordDialog;
    return dialog;
}

// ---------------------------------------------------------------------------------------------
// PasswordBox

PasswordBox::PasswordBox(QWidget* parent) : QDialog(parent)
{
    InstallKitFonts();
    // A real dialog window without decorations, so exec() stays modal under the main window.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint);
    const bool small = SmallLayout();
    confirmButton = new ColorButton(gaLanStr[121][gLan], this, 3);
    confirmButton->setGeometry(small ? QRect(30, 125, 140, 60) : QRect(100, 220, 220, 100));
    cancelButton = new ColorButton(gaLanStr[124][gLan], this, 3);
    cancelButton->setGeometry(small ? QRect(240, 125, 140, 60) : QRect(430, 220, 220, 100));
    // accept() is virtual, so this connection runs PasswordDialog's own version when the object is
    // a PasswordDialog.
    connect(confirmButton, &QPushButton::clicked, this, &PasswordBox::accept);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);

    passwordEdit = new Edit(5, this, 1);
    passwordEdit->setGeometry(small ? QRect(140, 40, 160, 40) : QRect(245, 70, 350, 50));
    passwordEdit->setFont(KitFont(small ? 14 : 27));
    passwordEdit->setEchoMode(QLineEdit::Password);
    passwordEdit->setPlaceholderText(gaLanStr[125][gLan]);
    connect(passwordEdit, &QLineEdit::textChanged, this, &PasswordBox::SlotTextChanged);
    hide();
}

int PasswordBox::Judge(bool withTime) const { return accesslevel::JudgeEntry(passwordEdit->text(), withTime); }

void PasswordBox::Refuse()
{
    // Set before clear(), which emits textChanged if there was text: SlotTextChanged then sees the
    // mark, shows the refusal message and resets the mark. An entry that was already empty emits
    // nothing, so the placeholder is also set directly below.
    refusedMark = 2;
    passwordEdit->clear();
    passwordEdit->setPlaceholderText(gaLanStr[357][gLan]);
}

void PasswordBox::accept()
{
    const int level = Judge(gpWPara && gpWPara->isPswUsed != 0);
    // Written before the result is checked, so a refused entry leaves the main window at
    // ACCESS_UNLOGGED whatever level it had before.
    if (gpWin)
        gpWin->accessLevel = level;
    if (level == ACCESS_UNLOGGED) {
        Refuse();
        return;
    }
    refusedMark = 0;
    QDialog::accept();
}

void PasswordBox::SlotTextChanged(const QString& text)
{
    if (!text.isEmpty()) {
        passwordEdit->setPlaceholderText(QString());
    } else if (refusedMark == 2) {
        passwordEdit->setPlaceholderText(gaLanStr[357][gLan]);
        refusedMark = 0;
    } else {
        passwordEdit->setPlaceholderText(gaLanStr[125][gLan]);
    }
}

QRect PasswordBox::LabelRect() const
{
    return SmallLayout() ? QRect(90, 40, 160, 40) : QRect(145, 75, 200, 40);
}

void PasswordBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (gpPixmapBG && !gpPixmapBG->isNull())
        p.drawPixmap(rect(), *gpPixmapBG);
    else
        p.fillRect(rect(), QColor(0xd6, 0xde, 0xe6));
    p.setFont(KitFont(SmallLayout() ? 20 : 40));
    p.setPen(Qt::yellow);
    p.drawText(LabelRect(), Qt::AlignLeft | Qt::AlignVCenter, gaLanStr[356][gLan]);
    p.setPen(QPen(Qt::white, 5));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRect(QPoint(0, 0), QPoint(width() - 2, height() - 2)));
}

void PasswordBox::showEvent(QShowEvent* event)
{
    // Places the box in the middle of the screen: the offsets are half its size, 210 and 120 for
    // 420 x 240, 375 and 185 for 750 x 370.
    if (SmallLayout())
        setGeometry(gShowW / 2 - 210, gShowH / 2 - 120, 420, 240);
    else
        setGeometry(gShowW / 2 - 375, gShowH / 2 - 185, 750, 370);
    passwordEdit->clear();
    passwordEdit->setPlaceholderText(gaLanStr[125][gLan]);
    // Only the prompt on screen answers the keypad; the keypad itself asks for it only while
    // gpPasswordBox is shown.
    if (gpNumPad)
        connect(gpNumPad, &NumberInput::chkpassword, this, &PasswordBox::accept, Qt::UniqueConnection);
    QDialog::showEvent(event);
}

void PasswordBox::hideEvent(QHideEvent* event)
{
    // Disconnected first, so nothing emitted while closing can run accept() again. currentEdit is
    // cleared before HideUpdate() for a similar reason: the keypad then has no field left to
    // finish and only hides.
    if (gpNumPad)
        disconnect(gpNumPad, &NumberInput::chkpassword, this, &PasswordBox::accept);
    if (Edit* edit = MoJuWizard::currentEdit) {
        edit->clearFocus();
        MoJuWizard::currentEdit = nullptr;
    }
    if (gpNumPad)
        gpNumPad->HideUpdate();
    QDialog::hideEvent(event);
}

void PasswordBox::mouseReleaseEvent(QMouseEvent* event)
{
    if (gpNumPad)
        gpNumPad->HideUpdate();
    QDialog::mouseReleaseEvent(event);
}

// ---------------------------------------------------------------------------------------------
// PasswordDialog

PasswordDialog::PasswordDialog(QWidget* parent) : PasswordBox(parent) {}

void PasswordDialog::accept()
{
    // Always judged with the time included, whatever isPswUsed says, and without touching the main
    // window's accessLevel.
    dialogLevel = Judge(true);
    if (dialogLevel == ACCESS_UNLOGGED) {
        Refuse();
        return;
    }
    refusedMark = 0;
    // Calls QDialog directly, since PasswordBox::accept() would judge the entry a second time and
    // overwrite the main window's level.
    QDialog::accept();
}

void PasswordDialog::showEvent(QShowEvent* event)
{
    // Reset at each showing so that the level from an earlier use cannot be taken for a new
    // answer.
    dialogLevel = 0;
    PasswordBox::showEvent(event);
}
