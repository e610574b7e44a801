#pragma once

#include "ProgramPaths.h"
#include "SerialPortList.h"

#include <QString>
#include <QStringList>

#include <functional>

class QTextStream;

enum class CommandLineAction {
    StartWindows, // no option of ours: the tool starts as always
    ShowHelp,
    ShowVersion,
    ListPorts,
    Refuse, // an option or argument the tool does not know
};

struct CommandLineRequest
{
    CommandLineAction action = CommandLineAction::StartWindows;
    QString error; // the short reason for Refuse
    QString port = {}; // --port: the port for this run, instead of the settings file's; empty without it
};

// Reads the arguments (the program's path first) before any application object exists, so the
// answers need no display. Qt's own window-system options are let through to the windows.
CommandLineRequest parseCommandLine(const QStringList& arguments);

// The usage, with the settings file and the data folder in effect.
QString usageText(const ProgramPaths& paths);
QString versionText(const QString& programName);

// Carries out a request that does not start the windows and gives the exit code: help, version
// and the port list go to out with 0, a refusal and the usage to err with 2.
int answerCommandLine(const CommandLineRequest& request, const ProgramPaths& paths, QTextStream& out,
                      QTextStream& err,
                      const std::function<QList<SerialPortEntry>()>& ports = serialPortsPresent);
