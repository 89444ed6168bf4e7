// Pictures for a person to review (CLEARMOULD_SHOTS): the ROI screen's template source of a camera
// after the automatic region, over the product template of a mould scene, at 1024 x 768 and
// 1920 x 1080, in Chinese and English.
#include "engine/autoregion.h"
#include "tests/engine/scenegen.h"
#include "tests/view/viewfixture.h"

#include <QDir>

#include <cstring>

namespace {

class AutoRegionShots : public ViewTest {};

TEST_F(AutoRegionShots, GeneratedRegionOnTheTemplate)
{
    const QString dir = qEnvironmentVariable("CLEARMOULD_SHOTS");
    // Ordinary runs leave the variable unset and so write no files.
    if (dir.isEmpty())
        GTEST_SKIP() << "CLEARMOULD_SHOTS is not set";
    // The result is not checked here; a folder that cannot be made shows up as a failed save
    // below.
    QDir().mkpath(dir);
    const int W = 1280, H = 960;
    const scenegen::RegionScene scene = scenegen::MakeRegionScene(W, H, 3, 2.0);
    for (const QSize screen : {QSize(1024, 768), QSize(1920, 1080)}) {
        SetUpStation(W, H, false, 1, 2, screen.width(), screen.height());
        record->minimumSize = 3;
        record->minimumArea = 40;
        CammerWidget& v = View(0);
        v.resize(screen);
        // Raw copy of gImageLen bytes, so the scene must have the station's frame size, W x H, at
        // one byte per pixel.
        std::memcpy(v.templateImage[0][0], scene.product.data, size_t(gImageLen));
        std::memcpy(v.templateImage[1][0], scene.mould.data, size_t(gImageLen));
        v.templateValid[0][0] = v.templateValid[1][0] = 1;
        // The polygon goes into detection 0, though the templates of detections 0 and 1 are what
        // is compared.
        ASSERT_EQ(autoregion::Generate(v, *v.editSet, v.editMask, 0, *record), autoregion::ADDED);
        v.templateIndex = 0;
        v.ShowPicture(v.templateImage[0][0]);
        v.selectedRoi = -1;
        for (int lang : {LANG_ZH_CN, LANG_EN}) {
            gLan = lang;
            ViewScene s = Scene(v);
            s.source = SOURCE_TEMPLATE;
            s.groupView = VIEW_REVIEW;
            // Must be the detection given to Generate, or the new polygon is not the one being
            // edited.
            s.editDetect = 0;
            s.tempTime = QStringLiteral("2024-05-06 10:11:12");
            // Width 1024 gives "small" and 1920 "large"; with two languages that makes four files,
            // overwritten on a rerun.
            const QString name = QStringLiteral("autoregion-template-%1-%2.png")
                                     .arg(screen.width() > 1024 ? "large" : "small", lang == LANG_EN ? "en" : "zh");
            EXPECT_TRUE(Paint(v, s, Qt::black).save(QDir(dir).filePath(name))) << name.toStdString();
        }
        // v dangles from here on; the next size takes its own view.
        views.clear();
    }
}

}  // namespace
