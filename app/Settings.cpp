#include "Settings.h"

#include "EventLog.h"
#include "IniFile.h"
#include "ProgramPaths.h"

QString IniFileName;
bool AutoOpen = DefaultAutoOpen;
int GridLines = DefaultGridLines;
int TimerInterval = DefaultTimerInterval;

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

} // namespace

void InitIniFileName()
{
    IniFileName = ProgramDir + ProgramName + QStringLiteral(".ini");
}

void ReadStartSettings()
{
    const IniFile ini(IniFileName);
    const QString section = QLatin1String(IniSection);
    AutoOpen = ini.ReadBool(section, QStringLiteral("AutoOpen"), AutoOpen);
    TheEventLog().SetLineLimit(
        ini.ReadInteger(section, QStringLiteral("LogLines"), TheEventLog().LineLimit()));
    GridLines = ini.ReadInteger(section, QStringLiteral("GridLines"), GridLines);
    TimerInterval = ini.ReadInteger(section, QStringLiteral("Timer"), TimerInterval);
    if (TimerInterval < 1)
        TimerInterval = 1;
}

PortSettings ReadPortSettings()
{
    const IniFile ini(IniFileName);
    const QString section = QLatin1String(IniSection);
    PortSettings settings;
    settings.port = AsciiUpper(ini.ReadString(section, QStringLiteral("port"), QLatin1String(DefaultPort)));
    settings.baud = ini.ReadInteger(section, QStringLiteral("baud"), DefaultBaud);
    return settings;
}

void WriteTimerInterval(int seconds)
{
    IniFile(IniFileName).WriteInteger(QLatin1String(IniSection), QStringLiteral("timer"), seconds);
}
