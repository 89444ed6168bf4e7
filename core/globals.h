#pragma once
// Process-wide objects made at start-up; they live until the process ends.
#include <QMutex>
#include <QPixmap>

class MoJuWizard;
class CNT_Net;
class GLog;

extern int gfLED;                  // LED device descriptor, negative when there is none
extern GLog* gGlog;                // diagnostic-log set-up
extern QMutex* pMutexIO;           // guards the IO words exchanged with the IO thread
extern QMutex* pMutexSaveFail;     // guards the NG/OK image slots of the image writer thread
extern QMutex* pMutex[8];          // per camera: newest frame, frame-ready flag, contrast value
extern bool isImageFill[8];        // per camera: a new frame is ready
extern CNT_Net* gpNet;             // the network link
extern MoJuWizard* gpWin;          // the main window

// Screen pixmaps from ./images/ (a missing file gives an empty pixmap).
extern QPixmap* gpPixmapBG;
extern QPixmap* gpPixmapTitle;
extern QPixmap* gpPixmapLine;
extern QPixmap* gpPixmapEdit;
extern QPixmap* gpPixmapSlideru;
extern QPixmap* gpPixmapSliderd;
extern QPixmap* gpPixmapSlidert;
extern QPixmap* gpPixmapButton[2];
extern QPixmap* gpPixmapOUT[2];
extern QPixmap* gpPixmapMove[7];

// Creates the IO, image and frame mutexes and clears the frame-ready flags.
void CreateProcessMutexes();
// Loads the screen pixmaps from ./images/.
void LoadScreenPixmaps();
// The screen pixmaps' file names below ./images/, for the resource generator and its tests.
struct PixmapFile {
    QPixmap** slot;
    const char* file;
};
const PixmapFile* ScreenPixmapFiles(int* count);

// Backlight on (non-zero) or off (0).
void LCDOnOff(int on);
// Lamp `lamp` (0..7) on when bit 0 of `on` is 1, off otherwise; sends all eight lamps.
void LEDOnOff(int lamp, int on);
// The lamp state last sent (bit i = lamp i), for the status of the panel and for tests.
unsigned LEDState();
// Pauses the calling thread for one second.
void StopWTD();
// Pauses one second, then ends the process with `status` without running destructors.
[[noreturn]] void Exit(int status);
