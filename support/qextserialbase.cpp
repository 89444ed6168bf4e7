/*
 * Stores the line settings and, while the port is open, has the subclass push the whole set again
 * through applySettings() after a change.
 */
#include "support/qextserialbase.h"

QextSerialBase::QextSerialBase(const QString& name, QueryMode mode) : portName_(name), queryMode_(mode) {}

QextSerialBase::~QextSerialBase() = default;

void QextSerialBase::setBaudRate(BaudRateType rate)
{
    // Stored first, because applySettings() takes its values from the members.
    baudRate_ = rate;
    if (isOpen())
        applySettings();
}

void QextSerialBase::setDataBits(DataBitsType bits)
{
    dataBits_ = bits;
    if (isOpen())
        applySettings();
}

void QextSerialBase::setParity(ParityType parity)
{
    parity_ = parity;
    if (isOpen())
        applySettings();
}

void QextSerialBase::setStopBits(StopBitsType bits)
{
    stopBits_ = bits;
    if (isOpen())
        applySettings();
}

void QextSerialBase::setFlowControl(FlowType flow)
{
    flow_ = flow;
    if (isOpen())
        applySettings();
}

void QextSerialBase::setTimeout(long ms) { timeoutMs_ = ms; }
