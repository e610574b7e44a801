#pragma once

#include <string>
#include <string_view>

// The settings name a port the Windows way ("\\.\COM3", "COM3") and the link upper-cases it, so a
// Linux path such as /dev/ttyUSB0 arrives as /DEV/TTYUSB0. These two steps turn such a name back into
// a path that open() understands.

// "\\.\COMn" or "COMn" (n >= 1, prefix in any case) becomes /dev/ttyS(n-1); any other name is returned
// unchanged.
std::string mapComName(std::string_view name);

// Resolves a path component by component, ignoring ASCII case the way Windows does: an exact entry
// wins, else the single entry equal to the component ignoring case. A component with no entry, or with
// several case-insensitive matches and no exact one, is kept as written, so open() then reports "not
// found". Relative names are resolved against base (the working directory when base is empty).
std::string resolvePortName(std::string_view name, std::string_view base = {});
