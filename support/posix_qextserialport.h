#pragma once
// A serial port on a POSIX terminal device (termios). The line is raw in both directions: no
// echo, no line editing, no signal characters, no CR/LF translation and no software flow
// control, so every byte value passes unchanged (the IO board's frames carry 0x0D, 0x11, 0x13 and
// 0x7F). The device is opened non-blocking and never becomes the controlling terminal: reads
// return what is there, and a write takes what the line can take at once and never waits.
#include "support/qextserialbase.h"

class Posix_QextSerialPort : public QextSerialBase {
    Q_OBJECT
public:
    explicit Posix_QextSerialPort(const QString& name, QueryMode mode = Polling);
    ~Posix_QextSerialPort() override;

    // Opens the device for the given mode (ReadOnly, WriteOnly or ReadWrite) and applies every
    // setting. False, with lastError() telling why, when the name is empty, the device cannot be
    // opened, is not a terminal, or refuses the settings.
    bool open(OpenMode mode) override;
    void close() override;

    // Bytes waiting to be read.
    qint64 bytesAvailable() const override;
    // True when the far end has gone (a pseudo-terminal whose other side closed, a device that
    // vanished): the port should be closed and opened again later.
    bool lineLost() const;
    // The file descriptor, -1 when closed.
    int handle() const { return fd_; }
    // Bytes that a write could not pass on at once (the line was full), since the port was made.
    qint64 droppedWriteBytes() const { return droppedWrite_; }

protected:
    bool applySettings() override;
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 size) override;

private:
    int fd_ = -1;
    qint64 droppedWrite_ = 0;
};
