// The [source] section as a technician edits it: defaults, templates, and values out of range.
#include "SourceSettings.h"
#include "EventLog.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Reads a settings file made of an [init] section and the given [source] lines. The folder is
// removed on return, so the result must not depend on the file afterwards.
SourceSettings readSection(const QByteArray& lines, EventLog& log)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("velmira.ini"));
    QFile ini(file);
    // EXPECT, because ASSERT returns without a value and does not compile in a function that
    // returns one.
    EXPECT_TRUE(ini.open(QIODevice::WriteOnly));
    // The port and Settle of [init] are there as decoys: a lookup in the wrong section would find
    // a link or a settling time of 5.
    ini.write("[init]\r\nport=/tmp/meter\r\nSettle=5\r\n[source]\r\n" + lines);
    ini.close();
    return SourceSettings::read(file, log);
}

} // namespace

TEST(SourceSettings, WithoutTheSectionThereIsNoSourceAndTheDialectDefaults)
{
    EventLog log;
    const SourceSettings s = readSection("", log);
    // The meter's port in [init] does not count as a link to the source.
    EXPECT_EQ(s.link(), SourceSettings::Link::None);
    EXPECT_EQ(s.setCurrentCommand, QStringLiteral("OUT %1 A"));
    EXPECT_EQ(s.onCommand, QStringLiteral("OPER"));
    EXPECT_EQ(s.offCommand, QStringLiteral("STBY"));
    EXPECT_EQ(s.identifyCommand, QStringLiteral("*IDN?"));
    EXPECT_EQ(s.errorsCommand, QStringLiteral("ERR?"));
    EXPECT_EQ(s.noErrorReply, QStringLiteral("0"));
    // Settle= of [init] is not the source's.
    EXPECT_EQ(s.settleMs, 2000);
    EXPECT_EQ(s.maxCurrent, 34.1);
    EXPECT_EQ(s.baud, 9600);
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST(SourceSettings, APortWinsOverAHostAndAHostNeedsItsTcpPort)
{
    struct Case
    {
        QByteArray lines;
        SourceSettings::Link link;
        QString name;
    };
    // In the last case the host has no TCP port, so there is no link, and the name is left without
    // an address.
    const Case cases[] = {
        {"port=/dev/ttyUSB1\r\n", SourceSettings::Link::Serial, "source /dev/ttyUSB1"},
        {"host=cal.lab\r\ntcp=5025\r\n", SourceSettings::Link::Tcp, "source cal.lab:5025"},
        {"port=/dev/ttyUSB1\r\nhost=cal.lab\r\ntcp=5025\r\n", SourceSettings::Link::Serial,
         "source /dev/ttyUSB1"},
        {"host=cal.lab\r\n", SourceSettings::Link::None, "source"},
    };
    for (const Case& c : cases) {
        EventLog log;
        const SourceSettings s = readSection(c.lines, log);
        EXPECT_EQ(s.link(), c.link) << c.lines.toStdString();
        EXPECT_EQ(s.name(), c.name) << c.lines.toStdString();
    }
}

TEST(SourceSettings, OutOfRangeValuesGiveTheirDefaultAndALogLine)
{
    struct Case
    {
        QByteArray line;
        QString logged;
    };
    // Too large, too small and not a number are treated alike: the default is used and the line
    // names the value as typed. The tcp default of 0 lies outside its own range and stands for no
    // port given.
    const Case cases[] = {
        {"Settle=60001", "[source] Settle=60001 is not a number from 0 to 60000, using 2000"},
        {"Settle=-1", "[source] Settle=-1 is not a number from 0 to 60000, using 2000"},
        {"Settle=fast", "[source] Settle=fast is not a number from 0 to 60000, using 2000"},
        {"baud=0", "[source] baud=0 is not a number from 50 to 4000000, using 9600"},
        {"tcp=70000", "[source] tcp=70000 is not a number from 1 to 65535, using 0"},
    };
    for (const Case& c : cases) {
        EventLog log;
        const SourceSettings s = readSection(c.line + "\r\n", log);
        // All four fields are checked in each case, so a bad value must not disturb its neighbours
        // either.
        EXPECT_EQ(s.settleMs, 2000) << c.line.toStdString();
        EXPECT_EQ(s.maxCurrent, 34.1) << c.line.toStdString();
        EXPECT_EQ(s.baud, 9600) << c.line.toStdString();
        EXPECT_EQ(s.tcpPort, 0) << c.line.toStdString();
        EXPECT_EQ(log.lines(), QStringList{c.logged}) << c.line.toStdString();
    }
    EventLog log;
    // 0 is the lowest Settle accepted and is not taken for a missing value. An empty Errors= is
    // kept as empty too, rather than replaced by the default ERR?.
    const SourceSettings s = readSection("Settle=0\r\nMaxCurrent=12.5\r\nErrors=\r\n", log);
    EXPECT_EQ(s.settleMs, 0);
    EXPECT_EQ(s.maxCurrent, 12.5);
    EXPECT_TRUE(s.errorsCommand.isEmpty());
    EXPECT_TRUE(log.lines().isEmpty());
}

// A limit that cannot be read no longer falls back to full scale: it stops every run, and so do
// settings under which an error or a live output would pass for none.
TEST(SourceSettings, SettingsThatWeakenSafetyAreNamedAndDriveNothing)
{
    struct Case
    {
        QByteArray lines;
        QString problem;
    };
    // A decimal comma makes the number unreadable, and nan compares false with both ends of the
    // range, so it needs refusing as well. Off=OPER clashes on its own because On= defaults to
    // OPER.
    const Case cases[] = {
        {"MaxCurrent=0,5", "MaxCurrent=0,5 is not a current above 0 and up to 34.1 A"},
        {"MaxCurrent=40", "MaxCurrent=40 is not a current above 0 and up to 34.1 A"},
        {"MaxCurrent=0", "MaxCurrent=0 is not a current above 0 and up to 34.1 A"},
        {"MaxCurrent=nan", "MaxCurrent=nan is not a current above 0 and up to 34.1 A"},
        {"NoError=", "NoError= is empty: every error the source reports would count as none"},
        {"Off=OPER", "Off=OPER is the same as On=: the output could not be switched off"},
        {"On=OUTP ON\r\nOff= OUTP ON ", "Off=OUTP ON is the same as On=: the output could not be switched off"},
        {"Off=oper", "Off=oper is the same as On=: the output could not be switched off"},
        {"On=OUTP ON\r\nOff=outp  on", "Off=outp  on is the same as On=: the output could not be switched off"},
        {"OutputOff=", "OutputOff= is empty: every output state would count as off"},
    };
    for (const Case& c : cases) {
        EventLog log;
        const SourceSettings s = readSection(c.lines + "\r\n", log);
        // On= and Off= are compared without regard to case, outer blanks or the number of blanks
        // between words, so "outp  on" equals "OUTP ON". The message drops the outer blanks but
        // otherwise quotes Off= as typed.
        EXPECT_EQ(s.templateProblem(), c.problem) << c.lines.toStdString();
        if (c.lines.startsWith("MaxCurrent")) {
            // With a limit of 0 any current above zero is over it, so a caller that overlooked the
            // problem text could still set none.
            EXPECT_EQ(s.maxCurrent, 0.0) << c.lines.toStdString();
            EXPECT_EQ(log.lines(), QStringList{"[source] " + c.problem + ": no run until it is mended"});
        }
    }
    // Without an error query an empty NoError means nothing; without a state query OutputOff neither.
    EventLog log;
    // Both reads switch the query off and empty the reply it would be compared with; the same
    // empty reply is a problem above, where the query keeps its default.
    EXPECT_TRUE(readSection("Errors=\r\nNoError=\r\n", log).templateProblem().isEmpty());
    EXPECT_TRUE(readSection("OutputState=\r\nOutputOff=\r\n", log).templateProblem().isEmpty());
    const SourceSettings defaults = readSection("", log);
    EXPECT_EQ(defaults.outputStateCommand, QStringLiteral("OPER?"));
    EXPECT_EQ(defaults.outputOffReply, QStringLiteral("0"));
}

// Only the faulty key is given in each read and the others keep their defaults, so the problem
// named is that key's own. A template with its %1 in place passes.
TEST(SourceSettings, ATemplateThatCannotDriveTheSourceIsNamed)
{
    EventLog log;
    EXPECT_EQ(readSection("SetCurrent=OUT A\r\n", log).templateProblem(),
              QStringLiteral("SetCurrent=OUT A has no %1 for the current"));
    EXPECT_EQ(readSection("Off=\r\n", log).templateProblem(),
              QStringLiteral("Off= is empty: the output could not be switched off"));
    EXPECT_TRUE(readSection("SetCurrent=SOUR:CURR %1\r\n", log).templateProblem().isEmpty());
}
