#pragma once
// The password prompt. PasswordBox (one instance, gpPasswordBox) judges what was typed and sets the
// main window's access level from it: the maintenance code gives the advanced level, the stored user
// password the primary level, anything else logs out and asks again. PasswordDialog answers one
// question only, whether a valid password was typed, and leaves the main window's level alone; the
// stop-detection control uses it. A touch on the entry opens the numeric keypad; while gpPasswordBox
// is shown the keypad's Confirm (and a touch on the prompt's background) submits the entry.
#include <QDialog>

class ColorButton;
class Edit;

class PasswordBox : public QDialog {
    Q_OBJECT
public:
    explicit PasswordBox(QWidget* parent = nullptr);

    ColorButton* confirmButton = nullptr;
    ColorButton* cancelButton = nullptr;
    Edit* passwordEdit = nullptr;
    int refusedMark = 0;  // 2 from a refused entry until the emptied entry has shown the refusal

public slots:
    void accept() override;
    void SlotTextChanged(const QString& text);

protected:
    // The level the entry grants (ACCESS_*); the prompt itself asks with the "MMddhh" part only when
    // password use is on.
    int Judge(bool withTime) const;
    // Refused: the entry is cleared and shows the refusal; the prompt stays open.
    void Refuse();
    // The rectangle of the "PWD" label.
    QRect LabelRect() const;

    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};

class PasswordDialog : public PasswordBox {
    Q_OBJECT
public:
    explicit PasswordDialog(QWidget* parent = nullptr);

    int dialogLevel = 0;  // the level the last entry granted; 0 at every show

public slots:
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;
};

// The one prompt of the main window.
extern PasswordBox* gpPasswordBox;
// Makes gpPasswordBox (hidden, without a parent) and registers it with the numeric keypad.
void CreatePasswordPrompt();
// The one stop-detection dialog, made without a parent on first use and kept for the life of the
// process. Stopping detection goes on only when its exec() returns 1 (dialogLevel is then not 0).
PasswordDialog* StopDetectPasswordDialog();
