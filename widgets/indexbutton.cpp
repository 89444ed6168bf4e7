/*
 * Builds a vertical column of buttons once and then keeps adapting which of them show, how tall
 * they are and whether they can be pressed. ShowHide is the centre: it reads the settings through
 * gpWPara, sets the visibility of the buttons, counts the visible rows for FitRows, then refreshes
 * the run caption and the enabled states. A show event and a touch on the logo both lead there,
 * sharing the fold state in expanded. ConnectButtons has to fill wired_ before the first ShowHide,
 * because UpdateEnabled walks that list.
 */
#include "widgets/indexbutton.h"

#include "core/globals.h"
#include "core/messagetable.h"
#include "core/mojuwizard.h"
#include "core/wizardpara.h"
#include "support/imagegeometry.h"
#include "widgets/colorbutton.h"
#include "widgets/kitfont.h"

#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int kBarWidth = 240;
constexpr int kRowHeight = 83;
// The buttons never grow smaller than this, whatever the screen.
constexpr int kMinRowHeight = 40;

// Height of the IO status strip along the bottom of the screen, which the bar leaves free.
int StatusStripHeight() { return gShowW > 1024 ? 180 : 50; }

}  // namespace

IndexButton::IndexButton(MoJuWizard* parent) : QWidget(parent)
{
    InstallKitFonts();
    expanded = true;
    logoHeight = 110;

    logoLabel = new QLabel(this);
    logoLabel->setFixedSize(230, logoHeight);
    // The first file that exists ends the search, even if it then fails to load. With neither file
    // present logoPixmap stays null, so both cases are tested before the label gets a picture.
    for (const char* file : {"./images/logo2.bmp", "./images/logo2.png"}) {
        if (QFile::exists(QLatin1String(file))) {
            logoPixmap = new QPixmap(QLatin1String(file));
            break;
        }
    }
    if (logoPixmap && !logoPixmap->isNull()) {
        logoLabel->setScaledContents(true);
        logoLabel->setPixmap(*logoPixmap);
    }

    auto button = [this](int message, int w = kBarWidth) {
        auto* b = new ColorButton(gaLanStr[message][gLan], this, 4);
        b->setFixedSize(w, kRowHeight);
        b->setFocusPolicy(Qt::NoFocus);
        return b;
    };
    multiScreenButton = button(126);
    stopButton = button(127);
    systemButton = button(215);
    sample12Button = button(586);
    sample34Button = button(587);
    areaButton = button(130);
    if (gisUseStatistics)
        statisticsButton = button(541);
    skipButton = button(573);
    helpButton = button(111);
    snapshotButton = button(516, 140);
    trigCombo = new ComboBox(this);
    trigCombo->setFixedSize(100, kRowHeight);
    trigCombo->setFont(KitFont(33));
    trigCombo->setItemHeight(73);
    snap34Button2 = button(590);
    snap12Button1 = button(589);
    snap12Button2 = button(591);
    // Has to come after the last button is created: wiring skips null pointers, so a button made
    // later would stay unconnected. A null statisticsButton is skipped in the same way.
    ConnectButtons(parent);

    hideTimer = new QTimer(this);
    connect(hideTimer, &QTimer::timeout, this, &IndexButton::SlotShowHideTimeout);

    auto* column = new QVBoxLayout(this);
    column->setSpacing(1);
    column->setContentsMargins(0, 0, 0, 0);
    // Ties the bar's size to the layout's size hint, so hiding buttons shrinks the bar itself and
    // folding leaves just the logo.
    column->setSizeConstraint(QLayout::SetFixedSize);
    column->addWidget(logoLabel);
    // Buttons() fixes the order on screen. The snapshot button is the one exception to one widget
    // per row, as it shares its row with the trigger choice.
    for (ColorButton* b : Buttons()) {
        if (b != snapshotButton) {
            column->addWidget(b);
            continue;
        }
        auto* snapshotRow = new QHBoxLayout;
        snapshotRow->setSpacing(1);
        snapshotRow->setContentsMargins(0, 0, 0, 0);
        snapshotRow->addWidget(snapshotButton);
        snapshotRow->addWidget(trigCombo);
        column->addLayout(snapshotRow);
    }

    move(gShowW - kBarWidth, 0);
    UpdateRunCaption();
    ShowHide(0);
    ResetComboChooseManualTrig();
}

QList<ColorButton*> IndexButton::Buttons() const
{
    QList<ColorButton*> all{multiScreenButton, stopButton, systemButton, sample12Button, sample34Button, areaButton};
    if (statisticsButton)
        all << statisticsButton;
    all << skipButton << helpButton << snapshotButton << snap34Button2 << snap12Button1 << snap12Button2;
    return all;
}

