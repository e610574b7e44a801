/*
 * Turns the program's arguments into one CommandLineRequest, then answers the requests that need
 * no windows. Parsing only decides: it prints nothing and does not end the program, and a wrong
 * command line comes back as a Refuse request with its reason. The answering half writes to the
 * two streams its caller hands in and returns the exit code. Help and refusal share one usage
 * text, filled with the paths in effect. Nothing is kept between calls, so the request carries
 * everything from one half to the other.
 */
#include "CommandLine.h"

#include "SerialPortList.h"
#include "TerminationSignals.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QDir>
#include <QTextStream>

namespace {

constexpr int RefusedExitCode = 2;

// Options QGuiApplication and QApplication take from the command line; they reach the windows
// untouched. The value-taking ones must be known so their value is not seen as an argument.
const char* const QtValueOptions[] = {"platform",        "platformpluginpath", "platformtheme", "plugin",
                                      "qwindowgeometry", "qwindowicon",        "qwindowtitle",  "session",
                                      "display",         "geometry",           "style",         "stylesheet"};
// These are registered without a value, so in "-sync extra" the word "extra" still counts as an
// argument and is refused.
const char* const QtFlagOptions[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};

} // namespace

// The order of the checks settles mixed command lines. An unknown option is refused even beside
// --help, but --help wins over a stray argument. A stray argument wins over --version, which wins
// over --list-ports. With "--list-ports --port X" the ports are listed and X is dropped.
CommandLineRequest parseCommandLine(const QStringList& arguments)
{
    QCommandLineParser parser;
    // Qt's own options are single-dash words ("-platform"), so "-hv" is not two letters here.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringList{QStringLiteral("v"), QStringLiteral("version")});
    const QCommandLineOption listPorts(QStringLiteral("list-ports"));
    // The third argument, a name for the value, is what makes the option take one; without it the
    // path would be left over as a stray argument.
    const QCommandLineOption port(QStringLiteral("port"), QString(), QStringLiteral("path"));
    parser.addOptions({help, version, listPorts, port});
    for (const char* name : QtValueOptions) {
        QCommandLineOption option(QString::fromLatin1(name), QString(), QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    for (const char* name : QtFlagOptions) {
        QCommandLineOption option(QString::fromLatin1(name));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }

    // Unlike process(), parse() neither prints nor exits; it returns false for an unknown option
    // or a missing value, and the caller chooses where the text goes.
    if (!parser.parse(arguments))
        return {CommandLineAction::Refuse, parser.errorText()};
    if (parser.isSet(help))
        return {CommandLineAction::ShowHelp, {}};
    if (!parser.positionalArguments().isEmpty())
        return {CommandLineAction::Refuse,
                QStringLiteral("Unexpected argument '%1'.").arg(parser.positionalArguments().constFirst())};
    if (parser.isSet(version))
        return {CommandLineAction::ShowVersion, {}};
    if (parser.isSet(listPorts))
        return {CommandLineAction::ListPorts, {}};
    if (parser.isSet(port)) {
        const QString path = parser.value(port);
        // A bare "--port" at the end has already failed in parse(); this catches "--port=" and a
        // value of blanks only. Blanks around a real path are kept, as only the test trims.
        if (path.trimmed().isEmpty())
            return {CommandLineAction::Refuse, QStringLiteral("Missing port after '--port'.")};
        return {CommandLineAction::StartWindows, {}, path};
    }
    // The default request is StartWindows with an empty port; a command line with nothing but Qt's
    // own options ends here too.
    return {};
}

namespace {

// A read-only install reads the file beside the program first; the technician's own file, which the
// tool writes, wins key by key.
QString installedSettingsLine(const ProgramPaths& paths)
{
    // With one file in both roles the line is left out. The text below carries its own line end,
    // so no gap stays in the usage.
    if (paths.installedSettingsFile() == paths.settingsFile())
        return {};
    return QStringLiteral("Read first:      %1 (the settings file's keys win)\n")
        .arg(QDir::toNativeSeparators(paths.installedSettingsFile()));
}

} // namespace

QString usageText(const ProgramPaths& paths)
{
    // The arguments go in by number, not by place: %5 stands before %2 in the text but is the last
    // one passed. One arg() call with all five replaces them in a single pass, so a "%1" inside a
    // folder name stays as it is. %3 and %5 have no line end after them here, so a text put there
    // must bring its own.
    return QStringLiteral("Usage: %1 [options]\n"
                          "Service tool for the three-phase current meter: status, currents, relay and "
                          "calibration.\n"
                          "Without options it opens its windows. The serial port is set by the key port= in\n"
                          "the section [init] of the settings file.\n"
                          "\n"
                          "The calibration window's Data menu saves calibration records (PDF, CSV, JSON)\n"
                          "into the folder records/ of the data folder. With a reference current source\n"
                          "in the section [source] (port= or host= and tcp=, its commands, Settle=,\n"
                          "MaxCurrent=), Device > Run calibration... drives it through the grid's currents\n"
                          "and reads the meter at each point; every way out switches its output off, and\n"
                          "the guardian velmira-guardian does so if the tool itself ends or stalls.\n"
                          "%5"
                          "\n"
                          "Options:\n"
                          "  -h, --help      Show this help and exit.\n"
                          "  -v, --version   Show the version and exit.\n"
                          "  --list-ports    List the serial ports present, one a line, and exit.\n"
                          "  --port PATH     Use this serial port for this run only; the settings file\n"
                          "                  is not changed.\n"
                          "\n"
                          "Settings file:   %2\n"
                          "%3"
                          "Data folder:     %4\n")
        .arg(paths.name, QDir::toNativeSeparators(paths.settingsFile()), installedSettingsLine(paths),
             QDir::toNativeSeparators(paths.dataDir()), TerminationSignals::helpText());
}

QString versionText(const QString& programName)
{
    // QStringLiteral builds its string at compile time, so VELMIRA_VERSION has to be defined as a
    // quoted literal.
    return QStringLiteral("%1 %2\n").arg(programName, QStringLiteral(VELMIRA_VERSION));
}

// StartWindows writes nothing and gives 0, just as an answered request does, so the caller must
// look at the action, not the exit code, to know whether to go on to the windows.
int answerCommandLine(const CommandLineRequest& request, const ProgramPaths& paths, QTextStream& out,
                      QTextStream& err, const std::function<QList<SerialPortEntry>()>& ports)
{
    const QString& programName = paths.name;
    switch (request.action) {
    case CommandLineAction::ShowHelp:
        out << usageText(paths);
        break;
    case CommandLineAction::ShowVersion:
        out << versionText(programName);
        break;
    case CommandLineAction::ListPorts:
        // The port list is asked for in this case alone; the other answers do not touch the ports.
        out << formatSerialPorts(ports());
        break;
    case CommandLineAction::Refuse:
        err << programName << ": " << request.error << "\n\n" << usageText(paths);
        // This return passes by the flush at the end, which serves out only.
        err.flush();
        return RefusedExitCode;
    case CommandLineAction::StartWindows:
        break;
    }
    out.flush();
    return 0;
}
