// The tool as it is started beside velmira-sim on Linux: its port named by a link to the
// pseudo-terminal, whose name reaches the port layer upper-cased.
#include "DeviceOnLine.h"
#include "Named.h"
#include "QStringPrinter.h"

#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

TEST_F(DeviceOnLine, APortNamedByALinkToThePseudoTerminalOpensAtTheFirstActivation)
{
    const QString link = dir.path() + QStringLiteral("/velmira-sim.port");
    ASSERT_TRUE(QFile::link(QString::fromStdString(device.slavePath()), link));
    writeSettings("AutoOpen=1\r\n", QFile::encodeName(link));
    openWindow();
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(form.get(), &activate);
    QApplication::processEvents();
    EXPECT_EQ(log().count(QStringLiteral("COM port opened")), 1);
    EXPECT_TRUE(session->portOpen());
    named<QPushButton>(*form, "getDataButton")->click();
    EXPECT_EQ(frames(), QStringList{StatusRequest});
    EXPECT_TRUE(ui.boxes.isEmpty()) << ui.texts().join(QLatin1Char('|')).toStdString();
}

} // namespace
