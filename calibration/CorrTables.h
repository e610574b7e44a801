#pragma once

#include "CalPoint.h"
#include "CorrectionRow.h"
#include "ProgramPaths.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>

// The firmware's table is reached by a computed jump, one retlw per ADC ampere step.
constexpr int CorrTableEntries = 256;
constexpr int CorrChannels = 3;

using CorrTableRow = std::array<int8_t, CorrTableEntries>;
// One row per ADC channel (row 0 is ADC1).
using CorrectionTables = std::array<CorrTableRow, CorrChannels>;

// The grid column that holds channel n's readings (ADC1 is column 3).
constexpr int channelColumn(int n)
{
    return n + 2;
}

// "corrtable<n>.inc" and "<program name><n>.inc", and the two in the program's directory.
QString corrTableIncName(int n);
QString corrListingName(const QString& programName, int n);
QString corrTableIncFileName(const ProgramPaths& paths, int n);
QString corrListingFileName(const ProgramPaths& paths, int n);

// The byte the firmware reads back: magnitude in bits 0..6, sign in bit 7.
int signMagnitudeCode(int entry);

// The assembler include for channel n: labels, 256 retlw lines with a comment before every
// tenth, and the check that the table stays within one program-memory page. CR LF line ends,
// none after the last line.
QByteArray corrTableIncText(int n, const CorrTableRow& row);

// The amperes line, CR LF, and the corrections line without a line end.
QByteArray corrListingText(const CorrectionRow& row);

// Writes "corrtable<n>.inc" from channel n's row. An existing file is replaced only when
// the technician answers Yes; a file that cannot be written is reported in an error box
// instead of "File ... created!".
void writeCorrTableInc(const ProgramPaths& paths, uint8_t n, const CorrTableRow& row);

// "Generate CORRTABLE.INC files": for each channel 1..3 collects the points of its grid
// column, computes its row of the tables and writes the listing and the include file,
// telling the technician about skipped channels, saturation and the files in between.
// An error from collectPoints or from the computation (two points at 0 A) ends the run and
// reaches the caller; what was written for the channels before stays.
// Returns the rows of the run, zero for a skipped channel.
CorrectionTables calcCorrectionTables(const ProgramPaths& paths,
                                      const std::function<tiarray(int column)>& collectPoints);
