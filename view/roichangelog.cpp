/*
 * Compares the ROI set in use with the edited one and turns the differences into texts from the
 * message table. ChangeLog walks the detections and pairs the ROIs by index: an index found in
 * both sets goes to kept, one beyond the old count to added, one beyond the new count to deleted.
 * Each text that is not empty gets a head with camera and detection in front. Because the pairing
 * is by index, deleting the first of three ROIs compares the two left with their former neighbours
 * and reports index 2 as deleted.
 */
#include "view/roichangelog.h"

#include "core/cammersingleton.h"
#include "core/messagetable.h"
#include "core/wizardpara.h"
#include "view/roiparams.h"
#include "view/viewrender.h"

#include <algorithm>
#include <cstring>

namespace roichangelog {

namespace {

QString num(int v) { return QString::number(v); }

// Any shape other than rectangle or circle gets the polygon word.
QString shapeWord(int shape)
{
    switch (shape) {
    case ROI_SHAPE_RECT: return MessageText(74);
    case ROI_SHAPE_CIRCLE: return MessageText(75);
    default: return MessageText(76);
    }
}

// The short function name of deleted ROIs and of a changed function's old value.
QString shortName(int func)
{
    switch (func) {
    case ROI_FUNC_IGNORE: return MessageText(17);
    case ROI_FUNC_POSITION: return MessageText(21);
    case ROI_FUNC_SPOT: return MessageText(15);
    default: return MessageText(25);
    }
}

// A spot ROI keeps both of its bounds in parameter 1; SpotBound takes out the lower one with false
// and the upper one with true.
int spotMin(int para1) { return roiparams::SpotBound(para1, false); }
int spotMax(int para1) { return roiparams::SpotBound(para1, true); }

// One "from %1 to %2" text, empty when the value did not change.
QString change(int message, int from, int to) { return from == to ? QString() : MessageText(message).arg(num(from), num(to)); }

template <class T>
bool sameBytes(const T& a, const T& b)
{
    // Compares the raw memory of the objects, so T has to hold its data inline: a pointer member
    // would be compared by address, not by content.
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

bool samePosition(const CammerSingleton& o, const CammerSingleton& n, int d, int r)
{
    // The new set's shape chooses the geometry array that is read on both sides.
    switch (n.roiShape[d][r]) {
    case ROI_SHAPE_RECT: return sameBytes(o.roiRect[d][r], n.roiRect[d][r]);
    case ROI_SHAPE_CIRCLE: return sameBytes(o.roiCircle[d][r], n.roiCircle[d][r]);
    default: return sameBytes(o.roiPolygon[d][r], n.roiPolygon[d][r]);
    }
}

QString added(const CammerSingleton& n, int d, int r)
{
    const int p1 = n.roiPara1[d][r], p2 = n.roiPara2[d][r], p3 = n.roiPara3[d][r];
    QString what;
    // The argument order follows the placeholders of each message, so parameter 2 comes before
    // parameter 1 in three of these texts.
    switch (n.roiFunc[d][r]) {
    case ROI_FUNC_IGNORE: what = MessageText(17); break;
    case ROI_FUNC_POSITION: what = MessageText(79).arg(num(p2), num(p3), num(p1)); break;
    case ROI_FUNC_SPOT: what = MessageText(77).arg(num(spotMin(p1)), num(spotMax(p1)), num(p2), num(p3)); break;
    default: what = MessageText(78).arg(num(p2), num(p1), num(p3)); break;
    }
    return MessageText(80).arg(shapeWord(n.roiShape[d][r]), num(r + 1), what);
}

QString deleted(const CammerSingleton& o, int d, int r)
{
    // Reads the old set alone, since slot r lies beyond the new count.
    return MessageText(81).arg(shapeWord(o.roiShape[d][r]), num(r + 1), shortName(o.roiFunc[d][r]));
}

// The record of a kept ROI, empty when nothing worth recording changed.
QString kept(const CammerSingleton& o, const CammerSingleton& n, int d, int r)
{
    const QString moved = samePosition(o, n, d, r) ? QString() : MessageText(98);
    const int of = o.roiFunc[d][r], nf = n.roiFunc[d][r];
    const QString function = of == nf ? MessageText(84) : MessageText(82) + shortName(of) + MessageText(83);
    const int o1 = o.roiPara1[d][r], o2 = o.roiPara2[d][r], o3 = o.roiPara3[d][r];
    const int n1 = n.roiPara1[d][r], n2 = n.roiPara2[d][r], n3 = n.roiPara3[d][r];
    QString params;
    bool paramChanged = false;
    // The new function decides which labels are used, and the old values are read the same way.
    switch (nf) {
    case ROI_FUNC_IGNORE: params = MessageText(17); break;
    case ROI_FUNC_POSITION: {
        // With parameter 2 going from 5 to 8 and the others equal, a holds a text and b and c are
        // empty, so paramChanged becomes true and message 93 shows just the one change.
        const QString a = change(92, o2, n2), b = change(90, o3, n3), c = change(91, o1, n1);
        paramChanged = !(a + b + c).isEmpty();
        params = MessageText(93).arg(a, b, c);
        break;
    }
    case ROI_FUNC_SPOT: {
        // The two bounds are compared apart, so a new lower bound does not mention the upper one.
        const QString a = change(85, spotMin(o1), spotMin(n1)), b = change(86, spotMax(o1), spotMax(n1));
        const QString c = change(87, o2, n2), e = change(88, o3, n3);
        paramChanged = !(a + b + c + e).isEmpty();
        params = MessageText(89).arg(a, b, c, e);
        break;
    }
    default: {
        const QString a = change(94, o2, n2), b = change(95, o3, n3), c = change(96, o1, n1);
        paramChanged = !(a + b + c).isEmpty();
        params = MessageText(97).arg(a, b, c);
        break;
    }
    }
    if (!paramChanged && moved.isEmpty())
        return QString();
    return MessageText(99).arg(shapeWord(n.roiShape[d][r]), num(r + 1), function, params, moved);
}

}  // namespace

QString DetectName(int sysFun, int d)
{
    if (sysFun < SYSFUN_STANDARD || sysFun > SYSFUN_MULTI_DET)
        return num(d + 1);
    return viewtext::DetectionName(sysFun, d);
}

CameraLog ChangeLog(const CammerSingleton& o, const CammerSingleton& n, int camera, int detections, int sysFun)
{
    CameraLog log;
    // A negative number of detections becomes 0 and gives an empty log.
    for (int d = 0; d < std::clamp(detections, 0, int(ROI_DETECTS)); ++d) {
        const QString head = MessageText(73).arg(num(camera + 1), DetectName(sysFun, d));
        const int oc = std::clamp(o.roiCount[d], 0, int(ROI_MAX));
        const int nc = std::clamp(n.roiCount[d], 0, int(ROI_MAX));
        // With 2 old and 4 new ROIs, indexes 0 and 1 are kept and 2 and 3 are added.
        for (int r = 0; r < std::max(oc, nc); ++r) {
            QString text;
            if (r < oc && r < nc) {
                text = kept(o, n, d, r);
                // Set even when the text is empty: a position ROI that stayed unchanged counts
                // too, as does one that had the function just before or just after the edit.
                if (o.roiFunc[d][r] == ROI_FUNC_POSITION || n.roiFunc[d][r] == ROI_FUNC_POSITION)
                    log.position = true;
            } else if (r >= oc) {
                text = added(n, d, r);
                if (n.roiFunc[d][r] == ROI_FUNC_POSITION)
                    log.position = true;
            } else {
                text = deleted(o, d, r);
                if (o.roiFunc[d][r] == ROI_FUNC_POSITION)
                    log.position = true;
            }
            if (!text.isEmpty())
                log.records << head + text;
        }
    }
    return log;
}

}  // namespace roichangelog
