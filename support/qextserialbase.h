#pragma once
// Serial line settings shared by the serial port classes, and the device interface they offer:
// an unbuffered, sequential QIODevice whose reads never wait (polled use: ask bytesAvailable(),
// then read what is there).
#include <QIODevice>
#include <QString>

enum BaudRateType { BAUD9600, BAUD19200, BAUD38400, BAUD57600, BAUD115200 };
enum DataBitsType { DATA_5, DATA_6, DATA_7, DATA_8 };
enum ParityType { PAR_NONE, PAR_ODD, PAR_EVEN };
enum StopBitsType { STOP_1, STOP_2 };
enum FlowType { FLOW_OFF, FLOW_HARDWARE, FLOW_XONXOFF };

class QextSerialBase : public QIODevice {
    Q_OBJECT
public:
    // Polling: the owner asks how many bytes wait; EventDriven: readyRead is emitted as well.
    enum QueryMode { Polling, EventDriven };

    QextSerialBase(const QString& name, QueryMode mode);
    ~QextSerialBase() override;

    QString portName() const { return portName_; }
    void setPortName(const QString& name) { portName_ = name; }
    QueryMode queryMode() const { return queryMode_; }

    // Each setter stores the value and applies it at once when the port is open; open() applies
    // them all. A value the line cannot take leaves the line as it was and sets lastError().
    virtual void setBaudRate(BaudRateType rate);
    virtual void setDataBits(DataBitsType bits);
    virtual void setParity(ParityType parity);
    virtual void setStopBits(StopBitsType bits);
    virtual void setFlowControl(FlowType flow);
    // Milliseconds a blocking read may wait. Reads of this class never wait, so the value is kept
    // for the owner's information only.
    virtual void setTimeout(long ms);

    BaudRateType baudRate() const { return baudRate_; }
    DataBitsType dataBits() const { return dataBits_; }
    ParityType parity() const { return parity_; }
    StopBitsType stopBits() const { return stopBits_; }
    FlowType flowControl() const { return flow_; }
    long timeout() const { return timeoutMs_; }

    // Why the last open, setting, read or write failed (empty after a success).
    QString lastError() const { return lastError_; }

    bool isSequential() const override { return true; }

protected:
    // Pushes every stored setting to the open line; false when the line refused.
    virtual bool applySettings() = 0;
    void setLastError(const QString& text) { lastError_ = text; }

    QString portName_;
    QueryMode queryMode_;
    BaudRateType baudRate_ = BAUD115200;
    DataBitsType dataBits_ = DATA_8;
    ParityType parity_ = PAR_NONE;
    StopBitsType stopBits_ = STOP_1;
    FlowType flow_ = FLOW_OFF;
    long timeoutMs_ = 0;
    QString lastError_;
};
