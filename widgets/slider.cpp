/*
 * Draws and drives a touch slider whose value changes through the two buttons, a drag of the
 * handle, or text arriving in a hidden entry field. Each path ends in setValue, which keeps the
 * value in range and repaints on a change. resizeEvent works out the track sizes, paintEvent turns
 * them and the value into handleRect, and a press is tested against that rectangle, so dragging
 * needs an earlier resize and paint.
 */
#include "widgets/slider.h"

#include "core/globals.h"
#include "widgets/colorbutton.h"
#include "widgets/edit.h"
#include "widgets/kitfont.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include <climits>

Slider::Slider(int minimum, int maximum, int pageStep, int value, QWidget* parent, const QString& name)
    : QAbstractSlider(parent)
{
    InstallKitFonts();
    setOrientation(Qt::Horizontal);
    setObjectName(name);
    // The range goes in before the value, because setValue clamps to the range in force, which
    // starts as 0 to 99.
    setMinimum(minimum);
    setMaximum(maximum);
    setPageStep(pageStep);
    setValue(value);
    dragX = dragY = -1;

    const bool small = SmallLayout();
    const QSize buttonSize = small ? QSize(40, 28) : QSize(70, 41);
    addButton = new ColorButton(QStringLiteral("+ 1"), this, 3);
    addButton->setFixedSize(buttonSize);
    connect(addButton, &QPushButton::clicked, this, &Slider::Add);
    addButton->SetRepeat();
    subButton = new ColorButton(QStringLiteral("- 1"), this, 3);
    subButton->setFixedSize(buttonSize);
    connect(subButton, &QPushButton::clicked, this, &Slider::Sub);
    subButton->SetRepeat();

    valueEdit = new Edit(9, this, 1);
    // Zero width keeps the field out of sight while it can still receive events sent to it.
    valueEdit->setGeometry(0, 0, 0, small ? 40 : 60);
    connect(valueEdit, &QLineEdit::textChanged, this, &Slider::SetText);
}

void Slider::Reset(int minimum, int maximum, int pageStep, int value, const QString& name)
{
    setObjectName(name);
    setMinimum(minimum);
    setMaximum(maximum);
    setPageStep(pageStep);
    setValue(value);
    dragX = dragY = -1;
    update();
}

// Stops at INT_MAX because adding 1 there would overflow; the slider's own maximum is enforced by
// setValue.
void Slider::Add() { setValue(value() < INT_MAX ? value() + 1 : value()); }

void Slider::Sub() { setValue(value() > INT_MIN ? value() - 1 : value()); }

void Slider::SetText(QString text)
{
    bool ok = false;
    const qulonglong v = text.toULongLong(&ok);
    // Capping before the cast keeps a huge number from wrapping: 5000000000 becomes INT_MAX, then
    // the maximum. Text that does not parse, such as an empty one, counts as 0, which setValue
    // still clamps to the range.
    setValue(ok ? int(qMin<qulonglong>(v, INT_MAX)) : 0);
    update();
}

QRect Slider::valueBoxRect() const
{
    const int h = height() - 1;
    return SmallLayout() ? QRect(69, 8, 40, h - 15) : QRect(135, 3, 80, h - 5);
}

int Slider::trackStart() const { return SmallLayout() ? 157 : 295; }

int Slider::fillWidth() const
{
    const int range = maximum() - minimum();
    if (range <= 0 || fillSpan <= 0)
        return 0;
    // With range 0 to 100, fillSpan 408 and value 50 this gives 204.
    return int(float(fillSpan) * float(value() - minimum()) / float(range));
}

void Slider::resizeEvent(QResizeEvent* event)
{
    const bool small = SmallLayout();
    const int r = width() - 1;
    const int h = height() - 1;
    // The track runs from trackStart() to 5 pixels short of the "+ 1" button, so these offsets
    // must change together. At width 800 in the large layout, trackLength is 430, fillStart 12 and
    // fillSpan 408, which leaves room for the 10-pixel handle at the maximum.
    trackLength = small ? r - 201 : r - 369;
    fillStart = int(trackLength * 0.03);
    fillSpan = int(trackLength * 0.95);
    if (small) {
        subButton->move(114, (h - 27) / 2);
        addButton->move(r - 39, (h - 27) / 2);
    } else {
        subButton->move(220, (h - 27) / 2 - 6);
        addButton->move(r - 69, (h - 27) / 2 - 6);
    }
    QAbstractSlider::resizeEvent(event);
}

