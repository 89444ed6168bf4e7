#pragma once
// Small readings of the ROI sets and the record that training and judging share.
#include "core/cammersingleton.h"
#include "core/wizardpara.h"
#include "support/imagefunctions.h"
#include "support/imagegeometry.h"

#include <cstdint>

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

// The one 8-bit plane the engine works on of a frame buffer (gColorLen bytes): the buffer itself on
// grey stations; on colour stations its grey or hue plane (by gisGrayHue), made into `scratch`.
// Empty without a buffer or an image size.
inline cv::Mat FramePlane(const unsigned char* frame, cv::Mat& scratch, int colour, int grayHue)
{
    if (!frame || gImageW <= 0 || gImageH <= 0)
        return cv::Mat();
    if (!colour)
        return cv::Mat(gImageH, gImageW, CV_8UC1, const_cast<unsigned char*>(frame));
    scratch.create(gImageH, gImageW, CV_8UC1);
    const auto* src = reinterpret_cast<const std::uint32_t*>(frame);
    if (grayHue != 0)
        RGBA2Gray(scratch.data, src, gImageW, gImageH);
    else
        RGBA2Hue(scratch.data, src, gImageW, gImageH);
    return scratch;
}

}  // namespace roiaccess
