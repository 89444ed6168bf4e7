// Template and ignore-point pictures of a camera view: written as 8-bit palette or 32-bit BMPs and
// read back bit for bit, the reference pattern for a missing template 0, pictures of another size
// or depth taken as absent, and the view's own re-sample and ignore-point saves.
#include "tests/view/viewfixture.h"

#include "tests/testsupport.h"
#include "view/templatefiles.h"

#include <QDir>
#include <QFile>
#include <QtEndian>

#include <cstring>
#include <random>

namespace {

struct Pictures : CammerData {};

void fillRandom(unsigned char* p, size_t n, unsigned seed, bool opaque32 = false)
{
    std::mt19937 rng(seed);
    for (size_t i = 0; i < n; ++i)
        p[i] = static_cast<unsigned char>(rng());
    if (opaque32)
        for (size_t i = 3; i < n; i += 4)
            p[i] = 0xFF;  // RGB32 pixels are opaque
}

// Bits per pixel and colour count of a BMP file's header.
std::pair<int, int> bmpDepth(const QString& path)
{
    const QByteArray b = testsupport::readFile(path);
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M')
        return {0, 0};
    return {qFromLittleEndian<quint16>(b.constData() + 28), int(qFromLittleEndian<quint32>(b.constData() + 46))};
}

class PictureFiles : public ViewTest {
protected:
    void SetUp() override { SetUpStation(157, 61); }  // odd width: rows of the files are padded
};

}  // namespace

TEST_F(PictureFiles, TemplatesAndIgnorePointsRoundTripBitForBit)
{
    for (bool colour : {false, true}) {
        SCOPED_TRACE(colour ? "colour" : "grey");
        SetUpStation(157, 61, colour);
        const QString dir = QStringLiteral("roundtrip%1").arg(colour);
        Pictures out;
        out.AllocateInspectionBuffers(2);
        for (int k = 0; k < 3; ++k)
            fillRandom(out.templateImage[1][k], size_t(gColorLen), 10 + k, colour);
        fillRandom(out.ignoreMap[1], size_t(gImageLen), 99);
        for (int k = 0; k < 3; ++k)
            ASSERT_TRUE(templatefiles::SaveTemplate(out, 2, 1, k, dir));
        ASSERT_TRUE(templatefiles::SaveIgnorePoint(out, 2, 1, dir));

        // Camera 3, detection 2: folder cammer32; 8-bit with the 256 greys, or 32-bit.
        EXPECT_TRUE(QFile::exists(dir + "/cammer32/template2.bmp"));
        EXPECT_EQ(bmpDepth(dir + "/cammer32/template0.bmp"), colour ? std::make_pair(32, 0) : std::make_pair(8, 256));
        EXPECT_EQ(bmpDepth(dir + "/cammer32/ignorepoint.bmp"), std::make_pair(8, 256));
        const QImage grey(dir + "/cammer32/ignorepoint.bmp");
        ASSERT_EQ(grey.colorCount(), 256);
        EXPECT_EQ(grey.color(0), 0xFF000000u);
        EXPECT_EQ(grey.color(200), qRgb(200, 200, 200));

        Pictures in;
        in.AllocateInspectionBuffers(2);
        templatefiles::LoadTemplates(in, 2, 1, dir);
        templatefiles::LoadIgnorePoint(in, 2, 2, dir);
        EXPECT_EQ(in.templateCount[1], 3);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(in.templateValid[1][k], 1) << k;
            EXPECT_EQ(std::memcmp(in.templateImage[1][k], out.templateImage[1][k], size_t(gColorLen)), 0) << k;
        }
        EXPECT_EQ(std::memcmp(in.ignoreMap[1], out.ignoreMap[1], size_t(gImageLen)), 0);
    }
}

