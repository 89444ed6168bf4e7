// The settings screen's drawing: background, title bar, group titles and separators, and the
// labels of the controls that have none of their own.
#include "settings/settingspaint.h"

#include "core/globals.h"
#include "core/glog.h"
#include "core/messagetable.h"
#include "core/wizardpara.h"
#include "settings/controltable.h"
#include "settings/wizardparawidget.h"
#include "widgets/colorbutton.h"
#include "widgets/edit.h"
#include "widgets/kitfont.h"

#include <QPainter>

namespace settings {

// Items are drawn one after another with the same painter, so each case sets the pen, font or
// brush it depends on. fillRect and drawPixmap take all they need as arguments and ignore the pen
// left by the item before.
void Render(QPainter& p, const PaintItem& item)
{
    switch (item.type) {
    case PaintItem::Picture:
        // A picture that is absent or empty is skipped here while its item stays in the plan, so
        // the plan has the same entries whether or not the pixmap was loaded.
        if (item.picture && !item.picture->isNull())
            p.drawPixmap(item.rect, *item.picture);
        break;
    case PaintItem::Text: {
        // A font made from a family name alone starts at the default size, so the pixel size is
        // set afterwards for both kinds of font.
        QFont font = item.family.isEmpty() ? KitFont(item.pixelSize) : QFont(item.family);
        font.setPixelSize(item.pixelSize);
        p.setFont(font);
        p.setPen(item.colour);
        p.drawText(item.rect, item.flags, item.text);
        break;
    }
    case PaintItem::Fill: p.fillRect(item.rect, item.colour); break;
    case PaintItem::Circle:
        // The pen is centred on the edge of the ellipse, so an outline 4 wide adds 2 pixels on
        // each side: a 20 pixel circle comes out about 24 across.
        p.setPen(QPen(item.colour, item.penWidth));
        p.setBrush(item.colour);
        p.drawEllipse(item.rect);
        // Without this reset, a shape drawn later with the same painter would be filled too.
        p.setBrush(Qt::NoBrush);
        break;
    }
}

}  // namespace settings

using namespace settings;

namespace {

// Message numbers indexed by the page value, so the order here has to follow the page constants.
const int kPageTitles[6] = {215, 260, 328, 259, 229, 206};

}  // namespace

