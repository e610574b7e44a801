#pragma once

#include <QString>

#include <array>
#include <vector>

// Several current records taken at one reference current, reduced to the reading of each phase
// channel that goes into the grid. A noisy or drifting reference shows as a wide spread.
constexpr int PhaseChannels = 3;

struct ChannelReading
{
    int average = 0; // nearest whole count to the mean, halves to even
    int spread = 0;  // largest minus smallest sample
};

using PhaseSamples = std::array<int, PhaseChannels>; // ADC1, ADC2, ADC3 of one record
using PhaseReadings = std::array<ChannelReading, PhaseChannels>;

// Nearest whole number to the mean of the samples, halves to even; none for no samples.
int averageCount(const std::vector<int>& samples);
ChannelReading channelReading(const std::vector<int>& samples);
// Each channel's reading over the records, which must not be empty.
PhaseReadings phaseReadings(const std::vector<PhaseSamples>& records);

// True when no channel's spread exceeds maxSpread.
bool readingSteady(const PhaseReadings& readings, int maxSpread);

// A count as typing its digits into a reading cell leaves it: 301 gives "301 ".
QString readingCellText(int count);

// The log line of one read into a grid row, with the warning when the reference current moved.
QString readingLogLine(int row, const PhaseReadings& readings, int maxSpread);
// What the status bar says after an unsteady read.
QString unsteadyReadingText(int row, int maxSpread);
