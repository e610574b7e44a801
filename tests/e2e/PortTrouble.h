#pragma once

#include "EventLog.h"
#include "Named.h"
#include "PortAdviceSystem.h"
#include "RealBoxes.h"
#include "ToolWindows.h"
#include "VirtualDevice.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

// The real main window on a virtual meter, for what the technician is told about the port; shared
// with the cases only Linux has (a FIFO, /dev/null, a port another program holds open too).
class PortTrouble : public ToolWindows
{
public:
    VirtualDevice device;

    void SetUp() override
    {
        ASSERT_TRUE(device.isValid());
        device.start();
    }
    QString slave() const { return QString::fromStdString(device.slavePath()); }
    QString portPanel() const { return named<QLabel>(*main, "portPanel")->text(); }
    QString iniFile() const { return paths.dir + paths.name + QStringLiteral(".ini"); }
    void getData() { QTest::mouseClick(named<QPushButton>(*main, "getDataButton"), Qt::LeftButton); }

    // A node that is no serial port, given for this run: the box names the path and says where the
    // serial ports present are listed.
    void expectNoSerialPort(const QString& path, const QString& says)
    {
        settings.portForThisRun = path;
        RealBoxes boxes;
        getData();
        ASSERT_TRUE(boxes.waitForBoxes(1));
        // Until the click's handler is over: a box that followed the port's would be seen by then.
        ASSERT_TRUE(QTest::qWaitFor([this] { return !session->busy(); }, 5000));
        boxes.settle(50);
        const QString advice = boxes.seen.constFirst().advice;
        EXPECT_TRUE(advice.startsWith(says.arg(path))) << advice.toStdString();
        EXPECT_TRUE(advice.contains(serialPortListHint())) << advice.toStdString();
        // Given for this run, not taken from the settings file.
        EXPECT_FALSE(advice.contains(QStringLiteral("port="))) << advice.toStdString();
        EXPECT_TRUE(theEventLog().lines().contains(advice));
        EXPECT_FALSE(session->portOpen());
    }
};
