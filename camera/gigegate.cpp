#include "camera/gigegate.h"

int RepairAllCameraIP() { return 0; }

int EnsureDeviceReach() { return 0; }
