#pragma once

#include <QString>

class EventLog;

inline constexpr char SourceSection[] = "source";
constexpr int DefaultSourceBaud = 9600;
constexpr int DefaultSettleMs = 2000;
constexpr int MaxSettleMs = 60000;
// The meter's full scale: a larger reference current would be read as 1023 counts anyway.
constexpr double DefaultMaxCurrent = 34.1;

// The reference current source of section [source] in the settings file: where it is connected
// and the plain-text commands it understands. Read anew each time a run is prepared, so an edited
// file takes effect without restarting the tool.
struct SourceSettings
{
    enum class Link { None, Serial, Tcp };

    QString port; // a serial device path
    int baud = DefaultSourceBaud;
    QString host; // with tcpPort, an instrument on the network
    int tcpPort = 0;
    // %1 is the current in amperes, "." as decimal separator, three decimals.
    QString setCurrentCommand = QStringLiteral("OUT %1 A");
    QString onCommand = QStringLiteral("OPER");
    QString offCommand = QStringLiteral("STBY");
    QString identifyCommand = QStringLiteral("*IDN?");
    QString errorsCommand = QStringLiteral("ERR?"); // empty: the error queue is not asked
    QString noErrorReply = QStringLiteral("0");     // an error reply starting with this means none
    // Asked after Off to confirm it: the reply must start with outputOffReply. Empty: not asked.
    QString outputStateCommand = QStringLiteral("OPER?");
    QString outputOffReply = QStringLiteral("0");
    int settleMs = DefaultSettleMs;
    double maxCurrent = DefaultMaxCurrent;
    // A MaxCurrent that is there but cannot be read: the run is refused, never driven at full scale.
    QString maxCurrentProblem;

    // A port wins over a host when both are set.
    Link link() const;
    // "source /dev/ttyUSB1" or "source calibrator.lab:5025", for boxes and log lines.
    QString name() const;
    // Why the command templates cannot drive a source, or cannot drive it safely (a limit that cannot
    // be read, errors that would all count as none, an Off that switches on), or empty when they can.
    QString templateProblem() const;

    // Bad values of baud, tcp and Settle give their defaults and a log line; a bad MaxCurrent gives
    // a log line and maxCurrentProblem.
    static SourceSettings read(const QString& fileName, EventLog& log);
};

// How to configure a source, for the tooltip of what needs one.
QString sourceHowTo(const QString& settingsFile);
