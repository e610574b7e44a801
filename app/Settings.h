#pragma once

#include <QByteArray>
#include <QString>

// The settings file beside the executable, section "init".
extern QString IniFileName;

inline constexpr char IniSection[] = "init";
inline constexpr char DefaultPort[] = "\\\\.\\COM1";
constexpr int DefaultBaud = 19200;
constexpr bool DefaultAutoOpen = true;
constexpr int DefaultLogLines = 100;
constexpr int DefaultGridLines = 15;
constexpr int DefaultTimerInterval = 5;

// Read once at start by the main window; GridLines is used by the calibration window.
extern bool AutoOpen;
extern int GridLines;
extern int TimerInterval;

// Sets IniFileName from ProgramDir and ProgramName.
void InitIniFileName();

// Reads "AutoOpen", "LogLines", "GridLines" and "Timer", in that order, each with the
// variable's current value as its default. A Timer below 1 becomes 1.
void ReadStartSettings();

struct PortSettings
{
    QByteArray port; // upper-cased, as the port is opened under it
    int baud = DefaultBaud;
};

// Read anew at every opening of the port, so an edited file takes effect at the next opening.
PortSettings ReadPortSettings();

// Writes the polling interval under "timer"; raises "Unable to write to <file>" on failure.
void WriteTimerInterval(int seconds);
