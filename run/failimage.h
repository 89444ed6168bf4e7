#pragma once
// The NG/OK picture archive. Every inspection whose picture is kept is rendered on the GUI thread
// into an annotated picture (verdict, safety-door note, each ROI's outline in red or green with its
// limit and value, the defects found) in the slot of its camera, detection and kind; the writer
// thread takes the slot, counts the inspection, feeds the hourly statistics, stores the picture as
// a JPEG file in the record folder of its camera, detection and kind, keeps the folder within its
// limit, and reports the file to the network link. An NG picture of a standing alarm is stamped
// with the way the alarm was released before it is handed over.
//
// Slots are made when a picture first goes into them, so only the cameras, detections and kinds in
// use take memory. Every access to the slots, their flags and first-failed numbers is under
// pMutexSaveFail.
#include <QImage>
#include <QString>
#include <QThread>

#include <atomic>

class CammerData;
class CammerSingleton;
class WizardPara;

// Slots [camera][detection][kind: 0 NG, 1 OK], gImageLen x 4 bytes of RGB32 pixels; null until used.
extern unsigned char* gpFailImage[8][8][2];
// The slot holds a picture still to be written.
extern bool gisSaveFail[8][8][2];
// 1-based number of the first failed ROI of the NG picture in the slot, 0 none.
extern int gFailIndex[8][8];

namespace archive {

// The record folder of a camera, detection (both from 0) and kind below `root` (the program
// directory): "<root>/alarmimage/camera<c+1>/detect<d+1>/NG" or ".../OK".
QString FolderPath(int camera, int d, int kind, const QString& root = QStringLiteral("."));

// The label of ROI r (number r + 1) of detection d: "i: limit / value " for detections of at most
// 10 ROIs, else "i: value".
QString RoiLabel(const CammerSingleton& set, const WizardPara& p, int d, int r, int value);

// The annotated picture of camera `camera`'s last inspection of detection d: `data`'s fail image
// with the header (kind 0 "NG" in red, 1 "OK" in green, the safety-door note), each ROI of `set`
// in red (failed, with its NG boxes) or green, and its label. *firstFailed becomes the number of
// the first failed ROI (0 none).
QImage Render(const CammerData& data, const CammerSingleton& set, const WizardPara& p, int d, int kind, bool safeDoor,
              int* firstFailed);

// The alarm-release line for a result state (RESULT_*): empty when the state has none.
QString ReleaseStamp(int resultState);
// Paints the line onto a picture.
void Stamp(QImage& picture, const QString& line);

// Copies a picture into slot [c][d][kind] (made when missing), under the mutex.
void PutSlot(int camera, int d, int kind, const QImage& picture);
// The picture in the slot (null when the slot was never used), under the mutex.
QImage TakeSlot(int camera, int d, int kind);
// Raises the writer flag of a slot that holds a picture.
void HandOver(int camera, int d, int kind);

// Removes the oldest "*.jpg" files of `folder` so that `limit` - 1 remain (nothing when fewer than
// `limit`). Only inside the alarm folders of the program directory.
void Prune(const QString& folder, int limit);

// One pass of the writer over every slot; `pictureMs` is the pause after each picture, `pairMs`
// after the NG picture of an NG and OK pair. Returns the pictures written.
int WritePass(int pictureMs = 200, int pairMs = 1000, const std::atomic<bool>* stop = nullptr);

}  // namespace archive

// The writer thread: passes 100 ms apart for the life of the process.
class SaveFialImageThread : public QThread {
public:
    SaveFialImageThread();
    // Stops and waits (the station's thread runs to the end; tests end theirs).
    ~SaveFialImageThread() override;

protected:
    void run() override;

private:
    std::atomic<bool> stop_{false};
};

extern SaveFialImageThread* gpSaveFialImageThread;
