#pragma once
// Small readings of the ROI sets and the record that training and judging share.
#include "core/cammersingleton.h"
#include "core/wizardpara.h"

#include <opencv2/core.hpp>

#include <climits>

namespace roiaccess {

// The parameters in force; before the main window made them, the record's defaults.
inline const WizardPara& record()
{
    static const WizardPara defaults;
    return gpWPara ? *gpWPara : defaults;
}

inline bool validDetect(int d) { return d >= 0 && d < 8; }

// The ROI's box from its shape's image box: rectangle and circle by their codes, every other code
// as a polygon. 64-bit arithmetic: corners from a damaged file must not overflow into a plausible box.
inline cv::Rect roiBox(const CammerSingleton& set, int d, int r)
{
    const ImageBox* b = nullptr;
    switch (set.roiShape[d][r]) {
    case ROI_SHAPE_RECT: b = &set.roiRect[d][r].imageBox; break;
    case ROI_SHAPE_CIRCLE: b = &set.roiCircle[d][r].imageBox; break;
    default: b = &set.roiPolygon[d][r].imageBox; break;
    }
    const long long w = (long long)b->x2 - b->x1 + 1, h = (long long)b->y2 - b->y1 + 1;
    if (w < 1 || h < 1 || w > INT_MAX || h > INT_MAX)
        return cv::Rect();
    return cv::Rect(b->x1, b->y1, int(w), int(h));
}

inline bool nonEmpty(const cv::Rect& r) { return r.width >= 1 && r.height >= 1; }

}  // namespace roiaccess
