// The ROI tool panel: its controls at both screen sizes, the pages of each image source, the
// camera and detection choice, opening and closing, the drawing tools and ROI deletions.
#include "view/drawroiwidget.h"

#include "core/cammersingleton.h"
#include "core/globals.h"
#include "core/messagetable.h"
#include "core/mojuwizard.h"
#include "core/wizardpara.h"
#include "network/cnt_net.h"
#include "run/controlport.h"
#include "run/cyclecore.h"
#include "run/iostatuswidget.h"
#include "settings/helpwidget.h"
#include "support/imagefunctions.h"
#include "support/imagegeometry.h"
#include "view/cammerwidget.h"
#include "view/drawroishared.h"
#include "view/viewrender.h"
#include "widgets/colorbutton.h"
#include "widgets/indexbutton.h"
#include "widgets/kitfont.h"
#include "widgets/numberinput.h"
#include "widgets/warnbox.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>

namespace drawroi {

// Depends on nothing but its arguments, so a page can be worked out without a widget. The alarm
// view changes two sources only: live swaps its whole set, and the template adds C_LIVE_TEMP
// outside edit mode. editMode counts for the template source alone. An unknown source gives 0,
// which leaves just the show/hide button that SlotChangePage shows regardless.
unsigned VisibleControls(int source, bool alarmView, int editMode, int cameras)
{
    unsigned v = 0;
    switch (source) {
    case SOURCE_LIVE:
        v = alarmView ? C_SOURCE | C_CAMERA | C_ADD_TEMP | C_NO_DETECT | C_HELP | C_LIVE_TEMP | C_RECHECK
                      : C_SOURCE | C_CAMERA | C_END_SET;
        break;
    case SOURCE_RECENT_NG: v = C_SOURCE | C_CAMERA | C_DETECT | C_END_SET | C_PREV | C_NEXT | C_ADD_TEMP; break;
    case SOURCE_OK_RECORD:
    case SOURCE_NG_RECORD: v = C_SOURCE | C_CAMERA | C_DETECT | C_END_SET | C_PREV | C_NEXT; break;
    case SOURCE_TEMPLATE:
        v = C_CAMERA | C_DETECT | C_END_SET | C_SOURCE | C_OP;
        if (editMode == 1)
            v |= C_RECT | C_CIRCLE | C_POLYGON | C_GESTURE | C_COPY | C_DEL_ROI | C_DEL_ALL;
        else
            v |= C_PREV | C_NEXT | C_DEL_TEMP | (alarmView ? C_LIVE_TEMP : 0u);
        break;
    default: break;
    }
    // Taken out last, for whichever source: with one camera, the live page outside an alarm
    // shrinks to C_SOURCE and C_END_SET.
    if (cameras <= 1)
        v &= ~unsigned(C_CAMERA);
    return v;
}

// The 1024 limit must match the one in the constructor, which picks the control width. At 1024 the
// panel is 120 wide and stands at 904, flush with the edge; at 1280 it is 240 wide and starts at
// 1050.
int PanelX(bool atLeft, int screenW)
{
    if (atLeft)
        return 0;
    // The wide panel of large screens stands 10 px over the edge, as the station always had it.
    return screenW > 1024 ? screenW - 230 : screenW - 120;
}

// Starts from the detection used last and corrects it only outside an alarm, since an alarm has to
// open on the detection it belongs to. For the two side functions the indices form pairs, 0/1 and
// 2/3, and the even one of each pair depends on prodEnabled. Example: last 1, MOLD_RIGHT,
// prodEnabled false: 1 becomes 2, then 3.
int OpeningDetect(int lastDetect, bool alarmView, int sysFun, bool prodEnabled, bool twoSameParam, int moldSelect,
                  int detections)
{
    int d = lastDetect;
    if (!alarmView) {
        switch (sysFun) {
        case SYSFUN_STANDARD:
        case SYSFUN_AUTO_PARTS:
            if (!prodEnabled)
                d = 1;
            else if (twoSameParam)
                d = 0;
            break;
        case SYSFUN_TWO_COLOR:
        case SYSFUN_TURNTABLE:
            if (d < 2 && moldSelect == MOLD_RIGHT) {
                d = 2;
            } else if (d >= 2 && twoSameParam) {
                // Shared parameters fold the second pair onto the first, so 3 becomes 1; with
                // MOLD_RIGHT the next test then moves it to 2.
                d -= 2;
                if (moldSelect == MOLD_RIGHT)
                    d = 2;
            } else if (d >= 2 && moldSelect == MOLD_LEFT) {
                d -= 2;
            }
            // Runs after the pair is settled, because it steps within that pair: 0 becomes 1 and 2
            // becomes 3.
            if (!prodEnabled && d % 2 == 0)
                d += 1;
            break;
        case SYSFUN_MULTI_DET:
            if (d == 0 && !prodEnabled)
                d = 1;
            break;
        default: break;
        }
    }
    // The corrections above do not look at the number of detections, so the range is checked here.
    // With no detections at all the result is still 0, and the caller has to check the index
    // before using it on an array.
    return d >= 0 && d < detections ? d : 0;
}

namespace detail {

// Takes any int, including the -1 of SingleCamera, so calls can be chained and only the result
// tested. The limit of 8 matches the fixed per-camera arrays used by the panel. Callers
// dereference activeSet and editSet without a test of their own and rely on the checks made here.
CammerWidget* PanelView(int c)
{
    if (!gpWin || c < 0 || c >= numCamera || c >= 8)
        return nullptr;
    CammerWidget* v = gpWin->cammerWidget[c];
    return v && v->IsComplete() && v->activeSet && v->editSet ? v : nullptr;
}

// The picture is read as 32-bit pixels, gImageW by gImageH, so it must be a full colour buffer.
// Call it whenever another template is copied to the shown image, or the mono plane still belongs
// to the previous one.
void RefreshMono(CammerWidget& v, const unsigned char* picture)
{
    if (!gisColor || !v.monoImage || !picture)
        return;
    const auto* rgba = reinterpret_cast<const std::uint32_t*>(picture);
    if (gisGrayHue)
        RGBA2Gray(v.monoImage, rgba, gImageW, gImageH);
    else
        RGBA2Hue(v.monoImage, rgba, gImageW, gImageH);
}

}  // namespace detail

}  // namespace drawroi

