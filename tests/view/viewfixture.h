#pragma once
// A camera view without the main window: the image and screen geometry of a small station, a
// parameter record, views of camera slots, ROIs put straight into a view's sets, and paints of a
// view into a picture under a chosen scene.
#include "camera/cameraid.h"
#include "core/cammersingleton.h"
#include "core/factorydb.h"
#include "core/globals.h"
#include "core/messagetable.h"
#include "core/mojuwizard.h"
#include "core/wizardpara.h"
#include "support/imagegeometry.h"
#include "view/cammerwidget.h"
#include "view/viewrender.h"
#include "widgets/warnbox.h"

#include <QImage>
#include <QPainter>
#include <QSqlDatabase>

#include <gtest/gtest.h>

#include <memory>

class ViewTest : public ::testing::Test {
protected:
    // A station of w x h pixel cameras (grey or colour) with `templates` template slots and
    // `detections` detections, on a screen of screenW x screenH, without cameras.
    void SetUpStation(int w, int h, bool colour = false, int templates = 3, int detections = 2, int screenW = 1024,
                      int screenH = 768)
    {
        gImageW = w;
        gImageH = h;
        gImageLen = w * h;
        gisColor = colour ? 1 : 0;
        gColorLen = colour ? 4 * gImageLen : gImageLen;
        gTempNum = templates;
        gDNum = detections;
        gShowW = screenW;
        gShowH = screenH;
        gShowAW = float(screenW) / float(w);
        gShowAH = float(screenH) / float(h);
        gCameraID = MAKER_NONE;
        numCamera = 1;
        gLan = LANG_EN;
        gSource = SOURCE_NONE;
        record = std::make_unique<WizardPara>();
        for (int& e : record->detectEnable)
            e = 0;
        record->motionCorrect = MOTION_CORRECT_OFF;
        gpWPara = record.get();
        if (!gpWarnBox)
            gpWarnBox = new WarnBox;
        // The views load their ROI sets from an empty factory PARAM.db.
        if (!QSqlDatabase::contains(QStringLiteral("dbIn"))) {
            ASSERT_TRUE(factorydb::MakeParamDb(QStringLiteral("PARAM_view.db")));
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("dbIn"));
            db.setDatabaseName(QStringLiteral("PARAM_view.db"));
            ASSERT_TRUE(db.open());
        }
    }
    void SetUp() override { SetUpStation(160, 120); }
    void TearDown() override
    {
        views.clear();
        gpWPara = nullptr;
        gSource = SOURCE_NONE;
        gpRecordShown = nullptr;
    }

    // The view of a slot, shown at the size of the screen (the camera shown alone).
    CammerWidget& View(int slot = 0)
    {
        views.push_back(std::make_unique<CammerWidget>(nullptr, slot));
        views.back()->resize(gShowW, gShowH);
        return *views.back();
    }

    // The scene of a view shown alone over the whole screen, on the live view of a running group.
    static ViewScene Scene(const CammerWidget& v)
    {
        ViewScene s = StationScene(v);  // no main window: the scales follow the view's size
        s.shownAlone = true;
        s.groupView = VIEW_LIVE;
        s.groupState = DETECT_RUNNING;
        s.cyclePhase = CYCLE_WAITING;
        return s;
    }

    // The view painted under `s` into a picture first filled with `background`.
    static QImage Paint(CammerWidget& v, const ViewScene& s, QColor background = QColor(255, 0, 255))
    {
        QImage img(v.size(), QImage::Format_RGB32);
        img.fill(background);
        QPainter p(&img);
        v.Render(p, s);
        p.end();
        return img;
    }
    // Where image pixel (x, y) lands in the picture of a view shown alone without zoom: its centre.
    static QPoint At(const CammerWidget& v, int x, int y)
    {
        return QPoint(int((x + 0.5) * v.width() / gImageW), int((y + 0.5) * v.height() / gImageH));
    }

    // ROIs put straight into a set, with their masks (masks: the view's activeMask or editMask).
    static void Rect(CammerSingleton& set, cv::Mat (*masks)[50], int d, int r, int func, int x1, int y1, int x2,
                     int y2, int p1 = 3, int p2 = 25, int p3 = 100)
    {
        set.roiShape[d][r] = ROI_SHAPE_RECT;
        set.roiRect[d][r] = ClustomRect(x1, y1, x2, y2);
        set.roiRect[d][r].setImageRect();
        Finish(set, masks, d, r, func, p1, p2, p3);
    }
    static void Ring(CammerSingleton& set, cv::Mat (*masks)[50], int d, int r, int func, int cx, int cy, int r1,
                     int r2, int p1 = 3, int p2 = 25, int p3 = 100)
    {
        set.roiShape[d][r] = ROI_SHAPE_CIRCLE;
        set.roiCircle[d][r] = Circle(cx, cy, r1, r2);
        set.roiCircle[d][r].UpdateRect();
        set.roiCircle[d][r].setImageRect();
        Finish(set, masks, d, r, func, p1, p2, p3);
    }
    static void Polygon(CammerSingleton& set, cv::Mat (*masks)[50], int d, int r, int func,
                        std::initializer_list<QPoint> pts, int p1 = 3, int p2 = 25, int p3 = 100)
    {
        set.roiShape[d][r] = ROI_SHAPE_POLYGON;
        set.roiPolygon[d][r] = RePolygon(int(pts.size()), pts.begin());
        set.roiPolygon[d][r].setImageRect();
        Finish(set, masks, d, r, func, p1, p2, p3);
    }
    static void Finish(CammerSingleton& set, cv::Mat (*masks)[50], int d, int r, int func, int p1, int p2, int p3)
    {
        set.roiFunc[d][r] = func;
        set.roiPara1[d][r] = p1;
        set.roiPara2[d][r] = p2;
        set.roiPara3[d][r] = p3;
        if (masks)
            masks[d][r] = set.RoiMask(d, r);
        set.roiCount[d] = std::max(set.roiCount[d], r + 1);
    }

    std::unique_ptr<WizardPara> record;
    std::vector<std::unique_ptr<CammerWidget>> views;
};
