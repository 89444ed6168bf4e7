#pragma once
// The background of the service dialogs (IO page, IO names, camera numbering, hardware viewer):
// the shared background picture under a dark shade, since the picture is light and the dialogs'
// texts are yellow and cyan.
#include <QRect>

class QPainter;

void PaintServiceBackground(QPainter& p, const QRect& r);
