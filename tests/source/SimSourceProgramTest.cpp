// velmira-sim's virtual source as a technician starts it: a second port beside the meter's, a TCP
// port on 127.0.0.1, its output setting the meter's reference current, and its injected faults.
#include "DeviceSession.h"
#include "RecordingUserInterface.h"
#include "ReferenceSource.h"
#include "Settings.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class SimSourceProgram : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    RecordingUserInterface ui;
    QProcess sim;
    Settings settings;
    QByteArray sourcePort;
    int tcpPort = 0;

    void TearDown() override
    {
        sim.terminate();
        sim.waitForFinished(5000);
    }
    // Starts the program and reads the meter's port, the source's port and its TCP port.
    bool start(const QStringList& options)
    {
        sim.start(QStringLiteral(VELMIRA_SIM_PATH), options);
        QByteArray printed;
        while (printed.count('\n') < 3 && sim.waitForReadyRead(5000))
            printed += sim.readAll();
        const QList<QByteArray> lines = printed.split('\n');
        if (lines.size() < 3 || !lines[1].startsWith("source /dev/") ||
            !lines[2].startsWith("source tcp 127.0.0.1:"))
            return false;
        sourcePort = lines[1].mid(7);
        tcpPort = lines[2].mid(21).toInt();
        settings.fileName = dir.filePath(QStringLiteral("velmira.ini"));
        QFile ini(settings.fileName);
        if (!ini.open(QIODevice::WriteOnly))
            return false;
        ini.write("[init]\r\nAutoOpen=0\r\nport=" + lines[0] + "\r\n");
        return true;
    }
    // A line on standard input, and "state" after it; returns state's answer.
    QByteArray tell(const QByteArray& line)
    {
        sim.write(line + "\nstate\n");
        QByteArray answer;
        while (answer.count('\n') < 2 && sim.waitForReadyRead(5000))
            answer += sim.readAll();
        return answer;
    }
};

} // namespace

TEST_F(SimSourceProgram, TheSourceSetsTheMetersCurrentWhileItsOutputIsOn)
{
    const QString link = dir.filePath(QStringLiteral("source-port"));
    ASSERT_TRUE(start({"--source-link", link, "--source-tcp", "0", "--source-error-above", "30"}));
    EXPECT_EQ(QFile::encodeName(QFileInfo(link).symLinkTarget()), sourcePort);

    SourceSettings sourceSettings;
    sourceSettings.port = link;
    ReferenceSource overSerial(sourceSettings);
    ASSERT_TRUE(overSerial.connect()) << overSerial.lastError().toStdString();
    sourceSettings.port.clear();
    sourceSettings.host = QStringLiteral("127.0.0.1");
    sourceSettings.tcpPort = tcpPort;
    ReferenceSource overTcp(sourceSettings);
    ASSERT_TRUE(overTcp.connect()) << overTcp.lastError().toStdString();

    DeviceSession session(settings);
    ASSERT_TRUE(overSerial.setCurrent(10.0));
    ASSERT_EQ(overSerial.errors(), QString());
    EXPECT_EQ(session.currents()->ADC1, 0); // standby: no current flows
    ASSERT_TRUE(overTcp.switchOn());
    ASSERT_EQ(overTcp.errors(), QString());
    EXPECT_EQ(session.currents()->ADC1, 300);
    EXPECT_TRUE(tell("").startsWith("source 10.000 A output on\n"));

    ASSERT_TRUE(overTcp.setCurrent(31.0));
    EXPECT_EQ(overTcp.errors(), QStringLiteral("-222,Data out of range"));
    tell("source-silent");
    EXPECT_EQ(overSerial.errors(), std::nullopt);
    EXPECT_TRUE(overSerial.lastError().contains("no answer to ERR? within 5 s"));
    // Silent, it still obeys: the tool's Off reaches it.
    ASSERT_TRUE(overSerial.switchOff());
    tell("source-answer");
    EXPECT_EQ(overSerial.errors(), QString());
    EXPECT_TRUE(tell("").startsWith("source 10.000 A output off\n"));
    EXPECT_EQ(session.currents()->ADC1, 0);
}
