#pragma once
// Records of the cycle that the message table does not hold: why a camera was judged NG without
// being inspected. In the current language.
#include <QString>

enum {
    TEXT_NOT_FRESH = 0,  // "Camera %1: no new picture, judged NG" (none when it was to be judged)
    TEXT_LOST = 1,       // "Camera %1: camera unavailable, judged NG"
    TEXT_IO_LINK = 2,    // "IO link not confirmed, verdict judged NG"
    TEXT_FAILED = 3,     // "Camera %1: inspection failed, judged NG"
    TEXT_UNCONFIRMED = 4,  // "IO link fault before the board confirmed the release, judged NG"
    TEXT_UNTRAINED = 5,  // "Camera %1: detection %2 not trained, judged NG"
};

QString CycleText(int which);
