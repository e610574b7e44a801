/*
 * Gives tests of the serial link their surroundings: a virtual meter, a settings file naming its
 * port, a recorder for message boxes and the shared event log. SetUp starts the meter and writes
 * the file before anything is opened; a test then calls Open(), sends through the link and pumps
 * events until the outcome shows. The results are read back from the log, the panel texts and the
 * recorded boxes.
 */
#pragma once

#include "../calibration/QtPrinters.h"
#include "EventLog.h"
#include "RecordingUserInterface.h"
#include "SerialLink.h"
#include "Settings.h"
#include "VirtualDevice.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

inline const QByteArray statusFrame("\x05", 1);
inline constexpr std::uint8_t StatusLength = 23;

inline QString hexTrace(const QByteArray& bytes)
{
    QString trace;
    for (char byte : bytes)
        appendTrace(trace, static_cast<std::uint8_t>(byte), ReceiveTraceHex);
    return QStringLiteral("R: ") + trace.trimmed();
}

// Handles events until the condition holds, as the main window's loop would.
inline bool pumpUntil(const std::function<bool()>& condition, int timeoutMs = 5000)
{
    // The condition is tested before the deadline, so one that already holds succeeds even with a
    // timeout of 0. A timeout of -1 gives a deadline that does not expire.
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents();
        QThread::msleep(5);
    }
    return true;
}

inline void pumpFor(int ms)
{
    pumpUntil([] { return false; }, ms);
}

// The link as the main window uses it, against a virtual meter named in the settings file. Shared
// with the link's tests of what only Linux has (the line settings as termios gives them).
class SerialLinkTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(device.isValid());
        ASSERT_TRUE(settingsDir.isValid());
        device.start();
        // Saved before the limit is changed: the log outlives this test, and TearDown puts the old
        // limit back.
        savedLogLines = theEventLog().lineLimit();
        settings.fileName = settingsDir.filePath(QStringLiteral("velmira.ini"));
        writeSettings(device.slavePath());
        theEventLog().setLineLimit(10000);
        theEventLog().setEnabled(true);
        theEventLog().clear();
        QObject::connect(&link, &SerialLink::transactionText,
                         [this](const QString& text) { panel.append(text); });
    }

    void TearDown() override
    {
        // The link is a member and is destroyed only after TearDown, so it must be stopped here
        // before the receive threads are counted.
        link.shutDown();
        EXPECT_EQ(ReceiveThread::running(), 0);
        theEventLog().setLineLimit(savedLogLines);
        theEventLog().setEnabled(true);
    }

    // Replaces the whole file; extra lands inside [init] and has to bring its own line ends.
    void writeSettings(const std::string& port, const QByteArray& extra = {})
    {
        QFile ini(settings.fileName);
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.write("[init]\r\nport=" + QByteArray::fromStdString(port) + "\r\n" + extra);
    }

    // Oldest first, unlike the log window.
    static QStringList log()
    {
        QStringList lines = theEventLog().lines();
        std::reverse(lines.begin(), lines.end());
        return lines;
    }

    static QStringList traceLines()
    {
        QStringList traces;
        for (const QString& line : log())
            if (line.startsWith(QLatin1String("R: ")))
                traces.append(line);
        return traces;
    }

    void Open()
    {
        link.openComPort();
        ASSERT_TRUE(link.portOpen());
        ASSERT_TRUE(ui.boxes.isEmpty()) << ui.texts().join(QLatin1Char('|')).toStdString();
        // Drops what opening the port logged, so that a test sees only its own transactions.
        theEventLog().clear();
        panel.clear();
    }

    QByteArray statusOfDevice() const
    {
        // A second model answers from the running meter's state, which gives the expected bytes
        // without a frame on the port.
        DeviceModel model(device.state());
        auto reply = model.answer({meter::CmdStatus, 0, 0, 0, 0});
        return QByteArray(reinterpret_cast<const char*>(reply.data()), static_cast<qsizetype>(reply.size()));
    }

    VirtualDevice device;
    QTemporaryDir settingsDir;
    RecordingUserInterface ui;
    Settings settings;
    // Declared after settings because its initialiser uses them, and members are built in
    // declaration order.
    SerialLink link{settings};
    QStringList panel;
    int savedLogLines = 0;
};
