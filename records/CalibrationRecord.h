#pragma once

#include "AdcAverage.h"
#include "CalGrid.h"
#include "CorrectionRow.h"

#include <QDateTime>
#include <QMap>
#include <QString>

#include <array>
#include <optional>
#include <vector>

// What the technician tells about a calibration when filing its record.
struct RecordFields
{
    QString device;
    QString technician;
    QString referenceInstrument;
    QString referenceDue; // the reference's calibration due date, as typed
    QString remarks;
};

// One calibration point: a grid row with a reference current and at least one reading.
struct RecordPoint
{
    int row = 0;
    QString currentText; // as the grid holds it, blanks removed
    double amps = 0.0;
    std::array<std::optional<int>, PhaseChannels> reading;
    // Only for rows read from the meter: how far its records spread.
    std::array<std::optional<int>, PhaseChannels> spread;
    std::array<std::optional<double>, PhaseChannels> deviation; // amperes
    std::array<bool, PhaseChannels> within{true, true, true};
};

struct RecordChannel
{
    int points = 0;
    int outside = 0;
    double largestDeviation = 0.0; // with its sign; 0 without points
    // The entries "Generate CORRTABLE.INC files" computes for 0..34 A; none when it would skip
    // the channel (fewer than two points, or none at 0 A).
    std::optional<std::array<int, CorrectedAmperes>> corrections;
    int saturations = 0;
};

struct CalibrationRecord
{
    RecordFields fields;
    QDateTime taken; // local time with its offset from UTC
    QString programName;
    QString programVersion;
    int samples = 0;
    int maxSpread = 0;
    // The wait after setting a reference source's current; none when no source was used.
    std::optional<int> settleMs;
    std::vector<RecordPoint> points;
    std::array<RecordChannel, PhaseChannels> channels;

    int pointsOutside() const;
    // Every point of every channel within the limit.
    bool passed() const { return pointsOutside() == 0; }
};

// The record of the grid as it stands. Reading the grid raises the same conversion and
// floating-point errors as the graph and "Generate CORRTABLE.INC files" do (and rewrites
// column 1 as they do). deviceReadings: the rows read from the meter, with their spreads.
CalibrationRecord makeRecord(CalGrid& grid, const QMap<int, PhaseReadings>& deviceReadings);

// A reading's deviation as the record shows it: amperes with three decimals.
QString deviationText(double deviation);
