/*
 * Lays the ports out as text in two passes: the first finds the longest path, the second writes
 * the lines.
 */
#include "SerialPortList.h"

#include <algorithm>

QString formatSerialPorts(const QList<SerialPortEntry>& ports)
{
    if (ports.isEmpty())
        return QStringLiteral("no serial ports found\n");
    qsizetype width = 0;
    for (const SerialPortEntry& port : ports)
        width = std::max(width, port.path.size());
    QString text;
    for (const SerialPortEntry& port : ports) {
        // With paths of 10 and 12 characters both descriptions start 14 characters in.
        text += port.path.leftJustified(width + 2) + port.description;
        if (port.systemConsole)
            text += QStringLiteral(" (system console)");
        if (port.noAccess)
            text += QStringLiteral(" (no access)");
        text += QLatin1Char('\n');
    }
    return text;
}
