#pragma once
// The camera-numbering dialog: for every camera slot shown, the number its camera takes on the
// screen. "Confirm" refuses a number chosen twice; otherwise it binds each open camera's serial
// number to the number chosen for its slot (used from the next start) and offers to switch off.
// Opened by "reordering" on the settings screen.
#include <QWidget>

class ColorButton;
class ComboBox;
class MoJuWizard;

class WidgetChangeCamera : public QWidget {
    Q_OBJECT
public:
    explicit WidgetChangeCamera(MoJuWizard* parent);

    // The first slot whose number an earlier slot already has, comparing each slot with every later
    // one in slot order: the repeated number (0-based), or -1 when every number is different.
    static int RepeatedNumber(const int* numbers, int count);

    // Fields, in the order the dialog declares them.
    ComboBox* numberCombos[8] = {};  // one per camera slot below numCamera
    ColorButton* confirmButton = nullptr;

public slots:
    void SetCameraNO0(int v) { SetCameraNO(0, v); }
    void SetCameraNO1(int v) { SetCameraNO(1, v); }
    void SetCameraNO2(int v) { SetCameraNO(2, v); }
    void SetCameraNO3(int v) { SetCameraNO(3, v); }
    void SetCameraNO4(int v) { SetCameraNO(4, v); }
    void SetCameraNO5(int v) { SetCameraNO(5, v); }
    void SetCameraNO6(int v) { SetCameraNO(6, v); }
    void SetCameraNO7(int v) { SetCameraNO(7, v); }
    void SetCameraNO(int i, int v);
    void SlotOK();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int cameras_ = 0;  // slots offered (numCamera when the dialog was built, at most 8)
};
