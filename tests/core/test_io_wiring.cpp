// The IO wiring each system function derives, the lamp names, and the commit form of the same
// derivation.
#include "core/iowiring.h"
#include "core/messagetable.h"
#include "core/wizardpara.h"
#include "tests/testsupport.h"

#include <QFile>
#include <QVector>

#include <gtest/gtest.h>

namespace {

// One row of the load table: the settings put into a WizardPara before DeriveWiring, then the
// results expected from it. The lengths of `enable` and `input` also set how many leading elements
// are compared, so {0, 1} checks detectEnable[0] and [1] and says nothing of the rest.
struct WiringCase {
    const char* name;
    int sysFun;
    int moldSelect;
    int enableFirstDetect;
    int semiAuto;
    int prodPulseNoAlarm;
    // expected
    QVector<int> enable;  // detectEnable from 0
    QVector<int> input;   // detectInput from 0
    int detectNum;
    int shownIo;
    int leftMould;  // start value 5 shows "unchanged"
    // Value of p.moldSelect after the call. It differs from the moldSelect put in where the
    // derivation repairs it, as in the turntable rows that start with 7 or -1 and end at
    // MOLD_LEFT.
    int moldAfter;
    QStringList names;  // gaName from 0 (English)
};

// gaName is global and outlives a test, so names from an earlier derivation would pass for results
// of the next one unless they are emptied.
void clearNames()
{
    for (QString& n : gaName)
        n.clear();
}

// Copies the first n elements so that EXPECT_EQ compares and prints them as a whole. The array
// must hold at least n elements; nothing here checks it.
QVector<int> first(const int* a, int n) { return QVector<int>(a, a + n); }

}  // namespace

class IoWiring : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A derivation at load takes its first eight names from this file, so one left by another
        // test would replace the names expected here.
        QFile::remove("name.txt");
        gLan = LANG_EN;
        clearNames();
    }
    // The language is global as well and must not leak into other tests.
    void TearDown() override { gLan = 0; }
};

TEST_F(IoWiring, FixedFunctionsAtLoad)
{
    const QStringList standard{"Open", "Safety", "Back", "RSV", "Clmp", "Thim", "Alrm", "RSV"};
    const QStringList twoColor{"Open", "Safety", "Left mold", "Right mold", "Clmp", "Transfer mold", "Alrm", "RSV"};
    const QStringList turntable{"Shift left", "Reset key", "Start key", "Shift right", "Transfer mold", "Thim", "Alrm", "RSV"};
    // The left mould uses detections 0 and 1, the right mould 2 and 3, and the first of each pair
    // follows enableFirstDetect: "turntable right" with 0 gives {0, 0, 0, 1}. On a turntable
    // semiAuto changes the second input to 2 and leaves the first, so {3, 3} becomes {3, 2} and
    // {255, 255} becomes {255, 2}.
    const WiringCase cases[] = {
        {"standard semi-auto", SYSFUN_STANDARD, 0, 0, 1, 1, {0, 1}, {0, 2}, 2, 4, 5, 0, standard},
        {"auto parts", SYSFUN_AUTO_PARTS, 0, 1, 0, 0, {1, 1}, {0, 0}, 2, 4, 5, 0, standard},
        {"two-colour left", SYSFUN_TWO_COLOR, MOLD_LEFT, 1, 0, 0, {1, 1, 0, 0}, {0, 2}, 4, 4, 1, MOLD_LEFT, twoColor},
        {"two-colour right", SYSFUN_TWO_COLOR, MOLD_RIGHT, 1, 1, 0, {0, 0, 1, 1}, {0, 3}, 4, 4, 0, MOLD_RIGHT, twoColor},
        {"two-colour 3 acts as all", SYSFUN_TWO_COLOR, 3, 0, 0, 0, {0, 1, 0, 1}, {0, 255}, 4, 4, 5, 3, twoColor},
        {"turntable 7 becomes left", SYSFUN_TURNTABLE, 7, 1, 0, 0, {1, 1, 0, 0}, {0, 0}, 4, 4, 1, MOLD_LEFT, turntable},
        {"turntable -1 becomes left", SYSFUN_TURNTABLE, -1, 0, 1, 0, {0, 1, 0, 0}, {0, 2}, 4, 4, 1, MOLD_LEFT, turntable},
        {"turntable right", SYSFUN_TURNTABLE, MOLD_RIGHT, 0, 0, 0, {0, 0, 0, 1}, {3, 3}, 4, 4, 0, MOLD_RIGHT, turntable},
        {"turntable right semi", SYSFUN_TURNTABLE, MOLD_RIGHT, 0, 1, 0, {0, 0, 0, 1}, {3, 2}, 4, 4, 0, MOLD_RIGHT, turntable},
        {"turntable all", SYSFUN_TURNTABLE, MOLD_ALL, 1, 0, 0, {1, 1, 1, 1}, {255, 255}, 4, 4, 5, MOLD_ALL, turntable},
        {"turntable all semi", SYSFUN_TURNTABLE, MOLD_ALL, 1, 1, 0, {1, 1, 1, 1}, {255, 2}, 4, 4, 5, MOLD_ALL, turntable},
    };
    for (const WiringCase& c : cases) {
        clearNames();
        WizardPara p;
        p.sysFun = c.sysFun;
        p.moldSelect = c.moldSelect;
        p.enableFirstDetect = c.enableFirstDetect;
        p.semiAuto = c.semiAuto;
        p.prodPulseNoAlarm = c.prodPulseNoAlarm;
        p.detectTrigger[0][0] = 77;  // two-colour and turntable leave triggers and outputs alone
        int detectNum = 0;
        int left = 5;
        DeriveWiring(p, WiringOptions::AtLoad(), detectNum, left);
        // Names the table row in the failure message of the checks that follow.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(first(p.detectEnable, c.enable.size()), c.enable);
        EXPECT_EQ(first(p.detectInput, c.input.size()), c.input);
        EXPECT_EQ(detectNum, c.detectNum);
        EXPECT_EQ(p.shownIoCount, c.shownIo);
        EXPECT_EQ(left, c.leftMould);
        EXPECT_EQ(p.moldSelect, c.moldAfter);
        EXPECT_EQ(QStringList(gaName, gaName + 8), c.names);
        // A fixed function fills eight names. The ninth was emptied at the start of the pass and
        // has to stay so.
        EXPECT_TRUE(gaName[8].isEmpty());
        if (c.sysFun == SYSFUN_STANDARD || c.sysFun == SYSFUN_AUTO_PARTS) {
            EXPECT_EQ(first(&p.detectTrigger[0][0], 2), QVector<int>({0, 3}));
            EXPECT_EQ(first(&p.detectTrigger[1][0], 2), QVector<int>({TRIGGER_NONE, 2}));
            EXPECT_EQ(first(&p.detectOutput[0][0], 2), QVector<int>({1, 3}));
            EXPECT_EQ(first(&p.detectOutput[1][0], 2), QVector<int>({0, 0}));
            const int init = c.prodPulseNoAlarm ? OUTPUT_BREAK : OUTPUT_CLOSE;
            // Outputs 4 to 7 share one start state; the parentheses make a vector of four copies
            // of `init`.
            EXPECT_EQ(first(p.outputInitState + 4, 4), QVector<int>(4, init));
        } else {
            EXPECT_EQ(p.detectTrigger[0][0], 77);
        }
    }
}

