#pragma once

#include "CalGrid.h"
#include "Deviation.h"
#include "GraphCanvas.h"

#include <array>
#include <optional>

using ChannelDeviations = std::array<std::optional<DeviationSummary>, 3>;

// The deviation view: for each reading column, the deviation of its readings in amperes over the
// reference current, in the column's colour, between the two 0.5 A limit lines around the zero
// line, with a scale in amperes on both axes. Points beyond a limit carry a red square. The scale
// grows past 1 A when a point lies further out, so no point leaves the picture.
// Collecting the points rewrites the grid's column 1, as the graph does; a text that does not
// convert ends the drawing with its error. Returns each channel's summary (none without points).
ChannelDeviations drawDeviationGraph(GraphCanvas& canvas, CalGrid& grid);
