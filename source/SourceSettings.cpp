/*
 * Turns the [source] section into a SourceSettings and judges whether a run may use it. read()
 * starts from the struct's defaults, replaces what the file gives and logs bad numbers as it meets
 * them. link() picks the connection from port, host and tcpPort, and name() puts it into words.
 * Nothing here stops a run by itself: a caller has to ask templateProblem(), which also hands on
 * the trouble readMaxCurrent() stored.
 */
#include "SourceSettings.h"

#include "Convert.h"
#include "EventLog.h"
#include "IniFile.h"

#include <cmath>

namespace {

// Integers out of their bounds give the default and the technician is told, as Samples does: a
// settle time quietly cut short would put unsteady readings into the grid.
int readBounded(const IniFile& ini, const QString& key, int low, int high, int defaultValue, EventLog& log)
{
    // An absent key and a blank value both end as empty text, which gives the default without a
    // log line.
    const QString text = ini.readString(QLatin1String(SourceSection), key, QString()).trimmed();
    if (text.isEmpty())
        return defaultValue;
    int value = 0;
    // Both bounds are allowed values. baud=40 lies below 50, so it is logged and becomes 9600.
    if (tryStrToInt(text, value) && value >= low && value <= high)
        return value;
    log.add(
        format("[source] %s=%s is not a number from %d to %d, using %d", key, text, low, high, defaultValue));
    return defaultValue;
}

// A limit the technician wrote and the tool cannot read refuses every run: falling back to full
// scale would raise the limit above what was meant.
void readMaxCurrent(const IniFile& ini, SourceSettings& s, EventLog& log)
{
    const QString key = QStringLiteral("MaxCurrent");
    const QString text = ini.readString(QLatin1String(SourceSection), key, QString()).trimmed();
    // With no limit written, maxCurrent keeps the struct's full scale and no problem is noted.
    if (text.isEmpty())
        return;
    bool ok = false;
    const double value = text.toDouble(&ok); // "C" locale: "." separates the decimals
    // 12.5 passes and so does 34.1 itself; 0, 40 and "12,5" do not.
    if (ok && std::isfinite(value) && value > 0 && value <= DefaultMaxCurrent) {
        s.maxCurrent = value;
        return;
    }
    // The refusal rests on maxCurrentProblem, which templateProblem() returns, and not on this 0.
    s.maxCurrent = 0.0;
    s.maxCurrentProblem = format("MaxCurrent=%s is not a current above 0 and up to %.1f A", text, DefaultMaxCurrent);
    log.add(QStringLiteral("[source] ") + s.maxCurrentProblem + QStringLiteral(": no run until it is mended"));
}

} // namespace

// A host without a valid tcp port counts as no link, and name() then gives just "source".
SourceSettings::Link SourceSettings::link() const
{
    if (!port.isEmpty())
        return Link::Serial;
    if (!host.isEmpty() && tcpPort > 0)
        return Link::Tcp;
    return Link::None;
}

QString SourceSettings::name() const
{
    switch (link()) {
    case Link::Serial:
        return QStringLiteral("source ") + port;
    case Link::Tcp:
        return QStringLiteral("source %1:%2").arg(host).arg(tcpPort);
    case Link::None:
        break;
    }
    return QStringLiteral("source");
}

// Returns the first problem found, so a second one shows only after the first is mended.
QString SourceSettings::templateProblem() const
{
    // The message is joined with + because arg() would replace the %1 that it has to show.
    if (!setCurrentCommand.contains(QLatin1String("%1")))
        return QStringLiteral("SetCurrent=") + setCurrentCommand +
               QStringLiteral(" has no %1 for the current");
    if (offCommand.trimmed().isEmpty())
        return QStringLiteral("Off= is empty: the output could not be switched off");
    if (onCommand.trimmed().isEmpty())
        return QStringLiteral("On= is empty");
    if (identifyCommand.trimmed().isEmpty())
        return QStringLiteral("Identify= is empty");
    if (!maxCurrentProblem.isEmpty())
        return maxCurrentProblem;
    // Every text starts with an empty one, so an empty NoError= would match any reply. It does not
    // matter when Errors= is empty, as the queue is then not asked.
    if (!errorsCommand.isEmpty() && noErrorReply.isEmpty())
        return QStringLiteral("NoError= is empty: every error the source reports would count as none");
    // Instruments take their commands in any case and spacing: "oper" switches on as "OPER" does.
    if (offCommand.simplified().compare(onCommand.simplified(), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Off=%1 is the same as On=: the output could not be switched off").arg(offCommand);
    if (!outputStateCommand.isEmpty() && outputOffReply.isEmpty())
        return QStringLiteral("OutputOff= is empty: every output state would count as off");
    return {};
}

SourceSettings SourceSettings::read(const QString& fileName, EventLog& log)
{
    const IniFile ini(fileName);
    const QString section = QLatin1String(SourceSection);
    SourceSettings s;
    const auto text = [&](const char* key, const QString& value) {
        return ini.readString(section, QLatin1String(key), value).trimmed();
    };
    s.port = text("port", QString());
    s.host = text("host", QString());
    s.baud = readBounded(ini, QStringLiteral("baud"), 50, 4000000, DefaultSourceBaud, log);
    // The default 0 lies outside 1 to 65535, so it cannot be mistaken for a written port:
    // tcp=70000 becomes 0, and link() passes over the host.
    s.tcpPort = readBounded(ini, QStringLiteral("tcp"), 1, 65535, 0, log);
    // From here each field is its own fallback, so an absent key keeps the default written in the
    // struct.
    s.setCurrentCommand = text("SetCurrent", s.setCurrentCommand);
    s.onCommand = text("On", s.onCommand);
    s.offCommand = text("Off", s.offCommand);
    s.identifyCommand = text("Identify", s.identifyCommand);
    s.errorsCommand = text("Errors", s.errorsCommand);
    s.noErrorReply = text("NoError", s.noErrorReply);
    s.outputStateCommand = text("OutputState", s.outputStateCommand);
    s.outputOffReply = text("OutputOff", s.outputOffReply);
    s.settleMs = readBounded(ini, QStringLiteral("Settle"), 0, MaxSettleMs, DefaultSettleMs, log);
    readMaxCurrent(ini, s, log);
    // Logged only when no serial port is set, since that would win over the host anyway.
    if (!s.host.isEmpty() && s.tcpPort == 0 && s.port.isEmpty())
        log.add(QStringLiteral("[source] host=%1 has no tcp= port").arg(s.host));
    return s;
}

// Names the same two ways to connect that link() tells apart; a new kind of link needs its keys
// here too.
QString sourceHowTo(const QString& settingsFile)
{
    return QStringLiteral("No reference source is configured: add a section [source] with port= (a serial "
                          "port) or host= and tcp= (a network instrument) to %1")
        .arg(settingsFile);
}
