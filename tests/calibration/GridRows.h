#pragma once

#include "CalGrid.h"

#include <QString>
#include <vector>

// Columns 2 to 5 of one data row, as the technician types them.
struct Row
{
    const char* current;
    const char* adc1 = "";
    const char* adc2 = "";
    const char* adc3 = "";
};

// A grid with exactly these data rows.
inline CalGrid gridOf(const std::vector<Row>& rows)
{
    CalGrid grid(static_cast<int>(rows.size()));
    for (int r = 1; r <= grid.dataRows(); ++r) {
        const Row& row = rows[r - 1];
        grid.setCell(2, r, QString::fromLatin1(row.current));
        grid.setCell(3, r, QString::fromLatin1(row.adc1));
        grid.setCell(4, r, QString::fromLatin1(row.adc2));
        grid.setCell(5, r, QString::fromLatin1(row.adc3));
    }
    return grid;
}
