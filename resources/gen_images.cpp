// Draws the station's screen pixmaps: plain, legible pictures of our own.
// Usage: gen-images OUTDIR
#include "core/globals.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <cstdio>
#include <functional>

namespace {

const QColor kSteel(0x2b, 0x3a, 0x4a);
const QColor kSteelLight(0x4f, 0x6a, 0x85);
const QColor kAccent(0x2e, 0x8b, 0xc0);

QImage canvas(int w, int h)
{
    // A new QImage has undefined pixels, so it is cleared here; whatever a drawing leaves
    // untouched, such as the corners around a round button, then stays transparent.
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

QImage gradientRect(int w, int h, QColor top, QColor bottom, int radius, QColor border)
{
    QImage img = canvas(w, h);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, h);
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.setBrush(g);
    p.setPen(QPen(border, 2));
    // The 2 px border is centred on the outline, so insetting it by 1 px keeps the whole border
    // inside the picture; drawn on the edge itself, half of it would be cut off.
    p.drawRoundedRect(QRectF(1, 1, w - 2, h - 2), radius, radius);
    return img;
}

QImage lamp(bool on)
{
    QImage img = canvas(32, 32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // Centring the gradient at (12, 12), up and left of the disc's own centre (16, 16), makes the
    // lamp look lit from that corner. Beyond the radius of 18 the outer colour simply continues to
    // the rim.
    QRadialGradient g(12, 12, 18);
    g.setColorAt(0, on ? QColor(0xb8, 0xff, 0xb0) : QColor(0xd0, 0xd0, 0xd0));
    g.setColorAt(1, on ? QColor(0x10, 0xa0, 0x20) : QColor(0x50, 0x50, 0x50));
    p.setBrush(g);
    p.setPen(QPen(QColor(0x20, 0x20, 0x20), 2));
    p.drawEllipse(QRectF(2, 2, 28, 28));
    return img;
}

// A round 70 x 70 button face with a white symbol.
QImage moveButton(const std::function<void(QPainter&)>& symbol)
{
    QImage img = canvas(70, 70);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, 70);
    g.setColorAt(0, kSteelLight);
    g.setColorAt(1, kSteel);
    p.setBrush(g);
    p.setPen(QPen(QColor(0xdd, 0xe6, 0xee), 2));
    p.drawEllipse(QRectF(2, 2, 66, 66));
    p.setPen(QPen(Qt::white, 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::white);
    // The symbol finds a white brush and a 5 px white pen with round ends. It draws last, so it
    // may move or rotate the painter, or drop the brush, without undoing it.
    symbol(p);
    return img;
}

QImage arrow(double angleDeg)
{
    return moveButton([angleDeg](QPainter& p) {
        // With the origin at the button's centre the upward arrow can be turned in place. Qt turns
        // clockwise on the screen: at 90 degrees the tip (0, -20) goes to (20, 0) and points
        // right, which is why MoveLeft takes 270.
        p.translate(35, 35);
        p.rotate(angleDeg);
        p.drawLine(QPointF(0, 18), QPointF(0, -6));
        p.drawPolygon(QPolygonF({QPointF(-13, -4), QPointF(13, -4), QPointF(0, -20)}));
    });
}

QImage magnifier(bool plus)
{
    return moveButton([plus](QPainter& p) {
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(30, 30), 14, 14);
        // The handle starts on the ring's rim: 14 px at 45 degrees is about 10 px each way from
        // (30, 30). The horizontal bar is common to both signs, and the upright added below turns
        // the minus into a plus.
        p.drawLine(QPointF(40, 40), QPointF(54, 54));
        p.drawLine(QPointF(23, 30), QPointF(37, 30));
        if (plus)
            p.drawLine(QPointF(30, 23), QPointF(30, 37));
    });
}

QImage origin()
{
    return moveButton([](QPainter& p) {
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(20, 20, 30, 30));
        // Drawn with the 5 px round pen, a single point shows as a dot.
        p.drawPoint(QPointF(35, 35));
    });
}

