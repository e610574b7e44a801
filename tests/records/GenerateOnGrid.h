#pragma once

#include "CorrTables.h"
#include "GridPoints.h"
#include "GridRows.h"

// ADC1 calibrated with a gain error, ADC2 with a single point (Generate skips it), ADC3 without a
// point at 0 A (Generate refuses it): only ADC1 gets tables.
inline CalGrid oneChannelGrid()
{
    return gridOf({{"0.0", "4", "", ""},
                   {"5.0", "152", "", "150"},
                   {"10.0", "299", "", "301"},
                   {"20.5", "611", "", "616"},
                   {"34.1", "1015", "1023", "1023"}});
}

// "Generate CORRTABLE.INC files" on the grid, its files in paths' folder; its boxes go to whatever
// user interface the test has installed.
inline CorrectionTables generateOnGrid(const ProgramPaths& paths, CalGrid& grid)
{
    return calcCorrectionTables(paths, [&grid](int column) {
        tiarray points;
        int count = 0;
        collectPoints(grid, points, count, column);
        return points;
    });
}
