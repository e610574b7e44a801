// The meter's "Info" text as the device's name in a calibration record.
#include "CalibrationWindow.h"

#include "AdcReader.h"
#include "DeviceCommands.h"
#include "DeviceInfoText.h"
#include "DeviceSession.h"

QString CalibrationWindow::deviceInfoText()
{
    // Asking while another command or a read waits would only be refused, and a closed port is
    // not opened for a name the technician can type.
    if (!session || !session->portOpen() || session->commandRunning() || (adcReader && adcReader->reading()))
        return {};
    const QByteArray reply = session->info();
    return reply.size() == InfoReplyLength ? deviceTextFromInfo(reply) : QString();
}
