#pragma once

#include "CalPoint.h"

#include <QString>

#include <optional>
#include <vector>

// How far each reading of a channel lies off the ideal line, in amperes: the current the reading
// stands for (reading x 34.1 / 1023) less the reference current. The device meets its accuracy
// while every point stays within 0.5 A.
constexpr double DeviationLimitAmps = 0.5;

struct DeviationPoint
{
    double amps;      // the reference current
    double deviation; // amperes
    bool outside;     // beyond the 0.5 A limit
};

double deviationAmps(double reading, double amps);
// Beyond the 0.5 A limit; a reading exactly 15 counts off lies on it.
bool outsideDeviationLimit(double deviation);
// The channel's points by current, each with its deviation.
std::vector<DeviationPoint> deviationPoints(tiarray points);

// The deviation of largest size (with its sign), and whether every point is within the limit.
struct DeviationSummary
{
    double largest = 0.0;
    bool within = true;
};
// None for a channel without points.
std::optional<DeviationSummary> summarizeDeviation(const std::vector<DeviationPoint>& points);

// The log line of one channel after a redraw of the deviation view; channel counts from 1.
QString deviationLogLine(int channel, const std::optional<DeviationSummary>& summary);
