/*
 * Paints a strip of input and output lamps followed by status texts, and logs the operator out
 * when it is pressed. Each paint event calls Gather, which copies the station's globals into a
 * StripState, and PaintStrip draws from that snapshot. The lamp row is laid out first, because the
 * texts start to the right of the widest row. Sizes come from StripMetrics::For(gShowW), both in
 * the constructor, which scales the lamp pictures once, and in each paint, so the two must see the
 * same gShowW for pictures and layout to agree.
 */
#include "run/iostatuswidget.h"

#include "core/globals.h"
#include "core/messagetable.h"
#include "core/mojuwizard.h"
#include "core/wizardpara.h"
#include "platform/clock.h"
#include "run/controlport.h"
#include "support/imagegeometry.h"
#include "widgets/kitfont.h"

#include <QMouseEvent>
#include <QPainter>

std::function<QString(int)> IOStatusWidget::groupName;

StripMetrics StripMetrics::For(int screenWidth)
{
    if (screenWidth <= 1024)
        return {50, 30, 40, 10, 16, 40, 40, 20};
    return {180, 70, 80, 16, 35, 155, 150, 45};
}

// The number is padded to four characters with one decimal, so a cycleTime of 123 gives "12.3" and
// 5 gives " 0.5".
QString StripCycleText(const QDateTime& now, int cycleTime)
{
    return gaLanStr[110][gLan]
        .arg(now.toString(QStringLiteral("yyyy-MM-dd hh.mm.ss")))
        .arg(double(cycleTime) / 10.0, 4, 'f', 1);
}

namespace {

struct Lamp {
    int kind;  // 0 input, 1 output
    int bit;
    QString name;
};

void DrawLamp(QPainter& p, const QRect& r, bool active, const QPixmap* lamps)
{
    // A missing picture falls back to a plain circle for that lamp state alone; the other state
    // can still use its picture.
    const QPixmap* pic = lamps ? &lamps[active ? 1 : 0] : nullptr;
    if (pic && !pic->isNull()) {
        p.drawPixmap(r.topLeft(), *pic);
        return;
    }
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x20, 0x20, 0x20), 2));
    p.setBrush(active ? QColor(0x10, 0xc0, 0x30) : QColor(0x70, 0x70, 0x70));
    // The circle takes the shorter side less 4, so a 70 x 80 lamp gets a diameter of 66, centred
    // across and 2 pixels from the top.
    const int d = std::min(r.width(), r.height()) - 4;
    p.drawEllipse(QRect(r.x() + (r.width() - d) / 2, r.y() + 2, d, d));
    p.restore();
}

}  // namespace

