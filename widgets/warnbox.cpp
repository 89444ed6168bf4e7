#include "widgets/warnbox.h"

#include "core/globals.h"
#include "core/messagetable.h"
#include "core/mojuwizard.h"
#include "core/wizardpara.h"
#include "platform/clock.h"
#include "support/imagegeometry.h"
#include "widgets/colorbutton.h"
#include "widgets/dialogseam.h"
#include "widgets/edit.h"
#include "widgets/kitfont.h"
#include "run/controlport.h"

#include <QPainter>
#include <QTimer>

WarnBox* gpWarnBox = nullptr;
ChooseBox* gpChooseBox = nullptr;
TimingWarnBox* gpTimingWarnBox = nullptr;

namespace {

// No window decorations; a real dialog window, so that exec() is modal and stays so when the main
// window becomes its parent.
constexpr Qt::WindowFlags kBoxFlags = Qt::Dialog | Qt::CustomizeWindowHint;

// The timed alarm holds outputs 0 and 2; ending it releases them. Without the IO port (early in
// start-up) there is nothing to switch.
void SwitchTimedAlarmOutputsOff()
{
    if (!gpControlIO)
        return;
    gpControlIO->IOSetOut(0, 0);
    gpControlIO->IOSetOut(2, 0);
    gpControlIO->IOFlashOut();
}

int messagePixelSize() { return SmallLayout() ? 20 : 40; }

void paintBackground(QWidget* w, QPainter& p)
{
    if (gpPixmapBG && !gpPixmapBG->isNull())
        p.drawPixmap(QRect(0, 0, w->width(), w->height()), *gpPixmapBG);
    else
        p.fillRect(w->rect(), QColor(0xd6, 0xde, 0xe6));
}

void paintFrame(QWidget* w, QPainter& p)
{
    p.setPen(QPen(Qt::white, 5));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRect(QPoint(0, 0), QPoint(w->width() - 2, w->height() - 2)));
}

}  // namespace

QRect SharedDialogGeometry()
{
    if (SmallLayout())
        return QRect(gShowW / 2 - 210, gShowH / 2 - 90, 420, 180);
    return QRect(gShowW / 2 - 375, gShowH / 2 - 185, 750, 370);
}

void AdoptByWindow(QWidget* w, QWidget* parent, Qt::WindowFlags extra)
{
    if (!w)
        return;
    const bool shown = w->isVisible();
    w->setParent(parent, w->windowFlags() | extra);
    if (shown)
        w->show();
}

void DrawDialogMessage(QPainter& p, const QRect& band, const QString& text, int pixelSize, int flags)
{
    QString t = text;
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    t.remove(QLatin1Char('\r'));
    // A message too long for its band is drawn a little smaller, and if that is not enough,
    // wrapped at word boundaries, rather than cut off.
    auto fits = [&](int px, int wrap) {
        const QRect need = QFontMetrics(KitFont(px)).boundingRect(QRect(0, 0, band.width() - 10, 100000),
                                                                  (flags & ~Qt::AlignVertical_Mask) | wrap, t);
        return need.width() <= band.width() - 10 && need.height() <= band.height();
    };
    int px = pixelSize;
    int wrap = 0;
    const int smallest = qMax(10, pixelSize * 7 / 10);
    while (px > smallest && !fits(px, 0))
        --px;
    if (!fits(px, 0)) {
        wrap = Qt::TextWordWrap;
        px = pixelSize;
        while (px > 10 && !fits(px, wrap))
            --px;
    }
    const QFont font = KitFont(px);
    flags |= wrap;
    p.setFont(font);
    p.setPen(Qt::red);
    p.drawText(band.adjusted(5, 0, -5, 0), flags, t);
}

// ---------------------------------------------------------------------------------------------
// WarnBox

WarnBox::WarnBox(QWidget* parent) : QDialog(parent)
{
    setWindowFlags(kBoxFlags);
    setGeometry(SharedDialogGeometry());
    setFixedSize(SharedDialogGeometry().size());
    // The language is not known yet when the first box is built: English until the main window
    // relabels the button.
    confirmButton = new ColorButton(gaLanStr[121][LANG_EN], this, 3);
    confirmButton->setGeometry(SmallLayout() ? QRect(140, 105, 140, 60) : QRect(265, 220, 220, 100));
    connect(confirmButton, &QPushButton::clicked, this, &QDialog::accept);
}

