#include "engine/cammerdata.h"

#include "camera/cameraid.h"
#include "core/mojuwizard.h"

#include <algorithm>
#include <cstdlib>

namespace {
// Zeroed pages that the system hands out only once they are written, so that buffers a station
// never fills (template slots without a template, an ignore map without ignored points) cost no
// memory.
unsigned char* zeroed(int bytes)
{
    return bytes > 0 ? static_cast<unsigned char*>(std::calloc(size_t(bytes), 1)) : nullptr;
}
}  // namespace

CammerData::~CammerData()
{
    std::free(workImage);
    std::free(failImage);
    std::free(monoImage);
    std::free(alarmMap);
    for (int d = 0; d < 8; ++d) {
        std::free(ignoreMap[d]);
        for (int k = 0; k < kMaxTemplates; ++k)
            std::free(templateImage[d][k]);
    }
}

void CammerData::AllocateInspectionBuffers(int detections)
{
    if (workImage)
        return;
    workImage = zeroed(gColorLen);
    failImage = zeroed(gColorLen);
    if (gisColor)
        monoImage = zeroed(gImageLen);
    alarmMap = zeroed(gImageLen);
    const int slotCount = std::clamp(gTempNum, 0, kMaxTemplates);
    for (int d = 0; d < std::min(detections, 8); ++d) {
        ignoreMap[d] = zeroed(gImageLen);
        for (int k = 0; k < slotCount; ++k)
            templateImage[d][k] = zeroed(gColorLen);
    }
}
