#pragma once

#include "DeviceStatus.h"

#include <QString>

// How the main window shows a status record; the window maps the colours to its palette.
enum class DisplayColour { Neutral, Green, Purple };

// "%d.%d" of CurInt and CurFrac: 12 and 5 read 12.5, 3 and 25 read 3.25.
QString currentText(const DeviceStatus& status);

QString relayCaption(const DeviceStatus& status);
// Purple while the relay is on, green while it is off.
DisplayColour relayColour(const DeviceStatus& status);

// 1 ("Min") when the limit is a minimum, else 0 ("Max").
int limitIndexOf(const DeviceStatus& status);

// The limit group while a manual limit is set: green when every phase (ADC1 to ADC3) is on
// the safe side of ADC0 (below it under "Max", above it under "Min"), purple as soon as one
// is not, because the relay guards all three phases. Neutral without a manual limit.
DisplayColour limitColour(const DeviceStatus& status, bool manualLimit);
