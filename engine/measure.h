#pragma once
// Edge-point measurement of distance ROIs: a caliper across a narrow rectangle of the image.
//
// The rectangle is sampled into an upright strip, each strip column is reduced to its mean level,
// and the change of level from column to column is the gradient profile; the strongest changes
// along the strip are the edge points (the first, the latest, and the last column when the profile
// ends above the threshold).
#include <opencv2/core.hpp>

#include <vector>

// A rotated rectangle in image pixels. The width axis points along (cos angle, sin angle) in image
// coordinates (y downward); the measurement scans along the width and averages across the height.
struct RotateRectROI {
    double cx = 0;
    double cy = 0;
    float angle = 0;
    float width = 0;
    float height = 0;
};

// One measurement: inputs filled by the caller, outputs by clcEdgePoint.
struct _EdgePointDetParam {
    // 0: scan from the strip's first column to its last; any other value: backward.
    int direction = 0;
    // 0: both transitions; 1: only towards darker along the scan; other values: only towards lighter.
    int polarity = 0;
    // Peak threshold: thresholdPercent * maxGradient / 100.5.
    int thresholdPercent = 1;
    // Width of the moving average over the gradient profile; 1 or less: none.
    int smoothWidth = 1;
    // Profile values below it are set to 0 before the smoothing.
    int minGradient = 0;

    double maxGradient = 0;                // out: largest value of the final profile (0 if none > 0)
    std::vector<cv::Point2d> edgePoints;   // out: edge points in image coordinates, in scan order
    cv::Mat strip;                         // out: the rectangle sampled upright (height x width)
    std::vector<double> profile;           // out: the final gradient profile, one value per column
    const RotateRectROI* roi = nullptr;    // in: the rectangle; not owned
    bool found = false;                    // out: the last call found at least one edge point
};

// The measuring rectangle of a ROI box: centre at the box's integer middle; `vertical` 0 scans
// left to right (angle 0, width = box width), any other value top to bottom (angle 90,
// width = box height). A value: the caller keeps it alive while a record refers to it.
RotateRectROI Rect2RotateRect(const cv::Rect& box, int vertical);

// The four corners of the rectangle: for angle 0 top-left, top-right, bottom-right, bottom-left.
void getCornerPoints(const RotateRectROI& rect, std::vector<cv::Point2f>& corners);

// Euclidean distance, computed in double, as a float.
float DistP2P(const cv::Point2d& a, const cv::Point2d& b);

// Measures the record's rectangle in `image` (8-bit; 3- and 4-channel pictures in RGB order are
// converted to grey). Returns 1 when edge points were found, else 0; with no point edgePoints keeps
// its previous content. Parts of the rectangle outside the image are measured as black.
int clcEdgePoint(const cv::Mat& image, _EdgePointDetParam& param);

// The steps of the measurement after the profile is formed, for callers and tests that hold a
// profile of their own.
// Moving average of `width` samples, cut at the ends (the windows read the profile as it was).
void SmoothEdgeProfile(std::vector<double>& profile, int width);
// Peak positions (strip columns) of a profile against the threshold; `direction` as in the record.
std::vector<float> FindEdgePeaks(const std::vector<double>& profile, float threshold, int direction);
