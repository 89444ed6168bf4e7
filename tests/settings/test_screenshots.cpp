// Pictures of the six pages of the settings screen at both layouts (1024 x 768 and 1920 x 1080)
// and in Chinese and English, each page as it stands on the screen, and one contact sheet of all
// of them, written to CLEARMOULD_SHOTS.
#include "tests/settings/settingsfixture.h"

#include "core/messagetable.h"
#include "support/imagegeometry.h"
#include "tests/testsupport.h"
#include "tests/widgets/kitfixture.h"

#include <QDir>
#include <QPainter>
#include <QSqlDatabase>
#include <QSqlQuery>

using settingstest::SettingsTest;

namespace {

class Screenshots : public SettingsTest {};

// An archived day of operation records for the record page.
void WriteDay(const QString& day, const QStringList& remarks)
{
    QDir().mkpath("RECORD");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "shotday");
        db.setDatabaseName(QStringLiteral("RECORD/%1.db").arg(day));
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        q.exec("CREATE TABLE RECORD (recordtime TEXT, recordpassword TEXT, remarks TEXT)");
        int n = 0;
        for (const QString& r : remarks) {
            q.prepare("INSERT INTO RECORD VALUES (?, ?, ?)");
            q.addBindValue(QStringLiteral("08.%1.00").arg(10 + n++));
            q.addBindValue(gaLanStr[155][gLan]);
            q.addBindValue(r);
            q.exec();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase("shotday");
}

const char* const kPageNames[6] = {"system", "camera", "network", "io", "advanced", "record"};

}  // namespace

TEST_F(Screenshots, SixPagesBothLayoutsBothLanguagesAndAContactSheet)
{
    KIT_SHOTS_OR_SKIP();
    WriteDay("2024-03-04", {"The system is ready, there is 2 cameras", "Modify the system parameters"});
    WriteDay("2024-03-05", {"Camera Restart"});
    testsupport::writeFile("serialNB.txt", "CM-2024-0117 spare words");
    QDir().mkpath("paraGroup/default");
    QDir().mkpath("paraGroup/mould-A17");

    struct Layout {
        int w, h;
    };
    QList<QImage> sheet;
    QStringList captions;
    for (Layout size : {Layout{1024, 768}, Layout{1920, 1080}}) {
        for (int lan : {LANG_ZH_CN, LANG_EN}) {
            kit::setScreen(size.w, size.h);
            kit::ensurePads();
            gLan = lan;
            // The factory view with the network link on shows every control a page has.
            gpWPara->factoryParam = 1;
            gpWPara->cntNet = 1;
            *gpWParaBak = *gpWPara;
            WizardParaWidget s(gpWin);
            s.show();
            for (int page = 0; page < 6; ++page) {
                if (page == PAGE_RECORD) {
                    s.page = PAGE_ADVANCED;
                    s.SlotToRecord();
                } else {
                    s.page = page;
                    s.DoChangePage();
                }
                // The screen as it stands over the main window.
                const QPixmap frame = s.grab();
                QImage shot(size.w, size.h, QImage::Format_RGB32);
                shot.fill(QColor(0x10, 0x14, 0x18));
                {
                    QPainter p(&shot);
                    p.drawPixmap(s.geometry().topLeft(), frame);
                }
                const QString name = QStringLiteral("settings-%1-%2-%3-%4")
                                         .arg(kit::layoutName(), lan == LANG_EN ? "en" : "zh")
                                         .arg(page)
                                         .arg(kPageNames[page]);
                QDir().mkpath(kit::shotsDir());
                ASSERT_TRUE(shot.save(QDir(kit::shotsDir()).filePath(name + ".png")));
                sheet << frame.toImage();
                captions << name;
            }
            s.hide();
        }
    }
    // The contact sheet: one column per layout and language, one row per page.
    const int cellW = 480, cellH = 365, caption = 22;
    QImage contact(4 * cellW, 6 * (cellH + caption), QImage::Format_RGB32);
    contact.fill(Qt::white);
    QPainter p(&contact);
    for (int i = 0; i < sheet.size(); ++i) {
        const int column = i / 6, row = i % 6;
        const QRect cell(column * cellW, row * (cellH + caption), cellW, cellH);
        p.drawImage(cell.adjusted(2, caption, -2, 0), sheet[i].scaled(cellW - 4, cellH - caption, Qt::KeepAspectRatio,
                                                                      Qt::SmoothTransformation));
        p.setPen(Qt::black);
        p.drawText(QRect(cell.x(), cell.y(), cellW, caption), Qt::AlignCenter, captions[i]);
    }
    p.end();
    ASSERT_TRUE(contact.save(QDir(kit::shotsDir()).filePath("settings-contact-sheet.png")));
}