using namespace drawroi;

namespace {

// Falls back to a default-built WizardPara while gpWPara is null, so callers can read a setting
// without a null test. The pointer is looked up on each call.
const WizardPara& settings()
{
    static const WizardPara none;
    return gpWPara ? *gpWPara : none;
}

constexpr auto view = &drawroi::detail::PanelView;

// True for the functions whose detections are paired by side: bit 0 of the index then tells the
// product, and an index of 2 or more means the second pair.
bool sideFunction()
{
    return settings().sysFun == SYSFUN_TWO_COLOR || settings().sysFun == SYSFUN_TURNTABLE;
}

constexpr auto refreshMono = &drawroi::detail::RefreshMono;

}  // namespace

// Builds all controls once, in one of two sizes chosen from gShowW, and puts them in a single
// column. Pages are made later by hiding and showing them, never by rebuilding. The panel stays
// hidden until Reset opens it.
DrawROIWidget::DrawROIWidget(MoJuWizard* parent) : QWidget(parent)
{
    const bool large = gShowW > 1024;
    const QSize control = large ? QSize(240, 81) : QSize(120, 45);
    const int fontPx = large ? 33 : 16;
    const int rowPx = large ? 81 : 45;

    layout = new QVBoxLayout(this);
    layout->setSpacing(1);
    layout->setContentsMargins(0, 0, 0, 0);
    // Keeps the panel at the size the layout asks for. Hidden controls take no room in a layout,
    // so the panel shrinks and grows with the page.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    auto button = [&](int message) {
        auto* b = new ColorButton(MessageText(message), this, 4);
        b->setFixedSize(control);
        return b;
    };
    auto combo = [&] {
        auto* c = new ComboBox(this);
        c->setFixedSize(control);
        c->setFont(KitFont(fontPx));
        c->setItemHeight(rowPx);
        return c;
    };

    dispSwitchButton = button(41);
    sourceCombo = combo();
    // The item index is used directly as the source value in SlotChangeSource, so the order here
    // must follow the SOURCE_ constants.
    for (int m : {223, 224, 60, 207, 208})
        sourceCombo->addItem(MessageText(m).trimmed());
    cameraCombo = combo();
    for (int c = 0; c < std::min(numCamera, 8); ++c)
        cameraCombo->addItem(MessageText(43).arg(c + 1));
    // This entry lands at index numCamera, the value that stands for all cameras in shownCamera.
    // With 3 cameras, the items 0 to 2 are single cameras and 3 is all of them.
    if (numCamera > 1)
        cameraCombo->addItem(MessageText(44));
    // The item index becomes editDetect, so the number and order of entries must match the
    // detections of the function in use: two, four, or detectCount of them.
    detectCombo = combo();
    switch (settings().sysFun) {
    case SYSFUN_STANDARD:
    case SYSFUN_AUTO_PARTS:
        for (int m : {263, 264})
            detectCombo->addItem(MessageText(46).arg(MessageText(m)));
        break;
    case SYSFUN_TWO_COLOR:
    case SYSFUN_TURNTABLE:
        for (int m : {372, 373, 374, 375})
            detectCombo->addItem(MessageText(46).arg(MessageText(m)));
        break;
    case SYSFUN_MULTI_DET: ChangeDetectNum(settings().detectCount); break;
    default: break;
    }
    endSetButton = button(42);
    opButton = button(50);
    rectButton = button(49);
    circleButton = button(51);
    polygonButton = button(53);
    gestureButton = button(104);
    copyButton = button(9);
    delRoiButton = button(55);
    delAllRoiButton = button(57);
    noDetectButton = button(47);
    reCheckButton = button(61);
    helpButton = button(111);
    liveTempButton = button(212);
    prevButton = button(59);
    nextButton = button(62);
    delTempButton = button(63);
    addTempButton = button(48);

    // The order from top to bottom on the screen. The same array feeds the layout and the initial
    // hiding, so a new control has to be entered here for both.
    QWidget* order[] = {dispSwitchButton, sourceCombo,   cameraCombo,     detectCombo,    endSetButton,
                        opButton,         rectButton,    circleButton,    polygonButton,  gestureButton,
                        copyButton,       delRoiButton,  delAllRoiButton, noDetectButton, reCheckButton,
                        helpButton,       liveTempButton, prevButton,     nextButton,     delTempButton,
                        addTempButton};
    for (QWidget* w : order)
        layout->addWidget(w);
    setFixedWidth(control.width());

    // Connected only after the combo boxes are filled: the first addItem moves the current index
    // from -1 to 0, which would otherwise run the slots while the panel is still being built.
    connect(dispSwitchButton, &QPushButton::clicked, this, &DrawROIWidget::SlotShowHide);
    connect(sourceCombo, qOverload<int>(&QComboBox::currentIndexChanged), this, &DrawROIWidget::SlotChangeSource);
    connect(cameraCombo, qOverload<int>(&QComboBox::currentIndexChanged), this, &DrawROIWidget::SlotChangeCamera);
    connect(detectCombo, qOverload<int>(&QComboBox::currentIndexChanged), this, &DrawROIWidget::SlotChangeDetect);
    connect(endSetButton, &QPushButton::clicked, this, &DrawROIWidget::SlotReturn);
    connect(opButton, &QPushButton::clicked, this, &DrawROIWidget::SlotChangeOp);
    connect(rectButton, &QPushButton::clicked, this, &DrawROIWidget::SlotDrawRect);
    connect(circleButton, &QPushButton::clicked, this, &DrawROIWidget::SlotDrawCircle);
    connect(polygonButton, &QPushButton::clicked, this, &DrawROIWidget::SlotDrawPloygn);
    connect(gestureButton, &QPushButton::clicked, this, &DrawROIWidget::SlotDrawHand);
    connect(copyButton, &QPushButton::clicked, this, &DrawROIWidget::SlotCopyArea);
    connect(delRoiButton, &QPushButton::clicked, this, &DrawROIWidget::SlotDeleteROI);
    connect(delAllRoiButton, &QPushButton::clicked, this, &DrawROIWidget::SlotDeleteAllROI);
    connect(noDetectButton, &QPushButton::clicked, this, &DrawROIWidget::SlotNoCheckCur);
    // SlotReCheck also exists with a group argument, so the version without arguments is named
    // explicitly; it finds the group or groups from the shown camera.
    connect(reCheckButton, &QPushButton::clicked, this, qOverload<>(&DrawROIWidget::SlotReCheck));
    connect(helpButton, &QPushButton::clicked, this, &DrawROIWidget::SlotHelp);
    connect(liveTempButton, &QPushButton::clicked, this, &DrawROIWidget::SlotAutoChange);
    connect(prevButton, &QPushButton::clicked, this, &DrawROIWidget::SlotTempLast);
    connect(nextButton, &QPushButton::clicked, this, &DrawROIWidget::SlotTempNext);
    connect(delTempButton, &QPushButton::clicked, this, &DrawROIWidget::SlotTempDeleteCur);
    connect(addTempButton, &QPushButton::clicked, this, &DrawROIWidget::SlotAddTemp);

    // Nothing is shown until the panel is opened.
    for (QWidget* w : order)
        w->hide();
    dispSwitchButton->show();
    gpRecordShown = this;
    hide();
}

