#pragma once

#include <QIcon>

// The tool's icon, the same picture the menu entry shows; both windows and the boxes carry it, so
// the task bar and the window list show the meter rather than a generic window.
inline QIcon toolIcon()
{
    return QIcon(QStringLiteral(":/icons/io.github.velmira.Velmira.svg"));
}
