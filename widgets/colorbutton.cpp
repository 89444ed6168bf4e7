/*
 * Draws each caption button in layers: the shared face for its up or down state, a dimming veil
 * when it is disabled, then the caption in the largest size that fits. The starting size depends
 * on the screen width, the language and the size code, and paintEvent shrinks it from there. The
 * combo box watches its own events so that it can announce a press before it reacts to it.
 */
#include "widgets/colorbutton.h"

#include "core/globals.h"
#include "core/messagetable.h"
#include "support/imagegeometry.h"
#include "widgets/kitfont.h"

#include <QEvent>
#include <QFontMetrics>
#include <QListView>
#include <QPainter>

ColorButton::ColorButton(const QString& text, QWidget* parent, int sizeCode_)
    : QPushButton(text, parent), sizeCode(sizeCode_)
{
    InstallKitFonts();
}

ColorButton::ColorButton(QPixmap picture, QWidget* parent)
    : QPushButton(parent), sizeCode(3), pixmapMode(true), pixmap(std::move(picture))
{
}

void ColorButton::SetRepeat()
{
    setAutoRepeat(true);
    setAutoRepeatDelay(300);
    setAutoRepeatInterval(50);
}

// A width of exactly 1024 still counts as small: Chinese text gets 16 there and 27 at 1280. On
// small screens the large size code makes no difference.
int ColorButton::captionPixelSize(int screenWidth, int language, int code)
{
    const bool large = code == 4;
    if (screenWidth > 1024) {
        if (language == LANG_ZH_CN)
            return large ? 33 : 27;
        return large ? 30 : 22;
    }
    return language == LANG_ZH_CN ? 16 : 13;
}

int ColorButton::captionPixelSize() const { return captionPixelSize(gShowW, gLan, sizeCode); }

void ColorButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect r(0, 0, width(), height());
    if (pixmapMode) {
        if (!pixmap.isNull())
            p.drawPixmap(r, pixmap);
        return;
    }
    const QPixmap* face = gpPixmapButton[isDown() ? 1 : 0];
    if (face && !face->isNull()) {
        p.drawPixmap(r, *face);
    } else {
        // No picture installed: a plain face, so the caption stays readable.
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(0xdd, 0xe6, 0xee), 1));
        p.setBrush(isDown() ? QColor(0x2e, 0x8b, 0xc0) : QColor(0x2b, 0x3a, 0x4a));
        p.drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    }
    // A button whose action is not available is drawn dimmed, with a grey caption.
    if (!isEnabled()) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // Alpha 150 of 255 covers about 59 percent of the face, so its picture still shows
        // through.
        p.setBrush(QColor(0x10, 0x14, 0x18, 150));
        p.drawRoundedRect(QRectF(r).adjusted(1, 1, -1, -1), 6, 6);
    }
    p.setPen(isEnabled() ? QColor(Qt::white) : QColor(0x9a, 0xa4, 0xae));
    QString caption = text();
    caption.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    // A caption wider than its key is drawn smaller rather than cut off at both ends.
    int px = captionPixelSize();
    QFont font = KitFont(px);
    // The caption is measured in a huge rectangle so that its width is not limited by the key. Two
    // pixels stay free at each side, and 8 px is the floor even if the caption is still too wide.
    while (px > 8 && QFontMetrics(font).boundingRect(QRect(0, 0, 10000, 10000), Qt::AlignCenter, caption).width() > width() - 4) {
        --px;
        font = KitFont(px);
    }
    p.setFont(font);
    p.drawText(r, Qt::AlignCenter, caption);
}

ComboBox::ComboBox(QWidget* parent) : QComboBox(parent)
{
    InstallKitFonts();
    // A filter installed on the object itself sees events before the object's own handlers do.
    installEventFilter(this);
    setFocusPolicy(Qt::NoFocus);
    listView = new QListView(this);
    setView(listView);
}

void ComboBox::setItemHeight(int px)
{
    setStyleSheet(QStringLiteral("QComboBox QAbstractItemView::item{height:%1px;}").arg(px)
                  + QStringLiteral("QComboBox::tab-bar{border-width:0px;}"));
}

bool ComboBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == this && event->type() == QEvent::MouseButtonPress)
        emit clicked();
    // The press is not consumed here, so it can go on to open the popup.
    return QComboBox::eventFilter(watched, event);
}
