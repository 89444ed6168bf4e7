// Blob analysis on a small fixture: connectivity, order, areas, boxes, background and mask.
#include "support/blob.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// '#' foreground (255), '.' background (0).
cv::Mat picture(const std::vector<std::string>& rows)
{
    cv::Mat m(int(rows.size()), int(rows[0].size()), CV_8UC1, cv::Scalar(0));
    for (int y = 0; y < m.rows; ++y)
        for (int x = 0; x < m.cols; ++x)
            m.at<uchar>(y, x) = rows[size_t(y)][size_t(x)] == '#' ? 255 : 0;
    return m;
}

const std::vector<std::string> kFixture = {
    "......##",  // blob A starts at (6, 0): 2 pixels here, joined diagonally to the next row
    "##...#..",  // blob B starts at (0, 1)
    "##.....#",  // blob C: a single pixel at (7, 2)
    "##......",
    "....#...",  // blob D: a diagonal chain of three
    "...#.#..",
};

}  // namespace

TEST(Blobs, FindsEightConnectedRegionsInReadingOrder)
{
    const CBlobResult blobs(picture(kFixture), cv::Mat(), 0);
    ASSERT_EQ(blobs.GetNumBlobs(), 4);
    struct Expect {
        double area;
        cv::Rect box;
    } expected[] = {
        {3, cv::Rect(5, 0, 3, 2)},  // A: (6,0) (7,0) and (5,1) diagonal
        {6, cv::Rect(0, 1, 2, 3)},  // B
        {1, cv::Rect(7, 2, 1, 1)},  // C
        {3, cv::Rect(3, 4, 3, 2)},  // D
    };
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(blobs.GetBlob(i).Area(), expected[i].area) << i;
        EXPECT_EQ(blobs.GetBlob(i).GetBoundingBox(), expected[i].box) << i;
    }
    EXPECT_EQ(blobs.GetBlob(4).Area(), 0.0);
    EXPECT_EQ(blobs.GetBlob(-1).Area(), 0.0);
}

TEST(Blobs, BackgroundMaskAndBadInput)
{
    // With background 255 the dark pixels are the blobs.
    cv::Mat inverted = 255 - picture(kFixture);
    EXPECT_EQ(CBlobResult(inverted, cv::Mat(), 255).GetNumBlobs(), 4);

    // A mask keeps only the left half: blob B alone, and D cut to its left pixel.
    cv::Mat mask(6, 8, CV_8UC1, cv::Scalar(0));
    mask.colRange(0, 4).setTo(255);
    const CBlobResult masked(picture(kFixture), mask, 0);
    ASSERT_EQ(masked.GetNumBlobs(), 2);
    EXPECT_EQ(masked.GetBlob(0).Area(), 6.0);
    EXPECT_EQ(masked.GetBlob(1).GetBoundingBox(), cv::Rect(3, 5, 1, 1));

    EXPECT_EQ(CBlobResult(cv::Mat(6, 8, CV_8UC1, cv::Scalar(0))).GetNumBlobs(), 0);
    EXPECT_EQ(CBlobResult(cv::Mat(6, 8, CV_16UC1, cv::Scalar(1))).GetNumBlobs(), 0);
    EXPECT_EQ(CBlobResult(picture(kFixture), cv::Mat(3, 3, CV_8UC1, cv::Scalar(255))).GetNumBlobs(), 0);
    EXPECT_EQ(CBlobResult(cv::Mat()).GetNumBlobs(), 0);
}
