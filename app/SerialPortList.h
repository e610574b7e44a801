#pragma once

#include <QList>
#include <QString>

struct SerialPortEntry
{
    QString path;        // what goes into port= of the settings file
    QString description; // what is behind it, where the system tells
};

// The serial ports present under devRoot, found from directory entries and the kernel's sysfs
// attributes under sysRoot alone: no device node is opened, so the console on ttyS0 is never
// disturbed. First the stable /dev/serial/by-id names of USB adapters, then ttyACM, ttyS and ttyUSB
// nodes in number order. A ttyS node counts only when a driver has bound it to a UART whose type the
// kernel detected; the legacy 8250 placeholders (type 0) are left out.
QList<SerialPortEntry> FindSerialPorts(const QString& devRoot, const QString& sysRoot);

// One port a line, the paths in one column; "no serial ports found" when the list is empty.
QString FormatSerialPorts(const QList<SerialPortEntry>& ports);
