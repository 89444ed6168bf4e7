#pragma once
// The menu bar of the main screen: a column of large buttons under a logo at the right edge. A touch
// on a camera view shows it (unfolded), a touch on the logo folds it to the logo or unfolds it, and it
// hides itself when its timer runs out (the views restart the timer at every touch). Each button
// starts one operation of the main window; the operation asks for the access it needs. Which
// buttons the column shows follows the settings (statistics, skip detection, manual snapshot,
// system function), never the access level.
#include <QList>
#include <QWidget>

#include <functional>
#include <vector>

class ColorButton;
class ComboBox;
class MoJuWizard;
class QLabel;
class QPixmap;
class QTimer;

class IndexButton : public QWidget {
    Q_OBJECT
public:
    explicit IndexButton(MoJuWizard* parent);

    // 0: hides the bar and sets the buttons as for an unfolded bar; 1: shows the buttons when
    // unfolded, hides them when folded; anything else: shows them. Each button is shown only when
    // the settings in force offer it.
    void ShowHide(int mode);
    // A touch on a camera view while the bar is visible: unfolds a folded bar.
    void checkShowHide();
    // Index of the trigger the "Snapshot" button fires (0 = first).
    int CurChooseTrig() const;
    // Refills the trigger choice with one entry per detection of the multi-detection function.
    void ResetComboChooseManualTrig();
    // "Stop Detection" while detection runs (or learns), "Start Detection" while it is stopped,
    // from the main window's run state.
    void UpdateRunCaption();
    // "stop skip" while skipping, "start skip" otherwise.
    void SetSkipCaption(bool skipping);
    // Every button in the column's order, top to bottom ("statistics" only when it exists).
    QList<ColorButton*> Buttons() const;

    ColorButton* stopButton = nullptr;
    ColorButton* skipButton = nullptr;
    QTimer* hideTimer = nullptr;
    bool expanded = true;
    QPixmap* logoPixmap = nullptr;
    QLabel* logoLabel = nullptr;
    ColorButton* sample12Button = nullptr;
    ColorButton* sample34Button = nullptr;
    ColorButton* areaButton = nullptr;
    ColorButton* helpButton = nullptr;
    ColorButton* systemButton = nullptr;
    ColorButton* multiScreenButton = nullptr;
    ColorButton* statisticsButton = nullptr;  // only with result statistics enabled
    ComboBox* trigCombo = nullptr;
    ColorButton* snapshotButton = nullptr;
    ColorButton* snap12Button1 = nullptr;
    ColorButton* snap34Button2 = nullptr;
    ColorButton* snap12Button2 = nullptr;
    int logoHeight = 110;

public slots:
    void SlotShowHideTimeout();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // Connects every button to the main window's operation (widgets/menuwiring.cpp). A button whose
    // operation is not part of the station yet stays disabled.
    void ConnectButtons(MoJuWizard* window);
    // Shrinks the rows when the visible ones would reach below the screen's free height.
    void FitRows(int rows);
    // Enables each wired button whose operation can run now (its screen exists).
    void UpdateEnabled();

    struct Wired {
        ColorButton* button;
        std::function<bool()> available;
    };
    std::vector<Wired> wired_;
};
