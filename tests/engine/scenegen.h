#pragma once
// Synthetic mould scenes for the engine's tests and benchmarks.
//
// A mould is a textured steel surface (grain at several scales, machining marks) with cavities
// (dark pockets with bright rims), ejector pins, bolts and specular spots. It is drawn once, a
// margin larger than the frame on every side, so that a shifted or turned shot shows real surface
// at its edges. A shot renders the mould as one camera frame: foreign objects laid on the mould, the
// mould shifted and turned, the light changed (gain, offset and a gradient across the frame) and
// sensor noise added. Everything is deterministic for a given seed.
#include <opencv2/core.hpp>

#include <vector>

namespace scenegen {

struct Mould {
    cv::Mat surface;  // 8-bit, (width + 2 margin) x (height + 2 margin)
    int width = 0;    // frame size
    int height = 0;
    int margin = 0;
};

// Draws a mould for frames of width x height pixels.
Mould MakeMould(int width, int height, unsigned seed, int margin = 64);

enum ObjectShape { OBJECT_DISC = 0, OBJECT_BLOB = 1, OBJECT_SQUARE = 2 };

// A foreign object on the mould, in template (unshifted frame) coordinates: it moves with the mould.
struct Object {
    double x = 0;       // centre
    double y = 0;
    int size = 10;      // diameter or side in pixels
    int contrast = 40;  // grey levels above (positive) or below the surface around it
    int shape = OBJECT_DISC;
};

struct Shot {
    // The mould moves by (dx, dy) in the frame and turns by `angle` degrees (counter-clockwise as
    // shown) about `pivot` (frame pixels; negative: the frame centre). A template point p appears at
    // pivot + R(angle) (p - pivot) + (dx, dy).
    double dx = 0;
    double dy = 0;
    double angle = 0;
    cv::Point2d pivot{-1, -1};
    // Light: level' = level * gain * (1 + gainX (x / W - 0.5) + gainY (y / H - 0.5)) + offset.
    double gain = 1.0;
    double offset = 0.0;
    double gainX = 0.0;
    double gainY = 0.0;
    // Sensor noise (standard deviation in grey levels) and its seed.
    double noise = 0.0;
    unsigned seed = 1;
    std::vector<Object> objects;
};

// Renders one 8-bit frame of the mould. Whole-pixel shifts without a turn move the pixels exactly.
cv::Mat Render(const Mould& mould, const Shot& shot);

// The mask of the object's pixels in template coordinates (255 inside), frame sized.
cv::Mat ObjectMask(const Mould& mould, const Object& object);

// Where a template point lands in a shot (the forward map of the shot's shift and turn).
cv::Point2d Forward(const Mould& mould, const Shot& shot, cv::Point2d p);

// The two reference pictures of a camera that the automatic region compares: the mould's face
// (its textured steel inside a convex outline) held in the machine, in front of a background of
// platen and tie bars that is the same in both; once open and empty (`mould`, the template of the
// mould detection) and once with the moulded part covering the face (`product`, the template of the
// product detection). `region` is 255 over the mould's face. Each picture has its own sensor noise
// (standard deviation `noise`); `lightOffset` brightens the whole product picture (a change of light
// between the two shots).
struct RegionScene {
    cv::Mat product;
    cv::Mat mould;
    cv::Mat region;
    std::vector<cv::Point> outline;  // the face's corners
};
RegionScene MakeRegionScene(int width, int height, unsigned seed, double noise = 1.5, double lightOffset = 0);

}  // namespace scenegen
