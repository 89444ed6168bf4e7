#pragma once
// The multiple-detection IO page of the settings screen ("Custom IO"): how many detections one
// machine cycle runs (2..8), which trigger input starts each IO row, how each row cuts its outputs,
// and which row each detection belongs to. Its confirmation writes the edit copy gpWParaBak; the
// wiring reaches the inspection with the settings commit.
//
// The page is loaded from the record in force once, when it is built, and keeps its own state
// afterwards (there is no cancel): reopening it shows what it last held.
//
// Rules the page keeps: a detection has at most one checked box; detections are assigned in order
// (a later detection never sits in a row above an earlier one); the trigger of a row is never below
// the trigger of the row above.
#include <QWidget>

#include "core/wizardpara.h"  // ROW_NONE, CUT_*

class CheckBox;
class ColorButton;
class ComboBox;
class IOWidget;
class WizardParaWidget;

// One IO row: its trigger input, a box per detection and its cut mode.
class IOCheckComBO : public QWidget {
    Q_OBJECT
public:
    IOCheckComBO(IOWidget* page, bool small);

    ComboBox* triggerCombo = nullptr;
    CheckBox* outputBox[8] = {};
    ComboBox* cutCombo = nullptr;
    IOWidget* ioWidget = nullptr;
    int row = 0;
    int trigger = 0;       // chosen trigger-input slot 0..7
    int firstTrigger = 0;  // lowest slot the trigger combo offers

    // Offers the slots first..n-1 (signals blocked; emits nothing) and shows boxes 0..n-1.
    void SetIONum(int n, int first);
    // Offers the slots first..count-1 and raises the trigger to at least `first`; emits
    // changeTrigin, so the change goes on to the next row.
    void updateTriginCombo(int first);
    // Trigger items and box labels from the names in force on the page.
    void resetName();
    // Enables (checkable, yellow) or disables (unchecked first, then not checkable, grey) box k.
    void setCheckdisable(int detection, bool enable);
    void setCheckComboStatus(int detection, bool checked);

signals:
    void clickeCheckBox(int row, int detection, int state);
    void changeTrigin(int row, int trigger);

public slots:
    void SlotChangeTrigin(int index);
    void Slotclick(int detection, int state);
    void SlotChangeCutMode(int mode);
};

class IOWidget : public QWidget {
    Q_OBJECT
public:
    explicit IOWidget(WizardParaWidget* parent);

    // Loads the page from the record in force (at construction only).
    void initIOWidget();
    // Clears the boxes and checks again the assignments that fit the count.
    void ResetOutput();

    // The input name of trigger slot t and the output name of output slot j, in the language in
    // force (an index outside the tables gives the first name).
    QString InputName(int slot) const;
    QString OutputName(int slot) const;
    // Whether the page is laid out for a small screen (at most 1024 pixels wide).
    bool small() const { return small_; }

    ComboBox* countCombo = nullptr;
    ColorButton* resetButton = nullptr;
    ColorButton* confirmButton = nullptr;
    IOCheckComBO* rows[8] = {};
    WizardParaWidget* paraWidget = nullptr;
    int detectCount = 2;
    int detectRow[8] = {};
    int rowCutMode[8] = {};
    int inputNameIndex[8] = {};
    int outputNameIndex[8] = {};

public slots:
    void SlotChangeDetectNum(int index);
    void SlotClickCheckBox(int row, int detection, int state);
    void SlotChangeTrigin(int row, int trigger);
    void reset();
    void accept();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool small_ = false;
};
