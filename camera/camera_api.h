#pragma once
// What the rest of the station uses of the camera acquisition: the maker code and geometry
// (camera/cameraid.h), the frame hand-over and the camera operations (CameraCore, inherited by
// each camera view), the capture speed (camera/cameraparams.h), the serial binding
// (camera/cameraserial.h) and the loss handling with the frame-freshness queries
// (camera/cameraloss.h).
//
// Frame hand-over, per camera slot i: the grab thread (or the maker's callback thread) writes the
// newest frame into the view's liveImage (gColorLen bytes) and, under pMutex[i], sets isImageFill[i]
// together with gFrameSeq[i] (the slot's frame number, from 1) and gFrameTime[i] (CameraClockMs() at
// arrival). The inspection cycle takes the frame under the same mutex and clears isImageFill[i]; it
// compares gFrameTime with its trigger time (on the same clock) to tell a fresh frame from a stale one.
#include "camera/cameraid.h"
#include "camera/cameraloss.h"
#include "camera/cameraparams.h"
#include "camera/cameraserial.h"
#include "core/globals.h"
#include "support/imagegeometry.h"

#include <QtGlobal>

extern quint64 gFrameSeq[8];   // frames handed over per slot since start (guarded by pMutex[slot])
extern qint64 gFrameTime[8];   // CameraClockMs() of the newest frame per slot (guarded by pMutex[slot])
extern int gContrast[8];       // Daheng software contrast factor per slot, -49..100 (guarded by pMutex[slot])

// Monotonic milliseconds (not the wall clock: a clock change must not make a frame look fresh).
qint64 CameraClockMs();

// Marks a new frame of `slot` as handed over. The caller holds pMutex[slot] and has just written
// liveImage.
void PublishFrame(int slot, const unsigned char* liveImage);
// Called by every successful open of the slot: the first frame after it is logged again.
void NoteCameraOpened(int slot);
