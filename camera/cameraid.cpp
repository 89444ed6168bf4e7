#include "camera/cameraid.h"

int gCameraID = MAKER_NONE;
int gFindCamera = 0;
