/*
 * Reduces several current records to one average and one spread per phase channel, and words the
 * result for the grid, the log and the status bar. phaseReadings regroups the records by channel
 * and channelReading reduces each group, using averageCount for the mean. readingSteady then
 * compares the spreads with a limit, and the log line adds its warning by that same test.
 */
#include "AdcAverage.h"

#include "Convert.h"

#include <algorithm>
#include <numeric>
#include <stdexcept>

namespace {

// The width of a reading cell's edit mask: four digit positions.
constexpr int ReadingDigits = 4;

} // namespace

int averageCount(const std::vector<int>& samples)
{
    if (samples.empty())
        throw std::invalid_argument("no samples to average");
    // Whole numbers throughout: the mean of counts is a fraction whose tie is seen exactly.
    const long long n = static_cast<long long>(samples.size());
    const long long sum = std::accumulate(samples.begin(), samples.end(), 0LL);
    long long quotient = sum / n;
    long long remainder = sum % n;
    // Division truncates towards zero, so a negative sum is moved to the floor first: -3 over 2
    // samples goes from -1 remainder -1 to -2 remainder 1.
    if (remainder < 0) {
        --quotient;
        remainder += n;
    }
    // Samples 300 and 301 tie at 300 remainder 1 and stay at 300; 301 and 302 tie at 301, which is
    // odd, and become 302.
    if (2 * remainder > n || (2 * remainder == n && quotient % 2 != 0))
        ++quotient;
    return static_cast<int>(quotient);
}

// With no samples averageCount throws, and no spread is returned.
ChannelReading channelReading(const std::vector<int>& samples)
{
    const auto [lowest, highest] = std::minmax_element(samples.begin(), samples.end());
    return {averageCount(samples), samples.empty() ? 0 : *highest - *lowest};
}

PhaseReadings phaseReadings(const std::vector<PhaseSamples>& records)
{
    PhaseReadings readings;
    for (int channel = 0; channel < PhaseChannels; ++channel) {
        std::vector<int> samples;
        samples.reserve(records.size());
        for (const PhaseSamples& record : records)
            samples.push_back(record[channel]);
        readings[channel] = channelReading(samples);
    }
    return readings;
}

bool readingSteady(const PhaseReadings& readings, int maxSpread)
{
    return std::all_of(readings.begin(), readings.end(),
                       [maxSpread](const ChannelReading& reading) { return reading.spread <= maxSpread; });
}

// Padding never shortens: a count of five digits keeps them all.
QString readingCellText(int count)
{
    return QString::number(count).leftJustified(ReadingDigits, QLatin1Char(' '));
}

QString readingLogLine(int row, const PhaseReadings& readings, int maxSpread)
{
    QString line = format("Row %d read: ADC1 %d, ADC2 %d, ADC3 %d (spread %d, %d, %d)", row,
                          readings[0].average, readings[1].average, readings[2].average, readings[0].spread,
                          readings[1].spread, readings[2].spread);
    if (!readingSteady(readings, maxSpread))
        line += format(" - spread above %d: current not steady, read again", maxSpread);
    return line;
}

QString unsteadyReadingText(int row, int maxSpread)
{
    return format("Row %d: spread above %d, current not steady, read again", row, maxSpread);
}