QImage background()
{
    QImage img(800, 600, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    QLinearGradient g(0, 0, 0, 600);
    g.setColorAt(0, QColor(0xe9, 0xef, 0xf4));
    g.setColorAt(1, QColor(0xc4, 0xd0, 0xdb));
    p.fillRect(img.rect(), g);
    return img;
}

QImage title()
{
    QImage img(1024, 60, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    QLinearGradient g(0, 0, 0, 60);
    g.setColorAt(0, kSteelLight);
    g.setColorAt(1, kSteel);
    p.fillRect(img.rect(), g);
    p.fillRect(QRect(0, 56, 1024, 4), kAccent);
    return img;
}

QImage line()
{
    QImage img(1024, 4, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    p.fillRect(QRect(0, 0, 1024, 2), kSteelLight);
    p.fillRect(QRect(0, 2, 1024, 2), QColor(0xff, 0xff, 0xff));
    return img;
}

// The slider's track (drawn over the whole track rectangle): a dark groove.
QImage sliderTrack()
{
    QImage img = canvas(300, 40);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, 40);
    g.setColorAt(0, QColor(0x1c, 0x26, 0x30));
    g.setColorAt(1, QColor(0x3a, 0x4a, 0x5a));
    p.setBrush(g);
    p.setPen(QPen(QColor(0x9a, 0xa8, 0xb6), 2));
    p.drawRoundedRect(QRectF(1, 1, 298, 38), 8, 8);
    return img;
}

// The filled part of the track, inset in the groove.
QImage sliderFill()
{
    QImage img = canvas(300, 24);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, 24);
    g.setColorAt(0, QColor(0x7f, 0xd4, 0xff));
    g.setColorAt(1, kAccent);
    p.setBrush(g);
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(0, 0, 300, 24), 5, 5);
    return img;
}

// The handle: a narrow upright knob.
QImage sliderHandle()
{
    QImage img = canvas(10, 48);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // The gradient runs from left to right here, across the narrow side, so the upright knob looks
    // rounded.
    QLinearGradient g(0, 0, 10, 0);
    g.setColorAt(0, QColor(0xff, 0xff, 0xff));
    g.setColorAt(1, QColor(0xa8, 0xb4, 0xc0));
    p.setBrush(g);
    p.setPen(QPen(kSteel, 1.5));
    p.drawRoundedRect(QRectF(0.75, 0.75, 8.5, 46.5), 3, 3);
    return img;
}

// The ticked check-box indicator.
QImage checkMark()
{
    QImage img = canvas(32, 32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(kAccent);
    p.setPen(QPen(Qt::white, 2));
    p.drawRoundedRect(QRectF(1, 1, 30, 30), 4, 4);
    p.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF({QPointF(7, 16), QPointF(13, 23), QPointF(25, 9)}));
    return img;
}

// The step arrows of the date and time editors.
QImage stepArrow(bool right)
{
    QImage img = canvas(40, 40);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(kSteel);
    p.setPen(QPen(QColor(0xdd, 0xe6, 0xee), 2));
    p.drawRoundedRect(QRectF(1, 1, 38, 38), 6, 6);
    p.setBrush(Qt::white);
    p.setPen(Qt::NoPen);
    // The two triangles mirror each other about x = 20: each x becomes 40 - x, so 14 and 30 turn
    // into 26 and 10.
    if (right)
        p.drawPolygon(QPolygonF({QPointF(14, 9), QPointF(30, 20), QPointF(14, 31)}));
    else
        p.drawPolygon(QPolygonF({QPointF(26, 9), QPointF(10, 20), QPointF(26, 31)}));
    return img;
}

