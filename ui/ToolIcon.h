#pragma once

#include <QIcon>
#include <QSize>
#include <QString>

// The sizes the build renders the icon in (ui/CMakeLists.txt names the same).
inline constexpr int ToolIconSizes[] = {16, 22, 24, 32, 48, 64, 128};

// The tool's icon, the same picture the menu entry shows; both windows and the boxes carry it, so
// the task bar and the window list show the meter rather than a generic window. Taken from PNGs
// the build renders from the SVG: drawing the SVG at start cost more CPU than a window's widgets.
// Qt reads every size's file when it is added, so the icon is made once and shared; it stays for
// the program's life (reachable, so no leak checker counts it).
inline QIcon toolIcon()
{
    static const QIcon* const icon = [] {
        auto* made = new QIcon;
        for (const int size : ToolIconSizes)
            made->addFile(QStringLiteral(":/icons/velmira-%1.png").arg(size), QSize(size, size));
        return made;
    }();
    return *icon;
}
