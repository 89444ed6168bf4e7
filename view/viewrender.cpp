// Painting of a camera view (see viewrender.h for the geometry).
#include "view/viewrender.h"

#include "camera/cameraid.h"
#include "core/cammersingleton.h"
#include "core/messagetable.h"
#include "core/mojuwizard.h"
#include "core/records.h"
#include "core/wizardpara.h"
#include "run/cycleports.h"
#include "support/imagefunctions.h"
#include "support/imagegeometry.h"
#include "view/cammerwidget.h"
#include "widgets/kitfont.h"

#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>

// Paints a camera view from a snapshot of the station: StationScene copies the global, main-window
// and parameter state into a ViewScene, and Render draws from that plus the view's own members.
// The camera picture goes through a cached image that is already zoomed and has its overlays burnt
// in; a hash of its inputs decides whether it must be rebuilt, so a repaint for changed text costs
// one image copy. Code that writes showImage announces it through ShowImageChanged, whose serial
// is part of that hash. Record and recent-NG sources return early with a header line; the other
// sources go on to ROIs, status lines, the lost-camera notice and the shape being drawn, in that
// order, so later layers cover earlier ones.
int gSource = SOURCE_NONE;
QString gTempTime;
RecordBrowse* gpRecordShown = nullptr;

namespace viewtext {

// The name is a row of the message table, counted from a base that depends on the system function:
// d = 2 reads row 374 for two-colour and turntable, 479 for multi-detection and 265 otherwise. An
// id outside the table gives an empty string.
QString DetectionName(int sysFun, int d)
{
    int id = 263 + d;
    if (sysFun == SYSFUN_TWO_COLOR || sysFun == SYSFUN_TURNTABLE)
        id = 372 + d;
    else if (sysFun == SYSFUN_MULTI_DET)
        id = 477 + d;
    return id >= 0 && id < MESSAGE_ROWS ? gaLanStr[id][gLan] : QString();
}

// An empty result means there is nothing to show, and Render tests for it. Three significant
// digits are kept, so 1.2345 becomes "1.23"; from 1000 on the 'g' format switches to an exponent.
QString Countdown(double seconds)
{
    return seconds > 0.02 ? QString::number(seconds, 'g', 3) : QString();
}

// With more than ten ROIs the parameter is dropped to keep the labels short. ROI 0 with parameter
// 30 and value 12 reads "1: 30 / 12 " among ten, but "1: 12" among eleven.
QString RoiLabel(int r, int roiCount, const QString& parameter, const QString& value)
{
    if (roiCount <= 10)
        return QStringLiteral("%1: %2 / %3 ").arg(r + 1).arg(parameter, value);
    return QStringLiteral("%1: %2").arg(r + 1).arg(value);
}

}  // namespace viewtext

// Fields whose source is missing keep the defaults of ViewScene, so the result can be drawn
// without a main window or without parameters.
ViewScene StationScene(const CammerWidget& view)
{
    ViewScene s;
    s.source = gSource;
    s.largeScreen = gShowW > 1024;
    s.numCamera = numCamera;
    s.tempTime = gTempTime;
    s.record = gpRecordShown;
    // The camera and group numbers are forced into range before they index the per-camera and
    // per-group arrays; a group other than 1 is read as group 0.
    const int cam = std::clamp(view.camera, 0, 7);
    const int g = view.cameraGroup == 1 ? 1 : 0;
    // Without a main window (tools, tests) the scales follow the view's own size.
    s.imageScaleX = gImageW > 0 ? float(view.width()) / float(gImageW) : 1.0f;
    s.imageScaleY = gImageH > 0 ? float(view.height()) / float(gImageH) : 1.0f;
    // The cell scale is the view's share of the full screen: a view 512 wide on a screen width of
    // 1024 gives 0.5. Text laid out for the full screen then shrinks into its grid cell.
    s.cellScaleX = gShowW > 0 ? float(view.width()) / float(gShowW) : 1.0f;
    s.cellScaleY = gShowH > 0 ? float(view.height()) / float(gShowH) : 1.0f;
    if (gpWin) {
        const MoJuWizard& w = *gpWin;
        // This flag also decides whether Render applies the zoom and pan; a view in the grid
        // ignores them.
        s.shownAlone = view.camera == w.shownCamera;
        s.zoomScale = w.zoomScale;
        s.zoomOffsetX = w.zoomOffsetX;
        s.zoomOffsetY = w.zoomOffsetY;
        s.imageScaleX = w.imageScaleX;
        s.imageScaleY = w.imageScaleY;
        s.cellScaleX = w.cellScaleX;
        s.cellScaleY = w.cellScaleY;
        s.editDetect = w.editDetect;
        s.drawShape = w.drawShape;
        s.groupDetect = w.groupDetect[g];
        s.groupView = w.groupView[g];
        s.groupState = w.groupState[g];
        s.cyclePhase = w.cyclePhase;
        s.skipDetect = w.skipDetect;
        s.skipCount = w.skipCount;
        s.fps = w.fps[cam];
        // The first running trigger delay of the camera's group.
        for (int i = 0; i < std::clamp(gDNum, 0, 8); ++i)
            if (w.delayTimer[g][i] && w.delayTimer[g][i]->isActive()) {
                s.delayRemaining = w.delayCountdown[g][i];
                break;
            }
    }
    // The two counters are loaded one after the other, so a count made in between can show in one
    // and not yet in the other.
    s.failNum = gFailNum[cam].load();
    s.allNum = gAllNum[cam].load();
    if (gpWPara) {
        s.sysFun = gpWPara->sysFun;
        s.showRoiLive = gpWPara->showRoiLive;
        s.showMoldNo = gpWPara->showMoldNo;
        s.displayDetail = gpWPara->displayDetail;
        s.minimumSize = gpWPara->minimumSize;
        s.minimumArea = gpWPara->minimumArea;
    }
    s.lost = view.ShownAsLost();
    return s;
}