TEST_F(PictureFiles, MissingReferenceBecomesTheCentreHalfPatternAndOtherSlotsStayEmpty)
{
    SetUpStation(160, 120, false, 3);
    Pictures data;
    data.AllocateInspectionBuffers(2);
    std::memset(data.ignoreMap[0], 255, size_t(gImageLen));  // a map of an earlier load
    templatefiles::LoadTemplates(data, 0, 0, QStringLiteral("nothing-here"));
    templatefiles::LoadIgnorePoint(data, 0, 2, QStringLiteral("nothing-here"));

    EXPECT_EQ(data.templateCount[0], 1);
    EXPECT_EQ(data.templateValid[0][0], 1);
    const unsigned char* ref = data.templateImage[0][0];
    // Quarters 40 and 30: 255 from 40 to 120 across and from 30 to 90 down, bounds included.
    const struct {
        int x, y, value;
    } probes[] = {{40, 30, 255}, {120, 90, 255}, {80, 60, 255}, {39, 60, 0}, {121, 60, 0}, {80, 29, 0}, {80, 91, 0}, {0, 0, 0}};
    for (const auto& p : probes)
        EXPECT_EQ(ref[p.y * gImageW + p.x], p.value) << p.x << "," << p.y;
    for (int k = 1; k < 3; ++k) {
        EXPECT_EQ(data.templateValid[0][k], 0);
        const unsigned char* b = data.templateImage[0][k];
        EXPECT_TRUE(std::all_of(b, b + gColorLen, [](unsigned char v) { return v == 0; })) << k;
    }
    const unsigned char* map = data.ignoreMap[0];
    EXPECT_TRUE(std::all_of(map, map + gImageLen, [](unsigned char v) { return v == 0; }));
    // Only the detections in use have buffers.
    EXPECT_EQ(data.templateImage[2][0], nullptr);
    EXPECT_EQ(data.ignoreMap[2], nullptr);
}