TEST_F(IoWiring, MultipleDetectionFollowsTheIoRows)
{
    WizardPara p;
    p.sysFun = SYSFUN_MULTI_DET;
    p.detectCount = 3;
    // With a count of 3 the entries from index 3 on must be ignored. The 5s there are
    // valid-looking rows, so reading past the count would show up as a wrong detectRowInUse[5].
    const int rows[8] = {2, ROW_NONE, 0, 5, 5, 5, 5, 5};
    std::copy(rows, rows + 8, p.detectRow);
    p.rowTrigger[2] = 4;
    p.rowTrigger[0] = 0;
    p.enableFirstDetect = 1;
    p.detectRowInUse[5] = 6;  // beyond the count: kept
    // Descending indices show that the names are looked up through the index arrays and not simply
    // copied in table order.
    for (int i = 0; i < 8; ++i) {
        p.inputNameIndex[i] = 15 - i;
        p.outputNameIndex[i] = 13 - i;
    }
    int detectNum = 0;
    int left = 5;
    DeriveWiring(p, WiringOptions::AtLoad(), detectNum, left);
    EXPECT_EQ(first(p.detectEnable, 8), QVector<int>({1, 0, 1, 0, 0, 0, 0, 0}));
    // Detection 0 goes through row 2 and trigger 4 to input 5, detection 2 through row 0 and
    // trigger 0 to input 0. Detection 1 has ROW_NONE and gets -1, like the ones beyond the count.
    EXPECT_EQ(first(p.detectInput, 8), QVector<int>({5, -1, 0, -1, -1, -1, -1, -1}));
    EXPECT_EQ(first(p.detectRowInUse, 3), QVector<int>({2, -1, 0}));
    EXPECT_EQ(p.detectRowInUse[5], 6);
    EXPECT_EQ(detectNum, 3);
    EXPECT_EQ(p.shownIoCount, 3);
    EXPECT_EQ(left, 5);
    const QStringList names{"Neu C O", "Safety", "Neu C I", "Neu B O", "Neu B I", "Neu A O", "Neu A I",
                            "Mac up", "Slid bac", "Mac mov", "Mov mol", "Alrm", "R shift", "L shift",
                            "Rot", "Al thread", "Neu C O", "Neu C I"};
    EXPECT_EQ(QStringList(gaName, gaName + 18), names);

    // The first detection needs "enable first detection", even with an IO row.
    p.enableFirstDetect = 0;
    // The same WizardPara is derived again, so the enable flag and input of the first run have to
    // be overwritten, not just left unset.
    DeriveWiring(p, WiringOptions::AtLoad(), detectNum, left);
    EXPECT_EQ(p.detectEnable[0], 0);
    EXPECT_EQ(p.detectInput[0], -1);

    // Chinese names in the Chinese column.
    gLan = LANG_ZH_CN;
    DeriveWiring(p, WiringOptions::AtLoad(), detectNum, left);
    EXPECT_EQ(gaName[1], QString::fromUtf8("安全门"));
    EXPECT_EQ(gaName[0], QString::fromUtf8("中子C退"));
}