void Slider::paintEvent(QPaintEvent*)
{
    const bool small = SmallLayout();
    const int h = height() - 1;
    QPainter p(this);
    p.setPen(Qt::green);
    // A name wider than its place is drawn smaller rather than cut off.
    const QRect nameBox(0, 0, small ? 64 : 120, height());
    int px = small ? 14 : 30;
    while (px > 8 && QFontMetrics(KitFont(px)).horizontalAdvance(objectName()) > nameBox.width())
        --px;
    p.setFont(KitFont(px));
    p.drawText(nameBox, Qt::AlignLeft | Qt::AlignVCenter, objectName());
    p.setFont(KitFont(small ? 14 : 30));

    const QRect box = valueBoxRect();
    if (gpPixmapEdit && !gpPixmapEdit->isNull())
        p.drawPixmap(box, *gpPixmapEdit);
    p.drawText(box, Qt::AlignCenter, QString::number(value()));

    const int x0 = trackStart();
    if (trackLength > 0 && gpPixmapSliderd && !gpPixmapSliderd->isNull())
        p.drawPixmap(QRect(x0, box.y(), trackLength, box.height()), *gpPixmapSliderd);
    const int fill = fillWidth();
    if (fill > 0 && gpPixmapSlideru && !gpPixmapSlideru->isNull())
        p.drawPixmap(QRect(x0 + fillStart, box.y() + 8, fill, box.height() - 16), *gpPixmapSlideru);
    // Set even when no handle picture is loaded, so a press can still find the handle.
    handleRect = QRect(x0 + fillStart + fill, 3, 10, h - 5);
    if (gpPixmapSlidert && !gpPixmapSlidert->isNull())
        p.drawPixmap(handleRect, *gpPixmapSlidert);
}

void Slider::mousePressEvent(QMouseEvent* event)
{
    const int x = int(event->position().x());
    // The handle is widened by 20 pixels on each side for a finger; y is not tested.
    if (x >= handleRect.x() - 20 && x <= handleRect.x() + handleRect.width() + 19) {
        dragX = x;
        dragY = int(event->position().y());
    } else {
        dragX = dragY = -1;
    }
}

void Slider::mouseMoveEvent(QMouseEvent* event)
{
    // A track too short to have a filled part cannot be dragged.
    if (dragX < 1 || fillSpan <= 0)
        return;
    const int x = int(event->position().x());
    // Travel across fillSpan equals the whole range. With range 100 and fillSpan 408, 3 pixels
    // give 0 and dragX stays put, so slow movement adds up; 5 pixels give 1.
    const int step = int(float(maximum() - minimum()) * float(x - dragX) / float(fillSpan));
    if (step == 0)
        return;
    const qint64 v = qint64(value()) + step;
    setValue(int(qBound(qint64(minimum()), v, qint64(maximum()))));
    dragX = x;
    dragY = int(event->position().y());
    update();
}

void Slider::mouseReleaseEvent(QMouseEvent* event)
{
    dragX = dragY = -1;
    const int x = int(event->position().x());
    const QRect box = valueBoxRect();
    // Only x is compared, and where the press began does not matter.
    if (x >= box.x() && x <= box.x() + box.width() - 1) {
        // The entry field never shows: it takes the focus-in and a tap, and opens the keypad.
        QFocusEvent focusIn(QEvent::FocusIn, Qt::MouseFocusReason);
        // sendEvent delivers before it returns, so both events can live on the stack.
        QCoreApplication::sendEvent(valueEdit, &focusIn);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(0, 0), valueEdit->mapToGlobal(QPointF(0, 0)),
                            Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(valueEdit, &release);
    }
}