void PaintStrip(QPainter& p, const StripState& s, int width, const QPixmap* lamps)
{
    const StripMetrics m = StripMetrics::For(gShowW);
    const int H = m.height, w = m.lampW, h = m.lampH;
    const bool multi = s.sysFun == SYSFUN_MULTI_DET;
    const QString empty;
    // Returns a reference, either into s.names or to the local empty string, so no name is copied.
    // A null table or an index outside 0..17 yields the empty name.
    auto name = [&](int i) -> const QString& { return s.names && i >= 0 && i < 18 ? s.names[i] : empty; };

    p.fillRect(QRect(0, 0, width, H), Qt::black);

    // Inputs and outputs shown.
    QList<Lamp> ins, outs;
    if (multi) {
        for (int bit = 0; bit < 9; ++bit) {
            // Several detectInput entries may hold the same bit; the flag gives that input one
            // lamp, not one per entry.
            bool used = false;
            for (int d = 0; d < 9; ++d)
                used = used || s.detectInput[d] == bit;
            // Bits 0..3 need only be used; higher ones also depend on the count. A shownIoCount of
            // 4 admits bit 4 (4 > 3) but not bit 5 (4 > 4 fails).
            if (used && (bit < 4 || s.shownIoCount > bit - 1))
                ins.append({0, bit, name(bit)});
        }
    } else {
        for (int bit = 0; bit < 4; ++bit)
            ins.append({0, bit, name(bit)});
    }
    // In multi mode names 0..8 belong to the inputs, so outputs start at 9 and bit 8 reaches 17,
    // the last entry. Otherwise inputs use 0..3 and outputs 4..7.
    for (int bit = 0; bit < 4; ++bit)
        outs.append({1, bit, name(multi ? 9 + bit : 4 + bit)});
    if (multi)
        for (int bit = 4; bit <= 8; ++bit)
            if (s.shownIoCount > bit - 1)
                outs.append({1, bit, name(9 + bit)});
    if (s.prodPulseNoAlarm) {
        // At least four outputs are already listed, so last() is valid. With bits 0..3 listed the
        // extra lamps take bits 4..7; once bit 8 is listed, none is added.
        const int first = outs.last().bit + 1;
        for (int j = 0; j < 4 && first + j <= 8; ++j)
            outs.append({1, first + j, QStringLiteral(" N %1 ").arg(j + 1)});
    }

    // Two rows need the tall layout: at height 180 the upper row starts at y = 11, while at height
    // 50 it would start at -39, above the strip.
    const bool twoRows = multi && gShowW > 1024;
    const int lowerY = H - h - 4;
    const int upperY = H + 1 - 2 * (h + 5);
    const QColor cyan(0, 255, 255);
    int right = 0;
    // Returns the x where a further lamp would go and widens `right` to the furthest lamp edge.
    // Four lamps 30 wide starting at 7 return 147 and leave `right` at 142.
    auto drawRow = [&](const QList<Lamp>& lampsOfRow, int x, int y, bool upper) {
        for (int i = 0; i < lampsOfRow.size(); ++i) {
            const Lamp& l = lampsOfRow[i];
            const int word = l.kind ? s.outputs : s.inputs;
            const QRect r(x, y, w, h);
            DrawLamp(p, r, (word >> l.bit) & 1, lamps);
            if (!s.linkFault.isEmpty()) {
                // Not confirmed by the board: the lamp does not show the machine's signal.
                p.save();
                p.setPen(QPen(QColor(255, 0, 0), m.height > 50 ? 4 : 2));
                p.drawLine(r.topLeft() + QPoint(3, 3), r.bottomRight() - QPoint(3, 3));
                p.drawLine(r.topRight() + QPoint(-3, 3), r.bottomLeft() + QPoint(3, -3));
                p.restore();
            }
            // The name band overlaps the lower part of the lamp, so the text has to be drawn after
            // the picture and the cross.
            const QRect band = m.height > 50 ? QRect(x, upper ? H - h - 29 : H - 22, w, 18) : QRect(x, H - 16, w, 12);
            p.setFont(KitFont(m.nameFont));
            p.setPen(cyan);
            p.drawText(band, Qt::AlignCenter, l.name);
            right = std::max(right, x + w);
            x += w + 5;
        }
        return x;
    };
    if (twoRows) {
        drawRow(ins, 7, upperY, true);
        drawRow(outs, 7, lowerY, false);
    } else {
        int x = drawRow(ins, 7, lowerY, false);
        x += 15;  // the outputs follow after a gap of 20 in place of 5
        drawRow(outs, x, lowerY, false);
    }

    // Status texts: the link fault, the parameter group, the login state, the clock and cycle.
    struct Item {
        QString text;
        QColor colour;
        int size;
    };
    QList<Item> items;
    if (!s.linkFault.isEmpty())
        items.append({s.linkFault, QColor(255, 0, 0), m.statusFont});
    if (!s.groupName.isEmpty() && s.groupName != QLatin1String("default"))
        items.append({gaLanStr[557][gLan] + QLatin1Char(':') + s.groupName, QColor(255, 0, 0), m.groupFont});
    if (s.passwordUsed) {
        if (s.loggedIn)
            items.append({gaLanStr[308][gLan], QColor(0, 255, 0), m.statusFont});
        else
            items.append({gaLanStr[156][gLan], QColor(255, 0, 0), m.statusFont});
    }
    items.append({StripCycleText(s.now, s.cycleTime), QColor(0, 255, 0), m.statusFont});

    // Each text as wide as it is, one status size apart; when they do not fit the strip, all of
    // them smaller, so nothing is cut off.
    const int x0 = right + m.gap;
    // Measured at full size, with one gap counted after every text, including the last.
    int natural = 0;
    for (const Item& it : items)
        natural += QFontMetrics(KitFont(it.size)).horizontalAdvance(it.text) + m.statusFont;
    const int room = width - x0;
    // The factor 0.97 leaves some slack. With natural 1000 and room 800 the scale is 0.776, and a
    // font of 35 becomes 27. The scale stops at 0.4, which also covers a room of zero or less.
    const double scale = natural > room && natural > 0 ? std::max(0.4, double(room) / natural * 0.97) : 1.0;
    int x = x0;
    for (const Item& it : items) {
        const QFont font = KitFont(std::max(8, int(it.size * scale)));
        p.setFont(font);
        p.setPen(it.colour);
        p.drawText(QPoint(x, m.baseline), it.text);
        x += QFontMetrics(font).horizontalAdvance(it.text) + int(m.statusFont * scale);
    }
}

IOStatusWidget::IOStatusWidget(MoJuWizard* parent) : QWidget(parent)
{
    const StripMetrics m = StripMetrics::For(gShowW);
    setGeometry(0, gShowH - m.height, gShowW, m.height);
    // Qt does not clear the background of an opaque widget, so PaintStrip must fill the whole
    // strip before drawing.
    setAttribute(Qt::WA_OpaquePaintEvent);
    for (int i = 0; i < 2; ++i)
        if (gpPixmapOUT[i] && !gpPixmapOUT[i]->isNull())
            lamps_[i] = gpPixmapOUT[i]->scaled(m.lampW, m.lampH, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

StripState IOStatusWidget::Gather()
{
    // Each global may still be null; its fields then keep the StripState defaults, so a paint
    // works before the station is fully set up.
    StripState s;
    if (gpControlIO) {
        s.inputs = int(gpControlIO->inBits);
        s.outputs = int(gpControlIO->outBits);
        if (gpControlIO->ioLinkFault)
            s.linkFault = ControlPort::FaultRecordText(gpControlIO->ioLinkFault);
    }
    if (gpWPara) {
        s.sysFun = gpWPara->sysFun;
        std::copy(gpWPara->detectInput, gpWPara->detectInput + 9, s.detectInput);
        s.shownIoCount = gpWPara->shownIoCount;
        s.prodPulseNoAlarm = gpWPara->prodPulseNoAlarm != 0;
        s.passwordUsed = gpWPara->isPswUsed != 0;
        if (groupName)
            s.groupName = groupName(gpWPara->paraGroupIndex);
    }
    if (gpWin) {
        s.loggedIn = gpWin->accessLevel != ACCESS_UNLOGGED;
        s.cycleTime = gpWin->cycleTime;
    }
    s.now = platform::now();
    // Only the pointer is stored, so the names are read from gaName while painting.
    s.names = gaName;
    return s;
}

void IOStatusWidget::mousePressEvent(QMouseEvent* event)
{
    // Gather derives loggedIn from this level, so the repaint requested below shows the new login
    // state when passwords are in use.
    if (gpWin)
        gpWin->accessLevel = ACCESS_UNLOGGED;
    update();
    event->accept();
}

void IOStatusWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    PaintStrip(p, Gather(), width(), lamps_[0].isNull() ? nullptr : lamps_);
}
