#pragma once

#include <QByteArray>
#include <QString>

// The device's name as the meter's "Info" reply gives it: control characters dropped, blanks
// around it trimmed.
QString deviceTextFromInfo(const QByteArray& reply);
