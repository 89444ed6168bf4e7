/*
 * Turns an image into a list of areas and bounding boxes, all computed in the constructor. The
 * pixels that count are first reduced to a binary image, OpenCV labels and measures its regions,
 * and the results are then stored in an order that depends on the picture alone. The accessors
 * just read that list, which stays empty when the input is rejected.
 */
#include "support/blob.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <limits>

CBlobResult::CBlobResult(const cv::Mat& image, const cv::Mat& mask, int background)
{
    if (image.empty() || image.type() != CV_8UC1)
        return;
    if (!mask.empty() && (mask.size() != image.size() || mask.type() != CV_8UC1))
        return;
    cv::Mat foreground;
    cv::compare(image, cv::Scalar(background), foreground, cv::CMP_NE);
    if (!mask.empty())
        foreground &= mask != 0;
    cv::Mat labels, stats, centroids;
    // Label 0 is the background and is counted in n, so n = 1 means that there are no blobs.
    const int n = cv::connectedComponentsWithStats(foreground, labels, stats, centroids, 8, CV_32S);
    if (n <= 1)
        return;
    // The first pixel of each label in reading order fixes the blobs' order, whatever order the
    // labelling algorithm numbers them in.
    std::vector<long long> first(size_t(n), std::numeric_limits<long long>::max());
    int found = 0;
    for (int y = 0; y < labels.rows && found < n - 1; ++y) {
        const int* row = labels.ptr<int>(y);
        for (int x = 0; x < labels.cols; ++x) {
            const int l = row[x];
            if (l > 0 && first[size_t(l)] == std::numeric_limits<long long>::max()) {
                // The pixel's position in reading order: row 2, column 3 of a 10-column image
                // gives 23.
                first[size_t(l)] = (long long)y * labels.cols + x;
                ++found;
            }
        }
    }
    std::vector<int> order;
    order.reserve(size_t(n - 1));
    for (int l = 1; l < n; ++l)
        order.push_back(l);
    std::sort(order.begin(), order.end(), [&](int a, int b) { return first[size_t(a)] < first[size_t(b)]; });
    blobs_.reserve(order.size());
    for (int l : order) {
        const int* s = stats.ptr<int>(l);
        blobs_.emplace_back(double(s[cv::CC_STAT_AREA]),
                            cv::Rect(s[cv::CC_STAT_LEFT], s[cv::CC_STAT_TOP], s[cv::CC_STAT_WIDTH],
                                     s[cv::CC_STAT_HEIGHT]));
    }
}

CBlob CBlobResult::GetBlob(int i) const
{
    if (i < 0 || i >= int(blobs_.size()))
        return CBlob();
    return blobs_[size_t(i)];
}
