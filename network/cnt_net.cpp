#include "network/cnt_net.h"

#include "platform/commandrunner.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTimer>

#include <glog/logging.h>

CNT_Net::CNT_Net(QObject* parent) : QTcpServer(parent)
{
    if (ReadLinkSwitch() == 0)
        return;
    QDir().mkpath(QStringLiteral("./cnt_net/data/"));
    QFile::remove(QStringLiteral("./cnt_net/chknettimes"));
    // Loopback only: the client runs on the panel itself.
    listen(QHostAddress::LocalHost, Port());
    LOG(INFO) << "CNT: server is alread open...";
    heartbeatTimer = new QTimer(this);
    connect(heartbeatTimer, &QTimer::timeout, this, &CNT_Net::CNT_TimerHeartbeat);
    heartbeatTimer->start(60000);
    serverOpen = true;
}

quint16 CNT_Net::Port()
{
    bool ok = false;
    const int p = qEnvironmentVariableIntValue("CLEARMOULD_NET_PORT", &ok);
    return ok && p > 0 && p < 65536 ? quint16(p) : quint16(8890);
}

int CNT_Net::ReadLinkSwitch(const QString& paramDb)
{
    if (!QFile::exists(paramDb))
        return 0;
    int value = 0;
    const QString name = QStringLiteral("cntNetSwitch");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(paramDb);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            QSqlQuery q(db);
            q.prepare(QStringLiteral("SELECT value FROM sysparam WHERE name = ?"));
            q.addBindValue(QStringLiteral("CntNet"));
            if (q.exec() && q.next())
                value = q.value(0).toString().split(QLatin1Char(' '), Qt::SkipEmptyParts).value(0).toInt();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return value;
}

void CNT_Net::CNT_FirstInit()
{
    // Picture sharing arrives with the link's frame sharing; nothing is registered yet.
}

void CNT_Net::CNT_ReStart()
{
    if (QFile::exists(QStringLiteral("./cnt_net/runNetClient.py")))
        platform::runner().startDetached(QStringLiteral("python3"), {QStringLiteral("./cnt_net/runNetClient.py")});
}

// The message itself comes with the link's outbound messages.
void CNT_Net::CNT_SendROIParam(int, int) {}

void CNT_Net::CNT_TimerHeartbeat() {}
