// The language switch on the whole station (build/clearmould on a virtual X screen, 1024 x 768 and
// 1920 x 1080): a station in Chinese switched to English on its settings screen records the switch
// in Chinese, asks the runner for the reboot (recorded: the development station ends with exit
// code 3), and started again in the same program directory shows every screen in English. With CLEARMOULD_SHOTS
// set, the screens before and after the restart are kept as pictures of the X screen.
#include "tests/e2e/xstation.h"

#include "core/messagetable.h"
#include "core/paramstore.h"
#include "core/wizardpara.h"
#include "settings/controltable.h"
#include "settings/wizardparawidget.h"
#include "tests/testsupport.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace xstation;

namespace {

// Where to touch on a screen of `size`. The settings screen's controls are found from its control
// table (the screen is centred); the menu bar and the password prompt are placed by their own
// fixed layouts.
struct Places {
    explicit Places(QSize size) : size(size), small(size.width() <= 1024)
    {
        const settings::PageGeometry g = settings::Geometry(small, false);
        origin = QPoint(size.width() / 2 - g.width / 2, size.height() / 2 - g.height / 2);
    }
    QPoint Control(const char* name) const
    {
        const settings::ControlRow* row = settings::FindRow(QString::fromLatin1(name));
        EXPECT_TRUE(row) << name;
        return row ? origin + settings::PlaceOf(*row, small, false).center() : QPoint();
    }
    QPoint View() const { return QPoint(size.width() / 4, size.height() / 4); }
    // "System Param", the third button of the menu bar at the right edge.
    QPoint SystemParam() const { return QPoint(size.width() - 120, 320); }
    QPoint PasswordEntry() const { return small ? QPoint(520, 323) : QPoint(1002, 450); }
    // The keypad's 5, 8, 2, 7 and its Confirm.
    QVector<QPoint> MaintenanceCode() const
    {
        if (small)
            return {{421, 426}, {679, 426}, {507, 376}, {593, 426}, {679, 477}};
        return {{884, 595}, {1199, 595}, {989, 520}, {1093, 595}, {1199, 670}};
    }
    QSize size;
    bool small;
    QPoint origin;
};

// The remarks of the station's RECORD.db, read without changing it.
QStringList Records(const QString& dir)
{
    QStringList texts;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("langrecords"));
        db.setDatabaseName(dir + QStringLiteral("/RECORD.db"));
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=2000"));
        if (db.open()) {
            QSqlQuery q(db);
            q.exec(QStringLiteral("SELECT remarks FROM RECORD ORDER BY rowid"));
            while (q.next())
                texts << q.value(0).toString();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("langrecords"));
    return texts;
}

int StartRecords(const QString& dir, int lan)
{
    const QString ready = gaLanStr[150][lan].section(QLatin1Char('%'), 0, 0);
    int n = 0;
    for (const QString& r : Records(dir))
        n += r.startsWith(ready);
    return n;
}

// The station's PARAM.db set to `lan` before it starts.
bool SetLanguage(const QString& dir, int lan)
{
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("langparam"));
        db.setDatabaseName(dir + QStringLiteral("/PARAM.db"));
        if (db.open()) {
            WizardPara p;
            int leftMould = 0;
            paramstore::Load(p, db, QSqlDatabase(), leftMould);
            ok = paramstore::Save(p, db, lan);
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("langparam"));
    return ok;
}

class Language : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* tool : {"Xvfb", "xdotool"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                GTEST_SKIP() << tool << " is missing: bash scripts/install-deps.sh installs it";
    }
    // The screen once it has changed from `before` (when given) and stands still: two pictures in
    // a row alike above the IO status strip (whose clock runs).
    static QImage Settled(const Display& d, const QImage& before = QImage())
    {
        const QRect area(0, 0, d.size().width(), d.size().height() - 60);
        QImage last, now;
        const bool settled = WaitFor(
            [&] {
                now = d.Grab();
                const bool still = !now.isNull() && !last.isNull() && Difference(now, last, area) == 0
                    && (before.isNull() || Difference(now, before, area) > 0);
                last = now;
                return still;
            },
            10000);
        EXPECT_TRUE(settled) << "the screen did not settle after a touch";
        return now;
    }
    // Touches `at` and waits for the screen to answer it.
    void Touch(const Display& d, QPoint at)
    {
        const QImage before = d.Grab();
        ASSERT_TRUE(d.Click(at));
        Settled(d, before);
    }
    QImage Shot(const Display& d, const QString& name)
    {
        QImage shot = Settled(d);
        EXPECT_FALSE(shot.isNull()) << name.toStdString();
        Keep(shot, QStringLiteral("language-") + name);
        return shot;
    }
};

}  // namespace

