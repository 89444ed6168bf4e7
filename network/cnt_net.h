#pragma once
// The network link to the local network client: a TCP server on the loopback interface.
#include <QList>
#include <QTcpServer>

class QTimer;

class CNT_Net : public QTcpServer {
    Q_OBJECT
public:
    explicit CNT_Net(QObject* parent = nullptr);

    // Registers the shared pictures and starts their copy; called once after the main window exists.
    void CNT_FirstInit();
    // Starts the network client program when its script exists.
    void CNT_ReStart();
    // Sends the ROI list of the set in use of camera slot `camera` for detection `detect` to the
    // client (after every save of that set).
    void CNT_SendROIParam(int camera, int detect);

    // The link's port (8890; CLEARMOULD_NET_PORT overrides it so parallel test runs do not collide).
    static quint16 Port();
    // The first number of the parameter row "CntNet" of PARAM.db, read through a connection of its
    // own; 0 when the file, the table or the row is missing.
    static int ReadLinkSwitch(const QString& paramDb = QStringLiteral("PARAM.db"));

    bool serverOpen = false;
    bool clientAlive = false;
    QTimer* heartbeatTimer = nullptr;

private slots:
    void CNT_TimerHeartbeat();
};
