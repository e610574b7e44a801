#pragma once

#include <QFont>

// The windows' "Courier New" bold, so the log's and the grid's columns line up. fontconfig
// maps the name to a metric-compatible face (Liberation Mono) when it is installed.
inline QFont courierNewBold(int pixelSize)
{
    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(pixelSize);
    font.setBold(true);
    return font;
}
