/*
 * Builds in memory, for each channel holding a correction table, a listing and an include file.
 */
#include "UnitTables.h"

#include "CorrTables.h"

std::vector<RecordFile> unitTableFiles(const CalibrationRecord& record, const QString& programName)
{
    std::vector<RecordFile> files;
    for (int channel = 0; channel < PhaseChannels; ++channel) {
        const std::optional<CorrectionRow>& table = record.channels[channel].table;
        if (!table)
            continue;
        // File names count from 1: channel 0 gives 1.
        const int n = channel + 1;
        CorrTableRow row{};
        // Copies unchecked, so the table must not hold more entries than the row.
        std::copy(table->entries.begin(), table->entries.end(), row.begin());
        files.push_back({QLatin1Char('/') + corrListingName(programName, n), corrListingText(*table)});
        files.push_back({QLatin1Char('/') + corrTableIncName(n), corrTableIncText(n, row)});
    }
    return files;
}
