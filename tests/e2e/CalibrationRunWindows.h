#pragma once

#include "ChannelErrors.h"
#include "Named.h"
#include "RealBoxes.h"
#include "SerialSourceTransport.h"
#include "ToolWindows.h"
#include "VirtualDevice.h"
#include "VirtualSource.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

// The tool's windows with the virtual reference source, whose output is the virtual meter's
// reference current; shared with the run's cases that only Linux has (a line of garbage on a
// pseudo-terminal, a port held by a socket of its own, the guardian killed by signal).
class CalibrationRunWindows : public ToolWindows
{
public:
    VirtualDevice device;
    VirtualSource source{[this](double amps) {
        device.changeReference([amps](ReferenceCurrent& reference) { reference.amps = amps; });
    }};
    RealBoxes boxes;

    // sourceLines: the keys of [source]; "%PORT%" stands for the virtual source's serial port.
    void start(QByteArray sourceLines, const QByteArray& initLines = "GridLines=35\r\nSamples=2\r\n")
    {
        ASSERT_TRUE(device.isValid());
        device.setReference(testReference());
        device.start();
        ASSERT_TRUE(source.openLink());
        ASSERT_TRUE(source.listenTcp(0));
        source.start();
        sourceLines.replace("%PORT%", QByteArray::fromStdString(source.slavePath()));
        sourceLines.replace("%TCP%", QByteArray::number(source.tcpPort()));
        StartWindows(QByteArray::fromStdString(device.slavePath()), false,
                     initLines + "[source]\r\n" + sourceLines);
        showGraph();
    }
    QAction* runAction() const { return named<QAction>(*graph, "runCalibrationAction"); }
    QDialog* dialog() const { return graph->findChild<QDialog*>(QStringLiteral("calibrationRunDialog")); }
    QString cell(int col, int row) const { return graph->grid().cell(col, row); }
    int linesStartingWith(const std::string& prefix) const
    {
        const auto lines = source.received();
        return int(std::count_if(lines.begin(), lines.end(),
                                 [&](const std::string& line) { return line.rfind(prefix, 0) == 0; }));
    }
    // The source's last lines must be the switch-off and the two questions that confirm it, and its
    // output off at 0 A.
    void expectSwitchedOff() const
    {
        const std::vector<std::string> confirmed{"STBY", "OUT 0.000 A", "ERR?", "OPER?"};
        // The source takes its lines on a thread of its own, a moment after they were sent.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                const auto lines = source.received();
                return lines.size() >= confirmed.size() &&
                       std::equal(confirmed.begin(), confirmed.end(), lines.end() - 4);
            },
            5000));
        const auto lines = source.received();
        ASSERT_GE(lines.size(), confirmed.size()) << boxes.texts().join('|').toStdString() << "\n"
                                                  << theEventLog().lines().join('\n').toStdString();
        EXPECT_EQ(std::vector<std::string>(lines.end() - 4, lines.end()), confirmed);
        EXPECT_FALSE(source.state().outputOn);
        EXPECT_EQ(source.state().setting, 0.0);
        EXPECT_FALSE(
            theEventLog().lines().filter(QStringLiteral("output off (STBY), current set to 0 A")).isEmpty());
    }
    // The run's end was never reported as a switch-off: the box and the log say to act at the
    // instrument.
    void expectNotReportedOff() const
    {
        ASSERT_FALSE(boxes.texts().isEmpty());
        const QString text = boxes.texts().back();
        EXPECT_TRUE(text.contains("the output could not be confirmed off: switch it off at the instrument"))
            << text.toStdString();
        EXPECT_FALSE(text.contains("was switched off")) << text.toStdString();
        EXPECT_FALSE(theEventLog()
                         .lines()
                         .filter(QStringLiteral(
                             "the output could not be confirmed off: switch it off at the instrument"))
                         .isEmpty());
        EXPECT_TRUE(theEventLog().lines().filter(QStringLiteral("output off (STBY)")).isEmpty());
        EXPECT_EQ(graph->statusBar()->currentMessage(),
                  "Calibration run ended: switch the source's output off");
    }
    // Every box that opens is checked to open with the source's output off.
    bool boxOpenedWhileLive = false;
    void watchBoxesForLiveOutput()
    {
        boxes.whileOpen = [this](const RealBoxes::Seen&) {
            if (source.state().outputOn)
                boxOpenedWhileLive = true;
        };
    }
    // After the run the source's serial port is free again: neither the tool nor its guardian
    // holds it (it is opened exclusively).
    void expectSourcePortFree() const
    {
        SerialSourceTransport again(QString::fromStdString(source.slavePath()), 9600);
        QString error;
        EXPECT_TRUE(again.open(error)) << error.toStdString();
    }
    // Opens "Run calibration..." as the menu does, and acts on the dialog once it shows; the
    // action runs after the box poller's own turn, so boxes it opens are answered.
    void openRun(std::function<void(QDialog*)> act)
    {
        boxes.onDialog([act](QWidget* widget) {
            auto* dialog = qobject_cast<QDialog*>(widget);
            QTimer::singleShot(0, widget, [act, dialog] { act(dialog); });
        });
        QTimer::singleShot(0, runAction(), &QAction::trigger);
    }
    // The run goes on inside the dialog's own event loop, under whatever the test waits in: what
    // happens mid-run is done from a timer, which fires there too.
    bool acted = false;
    void actWhen(std::function<bool()> condition, std::function<void()> action)
    {
        auto* timer = new QTimer(graph.get());
        QObject::connect(timer, &QTimer::timeout, timer, [this, timer, condition, action] {
            if (acted || !condition())
                return;
            acted = true;
            timer->stop();
            action();
        });
        timer->start(5);
    }
    // Return as the technician presses it: to the focused widget of the active window, which the
    // dialog must be as soon as it shows (it blocks no window, so nothing forces it in front).
    static void pressStart(QDialog* dialog)
    {
        EXPECT_TRUE(QTest::qWaitForWindowActive(dialog));
        QWidget* focused = QApplication::focusWidget();
        EXPECT_TRUE(focused && focused->window() == dialog);
        QTest::keyClick(focused && focused->window() == dialog ? focused : dialog, Qt::Key_Return);
    }
    static void clickFill(QDialog* dialog)
    {
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("fillPlanButton")), Qt::LeftButton);
    }
    // Types a few currents into the grid as the technician would have, rows 1.. in order.
    void typeCurrents(std::initializer_list<const char*> currents)
    {
        int row = 1;
        for (const char* amps : currents)
            graph->grid().setCell(2, row++, QString::fromLatin1(amps));
        for (; row <= graph->grid().dataRows(); ++row)
            for (int col = 2; col <= 5; ++col)
                graph->grid().setCell(col, row, QString());
        graph->gridRefilled();
        graph->setModified(false);
    }
    bool waitForRunToEnd(int ms = 30000)
    {
        // The dialog opened (the box poller saw it) and is gone again.
        return QTest::qWaitFor([this] { return boxes.dialogsSeen > 0 && !dialog(); }, ms);
    }
};