// Every detection here breaks at a different point: rows 9 and -7 are outside the row table, row 1
// leads to trigger 8 and row 0 to trigger -1. Each must end up disabled with input -1 instead of
// indexing out of range.
TEST_F(IoWiring, DamagedIndicesStayInsideTheTables)
{
    WizardPara p;
    p.sysFun = SYSFUN_MULTI_DET;
    p.detectCount = 4;
    p.enableFirstDetect = 1;
    const int rows[4] = {9, -7, 1, 0};
    std::copy(rows, rows + 4, p.detectRow);
    p.rowTrigger[1] = 8;
    p.rowTrigger[0] = -1;
    p.inputNameIndex[0] = 16;
    p.outputNameIndex[0] = -1;
    int detectNum = 0;
    int left = 0;
    DeriveWiring(p, WiringOptions::AtLoad(), detectNum, left);
    EXPECT_EQ(first(p.detectEnable, 4), QVector<int>({0, 0, 0, 0}));
    EXPECT_EQ(first(p.detectInput, 4), QVector<int>({-1, -1, -1, -1}));
    // Slots 0 and 9 take the first input name and the first output name, whose indices 16 and -1
    // are out of range.
    EXPECT_TRUE(gaName[0].isEmpty());
    EXPECT_TRUE(gaName[9].isEmpty());
}

TEST_F(IoWiring, NameFileReplacesTheFirstEightNames)
{
    ASSERT_TRUE(testsupport::writeFile("name.txt", QString::fromUtf8("开模\nDoor 2\nEjector\n").toUtf8()));
    // Set once before the loop, so it has to survive both derivations.
    gaName[8] = "kept";
    for (int fun : {SYSFUN_STANDARD, SYSFUN_MULTI_DET}) {
        WizardPara p;
        p.sysFun = fun;
        int detectNum = 0;
        int left = 0;
        DeriveWiring(p, WiringOptions::AtLoad(), detectNum, left);
        // The file has three lines: slots 3 to 7 become empty instead of keeping derived names,
        // and slot 8 lies outside the eight the file covers.
        EXPECT_EQ(QStringList(gaName, gaName + 9),
                  QStringList({QString::fromUtf8("开模"), "Door 2", "Ejector", "", "", "", "", "", "kept"}))
            << fun;
    }
}

TEST_F(IoWiring, CommitKeepsInputsCountAndFixedNames)
{
    ASSERT_TRUE(testsupport::writeFile("name.txt", "from file\n"));
    // The file exists throughout this test, so "from file" in gaName would show that a commit had
    // read it.
    WizardPara p;
    p.sysFun = SYSFUN_TWO_COLOR;
    p.moldSelect = 7;  // acts as both moulds, not repaired at a commit
    p.enableFirstDetect = 1;
    // 9 is not a value the two-colour derivation gives, so it can only remain if the inputs are
    // left alone. The same goes for the 6 in detectNum, where a load would give 4.
    p.detectInput[0] = 9, p.detectInput[1] = 9;
    gaName[0] = "as before";
    int detectNum = 6;
    int left = 1;
    DeriveWiring(p, WiringOptions::AtCommit(), detectNum, left);
    EXPECT_EQ(first(p.detectEnable, 4), QVector<int>({1, 1, 1, 1}));
    EXPECT_EQ(p.moldSelect, 7);
    EXPECT_EQ(first(p.detectInput, 2), QVector<int>({9, 9}));
    EXPECT_EQ(detectNum, 6);
    EXPECT_EQ(left, 1);
    EXPECT_EQ(gaName[0], "as before");

    p.sysFun = SYSFUN_STANDARD;
    p.prodPulseNoAlarm = 1;
    DeriveWiring(p, WiringOptions::AtCommit(), detectNum, left);
    // The output start states are derived at a commit too, unlike the inputs, the count and the
    // fixed names.
    EXPECT_EQ(first(p.outputInitState + 4, 4), QVector<int>(4, OUTPUT_BREAK));
    EXPECT_EQ(detectNum, 6);
    EXPECT_EQ(gaName[0], "as before");

    // Staying in multiple detection rebuilds count and names, never from name.txt.
    p.sysFun = SYSFUN_MULTI_DET;
    p.detectCount = 3;
    DeriveWiring(p, WiringOptions::AtCommit(), detectNum, left);
    EXPECT_EQ(detectNum, 3);
    EXPECT_EQ(gaName[1], "Safety");
    // "as before" would mean the names were not rebuilt, "from file" that name.txt was used.
    EXPECT_EQ(gaName[0], "Mol op");
}
