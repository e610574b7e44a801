// velmira.exe started as a technician starts it from a command prompt: its answers on the command
// line, with no window shown and no display needed.
#include <QProcess>
#include <gtest/gtest.h>

#include <algorithm>

#include <algorithm>

namespace {

struct Answer
{
    int code = -1;
    QString out;
    QString err;
};

Answer run(const QStringList& arguments)
{
    QProcess program;
    program.start(QStringLiteral(VELMIRA_PROGRAM), arguments);
    Answer answer;
    if (!program.waitForFinished(30000))
        return answer;
    answer.code = program.exitCode();
    // Text written to a console or a pipe on Windows ends its lines with CR LF.
    answer.out = QString::fromLocal8Bit(program.readAllStandardOutput())
                     .replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    answer.err = QString::fromLocal8Bit(program.readAllStandardError())
                     .replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return answer;
}

} // namespace

TEST(ProgramAnswers, VersionHelpAndThePortsOfTheSystem)
{
    const Answer version = run({QStringLiteral("--version")});
    EXPECT_EQ(version.code, 0);
    EXPECT_EQ(version.out, QStringLiteral("velmira 1.0\n"));

    const Answer help = run({QStringLiteral("--help")});
    EXPECT_EQ(help.code, 0);
    EXPECT_TRUE(help.out.startsWith(QStringLiteral("Usage: velmira [options]\n"))) << help.out.toStdString();
    // Paths the Windows way, and the ends Windows sends instead of signals.
    EXPECT_TRUE(help.out.contains(QStringLiteral("velmira.ini\n"))) << help.out.toStdString();
    EXPECT_TRUE(help.out.contains(QStringLiteral(":\\"))) << help.out.toStdString();
    EXPECT_TRUE(help.out.contains(QStringLiteral("Logging off or shutting Windows down")))
        << help.out.toStdString();
    EXPECT_FALSE(help.out.contains(QStringLiteral("SIGTERM"))) << help.out.toStdString();

    // The test run's wine maps COM10..COM29: the system's list has them, as port= takes them.
    const Answer ports = run({QStringLiteral("--list-ports")});
    EXPECT_EQ(ports.code, 0);
    EXPECT_TRUE(ports.out.contains(QStringLiteral("\\\\.\\COM10 "))) << ports.out.toStdString();
    // In the order of their numbers: COM9 before COM10.
    QList<int> numbers;
    for (const QString& line : ports.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        numbers << line.section(QLatin1Char(' '), 0, 0).mid(7).toInt();
    EXPECT_GE(numbers.size(), 20);
    EXPECT_TRUE(std::is_sorted(numbers.begin(), numbers.end())) << ports.out.toStdString();

    const Answer refused = run({QStringLiteral("--frobnicate")});
    EXPECT_EQ(refused.code, 2);
    EXPECT_TRUE(refused.err.startsWith(QStringLiteral("velmira: Unknown option 'frobnicate'.")))
        << refused.err.toStdString();
}
