#include "Settings.h"

#include "Convert.h"
#include "EventLog.h"
#include "IniFile.h"

namespace {

QByteArray AsciiUpper(const QString& text)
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
int ReadBounded(const IniFile& ini, const QString& key, int low, int high, int defaultValue, EventLog& log)
{
    const QString text = ini.ReadString(QLatin1String(IniSection), key, QString());
    if (text.isEmpty())
        return defaultValue;
    int value = 0;
    if (TryStrToInt(text, value) && value >= low && value <= high)
        return value;
    log.Add(Format("%s=%s is not a number from %d to %d, using %d", key, text, low, high, defaultValue));
    return defaultValue;
}

} // namespace

void Settings::NameFile(const QString& programDir, const QString& programName)
{
    fileName = programDir + programName + QStringLiteral(".ini");
}

void Settings::ReadStart(EventLog& log)
{
    const IniFile ini(fileName);
    const QString section = QLatin1String(IniSection);
    autoOpen = ini.ReadBool(section, QStringLiteral("AutoOpen"), autoOpen);
    log.SetLineLimit(ini.ReadInteger(section, QStringLiteral("LogLines"), log.LineLimit()));
    gridLines = ini.ReadInteger(section, QStringLiteral("GridLines"), gridLines);
    timerInterval = ini.ReadInteger(section, QStringLiteral("Timer"), timerInterval);
    if (timerInterval < 1)
        timerInterval = 1;
    samples = ReadBounded(ini, QStringLiteral("Samples"), MinSamples, MaxSamples, DefaultSamples, log);
    maxSpread = ReadBounded(ini, QStringLiteral("MaxSpread"), 0, MaxMaxSpread, DefaultMaxSpread, log);
}

PortSettings Settings::ReadPort() const
{
    const IniFile ini(fileName);
    const QString section = QLatin1String(IniSection);
    PortSettings settings;
    settings.port = AsciiUpper(portForThisRun.isEmpty()
                                   ? ini.ReadString(section, QStringLiteral("port"), QLatin1String(DefaultPort))
                                   : portForThisRun);
    settings.baud = ini.ReadInteger(section, QStringLiteral("baud"), DefaultBaud);
    settings.portSet = !portForThisRun.isEmpty()
                       || !ini.ReadString(section, QStringLiteral("port"), QString()).trimmed().isEmpty();
    return settings;
}

void Settings::WriteTimerInterval(int seconds) const
{
    IniFile(fileName).WriteInteger(QLatin1String(IniSection), QStringLiteral("timer"), seconds);
}

void Settings::writePort(const QString& port) const
{
    IniFile(fileName).WriteString(QLatin1String(IniSection), QStringLiteral("port"), port);
}