// Clears the global pointer only if it still refers to this panel, so that a panel registered
// later is not lost.
DrawROIWidget::~DrawROIWidget()
{
    if (gpRecordShown == this)
        gpRecordShown = nullptr;
}

// Translates one C_ bit to its widget, and gives null for a bit without one. A new control needs a
// case here as well as a place in VisibleControls and in the constructor.
QWidget* DrawROIWidget::Control(unsigned bit) const
{
    switch (bit) {
    case C_SOURCE: return sourceCombo;
    case C_CAMERA: return cameraCombo;
    case C_DETECT: return detectCombo;
    case C_END_SET: return endSetButton;
    case C_OP: return opButton;
    case C_RECT: return rectButton;
    case C_CIRCLE: return circleButton;
    case C_POLYGON: return polygonButton;
    case C_GESTURE: return gestureButton;
    case C_COPY: return copyButton;
    case C_DEL_ROI: return delRoiButton;
    case C_DEL_ALL: return delAllRoiButton;
    case C_PREV: return prevButton;
    case C_NEXT: return nextButton;
    case C_DEL_TEMP: return delTempButton;
    case C_NO_DETECT: return noDetectButton;
    case C_ADD_TEMP: return addTempButton;
    case C_HELP: return helpButton;
    case C_LIVE_TEMP: return liveTempButton;
    case C_RECHECK: return reCheckButton;
    default: return nullptr;
    }
}

