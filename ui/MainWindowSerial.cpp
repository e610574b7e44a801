/*
 * Passes the window's port and command calls to the SerialLink that connectLink must create before
 * any other method here runs.
 */
#include "MainWindow.h"

#include "Guard.h"
#include "SerialLink.h"

#include <QAction>

void MainWindow::connectLink()
{
    // The window is the link's Qt parent and so deletes it.
    serialLink = new SerialLink(toolSettings, this);
    connect(serialLink, &SerialLink::transactionText, this,
            [this](const QString& text) { setStatusPanel(1, text); });
}

void MainWindow::openPort()
{
    serialLink->OpenComPort();
}

// Returns no result, so callers judge the outcome afterwards: restartDevice compares replyCount
// with the length it passed as expected, getStatus decodes reply.
void MainWindow::sendCommand(const QByteArray& frame, std::uint8_t expected)
{
    serialLink->SendCommand(frame, expected);
}

std::uint32_t MainWindow::replyCount() const
{
    return serialLink->RxCount();
}

QByteArray MainWindow::reply() const
{
    return serialLink->RxReply();
}

void MainWindow::closePort()
{
    serialLink->ClosePort();
}

void MainWindow::openPortOnFirstActivation()
{
    serialLink->OpenOnFirstActivation();
}

void MainWindow::shutDownLink()
{
    serialLink->ShutDown();
}
