#pragma once

#include <QString>

// The parts of a port's advice that differ between the systems, one file per system.

// Where the technician finds the ports present ("... shows the ports present").
QString portListHint();
// The same, for a name that is no serial port ("... shows the serial ports present").
QString serialPortListHint();
// A port this account may not open: who may, and what to do about it.
QString noAccessAdvice(const QString& path);
// A port another program holds, named where the system shows it.
QString busyAdvice(const QString& path, const QString& procRoot);
