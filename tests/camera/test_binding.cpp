// Camera serial binding: SaveSN writes the serials of the open cameras under the numbers the
// operator chose, or clears them; the binding keeps each camera in its slot when the cameras are
// listed in another order at the next start.
#include "tests/camera/camerafixture.h"

#include "camera/cameraserial.h"

#include <QDir>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <cstring>

namespace {

// SetUp fills each slot with "old" and gives every camera its own position as number. A slot that
// SaveSN skips therefore still reads "old", which differs from the "0" of a slot it cleared.
class Binding : public CameraTest {
protected:
    void SetUp() override
    {
        CameraTest::SetUp();
        for (int i = 0; i < 8; ++i) {
            gCamNO[i] = i;
            std::strcpy(gSerialNB[i], "old");
        }
    }
    void TearDown() override
    {
        // gCamNO is global and outlives the test, so a permutation or an out-of-range number set
        // here would otherwise carry over into the next one.
        for (int i = 0; i < 8; ++i)
            gCamNO[i] = i;
        CameraTest::TearDown();
    }
    // `serials` as cameras a, b, ... of `maker`, all opened.
    void Station(const char* maker, const QStringList& serials, const QJsonObject& extra = QJsonObject())
    {
        const int w = std::string(maker) == "ueye" ? 1280 : 640, h = std::string(maker) == "ueye" ? 1024 : 480;
        // The folder letter follows the list position: serials[0] goes into "a", serials[1] into
        // "b". The swap test relies on this when it renames the folders.
        for (int i = 0; i < serials.size(); ++i)
            cams.add(QString(QChar('a' + i)), maker, serials[i], w, h, false, 20, extra);
        Detect();
        numCamera = int(serials.size());
        for (int s = 0; s < numCamera; ++s) {
            Open(s);
            ASSERT_TRUE(host.opened[s]) << s;
        }
    }
    static QString Bound(int n) { return QString::fromLatin1(gSerialNB[n]); }
    // The fallback text keeps a row that was never written apart from one written empty, which is
    // what the Hikvision case expects.
    QString Row(int n) const { return host.snRows.value(QString("serialNB%1").arg(n), "(not written)"); }
};

}  // namespace

TEST_F(Binding, EachCameraIsBoundUnderTheNumberChosenForIt)
{
    Station("mindvision", {"MV0000001", "MV0000002", "MV0000003"});
    // gCamNO is indexed by the open camera and holds the slot it gets: camera 0 has number 2, so
    // MV0000001 must land in gSerialNB[2] and in row serialNB2.
    gCamNO[0] = 2;
    gCamNO[1] = 0;
    gCamNO[2] = 1;
    SaveSN(0);
    EXPECT_EQ(Bound(2), "MV0000001");
    EXPECT_EQ(Bound(0), "MV0000002");
    EXPECT_EQ(Bound(1), "MV0000003");
    // Numbers that no camera took are overwritten with "0" too; a stale "old" here would be a
    // binding left from before.
    for (int n = 3; n < 8; ++n)
        EXPECT_EQ(Bound(n), "0") << n;
    for (int n = 0; n < 8; ++n)
        EXPECT_EQ(Row(n), Bound(n)) << n;
    // The records come in slot order and count from 1, so slot 0, held by the second camera, is
    // "Save SN 1".
    EXPECT_EQ(host.records,
              (QStringList{"Save SN 1: MV0000002", "Save SN 2: MV0000003", "Save SN 3: MV0000001"}));
}

TEST_F(Binding, ClearingWritesZeroEverywhere)
{
    Station("mindvision", {"MV0000001", "MV0000002"});
    SaveSN(1);
    for (int n = 0; n < 8; ++n) {
        EXPECT_EQ(Bound(n), "0") << n;
        EXPECT_EQ(Row(n), "0") << n;
    }
    // All eight slots are cleared, but the records cover just the two cameras that are open.
    EXPECT_EQ(host.records, (QStringList{"Save SN 1: 0", "Save SN 2: 0"}));
}

TEST_F(Binding, WhatEachMakerBinds)
{
    struct Case {
        const char* maker;
        QJsonObject extra;
        QString want;  // row 0 after SaveSN(0)
    } cases[] = {
        {"daheng", {}, "0"},     // Daheng cameras always open by position
        {"ueye", {}, "SER000001"},
        {"mindvision", {}, "SER000001"},
        {"gige", {}, "SER000001"},
        {"hikvision", {}, ""},   // a USB camera has no serial: the empty row, ignored when read
    };
    for (const Case& r : cases) {
        SCOPED_TRACE(r.maker);
        // Each pass reuses folder "a" and slot 0, so the bus, the open cameras and the written
        // rows are cleared first; otherwise Row(0) could still show the previous maker's result.
        simcam::SimBus::instance().reset();
        cores.clear();
        host.opened[0] = false;
        host.snRows.clear();
        Station(r.maker, {"SER000001"}, r.extra);
        SaveSN(0);
        EXPECT_EQ(Row(0), r.want);
        EXPECT_EQ(Row(1), "0");
    }
}

