#pragma once

#include <QIcon>

// The sizes the build renders the icon in (ui/CMakeLists.txt names the same).
inline constexpr int ToolIconSizes[] = {16, 22, 24, 32, 48, 64, 128};

// The tool's icon, the same picture the menu entry shows; both windows and the boxes carry it, so
// the task bar and the window list show the meter rather than a generic window. Made once and
// shared; it stays for the program's life (reachable, so no leak checker counts it).
QIcon toolIcon();

// The icon made anew from the pixels the build rendered from the SVG: drawing the SVG, or decoding
// PNGs of every size, cost a start more CPU than a window's widgets.
QIcon makeToolIcon();
