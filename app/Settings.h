#pragma once

#include <QByteArray>
#include <QString>

inline constexpr char IniSection[] = "init";
inline constexpr char DefaultPort[] = "\\\\.\\COM1";
constexpr int DefaultBaud = 19200;
constexpr bool DefaultAutoOpen = true;
constexpr int DefaultLogLines = 100;
constexpr int DefaultGridLines = 15;
constexpr int DefaultTimerInterval = 5;
// Current records averaged for one calibration point, and the spread of one channel's records
// (in counts) above which the reference current is taken as not steady.
constexpr int DefaultSamples = 8;
constexpr int MinSamples = 1;
constexpr int MaxSamples = 100;
constexpr int DefaultMaxSpread = 3;
constexpr int MaxMaxSpread = 1023;

struct PortSettings
{
    QByteArray port; // upper-cased, as the port is opened under it
    int baud = DefaultBaud;
    bool portSet = true; // false when the file's port= is missing or empty and no port was given for this run
    QString typed = {};  // as the technician typed it, for what the tool shows
    bool forThisRun = false; // from --port or "Select port...", not from the file's port=
};

class EventLog;
struct ProgramPaths;

// The settings file, section "init", and the start values read from it. The entry point makes the
// tool's one instance and the main window reads it at start; the link reads the port from it at every
// opening and the calibration window is built with its grid lines.
//
// In a read-only install two files take part: the one beside the executable (installedFileName), set up
// by whoever installed the tool, and the technician's own (fileName), whose keys win one by one. The
// tool writes only to fileName.
struct Settings
{
    QString fileName;
    QString installedFileName; // empty when it is fileName itself
    bool autoOpen = DefaultAutoOpen;
    int gridLines = DefaultGridLines;
    // The polling interval in seconds; the technician may change it while the tool runs.
    int timerInterval = DefaultTimerInterval;
    // A port given on the command line for this run; it wins over the file's and is never written.
    QString portForThisRun;
    int samples = DefaultSamples;
    int maxSpread = DefaultMaxSpread;

    // Names the files from the program's paths.
    void nameFiles(const ProgramPaths& paths);

    // Reads "AutoOpen", "LogLines" (into the event log's line limit), "GridLines" and "Timer", in
    // that order, each with the current value as its default. A Timer below 1 becomes 1.
    // Then "Samples" and "MaxSpread", whose bad values give their defaults and a log line.
    void readStart(EventLog& log);

    // Read anew at every opening of the port, so an edited file takes effect at the next opening.
    // A port for this run replaces the file's "port"; "baud" still comes from the file.
    PortSettings readPort() const;

    // Writes the polling interval under "timer"; raises "Unable to write to <file>" on failure.
    void writeTimerInterval(int seconds) const;
    // Writes the port chosen in the window under "port", the same way.
    void writePort(const QString& port) const;
};
