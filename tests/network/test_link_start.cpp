/*
 * Checks when CNT_Net opens its server and when it runs its client script. The cases write a
 * one-table PARAM.db into the working directory and then read the switch, the first number of its
 * CntNet row, through ReadLinkSwitch or by constructing a link. The database has to be in place
 * before the construction, because the link decides there whether to listen.
 */
#include "network/cnt_net.h"
#include "platform/commandrunner.h"
#include "tests/testsupport.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

namespace {

// A null string leaves the table without a CntNet row, while an empty but non-null string stores a
// row with empty text. Both count as switched off, but they are separate cases.
void writeParamDb(const QString& cntNetRow)
{
    QFile::remove("PARAM.db");
    {
        // The inner scope destroys the query and the handle first, as removeDatabase must not run
        // while either still uses the connection.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "fixture");
        db.setDatabaseName("PARAM.db");
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec("CREATE TABLE sysparam (name TEXT, value TEXT)"));
        if (!cntNetRow.isNull()) {
            q.prepare("INSERT INTO sysparam (name, value) VALUES (?, ?)");
            q.addBindValue("CntNet");
            q.addBindValue(cntNetRow);
            ASSERT_TRUE(q.exec());
        }
        db.close();
    }
    QSqlDatabase::removeDatabase("fixture");
}

// A port nobody listens on right now.
quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    // The probe closes as it goes out of scope, which frees the port for the link.
    return probe.serverPort();
}

}  // namespace

TEST(LinkStart, SwitchReadFromTheParameterFile)
{
    struct Case {
        const char* row;  // nullptr: no row
        int value;
    } cases[] = {{"1 1 3 0 0 6 1 10000", 1}, {"0 1 3", 0}, {"", 0}, {nullptr, 0}, {"garbage", 0}};
    for (const Case& c : cases) {
        writeParamDb(c.row ? QString::fromLatin1(c.row) : QString());
        EXPECT_EQ(CNT_Net::ReadLinkSwitch(), c.value) << (c.row ? c.row : "(no row)");
    }
    QFile::remove("PARAM.db");
    EXPECT_EQ(CNT_Net::ReadLinkSwitch(), 0);
    EXPECT_FALSE(QFile::exists("PARAM.db")) << "reading the switch must not create the file";
}

TEST(LinkStart, SwitchOnListensOnLoopbackOnly)
{
    const quint16 port = freePort();
    qputenv("CLEARMOULD_NET_PORT", QByteArray::number(port));
    testsupport::writeFile("cnt_net/chknettimes", "3");
    writeParamDb("1 1 3 0 0 6 1 10000");
    CNT_Net link;
    EXPECT_TRUE(link.serverOpen);
    EXPECT_TRUE(link.isListening());
    EXPECT_EQ(link.serverAddress(), QHostAddress(QHostAddress::LocalHost));
    EXPECT_EQ(link.serverPort(), port);
    EXPECT_TRUE(QDir("cnt_net/data").exists());
    EXPECT_FALSE(QFile::exists("cnt_net/chknettimes"));

    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, port);
    EXPECT_TRUE(client.waitForConnected(3000));
}

TEST(LinkStart, SwitchOffDoesNothing)
{
    writeParamDb("0 1 3 0 0 6 1 10000");
    CNT_Net link;
    EXPECT_FALSE(link.serverOpen);
    EXPECT_FALSE(link.isListening());
}

TEST(LinkStart, ClientStartedOnlyWhenItsScriptExists)
{
    auto* mem = new platform::MemoryRunner;
    auto previous = platform::setRunner(std::unique_ptr<platform::CommandRunner>(mem));
    writeParamDb("0");
    CNT_Net link;
    // Commands left from the constructor would make the empty check below fail.
    mem->lines.clear();  // the interface information read at construction
    QFile::remove("cnt_net/runNetClient.py");
    link.CNT_ReStart();
    EXPECT_TRUE(mem->lines.isEmpty());
    testsupport::writeFile("cnt_net/runNetClient.py", "print('client')\n");
    link.CNT_ReStart();
    EXPECT_EQ(mem->lines, QStringList({"python3 ./cnt_net/runNetClient.py &"}));
    platform::setRunner(std::move(previous));
}
