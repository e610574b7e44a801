#pragma once

// The main window on a session it shares, built as the program builds it, against the virtual meter;
// shared with the cases only Linux has (a port named by a link to the pseudo-terminal).
#include "DeviceSession.h"
#include "EventLog.h"
#include "MainWindow.h"
#include "ProgramPaths.h"
#include "RecordingUserInterface.h"
#include "Settings.h"
#include "VirtualDevice.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>

inline const QString StatusRequest = QStringLiteral("05 00 00 00 00");

class DeviceOnLine : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    ProgramPaths paths{QStringLiteral("velmira"), dir.path() + QLatin1Char('/')};
    RecordingUserInterface ui;
    VirtualDevice device;
    Settings settings;
    std::unique_ptr<DeviceSession> session;
    std::unique_ptr<MainWindow> form;

    void SetUp() override
    {
        ASSERT_TRUE(device.isValid());
        device.start();
        theEventLog().setEnabled(true);
        theEventLog().setLineLimit(DefaultLogLines);
        writeSettings("AutoOpen=0\r\n");
        session = std::make_unique<DeviceSession>(settings);
        openWindow();
    }
    void TearDown() override
    {
        form.reset();
        session.reset();
    }

    // A fresh main window on the same session; it reads the settings file anew.
    void openWindow()
    {
        form.reset();
        form = std::make_unique<MainWindow>(paths, settings, *session);
    }

    void writeSettings(const QByteArray& more, const QByteArray& port = {})
    {
        QFile ini(paths.dir + paths.name + QStringLiteral(".ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        const QByteArray path = port.isEmpty() ? QByteArray::fromStdString(device.slavePath()) : port;
        ini.write("[init]\r\nport=" + path + "\r\n" + more);
    }

    // The frames the meter received, as "05 00 00 00 00".
    QStringList frames() const
    {
        QStringList frames;
        for (const SimFrame& f : device.frames())
            frames.append(QByteArray(reinterpret_cast<const char*>(f.data()), qsizetype(f.size()))
                              .toHex(' ')
                              .toUpper());
        return frames;
    }
    void changeDevice(const std::function<void(DeviceState&)>& change) { device.changeState(change); }

    QStringList log() const { return theEventLog().lines(); }
    bool logged(const QString& line) const { return log().contains(line); }
    bool anyTraceLogged() const
    {
        for (const QString& line : log()) {
            if (line.startsWith(QStringLiteral("S: ")) || line.startsWith(QStringLiteral("R: ")))
                return true;
        }
        return false;
    }
    // Nothing goes out for a handler that stops before sending.
    bool nothingSent() const { return !device.waitForFrames(1, std::chrono::milliseconds(300)); }
};
