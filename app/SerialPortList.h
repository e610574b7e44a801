#pragma once

#include <QList>
#include <QString>


struct SerialPortEntry
{
    QString path;        // what goes into port= of the settings file
    QString description; // what is behind it, where the system tells
    bool systemConsole = false; // the kernel writes its console there: opening it disturbs the machine
    bool noAccess = false;      // its permission bits and groups keep this user from opening it
};

// The serial ports this system has, as the port dialog and --list-ports show them.
QList<SerialPortEntry> serialPortsPresent();

// One port a line, the paths in one column, then the description and the marks "(system console)"
// and "(no access)"; "no serial ports found" when the list is empty.
QString formatSerialPorts(const QList<SerialPortEntry>& ports);
