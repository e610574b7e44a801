/*
 * Reads the tool's settings from up to two files and writes changes back to the user's own.
 * nameFiles() has to run first, since reading and writing both use the names it stores.
 * readStart() fills the fields of this object once, while readPort() leaves it untouched and
 * returns a fresh PortSettings at each call. Both read through a LayeredSettings built on the
 * spot.
 */
#include "Settings.h"

#include "Convert.h"
#include "EventLog.h"
#include "IniFile.h"
#include "ProgramPaths.h"

namespace {

QByteArray asciiUpper(const QString& text)
{
    // Only a to z change, one byte for one byte, so "\\.\com3" becomes "\\.\COM3" in any locale.
    // Characters outside Latin-1 do not survive the conversion.
    QByteArray bytes = text.toLatin1();
    for (char& c : bytes) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return bytes;
}

// The installed file under the user's, key by key: a key the user's file lacks keeps the installed
// value, and a key neither has keeps the caller's default.
class LayeredSettings
{
public:
    explicit LayeredSettings(const Settings& settings)
        : own(settings.fileName), installed(settings.installedFileName)
    {
    }
    QString readString(const QString& key, const QString& defaultValue) const
    {
        return own.readString(section, key,
                              under() ? installed.readString(section, key, defaultValue) : defaultValue);
    }
    int readInteger(const QString& key, int defaultValue) const
    {
        // The installed file's answer serves as the default for the user's file: with a default of
        // 15 and GridLines=20 only in the installed file, the result is 20.
        return own.readInteger(section, key,
                               under() ? installed.readInteger(section, key, defaultValue) : defaultValue);
    }
    bool readBool(const QString& key, bool defaultValue) const
    {
        return own.readBool(section, key,
                            under() ? installed.readBool(section, key, defaultValue) : defaultValue);
    }

private:
    bool under() const { return !installed.fileName().isEmpty(); }

    const IniFile own;
    const IniFile installed;
    const QString section = QLatin1String(IniSection);
};

// A key whose text is not an integer within its bounds gives the default, and the technician is
// told: a calibration read with the wrong number of samples would go unnoticed.
int readBounded(const LayeredSettings& ini, const QString& key, int low, int high, int defaultValue,
                EventLog& log)
{
    const QString text = ini.readString(key, QString());
    // A missing or empty key is no mistake, so it takes the default without a log line.
    if (text.isEmpty())
        return defaultValue;
    int value = 0;
    // Both bounds are allowed: Samples=100 is accepted, while 101 is logged and replaced by 8.
    if (tryStrToInt(text, value) && value >= low && value <= high)
        return value;
    log.add(format("%s=%s is not a number from %d to %d, using %d", key, text, low, high, defaultValue));
    return defaultValue;
}

} // namespace

void Settings::nameFiles(const ProgramPaths& paths)
{
    fileName = paths.settingsFile();
    // An empty name switches the lower layer off, so one file is not consulted twice.
    installedFileName = paths.installedSettingsFile() == fileName ? QString() : paths.installedSettingsFile();
}

void Settings::readStart(EventLog& log)
{
    const LayeredSettings ini(*this);
    autoOpen = ini.readBool(QStringLiteral("AutoOpen"), autoOpen);
    log.setLineLimit(ini.readInteger(QStringLiteral("LogLines"), log.lineLimit()));
    gridLines = ini.readInteger(QStringLiteral("GridLines"), gridLines);
    timerInterval = ini.readInteger(QStringLiteral("Timer"), timerInterval);
    if (timerInterval < 1)
        timerInterval = 1;
    // Unlike the keys above, these two fall back to the constants, not to the values already held.
    samples = readBounded(ini, QStringLiteral("Samples"), MinSamples, MaxSamples, DefaultSamples, log);
    maxSpread = readBounded(ini, QStringLiteral("MaxSpread"), 0, MaxMaxSpread, DefaultMaxSpread, log);
}

PortSettings Settings::readPort() const
{
    const LayeredSettings ini(*this);
    PortSettings settings;
    settings.typed = portForThisRun.isEmpty()
                         ? ini.readString(QStringLiteral("port"), QLatin1String(DefaultPort))
                         : portForThisRun;
    settings.forThisRun = !portForThisRun.isEmpty();
    settings.port = asciiUpper(settings.typed);
    settings.baud = ini.readInteger(QStringLiteral("baud"), DefaultBaud);
    // The port is looked up again with an empty default, because typed already has DefaultPort
    // filled in for a missing key and cannot show the difference.
    settings.portSet =
        !portForThisRun.isEmpty() || !ini.readString(QStringLiteral("port"), QString()).trimmed().isEmpty();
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
