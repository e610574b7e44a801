#include "Settings.h"

#include "Convert.h"
#include "EventLog.h"
#include "IniFile.h"

namespace {

QByteArray asciiUpper(const QString& text)
{
    QByteArray bytes = text.toLatin1();
    for (char& c : bytes) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return bytes;
}

// A key whose text is not an integer within its bounds gives the default, and the technician is
// told: a calibration read with the wrong number of samples would go unnoticed.
int readBounded(const IniFile& ini, const QString& key, int low, int high, int defaultValue, EventLog& log)
{
    const QString text = ini.readString(QLatin1String(IniSection), key, QString());
    if (text.isEmpty())
        return defaultValue;
    int value = 0;
    if (tryStrToInt(text, value) && value >= low && value <= high)
        return value;
    log.add(format("%s=%s is not a number from %d to %d, using %d", key, text, low, high, defaultValue));
    return defaultValue;
}

} // namespace

void Settings::nameFile(const QString& programDir, const QString& programName)
{
    fileName = programDir + programName + QStringLiteral(".ini");
}

void Settings::readStart(EventLog& log)
{
    const IniFile ini(fileName);
    const QString section = QLatin1String(IniSection);
    autoOpen = ini.readBool(section, QStringLiteral("AutoOpen"), autoOpen);
    log.setLineLimit(ini.readInteger(section, QStringLiteral("LogLines"), log.lineLimit()));
    gridLines = ini.readInteger(section, QStringLiteral("GridLines"), gridLines);
    timerInterval = ini.readInteger(section, QStringLiteral("Timer"), timerInterval);
    if (timerInterval < 1)
        timerInterval = 1;
    samples = readBounded(ini, QStringLiteral("Samples"), MinSamples, MaxSamples, DefaultSamples, log);
    maxSpread = readBounded(ini, QStringLiteral("MaxSpread"), 0, MaxMaxSpread, DefaultMaxSpread, log);
}

PortSettings Settings::readPort() const
{
    const IniFile ini(fileName);
    const QString section = QLatin1String(IniSection);
    PortSettings settings;
    settings.port = asciiUpper(
        portForThisRun.isEmpty() ? ini.readString(section, QStringLiteral("port"), QLatin1String(DefaultPort))
                                 : portForThisRun);
    settings.baud = ini.readInteger(section, QStringLiteral("baud"), DefaultBaud);
    settings.portSet = !portForThisRun.isEmpty() ||
                       !ini.readString(section, QStringLiteral("port"), QString()).trimmed().isEmpty();
    return settings;
}

void Settings::writeTimerInterval(int seconds) const
{
    IniFile(fileName).writeInteger(QLatin1String(IniSection), QStringLiteral("timer"), seconds);
}

void Settings::writePort(const QString& port) const
{
    IniFile(fileName).writeString(QLatin1String(IniSection), QStringLiteral("port"), port);
}