void IndexButton::ShowHide(int mode)
{
    // Only mode 1 respects the fold state; mode 0 also hides the bar, yet still prepares its
    // buttons as unfolded.
    const bool show = mode == 1 ? expanded : true;
    if (mode == 0)
        hide();
    const WizardPara* p = gpWPara;
    const bool snapShot = p && p->snapShot;
    const bool multiDetect = p && p->sysFun == SYSFUN_MULTI_DET;
    const bool firstDetect = p && p->enableFirstDetect;

    for (ColorButton* b : {multiScreenButton, stopButton, systemButton, sample12Button, sample34Button, areaButton,
                           helpButton, statisticsButton}) {
        if (b)
            b->setVisible(show);
    }
    // Without settings the skip button and the snapshot controls below stay hidden. With snapShot
    // on, the multi-detection function gets the snapshot button and its trigger choice; otherwise
    // the separate snap buttons appear, snap12Button1 only if first detection is enabled too.
    skipButton->setVisible(show && p && p->skipDetect);
    snap12Button1->setVisible(show && snapShot && firstDetect && !multiDetect);
    snap12Button2->setVisible(show && snapShot && !multiDetect);
    snap34Button2->setVisible(show && snapShot && !multiDetect);
    snapshotButton->setVisible(show && snapShot && multiDetect);
    trigCombo->setVisible(show && snapShot && multiDetect);

    // Counts with isHidden() because isVisible() is false for every child while the bar itself is
    // hidden, which would give 0 rows after mode 0.
    int rows = 0;
    for (ColorButton* b : Buttons())
        rows += !b->isHidden();
    FitRows(rows);
    UpdateRunCaption();
    UpdateEnabled();
    // Applies the new heights and visibility at once instead of waiting for the event loop to redo
    // the layout.
    layout()->activate();
}

void IndexButton::UpdateEnabled()
{
    // The conditions are evaluated anew on each call, so a screen created or removed since the
    // last call is noticed here. Operations wired without a condition report true.
    for (const Wired& w : wired_)
        w.button->setEnabled(w.available());
    trigCombo->setEnabled(snapshotButton->isEnabled());
}

void IndexButton::FitRows(int rows)
{
    int h = kRowHeight;
    if (rows > 0) {
        // Each row gets an equal share less 1 pixel for the column spacing. On a 1920 x 1080
        // screen room is 1080 - 180 - 110 = 790, so 10 rows give 79 - 1 = 78, while 8 rows give 97
        // and are capped at 83. A folded bar has 0 rows and skips the division.
        const int room = gShowH - StatusStripHeight() - logoHeight;
        h = qBound(kMinRowHeight, room / rows - 1, kRowHeight);
    }
    for (ColorButton* b : Buttons())
        b->setFixedHeight(h);
    trigCombo->setFixedHeight(h);
}

void IndexButton::checkShowHide()
{
    if (!expanded) {
        expanded = true;
        ShowHide(1);
    }
}

void IndexButton::SlotShowHideTimeout()
{
    hide();
    // A QTimer repeats unless it is set to single shot, so it is stopped here to keep it from
    // firing again on a hidden bar.
    hideTimer->stop();
}

int IndexButton::CurChooseTrig() const { return trigCombo->currentIndex(); }

void IndexButton::ResetComboChooseManualTrig()
{
    // Emptied first so that a refill replaces the old entries. A detectCount of 3 takes messages
    // 477 to 479; without settings the list stays empty.
    trigCombo->clear();
    // The message table has ordinal words for the first to the eighth trigger.
    const int count = gpWPara ? qMin(gpWPara->detectCount, 8) : 0;
    for (int i = 0; i < count; ++i)
        trigCombo->addItem(QStringLiteral("%1").arg(gaLanStr[477 + i][gLan]));
}

void IndexButton::UpdateRunCaption()
{
    // A missing main window counts as running, which gives the stop caption.
    const bool stopped = gpWin && gpWin->runState == DETECT_STOPPED;
    stopButton->setText(gaLanStr[stopped ? 136 : 127][gLan]);
}

void IndexButton::SetSkipCaption(bool skipping) { skipButton->setText(gaLanStr[skipping ? 576 : 573][gLan]); }

void IndexButton::showEvent(QShowEvent* event)
{
    // Set before ShowHide(1), which follows this flag, so each showing starts unfolded and with
    // the current settings. Mode 0 would hide the bar again in the middle of being shown.
    expanded = true;
    ShowHide(1);
    raise();  // above the camera views, however they were laid out meanwhile
    QWidget::showEvent(event);
}

void IndexButton::mousePressEvent(QMouseEvent* event)
{
    // A plain QLabel passes its mouse presses on to its parent, so touches on the logo arrive here
    // in the bar's own coordinates.
    if (event->position().y() < logoHeight) {
        expanded = !expanded;
        ShowHide(1);
    }
    QWidget::mousePressEvent(event);
}

// The logo and the buttons paint themselves.
void IndexButton::paintEvent(QPaintEvent*) {}
