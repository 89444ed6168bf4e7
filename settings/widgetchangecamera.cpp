/*
 * Lets the operator give each camera slot a different number, held in the global gCamNO. The
 * constructor resets that array to slot = number and builds one combo per slot; each later choice
 * goes through SetCameraNO into the array. SlotOK reads the array back, stops at a repeated
 * number, and otherwise calls SaveSN and then the settings screen's SlotShutDown. Numbers are
 * 0-based in the array and shown one higher.
 */
#include "settings/widgetchangecamera.h"

#include "camera/cameraserial.h"
#include "core/globals.h"
#include "core/messagetable.h"
#include "core/mojuwizard.h"
#include "settings/servicepaint.h"
#include "settings/wizardparawidget.h"
#include "support/imagegeometry.h"
#include "widgets/colorbutton.h"
#include "widgets/warnbox.h"

#include <QPainter>

namespace {

bool Large() { return gShowW > 1024; }
// Nine rows have to fit the dialog: row 8 ends at 490 + 50 = 540 of 560 on a large screen and at
// 290 + 30 = 320 of 330 on a small one.
int RowY(int i) { return Large() ? 10 + i * 60 : 10 + i * 35; }
int RowHeight() { return Large() ? 50 : 30; }

QFont NumberFont(int px)
{
    QFont f(QStringLiteral("times"));
    f.setWeight(QFont::Thin);
    f.setPixelSize(px);
    return f;
}

}  // namespace

WidgetChangeCamera::WidgetChangeCamera(MoJuWizard* parent) : QWidget(parent)
{
    if (Large())
        setGeometry(gShowW / 2 - 275, gShowH / 2 - 280, 550, 560);
    else
        setGeometry(gShowW / 2 - 200, gShowH / 2 - 165, 400, 330);
    const QFont font = NumberFont(Large() ? 32 : 16);
    // The combo's signal carries only the chosen index, not the slot, so every slot needs a setter
    // of its own.
    void (WidgetChangeCamera::*const setters[8])(int) = {
        &WidgetChangeCamera::SetCameraNO0, &WidgetChangeCamera::SetCameraNO1, &WidgetChangeCamera::SetCameraNO2,
        &WidgetChangeCamera::SetCameraNO3, &WidgetChangeCamera::SetCameraNO4, &WidgetChangeCamera::SetCameraNO5,
        &WidgetChangeCamera::SetCameraNO6, &WidgetChangeCamera::SetCameraNO7};
    // The limit of 8 matches the setter table and numberCombos; a larger count would run past
    // both.
    cameras_ = qBound(0, numCamera, 8);
    for (int i = 0; i < cameras_; ++i) {
        auto* combo = new ComboBox(this);
        combo->setFont(font);
        for (int n = 1; n <= cameras_; ++n)
            combo->addItem(gaLanStr[394][gLan].arg(n));
        combo->setGeometry(Large() ? 360 : 245, RowY(i), Large() ? 160 : 100, RowHeight());
        combo->setItemHeight(RowHeight());
        // Written directly because the combo is connected only after its first index is set, so no
        // signal reports that choice.
        gCamNO[i] = i;
        combo->setCurrentIndex(i);
        connect(combo, &QComboBox::currentIndexChanged, this, setters[i]);
        numberCombos[i] = combo;
    }
    // At the place of a ninth row, whatever the number of cameras.
    confirmButton = new ColorButton(gaLanStr[121][gLan], this, 3);
    confirmButton->setGeometry(30, RowY(8), width() - 60, RowHeight());
    connect(confirmButton, &QPushButton::clicked, this, &WidgetChangeCamera::SlotOK);
}

void WidgetChangeCamera::SetCameraNO(int i, int v)
{
    if (i >= 0 && i < 8)
        gCamNO[i] = v;
}

// The outer loop decides which repeat is reported: for 0, 2, 2, 0 the result is 0, not 2. A count
// of 0 or 1 gives -1.
int WidgetChangeCamera::RepeatedNumber(const int* numbers, int count)
{
    for (int i = 0; i < count; ++i)
        for (int j = i + 1; j < count; ++j)
            if (numbers[i] == numbers[j])
                return numbers[i];
    return -1;
}

void WidgetChangeCamera::SlotOK()
{
    const int repeated = RepeatedNumber(gCamNO, cameras_);
    // 0 is a valid number, so only a negative result means no repeat. On a repeat the dialog stays
    // open with the choices kept.
    if (repeated >= 0) {
        gpWarnBox->ShowModal(gaLanStr[361][gLan].arg(repeated + 1));
        return;
    }
    hide();
    SaveSN(0);
    // The new numbering is used from the next start: the settings screen's power-off action asks.
    if (gpWin && gpWin->wizardParaWidget)
        QMetaObject::invokeMethod(gpWin->wizardParaWidget, "SlotShutDown");
}

void WidgetChangeCamera::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    PaintServiceBackground(p, rect());
    p.setPen(Qt::yellow);
    for (int i = 1; i <= cameras_; ++i) {
        // The label ends before the combo of its row: a text too long for that is drawn smaller.
        QRect box = Large() ? QRect(20, RowY(i - 1), 400, 50) : QRect(55, RowY(i - 1), 260, 30);
        // On a large screen the box would reach x = 419, but the combo starts at 360, so the box
        // is cut to end at 354.
        if (numberCombos[i - 1])
            box.setRight(qMin(box.right(), numberCombos[i - 1]->x() - 6));
        const QString text = gaLanStr[395][gLan].arg(i);
        int px = Large() ? 32 : 20;
        QFont f = NumberFont(px);
        // Each row starts again from the full size and loses one pixel at a time, stopping at 8
        // whether or not the text fits.
        while (px > 8 && QFontMetrics(f).horizontalAdvance(text) > box.width())
            f.setPixelSize(--px);
        p.setFont(f);
        p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, text);
    }
}
