#pragma once
// What the settings screen draws besides its controls: the background, the title bar with the
// device text, the page title and the version, group titles with their separators, and the texts
// that name controls without a label of their own. The screen computes the list
// (WizardParaWidget::PaintPlan) and its paint renders exactly that list, so what is drawn can be
// checked without reading pixels.
#include <QColor>
#include <QRect>
#include <QString>

class QPainter;
class QPixmap;

namespace settings {

struct PaintItem {
    enum Type { Picture, Text, Circle, Fill };
    Type type = Text;
    QRect rect;
    const QPixmap* picture = nullptr;  // Picture: stretched into rect
    QString text;
    QColor colour;                     // Text, Circle, Fill
    QString family;                    // empty: the kit font
    int pixelSize = 0;
    int flags = 0;                     // Qt alignment flags of the text
    int penWidth = 0;                  // Circle: the outline
    QString role;                      // what the item is ("background", "title", "version", ...)
};

// Draws one item.
void Render(QPainter& p, const PaintItem& item);

// The title colour (group and page titles).
inline QColor TitleColour() { return QColor(0, 255, 255); }

}  // namespace settings
