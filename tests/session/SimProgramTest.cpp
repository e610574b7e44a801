// velmira-sim as a technician starts it to try a calibration without hardware: a reference current
// and channel errors on the command line, a new current on standard input, read through a session.
#include "DeviceSession.h"
#include "EventLog.h"
#include "RecordingUserInterface.h"
#include "Settings.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>

namespace {

class SimProgram : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    RecordingUserInterface ui;
    QProcess sim;
    Settings settings;

    void TearDown() override
    {
        sim.terminate();
        sim.waitForFinished(5000);
    }

    // Starts the program and points a settings file at the port it prints.
    bool start(const QStringList& options)
    {
        sim.start(QStringLiteral(VELMIRA_SIM_PATH), options);
        if (!sim.waitForStarted(5000) || !sim.waitForReadyRead(5000))
            return false;
        const QByteArray port = sim.readLine().trimmed();
        settings.fileName = dir.filePath(QStringLiteral("velmira.ini"));
        QFile ini(settings.fileName);
        if (!ini.open(QIODevice::WriteOnly))
            return false;
        ini.write("[init]\r\nAutoOpen=0\r\nport=" + port + "\r\n");
        return true;
    }
    // A line on standard input, and "state" after it: its answer shows the line was taken.
    void tell(const QByteArray& line)
    {
        sim.write(line + "\nstate\n");
        ASSERT_TRUE(sim.waitForReadyRead(5000));
        sim.readAll();
    }
};

} // namespace

TEST_F(SimProgram, ReadsTheReferenceCurrentThroughEachChannelsErrorAndFollowsANewCurrent)
{
    ASSERT_TRUE(start({"--current", "10", "--gain1", "1.02", "--offset2", "-3", "--offset3", "2.6"}));
    DeviceSession session(settings);
    std::optional<DeviceCurrents> currents = session.currents();
    ASSERT_TRUE(currents);
    EXPECT_EQ(currents->ADC1, 306);
    EXPECT_EQ(currents->ADC2, 297);
    EXPECT_EQ(currents->ADC3, 303);

    tell("current 20");
    tell("gain 2 0.5");
    currents = session.currents();
    ASSERT_TRUE(currents);
    EXPECT_EQ(currents->ADC1, 612);
    EXPECT_EQ(currents->ADC2, 297);
    EXPECT_EQ(currents->ADC3, 603);
}

TEST_F(SimProgram, RefusesAReferenceOptionItCannotUse)
{
    for (const QStringList& options : {QStringList{"--gain4", "1.0"}, QStringList{"--noise", "-1"},
                                       QStringList{"--current", "ten"}, QStringList{"--offset", "2"}}) {
        QProcess bad;
        bad.start(QStringLiteral(VELMIRA_SIM_PATH), options);
        ASSERT_TRUE(bad.waitForFinished(5000)) << options.join(' ').toStdString();
        EXPECT_EQ(bad.exitCode(), 2) << options.join(' ').toStdString();
    }
}