// The menu bar's logo strip (230 x 110): the station's name beside a lens over a mould half.
QImage logo()
{
    QImage img = gradientRect(230, 110, QColor(0x1c, 0x28, 0x34), QColor(0x0e, 0x16, 0x1e), 6, QColor(0x4f, 0x6a, 0x85));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x9a, 0xa8, 0xb6), 3));
    p.setBrush(kSteel);
    p.drawRoundedRect(QRectF(14, 58, 52, 34), 4, 4);
    // The lens reaches down to y = 60 and the mould's top edge is at 58, so it has to be drawn
    // after the mould to lie over it.
    p.setBrush(kAccent);
    p.setPen(QPen(Qt::white, 3));
    p.drawEllipse(QPointF(40, 40), 20, 20);
    p.setBrush(Qt::white);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(34, 34), 5, 5);
    // No family is named, so Qt's default font is used and the width of the words depends on the
    // machine that draws them. The size is in pixels to suit the fixed 150 x 44 text boxes.
    QFont f;
    f.setPixelSize(30);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRect(74, 20, 150, 44), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("clear"));
    p.setPen(QColor(0x6c, 0xc4, 0xf0));
    p.drawText(QRect(74, 56, 150, 44), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("mould"));
    return img;
}

}  // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: gen-images OUTDIR\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    QDir().mkpath(out.absolutePath());

    // The pictures are drawn in memory as the list is built, which needs the QGuiApplication above
    // for the logo's text. Files are written only after the check below has passed.
    const QList<QPair<const char*, QImage>> images = {
        {"background.png", background()},
        {"title.png", title()},
        {"line.png", line()},
        // The slider's value box: dark, so its green figures read well.
        {"edit.png", gradientRect(120, 40, QColor(0x10, 0x18, 0x20), QColor(0x24, 0x30, 0x3c), 6, QColor(0x9a, 0xa8, 0xb6))},
        {"slideru.png", sliderFill()},
        {"sliderd.png", sliderTrack()},
        {"slidert.png", sliderHandle()},
        {"check.png", checkMark()},
        {"left.png", stepArrow(false)},
        {"right.png", stepArrow(true)},
        {"buttonu.png", gradientRect(120, 50, kSteelLight, kSteel, 8, QColor(0xdd, 0xe6, 0xee))},
        {"buttond.png", gradientRect(120, 50, kSteel, kAccent, 8, QColor(0xff, 0xff, 0xff))},
        // The IO strip shows OUT1.png for an inactive signal and OUT0.png for an active one.
        {"OUT1.png", lamp(false)},
        {"OUT0.png", lamp(true)},
        {"Origin.png", origin()},
        {"MoveUp.png", arrow(0)},
        {"MoveDown.png", arrow(180)},
        {"MoveLeft.png", arrow(270)},
        {"MoveRight.png", arrow(90)},
        {"EnlargeScale.png", magnifier(true)},
        {"ReductionScale.png", magnifier(false)},
        {"logo2.png", logo()},
    };

    // Every pixmap the station loads must be drawn here.
    int count = 0;
    // The check goes one way: a name in the station's table without a drawing ends the run with 1
    // before a picture is written, while a drawing missing from the table is still saved.
    // qstrcmp() minds case, so Origin.png and origin.png are different names.
    const PixmapFile* files = ScreenPixmapFiles(&count);
    for (int i = 0; i < count; ++i) {
        bool found = false;
        for (const auto& img : images)
            found = found || qstrcmp(img.first, files[i].file) == 0;
        if (!found) {
            std::fprintf(stderr, "gen-images: no drawing for %s\n", files[i].file);
            return 1;
        }
    }
    for (const auto& img : images) {
        // save() picks the format from the suffix in the name. A failed write stops the run with 1
        // and leaves the pictures saved before it in the folder.
        if (!img.second.save(out.filePath(QLatin1String(img.first)))) {
            std::fprintf(stderr, "gen-images: cannot write %s\n", img.first);
            return 1;
        }
    }
    return 0;
}
