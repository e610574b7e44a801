#include "CalibrationRecord.h"

#include "Convert.h"
#include "Deviation.h"
#include "GridPoints.h"
#include "RecordFiles.h"

#include <cmath>

namespace {

// What "Generate CORRTABLE.INC files" would put into the channel's include file, without
// writing it: nothing for a channel it skips.
void computeCorrections(tiarray points, RecordChannel& channel)
{
    if (points.size() < 2)
        return;
    sortPoints(points, SortByCurrent);
    if (points.front().I != 0)
        return;
    const CorrectionRow row = computeCorrectionRow(points);
    std::array<int, CorrectedAmperes> entries{};
    for (int i = 0; i < CorrectedAmperes; ++i)
        entries[i] = row.entries[i];
    channel.corrections = entries;
    channel.table = row;
    channel.saturations = row.saturations;
}

} // namespace

int CalibrationRecord::pointsOutside() const
{
    int outside = 0;
    for (const RecordChannel& channel : channels)
        outside += channel.outside;
    return outside;
}

CalibrationRecord makeRecord(CalGrid& grid, const QMap<int, PhaseReadings>& deviceReadings)
{
    CalibrationRecord record;
    // The graph's and Generate's own reading of the grid first: a text they refuse ends the
    // record with their error, before anything is made of the rows.
    std::array<tiarray, PhaseChannels> collected;
    for (int channel = 0; channel < PhaseChannels; ++channel) {
        int count = 0;
        collectPoints(grid, collected[channel], count, CalGrid::FirstReadingColumn + channel);
    }
    for (int channel = 0; channel < PhaseChannels; ++channel)
        computeCorrections(collected[channel], record.channels[channel]);

    for (int row = 1; row <= grid.dataRows(); ++row) {
        const QString current = currentText(grid, row);
        if (!hasCurrent(current))
            continue;
        RecordPoint point;
        point.row = row;
        point.currentText = current;
        point.amps = storeDouble(strToFloat(current));
        const auto read = deviceReadings.constFind(row);
        bool anyReading = false;
        for (int channel = 0; channel < PhaseChannels; ++channel) {
            const QStringView text = blanksTrimmed(grid.cell(CalGrid::FirstReadingColumn + channel, row));
            if (text.isEmpty())
                continue;
            anyReading = true;
            point.reading[channel] = strToInt(text);
            if (read != deviceReadings.constEnd())
                point.spread[channel] = (*read)[channel].spread;
        }
        if (anyReading)
            record.points.push_back(point);
    }
    summarizeRecord(record);
    return record;
}

void summarizeRecord(CalibrationRecord& record)
{
    for (RecordChannel& summary : record.channels) {
        summary.points = 0;
        summary.outside = 0;
        summary.largestDeviation = 0.0;
    }
    for (RecordPoint& point : record.points) {
        for (int channel = 0; channel < PhaseChannels; ++channel) {
            point.deviation[channel].reset();
            point.within[channel] = true;
            if (!point.reading[channel])
                continue;
            const double deviation = deviationAmps(*point.reading[channel], point.amps);
            point.deviation[channel] = deviation;
            point.within[channel] = !outsideDeviationLimit(deviation);
            RecordChannel& summary = record.channels[channel];
            ++summary.points;
            if (!point.within[channel])
                ++summary.outside;
            if (std::fabs(deviation) > std::fabs(summary.largestDeviation))
                summary.largestDeviation = deviation;
        }
    }
}

QString serialNumberProblem(const QString& serial)
{
    if (serial.isEmpty())
        return QStringLiteral("Serial number is required");
    if (serial.size() > MaxStemNameLength)
        return QStringLiteral("Serial number is longer than %1 characters").arg(MaxStemNameLength);
    for (const QChar c : serial) {
        if (!isPlainNameCharacter(c.unicode()))
            return QStringLiteral("Serial number may hold only letters, digits, \"-\", \"_\" and \".\": "
                                  "\"%1\" is not allowed")
                .arg(c);
    }
    // The record's files would be hidden ones, left out of the list of records.
    if (serial.startsWith(QLatin1Char('.')))
        return QStringLiteral("Serial number may not start with \".\"");
    return {};
}

QString recordKindText(RecordKind kind)
{
    return kind == RecordKind::AsLeft ? QStringLiteral("As left") : QStringLiteral("As found");
}

std::optional<RecordKind> recordKindFromText(const QString& text)
{
    if (text == QLatin1String("As found"))
        return RecordKind::AsFound;
    if (text == QLatin1String("As left"))
        return RecordKind::AsLeft;
    return std::nullopt;
}

QString deviationText(double deviation)
{
    // Three decimals, or as many more as it takes for the printed figure to fall on the same side
    // of the limit as the verdict: 0.5004 A is outside, and printed as 0.500 it would stand beside
    // "no" as if it were within.
    constexpr int MostDecimals = 12;
    const bool outside = outsideDeviationLimit(deviation);
    for (int decimals = 3;; ++decimals) {
        const double scale = std::pow(10.0, decimals);
        double shown = std::nearbyint(deviation * scale) / scale;
        // A reading on the line shows as 0.000, never as the -0.000 of a last-bit difference.
        if (shown == 0.0)
            shown = 0.0;
        if (outsideDeviationLimit(shown) == outside || decimals == MostDecimals || !std::isfinite(shown))
            return format("%.*f", decimals, shown);
    }
}