TEST_F(Language, ChineseToEnglishRecordsTheRebootAndTheRestartedStationIsInEnglish)
{
    for (QSize size : {QSize(1024, 768), QSize(1920, 1080)}) {
        const QString at = QStringLiteral("%1x%2-").arg(size.width()).arg(size.height());
        SCOPED_TRACE(at.toStdString());
        const Places p(size);
        Display d(size);
        ASSERT_TRUE(d.ok()) << d.error().toStdString();
        Station station(d, 0);
        ASSERT_TRUE(SetLanguage(station.dir(), LANG_ZH_CN));
        ASSERT_TRUE(station.Start());
        ASSERT_TRUE(WaitFor([&] { return StartRecords(station.dir(), LANG_ZH_CN) == 1; }, 30000))
            << station.output().toStdString();
        Shot(d, at + "1-chinese-main");
        Touch(d, p.View());
        Touch(d, p.SystemParam());
        Shot(d, at + "2-chinese-settings");

        // The language combo, one item down: English. The station's question is answered Yes.
        Touch(d, p.Control("languageCombo"));
        ASSERT_TRUE(d.Key(QStringLiteral("Down")));
        ASSERT_TRUE(d.Key(QStringLiteral("Return")));
        EXPECT_EQ(station.WaitEnded(20000), 3) << "a recorded reboot ends the development station with 3\n"
                                               << station.output().toStdString();
        // The station's own read-only commands (the route table) may come before; the switch
        // adds the one reboot, last.
        const QStringList commands = testsupport::readLines(station.dir() + QStringLiteral("/RECORD/LOG/commands.log"));
        EXPECT_EQ(commands.count("reboot"), 1) << commands.join('\n').toStdString();
        EXPECT_EQ(commands.value(commands.size() - 1), "reboot");
        EXPECT_FALSE(commands.contains("poweroff"));
        const QStringList records = Records(station.dir());
        EXPECT_TRUE(records.contains(gaLanStr[319][LANG_ZH_CN])) << "recorded in the old language";
        EXPECT_FALSE(records.contains(gaLanStr[235][LANG_EN])) << "nothing was edited: the commit changed nothing";

        // The restart: the same program directory, now in English.
        ASSERT_TRUE(station.Start());
        ASSERT_TRUE(WaitFor([&] { return StartRecords(station.dir(), LANG_EN) == 1; }, 30000))
            << station.output().toStdString();
        Shot(d, at + "3-english-main");
        Touch(d, p.View());
        Shot(d, at + "4-english-menu-bar");
        Touch(d, p.SystemParam());
        Shot(d, at + "5-english-settings-0-system");
        Touch(d, p.Control("cameraPageButton"));
        Shot(d, at + "5-english-settings-1-camera");
        // The maintenance pages ask for the maintenance code once per visit.
        Touch(d, p.Control("networkPageButton"));
        Shot(d, at + "5-english-settings-password");
        Touch(d, p.PasswordEntry());
        for (QPoint key : p.MaintenanceCode())
            Touch(d, key);
        Shot(d, at + "5-english-settings-2-network");
        Touch(d, p.Control("ioPageButton"));
        Shot(d, at + "5-english-settings-3-io");
        Touch(d, p.Control("advancedPageButton"));
        Shot(d, at + "5-english-settings-4-advanced");
        Touch(d, p.Control("recordButton"));
        Shot(d, at + "5-english-settings-5-record");
        EXPECT_TRUE(station.running()) << station.output().toStdString();
    }
}
