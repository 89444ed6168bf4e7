#pragma once
// Pixel conversions and image shifts of the support library.
//
// 32-bit pixels are Qt RGB32 values (0xffRRGGBB), so a buffer of them is the pixel data of a
// QImage::Format_RGB32 picture; 24-bit pixels are three bytes R, G, B; 8-bit pixels are one grey or
// hue byte. Buffers are whole frames, row after row without gaps. The pixel types differ, so a call
// with destination and source swapped does not compile (the conversions take the destination
// first, Gray2RGBA the source first).
#include <opencv2/core.hpp>

#include <cstdint>

// 24-bit R, G, B to 32-bit RGB32 (opaque). Re-entrant: the grab threads call it on their buffers.
void RGB2RGBA(std::uint32_t* dst, const std::uint8_t* src, int width, int height);
// 32-bit RGB32 to grey: (4899 R + 9617 G + 1868 B + 8192) >> 14, the usual luma weights.
void RGBA2Gray(std::uint8_t* dst, const std::uint32_t* src, int width, int height);
// 32-bit RGB32 to hue on the full byte range (degrees x 256 / 360, rounded, 360 wrapping to 0):
// 0 red, 85 green, 171 blue; 0 for greys.
void RGBA2Hue(std::uint8_t* dst, const std::uint32_t* src, int width, int height);
// 8-bit grey to 32-bit RGB32 (opaque); source first.
void Gray2RGBA(const std::uint8_t* src, std::uint32_t* dst, int width, int height);

// Writes src shifted by (dx, dy) into dst (dst(x, y) = src(x - dx, y - dy)). dst gets src's size and
// type (a view over a buffer of that size is written in place). Pixels that the shift uncovers take
// the nearest edge pixel of the picture, so no dark band appears to be a defect.
void MoveImage(const cv::Mat& src, cv::Mat& dst, int dx, int dy);
// Shifts src by `shift` (fractions of a pixel count), then turns it by `angle` degrees about
// `centre` (a positive angle turns the picture counter-clockwise as it is shown), into dst as
// MoveImage does; bilinear, edges extended. Small turns of an 8-bit picture cost little more than a
// whole-pixel move.
void TransformImage(const cv::Mat& src, cv::Mat& dst, cv::Point2f shift, cv::Point2f centre, double angle);

