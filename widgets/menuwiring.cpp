// The one place where the menu bar's buttons meet the main window's operations. A button whose
// operation is not on the station yet is "pending": present and disabled, never silently doing
// nothing. Whoever adds an operation replaces its pending line with a wire line; an operation that
// opens a screen is enabled only while that screen exists.
#include "core/mojuwizard.h"
#include "widgets/colorbutton.h"
#include "widgets/indexbutton.h"

void IndexButton::ConnectButtons(MoJuWizard* window)
{
    auto wire = [this, window](ColorButton* button, void (MoJuWizard::*operation)(),
                               std::function<bool()> available = {}) {
        if (!button)
            return;
        connect(button, &QPushButton::clicked, window, [window, operation] { (window->*operation)(); });
        wired_.push_back({button, available ? std::move(available) : [] { return true; }});
    };
    auto pending = [](ColorButton* button) {
        if (button)
            button->setEnabled(false);
    };
    (void)pending;  // every button has its operation

    wire(multiScreenButton, &MoJuWizard::SlotReturn);
    wire(stopButton, &MoJuWizard::SlotStartStop);
    wire(systemButton, &MoJuWizard::SlotSystemPara, [window] { return window->wizardParaWidget != nullptr; });
    wire(sample12Button, &MoJuWizard::SlotReTrain0);
    wire(sample34Button, &MoJuWizard::SlotReTrain1);
    wire(areaButton, &MoJuWizard::SlotAdjustArea, [window] { return window->drawROIWidget != nullptr; });
    wire(statisticsButton, &MoJuWizard::SlotShowStatisticsWidget,
         [window] { return window->statisticsWidget != nullptr; });
    wire(skipButton, &MoJuWizard::SlotStartSkipDetect);
    wire(helpButton, &MoJuWizard::SlotHelp, [window] { return window->helpWidget != nullptr; });
    wire(snapshotButton, &MoJuWizard::SlotMuliManualTrig);
    wire(snap34Button2, &MoJuWizard::SlotManualTrig1);
    wire(snap12Button1, &MoJuWizard::SlotManualTrig0);
    wire(snap12Button2, &MoJuWizard::SlotManualTrig2);
}
