#pragma once
// The two on-screen keypads. Each exists once (gpNumPad, gpNumCharPad), is hosted by the window
// region of the field that opened it, and types into MoJuWizard::currentEdit, whatever field that
// is. Touching a keypad never takes the focus from the field.
#include <QPointer>
#include <QWidget>

class ColorButton;
class QButtonGroup;

class NumberInput : public QWidget {
    Q_OBJECT
public:
    explicit NumberInput(QWidget* parent = nullptr);

    // The password prompt registers itself: while it is visible, the confirm key submits its entry
    // through chkpassword() instead of ending the edit.
    static void setPasswordPrompt(QWidget* prompt);
    static QWidget* passwordPrompt();

    QButtonGroup* keyGroup = nullptr;
    ColorButton* digitKeys[10] = {};  // captions "1".."9", "0" for ids 0..9
    ColorButton* confirmKey = nullptr;
    ColorButton* backKey = nullptr;
    bool firstKey = true;

signals:
    void chkpassword();

public slots:
    void setContent(int id);
    void eraseContent();
    void eraseAll();
    void HideUpdate();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};

class NumCharInput : public QWidget {
    Q_OBJECT
public:
    explicit NumCharInput(QWidget* parent = nullptr);

    enum { KEY_SYMBOL = 37, KEY_CASE = 38, KEY_BACK = 39, KEY_CONFIRM = 40, CHAR_KEYS = 37 };

    QButtonGroup* keyGroup = nullptr;
    ColorButton* keys[41] = {};

public slots:
    void setContent(int id);
    void eraseContent();
    void SlotCap();
    void SlotChgChar_Punc();
    void HideUpdate();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    enum Page { PAGE_UPPER, PAGE_LOWER, PAGE_PUNCT };
    void TakePage(Page page);
};

extern NumberInput* gpNumPad;
extern NumCharInput* gpNumCharPad;
