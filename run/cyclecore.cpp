#include "run/cyclecore.h"

#include "core/mojuwizard.h"

int gReTrainGroup = 0;
bool gisReTrain = false;
bool gisReShape = false;
int gFromTrain = 0;

void getStartAndEnd(int group, int& start, int& end)
{
    const int cameras = numCamera < 0 ? 0 : numCamera > 8 ? 8 : numCamera;
    const int split = gNumberOfCameraDivisions < cameras ? gNumberOfCameraDivisions : cameras;
    switch (group) {
    case 0: start = 0, end = split; break;
    case 1: start = split, end = cameras; break;
    case 2: start = 0, end = cameras; break;
    default: break;
    }
}

CycleCore::CycleCore() = default;

CycleCore::~CycleCore() = default;
