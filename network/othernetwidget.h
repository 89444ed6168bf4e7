#pragma once
// The dialog of other network settings, behind "Other network settings" on the network page of the
// settings screen: alarm text messages, NG video, the production data sent with the statistics
// (product, operator, cavity, capacity, batch) with a reset of the link's statistics, the Wi-Fi
// network, the addresses of the network client's servers, the reminders the client keeps, and the
// state of the network ports.
//
// The fields of the first three pages are carried: the network page fills them from the edit copy
// and reads them back on Confirm. The Wi-Fi, server and statistics actions act at once. The Wi-Fi
// pass phrase goes only into the two Wi-Fi entry files (mode 0600); it is never logged.
#include "widgets/warnbox.h"

#include <QMap>
#include <QString>

class CheckBox;
class ColorButton;
class ComboBox;
class Edit;
class EditIP;
class QStandardItemModel;
class QTableView;
class QTimer;

namespace othernet {

// The interfaces of ifconfig's output whose header line names them alone ("name: flags=... mtu"),
// "lo" left out: true when the flags hold RUNNING. An alias ("eth0:1: ...") is skipped.
QMap<QString, bool> ParseIfconfigRunning(const QByteArray& output);

// A Wi-Fi entry the file format can carry: a name of 1 to 32 bytes and a pass phrase of 8 to 63
// printable ASCII characters, neither holding a double quote, a backslash or a control character.
bool ValidWifi(const QString& name, const QString& passPhrase);

// The five CRLF lines of the Wi-Fi network entry, Latin-1.
QByteArray WifiEntry(const QString& name, const QString& passPhrase);

}  // namespace othernet

class OtherNetWidget : public ChooseBox {
    Q_OBJECT
public:
    enum type {
        PAGE_NONE = 0,
        PAGE_NOTIFY = 1,
        PAGE_NGVIDEO = 2,
        PAGE_DEVICE = 3,
        PAGE_WIFI = 4,
        PAGE_SERVER = 5,
        PAGE_REMIND = 6,
        PAGE_NETPORT = 7,
    };

    explicit OtherNetWidget(QWidget* parent);
    ~OtherNetWidget() override;

    // Hides every page's widgets, shows those of `page`, keeps it and repaints (a value outside
    // 0..7 only repaints).
    void hideshow(int page);

    // Replies of the network client, handed over by the link: the product names (SessionId 14)
    // and the reminders (SessionId 17). A malformed reply changes nothing.
    void cnt_reset_product(const QString& body);
    void cnt_reset_remind(const QString& body);
    // A reply the link received: 14 and 17 go to the two above, others are not this dialog's.
    void TakeReply(int sessionId, const QString& body);

    // Fields, in declaration order.
    int page = PAGE_NONE;
    CheckBox* smsCheck = nullptr;
    Edit* techNameEdit = nullptr;
    Edit* techPhoneEdit = nullptr;
    CheckBox* ngVideoCheck = nullptr;
    ComboBox* productCombo = nullptr;
    ColorButton* getProductButton = nullptr;
    Edit* operatorEdit = nullptr;
    Edit* cavityEdit = nullptr;
    Edit* capacityEdit = nullptr;
    Edit* batchEdit = nullptr;
    ColorButton* resetStatisticsButton = nullptr;
    Edit* wifiNameEdit = nullptr;
    Edit* wifiPasswordEdit = nullptr;
    ColorButton* updateWifiButton = nullptr;
    EditIP* infoServerEdit = nullptr;
    EditIP* fileServerEdit = nullptr;
    Edit* infoPortEdit = nullptr;
    Edit* filePortEdit = nullptr;
    ColorButton* updateServerButton = nullptr;
    QTableView* remindTable = nullptr;
    QStandardItemModel* remindModel = nullptr;
    QMap<QString, bool> portRunning;
    QMap<QString, qint64> portRxBytes;
    QMap<QString, qint64> portRxDelta;
    QTimer* chkTimer = nullptr;
    ColorButton* notifyButton = nullptr;
    ColorButton* ngVideoButton = nullptr;
    ColorButton* deviceButton = nullptr;
    ColorButton* wifiButton = nullptr;
    ColorButton* serverButton = nullptr;
    ColorButton* remindButton = nullptr;
    ColorButton* netPortButton = nullptr;

    // The place of row `row` of a page (label column); geometry of the two layouts.
    QRect RowRect(int row, int x, int width) const;
    bool small() const { return small_; }

public slots:
    void SlotTel();
    void SlotNgVideo();
    void SlotStatistics();
    void SlotWifi();
    void SlotServer();
    void SlotRemind();
    void SlotGetProductName();
    void SlotGetRemindList();
    void SlotResetStatistics();
    void SlotUpdateWifi();
    void SlotUpdateServer();
    void SlotCloseWgt();
    void SlotStartChk();
    void SlotTimerChk();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QList<QWidget*> PageWidgets(int page) const;
    // Reads <proc>/net/dev into portRxBytes (and the deltas when `deltas`).
    void ReadRxBytes(bool deltas);
    bool small_ = false;
};