// Builds the list back to front, because paintEvent draws it in order and later items cover
// earlier ones. The result depends on the page, the display mode and the state and position of
// several controls, so the controls must exist before it is called, and a change in any of these
// shows only after a repaint.
QVector<PaintItem> WizardParaWidget::PaintPlan() const
{
    // The layout follows the record in force, whereas the number of detection rows on the
    // input/output page follows the edit copy.
    const bool multi = gpWPara && gpWPara->sysFun == SYSFUN_MULTI_DET;
    const PageGeometry g = Geometry(small_, multi);
    const int w = width();
    const int top = small_ ? 35 : 60;  // first row below the title bar
    const int labelPx = small_ ? 14 : 25;
    QVector<PaintItem> items;

    // The item keeps the pointer and not a copy, so the pixmap must outlive the list.
    auto picture = [&](const QRect& r, const QPixmap* pm, const QString& role) {
        PaintItem it;
        it.type = PaintItem::Picture;
        it.rect = r;
        it.picture = pm;
        it.role = role;
        items << it;
    };
    auto text = [&](const QRect& r, const QString& s, const QColor& colour, int px, const QString& role,
                    int flags = Qt::AlignLeft | Qt::AlignVCenter, const QString& family = QString()) {
        PaintItem it;
        it.type = PaintItem::Text;
        it.rect = r;
        it.text = s;
        it.colour = colour;
        it.pixelSize = px;
        it.flags = flags;
        it.family = family;
        it.role = role;
        items << it;
    };
    // A group title with its separator under it, in the left (x = 30) or right column.
    auto group = [&](int x, int y, const QString& s, int boxWidth = 0) {
        // A width of 0 takes the normal group width. The separator fills the last 5 pixels of the
        // title's box: for a box 50 high at y = 60 it starts at 105.
        text(QRect(x, y, boxWidth ? boxWidth : g.groupBox.width(), g.groupBox.height()), s, TitleColour(), g.groupFont,
             QStringLiteral("group"));
        picture(QRect(x, y + g.groupBox.height() - 5, w / 2 - 30, 5), gpPixmapLine, QStringLiteral("separator"));
    };
    auto separator = [&](int x, int y) { picture(QRect(x, y, w / 2 - 30, 5), gpPixmapLine, QStringLiteral("separator")); };

    // In the simple display both the background and the shade are left out, since either would
    // cover the live picture.
    if (!simpleDisplay) {
        picture(rect(), gpPixmapBG, QStringLiteral("background"));
        // The shared dialog background is light; the screen's yellow and cyan texts need it dark.
        PaintItem shade;
        shade.type = PaintItem::Fill;
        shade.rect = rect();
        // An alpha of 225 out of 255 covers about 88 %, so the background still shows faintly
        // through.
        shade.colour = QColor(14, 22, 30, 225);
        shade.role = QStringLiteral("shade");
        items << shade;
    }

    switch (page) {
    case PAGE_SYSTEM: {
        group(30, top, MessageText(219));
        // This heading and the next are placed from the box below them, because
        // ResetEBoxTrigDelayPos moves those boxes with the detection count. Fixed coordinates
        // would leave the headings behind.
        group(30, redetectBox->y() - g.groupBox.height() - 5, MessageText(222));
        if (!displayDetailCheck->value())
            group(30, filterSizeBox->y() - g.groupBox.height() - 5, MessageText(333), w / 2 - 30);
        // On the small screen the function settings start under the row of buttons at the top right.
        group(g.rightX, small_ ? 70 : top, MessageText(228));
        break;
    }
    case PAGE_CAMERA: {
        text(QRect(30, top, g.groupBox.width(), g.groupBox.height()), MessageText(221).arg(cameraIndex + 1), TitleColour(),
             g.groupFont, QStringLiteral("camera"));
        text(QRect(small_ ? 130 : 460, top, small_ ? 150 : 300, g.groupBox.height()), MessageText(214), Qt::green,
             small_ ? 12 : 25, QStringLiteral("unit"));
        separator(30, top + g.groupBox.height() - 5);
        // Leaving here also skips the device text, page title and version, which are added after
        // the switch. The camera title, unit and separator are already in the list.
        if (simpleDisplay)
            return items;  // the live picture shows around the controls: no title bar
        break;
    }
    case PAGE_NETWORK: {
        // The match is exact and case-sensitive. When the name file could not be opened the list
        // is empty and no card gets the circle.
        if (cardCombo && cardNames.contains(cardCombo->currentText())) {
            PaintItem it;
            it.type = PaintItem::Circle;
            it.rect = small_ ? QRect(400, 40, 20, 20) : QRect(700, 75, 20, 20);
            it.colour = Qt::green;
            it.penWidth = 4;
            it.role = QStringLiteral("card");
            items << it;
        }
        text(small_ ? QRect(30, 70, 319, 30) : QRect(40, 130, 499, 50), QStringLiteral("MAC:         %1").arg(cardMac),
             Qt::yellow, labelPx, QStringLiteral("mac"));
        // isVisibleTo answers for the edit relative to this screen, so the labels are planned
        // correctly even while the screen itself is hidden; isVisible would be false then.
        if (linkControlsShown || (hostNameEdit && hostNameEdit->isVisibleTo(this))) {
            const int x = small_ ? 30 : 40;
            const int h = small_ ? 30 : 50;
            text(QRect(x, small_ ? 220 : 380, small_ ? 110 : 290, h), MessageText(363), Qt::yellow, labelPx, QStringLiteral("link"));
            text(QRect(small_ ? 145 : 340, small_ ? 290 : 500, small_ ? 230 : 500, h), pingResult, Qt::yellow, labelPx,
                 QStringLiteral("ping"));
            text(QRect(x, small_ ? 325 : 560, small_ ? 110 : 290, h), MessageText(416), Qt::yellow, labelPx, QStringLiteral("link"));
            text(QRect(x, small_ ? 360 : 620, small_ ? 110 : 290, h), MessageText(417), Qt::yellow, labelPx, QStringLiteral("link"));
        }
        break;
    }
    case PAGE_IO: {
        auto row = [&](int k, const QString& s) {
            text(QRect(30, g.labelTop + g.labelPitch * k, small_ ? 165 : 385, small_ ? 28 : g.rowHeight), s, Qt::yellow,
                 g.labelFont, QStringLiteral("io"));
        };
        row(0, MessageText(203));
        row(1, MessageText(334));
        if (factoryParamCheck->value()) {
            row(2, MessageText(273));
            row(3, MessageText(274));
            row(4, MessageText(275));
            row(5, MessageText(281));
            // Without an edit copy the count is 2; otherwise it is kept within 2 to 8, so a stored
            // 12 counts as 8.
            const int detections = gpWParaBak ? qBound(2, gpWParaBak->detectCount, 8) : 2;
            // Rows 0 to 5 are taken, so detection n goes to row n + 1: with 6 detections, 5 and 6
            // land on rows 6 and 7. Up to 4 detections add no row.
            if (multi)
                for (int n = 5; n <= detections; ++n)
                    row(n + 1, MessageText(496).arg(n));
        }
        break;
    }
    case PAGE_ADVANCED: {
        group(30, top, MessageText(261));
        // Three row steps below the first row, less the line's own height: 60 + 180 - 5 = 235 on
        // the large screen, 35 + 105 - 5 = 135 on the small one.
        separator(30, top + 3 * (small_ ? 35 : 60) - 5);
        group(g.rightX, top, MessageText(225));
        // Both password labels take their height and vertical place from this edit, so they stay
        // level with it if the control table moves it.
        const QRect edit = newPasswordEdit->geometry();
        text(QRect(g.rightX, edit.y(), small_ ? 45 : 110, edit.height()), MessageText(226), Qt::yellow, small_ ? 14 : 25,
             QStringLiteral("password"));
        text(QRect(g.rightX + (small_ ? 170 : w / 4 - 100), edit.y(), small_ ? 65 : 160, edit.height()), MessageText(227),
             Qt::yellow, small_ ? 14 : 25, QStringLiteral("password"));
        separator(g.rightX, edit.bottom() + 3);
        break;
    }
    default: break;
    }

    // The title bar over everything.
    picture(QRect(0, 0, w, g.titleBar), gpPixmapTitle, QStringLiteral("titlebar"));
    text(QRect(5, 0, w / 3, g.titleBar), serialText, Qt::yellow, 14, QStringLiteral("serial"),
         Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("times"));
    // The page is clamped so that an unexpected value picks an end entry instead of reading
    // outside the table.
    text(QRect(0, 0, w, g.titleBar), MessageText(kPageTitles[qBound(0, page, 5)]), TitleColour(), g.pageFont,
         QStringLiteral("title"), Qt::AlignCenter);
    const int versionBox = small_ ? 170 : 235;
    text(QRect(w - versionBox, 0, versionBox, g.titleBar),
         QStringLiteral("%1%2").arg(QStringLiteral("Q"), QLatin1String(kApplicationLogVersion)), Qt::yellow,
         g.versionFont, QStringLiteral("version"));
    return items;
}

// The plan is computed afresh at every paint and nothing is cached, so code that changes the state
// only has to call update().
void WizardParaWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    for (const PaintItem& item : PaintPlan())
        Render(p, item);
}
