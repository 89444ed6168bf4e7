/*
 * Stretches the picture, if there is one, then shades it.
 */
#include "settings/servicepaint.h"

#include "core/globals.h"

#include <QPainter>

void PaintServiceBackground(QPainter& p, const QRect& r)
{
    if (gpPixmapBG && !gpPixmapBG->isNull())
        p.drawPixmap(r, *gpPixmapBG);
    // Alpha 225 of 255 lets about 12% show through.
    p.fillRect(r, QColor(14, 22, 30, 225));
}