TEST_F(Binding, CameraNumbersOutsideTheSlotsAreRefused)
{
    Station("mindvision", {"MV0000001", "MV0000002", "MV0000003"});
    // -1 and 8 lie just outside the slots 0 to 7. Their serials are dropped, while the third
    // camera is still bound under number 1.
    gCamNO[0] = -1;
    gCamNO[1] = 8;
    gCamNO[2] = 1;
    SaveSN(0);
    EXPECT_EQ(Bound(0), "0");
    EXPECT_EQ(Bound(1), "MV0000003");
    for (int n = 2; n < 8; ++n)
        EXPECT_EQ(Bound(n), "0") << n;
}

TEST_F(Binding, SwappingTheListOrderKeepsEachSerialInItsSlot)
{
    for (const char* maker : {"ueye", "mindvision", "gige"}) {
        SCOPED_TRACE(maker);
        simcam::SimBus::instance().reset();
        cores.clear();
        host.opened[0] = host.opened[1] = false;
        // The previous maker's binding is still in host.serials; it is emptied so that this
        // station opens by position again.
        for (auto& s : host.serials)
            s.clear();
        Station(maker, {"SWAP00001", "SWAP00002"});
        SaveSN(0);
        ASSERT_EQ(Bound(0), "SWAP00001");
        ASSERT_EQ(Bound(1), "SWAP00002");
        // Next start: the bus lists the two cameras the other way round.
        cores.clear();
        host.opened[0] = host.opened[1] = false;
        simcam::SimBus::instance().reset();
        // Renaming onto an existing folder fails, so the swap goes through "x". Afterwards "a"
        // holds SWAP00002 and "b" holds SWAP00001.
        ASSERT_TRUE(QDir().rename(cams.folder("a"), cams.folder("x")));
        ASSERT_TRUE(QDir().rename(cams.folder("b"), cams.folder("a")));
        ASSERT_TRUE(QDir().rename(cams.folder("x"), cams.folder("b")));
        Detect();
        // Unbound, by position, the slots would swap...
        CameraCore* first = Open(0);
        ASSERT_TRUE(host.opened[0]);
        EXPECT_EQ(first->CameraSerialText(), "SWAP00002");
        // Slot 0 has just opened SWAP00002 by position. That camera is let go before the bound
        // run, where slot 1 has to open it.
        cores.clear();
        host.opened[0] = false;
        // ...bound, each camera comes back to its own slot.
        host.serials[0] = Bound(0);
        host.serials[1] = Bound(1);
        CameraCore* s0 = Open(0);
        CameraCore* s1 = Open(1);
        ASSERT_TRUE(host.opened[0] && host.opened[1]);
        EXPECT_EQ(s0->CameraSerialText(), "SWAP00001");
        EXPECT_EQ(s1->CameraSerialText(), "SWAP00002");
        cams.remove("a");
        cams.remove("b");
    }
}

TEST_F(Binding, TheBindingIsStoredInSnDbWithItsTextUnchanged)
{
    // Through the station's own writer on the "dbT" connection, read back with the sqlite3 tool.
    {
        // The handle and the query end with this block, while the connection stays registered as
        // "dbT" for the writer. removeDatabase at the end needs all such handles gone.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "dbT");
        db.setDatabaseName(QDir::current().filePath("SN.db"));
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec("CREATE TABLE sysparam (name TEXT, value TEXT)"));
        for (int n = 0; n < 8; ++n)
            ASSERT_TRUE(q.exec(QString("INSERT INTO sysparam VALUES ('serialNB%1', 'x')").arg(n)));
    }
    struct StoreToDb : FakeCameraHost {
        // Calls the CameraHost writer directly, past FakeCameraHost, so that the row really goes
        // through SQL.
        bool WriteSerialRow(const QString& name, const QString& value) override
        {
            return CameraHost::WriteSerialRow(name, value);
        }
    } dbHost;
    setCameraHost(&dbHost);
    for (int i = 0; i < 2; ++i)
        dbHost.record.contrast[i] = 50;
    // The quotes, the semicolon and the "--" would end or cut short a statement that had the
    // serial pasted into its text.
    const QString odd = "SN'1\";--9";
    cams.add("a", "mindvision", odd, 640, 480);
    Detect();
    numCamera = 1;
    Open(0);
    ASSERT_TRUE(dbHost.opened[0]);
    SaveSN(0);
    QProcess sqlite;
    // The names differ in one digit, so text order is slot order and rows[n] is serialNBn.
    sqlite.start("sqlite3", {"SN.db", "SELECT name || '=' || value FROM sysparam ORDER BY name"});
    ASSERT_TRUE(sqlite.waitForFinished(10000));
    const QStringList rows = QString::fromUtf8(sqlite.readAllStandardOutput()).trimmed().split('\n');
    // The table began with eight rows, so a writer that appended instead of replacing would show
    // up here as a ninth.
    ASSERT_EQ(rows.size(), 8);
    EXPECT_EQ(rows[0], "serialNB0=" + odd);
    for (int n = 1; n < 8; ++n)
        EXPECT_EQ(rows[n], QString("serialNB%1=0").arg(n));
    EXPECT_EQ(dbHost.records, QStringList{"Save SN 1: " + odd});
    // The cameras opened while dbHost was the host go first, then the fixture's host is put back,
    // because dbHost is a local that ends with this test.
    cores.clear();
    setCameraHost(&host);
    QSqlDatabase::removeDatabase("dbT");
}
