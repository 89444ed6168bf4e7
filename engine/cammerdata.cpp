#include "engine/cammerdata.h"

#include "camera/cameraid.h"
#include "core/mojuwizard.h"
#include "support/imagegeometry.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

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

void CammerData::MarkAlarmArea(int x, int y, int width, int height)
{
    if (width <= 0 || height <= 0)
        return;
    Area& a = alarmMarked;
    if (a.x1 <= a.x0 || a.y1 <= a.y0) {
        a = {x, y, x + width, y + height};
        return;
    }
    a.x0 = std::min(a.x0, x);
    a.y0 = std::min(a.y0, y);
    a.x1 = std::max(a.x1, x + width);
    a.y1 = std::max(a.y1, y + height);
}

void CammerData::ClearAlarm()
{
    Area& a = alarmMarked;
    if (alarmMap && gImageW > 0 && gImageH > 0 && a.x1 > a.x0 && a.y1 > a.y0) {
        if (a.x0 < 0 || a.y0 < 0 || a.x1 > gImageW || a.y1 > gImageH) {
            // Marked for another frame size: all of it.
            std::memset(alarmMap, 0, size_t(gImageLen));
        } else {
            for (int y = a.y0; y < a.y1; ++y)
                std::memset(alarmMap + size_t(y) * size_t(gImageW) + size_t(a.x0), 0, size_t(a.x1 - a.x0));
        }
    }
    a = Area();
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
