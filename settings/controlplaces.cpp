// Where the controls of the settings screen stand, on the small screen (the screen 700 x 500) and
// on a larger one (1800 x 950).
#include "settings/controltable.h"

#include "settings/wizardparawidget.h"

namespace settings {

PageGeometry Geometry(bool small, bool multiDet)
{
    PageGeometry g;
    if (small) {
        g.width = 700;
        g.height = 500;
        g.titleBar = 30;
        g.groupFont = 18;
        g.pageFont = 20;
        g.versionFont = 20;
        g.groupBox = QSize(200, 30);
        g.rightX = 380;
        g.delayTop = 63;
        g.delayPitch = 35;
        g.labelTop = 210;
        g.labelPitch = 35;
        g.labelFont = 14;
        g.rowHeight = 28;
    } else {
        g.width = 1800;
        g.height = 950;
        g.titleBar = 50;
        g.groupFont = 30;
        g.pageFont = 30;
        g.versionFont = 32;
        g.groupBox = QSize(300, 50);
        g.rightX = 930;
        g.delayTop = 105;
        g.delayPitch = multiDet ? 53 : 60;
        g.labelTop = multiDet ? 380 : 420;
        g.labelPitch = multiDet ? 47 : 60;
        g.labelFont = 28;
        g.rowHeight = multiDet ? 44 : 50;
    }
    return g;
}

namespace {

struct Column {
    int top, pitch;
};

// The left column of each page: first row and row pitch.
Column LeftColumn(int page, bool small, bool multiDet)
{
    const PageGeometry g = Geometry(small, multiDet);
    switch (page) {
    case PAGE_SYSTEM: return {g.delayTop, g.delayPitch};
    case PAGE_CAMERA: return small ? Column{75, 35} : Column{125, 60};
    case PAGE_IO: return small ? Column{38, 28} : Column{60, multiDet ? 53 : 60};
    case PAGE_ADVANCED: return small ? Column{145, 33} : Column{250, 57};
    default: return {g.delayTop, g.delayPitch};
    }
}

// The right column of each page: first row and row pitch.
Column RightColumn(int page, bool small)
{
    switch (page) {
    case PAGE_SYSTEM: return small ? Column{105, 35} : Column{125, 60};
    case PAGE_CAMERA: return small ? Column{72, 22} : Column{125, 42};
    case PAGE_IO: return small ? Column{35, 31} : Column{60, 60};
    case PAGE_ADVANCED: return small ? Column{106, 20} : Column{195, 38};
    default: return small ? Column{35, 30} : Column{60, 60};
    }
}

// The right column's end on each page (the system page's buttons stand at its right on a larger
// screen).
int RightEnd(int page, bool small) { return !small && page == PAGE_SYSTEM ? 1630 : (small ? 690 : 1780); }

}  // namespace

QRect PlaceOf(const ControlRow& row, bool small, bool multiDet)
{
    const PageGeometry g = Geometry(small, multiDet);
    switch (row.area) {
    case Area::Fixed: return small ? row.smallRect : row.largeRect;
    case Area::Left: {
        const Column c = LeftColumn(row.page, small, multiDet);
        const int h = row.kind == Kind::NumberBox ? (small ? 28 : 50) : qMin(c.pitch - 2, g.rowHeight);
        return QRect(g.leftX, c.top + c.pitch * row.slot, g.width / 2 - g.leftX, h);
    }
    case Area::BelowDelays: {
        // Below the four delays; in the multiple-detection function the screen moves them below
        // as many delays as there are detections (WizardParaWidget::ResetEBoxTrigDelayPos).
        const int count = 4;
        const int redetect = small ? 35 * count + 98 : g.delayPitch * count + 155;
        const int y = row.slot == 0 ? redetect
                                    : (small ? redetect + 70 : redetect + 60 + g.delayPitch) + (row.slot - 1) * (small ? 35 : 60);
        return QRect(g.leftX, y, g.width / 2 - g.leftX, small ? 28 : 50);
    }
    case Area::Right: {
        const Column c = RightColumn(row.page, small);
        const int end = RightEnd(row.page, small);
        const int h = qMin(c.pitch - 2, g.rowHeight);
        const int y = c.top + c.pitch * row.slot;
        const int whole = end - g.rightX;
        if (row.half == 0)
            return QRect(g.rightX, y, whole, h);
        // The first half is the wider one: the longer texts stand there.
        const int first = whole * 3 / 5;
        return row.half == 1 ? QRect(g.rightX, y, first - 5, h) : QRect(g.rightX + first + 5, y, whole - first - 5, h);
    }
    case Area::Beside: {
        const int h = small ? 28 : g.rowHeight;
        return QRect(small ? 200 : 420, g.labelTop + g.labelPitch * row.slot, small ? 140 : 300, h);
    }
    case Area::ActionRow:
        return small ? QRect(30 + 82 * row.slot, 412, 78, 38) : QRect(30 + 220 * row.slot, 770, 210, 65);
    case Area::Bottom:
        return small ? QRect(10 + 115 * row.slot, 455, 110, 40) : QRect(45 + 300 * row.slot, 845, 210, 90);
    }
    return QRect();
}

}  // namespace settings
