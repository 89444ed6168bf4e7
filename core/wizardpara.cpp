/*
 * Defines the shared record pointers and lamp names, and lays the constructor's defaults over the
 * zeros that the member initialisers have already written.
 */
#include "core/wizardpara.h"

WizardPara* gpWPara = nullptr;
WizardPara* gpWParaBak = nullptr;
QString gaName[18];

WizardPara::WizardPara()
{
    // Stops at 7; index 8 of these nine-entry arrays keeps its initialiser's zero.
    for (int d = 0; d < 8; ++d) {
        detectEnable[d] = 0;
        inputInvert[d] = 0;
        detectDelay[0][d] = 0;
        detectDelay[1][d] = 0;
    }
    // Must follow the loop, which clears this entry too.
    detectEnable[1] = 1;
    detectInput[0] = 0;
    detectTrigger[0][0] = 0;
    // TRIGGER_NONE is 255, so zero-filling alone would not set it.
    detectTrigger[1][0] = TRIGGER_NONE;
    separateSignal = 0;
    cntNet = 0;
    cntNetUseName[0] = 0;
    cntNetVideoType = VIDEO_SCREEN;
    cntNetFps = 3;
    cntNetNgVideo = 0;
    cntNetAlarmSms = 0;
    cntNetMsgTechName[0] = 0;
    cntNetMsgTechNum[0] = 0;
    cntNetProName[0] = 0;
    cntNetBatch = 10000;
    cntNetCavity = 6;
    cntNetCapacity = 1;
    cntNetOperator[0] = 0;
    detectCount = 2;
    for (int i = 0; i < 8; ++i) {
        detectRow[i] = 0;
        rowTrigger[i] = 0;
        rowCutMode[i] = 0;
        inputNameIndex[i] = 0;
        outputNameIndex[i] = 0;
        hMirror[i] = 0;
        vMirror[i] = 0;
    }
}
