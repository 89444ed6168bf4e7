#pragma once
// The LED device drives the screen backlight and the eight front lamps. Every request is an ioctl
// whose request number carries the data. In the development build the "device" is a plain file
// that receives each request number as one hex line.

namespace platform {

// Opens the LED device; returns its descriptor, or -1 when there is none.
int openLedDevice();
// Sends one request; nothing happens for a negative descriptor.
void ledRequest(int fd, unsigned long request);

}  // namespace platform
