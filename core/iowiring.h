#pragma once
// The IO wiring each system function implies: which detections take part, which input and trigger
// start them, which output they drive, how many detections a camera has, how many IO columns the
// status strip shows, which side the two-colour and turntable machines work on, and the lamp names.
// Derived, never stored: after every load of the parameter record and at every settings commit.
#include <QString>

class WizardPara;

// Physical input number (from 1) of each of the eight trigger choices of an IO row; input 2 is the
// safety door and never a trigger.
extern const int TriginNo[8];
// Built-in input and output names of the multiple-detection function, by index and language.
extern const char* const gInName[16][3];
extern const char* const gOutName[14][3];

struct WiringOptions {
    // Standard, auto-parts, two-colour, turntable: also set the detection inputs and the detection
    // count, and bring an out-of-range mould choice back to the left mould.
    bool inputsAndCount = true;
    // Fill the lamp names of the fixed functions (the multiple-detection names are always rebuilt).
    bool fixedNames = true;
    // Take the lamp names from name.txt when that file exists.
    bool nameFile = true;

    // After loading the record: everything.
    static WiringOptions AtLoad() { return {}; }
    // At a settings commit: the detection inputs, count and fixed names stay as they are.
    static WiringOptions AtCommit() { return {false, false, false}; }
};

// Derives the wiring of `p.sysFun` into `p`, the detection count `detectNum` (gDNum), the working
// side `leftMould` (MoJuWizard::leftMould, kept when the choice covers both sides) and the lamp
// names gaName, in the language gLan. Damaged indices (rows, triggers, names) never read outside
// their tables: a bad row or trigger disables its detection, a bad name index gives an empty name.
void DeriveWiring(WizardPara& p, const WiringOptions& options, int& detectNum, int& leftMould);

// The derivation after a load, on gDNum and the main window's working side.
void DeriveWiring(WizardPara& p, const WiringOptions& options = WiringOptions::AtLoad());