void WarnBox::setText(const QString& text)
{
    message = text;
    update();
}

void WarnBox::SetButtonText(const QString& text) { confirmButton->setText(text); }

void WarnBox::ShowNotice(const QString& text)
{
    if (inExec_) {
        pendingNotice_ = text;
        return;
    }
    setText(text);
    notice_ = text;
    setModal(false);
    if (isVisible())
        LightScreen();  // a new message on a box already up is shown too
    show();
    raise();
}

void WarnBox::HideNotice(const QString& text)
{
    if (pendingNotice_ == text)
        pendingNotice_.clear();
    if (isVisible() && !inExec_ && notice_ == text)
        hide();
}

void WarnBox::RaiseStanding(const QString& text)
{
    bool known = false;
    for (Standing& s : standing_)
        if (s.text == text) {
            s.confirmed = false;
            known = true;
        }
    if (!known)
        standing_.append(Standing{text, false});
    ShowNotice(text);
}

void WarnBox::EndStanding(const QString& text)
{
    for (int i = int(standing_.size()) - 1; i >= 0; --i)
        if (standing_[i].text == text)
            standing_.removeAt(i);
    HideNotice(text);
}

void WarnBox::ShowStandingLater()
{
    if (standing_.isEmpty())
        return;
    QTimer::singleShot(0, this, [this] {
        if (isVisible() || inExec_)
            return;
        for (int i = int(standing_.size()) - 1; i >= 0; --i)
            if (!standing_[i].confirmed) {
                ShowNotice(standing_[i].text);
                return;
            }
    });
}

int WarnBox::ShowModal(const QString& text)
{
    setText(text);
    return exec();
}

int WarnBox::exec()
{
    bool yes = false;
    if (dialogseam::take(message, &yes))
        return QDialog::Accepted;
    if (inExec_)
        return QDialog::exec();  // a message from inside the answer of another
    // A notice still on screen is taken down first, so the box comes back up modal. Once the
    // message is answered, a notice that arrived meanwhile is shown, else what stands.
    inExec_ = true;
    if (isVisible())
        hide();
    const int result = QDialog::exec();
    inExec_ = false;
    notice_.clear();
    const QString next = pendingNotice_;
    pendingNotice_.clear();
    if (!next.isEmpty())
        ShowNotice(next);
    else
        ShowStandingLater();
    return result;
}

void WarnBox::done(int result)
{
    // The operator's answer; confirming a standing notice acknowledges it.
    if (!inExec_)
        for (Standing& s : standing_)
            if (s.text == notice_)
                s.confirmed = true;
    QDialog::done(result);
}

void WarnBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paintBackground(this, p);
    DrawDialogMessage(p, QRect(0, 5, width(), height() / 2), message, messagePixelSize(), Qt::AlignCenter);
    paintFrame(this, p);
}

void WarnBox::LightScreen()
{
    // A message must be seen: a dark screen is lit (also before the main window exists, when
    // nothing can tell whether the backlight is off) and the screen-off timer starts again.
    if (!gpWin || gpWin->screenOff) {
        LCDOnOff(1);
        if (gpWin && gpWPara && gpWPara->screenOffTime > 0 && gpWin->lcdTimer)
            gpWin->lcdTimer->start(gpWPara->screenOffTime * 1000);
    }
}

void WarnBox::showEvent(QShowEvent* event)
{
    move(SharedDialogGeometry().topLeft());
    LightScreen();
    QDialog::showEvent(event);
}

void WarnBox::hideEvent(QHideEvent* event)
{
    QDialog::hideEvent(event);
    if (inExec_)
        return;  // a modal message takes the box; exec() shows what stands afterwards
    notice_.clear();
    // Whatever took the notice down, a fault that stands comes back.
    ShowStandingLater();
}

// ---------------------------------------------------------------------------------------------
// TimingWarnBox

TimingWarnBox::TimingWarnBox(QWidget* parent) : WarnBox(parent)
{
    setText(QStringLiteral("定时报警时间到"));
    hide();
}

