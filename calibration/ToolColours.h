#pragma once

#include <QColor>

// The fixed colours the grid and the graphs are drawn in, named once for every picture.
namespace ToolColours {
inline const QColor White{255, 255, 255};
inline const QColor Black{0, 0, 0};
inline const QColor Blue{0, 0, 255};
inline const QColor Green{0, 128, 0};
inline const QColor Grey{128, 128, 128};
inline const QColor Red{255, 0, 0};
} // namespace ToolColours
