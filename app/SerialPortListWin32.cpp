#include "SerialPortList.h"

#include <QHash>

#include <algorithm>

#include <windows.h>
#include <setupapi.h>

namespace {

// The names the Device Manager shows under "Ports (COM & LPT)" ("USB Serial Port (COM3)"), by COM
// name. Drivers that register no device of that class (and wine) give none.
QHash<QString, QString> friendlyNames()
{
    QHash<QString, QString> names;
    // GUID_DEVCLASS_PORTS
    const GUID ports = {0x4d36e978, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};
    const HDEVINFO devices = ::SetupDiGetClassDevsW(&ports, nullptr, nullptr, DIGCF_PRESENT);
    if (devices == INVALID_HANDLE_VALUE)
        return names;
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    for (DWORD index = 0; ::SetupDiEnumDeviceInfo(devices, index, &device); ++index) {
        const HKEY key = ::SetupDiOpenDevRegKey(devices, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
        if (key == INVALID_HANDLE_VALUE)
            continue;
        wchar_t port[64] = {};
        DWORD portBytes = sizeof port - sizeof port[0];
        DWORD type = 0;
        const bool named = ::RegQueryValueExW(key, L"PortName", nullptr, &type, reinterpret_cast<BYTE*>(port),
                                              &portBytes) == ERROR_SUCCESS &&
                           type == REG_SZ;
        ::RegCloseKey(key);
        wchar_t friendly[256] = {};
        if (named && ::SetupDiGetDeviceRegistryPropertyW(devices, &device, SPDRP_FRIENDLYNAME, nullptr,
                                                         reinterpret_cast<BYTE*>(friendly),
                                                         sizeof friendly - sizeof friendly[0], nullptr))
            names.insert(QString::fromWCharArray(port).toUpper(), QString::fromWCharArray(friendly));
    }
    ::SetupDiDestroyDeviceInfoList(devices);
    return names;
}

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
    const QHash<QString, QString> friendly = friendlyNames();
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
        const QString described = friendly.value(name.toUpper());
        ports.append({QStringLiteral("\\\\.\\") + name.toUpper(),
                      described.isEmpty() ? QString::fromWCharArray(device, int(deviceLength)) : described});
    }
    ::RegCloseKey(key);
    std::sort(ports.begin(), ports.end(), [](const SerialPortEntry& a, const SerialPortEntry& b) {
        return portNumber(a.path.mid(4)) < portNumber(b.path.mid(4));
    });
    return ports;
}
