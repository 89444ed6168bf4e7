#pragma once
// The IO-name dialog of the multiple-detection function ("IO name"): each of the eight trigger
// inputs and eight outputs gets one of the built-in signal names. The names show at once on the
// IO page; they reach the status strip with the settings commit.
#include <QWidget>

class ColorButton;
class ComboBox;
class IOWidget;
class MoJuWizard;
class QLabel;
class WizardParaWidget;

// Generic names of the input slots (physical inputs 1, 3..9) and output slots (outputs 1, 2, 4..9)
// in the three languages.
extern const char* const gCustomInputName[8][3];
extern const char* const gCustomOutputName[8][3];

class CustomIONameWidget : public QWidget {
    Q_OBJECT
public:
    explicit CustomIONameWidget(MoJuWizard* parent);

    // Sets the combos from the IO page's names (an index outside the list selects the first name).
    void init();

    WizardParaWidget* paraWidget = nullptr;
    IOWidget* ioWidget = nullptr;
    QLabel* inputLabel[8] = {};
    ComboBox* inputCombo[8] = {};
    QLabel* outputLabel[8] = {};
    ComboBox* outputCombo[8] = {};
    ColorButton* confirmButton = nullptr;

public slots:
    void accept();

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};