namespace {

const QColor kAreaColour(0xE9, 0x96, 0x7A);
// These are 0xAARRGGBB values, written straight into the 32-bit picture by burn.
constexpr std::uint32_t kRed = 0xFFFF0000u;
constexpr std::uint32_t kCyan = 0xFF00FFFFu;

// A hash of the inputs of the picture, eight bytes at a time.
class KeyHash {
public:
    // Hashes the raw bytes of the object, so T must be a plain value without pointers to its
    // content or padding. Padding bytes could differ between equal values and force needless
    // rebuilds.
    template <class T>
    void add(const T& v)
    {
        addBytes(&v, sizeof v);
    }
    void addBytes(const void* data, size_t n)
    {
        const auto* p = static_cast<const unsigned char*>(data);
        for (; n >= 8; n -= 8, p += 8) {
            std::uint64_t w;
            std::memcpy(&w, p, 8);
            mix(w);
        }
        // The number of leftover bytes (0 to 7) goes in first and ends up above them: a single
        // byte 5 is mixed as 0x105. Runs of zero bytes with different leftover lengths therefore
        // do not hash alike, and seven bytes still leave the length its top byte.
        std::uint64_t tail = n;
        for (size_t i = 0; i < n; ++i)
            tail = tail << 8 | p[i];
        mix(tail);
    }
    // The bytes of `map` under a box (clamped), row by row.
    void addBox(const unsigned char* map, const ImageBox& b)
    {
        // There is no bounds check here, so the box must have passed clampBox. Its y2 row is
        // included.
        for (int y = b.y1; y <= b.y2; ++y)
            addBytes(map + size_t(y) * size_t(gImageW) + size_t(b.x1), size_t(b.width()));
    }
    std::uint64_t value() const { return h_; }

private:
    // The multiplication carries changes only towards the high bits; adding the old hash shifted
    // right by 29 brings high bits back down.
    void mix(std::uint64_t w) { h_ = (h_ ^ w) * 0x100000001B3ull + (h_ >> 29); }
    std::uint64_t h_ = 14695981039346656037ull;
};

// A picture's box clamped into the image (stored boxes may come from a damaged file); false when
// nothing of it is left.
bool clampBox(ImageBox b, ImageBox* out)
{
    // `out` is written only on success, so a caller must not use it after false. Corners are
    // inclusive: in an image 640 wide, x from 600 to 700 becomes 600 to 639.
    if (gImageW <= 0 || gImageH <= 0)
        return false;
    b.x1 = std::max(b.x1, 0);
    b.y1 = std::max(b.y1, 0);
    b.x2 = std::min(b.x2, gImageW - 1);
    b.y2 = std::min(b.y2, gImageH - 1);
    // A box wholly outside ends up reversed by the clamping, for example 700 to 639, and is
    // dropped here.
    if (b.isEmpty())
        return false;
    *out = b;
    return true;
}

// A null set or a detection outside 0 to 7 counts as no ROIs. Render relies on this: its picture
// loops run zero times and so never touch a null set.
int roiCountOf(const CammerSingleton* set, int d) { return set && d >= 0 && d < 8 ? std::clamp(set->roiCount[d], 0, 50) : 0; }

// Sets every pixel of `box` in the RGB32 picture whose map byte is non-zero.
void burn(std::uint32_t* rgba, const unsigned char* map, const ImageBox& box, std::uint32_t colour)
{
    // Map and picture share the same pixel layout, gImageW per row, so one index serves both. The
    // box must already be clamped, and both of its ends are included.
    for (int y = box.y1; y <= box.y2; ++y) {
        const size_t row = size_t(y) * size_t(gImageW);
        for (int x = box.x1; x <= box.x2; ++x)
            if (map[row + size_t(x)])
                rgba[row + size_t(x)] = colour;
    }
}

// The panel font at its small-screen or large-screen pixel size.
QFont textFont(int small, int large, bool largeScreen) { return KitFont(largeScreen ? large : small); }

// The first corner of a ROI's shape (top-left of a rectangle or circle, first vertex of a polygon).
QPoint firstCorner(const CammerSingleton& set, int d, int r)
{
    switch (set.roiShape[d][r]) {
    case ROI_SHAPE_RECT: {
        // The two corners are not assumed to be in order, so the smaller coordinate of each axis
        // is taken.
        const ClustomRect& c = set.roiRect[d][r];
        return {std::min(c.x1, c.x2), std::min(c.y1, c.y2)};
    }
    case ROI_SHAPE_CIRCLE: {
        const Circle& c = set.roiCircle[d][r];
        // The corner of the square around the circle: centre (100, 80) with r1 = 30 gives (70,
        // 50).
        return {c.cx - c.r1, c.cy - c.r1};
    }
    // An unknown shape is also looked up as a polygon; without vertices the result is (0, 0).
    default: return set.roiPolygon[d][r].count() > 0 ? set.roiPolygon[d][r].points[0] : QPoint();
    }
}

void drawShape(QPainter& p, const CammerSingleton& set, int d, int r)
{
    switch (set.roiShape[d][r]) {
    case ROI_SHAPE_RECT: set.roiRect[d][r].Draw(p); break;
    case ROI_SHAPE_CIRCLE: set.roiCircle[d][r].Draw(p); break;
    case ROI_SHAPE_POLYGON: set.roiPolygon[d][r].Draw(p); break;
    default: break;
    }
}

// A small circle of `radius` screen pixels around the image pixel (x, y), whatever the painter's
// scale: marks of points and vertices keep their size on the screen.
void screenCircle(QPainter& p, double x, double y, double radius, const QPen& pen)
{
    // The position must be mapped before the transform is reset, or the circle would land at image
    // coordinates on the screen. The added 0.5 aims at the middle of the pixel instead of its
    // corner.
    const QPointF at = p.worldTransform().map(QPointF(x + 0.5, y + 0.5));
    p.save();
    p.resetTransform();
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(at, radius, radius);
    p.restore();
}

// An empty word means the group is neither learning nor stopped, and the caller supplies a word of
// its own. The colour is set in each case, green being the fallback.
QString stateWord(int groupState, QColor* colour)
{
    if (groupState == DETECT_LEARNING) {
        *colour = Qt::cyan;
        return gaLanStr[310][gLan];
    }
    if (groupState == DETECT_STOPPED) {
        *colour = Qt::red;
        return gaLanStr[311][gLan];
    }
    *colour = Qt::green;
    return QString();
}

}  // namespace

void CammerWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    Render(p, StationScene(*this));
}

void CammerWidget::ShowImageChanged()
{
    // The new serial changes the cache key, so the next paint converts the picture again even if
    // the sparse sample would miss the difference. update() only schedules that paint.
    ++pictureCache.serial;
    update();
}

void CammerWidget::ShowPicture(const unsigned char* picture)
{
    // `picture` must hold at least gColorLen bytes and must not overlap showImage. With a null
    // picture nothing is copied, but the view is still marked as changed.
    if (showImage && picture && gColorLen > 0)
        std::memcpy(showImage, picture, size_t(gColorLen));
    ShowImageChanged();
}

void CammerWidget::Render(QPainter& p, const ViewScene& s)
{
    const int w = width(), h = height();
    const bool large = s.largeScreen;
    auto sized = [large](int small, int big) { return large ? big : small; };
    QTransform zoom;
    // A view point p lands at offset + scale * p: with scale 2 and offset -100, x = 150 is drawn
    // at 200. MUpdateXYV inverts this same mapping for touches, so the two must change together.
    if (s.shownAlone)
        zoom = QTransform::fromTranslate(s.zoomOffsetX, s.zoomOffsetY).scale(s.zoomScale, s.zoomScale);
    const QString cam = QString::number(camera + 1);

    // The picture: showRGBA converted from showImage, with the overlays of `set`/`d` burnt in when
    // `overlays`, scaled (and zoomed) to the view; rebuilt only when one of its inputs changed.
    auto drawPicture = [&](const CammerSingleton* set, int d, bool overlays) {
        if (!showImage || !showRGBA || showQImage.isNull() || w <= 0 || h <= 0)
            return;
        // Failed areas are burnt in only while alarmBlink is 1. As the flag is part of the key,
        // each turn of the blinking rebuilds the picture.
        const bool alarm = overlays && s.groupView == VIEW_ALARM && s.source == SOURCE_LIVE && alarmBlink == 1 && alarmMap;
        const bool ignore = overlays && s.source == SOURCE_TEMPLATE && d >= 0 && d < 8 && ignoreMap[d];
        const int count = roiCountOf(set, d);
        // The selected ROI must exist in this set, because its index is used below to fetch a box.
        const bool test = overlays && testShown && alarmMap && selectedRoi >= 0 && selectedRoi < count;

        KeyHash key;
        key.add(pictureCache.serial);
        key.add(w);
        key.add(h);
        key.add(s.shownAlone);
        // In the grid the zoom is not applied, so it stays out of the key and a changed zoom does
        // not discard the cached picture.
        if (s.shownAlone) {
            key.add(s.zoomScale);
            key.add(s.zoomOffsetX);
            key.add(s.zoomOffsetY);
        }
        // A sparse sample of the picture, for writers that did not announce a new picture.
        const size_t len = size_t(gColorLen), step = std::max<size_t>(1, len / 4093);
        // A picture of 307200 bytes gives a step of 75 and 4096 samples. A change that falls
        // between the samples goes unnoticed, which is why a writer should call ShowImageChanged.
        for (size_t i = 0; i < len; i += step)
            key.add(showImage[i]);
        key.add(alarm);
        key.add(ignore);
        key.add(test);
        if (alarm || ignore || test) {
            // What the overlays would burn in: the boxes, and the maps' bytes under them.
            key.add(d);
            key.add(count);
            key.add(selectedRoi);
            ImageBox box;
            for (int r = 0; r < count; ++r) {
                // The stored box is hashed before clamping, and so is the verdict, so moving a ROI
                // or changing its result rebuilds the picture.
                key.add(set->RoiBox(d, r));
                key.add(roiOk[d][r]);
                if (!clampBox(set->RoiBox(d, r), &box))
                    continue;
                // These conditions mirror those of the burning below, so that the map bytes it
                // reads are in the key. An overlay added there needs its counterpart here, or the
                // view would keep showing an old picture.
                if (alarm && roiOk[d][r] == 0)
                    key.addBox(alarmMap, box);
                if (ignore)
                    key.addBox(ignoreMap[d], box);
                if (test && r == selectedRoi)
                    key.addBox(alarmMap, box);
            }
        }
        if (!pictureCache.valid || pictureCache.key != key.value()) {
            auto* rgba = reinterpret_cast<std::uint32_t*>(showRGBA);
            // The conversion overwrites the whole picture and so wipes the overlays of the
            // previous build; it has to come before the burning.
            if (gisColor)
                std::memcpy(showRGBA, showImage, len);
            else
                Gray2RGBA(showImage, rgba, gImageW, gImageH);
            ++pictureCache.conversions;
            ImageBox box;
            for (int r = 0; r < count; ++r) {
                if (!clampBox(set->RoiBox(d, r), &box))
                    continue;
                if (alarm && roiOk[d][r] == 0)
                    burn(rgba, alarmMap, box, kRed);
                if (ignore)
                    burn(rgba, ignoreMap[d], box, kCyan);
            }
            // Burnt last, so the test result of the selected ROI covers the red of an alarm where
            // both are set.
            if (test && clampBox(set->RoiBox(d, selectedRoi), &box))
                burn(rgba, alarmMap, box, kCyan);

            // A fresh QImage has undefined pixels. That does no harm, because either the zoomed
            // picture covers the whole view or the black fill below comes first.
            if (pictureCache.base.size() != QSize(w, h))
                pictureCache.base = QImage(w, h, QImage::Format_RGB32);
            // Black where a pan leaves the view uncovered.
            if (!zoom.mapRect(QRectF(0, 0, w, h)).contains(QRectF(0, 0, w, h)))
                pictureCache.base.fill(Qt::black);
            QPainter bp(&pictureCache.base);
            bp.setTransform(zoom);
            bp.drawImage(QRectF(0, 0, w, h), showQImage);
            bp.end();
            pictureCache.key = key.value();
            pictureCache.valid = true;
        }
        // The cached image already contains the zoom, so the painter must not have it set at this
        // point or it would be applied twice.
        p.drawImage(0, 0, pictureCache.base);
    };

    // 1. Recorded pictures.
    if (s.source == SOURCE_OK_RECORD || s.source == SOURCE_NG_RECORD) {
        // With no record, or an empty one, the picture is skipped but the header is still written;
        // a null record shows as camera 1 with count and position 0.
        const RecordBrowse* rec = s.record;
        if (rec && rec->recordCount > 0 && !rec->recordImage.isNull()) {
            // The zoom is confined to the picture; after the restore the header keeps its place
            // and size.
            p.save();
            p.setTransform(zoom, true);
            p.drawImage(QRectF(0, 0, w, h), rec->recordImage);
            p.restore();
        }
        p.setPen(Qt::green);
        p.setFont(textFont(20, 45, large));
        const QString kind = gaLanStr[s.source == SOURCE_OK_RECORD ? 216 : 217][gLan];
        p.drawText(5, sized(20, 40),
                   gaLanStr[218][gLan]
                       .arg(rec ? rec->recordCamera + 1 : 1)
                       .arg(viewtext::DetectionName(s.sysFun, s.editDetect), kind)
                       .arg(rec ? rec->recordCount : 0)
                       .arg(rec ? rec->recordIndex + 1 : 0)
                       .arg(rec ? rec->recordName : QString()));
        return;
    }

    // 2. Recent NG pictures.
    if (s.source == SOURCE_RECENT_NG) {
        // No set and no overlays: what is shown is showImage as it stands, without ROI marks.
        drawPicture(nullptr, -1, false);
        QColor colour;
        QString word = stateWord(s.groupState, &colour);
        if (word.isEmpty())
            word = gaLanStr[312][gLan];
        p.setPen(colour);
        p.setFont(textFont(20, 45, large));
        const QString detection = viewtext::DetectionName(s.sysFun, s.editDetect);
        p.drawText(5, sized(20, 40), gaLanStr[313][gLan].arg(cam, detection, word));
        p.setPen(Qt::green);
        p.setFont(textFont(16, 45, large));
        // The count shown stops at 3, and a detection outside 0 to 7 shows 0 instead of reading
        // beyond the array.
        const int stored = s.editDetect >= 0 && s.editDetect < 8 ? std::min(recentNgCount[s.editDetect], 3) : 0;
        p.drawText(sized(320, 600), sized(22, 40),
                   gaLanStr[314][gLan].arg(detection).arg(recentNgIndex + 1).arg(stored));
        return;
    }

    // 3. A slot not in use shows nothing of its own.
    if (camera >= s.numCamera)
        return;

    // 4. The set and the detection shown.
    const bool templ = s.source == SOURCE_TEMPLATE;
    // Either set may be null. The picture and status lines are still drawn then, and the ROI part
    // is skipped.
    const CammerSingleton* set = templ ? editSet : activeSet;
    // From here d is a valid index for the arrays of eight detections, such as templateCount.
    const int d = std::clamp(templ ? s.editDetect : s.groupDetect, 0, 7);
    const int count = roiCountOf(set, d);

    // 5.-8. The picture with its overlays.
    drawPicture(set, d, true);

    // 9. ROIs and verdict.
    const bool rois = templ || (s.groupView == VIEW_LIVE && s.showRoiLive) || s.groupView == VIEW_RESULT ||
                      (s.groupView == VIEW_ALARM && s.source == SOURCE_LIVE);
    // Filled in the ROI loop when a ROI is selected in the editor, and printed later in the
    // counter line instead of beside the shape.
    QString selectedLabel;
    if (rois && set) {
        p.save();
        // The zoom applies to the whole block, so verdict and legend move and grow with the
        // picture, unlike the status lines further down.
        p.setTransform(zoom, true);
        // 10. Verdict and mean grey level.
        if (s.groupView == VIEW_RESULT) {
            p.setFont(textFont(22, 45, large));
            p.setPen(resultOk == 0 ? Qt::red : Qt::green);
            p.drawText(sized(15, 5), sized(70, 85), resultOk == 0 ? QStringLiteral("NG") : QStringLiteral("OK"));
            p.drawText(sized(620, 1450), sized(22, 40), gaLanStr[367][gLan].arg(meanGray));
        }
        // 11. The editor's legend of the size hints.
        p.setFont(textFont(14, 30, large));
        if (templ) {
            const int y0 = h - sized(50, 80), side = sized(20, 25);
            const struct {
                int id;
                QColor colour;
            } rows[] = {{22, Qt::blue}, {24, kAreaColour}};
            for (int i = 0; i < 2; ++i) {
                const int y = y0 + i * sized(30, 40);
                p.setPen(rows[i].colour);
                const QRect box(10, y, sized(100, 150), side);
                const QString text = QStringLiteral("%1 :").arg(gaLanStr[rows[i].id][gLan]);
                // A longer text (English) gets a smaller font rather than running under its square.
                QFont f = p.font();
                // The shrinking stops at 8 pixels, even if the text is still wider than its box.
                while (f.pixelSize() > 8 && QFontMetrics(f).horizontalAdvance(text) > box.width())
                    f.setPixelSize(f.pixelSize() - 1);
                p.save();
                p.setFont(f);
                p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, text);
                p.restore();
                p.fillRect(QRect(sized(110, 160), y, side, side), rows[i].colour);
            }
        }
        // 12. Each ROI of the detection.
        for (int r = 0; r < count; ++r) {
            // The editor draws the selected ROI alone, or all of them when none is selected or
            // they are moved together. Other views draw every ROI except those of the position
            // function.
            const int f = set->roiFunc[d][r];
            // 12.1 Which are drawn.
            if (templ ? !(selectedRoi < 0 || selectedRoi == r || moveMode == MOVE_ALL) : f == ROI_FUNC_POSITION)
                continue;
            p.save();
            p.scale(s.imageScaleX, s.imageScaleY);  // image pixels
            const ImageBox b = set->RoiBox(d, r);
            // 12.2 Size hints of a defect ROI: the filter side and the alarm area, in image pixels.
            if (templ && (selectedRoi < 0 || selectedRoi == r) && f == ROI_FUNC_DEFECT && !b.isEmpty()) {
                // The two squares sit a quarter of the width left and right of the centre: for x
                // from 100 to 180, cx is 140 and q is 20, so they are centred at 120 and 160.
                const int cx = (b.x1 + b.x2) / 2, cy = (b.y1 + b.y2) / 2, q = (b.x2 - b.x1) / 4;
                const int side = s.displayDetail ? set->roiPara1[d][r] : s.minimumSize;
                const int area = s.displayDetail ? set->roiPara3[d][r] : s.minimumArea;
                // The area is shown as a square of about the same size: 50 pixels give a side of
                // 7. A negative area counts as 0, which keeps the root defined.
                const int areaSide = int(std::sqrt(double(std::max(area, 0))));
                QPen pen(Qt::blue);
                // A cosmetic pen keeps its width in screen pixels; otherwise the image scale and
                // the zoom would thicken or thin the line.
                pen.setCosmetic(true);
                p.setPen(pen);
                p.setBrush(Qt::NoBrush);
                p.drawRect(QRectF(cx - q - side / 2.0, cy - side / 2.0, side, side));
                pen.setColor(kAreaColour);
                p.setPen(pen);
                p.drawRect(QRectF(cx + q - areaSide / 2.0, cy - areaSide / 2.0, areaSide, areaSide));
            }
            // 12.3 NG boxes of a failed ROI on the alarm.
            if (resultOk == 0 && roiOk[d][r] == 0 && s.groupView == VIEW_ALARM && s.source == SOURCE_LIVE) {
                QPen pen(Qt::red, 2);
                pen.setCosmetic(true);
                p.setPen(pen);
                p.setBrush(Qt::NoBrush);
                const RoiDetail& det = roiDetail[d][r];
                // The stored count is limited to 99 before it drives the loop, and the boxes are
                // numbered from 1.
                const int boxes = std::clamp(det.count(), 0, 99);
                for (int k = 1; k <= boxes; ++k) {
                    const std::int32_t* nb = det.box(k);
                    ImageBox ng;
                    // The stored right and bottom ends lie one past the box, while ImageBox
                    // includes them, hence the -1: 10 to 20 becomes 10 to 19, ten pixels wide.
                    if (clampBox(ImageBox{nb[0], nb[1], nb[2] - 1, nb[3] - 1}, &ng))
                        p.drawRect(QRectF(ng.x1, ng.y1, ng.width(), ng.height()));
                }
            }
            // 12.5 The outline in its verdict colour.
            const QColor outline = s.groupView == VIEW_LIVE ? QColor(Qt::darkBlue)
                                   : resultOk == 0 && roiOk[d][r] == 0 ? QColor(Qt::red)
                                                                       : QColor(Qt::green);
            p.setPen(QPen(outline, 1));
            drawShape(p, *set, d, r);
            if (templ && r == selectedRoi && set->roiShape[d][r] == ROI_SHAPE_POLYGON &&
                editPart >= 0 && editPart < set->roiPolygon[d][r].count()) {
                const QPoint v = set->roiPolygon[d][r].points[editPart];
                screenCircle(p, v.x(), v.y(), 4.5, QPen(Qt::cyan, 2));
            }
            // 12.6 The measured edge points of a distance ROI.
            const RoiDetail& det = roiDetail[d][r];
            if (f == ROI_FUNC_DISTANCE && det.measCount() >= 1) {
                QPen pen(Qt::cyan, 4, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
                const int n = std::min(det.measCount(), 2);
                for (int i = 0; i < n; ++i)
                    screenCircle(p, det.measPt(i)[0], det.measPt(i)[1], 2.0, pen);
                if (n == 2) {
                    // The circles are drawn without a transform and need no cosmetic pen; the line
                    // between the two points is drawn under the image scale and does.
                    pen.setCosmetic(true);
                    p.setPen(pen);
                    p.drawLine(QPointF(det.measPt(0)[0] + 0.5, det.measPt(0)[1] + 0.5),
                               QPointF(det.measPt(1)[0] + 0.5, det.measPt(1)[1] + 0.5));
                }
            }
            // Drops the image scale but keeps the zoom, so the label below can be set in the cell
            // scale and still follow its ROI.
            p.restore();
            // 12.7 The label.
            QString value = QString::number(roiValue[d][r]);
            if (f == ROI_FUNC_DISTANCE)
                value = QStringLiteral("%1, %2").arg(det.measCount()).arg(roiValue[d][r]);
            QString parameter;
            // The parameter shown is the limit that belongs to the function. A defect ROI shows
            // the station's minimum area while details are hidden, and its own roiPara3, through
            // the last branch, once they are displayed.
            if (f == ROI_FUNC_DEFECT && !s.displayDetail)
                parameter = QString::number(s.minimumArea);
            else if (f == ROI_FUNC_SIMILARITY)
                parameter = QString::number(set->roiPara2[d][r]);
            else if (f == ROI_FUNC_SPOT)
                parameter = QStringLiteral("%1--%2").arg(set->roiPara2[d][r]).arg(set->roiPara3[d][r]);
            else
                parameter = QString::number(set->roiPara3[d][r]);
            const QString label = viewtext::RoiLabel(r, count, parameter, value);
            if (templ && selectedRoi >= 0) {
                selectedLabel = label;
                continue;
            }
            const QPoint corner = firstCorner(*set, d, r);
            p.save();
            p.scale(s.cellScaleX, s.cellScaleY);  // full-screen view pixels
            p.setPen(outline);
            // The corner goes to view pixels and is then divided by the cell scale that the
            // painter multiplies back: 200 at image scale 0.8 and cell scale 0.5 gives 320, which
            // is painted at 160.
            const double x = corner.x() * s.imageScaleX / s.cellScaleX, y = corner.y() * s.imageScaleY / s.cellScaleY;
            // The box is 25 high and starts 26 above the corner, so the text ends just over the
            // shape.
            p.drawText(QRectF(x, y - 26, 400, 25), Qt::AlignLeft | Qt::AlignVCenter, label);
            p.restore();
        }
        p.restore();
    }

    // 13.-17. Status lines, in full-screen view pixels scaled into the cell.
    p.save();
    p.scale(s.cellScaleX, s.cellScaleY);
    {
        // 14. The state of the group.
        QColor colour;
        QString word = stateWord(s.groupState, &colour);
        if (word.isEmpty()) {
            // The cycle phase is consulted only when the group is neither learning nor stopped.
            // The -1 stands for no word and must not reach the table.
            const int id = s.cyclePhase == CYCLE_DETECTING ? 312
                           : s.cyclePhase == CYCLE_DETECTED ? 528
                           : s.cyclePhase == CYCLE_WAITING  ? 529
                                                            : -1;
            word = id < 0 ? QString() : gaLanStr[id][gLan];
        }
        p.setFont(textFont(20, 45, large));
        // While detection is being skipped, this message replaces the state word and its colour.
        if (s.skipDetect) {
            p.setPen(Qt::red);
            p.drawText(5, sized(20, 40), gaLanStr[575][gLan].arg(cam).arg(s.skipCount));
        } else {
            p.setPen(colour);
            p.drawText(5, sized(20, 40), gaLanStr[588][gLan].arg(cam, word));
        }
        // 15. The running trigger delay.
        const QString countdown = viewtext::Countdown(s.delayRemaining);
        if (!countdown.isEmpty()) {
            p.setFont(textFont(14, 45, large));
            p.drawText(sized(270, 525), sized(20, 40), countdown);
        }
        // 16. Counters.
        p.setPen(Qt::green);
        p.setFont(textFont(16, 40, large));
        if (templ) {
            // The index is shown counted from 1. Without a selected ROI the label part is empty.
            p.drawText(sized(320, 850), sized(22, 40),
                       gaLanStr[315][gLan].arg(templateIndex + 1).arg(templateCount[d]).arg(selectedLabel));
        } else {
            p.drawText(sized(320, 750), sized(22, 40), gaLanStr[316][gLan].arg(s.failNum).arg(s.allNum).arg(s.fps));
            if (large && s.showMoldNo && s.groupView != VIEW_REVIEW && activeSet) {
                const int y = 40 + 45;
                p.drawText(177, y, gaLanStr[468][gLan]);
                // The positions are fixed steps, not measured text: with cavities 1 and 3 flagged,
                // the first is drawn at 352, the comma at 412 and the second at 422.
                int x = 352;
                bool first = true;
                for (int i = 1; i <= 8; ++i) {
                    if (activeSet->cavityFlags[1][i - 1] != 2)
                        continue;
                    if (!first) {
                        p.drawText(x, y, QStringLiteral(","));
                        x += 10;
                    }
                    first = false;
                    p.drawText(x, y, gaLanStr[469][gLan].arg(i));
                    x += 60;
                }
            }
        }
        // 17. The time of the template shown.
        if (templ)
            p.drawText(5, sized(43, 85), s.tempTime);
    }
    p.restore();

    // A camera of the station that delivers nothing: said across the view.
    if (s.lost) {
        p.save();
        p.setPen(QPen(Qt::red, 3));
        p.setBrush(Qt::NoBrush);
        // The frame is drawn before the cell scale is set, so it stays 3 view pixels wide. The
        // inset of 1.5 is half the pen, which keeps the whole line inside the view.
        p.drawRect(QRectF(1.5, 1.5, w - 3, h - 3));
        p.scale(s.cellScaleX, s.cellScaleY);
        p.setFont(textFont(20, 45, large));
        // The full-screen rectangle shrinks to exactly this view under the default cell scale, so
        // centring in it centres the text in the cell. The replacement works on a copy and leaves
        // the message table unchanged.
        p.drawText(QRect(0, 0, gShowW, gShowH), Qt::AlignCenter,
                   QString(gaLanStr[39][gLan]).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        p.restore();
    }

    // 19. The shape being drawn, in image pixels on the view shown alone.
    if (pointerMode == POINTER_DRAW) {
        p.save();
        p.setTransform(zoom, true);
        p.scale(s.imageScaleX, s.imageScaleY);
        p.setPen(QPen(Qt::green, 2));
        if (s.drawShape == ROI_SHAPE_POLYGON) {
            QPen pen(Qt::green, 2);
            pen.setCosmetic(true);
            p.setPen(pen);
            const int n = std::clamp(polyCount, 0, RePolygon::kMaxPoints);
            // The outline stays open while it is being drawn: four points give three lines, with
            // no line back to the start. The circle below marks the first point.
            for (int i = 1; i < n; ++i)
                p.drawLine(QPointF(polyPoints[i - 1]) + QPointF(0.5, 0.5), QPointF(polyPoints[i]) + QPointF(0.5, 0.5));
            if (n > 0)
                screenCircle(p, polyPoints[0].x(), polyPoints[0].y(), 4.5, QPen(Qt::cyan, 2));
        } else if (s.drawShape == ROI_SHAPE_CIRCLE) {
            // Circle and rectangle are drawn with the painter's plain 2-wide pen, which is not
            // cosmetic, unless their own Draw sets another.
            drawCircle.Draw(p);
        } else if (s.drawShape == ROI_SHAPE_RECT) {
            drawRect.Draw(p);
        }
        p.restore();
    }
}
