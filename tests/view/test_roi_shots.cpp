// Pictures of the ROI editor for a person to review (CLEARMOULD_SHOTS): a selected rectangle with
// its handles and parameter panel, a polygon being drawn, and the parameter panel of each of the ten
// functions (with its single-region preview where the function has one); at 1024 x 768 and
// 1920 x 1080, in English and Chinese.
#include "tests/view/viewfixture.h"

#include "engine/cammerrecongnize.h"
#include "tests/engine/scenegen.h"
#include "tests/testsupport.h"
#include "widgets/colorbutton.h"
#include "widgets/slider.h"

#include <QDir>

#include <cstring>

namespace {

class RoiShots : public ViewTest {
protected:
    // The view painted as the screen shows it: the picture with its ROIs, and over it the editor's
    // controls that are up, each as it paints itself.
    static QImage Screen(CammerWidget& v, const ViewScene& s)
    {
        QImage img = Paint(v, s, Qt::black);
        QPainter p(&img);
        for (QWidget* c : v.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (!c->isHidden())
                c->render(&p, c->pos(), QRegion(), QWidget::DrawChildren);
        return img;
    }
};

}  // namespace

TEST_F(RoiShots, TheEditorAndItsParameterPanelAtBothScreensInBothLanguages)
{
    const QString dir = qEnvironmentVariable("CLEARMOULD_SHOTS");
    if (dir.isEmpty())
        GTEST_SKIP() << "CLEARMOULD_SHOTS is not set";
    QDir().mkpath(dir);
    // The screen pictures the controls are drawn with.
    ASSERT_TRUE(testsupport::makeProgramDir());
    LoadScreenPixmaps();

    const int W = 1280, H = 960;
    const scenegen::Mould mould = scenegen::MakeMould(W, H, 7);
    scenegen::Shot shot;
    shot.noise = 2.0;
    shot.seed = 21;
    const cv::Mat templ = scenegen::Render(mould, shot);

    for (const QSize screen : {QSize(1024, 768), QSize(1920, 1080)}) {
        for (int lang : {LANG_EN, LANG_ZH_CN}) {
            SetUpStation(W, H, false, 3, 2, screen.width(), screen.height());
            gLan = lang;  // the controls take their texts when the view is made
            record->displayDetail = 1;
            record->minSpot = 2;
            record->minimumSize = 3;
            record->minimumArea = 40;
            // Every function offered, so the function button is up.
            for (int WizardPara::*f : {&WizardPara::defectDetect, &WizardPara::spotDetect, &WizardPara::ignoreArea,
                                        &WizardPara::manualEdit, &WizardPara::blackArea, &WizardPara::whiteArea,
                                        &WizardPara::similarity, &WizardPara::whiteNumber,
                                        &WizardPara::directionRecog, &WizardPara::distMeasure})
                (*record).*f = 1;
            record->prodPulseNoAlarm = 1;
            CammerWidget& v = View(0);
            v.resize(screen);
            v.show();  // the controls are laid out as on the screen
            std::memcpy(v.templateImage[0][0], templ.data, size_t(gImageLen));
            v.ShowPicture(v.templateImage[0][0]);
            gSource = SOURCE_TEMPLATE;
            CammerSingleton& set = *v.editSet;
            Rect(set, v.editMask, 0, 0, ROI_FUNC_DEFECT, 180, 160, 640, 470, 3, 25, 40);
            Ring(set, v.editMask, 0, 1, ROI_FUNC_WHITE_AREA, 930, 330, 130, 40, 3, 200, 150);
            Polygon(set, v.editMask, 0, 2, ROI_FUNC_DEFECT, {{420, 600}, {760, 560}, {820, 800}, {520, 880}, {380, 760}},
                    3, 25, 40);

            ViewScene s = Scene(v);
            s.source = SOURCE_TEMPLATE;
            s.groupView = VIEW_REVIEW;
            s.tempTime = QStringLiteral("2024-05-06 10:11:12");
            const QString tail = QStringLiteral("%1-%2.png").arg(screen.width() > 1024 ? "large" : "small",
                                                                 lang == LANG_EN ? "en" : "zh");
            auto save = [&](const QString& state, const ViewScene& scene) {
                const QString name = QStringLiteral("roi-%1-%2").arg(state, tail);
                EXPECT_TRUE(Screen(v, scene).save(QDir(dir).filePath(name))) << name.toStdString();
            };
            auto select = [&](int r) {
                v.DeselectROI();
                set.roiRect[0][r].SetSelected(set.roiShape[0][r] == ROI_SHAPE_RECT);
                set.roiCircle[0][r].SetSelected(set.roiShape[0][r] == ROI_SHAPE_CIRCLE);
                set.roiPolygon[0][r].SetSelected(set.roiShape[0][r] == ROI_SHAPE_POLYGON);
                v.selectedRoi = r;
                v.editPart = 0;
                v.ShowHideROIPara();
            };

            // A selected rectangle with its handles and panel.
            select(0);
            save("selected-rectangle", s);

            // A polygon being drawn: four points placed, the first one ringed.
            v.DeselectROI();
            v.ShowHideROIPara();
            v.EditDetect() = 0;
            v.DrawShape() = ROI_SHAPE_POLYGON;
            v.pointerMode = POINTER_DRAW;
            v.polyEditing = true;
            const QPoint drawn[] = {{760, 120}, {1100, 150}, {1180, 420}, {900, 520}};
            std::copy(std::begin(drawn), std::end(drawn), v.polyPoints);
            v.polyCount = 4;
            ViewScene drawing = s;
            drawing.drawShape = ROI_SHAPE_POLYGON;
            save("polygon-drawing", drawing);
            v.DeselectROI();

            // The panel of each function on the ring, previewed where the function has a preview.
            for (int f = 0; f < 10; ++f) {
                SCOPED_TRACE(f);
                set.roiFunc[0][1] = (f + 9) % 10;
                select(1);
                v.funcButton->click();  // the function button takes it to f with f's parameters
                ASSERT_EQ(set.roiFunc[0][1], f);
                v.sensitivitySlider->setValue(v.sensitivitySlider->value() + 1);  // a change, previewed
                save(QStringLiteral("panel-%1").arg(f), s);
            }
        }
    }
}