TEST_F(PictureFiles, PicturesOfAnotherDepthOrSizeAreAbsent)
{
    struct Case {
        const char* what;
        bool colour;
        QImage::Format format;
        int w, h;
        bool ignoreTaken;  // ignore maps are 8-bit on every station
    } cases[] = {
        {"24-bit picture on a grey station", false, QImage::Format_RGB888, 157, 61, false},
        {"32-bit picture on a grey station", false, QImage::Format_RGB32, 157, 61, false},
        {"8-bit picture on a colour station", true, QImage::Format_Grayscale8, 157, 61, true},
        {"grey picture one pixel too wide", false, QImage::Format_Grayscale8, 158, 61, false},
        {"colour picture one row short", true, QImage::Format_RGB32, 157, 60, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUpStation(157, 61, c.colour, 2);
        const QString dir = QStringLiteral("bad%1").arg(n++);
        QDir().mkpath(dir + "/cammer11");
        QImage picture(c.w, c.h, c.format);
        picture.fill(Qt::white);
        for (const char* name : {"template0.bmp", "template1.bmp", "ignorepoint.bmp"})
            ASSERT_TRUE(picture.save(dir + "/cammer11/" + name));
        Pictures data;
        data.AllocateInspectionBuffers(1);
        templatefiles::LoadTemplates(data, 0, 0, dir);
        templatefiles::LoadIgnorePoint(data, 0, 1, dir);
        // Slot 1 absent; slot 0 replaced by the pattern; the ignore map only from an 8-bit picture.
        EXPECT_EQ(data.templateValid[0][1], 0);
        EXPECT_EQ(data.templateCount[0], 1);
        EXPECT_EQ(data.templateImage[0][0][0], 0);
        EXPECT_EQ(data.templateImage[0][0][30 * gImageW + 78], 255);
        const unsigned char* map = data.ignoreMap[0];
        const unsigned char expected = c.ignoreTaken ? 255 : 0;
        EXPECT_TRUE(std::all_of(map, map + gImageLen, [&](unsigned char v) { return v == expected; }));
    }
}

TEST_F(PictureFiles, OnlyTheSlotsOfTheTemplateCountAreRead)
{
    SetUpStation(157, 61, false, 3);
    Pictures out;
    out.AllocateInspectionBuffers(1);
    for (int k = 0; k < 3; ++k) {
        fillRandom(out.templateImage[0][k], size_t(gColorLen), 5 + k);
        ASSERT_TRUE(templatefiles::SaveTemplate(out, 0, 0, k, QStringLiteral("count")));
    }
    SetUpStation(157, 61, false, 1);
    Pictures in;
    in.AllocateInspectionBuffers(1);
    templatefiles::LoadTemplates(in, 0, 0, QStringLiteral("count"));
    EXPECT_EQ(in.templateCount[0], 1);
    EXPECT_EQ(in.templateImage[0][1], nullptr);
    EXPECT_EQ(std::memcmp(in.templateImage[0][0], out.templateImage[0][0], size_t(gColorLen)), 0);
}

TEST_F(PictureFiles, AFolderThatCannotBeMadeFailsTheSaveAndKeepsTheOldFile)
{
    Pictures data;
    data.AllocateInspectionBuffers(1);
    ASSERT_TRUE(testsupport::writeFile(QStringLiteral("blocked/cammer11"), "a file where the folder belongs"));
    EXPECT_FALSE(templatefiles::SaveTemplate(data, 0, 0, 0, QStringLiteral("blocked")));
    EXPECT_FALSE(templatefiles::SaveIgnorePoint(data, 0, 0, QStringLiteral("blocked")));
    EXPECT_EQ(testsupport::readFile(QStringLiteral("blocked/cammer11")), QByteArray("a file where the folder belongs"));
}

TEST_F(PictureFiles, TheViewLoadsItsPicturesAndSavesReSamplesAndIgnorePoints)
{
    // Camera 2 (slot 1), detection 1 keeps its pictures in ./cammer21.
    SetUpStation(157, 61, false, 2);
    Pictures earlier;
    earlier.AllocateInspectionBuffers(1);
    fillRandom(earlier.templateImage[0][1], size_t(gColorLen), 3);
    fillRandom(earlier.ignoreMap[0], size_t(gImageLen), 4);
    ASSERT_TRUE(templatefiles::SaveTemplate(earlier, 1, 0, 1, QStringLiteral(".")));
    ASSERT_TRUE(templatefiles::SaveIgnorePoint(earlier, 1, 0, QStringLiteral(".")));
    ASSERT_TRUE(QFile::exists(QStringLiteral("cammer21/template1.bmp")));

    CammerWidget& v = View(1);
    v.BuildComplete();  // a slot without its camera, completed as the main window does below the count
    EXPECT_EQ(v.templateCount[0], 2);  // the pattern in slot 0 and the stored slot 1
    EXPECT_EQ(std::memcmp(v.templateImage[0][1], earlier.templateImage[0][1], size_t(gColorLen)), 0);
    EXPECT_EQ(std::memcmp(v.ignoreMap[0], earlier.ignoreMap[0], size_t(gImageLen)), 0);

    // Re-sample: the work image becomes template 0 in memory and on disk, and is shown.
    fillRandom(v.workImage, size_t(gColorLen), 7);
    ASSERT_TRUE(v.SaveReTrainImage(0));
    for (const unsigned char* b : {v.failImage, v.showImage, v.templateImage[0][0]})
        EXPECT_EQ(std::memcmp(b, v.workImage, size_t(gColorLen)), 0);
    EXPECT_EQ(v.templateValid[0][0], 1);
    EXPECT_EQ(v.templateCount[0], 2);
    std::memset(v.ignoreMap[1], 0, size_t(gImageLen));
    v.ignoreMap[1][5] = 255;
    ASSERT_TRUE(v.SaveIgnorePoint(1));
    EXPECT_FALSE(v.SaveIgnorePoint(2));  // not a detection in use

    CammerWidget& again = View(1);
    again.BuildComplete();
    EXPECT_EQ(std::memcmp(again.templateImage[0][0], v.workImage, size_t(gColorLen)), 0);
    EXPECT_EQ(std::memcmp(again.ignoreMap[1], v.ignoreMap[1], size_t(gImageLen)), 0);
}

TEST_F(PictureFiles, NoReSampleIsTakenFromACameraThatIsNotDelivering)
{
    CammerWidget& v = View(0);
    gCameraID = MAKER_DAHENG;  // a station with cameras whose slot 0 did not open
    std::memset(v.workImage, 90, size_t(gColorLen));
    EXPECT_FALSE(v.SaveReTrainImage(0));
    EXPECT_EQ(v.templateImage[0][0][0], 0);  // still the pattern
    EXPECT_EQ(v.failImage[0], 0);
    EXPECT_FALSE(QFile::exists(QStringLiteral("cammer11/template0.bmp")));
    gCameraID = MAKER_NONE;
}
