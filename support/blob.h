#pragma once
// Blob analysis of the support library: the connected regions (8-neighbourhood) of the foreground
// pixels of an 8-bit image.
#include <opencv2/core.hpp>

#include <vector>

class CBlob {
public:
    CBlob() = default;
    CBlob(double area, const cv::Rect& box) : area_(area), box_(box) {}

    // Number of pixels of the blob (a single pixel has area 1).
    double Area() const { return area_; }
    // Bounding box within the analysed image: x, y, width, height.
    cv::Rect GetBoundingBox() const { return box_; }

private:
    double area_ = 0.0;
    cv::Rect box_;
};

class CBlobResult {
public:
    CBlobResult() = default;
    // Finds the blobs of `image` (8-bit, one channel): the pixels that differ from `background`,
    // and, when `mask` is given (8-bit, the image's size), where the mask is non-zero. Blobs are
    // ordered by their first pixel in reading order (top row first, then left to right). An image
    // of another type, or a mask of another size, gives no blobs.
    CBlobResult(const cv::Mat& image, const cv::Mat& mask = cv::Mat(), int background = 0);

    int GetNumBlobs() const { return int(blobs_.size()); }
    // Blob i in the order above; an index out of range gives an empty blob.
    CBlob GetBlob(int i) const;

private:
    std::vector<CBlob> blobs_;
};