void TimingWarnBox::hideEvent(QHideEvent* event)
{
    WarnBox::hideEvent(event);
    if (!gpWin)
        return;
    gpWin->timingAlarmStart = int(platform::now().toSecsSinceEpoch());
    gpWin->timingAlarmOn = false;
    if (gpWin->viewState != VIEW_ALARM)
        SwitchTimedAlarmOutputsOff();
}

// ---------------------------------------------------------------------------------------------
// ChooseBox

ChooseBox::ChooseBox(QWidget* parent) : QDialog(parent)
{
    setWindowFlags(kBoxFlags);
    setGeometry(SharedDialogGeometry());
    setFixedSize(SharedDialogGeometry().size());
    const bool small = SmallLayout();
    yesButton = new ColorButton(gaLanStr[122][gLan], this, 3);
    yesButton->setGeometry(small ? QRect(30, 105, 140, 60) : QRect(100, 220, 220, 100));
    noButton = new ColorButton(gaLanStr[123][gLan], this, 3);
    noButton->setGeometry(small ? QRect(240, 105, 140, 60) : QRect(430, 220, 220, 100));
    connect(yesButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(noButton, &QPushButton::clicked, this, &QDialog::reject);
    hide();
}

void ChooseBox::setText(const QString& text)
{
    message = text;
    update();
}

int ChooseBox::exec()
{
    bool yes = false;
    if (dialogseam::take(message, &yes)) {
        setResult(yes ? QDialog::Accepted : QDialog::Rejected);
        return yes ? 1 : 0;
    }
    if (isVisible())
        hide();
    return QDialog::exec() == QDialog::Accepted ? 1 : 0;
}

void ChooseBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paintBackground(this, p);
    DrawDialogMessage(p, QRect(0, 0, width(), height() / 2), message, messagePixelSize(), Qt::AlignCenter);
    paintFrame(this, p);
}

void ChooseBox::showEvent(QShowEvent* event)
{
    move(SharedDialogGeometry().topLeft());
    QDialog::showEvent(event);
}

void ChooseBox::hideEvent(QHideEvent* event) { QDialog::hideEvent(event); }

// ---------------------------------------------------------------------------------------------
// ModifyTimeWidget

ModifyTimeWidget::ModifyTimeWidget(QWidget* parent) : ChooseBox(parent)
{
    dateTimeEdit = new EditDateTime(QString(), this);
    dateTimeEdit->setGeometry(SmallLayout() ? QRect(0, 0, 150, 40) : QRect(0, 50, 280, 60));
    yesButton->setText(gaLanStr[121][gLan]);
    noButton->setText(gaLanStr[124][gLan]);
}

void ModifyTimeWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paintBackground(this, p);
}

// ---------------------------------------------------------------------------------------------
// ChooseCaliNumWidget

ChooseCaliNumWidget::ChooseCaliNumWidget(QWidget* parent) : ChooseBox(parent)
{
    const bool small = SmallLayout();
    pointCombo = new ComboBox(this);
    pointCombo->setFont(KitFont(small ? 16 : 33));
    // Beside the question, inside the box (a 200-pixel combo would stick out of the small box).
    if (small)
        pointCombo->setGeometry(width() - 110, 20, 100, 40);
    else
        pointCombo->setGeometry(width() / 2 + 100, height() / 4 - 30, 200, 50);
    pointCombo->setFixedSize(pointCombo->size());
    pointCombo->setItemHeight(50);
    pointCombo->addItem(QStringLiteral(" 4 "));
    pointCombo->addItem(QStringLiteral(" 9 "));
    pointCombo->addItem(QStringLiteral(" 25 "));
}

int ChooseCaliNumWidget::pointCount() const
{
    static const int kPoints[3] = {4, 9, 25};
    const int i = pointCombo->currentIndex();
    return i >= 0 && i < 3 ? kPoints[i] : 4;
}

void ChooseCaliNumWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paintBackground(this, p);
    const QRect band(50, 0, pointCombo->x() - 10 - 50, height() / 2);
    DrawDialogMessage(p, band, message, messagePixelSize(), Qt::AlignLeft | Qt::AlignVCenter);
    paintFrame(this, p);
}
