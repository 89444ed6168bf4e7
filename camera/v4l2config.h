#pragma once
// Where the V4L2 path reads its cameras. On the panel: FFmpeg's "video4linux2" input on
// /dev/video<n> and the kernel's input-device list. In the development build nothing is opened
// unless a setting names it, so a developer's own webcam is never touched:
//   CLEARMOULD_V4L2_FORMAT     FFmpeg input format (default "video4linux2"; tests use "lavfi" or "rawvideo")
//   CLEARMOULD_V4L2_URL<n>     input of device index n (e.g. CLEARMOULD_V4L2_URL1)
//   CLEARMOULD_V4L2_URL        input of every index, "%1" replaced by the index
//   CLEARMOULD_V4L2_OPTIONS    extra input options, "key=value" pairs separated by "|"
//   CLEARMOULD_INPUT_DEVICES   the input-device list to count cameras in
#include <QList>
#include <QPair>
#include <QString>

namespace v4l2config {

QString inputFormat();
// The input of device index n; empty when none is configured.
QString deviceUrl(int index);
// Extra input options.
QList<QPair<QString, QString>> inputOptions();
// The input-device list; empty when none is configured.
QString inputDeviceList();

}  // namespace v4l2config
