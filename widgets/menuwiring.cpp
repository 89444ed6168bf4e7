// The one place where the menu bar's buttons meet the main window's operations. A button whose
// operation is not on the station yet is "pending": present and disabled, never silently doing
// nothing. Whoever adds an operation replaces its pending line with a wire line.
#include "core/mojuwizard.h"
#include "widgets/colorbutton.h"
#include "widgets/indexbutton.h"

void IndexButton::ConnectButtons(MoJuWizard* window)
{
    auto wire = [this, window](ColorButton* button, void (MoJuWizard::*operation)()) {
        if (!button)
            return;
        connect(button, &QPushButton::clicked, window, operation);
        button->setEnabled(true);
    };
    auto pending = [](ColorButton* button) {
        if (button)
            button->setEnabled(false);
    };
    (void)wire;

    pending(multiScreenButton);  // SlotReturn
    pending(stopButton);         // SlotStartStop
    pending(systemButton);       // SlotSystemPara
    pending(sample12Button);     // SlotReTrain0
    pending(sample34Button);     // SlotReTrain1
    pending(areaButton);         // SlotAdjustArea
    pending(statisticsButton);   // SlotShowStatisticsWidget
    pending(skipButton);         // SlotStartSkipDetect
    pending(helpButton);         // SlotHelp
    pending(snapshotButton);     // SlotMuliManualTrig
    pending(snap34Button2);      // SlotManualTrig1
    pending(snap12Button1);      // SlotManualTrig0
    pending(snap12Button2);      // SlotManualTrig2
}
