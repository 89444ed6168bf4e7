#pragma once
// Camera maker of the station, found once at start-up; every camera operation branches on it.
enum CameraMaker {
    MAKER_NONE = 0,
    MAKER_DAHENG = 4,
    MAKER_UEYE = 5,
    MAKER_MINDVISION = 6,
    MAKER_HIKVISION = 7,
    MAKER_V4L2 = 9,
};

extern int gCameraID;    // the maker code above
extern int gFindCamera;  // cameras the maker detection found
