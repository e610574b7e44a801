#pragma once

#include "AdcAverage.h"
#include "CalGrid.h"
#include "CorrectionRow.h"

#include <QDateTime>
#include <QMap>
#include <QString>

#include <array>
#include <memory>
#include <optional>
#include <vector>

// Whether the readings were taken before the new correction tables went into the unit or after:
// a certificate reports both.
enum class RecordKind { AsFound, AsLeft };
QString recordKindText(RecordKind kind); // "As found", "As left"
std::optional<RecordKind> recordKindFromText(const QString& text);

// What the technician tells about a calibration when filing its record.
struct RecordFields
{
    QString serial; // the unit's serial number: letters, digits, "-", "_" and "."
    RecordKind kind = RecordKind::AsFound;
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
    // The same computation with the lines of its listing, for the unit's own table files.
    std::optional<CorrectionRow> table;
    int saturations = 0;
};

struct CalibrationRecord
{
    RecordFields fields;
    QDateTime taken; // local time with its offset from UTC
    QString programName;
    QString programVersion;
    QString recordNumber; // "<serial>-<YYYYMMDD>-<n>"
    // The reference source's plan the readings were taken through; empty when none was used.
    QString plan;
    int samples = 0;
    int maxSpread = 0;
    // The wait after setting a reference source's current; none when no source was used.
    std::optional<int> settleMs;
    std::vector<RecordPoint> points;
    std::array<RecordChannel, PhaseChannels> channels;
    // For an as-left record: the newest as-found record of the same serial number, read back
    // from its file; none when the serial had none.
    std::shared_ptr<const CalibrationRecord> asFound;

    int pointsOutside() const;
    // Every point of every channel within the limit.
    bool passed() const { return pointsOutside() == 0; }
};

// The record of the grid as it stands. Reading the grid raises the same conversion and
// floating-point errors as the graph and "Generate CORRTABLE.INC files" do (and rewrites
// column 1 as they do). deviceReadings: the rows read from the meter, with their spreads.
CalibrationRecord makeRecord(CalGrid& grid, const QMap<int, PhaseReadings>& deviceReadings);

// Fills in the points' deviations and verdicts and the channels' summaries from the points'
// currents and readings (a record read back from its JSON file).
void summarizeRecord(CalibrationRecord& record);

// Why a serial number cannot go into a record ("Serial number is required", the character not
// allowed, ...), or empty.
QString serialNumberProblem(const QString& serial);

// A reading's deviation as the record shows it: amperes with three decimals.
QString deviationText(double deviation);
