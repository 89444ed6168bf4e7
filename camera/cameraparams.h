#pragma once
// The image settings as the rest of the station uses them: the capture speed of all cameras, and
// the scalings of the settings screen's numbers that the camera setters apply (CameraCore::Set*).

// Applies the live record's capture speed to every open camera slot below numCamera: each is
// stopped, set by its maker's rule and started again.
void CameraSetSpeed();

namespace cameraparams {

// Daheng software contrast factor for a contrast setting of 1..200: the setting minus 50, and 100
// for anything above 150.
int DahengContrastFactor(int contrast);
// MindVision's integer step of a range over `divisor` setting values ((max - min) / divisor in
// integer arithmetic; 0 for a range narrower than the divisor).
int MindStep(int min, int max, int divisor);
// A setting read back from a camera value: trunc((value - min) / step), or 0 when the step is 0.
int ReadBack(double value, double min, double step);
// The V4L2 filter values of contrast, gamma and sharpness, in single precision.
float V4l2Contrast(int contrast);
float V4l2Gamma(int gamma);
float V4l2Sharp(int sharp);
// The speed values by maker.
int MindFrameSpeed(int captureSpeed, bool colourStation);
float HikFrameRate(int captureSpeed);

}  // namespace cameraparams
