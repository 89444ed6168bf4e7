/*
 * Derives from the machine type in p.sysFun how many detections there are, which are enabled,
 * which input belongs to each and how many I/O points are shown, then fills the lamp names in
 * gaName. The options decide whether count and inputs are set for the types with fixed wiring, and
 * whether name.txt or the built-in names may be used. The longer DeriveWiring does the work on
 * references; the shorter one passes it the process-wide values. Names come last, and a name.txt
 * that is found replaces the built-in ones.
 */
#include "core/iowiring.h"

#include "core/messagetable.h"
#include "core/globals.h"
#include "core/mojuwizard.h"
#include "core/wizardpara.h"

#include <QFile>
#include <QTextStream>

int gDNum = 2;

// Input numbers counted from 1, by trigger choice; DeriveWiring subtracts 1, so choice 1 gives 3
// and then input index 2. Number 2 is left out: its lamp, index 1, has a fixed name in
// MultiDetNames.
const int TriginNo[8] = {1, 3, 4, 5, 6, 7, 8, 9};

// The column is the language from Lan(), the row is the number stored in inputNameIndex. Moving a
// row would change the meaning of stored settings.
const char* const gInName[16][3] = {
    {"开模到位", "Mol op", "開模到位"},   {"安全门关", "clo door", "安全門關"},
    {"安全门开", "op door", "安全門開"},  {"顶针退", "Thim O", "頂針退"},
    {"顶针进", "Thim I", "頂針進"},       {"开模阀", "Mol val", "開模閥"},
    {"机械手", "Manip", "機械手"},        {"复位键", "Res but", "復位鍵"},
    {"滑块退", "Slid bac", "滑塊退"},     {"机手上行", "Mac up", "機手上行"},
    {"中子A进", "Neu A I", "中子A進"},    {"中子A退", "Neu A O", "中子A退"},
    {"中子B进", "Neu B I", "中子B進"},    {"中子B退", "Neu B O", "中子B退"},
    {"中子C进", "Neu C I", "中子C進"},    {"中子C退", "Neu C O", "中子C退"},
};

const char* const gOutName[14][3] = {
    {"允许合模", "Al clam", "允許合模"},   {"允许顶针", "Al thim", "允許頂針"},
    {"中子A进", "Neu A I", "中子A進"},     {"中子A退", "Neu A O", "中子A退"},
    {"中子B进", "Neu B I", "中子B進"},     {"中子B退", "Neu B O", "中子B退"},
    {"中子C进", "Neu C I", "中子C進"},     {"中子C退", "Neu C O", "中子C退"},
    {"允许绞牙", "Al thread", "允許絞牙"}, {"允许旋转", "Rot", "允許旋轉"},
    {"允许左移", "L shift", "允許左移"},   {"允许右移", "R shift", "允許右移"},
    {"允许移模", "Mov mol", "允許移模"},   {"机手动作", "Mac mov", "機手動作"},
};

