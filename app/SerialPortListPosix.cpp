/*
 * Builds the port list from directory entries and small attribute files, then marks each entry for
 * console use and access. findSerialPorts() takes the by-id links first and then walks NodeKinds
 * in table order; a row without its own text goes through describeUart(), which may drop the node.
 * Marking comes last, over the full list, so links and nodes are judged by the same rules. An
 * adapter with a by-id link can appear a second time under its node name.
 */
#include "SerialPortListPosix.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The kernel's PORT_* numbers of the common UARTs, as /sys/class/tty/ttyS*/type gives them.
QString uartName(int type)
{
    static const char* const names[] = {nullptr,   "8250",  "16450",    "16550",  "16550A", "Cirrus", "16650",
                                        "16650V2", "16750", "Startech", "16C950", "16654",  "16850"};
    // Index 0 holds a null pointer and must stay out of the lookup. Type 4 gives "UART 16550A"; 13
    // is past the table and gives "UART type 13".
    if (type > 0 && type < int(std::size(names)))
        return QStringLiteral("UART %1").arg(QLatin1String(names[type]));
    return QStringLiteral("UART type %1").arg(type);
}

// A file that cannot be opened and an empty one both give an empty string, so callers treat them
// alike. Trimming removes the newline that ends an attribute.
QString readAttribute(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(file.read(256)).trimmed();
}

QString driverName(const QString& ttyDir)
{
    // exists() follows the link, so a missing or dangling one gives an empty name; otherwise the
    // last part of its target names the driver.
    const QFileInfo driver(ttyDir + QStringLiteral("/device/driver"));
    return driver.exists() ? QFileInfo(driver.symLinkTarget()).fileName() : QString();
}

// No value means the node is not to be listed. Type 4, port 0x3F8 and irq 4 give "UART 16550A, I/O
// 0x3F8, IRQ 4".
std::optional<QString> describeUart(const QString& ttyDir)
{
    const QString driver = driverName(ttyDir);
    if (driver.isEmpty())
        return std::nullopt;
    const QString typeText = readAttribute(ttyDir + QStringLiteral("/type"));
    bool known = false;
    const int type = typeText.toInt(&known);
    // Older kernels have no type attribute; their placeholders hang on the serial8250 platform driver.
    if (known ? type == 0 : driver == QStringLiteral("serial8250"))
        return std::nullopt;
    QString text = known ? uartName(type) : QStringLiteral("UART");
    const QString port = readAttribute(ttyDir + QStringLiteral("/port"));
    // Base 0 accepts the 0x prefix. Text that is no number converts to 0 and is left out like a
    // real zero.
    if (!port.isEmpty() && port.toUInt(nullptr, 0) != 0)
        text += QStringLiteral(", I/O %1").arg(port);
    const QString irq = readAttribute(ttyDir + QStringLiteral("/irq"));
    if (!irq.isEmpty() && irq != QStringLiteral("0"))
        text += QStringLiteral(", IRQ %1").arg(irq);
    return text;
}

struct NodeKind
{
    const char* prefix;
    const char* what;
};

const NodeKind NodeKinds[] = {
    {"ttyACM", "USB modem (CDC ACM)"},
    {"ttyS", nullptr}, // described by its UART
    {"ttyUSB", "USB serial adapter"},
};

QStringList activeConsoles(const QString& sysRoot)
{
    return readAttribute(sysRoot + QStringLiteral("/class/tty/console/active"))
        .split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

void markAccess(SerialPortEntry& entry, const QStringList& consoles, const PortUser& user)
{
    // A by-id link stands for the node it points to.
    const QFileInfo node(entry.path);
    // The console list holds bare names such as ttyS0, so a link is resolved before comparing. The
    // canonical path is empty when the node does not exist, and then the entry's own name is used.
    const QString nodeName = QFileInfo(node.canonicalFilePath()).fileName();
    entry.systemConsole = consoles.contains(nodeName.isEmpty() ? node.fileName() : nodeName);
    struct stat status {};
    // stat() follows links, so the node's own owner and mode count. When it fails, noAccess stays
    // false.
    if (::stat(QFile::encodeName(entry.path).constData(), &status) == 0)
        entry.noAccess = !mayReadAndWrite(status.st_uid, status.st_gid, status.st_mode, user);
}

} // namespace

PortUser PortUser::current()
{
    PortUser user{::geteuid(), ::getegid(), {}};
    const int count = ::getgroups(0, nullptr);
    if (count > 0) {
        user.groups.resize(count);
        // If the group count changed between the two calls, the list is dropped and only the
        // effective group is left to match.
        if (::getgroups(count, user.groups.data()) != count)
            user.groups.clear();
    }
    return user;
}

bool mayReadAndWrite(uid_t owner, gid_t group, mode_t mode, const PortUser& user)
{
    if (user.uid == 0)
        return true;
    constexpr mode_t ReadWrite = 06;
    // The first class that matches decides alone: with mode 0460 the owner is refused, although
    // the group may read and write.
    if (user.uid == owner)
        return ((mode >> 6) & ReadWrite) == ReadWrite;
    if (user.gid == group || user.groups.contains(group))
        return ((mode >> 3) & ReadWrite) == ReadWrite;
    return (mode & ReadWrite) == ReadWrite;
}

QList<SerialPortEntry> findSerialPorts(const QString& devRoot, const QString& sysRoot, const PortUser& user)
{
    QList<SerialPortEntry> ports;

    const QDir byId(devRoot + QStringLiteral("/serial/by-id"));
    for (const QFileInfo& link :
         byId.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name)) {
        // A link left behind by an unplugged adapter points nowhere.
        if (link.isSymLink() && link.exists())
            ports.append({link.absoluteFilePath(), QStringLiteral("-> ") + link.symLinkTarget()});
    }

    const QDir dev(devRoot);
    for (const NodeKind& kind : NodeKinds) {
        const QString prefix = QLatin1String(kind.prefix);
        // The wildcard used below also lets through names such as ttySAC0; the anchored digits
        // reject them and capture the number for sorting.
        const QRegularExpression pattern(QStringLiteral("^%1(\\d+)$").arg(prefix));
        QList<std::pair<int, QString>> found;
        for (const QString& name : dev.entryList({prefix + QLatin1Char('*')}, QDir::System | QDir::Files)) {
            const QRegularExpressionMatch match = pattern.match(name);
            if (match.hasMatch())
                found.append({match.captured(1).toInt(), name});
        }
        // Pairs compare by number first, so ttyUSB2 comes before ttyUSB10, which plain name order
        // would reverse.
        std::sort(found.begin(), found.end());
        for (const auto& [number, name] : found) {
            const QString ttyDir = sysRoot + QStringLiteral("/class/tty/") + name;
            QString description;
            if (kind.what) {
                description = QLatin1String(kind.what);
                const QString driver = driverName(ttyDir);
                if (!driver.isEmpty())
                    description += QStringLiteral(", driver %1").arg(driver);
            } else {
                const std::optional<QString> uart = describeUart(ttyDir);
                if (!uart)
                    continue;
                description = *uart;
            }
            ports.append({dev.filePath(name), description});
        }
    }
    const QStringList consoles = activeConsoles(sysRoot);
    for (SerialPortEntry& port : ports)
        markAccess(port, consoles, user);
    return ports;
}

QList<SerialPortEntry> serialPortsPresent()
{
    return findSerialPorts(QStringLiteral("/dev"), QStringLiteral("/sys"));
}
