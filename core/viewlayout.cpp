/*
 * Works out camera cells and maps points between picture and screen by arithmetic on the arguments
 * alone, keeping no state. A Zoom returned by ZoomStep can feed the next step and both mapping
 * functions, which undo each other for non-empty sizes and a positive scale.
 */
#include "core/viewlayout.h"

#include <QtGlobal>

namespace viewlayout {

QVector<QRect> GridCells(int count, int w, int h)
{
    count = qBound(1, count, 8);
    QVector<QRect> cells;
    if (count == 1) {
        cells.append(QRect(0, 0, w, h));
        return cells;
    }
    // Two rows (one for two cameras) of 2, 3 or 4 columns.
    int columns = 4;
    int cw = w / 4;
    int ch = h / 2;
    if (count == 2) {
        columns = 2, cw = w / 2, ch = h;
    } else if (count <= 4) {
        columns = 2, cw = w / 2;
    } else if (count <= 6) {
        columns = 3, cw = w / 3 + 1;
    }
    // Slots fill row by row: with 3 cameras, slot 2 lands in column 0 of row 1 and the fourth cell
    // stays free.
    for (int k = 0; k < count; ++k)
        cells.append(QRect(cw * (k % columns), ch * (k / columns), cw, ch));
    return cells;
}

Zoom ZoomStep(Zoom z, int delta, QPointF centre)
{
    if (delta == 0)
        return Zoom{};
    // The picture point under the centre, in units of the unzoomed screen.
    const double u = (centre.x() - z.offsetX) / z.scale;
    const double v = (centre.y() - z.offsetY) / z.scale;
    double s = z.scale;
    if (delta > 0) {
        s = qMin(s * kZoomStep, kZoomMax);
    } else {
        s /= kZoomStep;
        if (s < kZoomSnap)
            s = 1.0;
    }
    // The exact comparison holds because the snap above assigns 1.0 itself.
    if (s == 1.0)
        return Zoom{};
    // Solves offset + u * s = centre: from scale 1 and offset 0, zooming in at x = 100 gives 100 -
    // 120 = -20.
    return Zoom{s, centre.x() - u * s, centre.y() - v * s};
}

QPointF ImageToScreen(const Zoom& z, QPointF p, QSizeF image, QSizeF screen)
{
    if (image.isEmpty())
        return QPointF(z.offsetX, z.offsetY);
    return QPointF(z.offsetX + p.x() * screen.width() * z.scale / image.width(),
                   z.offsetY + p.y() * screen.height() * z.scale / image.height());
}

QPointF ScreenToImage(const Zoom& z, QPointF p, QSizeF image, QSizeF screen)
{
    // Either condition would make a divisor below zero or negative.
    if (screen.isEmpty() || z.scale <= 0)
        return QPointF();
    return QPointF(image.width() * (p.x() - z.offsetX) / (screen.width() * z.scale),
                   image.height() * (p.y() - z.offsetY) / (screen.height() * z.scale));
}

}  // namespace viewlayout
