#pragma once

// The port list from the device folder and the kernel's attributes: the POSIX side of
// serialPortsPresent(), open to tests with folders of their own.
#include "SerialPortList.h"

#include <sys/types.h>

// Whose access the list judges: the running user, or another one in tests.
struct PortUser
{
    uid_t uid = 0;
    gid_t gid = 0;
    QList<gid_t> groups;

    static PortUser current();
};

// Whether a node of that owner and mode can be opened for reading and writing by the user, judged
// from the permission bits alone, the way the kernel does, without opening it.
bool mayReadAndWrite(uid_t owner, gid_t group, mode_t mode, const PortUser& user);

// The serial ports present under devRoot, found from directory entries and the kernel's sysfs
// attributes under sysRoot alone: no device node is opened, so the console on ttyS0 is never
// disturbed. First the stable /dev/serial/by-id names of USB adapters, then ttyACM, ttyS and ttyUSB
// nodes in number order. A ttyS node counts only when a driver has bound it to a UART whose type the
// kernel detected; the legacy 8250 placeholders (type 0) are left out.
// Each entry also says whether it is the system console (from sysRoot/class/tty/console/active) and
// whether the user lacks access to it.
QList<SerialPortEntry> findSerialPorts(const QString& devRoot, const QString& sysRoot,
                                       const PortUser& user = PortUser::current());