// Signals are blocked because clearing and refilling change the current index, which would run
// SlotChangeDetect for a choice nobody made. editDetect is not touched. The names come from
// messages 477 to 484, and a count of 0 or less leaves the list empty.
void DrawROIWidget::ChangeDetectNum(int count)
{
    const QSignalBlocker quiet(detectCombo);
    detectCombo->clear();
    for (int i = 0; i < std::min(count, 8); ++i)
        detectCombo->addItem(MessageText(46).arg(MessageText(477 + i)));
}

// Brings the controls in line with gSource, editMode, the alarm state and atLeft. It has to be
// called after a change to one of them, as nothing here watches those values.
void DrawROIWidget::SlotChangePage()
{
    const bool alarm = gpWin && gpWin->viewState == VIEW_ALARM;
    const unsigned shown = VisibleControls(gSource, alarm, editMode, numCamera);
    // Visits one bit at a time and stops after C_RECHECK, so that must stay the highest control
    // bit; a higher one would never be shown or hidden.
    for (unsigned bit = 1; bit <= C_RECHECK; bit <<= 1)
        if (QWidget* w = Control(bit))
            w->setVisible(shown & bit);
    dispSwitchButton->show();
    opButton->setText(MessageText(editMode == 1 ? 52 : 50));
    move(PanelX(atLeft, gShowW), 0);
    raise();
    update();
}

// Returns -1 both when all cameras are shown (shownCamera equals numCamera) and when the shown
// view is not usable. Functions that need exactly one camera pass the result to view() and stop on
// null.
int DrawROIWidget::SingleCamera() const
{
    if (!gpWin || gpWin->shownCamera < 0 || gpWin->shownCamera >= numCamera)
        return -1;
    return view(gpWin->shownCamera) ? gpWin->shownCamera : -1;
}

// With all cameras shown no single view is told of a change, and only the window is repainted.
void DrawROIWidget::RepaintShown()
{
    if (CammerWidget* v = view(SingleCamera()))
        v->ShowImageChanged();
    if (gpWin)
        gpWin->update();
}

// A missing box counts as "no", so nothing is changed without consent. The inspection cycle can go
// on while the question is open, so callers must read the view state, camera and selection again
// after a "yes".
bool DrawROIWidget::Ask(int message)
{
    if (!gpChooseBox)
        return false;
    gpChooseBox->setText(MessageText(message));
    return gpChooseBox->exec() == 1;
}

void DrawROIWidget::Warn(int message)
{
    if (gpWarnBox)
        gpWarnBox->ShowModal(MessageText(message));
}

void DrawROIWidget::Record(const QString& text)
{
    if (gpWin)
        gpWin->InsertRecord(text);
}

// The pointers are tested before the members behind them, so this may be called at any time, also
// on a station without a network link.
bool DrawROIWidget::LinkUp() const
{
    return gpWPara && gpWPara->cntNet && gpNet && gpNet->serverOpen && gpNet->clientAlive;
}

// The link counts cameras and detections from 1: camera 0 with detection 1 is sent as 1 and 2.
// While the link is down the call does nothing and keeps nothing to send later.
void DrawROIWidget::SendDelTemp(int camera, int d, const QString& name)
{
    if (LinkUp())
        gpNet->CNT_SendDelTempPic(camera + 1, d + 1, name);
}

void DrawROIWidget::setSource(int s)
{
    // Goes through the combo box so that its signal runs SlotChangeSource. Setting the source that
    // is already selected therefore does nothing.
    sourceCombo->setCurrentIndex(s);
}

