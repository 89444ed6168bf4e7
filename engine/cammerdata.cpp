#include "engine/cammerdata.h"

#include "camera/cameraid.h"
#include "core/mojuwizard.h"

#include <algorithm>

namespace {
unsigned char* zeroed(int bytes)
{
    return bytes > 0 ? new unsigned char[size_t(bytes)]() : nullptr;
}
}  // namespace

CammerData::~CammerData()
{
    delete[] workImage;
    delete[] failImage;
    delete[] monoImage;
    delete[] alarmMap;
    for (int d = 0; d < 8; ++d) {
        delete[] ignoreMap[d];
        for (int k = 0; k < kMaxTemplates; ++k)
            delete[] templateImage[d][k];
    }
}

void CammerData::AllocateInspectionBuffers(int detections)
{
    if (workImage)
        return;
    workImage = zeroed(gColorLen);
    failImage = zeroed(gColorLen);
    monoImage = zeroed(gImageLen);
    alarmMap = zeroed(gImageLen);
    const int slotCount = std::clamp(gTempNum, 0, kMaxTemplates);
    for (int d = 0; d < 8; ++d) {
        ignoreMap[d] = zeroed(gImageLen);
        if (d < detections)
            for (int k = 0; k < slotCount; ++k)
                templateImage[d][k] = zeroed(gColorLen);
    }
}
