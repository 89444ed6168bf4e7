// The IO status strip: its two layouts, the lamps of the inputs and outputs shown for each system
// function, the status texts, the crossed-out lamps of an unconfirmed IO link, and pictures of it in
// each run state on both screen sizes.
#include "run/iostatuswidget.h"

#include "core/globals.h"
#include "core/messagetable.h"
#include "core/wizardpara.h"
#include "support/imagegeometry.h"

#include <QDir>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

QString names[18];

StripState Standard()
{
    StripState s;
    s.sysFun = SYSFUN_STANDARD;
    s.now = QDateTime(QDate(2024, 3, 1), QTime(9, 41, 7));
    s.cycleTime = 123;
    const char* n[] = {"Open", "Safety", "Back", "RSV", "Clmp", "Thim", "Alrm", "RSV"};
    for (int i = 0; i < 8; ++i)
        names[i] = n[i];
    s.names = names;
    return s;
}

QImage Paint(const StripState& s, int width)
{
    gShowW = width;
    const StripMetrics m = StripMetrics::For(width);
    QImage img(width, m.height, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    PaintStrip(p, s, width, nullptr);
    return img;
}

// Lamps found along the lamp row: true for a lit (green) lamp, false for a dark one.
std::vector<bool> Lamps(const QImage& img, int width)
{
    const StripMetrics m = StripMetrics::For(width);
    const int y = m.height - m.lampH - 4 + m.lampW / 2;
    // Runs of lamp colour at least a third of a lamp wide (text strokes are thinner).
    std::vector<bool> out;
    int run = 0;
    bool runLit = false;
    for (int x = 0; x <= img.width(); ++x) {
        const QRgb c = x < img.width() ? img.pixel(x, y) : qRgb(0, 0, 0);
        const bool lit = qGreen(c) > 150 && qRed(c) < 60 && qBlue(c) < 100;
        const bool dark = qRed(c) == 0x70 && qGreen(c) == 0x70;
        if ((lit || dark) && (run == 0 || lit == runLit)) {
            runLit = lit;
            ++run;
            continue;
        }
        if (run >= m.lampW / 3)
            out.push_back(runLit);
        run = (lit || dark) ? 1 : 0;
        runLit = lit;
    }
    return out;
}

}  // namespace

TEST(IoStrip, TheSmallAndTheLargeLayout)
{
    const StripMetrics small = StripMetrics::For(1024), large = StripMetrics::For(1280);
    EXPECT_EQ(small.height, 50);
    EXPECT_EQ(small.lampW, 30);
    EXPECT_EQ(small.lampH, 40);
    EXPECT_EQ(large.height, 180);
    EXPECT_EQ(large.lampW, 70);
    EXPECT_EQ(large.lampH, 80);
}

TEST(IoStrip, TheCycleTimeHasOneDecimalInAFieldOfFour)
{
    gLan = LANG_EN;
    const QDateTime t(QDate(2024, 3, 1), QTime(9, 41, 7));
    EXPECT_EQ(StripCycleText(t, 123), QString("2024-03-01 09.41.07  Cycle 12.3S"));
    EXPECT_EQ(StripCycleText(t, 5), QString("2024-03-01 09.41.07  Cycle  0.5S"));
}

TEST(IoStrip, TheLampsShowTheInputsAndTheOutputsAsWritten)
{
    for (int width : {1024, 1920}) {
        SCOPED_TRACE(width);
        StripState s = Standard();
        s.inputs = 0b1001;    // inputs 1 and 4
        s.outputs = 0b1100;   // outputs 3 and 4
        EXPECT_EQ(Lamps(Paint(s, width), width), (std::vector<bool>{true, false, false, true, false, false, true, true}));
        s.prodPulseNoAlarm = true;
        s.outputs = 1 << 5;
        EXPECT_EQ(Lamps(Paint(s, width), width),
                  (std::vector<bool>{true, false, false, true, false, false, false, false, false, true, false, false}))
            << "four NG outputs follow";
    }
}

TEST(IoStrip, MultipleDetectionShowsOnlyTheInputsItsDetectionsUse)
{
    StripState s = Standard();
    s.sysFun = SYSFUN_MULTI_DET;
    s.shownIoCount = 3;
    for (int& d : s.detectInput)
        d = -1;
    s.detectInput[0] = 0;
    s.detectInput[1] = 2;
    s.detectInput[2] = 3;
    s.inputs = 0b1101;
    // Small screens: one row, three input lamps then the four outputs.
    EXPECT_EQ(Lamps(Paint(s, 1024), 1024), (std::vector<bool>{true, true, true, false, false, false, false}));
}

TEST(IoStrip, AnUnconfirmedLinkCrossesTheLampsOutAndSaysSo)
{
    StripState s = Standard();
    const QImage fine = Paint(s, 1024);
    s.linkFault = "IO link fault: IO board not answering";
    const QImage fault = Paint(s, 1024);
    // The first lamp's top-left corner region carries the red cross.
    const StripMetrics m = StripMetrics::For(1024);
    const QPoint onCross(7 + 5, m.height - m.lampH - 4 + 5);
    EXPECT_EQ(fault.pixel(onCross), qRgb(255, 0, 0));
    EXPECT_NE(fine.pixel(onCross), qRgb(255, 0, 0));
}

TEST(IoStrip, Screenshots)
{
    const QString dir = qEnvironmentVariable("CLEARMOULD_SHOTS");
    if (dir.isEmpty())
        GTEST_SKIP() << "CLEARMOULD_SHOTS not set";
    QDir().mkpath(dir);
    gLan = LANG_EN;
    // The words of each state as the station writes them with the factory's inverted outputs
    // (alarm output 3 written inverted: at rest its bit is set).
    struct Shot {
        const char* name;
        int inputs, outputs;
        bool fault;
        bool password, logged;
    } shots[] = {
        {"stopped", 0b0010, 0b0100, false, true, false},
        {"running", 0b1011, 0b1100, false, true, true},   // mould delay: output 4 holds the clamp
        {"learning", 0b1011, 0b1101, false, true, true},
        {"alarm", 0b0010, 0b1000, false, true, true},     // alarm output active (written 0), output 4 held
        {"link_fault", 0b0000, 0b1101, true, true, false},
    };
    for (int width : {1024, 1920}) {
        for (const Shot& sh : shots) {
            StripState s = Standard();
            s.inputs = sh.inputs;
            s.outputs = sh.outputs;
            s.passwordUsed = sh.password;
            s.loggedIn = sh.logged;
            s.groupName = "moldA";
            if (sh.fault)
                s.linkFault = "IO link fault: IO board not answering";
            Paint(s, width).save(QDir(dir).filePath(QString("io_strip_%1_%2.png").arg(sh.name).arg(width)));
        }
    }
}