// The central step of the panel, run by the source combo box and also called directly by
// SlotChangeCamera, SlotChangeDetect and Reset to load the same source again. In the alarm view
// such a reload passes the access check and the silencing again. The order matters: access first,
// then the camera, then the picture, and the page last.
void DrawROIWidget::SlotChangeSource(int s)
{
    if (!gpWin)
        return;
    MoJuWizard& w = *gpWin;
    gSource = s;
    atLeft = false;
    w.copyAreaPending = false;

    // 2. In the alarm view the template asks for access; any picture but the live one silences the
    // alarm output (the interlocks stay as they are). Silencing is an operator override: recorded.
    if (w.viewState == VIEW_ALARM) {
        if (s == SOURCE_TEMPLATE && w.CheckPassword() == 0) {
            // Refused: back on the live picture, so nothing can be drawn on the template unasked.
            gSource = SOURCE_LIVE;
            // Without the block, putting the index back would run this slot a second time from
            // within itself.
            const QSignalBlocker quiet(sourceCombo);
            sourceCombo->setCurrentIndex(SOURCE_LIVE);
            return;
        }
        // viewState is tested again because the alarm may have ended while the password prompt was
        // open; the output is then left alone and no override is recorded.
        if (s != SOURCE_LIVE && w.viewState == VIEW_ALARM && gpControlIO) {
            gpControlIO->IOSetOut(2, 0);
            gpControlIO->IOFlashOut();
            Record(MessageText(1180).arg(sourceCombo->itemText(std::clamp(s, 0, sourceCombo->count() - 1))));
        }
    }

    // 3. Every view back to its first template, nothing selected.
    for (int c = 0; c < numCamera; ++c)
        if (CammerWidget* v = view(c)) {
            // The reset also gives the template case below a valid slot: it uses templateIndex as
            // a subscript without checking its range.
            v->templateIndex = 0;
            v->DeselectROI();
            v->ShowHideROIPara();
        }

    // 4. Only the live picture may show all cameras.
    if (w.shownCamera < 0 || (s == SOURCE_LIVE ? w.shownCamera > numCamera : w.shownCamera >= numCamera)) {
        // With 4 cameras, shownCamera 4 is kept for the live picture, while any other source goes
        // to camera 0.
        w.shownCamera = 0;
        w.ChangeCammer();
    }
    {
        // Blocked because SlotChangeCamera would call this slot again. The index is limited to the
        // last entry, since a station with one camera has no entry for all cameras.
        const QSignalBlocker quiet(cameraCombo);
        cameraCombo->setCurrentIndex(std::min(w.shownCamera, cameraCombo->count() - 1));
    }

    // 5. Cavity boxes and the IO strip.
    const bool templ = s == SOURCE_TEMPLATE;
    if (settings().showMoldNo)
        for (int c = 0; c < numCamera; ++c)
            if (CammerWidget* v = view(c))
                v->ShowHideCheckBox(templ);
    if (w.ioStatusWidget)
        w.ioStatusWidget->setVisible(!templ);

    // 6.-7. Texts and the picture of the source.
    prevButton->setText(MessageText(59));
    nextButton->setText(MessageText(62));
    CammerWidget* v = view(SingleCamera());
    const int d = w.editDetect;
    // Guards the picture arrays below, which are indexed by detection; with an index out of range
    // the source still changes, but no picture is copied.
    const bool detectOk = d >= 0 && d < std::min(gDNum, 8);
    switch (s) {
    case SOURCE_TEMPLATE:
        polygonButton->setText(MessageText(53));
        prevButton->setText(MessageText(559));
        nextButton->setText(MessageText(560));
        // Gives up a shape that was begun before the change of source; the polygon button gets its
        // resting text 53 for the same reason.
        w.drawShape = 0;
        // Reset sets this flag, so only the first visit to the template after opening copies the
        // set in use over the edit set. Later visits, including a change of camera or detection,
        // keep the edits that are not committed yet.
        if (reloadEdit) {
            reloadEdit = false;
            for (int c = 0; c < numCamera; ++c)
                if (CammerWidget* e = view(c)) {
                    *e->editSet = *e->activeSet;
                    e->BackMask();
                }
        }
        if (v && detectOk && v->showImage && v->templateImage[d][v->templateIndex] && gColorLen > 0) {
            std::memcpy(v->showImage, v->templateImage[d][v->templateIndex], size_t(gColorLen));
            GetTempTIme(v->camera, d, v->templateIndex);
            refreshMono(*v, v->templateImage[d][v->templateIndex]);
            v->ShowImageChanged();
        }
        break;
    case SOURCE_LIVE:
        if (w.viewState == VIEW_ALARM)
            for (int c = 0; c < numCamera; ++c)
                if (CammerWidget* e = view(c))
                    e->alarmBlink = 0;
        break;
    case SOURCE_RECENT_NG:
        if (v) {
            v->recentNgIndex = 0;
            if (detectOk && v->showImage && v->recentNgImage[d][0] && gColorLen > 0)
                std::memcpy(v->showImage, v->recentNgImage[d][0], size_t(gColorLen));
            v->ShowImageChanged();
        }
        break;
    case SOURCE_OK_RECORD:
    case SOURCE_NG_RECORD:
        // LoadPic sorts by time, newest first, so a change of source, camera or detection starts
        // again at the latest record.
        recordIndex = 0;
        recordIsOk = s == SOURCE_OK_RECORD ? 1 : 0;
        LoadPic();
        if (v)
            v->update();
        break;
    default: break;
    }
    // Comes last, when gSource and the shown camera are final.
    SlotChangePage();
}

