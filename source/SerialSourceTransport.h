#pragma once

#include "ComApi.h"
#include "SourceTransport.h"

// A source on a serial port of our own layer: opened exclusively, 8N1 at the given baud rate.
class SerialSourceTransport : public SourceTransport
{
public:
    SerialSourceTransport(QString port, int baud);
    ~SerialSourceTransport() override;

    bool open(QString& error) override;
    void close() override;
    bool isOpen() const override { return handle != NoPortHandle; }
    std::intptr_t nativeHandle() const override { return handle == NoPortHandle ? -1 : handle; }
    bool writeLine(const QByteArray& text, QString& error) override;

protected:
    Wait receive(int ms, QString& error) override;

private:
    QString failure(const QString& step) const;

    QString port;
    int baud;
    PortHandle handle = NoPortHandle;
};
