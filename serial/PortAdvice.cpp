/*
 * Words what a technician can do when a port does not open, is lost or is shared. portOpenAdvice
 * deals with a missing setting first, then lets comOpenErrorKind sort the error and picks the
 * sentence, taking the parts that depend on the system from the functions of PortAdviceSystem.h.
 * The other two only fill in their texts.
 */
#include "PortAdvice.h"
#include "PortAdviceSystem.h"

#include "ComApi.h"

namespace {

const QString SelectPort = QStringLiteral("choose the port with \"Device\" \u2192 \"Select port...\"");

} // namespace

QString portOpenAdvice(const PortOpenFailure& failure, const QString& procRoot)
{
    // Comes first because without a port there is no path or error to explain.
    if (!failure.portSet)
        return QStringLiteral(
                   "No port is set: %1, or put port= and the port's path into the section [init] of %2; "
                   "%3.")
            .arg(SelectPort, failure.settingsFile, portListHint());
    // Where the technician changes the port: the settings file only when the port came from it.
    const QString change =
        failure.forThisRun
            ? SelectPort
            : SelectPort +
                  QStringLiteral(" or set port= in the section [init] of %1").arg(failure.settingsFile);
    // The busy and no-access texts come whole from the system's own functions and do not use
    // change.
    switch (comOpenErrorKind(failure.error)) {
    case ComErrorKind::NoAccess:
        return noAccessAdvice(failure.path);
    case ComErrorKind::NoSuchPort:
        return QStringLiteral("Port %1 is not there. %2; %3.").arg(failure.path, portListHint(), change);
    case ComErrorKind::NotSerialPort:
        return QStringLiteral("%1 is not a serial port. %2; %3.").arg(failure.path, serialPortListHint(), change);
    case ComErrorKind::NameTooLong:
        return QStringLiteral("%1 is not a serial port: the name is too long for the system. %2; %3.")
            .arg(failure.path, serialPortListHint(), change);
    case ComErrorKind::Busy:
        return busyAdvice(failure.path, procRoot);
    case ComErrorKind::Other:
        break;
    }
    // An unsorted error yields only the port's name, such as "Port COM3.", without a cause.
    return QStringLiteral("Port %1.").arg(failure.path);
}

QString linkLostAdvice(const QString& path)
{
    // One arg call with several values replaces the marks in a single pass, so a "%2" inside the
    // path would stay as it is.
    return QStringLiteral(
               "The connection on port %1 was lost and the port is closed. Check that the adapter is "
               "plugged in, the cable is seated and the device is powered; then use \"Device\" \u2192 "
               "\"Open COM port\", or %2 if the adapter came back under another name (%3).")
        .arg(path, SelectPort, portListHint());
}

QString sharedPortNotice(const QString& path, const QString& holders)
{
    if (holders.isEmpty())
        return {};
    return QStringLiteral("Port %1 is also open in %2: that program may take the device's replies. Close it "
                          "before sending commands.")
        .arg(path, holders);
}
