#pragma once

#include <QColor>

// WCAG's contrast ratio of two colours, from 1 (the same) to 21 (black on white).
double contrastRatio(const QColor& a, const QColor& b);

// The colour a text is drawn in on a background. The tool's own colours (black cells, the purple and
// green relay label) were chosen for a light desktop; on a dark background that they cannot be read
// against (contrast under 4.5:1) they are lightened towards white, keeping their hue, just enough to
// be read. On a light background the colour is left exactly as it is.
QColor readableOn(const QColor& text, const QColor& background);
