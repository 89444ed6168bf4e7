#pragma once
// The inspection cycle on the station: the main window's cycle attached to the real clock and
// timers, the machine IO port, the cameras and engines of the camera views, and the screens,
// dialogs, records and lamps of the main window.
class MoJuWizard;

// Attaches gpWin's cycle to the station (its timers made, none started). Called once by the main
// window's constructor.
void AttachStationCycle(MoJuWizard* window);
