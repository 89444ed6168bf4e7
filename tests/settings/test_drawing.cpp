// What the settings screen draws: the title bar with the device text and the version, the titles
// that follow the screen's state, the network card marker, and simple display over the live view.
#include "tests/settings/settingsfixture.h"

#include "core/messagetable.h"
#include "settings/settingspaint.h"
#include "tests/testsupport.h"
#include "widgets/colorbutton.h"
#include "widgets/edit.h"

#include <QFile>
#include <QImage>

using namespace settings;
using settingstest::SettingsTest;

namespace {

// The tests read the paint plan, a list of items in drawing order, each with a role and a text.
// Most checks therefore need no pixels, and the plan can be asked of a widget that was never
// shown.
class Drawing : public SettingsTest {
protected:
    static QStringList Texts(const QVector<PaintItem>& plan, const QString& role)
    {
        // Texts are kept in drawing order, repeats included. No item of the role gives an empty
        // list, whereas an item with nothing to say gives a list holding one empty text.
        QStringList out;
        for (const PaintItem& it : plan)
            if (it.role == role)
                out << it.text;
        return out;
    }
    static bool Has(const QVector<PaintItem>& plan, const QString& role)
    {
        for (const PaintItem& it : plan)
            if (it.role == role)
                return true;
        return false;
    }
};

}  // namespace

TEST_F(Drawing, TitleBarCarriesThePageTitleTheVersionAndTheDeviceText)
{
    // Must be written before the widget is built. The leading blanks and everything after the
    // first word are expected to be dropped, which leaves CM-0117.
    testsupport::writeFile("serialNB.txt", "  CM-0117 second words\n");
    QFile::remove("cnt_net/u2rj45name.txt");
    {
        WizardParaWidget s(gpWin);
        *gpWParaBak = *gpWPara;
        s.show();
        // Message numbers of the titles, in the order of the page numbers 0 to 5.
        const int titles[6] = {215, 260, 328, 259, 229, 206};
        for (int page = 0; page < 6; ++page) {
            // Setting the member is enough, since the plan is worked out from it at each call;
            // DoChangePage is not needed here.
            s.page = page;
            const QVector<PaintItem> plan = s.PaintPlan();
            EXPECT_EQ(Texts(plan, "title"), QStringList{gaLanStr[titles[page]][gLan]});
            EXPECT_EQ(Texts(plan, "version"), QStringList{"Q15.7.1.30"});
            EXPECT_EQ(Texts(plan, "serial"), QStringList{"CM-0117"});
            ASSERT_TRUE(Has(plan, "background"));
            EXPECT_EQ(plan.front().role, "background") << "drawn first, under everything";
            EXPECT_EQ(plan.back().role, "version") << "the title bar is drawn last, over the page";
        }
        s.hide();
    }
    QFile::remove("serialNB.txt");
    // A fresh widget is built after the file is gone, because the one above was made while it
    // existed. The serial item is still in the plan, with an empty text.
    WizardParaWidget s(gpWin);
    EXPECT_EQ(Texts(s.PaintPlan(), "serial"), QStringList{QString()}) << "no file: nothing at the left of the title bar";
}

TEST_F(Drawing, TheTitlesFollowTheCameraAndTheSwitchesTicked)
{
    numCamera = 4;  // the station without cameras shows four views
    open();
    screen()->cameraPageButton->click();
    // Cameras are numbered from 1 in the title, so the first one reads 1 and a single click on the
    // switch button leads to 2.
    EXPECT_TRUE(Texts(screen()->PaintPlan(), "camera").contains(gaLanStr[221][gLan].arg(1)));
    screen()->switchCameraButton->click();
    EXPECT_TRUE(Texts(screen()->PaintPlan(), "camera").contains(gaLanStr[221][gLan].arg(2)));

    screen()->systemPageButton->click();
    screen()->displayDetailCheck->setValue(0);
    EXPECT_TRUE(Texts(screen()->PaintPlan(), "group").contains(gaLanStr[333][gLan]));
    screen()->displayDetailCheck->setValue(1);
    EXPECT_FALSE(Texts(screen()->PaintPlan(), "group").contains(gaLanStr[333][gLan]));

    // The access level is raised before the click that opens the IO page.
    gpWin->accessLevel = ACCESS_ADVANCED;
    screen()->ioPageButton->click();
    screen()->factoryParamCheck->setValue(0);
    // The whole list is compared, so an extra label would fail too. Ticking the factory box adds
    // four to these two, which makes six.
    EXPECT_EQ(Texts(screen()->PaintPlan(), "io"), QStringList({gaLanStr[203][gLan], gaLanStr[334][gLan]}));
    screen()->factoryParamCheck->setValue(1);
    EXPECT_EQ(Texts(screen()->PaintPlan(), "io").size(), 6) << "the four initial-state labels in the factory view";
}