namespace {

// Message rows of the lamp names.
enum {
    MSG_OPEN = 301, MSG_SAFETY = 302, MSG_BACK = 303, MSG_RSV = 304, MSG_CLMP = 305, MSG_THIM = 306,
    MSG_ALRM = 307, MSG_LEFT_MOLD = 376, MSG_RIGHT_MOLD = 377, MSG_TRANSFER_MOLD = 378,
    MSG_SHIFT_LEFT = 379, MSG_RESET_KEY = 380, MSG_START_KEY = 381, MSG_SHIFT_RIGHT = 382,
};

// An unknown language falls back to column 0, so the name tables are not read out of bounds.
int Lan() { return gLan >= 0 && gLan <= 2 ? gLan : 0; }

QString InName(int index)
{
    return index >= 0 && index < 16 ? QString::fromUtf8(gInName[index][Lan()]) : QString();
}

QString OutName(int index)
{
    return index >= 0 && index < 14 ? QString::fromUtf8(gOutName[index][Lan()]) : QString();
}

// name.txt: its first eight lines name lamps 0..7. False when there is no such file.
bool ReadNameFile()
{
    QFile f(QStringLiteral("name.txt"));
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    QTextStream in(&f);
    in.setEncoding(QStringConverter::Utf8);
    // A short file gives empty names: with five lines, lamps 5 to 7 are blank. Entries from 8
    // upwards are not touched.
    for (int i = 0; i < 8; ++i)
        gaName[i] = in.atEnd() ? QString() : in.readLine();
    return true;
}

void FixedNames(int sysFun)
{
    static const int standard[8] = {MSG_OPEN, MSG_SAFETY, MSG_BACK, MSG_RSV, MSG_CLMP, MSG_THIM, MSG_ALRM, MSG_RSV};
    static const int twoColor[8] = {MSG_OPEN, MSG_SAFETY, MSG_LEFT_MOLD, MSG_RIGHT_MOLD,
                                    MSG_CLMP, MSG_TRANSFER_MOLD, MSG_ALRM, MSG_RSV};
    static const int turntable[8] = {MSG_SHIFT_LEFT, MSG_RESET_KEY, MSG_START_KEY, MSG_SHIFT_RIGHT,
                                     MSG_TRANSFER_MOLD, MSG_THIM, MSG_ALRM, MSG_RSV};
    // Machine types other than these two get the standard names.
    const int* ids = sysFun == SYSFUN_TWO_COLOR ? twoColor : sysFun == SYSFUN_TURNTABLE ? turntable : standard;
    for (int i = 0; i < 8; ++i)
        gaName[i] = MessageText(ids[i]);
}

void MultiDetNames(const WizardPara& p)
{
    // Inputs fill entries 0 to 8 and outputs 9 to 17. The fixed safety and alarm entries at 1 and
    // 11 push the later names up by one: input name 7 goes to entry 8, output name 7 to entry 17.
    gaName[0] = InName(p.inputNameIndex[0]);
    gaName[1] = MessageText(MSG_SAFETY);
    for (int i = 1; i < 8; ++i)
        gaName[1 + i] = InName(p.inputNameIndex[i]);
    gaName[9] = OutName(p.outputNameIndex[0]);
    gaName[10] = OutName(p.outputNameIndex[1]);
    gaName[11] = MessageText(MSG_ALRM);
    for (int i = 2; i < 8; ++i)
        gaName[10 + i] = OutName(p.outputNameIndex[i]);
}

}  // namespace

