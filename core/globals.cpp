/*
 * Holds the process-wide objects and the small device and exit helpers that work on them. The
 * pointers start as null: CreateProcessMutexes has to run once before threads lock a mutex, and
 * LoadScreenPixmaps needs the GUI application object that QPixmap depends on. Backlight and lamp
 * requests share the descriptor gfLED and are not sent while it is negative.
 */
#include "core/globals.h"

#include "core/glog.h"
#include "core/mojuwizard.h"
#include "platform/leddevice.h"

#include <QThread>

#include <unistd.h>

int gfLED = -1;
GLog* gGlog = nullptr;
QMutex* pMutexIO = nullptr;
QMutex* pMutexSaveFail = nullptr;
QMutex* pMutex[8] = {};
bool isImageFill[8] = {};
CNT_Net* gpNet = nullptr;
MoJuWizard* gpWin = nullptr;

QPixmap* gpPixmapBG = nullptr;
QPixmap* gpPixmapTitle = nullptr;
QPixmap* gpPixmapLine = nullptr;
QPixmap* gpPixmapEdit = nullptr;
QPixmap* gpPixmapSlideru = nullptr;
QPixmap* gpPixmapSliderd = nullptr;
QPixmap* gpPixmapSlidert = nullptr;
QPixmap* gpPixmapButton[2] = {};
QPixmap* gpPixmapOUT[2] = {};
QPixmap* gpPixmapMove[7] = {};

namespace {
// Sole link between a pixmap pointer and its file: LoadScreenPixmaps walks these rows, so a
// pointer without a row stays null.
const PixmapFile kPixmaps[] = {
    {&gpPixmapBG, "background.png"},
    {&gpPixmapTitle, "title.png"},
    {&gpPixmapLine, "line.png"},
    {&gpPixmapEdit, "edit.png"},
    {&gpPixmapSlideru, "slideru.png"},
    {&gpPixmapSliderd, "sliderd.png"},
    {&gpPixmapSlidert, "slidert.png"},
    {&gpPixmapButton[0], "buttonu.png"},
    {&gpPixmapButton[1], "buttond.png"},
    {&gpPixmapOUT[0], "OUT1.png"},
    {&gpPixmapOUT[1], "OUT0.png"},
    {&gpPixmapMove[0], "Origin.png"},
    {&gpPixmapMove[1], "MoveUp.png"},
    {&gpPixmapMove[2], "MoveDown.png"},
    {&gpPixmapMove[3], "MoveLeft.png"},
    {&gpPixmapMove[4], "MoveRight.png"},
    {&gpPixmapMove[5], "EnlargeScale.png"},
    {&gpPixmapMove[6], "ReductionScale.png"},
};

unsigned gLampState = 0xFF;  // only record of the lamps: the device is never read back
}  // namespace

const PixmapFile* ScreenPixmapFiles(int* count)
{
    *count = int(sizeof kPixmaps / sizeof kPixmaps[0]);
    return kPixmaps;
}

void CreateProcessMutexes()
{
    pMutexIO = new QMutex;
    pMutexSaveFail = new QMutex;
    for (int slot = 0; slot < 8; ++slot) {
        pMutex[slot] = new QMutex;
        isImageFill[slot] = false;
    }
}

void LoadScreenPixmaps()
{
    for (const PixmapFile& p : kPixmaps)
        *p.slot = new QPixmap(QStringLiteral("./images/") + QLatin1String(p.file));
}

// Descriptor 0 is a valid device (a process started without standard input gets it), so any
// non-negative descriptor counts as open.
void LCDOnOff(int on)
{
    if (gfLED >= 0)
        platform::ledRequest(gfLED, on ? 0x5A018B00UL : 0x5A018A00UL);
    if (gpWin)
        gpWin->screenOff = on ? 0 : 1;
}

void LEDOnOff(int lamp, int on)
{
    if (lamp < 0 || lamp > 7)
        return;
    // Clears the lamp's bit, then sets it from bit 0 of `on`: state 0xFF with lamp 2 switched off
    // gives 0xFB. The state changes even without a device, so LEDState() still follows the calls.
    gLampState = ((gLampState & ~(1u << lamp)) | (unsigned(on & 1) << lamp)) & 0xFFu;
    if (gfLED >= 0)
        platform::ledRequest(gfLED, 0x5A018000UL | gLampState);
}

unsigned LEDState() { return gLampState; }

void StopWTD() { QThread::sleep(1); }

void Exit(int status)
{
    QThread::sleep(1);
    // _exit() runs no exit handlers and flushes no stdio buffers, so the log files and the C
    // streams are written out by hand first.
    GLog::Flush();
    ::fflush(nullptr);
    ::_exit(status);
}