TEST_F(Drawing, OnlyAListedNetworkCardGetsTheGreenMarker)
{
    // The length is given because the text holds a NUL, at which a plain C string would end: 12
    // characters before it, the NUL itself and 4 after it make 17.
    testsupport::writeFile("cnt_net/u2rj45name.txt", QByteArray("eth0;;wlan0;\0eth1", 17));
    WizardParaWidget s(gpWin);
    EXPECT_EQ(s.cardNames, QStringList({"eth0", "wlan0"})) << "empty parts and what follows a NUL are dropped";
    *gpWParaBak = *gpWPara;
    s.show();
    s.page = PAGE_NETWORK;
    s.DoChangePage();
    // eth0 is in the file's list, while eth1 stands only behind the NUL and must not count as
    // listed.
    s.cardCombo->addItems({"eth0", "eth1"});
    s.cardCombo->setCurrentIndex(0);
    ASSERT_TRUE(Has(s.PaintPlan(), "card"));
    // The marker is what the screen shows at its place.
    const QImage picture = s.grab().toImage();
    // The marker's place depends on the layout. Its centre is sampled to stay clear of the edges,
    // and the limits below ask for a clear green without fixing the exact shade.
    const QRect marker = s.small() ? QRect(400, 40, 20, 20) : QRect(700, 75, 20, 20);
    const QColor centre = picture.pixelColor(marker.center());
    EXPECT_GT(centre.green(), 200);
    EXPECT_LT(centre.red(), 60);
    s.cardCombo->setCurrentIndex(1);
    EXPECT_FALSE(Has(s.PaintPlan(), "card"));
    s.hide();

    QFile::remove("cnt_net/u2rj45name.txt");
    WizardParaWidget none(gpWin);
    none.page = PAGE_NETWORK;
    none.cardCombo->addItem("eth0");
    EXPECT_FALSE(Has(none.PaintPlan(), "card")) << "no file: no card is marked";
}

TEST_F(Drawing, SimpleDisplayLeavesTheLivePictureAroundTheCameraControls)
{
    open();
    // The camera page has to be open first, since simple display is entered with its mode button.
    screen()->cameraPageButton->click();
    screen()->showModeButton->click();
    ASSERT_TRUE(screen()->simpleDisplay);
    EXPECT_EQ(screen()->showModeButton->text(), gaLanStr[299][gLan]);
    const QVector<PaintItem> plan = screen()->PaintPlan();
    EXPECT_FALSE(Has(plan, "background"));
    EXPECT_FALSE(Has(plan, "titlebar"));
    EXPECT_FALSE(Has(plan, "version"));
    EXPECT_TRUE(Has(plan, "camera"));
    EXPECT_TRUE(Has(plan, "unit"));
    EXPECT_FALSE(screen()->confirmButton->isVisible()) << "the mode button is the only way back";
    EXPECT_FALSE(screen()->speedBox->isVisible());
    EXPECT_TRUE(screen()->exposeBox->isVisible());
    // The live picture behind the controls has to be that of the camera being set.
    EXPECT_EQ(gpWin->shownCamera, screen()->cameraIndex);

    screen()->showModeButton->click();
    EXPECT_FALSE(screen()->simpleDisplay);
    EXPECT_TRUE(screen()->confirmButton->isVisible());
    EXPECT_TRUE(Has(screen()->PaintPlan(), "titlebar"));
    close();
    open();
    EXPECT_FALSE(screen()->simpleDisplay) << "every showing starts in full display";
}