void DeriveWiring(WizardPara& p, const WiringOptions& o, int& detectNum, int& leftMould)
{
    const int e = p.enableFirstDetect != 0 ? 1 : 0;
    switch (p.sysFun) {
    case SYSFUN_TWO_COLOR:
    case SYSFUN_TURNTABLE: {
        p.shownIoCount = 4;
        // This option also guards the range check of moldSelect. Without it, a value outside 0..3
        // stays and takes the last branch below, which enables both sides.
        if (o.inputsAndCount) {
            detectNum = 4;
            if (p.moldSelect < 0 || p.moldSelect > 3)
                p.moldSelect = MOLD_LEFT;
        }
        const bool turntable = p.sysFun == SYSFUN_TURNTABLE;
        const int semiInput = p.semiAuto != 0 ? 2 : -1;  // -1: the side's own input
        int en[4];
        int in0 = 0;
        int in1 = 0;
        // Slots 0 and 1 belong to the left side, 2 and 3 to the right. The first slot of a pair
        // follows enableFirstDetect, the second is on whenever its side is in use.
        if (p.moldSelect == MOLD_LEFT) {
            en[0] = e, en[1] = 1, en[2] = 0, en[3] = 0;
            leftMould = 1;
            in0 = 0;
            in1 = turntable ? (semiInput >= 0 ? semiInput : 0) : 2;
        } else if (p.moldSelect == MOLD_RIGHT) {
            en[0] = 0, en[1] = 0, en[2] = e, en[3] = 1;
            leftMould = 0;
            in0 = turntable ? 3 : 0;
            in1 = turntable ? (semiInput >= 0 ? semiInput : 3) : 3;
        } else {
            // Both sides are in use, so leftMould keeps the value the caller had. A turntable in
            // semi-automatic mode gets inputs 255 and 2 here, and 255 twice otherwise.
            en[0] = e, en[1] = 1, en[2] = e, en[3] = 1;
            in0 = turntable ? 255 : 0;
            in1 = turntable ? (semiInput >= 0 ? semiInput : 255) : 255;
        }
        // The enables follow the mould choice on every call, while the inputs change only with the
        // option.
        for (int i = 0; i < 4; ++i)
            p.detectEnable[i] = en[i];
        if (o.inputsAndCount) {
            p.detectInput[0] = in0;
            p.detectInput[1] = in1;
        }
        break;
    }
    case SYSFUN_MULTI_DET: {
        // detectCount is 2..8 after loading; a damaged value from elsewhere is kept inside 0..8.
        const int n = p.detectCount < 0 ? 0 : p.detectCount > 8 ? 8 : p.detectCount;
        detectNum = n;
        p.shownIoCount = n;
        // All eight slots are written, so a smaller count leaves no old settings active: with a
        // count of 5, slots 5 to 7 are disabled and get input -1.
        for (int i = 0; i < 8; ++i) {
            bool on = false;
            int input = -1;
            if (i < n) {
                // Goes from slot to row to trigger to input: row 3 with rowTrigger[3] = 1 gives
                // TriginNo[1] = 3 and so input 2. A row or trigger outside 0..7 leaves the slot
                // disabled, and slot 0 also needs enableFirstDetect.
                const int row = p.detectRow[i];
                p.detectRowInUse[i] = row;
                if (row >= 0 && row < 8 && (i != 0 || p.enableFirstDetect != 0)) {
                    const int trig = p.rowTrigger[row];
                    if (trig >= 0 && trig < 8) {
                        on = true;
                        input = TriginNo[trig] - 1;
                    }
                }
            }
            p.detectEnable[i] = on ? 1 : 0;
            p.detectInput[i] = input;
        }
        break;
    }
    default:  // SYSFUN_STANDARD, SYSFUN_AUTO_PARTS
        p.shownIoCount = 4;
        p.detectEnable[0] = p.enableFirstDetect;
        p.detectEnable[1] = 1;
        if (o.inputsAndCount) {
            detectNum = 2;
            p.detectInput[0] = 0;
            p.detectInput[1] = p.semiAuto != 0 ? 2 : 0;
        }
        // Triggers and outputs are fixed for these types and are written again on every call,
        // whatever the options say.
        p.detectTrigger[0][0] = 0;
        p.detectTrigger[0][1] = 3;
        p.detectTrigger[1][0] = TRIGGER_NONE;
        p.detectTrigger[1][1] = 2;
        p.detectOutput[0][0] = 1;
        p.detectOutput[0][1] = 3;
        p.detectOutput[1][0] = 0;
        p.detectOutput[1][1] = 0;
        // Only outputs 4 to 7 take their initial state from prodPulseNoAlarm; 0 to 3 keep theirs.
        for (int i = 4; i < 8; ++i)
            p.outputInitState[i] = p.prodPulseNoAlarm != 0 ? OUTPUT_BREAK : OUTPUT_CLOSE;
        break;
    }

    // When the file is wanted but missing, control goes on to the built-in names. The
    // multi-detection names are then set even without fixedNames, since they depend on the chosen
    // name indices.
    if (o.nameFile && ReadNameFile())
        return;
    if (p.sysFun == SYSFUN_MULTI_DET)
        MultiDetNames(p);
    else if (o.fixedNames)
        FixedNames(p.sysFun);
}

void DeriveWiring(WizardPara& p, const WiringOptions& options)
{
    // Gives the reference a target while there is no main window; the value written to it is
    // dropped.
    int noWindow = 0;
    DeriveWiring(p, options, gDNum, gpWin ? gpWin->leftMould : noWindow);
}