// Takes camera and detection from the combo boxes, not from the window, and replaces an index out
// of range by 0. The folder is listed again on each call, so the same recordIndex can mean another
// picture once files have been added or removed.
void DrawROIWidget::LoadPic()
{
    recordCamera = cameraCombo->currentIndex();
    recordDetect = detectCombo->currentIndex();
    if (recordCamera < 0 || recordCamera >= std::min(numCamera, 8))
        recordCamera = 0;
    if (recordDetect < 0 || recordDetect >= std::min(gDNum, 8))
        recordDetect = 0;
    if (!gpWin)
        return;
    const QDir& dir = gpWin->imageDir[recordCamera][recordDetect][recordIsOk ? 1 : 0];
    const QFileInfoList list =
        dir.entryInfoList({QStringLiteral("*.jpg")}, QDir::Files | QDir::NoDotAndDotDot, QDir::Time);
    // StepTemplate divides by this count and tests it first; an empty folder sets it to 0, which
    // stops the stepping.
    recordCount = int(list.size());
    if (list.isEmpty()) {
        recordIndex = 0;
        recordName.clear();
        return;
    }
    // The list may have become shorter since the index was chosen; with 5 files left, an index of
    // 7 becomes 4.
    recordIndex = std::clamp(recordIndex, 0, recordCount - 1);
    const QFileInfo& f = list.at(recordIndex);
    recordName = f.fileName();
    // Removes the four characters of ".jpg", which the name filter above guarantees.
    recordName.chop(4);
    recordImage = QImage(f.absoluteFilePath());
}

// A negative index means an empty combo box and is ignored. The entry for all cameras is accepted
// on the live picture only: with 4 cameras, index 4 on the template shows camera 3, and
// SlotChangeSource then corrects the combo box without a signal.
void DrawROIWidget::SlotChangeCamera(int i)
{
    if (!gpWin || i < 0)
        return;
    MoJuWizard& w = *gpWin;
    if (i >= numCamera)
        w.shownCamera = gSource == SOURCE_LIVE ? numCamera : numCamera - 1;
    else
        w.shownCamera = i;
    if (w.viewState == VIEW_REVIEW && settings().showMoldNo)
        if (CammerWidget* v = view(w.shownCamera))
            v->ShowHideCheckBox(true);
    w.ChangeCammer();
    SlotChangeSource(gSource);
}

// Ignored on the live picture and while the panel has no source, so editDetect changes only where
// a single camera's stored pictures are shown.
void DrawROIWidget::SlotChangeDetect(int d)
{
    if (!gpWin || d < 0)
        return;
    MoJuWizard& w = *gpWin;
    if (SingleCamera() < 0 || gSource == SOURCE_LIVE || gSource == SOURCE_NONE)
        return;
    const WizardPara& p = settings();
    w.copyAreaPending = false;
    // For the side functions 0 and 2 both give product 0, while 1 and 3 give product 1; elsewhere
    // the index itself is the product.
    const int product = sideFunction() ? (d & 1) : d;
    if (product == 0 && !p.enableFirstDetect) {
        Warn(118);
        // Runs this slot again with index 1, which passes the check above; that inner call does
        // the rest of the work, so this one just returns.
        detectCombo->setCurrentIndex(1);
        return;
    }
    // The notes on paired parameters, once per program run.
    static bool sisShowWarn = true;
    // The flag is cleared only where a note is really shown, so a choice without a note does not
    // use up the one showing.
    if (sisShowWarn && p.twoSameParam && gSource == SOURCE_TEMPLATE) {
        if (product != 0 && p.detectEnable[0] && (p.sysFun == SYSFUN_STANDARD || p.sysFun == SYSFUN_AUTO_PARTS)) {
            sisShowWarn = false;
            Warn(119);
        } else if (sideFunction() && d >= 2) {
            sisShowWarn = false;
            Warn(371);
        }
    }
    // Done before editDetect changes, so that a region selected in the old detection is not taken
    // for one of the new detection.
    if (CammerWidget* v = view(SingleCamera()))
        v->DeselectROI();
    // Must be set before SlotChangeSource, which reads it to pick the picture.
    w.editDetect = d;
    SlotChangeSource(gSource);
    // An empty detection may be given a generated region (the window asks, and checks the screen
    // again after the question).
    w.OfferAutomaticRegionOnPanel(d);
    if (w.viewState == VIEW_REVIEW)
        if (CammerWidget* v = view(SingleCamera()))
            v->SetCheckBoxState(1);
}

