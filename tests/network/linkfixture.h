#pragma once
// A link switched on in the test's program directory, on a free loopback port, with short waits,
// a live parameter record and a recording command runner; and a small client that reads frames and
// acknowledges them (or not).
#include "core/globals.h"
#include "core/wizardpara.h"
#include "network/cnt_frame.h"
#include "network/cnt_net.h"
#include "platform/commandrunner.h"
#include "tests/testsupport.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <memory>

namespace linktest {

inline void writeParamDb(const QString& cntNetRow)
{
    QFile::remove("PARAM.db");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "linkfixture");
        db.setDatabaseName("PARAM.db");
        db.open();
        QSqlQuery q(db);
        q.exec("CREATE TABLE sysparam (name TEXT, value TEXT)");
        if (!cntNetRow.isNull()) {
            q.prepare("INSERT INTO sysparam (name, value) VALUES (?, ?)");
            q.addBindValue("CntNet");
            q.addBindValue(cntNetRow);
            q.exec();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase("linkfixture");
}

// The client side of the link in the test's thread.
class Client {
public:
    enum Ack { AckAll, AckNone };
    explicit Client(quint16 port, Ack ack = AckAll) : ack_(ack)
    {
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] {
            reader.Append(socket.readAll());
            int id = 0;
            QByteArray body;
            while (reader.Next(&id, &body)) {
                frames.append({id, body});
                if (ack_ == AckAll)
                    socket.write("POST /back/ HTTP/1.1\r\n\r\n");
            }
        });
        socket.connectToHost(QHostAddress::LocalHost, port);
        socket.waitForConnected(3000);
    }
    void send(const QByteArray& bytes)
    {
        socket.write(bytes);
        socket.flush();
    }
    QList<int> ids() const
    {
        QList<int> out;
        for (const auto& f : frames)
            out << f.first;
        return out;
    }
    QList<QByteArray> bodies(int id) const
    {
        QList<QByteArray> out;
        for (const auto& f : frames)
            if (f.first == id)
                out << f.second;
        return out;
    }
    bool waitFrames(int n, int ms = 5000)
    {
        return testsupport::waitFor([&] { return frames.size() >= n; }, ms);
    }

    QTcpSocket socket;
    cntframe::FrameReader reader;
    QList<QPair<int, QByteArray>> frames;

private:
    Ack ack_;
};

// The link switched on, with a parameter record whose link switch is on.
class LinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qputenv("CLEARMOULD_NET_PORT", "0");
        qputenv("CLEARMOULD_IPC_PATH", ".");
        QFile::remove("cnt_net/whichsend.config");
        QFile::remove("cnt_net/data/ManualStop");
        QFile::remove("cnt_net/data/Statistics");
        writeParamDb("1 0 3 0 0 6 1 10000");
        runner = new platform::MemoryRunner;
        previousRunner = platform::setRunner(std::unique_ptr<platform::CommandRunner>(runner));
        previousPara = gpWPara;
        gpWPara = &para;
        para.cntNet = 1;
        CNT_Net::DefaultTimings() = timings();
    }
    void TearDown() override
    {
        link.reset();
        gpWPara = previousPara;
        platform::setRunner(std::move(previousRunner));
        CNT_Net::DefaultTimings() = CNT_LinkTimings();
    }
    // Waits of the tests' links (a test may change them before start()).
    virtual CNT_LinkTimings timings() const
    {
        CNT_LinkTimings t;
        t.ackMs = 300;
        return t;
    }
    CNT_Net& start()
    {
        link = std::make_unique<CNT_Net>();
        return *link;
    }
    quint16 port() const { return link->serverPort(); }
    // The client is served once the link has taken its connection over.
    bool served(int n = 1) { return testsupport::waitFor([&] { return link->connectionId.load() >= n && link->clientAlive; }, 5000); }

    WizardPara para;
    WizardPara* previousPara = nullptr;
    platform::MemoryRunner* runner = nullptr;
    std::unique_ptr<platform::CommandRunner> previousRunner;
    std::unique_ptr<CNT_Net> link;
};

}  // namespace linktest
