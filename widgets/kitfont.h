#pragma once
// The panel's one font. Screens name it "wqy-microhei" (and a few "wenquanyi"); fontconfig on the
// panel image and on Debian knows the same font as "WenQuanYi Micro Hei", so both names are mapped
// onto that family once, before the first widget of the kit is built.
#include <QFont>
#include <QString>

// Family name as fontconfig reports it for fonts-wqy-microhei.
extern const char* const kKitFontFamily;

// Maps "wqy-microhei" and "wenquanyi" onto the installed family; safe to call more than once.
void InstallKitFonts();
// The kit font at a pixel size.
QFont KitFont(int pixelSize);
// True on the small screen layout (at most 1024 pixels wide).
bool SmallLayout();