// Opens the panel. viewState must already be set by the caller, as it decides between the live
// picture of an alarm and the template. Edits left uncommitted from an earlier visit are dropped
// here, because each edit set is overwritten by the set in use.
void DrawROIWidget::Reset(bool)
{
    if (!gpWin)
        return;
    MoJuWizard& w = *gpWin;
    atLeft = false;
    reloadEdit = true;
    editMode = 0;
    for (int c = 0; c < numCamera; ++c)
        if (CammerWidget* v = view(c)) {
            *v->editSet = *v->activeSet;
            v->BackMask();
        }
    const WizardPara& p = settings();
    const bool alarm = w.viewState == VIEW_ALARM;
    const int d = OpeningDetect(w.lastDetect, alarm, p.sysFun, p.detectEnable[0] != 0, p.twoSameParam != 0,
                                p.moldSelect, std::min(gDNum, 8));
    w.editDetect = d;
    {
        // Blocked because SlotChangeDetect could warn or load a source too early; the source is
        // loaded once, just below.
        const QSignalBlocker quiet(detectCombo);
        detectCombo->setCurrentIndex(d);
    }
    const int source = alarm ? SOURCE_LIVE : SOURCE_TEMPLATE;
    // The combo box sends its signal only when the index really changes, so the same source has to
    // be loaded by a direct call. Otherwise the panel would open with the page and picture of the
    // last visit.
    if (sourceCombo->currentIndex() == source)
        SlotChangeSource(source);
    else
        sourceCombo->setCurrentIndex(source);
    show();
    raise();
}

// Ends the setting in two ways. In an alarm the edits are committed and the panel goes back to the
// live picture but stays open, as the alarm still needs an answer. Otherwise the edits are
// committed and the panel closes.
void DrawROIWidget::SlotReturn()
{
    if (!gpWin)
        return;
    MoJuWizard& w = *gpWin;
    if (gpNumPad)
        gpNumPad->HideUpdate();
    if (gpNumCharPad)
        gpNumCharPad->HideUpdate();
    for (int c = 0; c < numCamera; ++c)
        if (CammerWidget* v = view(c)) {
            v->templateIndex = 0;
            v->DeselectROI();
            v->ShowHideROIPara();
            if (settings().showMoldNo)
                v->ShowHideCheckBox(false);
        }
    if (w.ioStatusWidget)
        w.ioStatusWidget->show();
    if (w.viewState == VIEW_ALARM) {
        SlotSaveData();
        sourceCombo->setCurrentIndex(SOURCE_LIVE);
        return;
    }
    atLeft = false;
    w.copyAreaPending = false;
    gSource = SOURCE_NONE;
    // Before Restart, so the question is answered and the waiting retraining is done while the
    // view state is not yet back to live. SlotSaveData retrains the marked cameras even if the
    // edits are refused.
    SlotSaveData();
    Restart();
    if (gFromTrain) {
        // Cleared before the call, so the way back to the training is taken once.
        gFromTrain = 0;
        w.BackTrain();
    }
}

// Closes the panel without committing anything: edits still open stay in the edit sets until the
// next Reset overwrites them.
void DrawROIWidget::Restart()
{
    if (!gpWin)
        return;
    MoJuWizard& w = *gpWin;
    // The window and both groups go to live together; the alarm slots test the group state on its
    // own, so one left behind would still count as an alarm.
    w.viewState = w.groupView[0] = w.groupView[1] = VIEW_LIVE;
    for (int c = 0; c < numCamera; ++c)
        if (CammerWidget* v = view(c))
            v->DeselectROI();
    if (w.indexButton)
        w.indexButton->show();
    hide();
    for (int c = 0; c < numCamera; ++c)
        if (CammerWidget* v = view(c)) {
            v->ShowHideROIPara();
            v->update();
        }
}

void DrawROIWidget::SlotShowHide()
{
    // The side lasts only until the next SlotChangeSource or Reset, which both put the panel back
    // at the right edge.
    atLeft = !atLeft;
    SlotChangePage();
}

void DrawROIWidget::SlotChangeOp()
{
    // Switches between 0 and 1 only. The value survives a change of source, and Reset returns it
    // to 0.
    editMode = 1 - editMode;
    SlotChangePage();
}

// Works in an alarm with a single camera, and only between the live picture and the template.
// Access to the template is checked by SlotChangeSource, which the index change runs; a refusal
// ends on the live picture again.
void DrawROIWidget::SlotAutoChange()
{
    if (!gpWin || gpWin->viewState != VIEW_ALARM || SingleCamera() < 0)
        return;
    if (gSource == SOURCE_LIVE) {
        sourceCombo->setCurrentIndex(SOURCE_TEMPLATE);
    } else if (gSource == SOURCE_TEMPLATE) {
        sourceCombo->setCurrentIndex(SOURCE_LIVE);
        // After the change of source, which has just set alarmBlink to 0: the failing cameras
        // start blinking again from there, with an interval of one second.
        for (int c = 0; c < numCamera; ++c)
            if (CammerWidget* v = view(c))
                if (v->resultOk == 0 && v->alarmBlinkTimer)
                    v->alarmBlinkTimer->start(1000);
    }
}

void DrawROIWidget::SlotHelp()
{
    gHelpC = HelpWidget::kAlarmPage;
    if (gpWin && gpWin->helpWidget) {
        gpWin->helpWidget->show();
        gpWin->helpWidget->raise();
        gpWin->helpWidget->update();
    }
}

// ROI editing: only with a single camera shown on the template source.

