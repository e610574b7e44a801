#include "SerialPortList.h"

#include <algorithm>

#include <windows.h>

namespace {

// "COM12" sorts after "COM2".
int portNumber(const QString& name)
{
    return name.mid(3).toInt();
}

} // namespace

// The system's own list of serial ports: every driver that makes a COM port writes it under
// HARDWARE\DEVICEMAP\SERIALCOMM, the device's name as the value's name and the COM name as its data.
// Nothing is opened.
QList<SerialPortEntry> serialPortsPresent()
{
    QList<SerialPortEntry> ports;
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return ports;
    for (DWORD index = 0;; ++index) {
        wchar_t device[256];
        DWORD deviceLength = sizeof device / sizeof device[0];
        wchar_t com[64];
        DWORD comBytes = sizeof com;
        DWORD type = 0;
        const LONG result = ::RegEnumValueW(key, index, device, &deviceLength, nullptr, &type,
                                            reinterpret_cast<BYTE*>(com), &comBytes);
        if (result == ERROR_NO_MORE_ITEMS)
            break;
        if (result != ERROR_SUCCESS || type != REG_SZ)
            continue;
        QString name = QString::fromWCharArray(com, int(comBytes / sizeof(wchar_t)));
        while (name.endsWith(QChar(u'\0')))
            name.chop(1);
        if (!name.startsWith(QStringLiteral("COM"), Qt::CaseInsensitive))
            continue;
        // What goes into port= is the name the program opens, as in the default \\.\COM1.
        ports.append({QStringLiteral("\\\\.\\") + name.toUpper(), QString::fromWCharArray(device, int(deviceLength))});
    }
    ::RegCloseKey(key);
    std::sort(ports.begin(), ports.end(), [](const SerialPortEntry& a, const SerialPortEntry& b) {
        return portNumber(a.path.mid(4)) < portNumber(b.path.mid(4));
    });
    return ports;
}
