#include "PortAdvice.h"
#include "PortAdviceSystem.h"

// Windows names its serial ports COM1, COM2, ... and lists them in the Device Manager; a port
// opens for one program at a time, and a second one is told "access denied".

QString portListHint()
{
    return QStringLiteral("Device Manager lists the ports present under \"Ports (COM & LPT)\"");
}

QString serialPortListHint()
{
    return QStringLiteral("Device Manager lists the serial ports present under \"Ports (COM & LPT)\"");
}

QString noAccessAdvice(const QString& path)
{
    return QStringLiteral("Port %1: no permission to open it. Ask the PC's administrator.").arg(path);
}

QString busyAdvice(const QString& path, const QString&)
{
    return QStringLiteral("Port %1 is in use by another program (a terminal, another velmira, a vendor's tool). "
                          "Close that program and try again.")
        .arg(path);
}

QString noPermissionAdvice(const NodeAccess& node)
{
    return noAccessAdvice(node.path);
}

// Windows shows no other holder of a port to this account: the opening itself is refused.
QString programsHolding(const QString&, const QString&)
{
    return {};
}