void DrawROIWidget::StartShape(int shape, bool freehand)
{
    // A view that is not null implies that gpWin is set, which is why the lines below use it
    // without a test.
    CammerWidget* v = view(SingleCamera());
    if (!v || gSource != SOURCE_TEMPLATE)
        return;
    // Only ever switched on here; SlotDrawPloygn switches it off.
    if (freehand)
        gpWin->drawFreehand = true;
    gpWin->copyAreaPending = false;
    v->DeselectROI();
    v->ShowHideROIPara();
    gpWin->drawShape = shape;
    polygonButton->setText(MessageText(53));
}

void DrawROIWidget::SlotDrawRect() { StartShape(ROI_SHAPE_RECT, false); }
void DrawROIWidget::SlotDrawCircle() { StartShape(ROI_SHAPE_CIRCLE, false); }
// A freehand outline is a polygon as far as the shape is concerned; only the flag tells the two
// apart.
void DrawROIWidget::SlotDrawHand() { StartShape(ROI_SHAPE_POLYGON, true); }

// One button with two steps. The first press starts a polygon and changes the text to 33, and the
// next press, with the polygon still under way, hands it to SavePolygon.
void DrawROIWidget::SlotDrawPloygn()
{
    CammerWidget* v = view(SingleCamera());
    if (!v || gSource != SOURCE_TEMPLATE)
        return;
    gpWin->drawFreehand = false;
    gpWin->copyAreaPending = false;
    if (gpWin->drawShape != ROI_SHAPE_POLYGON) {
        v->DeselectROI();
        v->ShowHideROIPara();
        gpWin->drawShape = ROI_SHAPE_POLYGON;
        polygonButton->setText(MessageText(33));
        return;
    }
    v->SavePolygon();
    // drawShape tells whether SavePolygon ended the drawing. If it is not 0 the text stays, and
    // the button can be pressed again to save.
    if (gpWin->drawShape == 0)
        polygonButton->setText(MessageText(53));
    v->update();
}

void DrawROIWidget::SlotCopyArea()
{
    if (!view(SingleCamera()) || gSource != SOURCE_TEMPLATE)
        return;
    // Copying and drawing exclude each other: this ends a shape under way, and starting a shape
    // clears the pending copy.
    gpWin->copyAreaPending = true;
    gpWin->drawShape = 0;
    polygonButton->setText(MessageText(53));
}

void DrawROIWidget::SlotDeleteROI()
{
    CammerWidget* v = view(SingleCamera());
    if (!v || gSource != SOURCE_TEMPLATE)
        return;
    gpWin->copyAreaPending = false;
    if (v->selectedRoi == -1) {
        Warn(65);
        return;
    }
    // Everything the deletion depends on is tested again after the question, as camera, source or
    // selection may have changed while it was open.
    if (Ask(66) && view(SingleCamera()) == v && gSource != SOURCE_LIVE && gSource != SOURCE_NONE &&
        v->selectedRoi >= 0) {
        v->DeleteROI(v->selectedRoi);
        // The index of the deleted region must not stay selected, or a second press could delete
        // whichever region has that index now.
        v->selectedRoi = -1;
        v->ShowHideROIPara();
    }
    gpWin->update();
    v->update();
}

void DrawROIWidget::SlotDeleteAllROI()
{
    CammerWidget* v = view(SingleCamera());
    if (!v || gSource != SOURCE_TEMPLATE)
        return;
    gpWin->copyAreaPending = false;
    // Read before the question, so the deletion applies to the detection that was chosen when it
    // was asked.
    const int d = gpWin->editDetect;
    if (Ask(67) && view(SingleCamera()) == v && gSource == SOURCE_TEMPLATE && d >= 0 && d < 8) {
        // Only the count of the edit set is cleared. The set in use keeps its regions until
        // SlotSaveData finds the difference and the operator agrees.
        v->editSet->roiCount[d] = 0;
        v->selectedRoi = -1;
        v->ShowHideROIPara();
        // Unlike the regions, the ignore map does not wait for SlotSaveData: it is cleared and
        // passed to SaveIgnorePoint at once, so refusing the commit later does not bring it back.
        if (d < gDNum && v->ignoreMap[d] && gImageLen > 0) {
            std::memset(v->ignoreMap[d], 0, size_t(gImageLen));
            v->SaveIgnorePoint(d);
        }
    }
    gpWin->update();
    v->update();
}

// Folders count camera and detection from 1 while templates count from 0: camera 0, detection 1,
// template 2 is ./cammer12/template2.bmp, relative to the working directory. A missing file gives
// an empty text, so the time of the previous template does not stay.
void DrawROIWidget::GetTempTIme(int c, int d, int n)
{
    const QFileInfo f(QStringLiteral("./cammer%1%2/template%3.bmp").arg(c + 1).arg(d + 1).arg(n));
    gTempTime = f.exists() ? f.lastModified().toString(QStringLiteral("yyyy-MM-dd hh.mm.ss")) : QString();
}
