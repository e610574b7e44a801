/*
 * Tests the command line in two steps that meet in a CommandLineRequest: parseCommandLine turns
 * arguments into an action, a reason for refusing and a port, and answerCommandLine turns a
 * request into text on two streams and an exit code. No process is started: parsing works on
 * string lists, and the answers are collected in strings. The port finder is handed over as a
 * function, so a list of ports comes from a chosen folder and not from the machine's own /dev.
 */
#include "CommandLine.h"
#include "SerialPortListPosix.h"
#include "../calibration/QtPrinters.h"

#include <QTemporaryDir>
#include <QTextStream>
#include <gtest/gtest.h>

namespace {

TEST(CommandLineParsing, GivesTheActionOrTheReasonForRefusing)
{
    // A stray argument is refused even beside --version, which alone would be answered. Letters
    // after a single dash are not taken apart: -hv is one unknown option, not -h and -v. A --port
    // with nothing after it and a --port followed by an empty string are both refused, but with
    // different reasons.
    struct Case
    {
        QStringList arguments; // after the program path
        CommandLineAction action;
        const char* error; // the start of the reason for a refusal
    } cases[] = {
        {{}, CommandLineAction::StartWindows, ""},
        // Qt's own window-system options reach the application object untouched.
        {{"-platform", "offscreen"}, CommandLineAction::StartWindows, ""},
        {{"-style", "fusion", "-reverse"}, CommandLineAction::StartWindows, ""},
        {{"--help"}, CommandLineAction::ShowHelp, ""},
        {{"-h"}, CommandLineAction::ShowHelp, ""},
        {{"--version"}, CommandLineAction::ShowVersion, ""},
        {{"-v"}, CommandLineAction::ShowVersion, ""},
        {{"--list-ports"}, CommandLineAction::ListPorts, ""},
        // Help wins over everything else that was asked.
        {{"--list-ports", "--help"}, CommandLineAction::ShowHelp, ""},
        {{"--version", "stray"}, CommandLineAction::Refuse, "Unexpected argument 'stray'"},
        {{"--bogus"}, CommandLineAction::Refuse, "Unknown option 'bogus'"},
        {{"-hv"}, CommandLineAction::Refuse, "Unknown option 'hv'"},
        {{"--list-ports=1"}, CommandLineAction::Refuse, "Unexpected value after '--list-ports'"},
        {{"-platform"}, CommandLineAction::Refuse, "Missing value after '-platform'"},
        {{"COM1"}, CommandLineAction::Refuse, "Unexpected argument 'COM1'"},
        {{"--port", "/dev/ttyUSB0"}, CommandLineAction::StartWindows, ""},
        {{"--port=/dev/ttyUSB0", "-platform", "offscreen"}, CommandLineAction::StartWindows, ""},
        {{"--port"}, CommandLineAction::Refuse, "Missing value after '--port'"},
        {{"--port", ""}, CommandLineAction::Refuse, "Missing port after '--port'"},
    };
    for (const Case& c : cases) {
        // The program path goes first, as in argv. Without it the first argument of a case would
        // be taken for the path.
        const CommandLineRequest request =
            parseCommandLine(QStringList{QStringLiteral("/opt/velmira")} + c.arguments);
        const std::string shown = c.arguments.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(request.action, c.action) << shown;
        // Every text starts with an empty string, so cases without a refusal need the other
        // branch, which demands that there is no error at all.
        if (*c.error)
            EXPECT_TRUE(request.error.startsWith(QLatin1String(c.error)))
                << shown << ": " << request.error.toStdString();
        else
            EXPECT_EQ(request.error, QString()) << shown;
    }
}

struct Answer
{
    int code;
    QString out;
    QString err;
};

// The default root does not exist, so no answer depends on the ports of the machine running the
// test. The program is called meter here, unlike in the parsing tests, and the expected output
// follows the name it is given.
Answer answerFor(CommandLineRequest request, const QString& devRoot = QStringLiteral("/nonexistent"))
{
    Answer answer;
    QTextStream out(&answer.out);
    QTextStream err(&answer.err);
    // The finder looks for device nodes and for driver details under the same folder.
    answer.code =
        answerCommandLine(request, ProgramPaths{QStringLiteral("meter"), QStringLiteral("/opt/meter/")}, out,
                          err, [devRoot] { return findSerialPorts(devRoot, devRoot); });
    return answer;
}

TEST(CommandLineParsing, PortIsTakenForThisRunOnly)
{
    EXPECT_EQ(
        parseCommandLine({QStringLiteral("velmira"), QStringLiteral("--port"), QStringLiteral("/dev/pts/3")})
            .port,
        QStringLiteral("/dev/pts/3"));
    // Without the option the port stays empty; the request does not fill in a default.
    EXPECT_EQ(parseCommandLine({QStringLiteral("velmira")}).port, QString());
    // Help and the port list still answer and exit.
    EXPECT_EQ(parseCommandLine({QStringLiteral("velmira"), QStringLiteral("--port"), QStringLiteral("x"),
                                QStringLiteral("--list-ports")})
                  .action,
              CommandLineAction::ListPorts);
}

TEST(CommandLineAnswer, HelpAndVersionGoToStandardOutputWithSuccess)
{
    const Answer help = answerFor({CommandLineAction::ShowHelp, {}});
    EXPECT_EQ(help.code, 0);
    EXPECT_TRUE(help.out.startsWith(QStringLiteral("Usage: meter [options]\n")));
    for (const char* topic : {"[source]", "Run calibration...", "records/", "velmira-guardian"})
        EXPECT_TRUE(help.out.contains(QLatin1String(topic))) << topic;
    EXPECT_TRUE(help.out.contains(QStringLiteral("--list-ports")));
    EXPECT_TRUE(help.out.contains(QStringLiteral("\nSettings file:   /opt/meter/meter.ini\n")))
        << help.out.toStdString();
    EXPECT_TRUE(help.out.contains(QStringLiteral("\nData folder:     /opt/meter/\n")));
    // The settings file lies beside the program here, so there is no second file to read before
    // it.
    EXPECT_FALSE(help.out.contains(QStringLiteral("Read first:")));
    EXPECT_EQ(help.err, QString());

    // A read-only install names both files: the one written and the installed one read under it.
    const ProgramPaths readOnly = withFallbackFolders(
        splitProgramPath(QStringLiteral("/opt/meter/meter")), false,
        {QStringLiteral("/home/tech/.config"), QStringLiteral("/home/tech/.local/share")});
    // answerFor uses fixed paths, so this request is answered directly. The port finder is left
    // out, as help lists no ports.
    QString out;
    QString err;
    QTextStream outStream(&out);
    QTextStream errStream(&err);
    answerCommandLine({CommandLineAction::ShowHelp, {}}, readOnly, outStream, errStream);
    // The file is named after the program, but its folder is velmira below the configuration
    // folder passed in. Both lines are matched as one string, so the second must follow the first
    // directly.
    EXPECT_TRUE(out.contains(
        QStringLiteral("\nSettings file:   /home/tech/.config/velmira/meter.ini\n"
                       "Read first:      /opt/meter/meter.ini (the settings file's keys win)\n")))
        << out.toStdString();

    const Answer version = answerFor({CommandLineAction::ShowVersion, {}});
    EXPECT_EQ(version.code, 0);
    // The compiler joins neighbouring literals, so VELMIRA_VERSION has to be defined as a quoted
    // string.
    EXPECT_EQ(version.out, QStringLiteral("meter " VELMIRA_VERSION "\n"));
    EXPECT_EQ(version.err, QString());
}

TEST(CommandLineAnswer, RefusalGivesTheReasonAndTheUsageOnStandardErrorWithCodeTwo)
{
    const Answer refused = answerFor({CommandLineAction::Refuse, QStringLiteral("Unknown option 'x'.")});
    // Code 2 tells a refusal from an answer, which gives 0. Standard output stays empty, so a
    // script reading it does not take the usage text for a result.
    EXPECT_EQ(refused.code, 2);
    EXPECT_EQ(refused.out, QString());
    EXPECT_TRUE(
        refused.err.startsWith(QStringLiteral("meter: Unknown option 'x'.\n\nUsage: meter [options]\n")))
        << refused.err.toStdString();
}

TEST(CommandLineAnswer, PortListReadsTheGivenRootsAndSucceedsWhenEmpty)
{
    // An existing but empty folder takes the place of both /dev and /sys. Finding no ports is a
    // valid answer, hence code 0 and a sentence instead of silence.
    QTemporaryDir root;
    const Answer none = answerFor({CommandLineAction::ListPorts, {}}, root.path());
    EXPECT_EQ(none.code, 0);
    EXPECT_EQ(none.out, QStringLiteral("no serial ports found\n"));
}

} // namespace
